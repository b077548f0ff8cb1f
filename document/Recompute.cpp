// Every change to what the equations say ends here: what was derived from
// the lines is dropped, the math-pane sliders are rebuilt and the analysis
// starts again on the cooperative thread.
#include "document/DocState.h"

#include "document/AnalyseDocument.h"
#include "document/DefinitionTests.h"
#include "document/DocumentHooks.h"
#include "document/DocumentTask.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/FunctionApplications.h"
#include "formula/NodeKindTable.h"
#include "formula/SubtreeValue.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

const DocumentHooks& Hooks()
{
    return GetDocumentHooks();
}

constexpr int32_t kMaxSliderSteps = 200;

void FreeStatements(DocLine& line)
{
    FreeTree(line.valueSource);
    line.valueSource = nullptr;
    if (!line.statements)
        return;
    for (FormulaNode* tree : *line.statements)
        FreeTree(tree);
    line.statements->count = 0;
}

void DestroySlider(DocLine& line)
{
    if (line.slider && Hooks().destroyMathPaneSlider)
        Hooks().destroyMathPaneSlider(line.slider);
    line.slider = nullptr;
}

// The arguments of slider(a, b [, n]) in a slider definition.
const FormulaNode* SliderArguments(const FormulaNode* definition)
{
    const FormulaNode* arguments = definition->children[1]->children[0];
    if (arguments->kind == KindParentheses && arguments->childCount == 1)
        arguments = arguments->children[0];
    return arguments;
}

// The number of steps a third slider argument asks for: its value in
// single precision, floored and kept within 1 to 200. An undefined value
// counts as no argument; infinities go to the nearer end.
int32_t SliderSteps(double value)
{
    float single = static_cast<float>(value);
    if (std::isnan(single))
        return kMaxSliderSteps;
    double steps = std::floor(static_cast<double>(single));
    return static_cast<int32_t>(std::clamp(steps, 1.0, static_cast<double>(kMaxSliderSteps)));
}

// Range and steps of a slider-definition line, and its window told them.
void RebuildSlider(DocState* doc, DocLine& line)
{
    const FormulaNode* definition = line.formula->root;
    if (!line.slider && Hooks().createMathPaneSlider) {
        line.slider = Hooks().createMathPaneSlider(doc);
        if (line.slider && Hooks().setMathPaneSliderPosition)
            Hooks().setMathPaneSliderPosition(line.slider, line.sliderPosition);
    }
    const FormulaNode* arguments = SliderArguments(definition);
    double minimum = EvaluateSubtreeReal(arguments->children[0], doc);
    double maximum = EvaluateSubtreeReal(arguments->children[1], doc);
    if (!std::isfinite(minimum))
        minimum = 0;
    if (!std::isfinite(maximum))
        maximum = 1;
    if (maximum == minimum)
        maximum = minimum + 1;
    line.sliderMinimum = minimum;
    line.sliderMaximum = maximum;
    line.sliderSteps = arguments->childCount > 2 ? SliderSteps(EvaluateSubtreeReal(arguments->children[2], doc))
                                                 : kMaxSliderSteps;
    if (line.slider && Hooks().setMathPaneSliderRange)
        Hooks().setMathPaneSliderRange(line.slider, DefinedVariableKey(definition), line.sliderSteps);
    // The value follows the new range before the analysis hands it out.
    line.UpdateSliderValue();
}

bool IsSliderLine(const DocLine& line, const DocState* doc)
{
    return line.kind == DocLineEquation && line.formula && line.formula->root &&
        IsSliderDefinition(line.formula->root, doc);
}

// A call typed before the line that defines its function was typed as the
// name times a bracket; now that the function is defined it becomes the
// application, and shows as one. The line being edited keeps its tree
// under the caret. Only the lines given are read: a line that uses a name
// some change defined is among them.
void ApplyFunctionsTypedBeforeDefinition(DocState* doc, const std::vector<int32_t>& lines)
{
    const EditorState* edited = doc->EditMode == EditFormula ? doc->CurrentFormula() : nullptr;
    const std::function<bool(const FormulaNode*)> defined = [doc](const FormulaNode* name) {
        return IsUserFunctionDefined(name, doc);
    };
    for (int32_t i : lines) {
        DocLine& line = doc->Lines[i];
        EditorState* formula = line.formula;
        if (line.kind != DocLineEquation || !formula || !formula->root || formula == edited)
            continue;
        if (!ApplyFunctionNames(formula->root, defined))
            continue;
        // f(0) = 1 typed before f was defined is a definition now.
        if (doc->dependencies.Holds(i, formula))
            doc->dependencies.Refresh(i, formula->root);
        formula->layoutValid = 0;
        formula->current = formula->root;
        formula->mode = 0;
        if (Hooks().layoutFormula)
            Hooks().layoutFormula(doc, formula);
    }
}

// What the index knows a line by: its formula, table or text box.
const void* LineOwner(const DocLine& line)
{
    if (line.formula)
        return line.formula;
    if (line.table)
        return line.table;
    return line.textBox;
}

