#include "app/CMainFrame.h"
#include "app/DemoPlayer.h"
#include "app/IdleTimer.h"
#include "CoreUtilities/FailureRegister.h"
#include "document/DocState.h"
#include "editor/EquationViewServices.h"
#include "graphs2d/GraphSet.h"
#include "platform/WindowTimer.h"

#include "support/TestApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <tuple>

namespace {

class SpinningGraphSet : public GraphSet {
public:
    bool IsSpinning() const override { return spinning; }
    bool AreAllComplete() const override { return complete; }
    bool DrawsInParts() const override { return inParts; }
    bool spinning = false;
    bool complete = true;
    bool inParts = false;
};

QApplication& App()
{
    return TestApp();
}

// Counts the firings of timers that belong to no window (the application's),
// as the idle timer of a document without a graph pane does.
class TimerFirings : public QObject {
public:
    TimerFirings() { App().installEventFilter(this); }
    ~TimerFirings() override { App().removeEventFilter(this); }
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Timer && qobject_cast<QTimer*>(receiver) && receiver->parent() == &App())
            ++count;
        return false;
    }
    int count = 0;
};

double IdleProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Runs the event loop for ms, re-applying the policy every 20 ms when given a
// document (with a timer that has a parent, so it is not counted).
void RunFor(int ms, DocState* doc = nullptr)
{
    QObject owner;
    QEventLoop loop;
    QTimer step(&owner);
    if (doc) {
        QObject::connect(&step, &QTimer::timeout, [doc] { UpdateIdleTimer(doc); });
        step.start(20);
    }
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

class IdleTimerTest : public testing::Test {
protected:
    void SetUp() override
    {
        App();
        doc_ = std::make_unique<DocState>();
        doc_->Graphs = &graphs_;
    }
    void TearDown() override
    {
        // The set is the test's, not the document's to free; a task state
        // the test made up is no task the document must wait for.
        doc_->Graphs = nullptr;
        doc_->TaskState = 0;
        KillWindowTimer(nullptr, kIdleTimerId);
        ResetFailureRegister();
        SetDemoMode(0);
        FrameRateMeterSwitch = 0;
        frame_.reset();
    }
    void MakeFrame(bool minimised)
    {
        frame_ = std::make_unique<CMainFrame>();
        if (minimised)
            frame_->showMinimized();
    }

    std::unique_ptr<DocState> doc_;
    SpinningGraphSet graphs_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(IdleTimerTest, PeriodFollowsThePendingWork)
{
    enum Frame { Shown, Minimised, NoFrame };
    struct Case {
        const char* name;
        Frame frame;
        bool failure, task, graphWork, spin, meter;
        int32_t demoMode;
        int32_t analysis, building;
        double period;
    };
    const Case cases[] = {
        {"nothing", Shown, false, false, false, false, false, 0, -1, 0, -1},
        {"graph work", Shown, false, false, true, false, false, 0, -1, 0, 0.5},
        {"failure and graph work", Shown, true, false, true, false, false, 0, -1, 0, 0.1},
        {"task running", Shown, false, true, false, false, false, 0, -1, 0, 0.1},
        {"spinning", Shown, false, false, false, true, false, 0, -1, 0, 0.01},
        {"spinning over a failure", Shown, true, false, false, true, false, 0, -1, 0, 0.01},
        {"spinning with the meter", Shown, false, false, false, true, true, 0, -1, 0, 0.001},
        {"meter alone", Shown, false, false, false, false, true, 0, -1, 0, -1},
        {"demonstration", Shown, false, false, false, false, false, 1, -1, 0, 0.01},
        {"benchmark", Shown, false, false, false, false, false, 4, -1, 0, 0.001},
        // The analysis is handed its slices whether or not graphs are asked for.
        {"analysis with no graph asked for", Shown, false, false, true, false, false, 0, 7, 0, 0.001},
        {"analysis of a graph build", Shown, false, false, true, false, false, 0, 7, 1, 0.001},
        {"building", Shown, false, false, false, true, false, 0, -1, 2, 0.001},
        {"minimised spinning", Minimised, false, false, false, true, false, 0, -1, 0, -1},
        {"minimised analysis", Minimised, false, false, true, false, false, 0, 7, 0, 0.5},
        {"minimised building, failure", Minimised, true, false, false, false, false, 1, -1, 1, 0.1},
        {"no frame, building", NoFrame, false, false, false, false, false, 0, -1, 1, -1},
        {"no frame, task", NoFrame, false, true, false, true, false, 0, 7, 0, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.frame == NoFrame)
            frame_.reset();
        else
            MakeFrame(c.frame == Minimised);
        ResetFailureRegister();
        if (c.failure)
            PostFailure(49);
        doc_->TaskState = c.task ? 2 : 3;
        doc_->GraphWorkPending = c.graphWork;
        graphs_.spinning = c.spin;
        FrameRateMeterSwitch = c.meter;
        SetDemoMode(c.demoMode);
        doc_->AnalysisThread = c.analysis;
        doc_->GraphBuildPhase = c.building;
        EXPECT_EQ(ChooseIdleTimerPeriod(doc_.get()), c.period);
    }
    // A running animation asks for frames like a spinning view, but not
    // while the frame is minimised.
    ResetFailureRegister();
    doc_->TaskState = 3;
    doc_->GraphWorkPending = true;
    graphs_.spinning = false;
    SetDemoMode(0);
    doc_->AnalysisThread = -1;
    doc_->GraphBuildPhase = 0;
    doc_->SliderMoving = true;
    for (const auto& [minimised, meter, period] : {std::tuple{false, false, 0.01}, {false, true, 0.001}, {true, false, 0.5}}) {
        MakeFrame(minimised);
        FrameRateMeterSwitch = meter;
        EXPECT_EQ(ChooseIdleTimerPeriod(doc_.get()), period) << minimised << meter;
    }
    doc_->SliderMoving = false;
    FrameRateMeterSwitch = 0;
    // No graph set: nothing spins.
    MakeFrame(false);
    doc_->Graphs = nullptr;
    doc_->AnalysisThread = -1;
    doc_->GraphBuildPhase = 0;
    doc_->TaskState = 0;
    doc_->GraphWorkPending = false;
    SetDemoMode(0);
    ResetFailureRegister();
    EXPECT_EQ(ChooseIdleTimerPeriod(doc_.get()), -1);
}

// The value task may finish its lines after the tick that found no work
// stopped the timer: the new values and their reasons are still laid out.
TEST_F(IdleTimerTest, NewValuesStartTheTimerThatFoundNoWork)
{
    MakeFrame(false);
    doc_->TaskState = 3;
    UpdateIdleTimer(doc_.get());
    ASSERT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), -1);
    doc_->RequestResultsRefresh();
    EXPECT_EQ(ChooseIdleTimerPeriod(doc_.get()), 0.01);
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 10) << "started by the request itself";
    EXPECT_TRUE(doc_->TakeResultsRefresh());
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), -1) << "served, the timer stops again";
}

