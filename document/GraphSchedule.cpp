// Graphs are built only on request and only in idle time: the frame's idle
// work prepares the graph set once the analysis has finished and turns the
// statements into graphs line by line, a second at most per call; the graph
// pane's idle work redraws when the workers ask, paces the animation and
// finally writes each line's graph status.
#include "document/GraphSchedule.h"

#include "CoreUtilities/Clock.h"
#include "CoreUtilities/CoopThread.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DefinitionTests.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "document/DocumentTask.h"
#include "formula/DependsOnlyOn.h"
#include "formula/EditorState.h"
#include "platform/MessageText.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

const DocumentHooks& Hooks()
{
    return GetDocumentHooks();
}

constexpr int32_t kBuildSliceTicks = 60;
// Statements one idle step turns into graphs at most: each costs a compile
// and its columns, and the window waits while a step runs.
constexpr int32_t kBuildSliceStatements = 64;
constexpr int32_t kProgressTicks = 90;
// Milliseconds of each idle call spent freeing the graphs an edit cleared.
constexpr int32_t kFreeClearedMilliseconds = 3;
// How often a drawing the graph workers make is looked at, should the wake
// it gives when whole come while a step is under way: the pane waits at most
// this for it, and the interface thread is not kept turning.
constexpr int32_t kWorkerDrawingPollMs = 10;
constexpr int32_t kMeterPaneTicks = 150;
constexpr int32_t kMeterTicks = 60;
constexpr int32_t kMemoryFailure = 36;
constexpr int32_t kMessageEndOfExponent = 28;
constexpr int32_t kMessageProductLikeCall = 30;
constexpr int32_t kMessageLettersForDerivative = 61;
constexpr int32_t kMessageLongestNumber = 75;
constexpr int32_t kMessageCellNotANumber = 76;
constexpr int32_t kMessageRangeNotDrawable = 77;

// Milliseconds between graph-pane redraws; set at the first idle tick.
int32_t RedrawInterval = 0;
// When the last animation step was due, and when it was taken.
uint32_t LastAnimationStep = 0;
uint32_t LastAnimationStepTaken = 0;
// A movie of an animation takes one frame of each slider position: owed
// from the start of the recording and after each step, paid once the
// position's graphs are finished.
bool MovieFrameOwed = false;
bool WasRecording = false;

// The clock wraps: readings are compared by their difference.
int32_t Since(uint32_t then)
{
    return static_cast<int32_t>(ClockMilliseconds() - then);
}

void Call(void (*hook)())
{
    if (hook)
        hook();
}

void Call(void (*hook)(DocState*), DocState* doc)
{
    if (hook)
        hook(doc);
}

bool Asks(bool (*question)())
{
    return question && question();
}

void RedrawViews(DocState* doc, int32_t part)
{
    if (Hooks().redrawGraphViews)
        Hooks().redrawGraphViews(doc, part);
}

void ScheduleIdleTimer(DocState* doc, int32_t milliseconds)
{
    if (Hooks().scheduleIdleTimer)
        Hooks().scheduleIdleTimer(doc, milliseconds < 0 ? 0 : milliseconds);
}

void LayOutEquationPane()
{
    if (Hooks().layoutEquationPane)
        Hooks().layoutEquationPane();
    else
        Call(Hooks().redrawEquationPane);
}

FormulaNode* LineRoot(const DocLine& line)
{
    return line.formula ? line.formula->root : nullptr;
}

// Definition lines are graphed only when they define a parameter (a point
// to drag) or a subscripted variable.
bool IsSkippedDefinition(const DocLine& line)
{
    const FormulaNode* root = LineRoot(line);
    return root && IsDefinitionLine(root) && !IsParameterDefinition(root) && !IsIndexedVariableDefinition(root);
}

bool IsSubscriptedDefinitionLine(const DocLine& line)
{
    const FormulaNode* root = LineRoot(line);
    return root && IsDefinitionLine(root) && IsIndexedVariableDefinition(root);
}

// A pattern colour is kept only where surfaces can show it.
void ResetPatternColours(DocState* doc)
{
    for (DocLine& line : doc->Lines) {
        if (line.kind != DocLineEquation || !(line.Color > 8) || line.Color == 17)
            continue;
        if (!(Hooks().allSurfaceForms && Hooks().allSurfaceForms(&line, doc)))
            line.Color = 1;
    }
}