const FormulaNode* IndexedRoot(const DocLine& line)
{
    return line.kind == DocLineEquation && line.formula ? line.formula->root : nullptr;
}

}  // namespace

void DocState::StopAnalysis()
{
    StopCoopThread(AnalysisThread);
    AnalysisThread = NoCoopThread;
}

void DocState::Recompute()
{
    dependencies.Reset(Lines.count);
    for (int32_t i = 0; i < Lines.count; ++i)
        dependencies.Enter(i, LineOwner(Lines[i]), IndexedRoot(Lines[i]), Lines[i].kind == DocLineTable);
    SliderUsersChanged();
    RecomputeLines(nullptr);
}

void DocState::RecomputeLine(int32_t index)
{
    const bool held = index >= 0 && index < Lines.count && Lines[index].kind == DocLineEquation &&
        dependencies.Count() == Lines.count && dependencies.Holds(index, LineOwner(Lines[index]));
    if (!held) {
        Recompute();
        return;
    }
    const bool usedSlider = dependencies.Uses(index, SliderVariable);
    const std::vector<int32_t> affected = dependencies.Change(index, IndexedRoot(Lines[index]));
    for (int32_t i : affected) {
        if (!dependencies.Holds(i, LineOwner(Lines[i]))) {
            Recompute();
            return;
        }
    }
    // The count of lines that use the slider variable follows the one line.
    if (sliderUsersKnown_ && sliderUsersVariable_ == SliderVariable && sliderUsersLines_ == Lines.count)
        sliderUsers_ += (dependencies.Uses(index, SliderVariable) ? 1 : 0) - (usedSlider ? 1 : 0);
    else
        SliderUsersChanged();
    RecomputeLines(&affected);
}

void DocState::RecomputeLines(const std::vector<int32_t>* changed)
{
    // The graph pane shows the views without graphs and no build has begun
    // since: stopping the graphs again changes none of its pixels.
    const bool paneShowsStopped = !DrawGraph && paneShowsEmptyViews && GraphBuildPhase == 0;
    StopAnalysis();
    CancelDocumentTask(this);

    if (!changed) {
        allLinesStale = true;
        staleLines.clear();
    } else if (!allLinesStale) {
        staleLines.insert(staleLines.end(), changed->begin(), changed->end());
    }
    std::vector<int32_t> every;
    if (allLinesStale) {
        every.resize(static_cast<size_t>(Lines.count));
        for (int32_t i = 0; i < Lines.count; ++i)
            every[static_cast<size_t>(i)] = i;
    }
    const std::vector<int32_t>& stale = allLinesStale ? every : *changed;
    for (int32_t i : stale) {
        DocLine& line = Lines[i];
        if (line.kind != DocLineEquation)
            continue;
        FreeStatements(line);
        line.secondView = false;
        line.analysisStale = true;
        line.analysedForm = 0;
        line.resultCheckNeeded = true;
        line.resultStale = true;
    }
    // The edited lines' graphs go, the others' computing on; or every graph
    // goes, and with it each line's list and status.
    const bool kept = changed && !allLinesStale && KeepOtherGraphs(stale);
    // The lines whose look this changes: their statuses and values go, and
    // without kept graphs every line's status does.
    if (!kept)
        allLinesChanged = true;
    else if (!allLinesChanged)
        changedLines.insert(changedLines.end(), stale.begin(), stale.end());
    if (!kept) {
        graphsKept = false;
        graphLines.clear();
        ClearLineGraphs(!changed);
        if (Graphs)
            Graphs->ClearAllGraphs();
    }
    StopAnimation();
    someGraphable = false;
    for (FormulaNode*& component : transform.components) {
        FreeTree(component);
        component = nullptr;
    }
    transform.kind = 0;
    transform.line = nullptr;

    ApplyFunctionsTypedBeforeDefinition(this, stale);
    UpdateTables();
    if (IsEditingTable() && Hooks().rebuildTableFunctions)
        Hooks().rebuildTableFunctions(this);

    if (EditMode == EditFormula && currentLine >= 0 && currentLine < Lines.count) {
        if (EditorState* formula = CurrentFormula())
            formula->layoutValid = 0;
    }

    // A line that was or becomes a slider is among the changed ones: a
    // slider's range reads only what its own line names.
    for (int32_t i : stale) {
        DocLine& line = Lines[i];
        if (IsSliderLine(line, this))
            RebuildSlider(this, line);
        else
            DestroySlider(line);
    }

    // Before the start: a pass that cannot have a thread runs to its end
    // inside the call and marks itself finished.
    analysisFinished = false;
    GraphBuildPhase = 0;
    AnalysisThread = StartCoopThread(&AnalyseDocument, this);
    RunCoopThreadSlice();

    StopGraphing(kept, paneShowsStopped);
}