TEST_F(IdleTimerTest, AnUnchangedPeriodLeavesTheRunningTimerAlone)
{
    TimerFirings firings;
    doc_->TaskState = 2;
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(doc_->IdleTimerId, kIdleTimerId);
    EXPECT_EQ(doc_->IdleTimerPeriod, 0.1);
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 100);
    // Re-applied every 20 ms, a restarted 100 ms timer would never fire.
    RunFor(450, doc_.get());
    EXPECT_GE(firings.count, 3);
    EXPECT_LE(firings.count, 5);

    // Nothing pending: the timer stops and stays off.
    doc_->TaskState = 3;
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(doc_->IdleTimerId, 0);
    EXPECT_EQ(doc_->IdleTimerPeriod, -1);
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), -1);
    int before = firings.count;
    RunFor(250, doc_.get());
    EXPECT_EQ(firings.count, before);
}

// A long document's graphs are built a step a millisecond while the workers
// finish the first curves: each finished curve's redraw request put the
// steps back to 10 ms, and the workers waited for curves to compute.
TEST_F(IdleTimerTest, ARedrawRequestLeavesAFasterTimerItsPace)
{
    MakeFrame(false);
    graphs_.complete = false;
    doc_->GraphBuildPhase = 2;
    UpdateIdleTimer(doc_.get());
    ASSERT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    for (int part = 0; part < 3; ++part)
        RestartIdleTimerSoon(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    EXPECT_EQ(doc_->IdleTimerPeriod, 0.001);
    // Built, the graphs' slower period gives way to the request again.
    doc_->GraphBuildPhase = 0;
    doc_->GraphWorkPending = true;
    UpdateIdleTimer(doc_.get());
    ASSERT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 500);
    RestartIdleTimerSoon(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 10);
    doc_->GraphWorkPending = false;
}

