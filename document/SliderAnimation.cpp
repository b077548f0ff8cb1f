// The animation slider: positions mapped to values of the slider variable,
// the frame-by-frame sweep back and forth (or round in one direction), and
// the user's own moves of the slider.
#include "CoreUtilities/Clock.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "document/DocumentTask.h"
#include "platform/NumberText.h"

#include <algorithm>

namespace {

// Each hook in the table may be unset, so every call below checks its pointer before calling it.
const DocumentHooks& Hooks()
{
    return GetDocumentHooks();
}

// Lets the host adjust its idle timer to the slider's new state; nothing happens when no hook is
// set.
void ApplyIdleTimerPolicy(DocState* doc)
{
    if (Hooks().updateIdleTimer)
        Hooks().updateIdleTimer(doc);
}

}  // namespace

double DocState::SliderValueAt(int32_t position) const
{
    // Maps a position linearly onto the range: with SliderMin 0, SliderMax 10 and SliderSteps 5,
    // position 2 gives 0 + 10 / 5 * 2 = 4.
    return SliderMin + (SliderMax - SliderMin) / SliderSteps * position;
}

void DocState::SetAnimationSliderPosition(int32_t position)
{
    animationPosition = position;
    if (Hooks().setAnimationSliderPosition)
        Hooks().setAnimationSliderPosition(position);
}

void DocState::StartAnimation()
{
    // startPending keeps IsAnimationIdle reporting idle until the first AnimationStep clears it,
    // except while a benchmark runs.
    SliderMoving = true;
    startPending = true;
    ApplyIdleTimerPolicy(this);
}

bool DocState::IsAnimationIdle() const
{
    const bool benchmark = Hooks().isBenchmarkRunning && Hooks().isBenchmarkRunning();
    // Idle when the slider is not moving, or when it is moving but no step has run yet and no
    // benchmark is running.
    return !(SliderMoving && (!startPending || benchmark));
}

void DocState::SyncAnimationValue()
{
    SetSliderValue(SliderValueAt(animationPosition));
}

void DocState::PlayAnimation()
{
    // A played animation starts from position 0 with the value synced, and firstSweep makes its
    // first arrival at the top end rest there for one frame.
    SetAnimationSliderPosition(0);
    SyncAnimationValue();
    StartAnimation();
    firstSweep = true;
    AnimationSweepDone = false;
}

void DocState::ToggleAnimation(bool restart)
{
    if (SliderMoving) {
        StopAnimation();
    } else {
        // A restart rebuilds the graphing first, and then starts the timing that AnimationStep
        // reports when the sweep reaches the top end.
        if (restart) {
            StopGraphing();
            BeginGraphing();
        }
        StartAnimation();
        ClearLineStatusCodes();
        GraphWorkPending = true;
        if (restart) {
            SetAnimationSliderPosition(0);
            SyncAnimationValue();
            TimeAnimation(true);
        }
    }
    if (Hooks().updateGraphBar)
        Hooks().updateGraphBar();
    if (Hooks().setDocModified)
        Hooks().setDocModified(true);
}

void DocState::AnimateGraph(bool oneDirection, bool restart)
{
    // Graphing starts only when the graph pane is shown and something can be graphed, or while the
    // analysis has not finished.
    if ((someGraphable || !analysisFinished) && IsGraphPaneShown())
        BeginGraphing();
    SliderOneDirection = oneDirection;
    ToggleAnimation(restart);
}

void DocState::AnimationStep()
{
    startPending = false;
    // Treats at least one step as the range, so a zero step count still moves between 0 and 1.
    const int32_t steps = std::max<int32_t>(SliderSteps, 1);
    // A position left beyond a range made smaller counts as its end.
    const int32_t p = std::clamp(animationPosition, 0, steps);
    if (p == steps) {
        SliderDirection = -1;
        // Reports the elapsed time; timingStart is reset there, so only the first top-end arrival
        // after a start is timed.
        TimeAnimation(false);
        if (firstSweep) {
            // A played animation rests one frame at the top.
            AnimationSweepDone = true;
            firstSweep = false;
            if (Hooks().isBenchmarkRunning && Hooks().isBenchmarkRunning())
                StopAnimation();
            return;
        }
    } else if (p == 0) {
        SliderDirection = 1;
    }
    int32_t next;
    // With 4 steps, one direction runs 0,1,2,3,4,0,1…; back and forth runs 0,1,2,3,4,3,2,1,0,1….
    if (SliderOneDirection) {
        SliderDirection = 1;
        next = p == steps ? 0 : p + 1;
    } else {
        next = p + SliderDirection;
    }
    SetSliderValue(SliderValueAt(next));
    if (Graphs)
        Graphs->AllVariableChanged(SliderVariable);
    SetAnimationSliderPosition(next);
    const bool paneShown = !Hooks().isEquationPaneShown || Hooks().isEquationPaneShown();
    // The results shown beside equations change with the slider value, so the panels are laid out
    // again.
    if (paneShown && AnyResultShown())
        panelsNeedLayout = true;
    QueueResultRefresh();
}