bool DocState::KeepOtherGraphs(const std::vector<int32_t>& lines)
{
    // Free variables join the value panel as their graphs are built: a
    // build of a few lines would leave the others' out. A map of the plane
    // draws every graph through it. Graphs call user and table functions
    // while they compute, which the analysis now starting frees and makes
    // again.
    if (!Graphs || GraphBuildPhase != 0 || transform.kind != 0 || (Variables && Variables->count > 0) ||
        UserFunctions.count > 0 || TableFunctions.count > 0 || TableFunctionWork.count > 0)
        return false;
    std::vector<int32_t> rows;
    for (int32_t i : lines) {
        if (const GrowArray<int32_t>* list = Lines[i].graphs)
            rows.insert(rows.end(), list->begin(), list->end());
    }
    if (!Graphs->KeepGraphsExcept(rows.data(), static_cast<int32_t>(rows.size())))
        return false;
    for (int32_t i : lines) {
        DocLine& line = Lines[i];
        if (line.graphs)
            line.graphs->count = 0;
        if (line.kind == DocLineEquation)
            line.status = 0;
    }
    if (!graphsKept)
        graphLines.clear();
    graphsKept = true;
    graphLines.insert(graphLines.end(), lines.begin(), lines.end());
    return true;
}

void DocState::ClearLineGraphs(bool everyLine)
{
    // The lists the build noted, while each is still its line's: reading
    // every line's list instead costs a cache miss a line.
    bool listed = linesWithGraphsKnown && !everyLine;
    for (const auto& [i, list] : linesWithGraphs) {
        listed = listed && i < Lines.count && Lines[i].graphs == list;
        // Asked for at once, the lists arrive together, not one miss at a time.
        __builtin_prefetch(list, 1);
    }
    if (listed) {
        for (const auto& [i, list] : linesWithGraphs)
            Lines[i].graphs->count = 0;
        // The map's line is given its plot by the graph set itself.
        DocLine* map = transform.line;
        if (map >= Lines.begin() && map < Lines.begin() + Lines.count && map->graphs)
            map->graphs->count = 0;
    }
    for (DocLine& line : Lines) {
        if (line.kind != DocLineEquation)
            continue;
        if (line.status != 0)
            line.status = 0;
        if (!listed && line.graphs)
            line.graphs->count = 0;
    }
    linesWithGraphs.clear();
    linesWithGraphsKnown = true;
}

void DocState::StopGraphing(bool keepGraphs, bool paneShowsThis)
{
    if (Hooks().setDocModified)
        Hooks().setDocModified(true);
    DrawGraph = false;
    if (Hooks().redrawEquationPane)
        Hooks().redrawEquationPane();
    if (EditMode == EditFormula && Hooks().clearPanelEditedMarks)
        Hooks().clearPanelEditedMarks(this);
    if (Graphs && !keepGraphs)
        Graphs->ClearAllGraphs();
    if (!paneShowsThis) {
        if (Hooks().redrawGraphPane)
            Hooks().redrawGraphPane(this);
        paneShowsEmptyViews = Hooks().redrawGraphPane && Graphs && IsGraphPaneShown();
    }
    StopAnimation();
    if (Hooks().updateGraphBar)
        Hooks().updateGraphBar();
    UpdateEditHint();
    if (Hooks().updateGraphPaneCursor)
        Hooks().updateGraphPaneCursor();
    if (Hooks().updateIdleTimer)
        Hooks().updateIdleTimer(this);
}

void DocState::StopAnimation()
{
    SliderMoving = false;
    startPending = false;
    firstSweep = false;
    if (Hooks().refreshAnimationControls)
        Hooks().refreshAnimationControls();
}

std::vector<int32_t> DocState::LinesDefining(uint32_t name) const
{
    if (dependencies.Count() == Lines.count)
        return dependencies.Defining(name);
    return DefinerLines();
}

std::vector<int32_t> DocState::DefinerLines() const
{
    if (dependencies.Count() == Lines.count)
        return {dependencies.Definers().begin(), dependencies.Definers().end()};
    std::vector<int32_t> every(static_cast<size_t>(Lines.count));
    for (int32_t i = 0; i < Lines.count; ++i)
        every[static_cast<size_t>(i)] = i;
    return every;
}

void DocState::UpdateTables()
{
    if (!Hooks().markColumnsForRecompute)
        return;
    for (int32_t i : DefinerLines()) {
        DocLine& line = Lines[i];
        if (line.kind == DocLineTable && line.table)
            Hooks().markColumnsForRecompute(line.table);
    }
}

void DocState::UpdateMathPaneSliderValues()
{
    for (DocLine& line : Lines) {
        if (line.slider && IsSliderLine(line, this))
            line.UpdateSliderValue();
    }
}

double DocLine::UpdateSliderValue()
{
    if (slider && GetDocumentHooks().mathPaneSliderPosition)
        sliderPosition = GetDocumentHooks().mathPaneSliderPosition(slider);
    int32_t steps = std::max(sliderSteps, 1);
    double position = std::clamp(sliderPosition, 0, steps);
    const double value = sliderMinimum + position * (sliderMaximum - sliderMinimum) / steps;
    // Each paint of the pane asks again while graph workers read the value:
    // it is written only when it changes.
    if (value != sliderValue)
        sliderValue = value;
    return value;
}