// The first 2D view alone, with no map of the plane drawn over it: laid out
// again, it is the same view with the same ranges.
bool ShowsOnePlainView(const DocState* doc)
{
    const DocumentGraphSet* graphs = doc->Graphs;
    return graphs && graphs->Shows2DView() && !graphs->HasSecondView() && doc->transform.kind == 0;
}

// The views this run lays out are the first 2D view alone, as the graphs
// an edit kept were made for.
bool KeepsPlainView(const DocState* doc)
{
    const ViewLayoutFlags& layout = doc->viewLayout;
    return !layout.firstView3D && !layout.view4D && !layout.secondViewShown && doc->transform.kind == 0;
}

void PrepareGraphSet(DocState* doc)
{
    // The graphs of the last run go before the new ones take their memory.
    if (doc->Graphs)
        doc->Graphs->FreeClearedGraphs(0);
    // The graphs an edit kept go back while the view stays as it was; only
    // the edited lines' are built then.
    doc->keptGraphCount = doc->graphsKept && doc->Graphs && KeepsPlainView(doc) ? doc->Graphs->RestoreKeptGraphs() : -1;
    doc->buildsSomeLines = doc->keptGraphCount >= 0;
    doc->graphsKept = false;
    std::vector<int32_t>& lines = doc->graphLines;
    if (doc->buildsSomeLines) {
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    } else {
        lines.clear();
    }
    Call(Hooks().updateGraphBar);
    if (doc->justLoaded)
        doc->justLoaded = false;
    else if (Hooks().setDocModified)
        Hooks().setDocModified(true);
    RearmFailure(kMemoryFailure);
    RefreshMemoryTotal();
    doc->NoteVariablesBeforeBuild();
    // Graph building fills the variables list again (the kept graphs'
    // lines use none).
    if (!doc->buildsSomeLines)
        doc->ClearVariables();
    Call(Hooks().rebuildTableFunctions, doc);
    ResetPatternColours(doc);
    if (!doc->timingStart)
        doc->StatusHint[0] = 0;
    doc->UpdateHasTranslucent();
    doc->UpdateHasPictures();
    doc->recomputeOnStyleChange = false;
    const bool shownAlike = doc->paneShowsEmptyViews && ShowsOnePlainView(doc);
    if (!doc->buildsSomeLines)
        doc->LayOutGraphViews(doc->viewLayout, &doc->transform, doc->view4DAtBegin, doc->secondViewAtBegin);
    doc->GraphBuildPhase = 2;
    doc->buildingLine = 0;
    doc->buildingStatement = 0;
    // A build over lists no edit emptied: the next edit reads every line.
    if (!doc->buildsSomeLines && !doc->linesWithGraphs.empty()) {
        doc->linesWithGraphs.clear();
        doc->linesWithGraphsKnown = false;
    }
    doc->CompileUserFunctions();
    if (doc->Graphs && doc->Graphs->Shows2DView() && !doc->DrawGraph && Hooks().redrawGraphPane) {
        // The pane already shows this view without graphs when it showed the
        // same plain view before the lay-out: drawing it again would only
        // hold back the graphs' own frame.
        if (!(shownAlike && ShowsOnePlainView(doc)))
            Hooks().redrawGraphPane(doc);
        // This frame, drawn or already shown, counts for the redraw
        // interval: a frame of graphs still computing just after it would
        // only hold back their last.
        doc->lastRedrawTime = static_cast<int32_t>(ClockMilliseconds());
    }
    Call(Hooks().computeTableColumnKinds, doc);
}

bool BeforeDeadline(uint32_t deadline)
{
    return static_cast<int32_t>(ClockMilliseconds() - deadline) < 0;
}

