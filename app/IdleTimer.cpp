#include "app/IdleTimer.h"

#include "app/DemoPlayer.h"
#include "app/ShellServices.h"
#include "CoreUtilities/Clock.h"
#include "CoreUtilities/FailureRegister.h"
#include "document/DocState.h"
#include "editor/EquationViewServices.h"
#include "graphs2d/GraphSet.h"
#include "platform/WindowTimer.h"

#include <algorithm>

namespace {

constexpr double kOff = -1;
constexpr double kSoon = 0.01;         // after a redraw request or an animation step
                                       // (finished graphs: kFastest)
constexpr double kFastest = 0.001;     // analysis, graph building, meter, benchmark
constexpr double kSpinning = 0.01;     // a spinning view, an animation or a demonstration
constexpr double kFailureOrTask = 0.1;
constexpr double kGraphWork = 0.5;

// Graph building waiting for a value task looks for its end every
// millisecond for this long, then at the soon period: a line that takes its
// whole budget of seconds kept the interface thread waking a thousand times
// a second, a tenth of a processor over the line's own time.
constexpr uint32_t kTaskWaitAtOnceMs = 50;

// A pass of the idle work asked to come at once waits in the event loop.
bool PassPosted = false;
// Since the timer last stopped, work that came has had its pass at once.
bool WokenSinceStop = false;

void RunPostedPass()
{
    PassPosted = false;
    TimerProc();
}

// The idle work at the event loop's next pass, beside the timer's own. A
// demonstration keeps the timer's pace, which its typing follows.
void PostIdlePass()
{
    if (PassPosted || IsDemoRunning())
        return;
    PassPosted = true;
    PostTimerCall(&RunPostedPass);
}

// Seconds to whole milliseconds, truncated toward zero; not positive is 0.
uint32_t Milliseconds(double seconds)
{
    return seconds > 0 ? static_cast<uint32_t>(seconds * 1000) : 0;
}

// Outside an animation (whose steps keep their own pace), every graph is
// complete.
bool AllGraphsFinished(const DocState* doc)
{
    return !doc->IsAnimating() && doc->Graphs && doc->Graphs->AreAllComplete();
}

// Graph building has waited for the running value task alone for longer
// than the quick looks last.
bool WaitingLongForTask(const DocState* doc)
{
    static bool waiting = false;
    static uint32_t since = 0;
    const bool now = doc->GraphBuildPhase == 1 && doc->AnalysisThread == NoCoopThread &&
                     doc->TaskState.load(std::memory_order_relaxed) == 2;
    if (now && !waiting)
        since = ClockMilliseconds();
    waiting = now;
    return now && ClockMilliseconds() - since > kTaskWaitAtOnceMs;
}

bool TimerRuns(const DocState* doc)
{
    return doc->IdleTimerId != 0 && WindowTimerPeriod(doc->GraphPaneWindow, doc->IdleTimerId) >= 0;
}

// (Re)starts the timer under its identifier, and records the period it runs with.
void StartTimer(DocState* doc, double seconds)
{
    int32_t id = doc->IdleTimerId ? doc->IdleTimerId : kIdleTimerId;
    doc->IdleTimerId = SetWindowTimer(doc->GraphPaneWindow, id, Milliseconds(seconds), TimerProc);
    doc->IdleTimerPeriod = seconds;
}

// The graph pane's tick paces a running animation itself: soon after a
// step, or at the rest of a frame; and a spinning view at the rest of the
// redraw interval. Such a timer keeps the period the policy recorded, so
// that the policy leaves it alone until the pending work changes (put back
// to 10 ms, a spin's 16 ms interval would be drawn every 20 ms); otherwise
// the policy takes the timer back at once.
void StartTickTimer(DocState* doc, double seconds, bool paced)
{
    const double policy = doc->IdleTimerPeriod;
    StartTimer(doc, seconds);
    if (paced)
        doc->IdleTimerPeriod = policy;
}

}  // namespace

