// A value that takes its whole time (an integral that oscillates more often
// than the time allows) holds back no other line's value: a line typed
// while it is being proven shows its value first.
#include "support/MainWindowDriver.h"

#include "CoreUtilities/Mutex.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "editor/COndrelView.h"

#include <QTest>
#include <gtest/gtest.h>


namespace {

bool Shown(DocState* doc, int32_t index)
{
    MutexLock hold(doc->TaskLock);
    const DocLine& line = doc->Lines[index];
    return line.hasResult && !line.resultStale && line.resultText && line.resultText[0];
}

TEST(SlowValue, ALineTypedWhileAnIntegralIsProvenShowsItsValueFirst)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
    // About 1.6 million periods: no proof of its digits within its time.
    window.Type("{CS-i}sin(10^5{R}t){T}t{T}0{T}100{R}{R}{R}");
    window.Type("{C-RET}2+3+4{RET}");
    DocState* doc = window.Doc();
    ASSERT_EQ(doc->Lines.count, 2);
    bool integralShownFirst = false;
    ASSERT_TRUE(window.RunUntil(
        [&] {
            if (!Shown(doc, 1))
                return false;
            integralShownFirst = Shown(doc, 0);
            return true;
        },
        30));
    EXPECT_FALSE(integralShownFirst) << "the sum waited for the integral";
    EXPECT_EQ(window.ShownValue(1), u"= 9");
}

}  // namespace