// One statement to the factory; its row joins the line's list, or the line
// says why nothing was built.
void BuildStatement(DocState* doc, DocLine& line, FormulaNode* statement)
{
    const ViewLayoutFlags& flags = doc->viewLayout;
    const bool is3D = line.secondView ? flags.secondView3D : flags.firstView3D;
    int32_t message = 0;
    // A graph the budget refused is said, never passed over as ungraphable.
    const uint32_t refusals = RefusalsOnThisThread();
    const int32_t row = Hooks().buildEquationGraphs
        ? Hooks().buildEquationGraphs(doc, statement, is3D, flags.view4D, &doc->transform, line.Color, line.Grain,
                                      line.Opacity, line.PlottingMode, line.XYType, &message)
        : -1;
    const bool lost = row != -1 && line.graphs->Push(row) != 0;
    if (row != -1 && !lost && line.graphs->count == 1)
        doc->linesWithGraphs.emplace_back(static_cast<int32_t>(&line - doc->Lines.begin()), line.graphs);
    if (lost || RefusalsOnThisThread() != refusals)
        PostFailure(kMemoryFailure);
    if (row != -1) {
        if (line.picture && Hooks().formTakesPicture && Hooks().formTakesPicture(statement, doc)) {
            if (doc->Graphs)
                doc->Graphs->UpdateViewports();
            ApplyLinePictureToGraphs(doc, &line);
        }
        line.status = 0;
        return;
    }
    if (IsSubscriptedDefinitionLine(line))
        return;
    // A constant statement shows its value instead of a reason, as does a
    // question for a value (2^100 = ?).
    FormulaNode* first = line.statements->count ? (*line.statements)[0] : nullptr;
    if (line.graphs->count == 0 && first && !DependsOnlyOn(first, doc, kNoVariable) && !line.HasResult(doc))
        line.status = static_cast<int16_t>(message);
}

// The lines this run builds: every line, or those an edit took the graphs of.
int32_t BuildLineCount(const DocState* doc)
{
    return doc->buildsSomeLines ? static_cast<int32_t>(doc->graphLines.size()) : doc->Lines.count;
}

// The rows of every line with graphs, the lines in their order.
std::vector<int32_t> RowsInLineOrder(const DocState* doc)
{
    std::vector<std::pair<int32_t, const GrowArray<int32_t>*>> lines;
    if (doc->linesWithGraphsKnown) {
        // The build's notes spare a read of every line; a line built again
        // is noted again.
        lines = doc->linesWithGraphs;
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    } else {
        for (int32_t i = 0; i < doc->Lines.count; ++i)
            lines.emplace_back(i, doc->Lines[i].graphs);
    }
    std::vector<int32_t> rows;
    for (const auto& [i, list] : lines) {
        if (i < doc->Lines.count && list && doc->Lines[i].graphs == list && doc->Lines[i].kind == DocLineEquation)
            rows.insert(rows.end(), list->begin(), list->end());
    }
    return rows;
}

void FinishBuild(DocState* doc)
{
    // The lines built again draw in their places among the kept ones.
    if (doc->Graphs && doc->buildsSomeLines && doc->keptGraphCount > 0) {
        const std::vector<int32_t> rows = RowsInLineOrder(doc);
        doc->Graphs->DrawRowsInOrder(rows.data(), static_cast<int32_t>(rows.size()));
    }
    if (doc->Graphs)
        doc->Graphs->ReportUsedRanges();
    doc->DrawGraph = doc->buildsSomeLines && doc->keptGraphCount > 0;
    for (int32_t k = 0; !doc->DrawGraph && k < BuildLineCount(doc); ++k) {
        const int32_t i = doc->buildsSomeLines ? doc->graphLines[static_cast<size_t>(k)] : k;
        const DocLine& line = doc->Lines[std::min(i, doc->Lines.count - 1)];
        if (line.kind == DocLineEquation && line.graphs && line.graphs->count > 0)
            doc->DrawGraph = true;
    }
    if (doc->Graphs)
        doc->Graphs->NoteBuildFinished();
    doc->GraphWorkPending = true;
    if (!doc->IsGraphPaneShown() && doc->DrawGraph)
        Call(Hooks().requestPaneRefresh);
    LayOutEquationPane();
    Call(Hooks().updateGraphBar);
    Call(Hooks().updateGraphPaneCursor);
    doc->GraphBuildPhase = 0;
    // A letter the build gave another value (one remembered from before or
    // read from the file) changes the values shown, which the value task
    // computed before the build, and the table cells.
    if (doc->VariablesChangedByBuild())
        doc->QueueDigitsRefresh();
    Call(Hooks().updateIdleTimer, doc);
}

