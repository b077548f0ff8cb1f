#include "platform/WindowTimer.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void Nothing() {}

// A timer of no window, running or stopped and waiting for deletion, is
// gone with the application that ran it: left behind, it leaked at every
// exit and kept answering for a loop that no longer ran.
TEST(WindowTimerTest, ATimerOfNoWindowEndsWithTheApplication)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "runs without another test's application";
    static int argc = 1;
    static char name[] = "vellumor-test";
    static char* argv[] = {name, nullptr};
    qsizetype timers = 0;
    {
        QCoreApplication app(argc, argv);
        ASSERT_EQ(SetWindowTimer(nullptr, 9, 50, &Nothing), 9);
        ASSERT_EQ(SetWindowTimer(nullptr, 10, 50, &Nothing), 10);
        EXPECT_EQ(WindowTimerPeriod(nullptr, 9), 50);
        ASSERT_TRUE(KillWindowTimer(nullptr, 10));
        // Both are the application's until it ends.
        timers = app.findChildren<QTimer*>().size();
    }
    EXPECT_EQ(timers, 2);
    EXPECT_EQ(WindowTimerPeriod(nullptr, 9), -1);
}

}  // namespace