TEST_F(IdleTimerTest, RestartSoonRunsAt10MsOnlyUntilThePolicyIsAppliedAgain)
{
    graphs_.complete = false;
    RestartIdleTimerSoon(doc_.get());
    EXPECT_EQ(doc_->IdleTimerId, 0);
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), -1);

    doc_->TaskState = 2;
    UpdateIdleTimer(doc_.get());
    RestartIdleTimerSoon(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 10);
    EXPECT_EQ(doc_->IdleTimerPeriod, 0.01);
    // The work still asks for 100 ms, so the timer goes back to it.
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 100);
    EXPECT_EQ(doc_->IdleTimerId, kIdleTimerId);

    // Once every graph is complete the request's frame is all that is left:
    // it is drawn at the next millisecond, not 10 ms later; during an
    // animation the step's pace holds.
    graphs_.complete = true;
    RestartIdleTimerSoon(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 100);
    doc_->SliderMoving = true;
    RestartIdleTimerSoon(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 10);
    doc_->SliderMoving = false;
}

// While an animation runs, the tick's own timer (soon after a step, or the
// rest of a frame) stands until the pending work changes.
TEST_F(IdleTimerTest, AnAnimationsTickKeepsItsTimerUntilTheWorkChanges)
{
    MakeFrame(false);
    doc_->GraphWorkPending = true;
    doc_->SliderMoving = true;
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 10);
    ScheduleIdleTimer(doc_.get(), 0.023);
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 23);
    RestartIdleTimerSoon(doc_.get());
    ScheduleIdleTimer(doc_.get(), 0.004);
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 4);
    // A graph build asks for more: the policy takes the timer back, and
    // gives it up again once the build is done.
    doc_->GraphBuildPhase = 2;
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    doc_->GraphBuildPhase = 0;
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 10);
    // Stopped, the animation's timer goes back to the graph work's period.
    ScheduleIdleTimer(doc_.get(), 0.023);
    doc_->SliderMoving = false;
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 500);
    doc_->GraphWorkPending = false;
}

// A spinning view's tick waits for the rest of its 16 ms redraw interval:
// put back to the policy's 10 ms, each interval would take two periods.
// A redraw request leaves the frame-rate meter's 1 ms as it is, and the
// policy keeps it.
TEST_F(IdleTimerTest, ASpinningViewsTickKeepsTheRestOfItsInterval)
{
    MakeFrame(false);
    graphs_.spinning = true;
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 10);
    ScheduleIdleTimer(doc_.get(), 0.006);
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 6);
    FrameRateMeterSwitch = 1;
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    graphs_.complete = false;
    RestartIdleTimerSoon(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    graphs_.complete = true;
    FrameRateMeterSwitch = 0;
    // Stopped, the spin leaves nothing pending and the timer goes.
    ScheduleIdleTimer(doc_.get(), 0.006);
    graphs_.spinning = false;
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), -1);
}

// A drawing of many plots goes on a part a tick: with nothing else pending
// the timer runs until it is whole, or the pane keeps the picture before it.
TEST_F(IdleTimerTest, ADrawingInPartsKeepsTheTimerUntilItIsWhole)
{
    doc_->DrawGraph = true;
    doc_->GraphWorkPending = false;
    UpdateIdleTimer(doc_.get());
    ASSERT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), -1);
    graphs_.inParts = true;
    EXPECT_EQ(ChooseIdleTimerPeriod(doc_.get()), 0.001);
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    graphs_.inParts = false;
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), -1);
}