void BuildLines(DocState* doc)
{
    // The curves of a slice start on the workers awake, the rest of the
    // workers woken once at its end.
    const GraphWakeHold wakes;
    if (doc->Graphs)
        doc->Graphs->UpdateViewports();
    const uint32_t deadline = ClockMilliseconds() + static_cast<uint32_t>(TicksToMilliseconds(kBuildSliceTicks));
    int32_t built = 0;
    auto more = [&] { return built < kBuildSliceStatements && BeforeDeadline(deadline); };
    const int32_t count = BuildLineCount(doc);
    while (doc->buildingLine < count && more()) {
        const int32_t index = doc->BuildingLineIndex();
        if (index < 0 || index >= doc->Lines.count) {
            ++doc->buildingLine;
            continue;
        }
        DocLine& line = doc->Lines[index];
        bool passOver = line.kind != DocLineEquation || !line.statements;
        if (!passOver && doc->buildingStatement == 0) {
            passOver = &line == doc->transform.line;
            if (!passOver) {
                // Room for one graph, as a line mostly makes (its list
                // stays as long as the line).
                if (!line.graphs && (line.graphs = new (std::nothrow) GrowArray<int32_t>))
                    line.graphs->Reserve(1);
                if (line.graphs)
                    line.graphs->count = 0;
                passOver = !line.graphs || IsSkippedDefinition(line);
            }
        }
        if (!passOver) {
            while (doc->buildingStatement < line.statements->count && more()) {
                FormulaNode* statement = (*line.statements)[doc->buildingStatement];
                ++doc->buildingStatement;
                if (statement) {
                    BuildStatement(doc, line, statement);
                    ++built;
                }
            }
            if (doc->buildingStatement < line.statements->count)
                return;
        }
        ++doc->buildingLine;
        doc->buildingStatement = 0;
    }
    if (doc->buildingLine >= count)
        FinishBuild(doc);
}

// The status of a line with graphs: its first row's, but none when another
// row reports none or the pane is hidden.
int16_t LineGraphStatus(DocState* doc, const DocLine& line)
{
    if (!doc->IsGraphPaneShown())
        return 0;
    int32_t status = doc->Graphs->GetEquationStatus((*line.graphs)[0]);
    for (int32_t i = 1; i < line.graphs->count; ++i) {
        if (doc->Graphs->GetEquationStatus((*line.graphs)[i]) == 0)
            status = 0;
    }
    return static_cast<int16_t>(status);
}

void RefreshLineStatus(DocState* doc)
{
    bool changed = doc->firstIncompleteLine != nullptr;
    doc->firstIncompleteLine = nullptr;
    // The caller found every graph complete; only this thread restarts one.
    for (DocLine& line : doc->Lines) {
        if (line.kind != DocLineEquation || !line.graphs || line.graphs->count == 0)
            continue;
        const int16_t status = LineGraphStatus(doc, line);
        changed = changed || status != line.status;
        line.status = status;
    }
    if (changed)
        LayOutEquationPane();
    doc->GraphWorkPending = false;
}

