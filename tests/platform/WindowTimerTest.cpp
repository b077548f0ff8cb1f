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

int firstCalls = 0, secondCalls = 0;
void First() { ++firstCalls; }
void Second() { ++secondCalls; }

// The idle work sets its timer again at every pass: the same timer starts
// over at the new period, and only a new procedure makes a new timer, the
// old one calling nothing more.
TEST(WindowTimerTest, ATimerSetAgainStartsOverAndAnotherProcedureReplacesIt)
{
    static int argc = 1;
    static char name[] = "vellumor-test";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ASSERT_EQ(SetWindowTimer(nullptr, 9, 500, &First), 9);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(SetWindowTimer(nullptr, 9, 1, &First), 9);
    EXPECT_EQ(WindowTimerPeriod(nullptr, 9), 1);
    EXPECT_EQ(app.findChildren<QTimer*>().size(), 1);
    while (firstCalls == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_EQ(SetWindowTimer(nullptr, 9, 1, &Second), 9);
    const int firstBefore = firstCalls;
    while (secondCalls < 3)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(firstCalls, firstBefore);
    EXPECT_TRUE(KillWindowTimer(nullptr, 9));
}

}  // namespace