// The last graph part can finish just after the tick that found all work
// done and stopped the timer: its redraw request must still be served.
TEST_F(IdleTimerTest, ARedrawRequestedAfterTheTimerStoppedStartsItAgain)
{
    doc_->DrawGraph = true;
    doc_->someGraphable = true;
    UpdateIdleTimer(doc_.get());
    ASSERT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), -1);

    doc_->RequestRedraw();
    EXPECT_EQ(ChooseIdleTimerPeriod(doc_.get()), 0.001) << "finished graphs: the frame at once";
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    // The policy agrees, so its pass leaves that timer alone.
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    graphs_.complete = false;
    EXPECT_EQ(ChooseIdleTimerPeriod(doc_.get()), 0.01) << "graphs still computing";
    graphs_.complete = true;

    // Served, the policy stops the timer again.
    EXPECT_TRUE(doc_->TakeRedrawRequest());
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), -1);

    // Graphs not drawn: a request waits without spinning the timer.
    doc_->DrawGraph = false;
    doc_->RequestRedraw();
    EXPECT_EQ(ChooseIdleTimerPeriod(doc_.get()), -1);
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), -1);
    doc_->TakeRedrawRequest();
}

// Counts the calls posted to the application object that the loop delivers:
// the idle work's passes asked to come at once.
class PostedPasses : public QObject {
public:
    PostedPasses() { App().installEventFilter(this); }
    ~PostedPasses() override { App().removeEventFilter(this); }
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall && receiver == &App())
            ++count;
        return false;
    }
    // Delivers what was posted, and no timer's firing.
    int Delivered()
    {
        count = 0;
        QCoreApplication::sendPostedEvents(&App(), QEvent::MetaCall);
        return count;
    }
    int count = 0;
};

// Work that comes while the timer is stopped (a graph asked for with Enter)
// and a frame whose graphs are all finished do not wait a timer period: a
// pass of the idle work is posted, once each, and not again for a period
// that merely changes while the work goes on.
// Graph building that waits for a value task looks for its end every
// millisecond at first, then at the soon period: a line that takes its
// whole budget does not keep the interface thread waking a thousand times
// a second. The task's end, or the next task, is looked for at once again.
TEST_F(IdleTimerTest, BuildingWaitsForALongValueTaskAtTheSoonPeriod)
{
    MakeFrame(false);
    doc_->AnalysisThread = -1;
    doc_->GraphBuildPhase = 1;
    doc_->TaskState = 2;
    EXPECT_EQ(ChooseIdleTimerPeriod(doc_.get()), 0.001) << "a task just begun";
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(ChooseIdleTimerPeriod(doc_.get()), 0.01) << "a long task";
    doc_->TaskState = 3;
    EXPECT_EQ(ChooseIdleTimerPeriod(doc_.get()), 0.001) << "the task ended";
    doc_->TaskState = 2;
    EXPECT_EQ(ChooseIdleTimerPeriod(doc_.get()), 0.001) << "the next task";
    doc_->AnalysisThread = 7;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(ChooseIdleTimerPeriod(doc_.get()), 0.001) << "the analysis takes its slices";
    doc_->AnalysisThread = -1;
    doc_->GraphBuildPhase = 0;
}

TEST_F(IdleTimerTest, WorkAfterAPauseAndAFinishedFrameTakeAPassAtOnce)
{
    // Graph building asks for the fastest period where a window shows it.
    MakeFrame(false);
    PostedPasses passes;
    UpdateIdleTimer(doc_.get());
    ASSERT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), -1);
    (void)passes.Delivered();  // what earlier tests left

    doc_->GraphBuildPhase = 1;
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    EXPECT_EQ(passes.Delivered(), 1) << "the build starts at once";
    // A tick that sets a period of its own: the policy takes the timer back,
    // and no pass follows, so that the two never spin the loop between them.
    ScheduleIdleTimer(doc_.get(), 0.015);
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    EXPECT_EQ(passes.Delivered(), 0);

    // After a pause the next work starts at once again.
    doc_->GraphBuildPhase = 0;
    UpdateIdleTimer(doc_.get());
    ASSERT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), -1);
    doc_->GraphBuildPhase = 1;
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(passes.Delivered(), 1);
    doc_->GraphBuildPhase = 0;
    UpdateIdleTimer(doc_.get());

    // A worker's request while graphs still compute waits for the timer;
    // the one that finds them all finished has the frame drawn at once.
    doc_->DrawGraph = true;
    doc_->someGraphable = true;
    graphs_.complete = false;
    RestartIdleTimerForWorker(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 10);
    EXPECT_EQ(passes.Delivered(), 0);
    graphs_.complete = true;
    RestartIdleTimerForWorker(doc_.get());
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    EXPECT_EQ(passes.Delivered(), 1);
    // Asked twice before it ran, the pass runs once.
    RestartIdleTimerForWorker(doc_.get());
    RestartIdleTimerForWorker(doc_.get());
    EXPECT_EQ(passes.Delivered(), 1);
    doc_->DrawGraph = false;
}