// Serves a redraw request, or the graph set's own pace while it computes.
void RedrawWhenDue(DocState* doc, bool movie)
{
    DocumentGraphSet* graphs = doc->Graphs;
    const bool requested = doc->TakeRedrawRequest();
    bool served = !requested;
    if (doc->DrawGraph && doc->someGraphable && graphs && (graphs->IsBusy() || requested)) {
        const bool meter = FrameRateMeterSwitch != 0;
        const bool benchmark = Asks(Hooks().isBenchmarkRunning);
        const uint32_t now = ClockMilliseconds();
        const int32_t since = static_cast<int32_t>(now - static_cast<uint32_t>(doc->lastRedrawTime));
        // A spinning view keeps its pace; computing graphs are shown as
        // often as drawing them leaves two thirds of the time to the rest.
        const int32_t interval =
            graphs->AreAllComplete() ? RedrawInterval : std::max(RedrawInterval, 3 * doc->lastRedrawCost);
        if (doc->IsAnimating() && (!doc->firstSweep || movie || benchmark)) {
            // A movie's frames are drawn once each, for the step they show,
            // by the idle work above.
            if (movie) {
                ScheduleIdleTimer(doc, RedrawInterval - since);
            } else if (meter || benchmark || since >= RedrawInterval) {
                doc->lastRedrawTime = static_cast<int32_t>(now);
                RedrawViews(doc, 5);
                Call(Hooks().destroyRetiredGLWindows);
            } else {
                ScheduleIdleTimer(doc, RedrawInterval - since);
            }
        } else if (!doc->IsAnimating() && !meter && !benchmark && since < interval) {
            ScheduleIdleTimer(doc, interval - since);
        } else {
            doc->lastRedrawTime = static_cast<int32_t>(now);
            graphs->UploadAllMeshes();
            Call(Hooks().redrawGraphPane, doc);
            doc->lastRedrawCost = Since(now);
            doc->redrawCostOwed = graphs->DrawsInParts();
            Call(Hooks().destroyRetiredGLWindows);
            // A spinning view turns a step each time it is drawn: each
            // drawing is a frame of a movie.
            if (movie)
                Call(Hooks().captureMovieFrame);
            served = true;
            if (meter && static_cast<int32_t>(now - static_cast<uint32_t>(doc->nextMeterPaneTime)) > 0) {
                doc->nextMeterPaneTime = static_cast<int32_t>(now) + TicksToMilliseconds(kMeterPaneTicks);
                Call(Hooks().redrawEquationPane);
            }
        }
        if (graphs->Shows4DView() && doc->rotationPeriod4D != 0)
            Call(Hooks().spin4DStep, doc);
    } else {
        Call(Hooks().destroyRetiredGLWindows);
    }
    if (!served)
        doc->RequestRedraw();
}

}  // namespace

int32_t AnimationFrameMilliseconds(int32_t throttle)
{
    return throttle > 0 ? TicksToMillisecondsReal(60.0 / throttle) : 0;
}

int32_t AnimationStepWait(int32_t sinceBase, int32_t sinceTaken, int32_t throttle)
{
    const int32_t period = AnimationFrameMilliseconds(throttle);
    if (period <= 0)
        return 0;
    return std::max(period - sinceBase, period - period / 4 - sinceTaken);
}

uint32_t AnimationStepBase(uint32_t last, int32_t throttle, uint32_t now)
{
    const int32_t period = AnimationFrameMilliseconds(throttle);
    if (period <= 0)
        return now;
    const uint32_t due = last + static_cast<uint32_t>(period);
    // The clock wraps: compare by the signed difference.
    const int32_t late = static_cast<int32_t>(now - due);
    // After a rest (or a stall as long) the cadence starts afresh.
    if (late > 4 * period)
        return now;
    return late > period ? now - static_cast<uint32_t>(period) : due;
}

void DocState::LayOutGraphViews(const ViewLayoutFlags& flags, const TransformRecord* record, bool had4D,
                                bool hadSecond)
{
    paneShowsEmptyViews = false;
    if (!Graphs)
        return;
    Graphs->BuildComplexMapViews(flags.firstView3D, flags.view4D, flags.secondViewShown, flags.secondView3D, record,
                                 this);
    const bool relaid = Graphs->Shows4DView() != had4D || Graphs->HasSecondView() != hadSecond;
    if (Graphs->Shows2DView() || relaid)
        Graphs->ReleaseRenderResources();
    if (relaid)
        Call(Hooks().postGraphPaneResize, this);
}

void DocState::BeginGraphing()
{
    if (DrawGraph && !IsGraphPaneShown())
        StopGraphing();
    CoopSliceOverrun = 0;
    view4DAtBegin = Graphs && Graphs->Shows4DView();
    secondViewAtBegin = Graphs && Graphs->HasSecondView();
    GraphBuildPhase = 1;
    progressClock = static_cast<int32_t>(ClockMilliseconds());
}

bool DocState::CanDrawGraph() const
{
    if (analysisFinished && !someGraphable)
        return false;
    if (DrawGraph && IsGraphPaneShown())
        return false;
    const bool demo = Hooks().isDemoRunning && Hooks().isDemoRunning();
    return documentReady && !demo;
}

