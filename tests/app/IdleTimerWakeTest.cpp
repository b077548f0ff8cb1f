#include "app/IdleTimer.h"
#include "app/IdleTimerWake.h"
#include "document/DocState.h"
#include "platform/WindowTimer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// A worker's call, made on its own thread, runs on the interface thread:
// the graph work it asks for sets the idle timer to its period.
bool WorkersCallArrives(DocState& doc)
{
    doc.GraphWorkPending = true;
    // Calls asked again before the first is served share its wake; one
    // asked after it is served wakes the thread again.
    for (int round = 0; round < 2; ++round) {
        doc.IdleTimerPeriod = -1;
        std::thread([&doc] {
            for (int call = 0; call < 3; ++call)
                UpdateIdleTimerFromAnyThread(&doc);
        }).join();
        // Long enough for any machine; the call missing would never arrive.
        QDeadlineTimer limit(20000);
        while (doc.IdleTimerPeriod != 0.5 && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        KillWindowTimer(nullptr, kIdleTimerId);
        doc.IdleTimerId = 0;
        if (doc.IdleTimerPeriod != 0.5)
            return false;
    }
    return true;
}

// A process that makes the program's application again (as the tests of the
// main window do) goes on hearing its workers: they finish a picture and ask
// for it to be placed, which otherwise waited for the next tick.
TEST(IdleTimerWakeTest, AWorkersCallReachesEveryApplicationOfTheProcess)
{
    static int argc = 1;
    static char name[] = "vellumor-test";
    static char* argv[] = {name, nullptr};
    DocState doc;
    for (int made = 0; made < 2; ++made) {
        auto app = std::make_unique<QCoreApplication>(argc, argv);
        StartIdleTimerWake();
        EXPECT_TRUE(WorkersCallArrives(doc)) << "application " << made + 1;
    }
}

}  // namespace
