// Basics started from the Demo menu as a person starts it, at the fastest
// speed of the demo dialog, run by the program's own loop and idle timer
// through its whole script: its gestures collapse the graph pane and clear
// the document on the way, and it comes round to its first lines again.
#include "support/MainWindowDriver.h"

#include "app/CDemoDialog.h"
#include "app/CMainFrame.h"
#include "app/DemoPlayer.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(DemoBasicsAcceptanceTest, ComesRoundToItsStartAgain)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    CMainFrame* frame = window.Frame();
    QMenu* demoMenu = frame->menuBar()->actions().at(7)->menu();
    ASSERT_NE(demoMenu, nullptr);
    demoMenu->actions().at(0)->trigger();
    ASSERT_TRUE(IsDemoRunning());
    ASSERT_EQ(GetDemoPlayerState().startedType, 1);
    auto* speed = frame->DemoDialog()->findChild<QSlider*>();
    ASSERT_NE(speed, nullptr);
    speed->setValue(speed->maximum());

    // The script's read position only grows until it starts over; the
    // second line read after the start is the divider gesture again.
    int32_t furthest = 0;
    bool cameRound = false;
    QEventLoop loop;
    QObject watcher;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &watcher, [&] {
        const int32_t position = GetDemoPlayerState().scriptPosition;
        if (position < furthest && position > 0 && GetDemoPlayerState().gestureState != 0) {
            cameRound = true;
            loop.quit();
        }
        furthest = std::max(furthest, position);
    });
    // Only a guard against a hang: a pass takes under a minute.
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(cameRound) << "stopped at " << GetDemoPlayerState().scriptPosition << " of the script";
    EXPECT_TRUE(IsDemoRunning());
    EXPECT_TRUE(window.messages.empty());
    frame->StopDemo();
    EXPECT_TRUE(window.WaitForGraphs());
}

}  // namespace