void DocState::SetAnimationPosition(int32_t position)
{
    const double old = GetSliderValue();
    animationPosition = position;
    SetSliderValue(SliderValueAt(position));
    // Only a real change of value invalidates the graphs, results and tables; setting the same
    // position again skips that work.
    const bool changed = GetSliderValue() != old;
    if (IsGraphPaneShown() && Graphs) {
        if (changed)
            Graphs->AllVariableChanged(SliderVariable);
        Graphs->WaitAndUploadMeshes(2, IsAnimationIdle());
    }
    if (changed) {
        QueueResultRefresh();
        UpdateTables();
    }
    GraphWorkPending = true;
    ApplyIdleTimerPolicy(this);
}

void DocState::TimeAnimation(bool start)
{
    if (start) {
        timingStart = ClockMicroseconds();
        // The ten units copied are the nine characters and the terminator, so StatusHint must hold
        // at least ten.
        std::copy_n(u"Timing...", 10, StatusHint);
        return;
    }
    // A zero start means no timing is running, so nothing is reported.
    if (timingStart == 0)
        return;
    const double seconds = static_cast<double>(ClockMicroseconds() - timingStart) / 1e6;
    char16_t text[kNumberTextUnits];
    FormatDouble(text, seconds, 2);
    // Copies no more than the smaller of the two buffers and then forces a terminator into the
    // hint's last unit.
    std::copy_n(text, std::min<size_t>(kNumberTextUnits, kStatusHintUnits), StatusHint);
    StatusHint[kStatusHintUnits - 1] = 0;
    timingStart = 0;
    if (Hooks().redrawEquationPane)
        Hooks().redrawEquationPane();
}

void DocState::ToggleThrottle()
{
    // The snapshot comes first so that an undo restores the throttle as it was.
    SaveUndoSnapshot();
    // Flipping the sign switches the throttle off and on while its size is kept: 30 becomes -30
    // and then 30 again, and 0 becomes 30.
    SliderThrottle = SliderThrottle != 0 ? -SliderThrottle : 30;
    // The throttle is saved with the document.
    if (Hooks().setDocModified)
        Hooks().setDocModified(true);
}

void DocState::ClearLineStatusCodes()
{
    bool cleared = false;
    for (DocLine& line : Lines) {
        if (line.kind == DocLineEquation && line.status != 0) {
            line.status = 0;
            cleared = true;
        }
    }
    // The pane is laid out again only when a code was actually cleared.
    if (cleared && Hooks().layoutEquationPane)
        Hooks().layoutEquationPane();
}

void DocState::OnMathPaneSliderMoved(bool changed, uint32_t key)
{
    // The value task reads the slider values; it is queued again below.
    CancelDocumentTask(this);
    if (IsGraphPaneShown()) {
        if (someGraphable)
            BeginGraphing();
        UpdateMathPaneSliderValues();
        if (Graphs) {
            if (changed)
                Graphs->AllVariableChanged(key);
            Graphs->WaitAndUploadMeshes(2, IsAnimationIdle());
        }
        if (Hooks().redrawGraphPane)
            Hooks().redrawGraphPane(this);
    } else {
        UpdateMathPaneSliderValues();
    }
    // Queued after the new slider values are in place, so the value task reads them.
    QueueResultRefresh();
    UpdateTables();
    const bool paneShown = !Hooks().isEquationPaneShown || Hooks().isEquationPaneShown();
    if (paneShown && Hooks().redrawEquationPane)
        Hooks().redrawEquationPane();
    GraphWorkPending = true;
    ApplyIdleTimerPolicy(this);
}