void DocState::ComputeGraphsStep()
{
    // The analysis is given its turns whether or not graphs are asked for: a
    // pass that a loaded machine kept past its first slice would otherwise
    // wait for Enter, and the line's value with it.
    if (AnalysisThread != NoCoopThread) {
        CoopSliceOverrun = 0;
        RunCoopThreadSlice();
    }
    if (GraphBuildPhase == 0)
        return;
    if (Since(static_cast<uint32_t>(progressClock)) > TicksToMilliseconds(kProgressTicks)) {
        progressClock = static_cast<int32_t>(ClockMilliseconds());
        LayOutEquationPane();
    }
    if (AnalysisThread != NoCoopThread) {
        CoopSliceOverrun = 0;
        return;
    }
    // A value task queued but not started reads the variables and table
    // lists as soon as it starts: it is waited for like a running one.
    if (IsDocumentTaskPending(this))
        return;
    if (DrawGraph && IsGraphPaneShown()) {
        GraphBuildPhase = 0;
        return;
    }
    if (GraphBuildPhase == 1)
        PrepareGraphSet(this);
    BuildLines(this);
}

void DocState::ComputeGraphsAndWait()
{
    if (Graphs)
        Graphs->WaitAndUploadMeshes(kBuildSliceTicks, !IsAnimating());
}

DocLine* DocState::FirstIncompleteLine()
{
    if (!Graphs)
        return nullptr;
    for (DocLine& line : Lines) {
        if (line.kind != DocLineEquation || !line.graphs)
            continue;
        for (int32_t row : *line.graphs) {
            if (!Graphs->IsEquationComplete(row))
                return &line;
        }
    }
    return nullptr;
}

namespace {

// The animation's next step when its period has passed; true when taken.
bool StepAnimationWhenDue(DocState* doc)
{
    const int32_t wait =
        AnimationStepWait(Since(LastAnimationStep), Since(LastAnimationStepTaken), doc->SliderThrottle);
    if (wait > 0) {
        ScheduleIdleTimer(doc, wait);
        return false;
    }
    LastAnimationStepTaken = ClockMilliseconds();
    Call(Hooks().animationStep, doc);
    LastAnimationStep = AnimationStepBase(LastAnimationStep, doc->SliderThrottle, ClockMilliseconds());
    MutexLock hold(doc->RedrawLock);
    Call(Hooks().restartIdleTimerSoon, doc);
    return true;
}

}  // namespace

void DocState::IdleTick()
{
    if (RedrawInterval == 0)
        RedrawInterval = TicksToMilliseconds(1);
    DocumentGraphSet* graphs = Graphs;
    if (!graphs)
        return;
    const bool demo = Hooks().isDemoRunning && Hooks().isDemoRunning();
    const bool movie = Asks(Hooks().isMovieRecording);
    MovieFrameOwed = MovieFrameOwed || (movie && !WasRecording);
    WasRecording = movie;
    // A drawing of many plots goes on a part a step, the window answering
    // between; requests raised meanwhile wait until it is whole, so that it
    // is always finished.
    const bool drawingInParts = graphs->DrawsInParts();
    // Read once: a graph that finishes during this step is drawn and called
    // settled by the next one, never called settled before it is drawn.
    const bool complete = graphs->AreAllComplete();
    const bool settling = GraphBuildPhase == 0 && GraphWorkPending && !IsAnimating();
    bool drawnComplete = false;
    if (drawingInParts) {
        RedrawViews(this, 6);
        if (redrawCostOwed && !graphs->DrawsInParts()) {
            lastRedrawCost = Since(static_cast<uint32_t>(lastRedrawTime));
            redrawCostOwed = false;
        }
        ScheduleIdleTimer(this, graphs->DrawsOnWorkers() ? kWorkerDrawingPollMs : 0);
    } else if (DrawGraph && complete && movie && IsAnimating()) {
        // A movie's frame shows the finished graphs of one position, drawn
        // once; the next step waits until it has been taken.
        graphs->UploadFinishedMeshes();
        (void)TakeRedrawRequest();
        if (MovieFrameOwed) {
            RedrawViews(this, 3);
            RedrawViews(this, 4);
            Call(Hooks().captureMovieFrame);
            MovieFrameOwed = false;
        }
        MovieFrameOwed = StepAnimationWhenDue(this);
    } else if (DrawGraph && complete) {
        graphs->UploadFinishedMeshes();
        // A graph reads complete a moment before it asks to be redrawn:
        // work about to be called settled below is drawn first, whether or
        // not that request has come yet.
        const bool requested = TakeRedrawRequest() || settling;
        // The 3D and 4D part has nothing to draw beside 2D views alone:
        // drawn, it would only show the pane a second time.
        const bool spatial = requested && graphs->Shows3DOr4DView();
        drawnComplete = true;
        if (requested)
            RedrawViews(this, 3);
        if (demo) {
            graphs->UploadPartialMeshes();
            if (spatial)
                RedrawViews(this, 4);
        }
        if (IsAnimating())
            StepAnimationWhenDue(this);
        if (!demo) {
            graphs->UploadPartialMeshes();
            if (spatial)
                RedrawViews(this, 4);
        }
        // Each frame drawn for a finished computation is one frame of a
        // movie (of a spin). The views were drawn for the request; the
        // pane's own redraw below still serves one raised meanwhile.
        if (requested && movie)
            Call(Hooks().captureMovieFrame);
    }
    if (!drawingInParts)
        RedrawWhenDue(this, movie);
    Call(Hooks().destroyParkedGLWindows);
    if (IsAnimating())
        return;
    if (!graphs->AreAllComplete() && Since(static_cast<uint32_t>(progressClock)) > TicksToMilliseconds(kProgressTicks)) {
        progressClock = static_cast<int32_t>(ClockMilliseconds());
        firstIncompleteLine = FirstIncompleteLine();
        LayOutEquationPane();
    }
    // The graphs of the last build may all be complete while a new build is
    // still analysing: its work is pending until it has made its graphs.
    if (GraphBuildPhase == 0 && complete && GraphWorkPending && (drawnComplete || !DrawGraph))
        RefreshLineStatus(this);
}

