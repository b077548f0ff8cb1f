// Definite integrals typed into the equation pane as a person types them:
// the integral template (Ctrl+Shift+I), the integrand, Tab to the variable
// and each bound. The value shown beside the line is checked against the
// closed form, rounded to the digits shown: sqrt(pi) for the bell curve
// over the whole line, pi for 1/sqrt(1 - t^2) over [-1, 1], whose integrand
// is infinite at both ends, and 4.5 for the steps of floor t over [0, 3.5].
#include "support/MainWindowDriver.h"
#include "support/TestFiles.h"


#include "CoreUtilities/Clock.h"
#include "CoreUtilities/Mutex.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <string>

namespace {

// The line's result text once the value task has written it.
std::u16string ShownValue(MainWindowDriver& window)
{
    std::u16string shown;
    window.RunUntil(
        [&] {
            DocState* doc = window.Doc();
            // The value task writes the result under the task lock.
            MutexLock hold(doc->TaskLock);
            if (doc->Lines.count == 0 || !doc->Lines[0].resultText || doc->Lines[0].resultStale)
                return false;
            shown = doc->Lines[0].resultText;
            return true;
        },
        30);
    return shown;
}

// A loaded machine as the analysis sees it: each reading of the clock on its
// thread finds it 200 ms further on, so every slice it is handed ends at its
// first look; the other threads see the clock run as it runs.
std::atomic<uint32_t> LoadSkew{0};
uint32_t LoadedTicks()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    const uint32_t skew = std::strcmp(name, "UICoopThread") == 0 ? LoadSkew.fetch_add(200) + 200 : LoadSkew.load();
    return SystemTickCount() + skew;
}

TEST(IntegralLines, AnIntegralTypedUnderLoadShowsItsValueWithoutEnter)
{
    SetClockTickSource(&LoadedTicks);
    for (int round = 0; round < 5; ++round) {
        MainWindowDriver window;
        ASSERT_TRUE(window.Start());
        QWidget* pane = window.EquationWindow();
        QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(70, 25));
        QTest::keyClick(pane, 'i', Qt::ControlModifier | Qt::ShiftModifier);
        window.Type(QString::fromUtf8("floor(t){T}t{T}0{T}3.5{R}{R}{R}"));
        EXPECT_EQ(ShownValue(window), u"= 4.5") << "round " << round;
    }
    SetClockTickSource(nullptr);
}

// Rounds of the test below; VL_INTEGRAL_ROUNDS asks for more (a run by
// hand of 1,000).
int IntegralRounds()
{
    const int asked = qEnvironmentVariableIntValue("VL_INTEGRAL_ROUNDS");
    return asked > 0 ? asked : 25;
}

// The graph schedule under load: a document of surfaces in space, which
// the view spins, while every slice the analysis is handed ends at its
// first look. An integral typed on a line of its own, removed and typed
// again round after round, shows its value every time: in every other round
// Enter after it sets every graph building again while the value is still
// being worked out.
TEST(IntegralLines, AnIntegralTypedWhileGraphsAreBuiltShowsItsValueEveryTime)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = WriteTestFile(folder.path(), "surfaces.vlf",
                                       "Vellumor 4;\rDrawGraph 1;\rExpr z=sin(3*x*y);\r"
                                       "Expr x^2+y^2+z^4=cos(x*y*z)+1;\r");
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path, 700, 500));
    ASSERT_TRUE(window.WaitForGraphs());
    SetClockTickSource(&LoadedTicks);
    QWidget* pane = window.EquationWindow();
    const int rounds = IntegralRounds();
    for (int round = 0; round < rounds; ++round) {
        const bool enter = round % 2 == 0;
        QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(70, 25));
        window.Type("{END}{C-RET}");
        ASSERT_EQ(window.Doc()->Lines.count, 3) << "round " << round;
        QTest::keyClick(pane, 'i', Qt::ControlModifier | Qt::ShiftModifier);
        window.Type(QStringLiteral("floor(t){T}t{T}0{T}3.5{R}{R}{R}") + (enter ? QStringLiteral("{RET}") : QString()));
        ASSERT_EQ(window.ShownValue(1, 30), u"= 4.5") << "round " << round << (enter ? " with Enter" : "");
        window.Type("{C-a}{DEL}{BS}");
        ASSERT_EQ(window.Doc()->Lines.count, 2) << "round " << round;
    }
    SetClockTickSource(nullptr);
    EXPECT_TRUE(window.messages.empty());
}

TEST(IntegralLines, TypedIntegralsShowTheirValues)
{
    const struct {
        const char* keys;
        const char16_t* shown;
    } cases[] = {
        {"e^-t^2{T}t{T}-inf{T}inf{R}{R}{R}", u"= 1.77245"},
        {"1/sqrt(1-t^2{R}{R}{R}{T}t{T}-1{T}1{R}{R}{R}", u"= 3.14159"},
        {"floor(t){T}t{T}0{T}3.5{R}{R}{R}", u"= 4.5"},
    };
    for (const auto& c : cases) {
        MainWindowDriver window;
        ASSERT_TRUE(window.Start());
        QWidget* pane = window.EquationWindow();
        QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(70, 25));
        QTest::keyClick(pane, 'i', Qt::ControlModifier | Qt::ShiftModifier);
        window.Type(QString::fromUtf8(c.keys));
        EXPECT_EQ(ShownValue(window), c.shown) << c.keys;
        EXPECT_TRUE(window.messages.empty()) << c.keys;
    }
}

}  // namespace