void RestartIdleTimerSoon(DocState* doc)
{
    // Outside an animation the soon period is recorded, so that the next
    // policy pass puts the timer back to what the pending work asks for.
    // A stopped timer starts
    // too when the tick can serve a redraw: the last graph part can finish
    // just after the tick that found all work done and stopped the timer.
    // (Callers may hold the redraw lock: the flag is not read here.)
    if (!TimerRuns(doc) && !doc->CanServeRedraw())
        return;
    // Finished graphs wait for nothing but their frame: it is drawn at the
    // next pass, not 10 ms after the last part came in.
    const double soon = AllGraphsFinished(doc) ? kFastest : kSoon;
    // A timer that comes as soon already keeps its pace: the parts workers
    // finish while a long document's graphs are built would each put the
    // build's 1 ms steps back to 10 ms, and the workers would wait for curves.
    if (TimerRuns(doc) && WindowTimerPeriod(doc->GraphPaneWindow, doc->IdleTimerId) <= static_cast<int32_t>(Milliseconds(soon)))
        return;
    StartTickTimer(doc, soon, doc->IsAnimating());
}

void ScheduleIdleTimer(DocState* doc, double seconds)
{
    const bool spinning = doc->Graphs && doc->Graphs->IsSpinning();
    StartTickTimer(doc, seconds > 0 ? seconds : 0, doc->IsAnimating() || spinning);
}

double ChooseIdleTimerPeriod(DocState* doc)
{
    double base = kOff;
    if (doc->GraphWorkPending)
        base = kGraphWork;
    if (IsFailurePending() || doc->TaskState.load(std::memory_order_relaxed) == 2)
        base = kFailureOrTask;
    if (doc->IsResultsRefreshDue())
        base = kSoon;
    // Without this, finished graphs whose tick cleared the pending work
    // before their redraw request came would never be shown; once every
    // graph is complete the frame is all that is left, and it comes at once.
    if (doc->IsRedrawDue())
        base = AllGraphsFinished(doc) ? kFastest : kSoon;
    // A drawing of many plots goes on a part a pass: stopped between parts,
    // the pane would keep the picture before it for good.
    if (doc->Graphs && doc->Graphs->DrawsInParts())
        base = doc->Graphs->DrawsOnWorkers() ? kSoon : kFastest;
    CMainFrame* frame = GetMainFrame();
    if (!frame || IsMainFrameMinimised(frame))
        return base;
    double period = base;
    if ((doc->Graphs && doc->Graphs->IsSpinning()) || doc->IsAnimating() || IsDemoRunning())
        period = FrameRateMeterSwitch || IsBenchmarkRunning() ? kFastest : kSpinning;
    // The analysis moves on only in the slices the idle work hands it, and
    // graph building waits for it, and for a value task.
    if (WaitingLongForTask(doc))
        period = period == kOff ? kSoon : std::min(period, kSoon);
    else if (doc->GraphBuildPhase != 0 || doc->AnalysisThread != NoCoopThread)
        period = kFastest;
    return period;
}

void UpdateIdleTimer(DocState* doc)
{
    double period = ChooseIdleTimerPeriod(doc);
    if (TimerRuns(doc) && period == doc->IdleTimerPeriod)
        return;
    if (period == kOff) {
        StopIdleTimer(doc);
        return;
    }
    StartTimer(doc, period);
    // Work that comes after a pause, a graph asked for with Enter for one,
    // starts at once rather than a timer period later; once until the next
    // pause, so that a pass that changes the period starts no other.
    if (period == kFastest && !WokenSinceStop) {
        WokenSinceStop = true;
        PostIdlePass();
    }
}

void RestartIdleTimerForWorker(DocState* doc)
{
    RestartIdleTimerSoon(doc);
    if (AllGraphsFinished(doc) && TimerRuns(doc))
        PostIdlePass();
}

void StopIdleTimer(DocState* doc)
{
    WokenSinceStop = false;
    if (doc->IdleTimerId)
        KillWindowTimer(doc->GraphPaneWindow, doc->IdleTimerId);
    doc->IdleTimerId = 0;
    doc->IdleTimerPeriod = kOff;
}
