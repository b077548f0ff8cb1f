// An animation in the real main window, run by the program's own event loop
// and idle timer: between its steps the timer never waits longer than one
// frame of the document's throttle, and every step's graph is drawn before
// the next step is taken.
#include "support/MainWindowDriver.h"
#include "support/ScheduleCounter.h"

#include "app/CMainFrame.h"
#include "document/DocState.h"
#include "document/GraphSchedule.h"
#include "platform/WindowTimer.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int32_t kAnimateCommand = 32788;

TEST(AnimationPaceTest, StepsFollowTheFramesAtTheThrottlesPace)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("y=sin(x+n){RET}"));
    ASSERT_TRUE(window.WaitForGraphs());
    DocState* doc = window.Doc();
    ASSERT_TRUE(doc->DrawGraph);

    ScheduleCounter counter;
    // Whenever the program's loop goes to sleep (after its own policy pass),
    // the idle timer's period is looked at.
    constexpr size_t kSteps = 40;
    int32_t longestWait = 0;
    int stoppedPasses = 0;
    QEventLoop loop;
    QObject watcher;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &watcher, [&] {
        if (!doc->IsAnimating())
            return;
        const int32_t period = WindowTimerPeriod(doc->GraphPaneWindow, doc->IdleTimerId);
        if (period < 0)
            ++stoppedPasses;
        longestWait = std::max(longestWait, period);
        if (counter.framesBeforeStep.size() >= kSteps)
            loop.quit();
    });
    // Only a guard against a hang: the test ends on the steps counted.
    bool guardEnded = false;
    QTimer::singleShot(120000, &loop, [&] {
        guardEnded = true;
        loop.quit();
    });
    ASSERT_TRUE(window.Frame()->RunCommand(kAnimateCommand));
    ASSERT_TRUE(doc->IsAnimating());
    loop.exec();
    window.Frame()->RunCommand(kAnimateCommand);

    ASSERT_FALSE(guardEnded) << counter.steps << " steps";
    EXPECT_EQ(stoppedPasses, 0) << "the animation's timer stopped";
    EXPECT_GT(longestWait, 0);
    EXPECT_LE(longestWait, AnimationFrameMilliseconds(doc->SliderThrottle))
        << "the animation waited for the graph work's period";
    // The first step follows the graph drawn before it; each later one the
    // frame of the step before.
    for (size_t i = 1; i < counter.framesBeforeStep.size(); ++i)
        EXPECT_GE(counter.framesBeforeStep[i], 1) << "step " << i << " came before its frame";
}

}  // namespace