void DocState::IdleUpdate()
{
    if (Graphs)
        Graphs->FreeClearedGraphs(kFreeClearedMilliseconds);
    ComputeGraphsStep();
    CommitPendingCellEdit();
    // A result of another width may need a place of its own under its
    // formula, and a reason may show under a line: the lines are laid out
    // again.
    if (TakeResultsRefresh()) {
        ShowValueReasons(this);
        LayOutEquationPane();
    }
}

void DocState::RecordFrameTime(double seconds)
{
    frameTimes[frameTimeIndex] = seconds;
    frameTimeIndex = (frameTimeIndex + 1) % kFrameTimeRingSize;
    if (FrameRateMeterSwitch && Since(static_cast<uint32_t>(meterRefreshTime)) > TicksToMilliseconds(kMeterTicks)) {
        meterRefreshTime = static_cast<int32_t>(ClockMilliseconds());
        DrawFrameRateMeter();
    }
}

bool FrameRateMeterText(const DocState* doc, char16_t* text, size_t units)
{
    double sum = 0;
    for (double t : doc->frameTimes) {
        if (t == 0)
            return false;
        sum += t;
    }
    double rate = kFrameTimeRingSize / sum;
    rate = rate < 10 ? std::floor(rate * 10) * 0.1 : std::floor(rate);
    if (!std::isfinite(rate) || units < 32)
        return false;
    FormatDouble(text, rate, 4);
    return true;
}

void DocState::DrawFrameRateMeter()
{
    char16_t text[64];
    if (FrameRateMeterText(this, text, 64) && Hooks().drawFrameRate)
        Hooks().drawFrameRate(this, text);
}

void DocState::UpdateEditHint()
{
    if (Hooks().isDemoRunning && Hooks().isDemoRunning())
        return;
    const int32_t code = Hooks().editHintCode ? Hooks().editHintCode(this) : 0;
    const bool hint = (code >= kMessageEndOfExponent && code <= kMessageProductLikeCall) ||
                      code == kMessageLettersForDerivative || code == kMessageLongestNumber ||
                      code == kMessageCellNotANumber || code == kMessageRangeNotDrawable;
    const char16_t* text = hint ? GetMessageText(code) : nullptr;
    int32_t i = 0;
    for (; text && text[i] && i < kStatusHintUnits - 1; ++i)
        StatusHint[i] = text[i];
    StatusHint[i] = 0;
}

void DocState::ClearEditHint()
{
    if (!(Hooks().isDemoRunning && Hooks().isDemoRunning()))
        StatusHint[0] = 0;
}

void DocState::RefreshEditState()
{
    Call(Hooks().redrawEquationPane);
    Call(Hooks().updateGraphPaneCursor);
    UpdateEditHint();
}