TEST_F(IdleTimerTest, ScheduleWithoutAPositivePeriodNeverSpins)
{
    TimerFirings firings;
    ScheduleIdleTimer(doc_.get(), -1);
    EXPECT_EQ(doc_->IdleTimerId, kIdleTimerId);
    EXPECT_EQ(doc_->IdleTimerPeriod, 0);
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 1);
    // A 0 ms timer beside it fires on every pass of the loop, as a spinning
    // timer would: the scheduled one fires far less often, and never more
    // than once a millisecond, whatever share of the processor the test gets.
    // The watch waits for twenty firings, not for a time.
    QEventLoop loop;
    QTimer spinning; // no parent: not among the counted firings
    int passes = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&spinning, &QTimer::timeout, [&] {
        ++passes;
        if (firings.count > 20 || clock.elapsed() > 60000)
            loop.quit();
    });
    spinning.start(0);
    loop.exec();
    spinning.stop();
    const int scheduled = firings.count;
    const qint64 elapsed = clock.elapsed();
    KillWindowTimer(nullptr, kIdleTimerId);
    std::printf("in %lld ms: scheduled at 0 s %d firings, a raw 0 ms timer %d\n", static_cast<long long>(elapsed),
                scheduled, passes);
    EXPECT_GT(scheduled, 20);
    EXPECT_LE(scheduled, elapsed + 2);
    EXPECT_GT(passes, 5 * scheduled);

    ScheduleIdleTimer(doc_.get(), 0.25);
    EXPECT_EQ(WindowTimerPeriod(nullptr, kIdleTimerId), 250);
    // Nothing is pending, so the policy stops even a scheduled timer.
    UpdateIdleTimer(doc_.get());
    EXPECT_EQ(doc_->IdleTimerId, 0);
}

TEST_F(IdleTimerTest, NothingPendingLeavesTheProcessIdle)
{
    MakeFrame(false);
    // The new frame's first layout and paint are work, not idling: on a
    // loaded machine they could fall into the second measured.
    RunFor(300);
    TimerFirings firings;
    UpdateIdleTimer(doc_.get());
    double cpu = IdleProcessCpuSeconds();
    RunFor(1000);
    cpu = IdleProcessCpuSeconds() - cpu;
    std::printf("processor time over 1 s with nothing pending: %.4f s\n", cpu);
    // No timer fired: what the process did meanwhile is the machine's, and
    // its processor time only printed.
    EXPECT_EQ(firings.count, 0);
}

// A procedure of the program's window timer moves the slider, as the
// animation does, while a worker evaluates with it (the thread sanitizer
// checks the two never race).
void StepSlider()
{
    DocState* doc = GetDocState();
    doc->SetSliderValue(doc->GetSliderValue() + 1);
}

TEST_F(IdleTimerTest, TimerProcedureMovesTheSliderWhileAWorkerReadsIt)
{
    DocState* doc = GetDocState();
    doc->SetSliderValue(0);
    std::atomic<bool> stop{false};
    double seen = 0;
    std::thread worker([&] {
        while (!stop.load())
            seen = std::max(seen, doc->GetSliderValue());
    });
    ASSERT_EQ(SetWindowTimer(nullptr, 7, 1, &StepSlider), 7);
    // A few steps while the worker reads, however long a loaded machine
    // takes to give the timer its turns.
    for (int turn = 0; turn < 600 && doc->GetSliderValue() < 5; ++turn)
        RunFor(100);
    KillWindowTimer(nullptr, 7);
    stop = true;
    worker.join();
    EXPECT_GT(doc->GetSliderValue(), 0);
    EXPECT_LE(seen, doc->GetSliderValue());
    doc->SetSliderValue(0);
}

}  // namespace
