/*
 * Runs the document record's life cycle and its small queries. The destructor stops work on the
 * document before freeing what it owns. Init frees what an earlier document left, makes the graph
 * set and value lists, and ends by calling Reset, which restores the settings and frees the lines.
 * Every call out to the editor, tables, panes or timer goes through the document hooks, each
 * checked for null, so a missing hook does nothing or gives a default. The redraw flag, the
 * results-refresh flag and the significant digits are touched only under their own mutexes,
 * because worker and value-task threads reach them.
 */
#include "document/DocState.h"

#include "CoreUtilities/PictureHandle.h"
#include "document/DocumentHooks.h"
#include "document/DocumentTask.h"
#include "drawing/DibImage.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/NameRegistry.h"
#include "formula/NodePoolSet.h"
#include "formula/RewriteRules.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

const DocumentHooks& Hooks()
{
    return GetDocumentHooks();
}

bool IsDemoRunningNow()
{
    // False when no hook is registered, so Reset then treats every document as outside a
    // demonstration.
    return Hooks().isDemoRunning && Hooks().isDemoRunning();
}

void RedrawEquationPaneNow()
{
    if (Hooks().redrawEquationPane)
        Hooks().redrawEquationPane();
}

void ZeroPaneRects(DocState* doc)
{
    // Init and Reset both empty every pane, panel, hint and window rectangle this way.
    for (ShortRect* r : {&doc->equationPaneRect, &doc->graphPaneRect, &doc->spareRects[0], &doc->spareRects[1],
                         &doc->statusHintRect, &doc->panelRects[0], &doc->panelRects[1], &doc->windowRect})
        *r = ShortRect{0, 0, 0, 0};
}

void FreeValueList(ParameterValueList*& list)
{
    // The pointer is nulled through the reference, so a second call on the same field deletes
    // null.
    if (list)
        list->Clear();
    delete list;
    list = nullptr;
}

void FreeTransform(TransformRecord& transform)
{
    // All three component slots are freed and nulled, whatever kind the transform had.
    for (FormulaNode*& component : transform.components) {
        FreeTree(component);
        component = nullptr;
    }
}

}  // namespace

DocState::~DocState()
{
    // Nothing may run on a freed document, nor wait for it in the task queue.
    StopAnalysis();
    CancelDocumentTask(this);
    ClearUndoHistory();
    FreeTransform(transform);
    FreeDefinitions();
    // Each line's owned parts are freed before the array is cleared.
    for (DocLine& line : Lines)
        FreeDocLine(&line);
    Lines.Clear();
    FreeKeptStatements();
    tableSelection.Clear();
    TableFunctionWork.Clear();
    TableFunctions.Clear();
    FreeValueList(Variables);
    FreeValueList(Parameters);
    BudgetFree(pageMargins);
    delete Graphs;
}

void ClearDocState(DocState* doc)
{
    doc->tag = 0;
    doc->GraphPaneWindow = nullptr;
    doc->graphPaneImage = nullptr;
    doc->Variables = doc->Parameters = nullptr;
    doc->panels = PanelBlock{};
    doc->EditMode = EditFormula;
    doc->currentLine = 0;
    doc->printRecord = 0;
    doc->pageMargins = nullptr;
    doc->SignificantDigits = 0;
    doc->FontName[0] = 0;
    doc->FontSizes = 0;
    doc->BackgroundType = 0;
    doc->SliderMin = doc->SliderMax = 0;
    doc->SliderSteps = 0;
    doc->SliderValue = doc->sliderValueMirror = 0;
    doc->SliderVariable = 0;
    doc->SliderThrottle = 0;
    doc->SliderDirection = 1;
    doc->drawGraphAsRead = false;
    doc->panelsNeedLayout = false;
    doc->transform.Grain = 0;
    doc->PaneDivider = 0;
    doc->AnalysisThread = 0;
    doc->UseAntialiasing = false;
    doc->IdleTimerPeriod = 0;
}

void DocState::Init(WindowHandle graphPane)
{
    FontName[0] = 0;
    ZeroPaneRects(this);
    printRecord = 0;
    // The margins are released before the pointer is dropped, so a repeated Init frees them.
    BudgetFree(pageMargins);
    pageMargins = nullptr;
    printing = false;
    // A second new document in one process still holds the first one's
    // transform and undo copies: they are freed, not dropped.
    FreeTransform(transform);
    ClearUndoHistory();
    tableCellEditor = nullptr;
    EditMode = EditNothing;
    currentLine = -1;
    currentTableRow = currentTableColumn = 0;
    panelCaret = panelAnchor = 0;

    // The value lists are freed only when a graph set already existed, as on a second Init. The
    // lines below make any list that is missing.
    if (Graphs) {
        delete Graphs;
        Graphs = nullptr;
        FreeValueList(Variables);
        FreeValueList(Parameters);
    }
    // A registered hook builds the graph set from the pane rectangle and window; otherwise a bare
    // set is made. Under nothrow either may be null, which Reset checks with if (Graphs).
    Graphs = Hooks().newGraphSet ? Hooks().newGraphSet(graphPaneRect, graphPane, this)
                                 : new (std::nothrow) DocumentGraphSet;
    if (!Variables)
        Variables = new (std::nothrow) ParameterValueList;
    if (!Parameters)
        Parameters = new (std::nothrow) ParameterValueList;

    // The pane's image outlives a pane closed before it; it goes with the
    // document it showed.
    DisposeDibImage(graphPaneImage);
    graphPaneImage = nullptr;
    documentReady = false;
    paletteLine = 0;
    tableFunctionsChanged = true;
    // No editor state stays current for the new document.
    SetCurrentEditorState(nullptr);
    std::fill(std::begin(frameTimes), std::end(frameTimes), 0.0);
    frameTimeIndex = 0;
    meterRefreshTime = lastRedrawTime = lastRedrawCost = nextMeterPaneTime = 0;
    redrawCostOwed = false;
    AnalysisThread = NoCoopThread;
    // Reset supplies the defaults and frees the lines.
    Reset(graphPane);
}

void DocState::Reset(WindowHandle graphPane)
{
    // Graphs are cleared before the lines they were built from are freed.
    if (Graphs)
        Graphs->ClearAllGraphs();

    std::strcpy(FontName, "Times New Roman");
    SliderMin = 0;
    SliderMax = 10;
    // An undo resets the document while the value task reads the digits.
    SetSignificantDigits(6);
    FontSizes = 24;
    // The value and its mirror are written together: 1 on the range 0 to 10.
    SliderValue = sliderValueMirror = 1.0;
    BackgroundType = 1;
    BackgroundColor[0] = BackgroundColor[1] = BackgroundColor[2] = 0;
    rotationPeriod4D = 0;
    StackPanes = false;
    SliderSteps = 100;
    SliderThrottle = 30;
    SliderVariable = 'n';
    SliderDirection = 1;

    spin4D[0] = spin4D[1] = 0;
    timingStart = 0;
    readSucceeded = false;
    equationScrollBar = false;
    panels = PanelBlock{};
    ZeroPaneRects(this);

    // The tag marks a reset record; ClearDocState writes 0 there.
    tag = kDocStateTag;
    GraphPaneWindow = graphPane;

    // Every run-time flag is cleared here; only drawGraphAsRead and panelsNeedLayout are set true
    // below.
    DrawGraph = someGraphable = analysisFinished = SliderMoving = false;
    firstSweep = startPending = SliderOneDirection = GraphWorkPending = justLoaded = false;
    EditMode = EditNothing;
    currentLine = -1;
    drawGraphAsRead = true;
    panelsNeedLayout = true;
    textEncoding = 0;
    hasTranslucent = hasPictures = recomputeOnStyleChange = pointStylesUsed = false;

    // A demonstration keeps its layout and its timing text.
    if (!IsDemoRunningNow()) {
        StatusHint[0] = 0;
        PaneDivider = kPaneDividerDefault;
        UseAntialiasing = true;
    } else if (StatusHint[0] != u'T') {
        StatusHint[0] = 0;
    }

    IdleTimerPeriod = 0;

    // Reset can run without Init, so it frees the undo history and transform itself.
    ClearUndoHistory();

    FreeTransform(transform);
    transform.kind = 0;
    transform.Color = 0;
    transform.Grain = 0.5;
    transform.line = nullptr;

    view4DAtBegin = secondViewAtBegin = false;
    GraphBuildPhase = 0;
    // Pending requests are taken and dropped, so a tick never serves one meant for the old lines.
    TakeRedrawRequest();
    TakeResultsRefresh();
    cellEditOpen = false;

    // With true, the array storage and freed nodes stay for the next read.
    FreeLines(true);
    // Only the counts are zeroed; the lists themselves stay allocated.
    if (Variables)
        Variables->count = 0;
    if (Parameters)
        Parameters->count = 0;

    if (Graphs)
        Graphs->SetViewCodes(7);
    printing = false;
}

void DocState::FreeUndoRecord()
{
    // The editor's own undo state is reset first. Then the owned formula, caret path and snapshot
    // are freed and the record is zeroed.
    if (Hooks().resetEditorUndo)
        Hooks().resetEditorUndo();
    FreeTree(undo.formula);
    BudgetFree(undo.caretPath);
    BudgetFree(undo.snapshotText);
    undo = UndoRecord{};
}

WindowHandle DocState::CurrentEditWindow()
{
    DocLine* line = CurrentLine();
    if (!line)
        return nullptr;
    // A table line edits in the shared cell-editor window. Any other line answers its text box's
    // window through the hook, which is null for an equation without a box.
    if (line->kind == DocLineTable)
        return tableCellEditor;
    return line->textBox && Hooks().textBoxWindow ? Hooks().textBoxWindow(line->textBox) : nullptr;
}

EditorState* DocState::CurrentFormula()
{
    DocLine* line = CurrentLine();
    if (!line)
        return nullptr;
    if (line->kind != DocLineTable)
        return line->formula;
    // For a table line, the formula is the header formula of the current column.
    return line->table && Hooks().tableHeaderFormula ? Hooks().tableHeaderFormula(line->table, currentTableColumn)
                                                     : nullptr;
}

namespace {

// The current line when one is current and it has the kind.
const DocLine* CurrentOfKind(const DocState* doc, int32_t kind)
{
    // A current line of -1 or one past the end answers null, as in a document of settings alone.
    if (doc->currentLine < 0 || doc->currentLine >= doc->Lines.count)
        return nullptr;
    const DocLine* line = &doc->Lines[doc->currentLine];
    return line->kind == kind ? line : nullptr;
}

}  // namespace

bool DocState::IsEditingEquation() const
{
    return EditMode == EditFormula && CurrentOfKind(this, DocLineEquation);
}

bool DocState::IsEditingTextBlock() const
{
    return EditMode == EditTextOrCell && CurrentOfKind(this, DocLineText);
}

bool DocState::IsEditingTable() const
{
    // A table counts in either mode: EditFormula for a header formula and EditTextOrCell for a
    // cell.
    return (EditMode == EditFormula || EditMode == EditTextOrCell) && CurrentOfKind(this, DocLineTable);
}

bool DocState::IsOnTableFormulaColumn() const
{
    if (!IsEditingTable())
        return false;
    // IsEditingTable has already proven that currentLine indexes a table line.
    DataTable* table = Lines[currentLine].table;
    return table && Hooks().tableColumnIsFormula && Hooks().tableColumnIsFormula(table, currentTableColumn);
}

bool DocState::CanUseTableCommands() const
{
    // With a column selection, the table commands apply only when exactly one column is selected.
    return IsEditingTable() || (EditMode == EditTableColumns && tableSelection.count == 1);
}

bool DocState::IsTableActive() const
{
    return IsEditingTable() || EditMode == EditTableColumns || EditMode == EditTableRows;
}

bool DocState::IsTableDragging() const
{
    const DocLine* line = CurrentOfKind(this, DocLineTable);
    return IsTableActive() && line && line->table && Hooks().isTableDragging && Hooks().isTableDragging(line->table);
}

bool DocState::IsEditingTableRowEmpty() const
{
    const DocLine* line = CurrentOfKind(this, DocLineTable);
    return EditMode == EditTextOrCell && line && line->table && Hooks().isTableRowEmpty &&
        Hooks().isTableRowEmpty(line->table, currentTableRow);
}

bool DocState::HasNoPanelRows() const
{
    // Any used range row means there are rows. Otherwise rows exist only when the variables list
    // is non-empty, and a null list counts as empty.
    for (const PanelBlock::RangeRow& row : panels.rangeRows) {
        if (row.used)
            return false;
    }
    return !Variables || Variables->count == 0;
}

double DocState::MinimumLineHeight() const
{
    // Example: FontSizes 24 gives 19.2; any size below 11.25 gives the floor of 9.
    return std::max(9.0, 0.8 * FontSizes);
}

void DocState::EndEditing()
{
    DocLine* line = currentLine >= 0 && currentLine < Lines.count ? &Lines[currentLine] : nullptr;
    // A table drag is stopped before the mode is inspected.
    if (line && line->kind == DocLineTable && line->table && Hooks().setTableDragging)
        Hooks().setTableDragging(line->table, false);
    switch (EditMode) {
    case EditFormula:
        RedrawEquationPaneNow();
        break;
    case EditTextOrCell: {
        bool hidden = line && line->table && Hooks().isTableCellHidden &&
            Hooks().isTableCellHidden(line->table, currentTableRow, currentTableColumn);
        // The cell editor is hidden only when the cell is not already hidden.
        if (!hidden && Hooks().hideTableCellEditor)
            Hooks().hideTableCellEditor(tableCellEditor);
        break;
    }
    case EditValueCell:
    case EditRangeCell:
        // A panel cell's text that is no number shows the cell's value again before the repaint.
        RefuseCellText();
        RedrawEquationPaneNow();
        break;
    case EditTableColumns:
    case EditTableRows:
        RedrawEquationPaneNow();
        break;
    default:
        break;
    }
    // Whatever the mode, the edit mode, current line and table selection are cleared and no editor
    // state stays current.
    EditMode = EditNothing;
    currentLine = -1;
    tableSelection.count = 0;
    SetCurrentEditorState(nullptr);
}

void DocState::OnMouseUp(ShortPoint)
{
    if (paletteLine != 0) {
        // While the colour palette is open, the release applies its choice and closes it;
        // otherwise only an edited formula gets the release.
        if (Hooks().applyColorPaletteChoice)
            Hooks().applyColorPaletteChoice(this);
        paletteLine = 0;
    } else if (EditMode == EditFormula && Hooks().formulaMouseUp) {
        Hooks().formulaMouseUp();
    }
    // A table drag ends on any release, whatever else the press did.
    if (IsTableDragging() && Hooks().setTableDragging)
        Hooks().setTableDragging(Lines[currentLine].table, false);
}

void DocState::RequestRedraw(bool coalesce)
{
    MutexLock hold(RedrawLock);
    // Example: two coalesced requests before a tick; the first restarts the timer and the second
    // returns here.
    const bool pending = std::exchange(redrawRequested, true);
    // A request not yet taken has woken the interface thread, whose tick
    // takes the flag before it reads what the workers finished.
    if (pending && coalesce)
        return;
    // Under the lock, so that a tick that takes the flag after this point
    // also finds the timer restarted.
    if (Hooks().restartIdleTimerSoon)
        Hooks().restartIdleTimerSoon(this);
}

namespace {

// The flag's value, cleared, under its lock.
bool TakeFlag(Mutex& lock, bool& flag)
{
    // Reading and clearing in one lock hold means a raise lands either before the take, and is
    // returned, or after it, and is kept.
    MutexLock hold(lock);
    bool raised = flag;
    flag = false;
    return raised;
}

}  // namespace

bool DocState::TakeRedrawRequest()
{
    return TakeFlag(RedrawLock, redrawRequested);
}

bool DocState::IsRedrawDue()
{
    // When no redraw can be served, the flag is left alone and no lock is taken.
    if (!CanServeRedraw())
        return false;
    MutexLock hold(RedrawLock);
    return redrawRequested;
}

int16_t DocState::LockedSignificantDigits()
{
    // This is the lock the value task also holds when it reads the digits.
    MutexLock hold(TaskLock);
    return SignificantDigits;
}

void DocState::SetSignificantDigits(int16_t digits)
{
    MutexLock hold(TaskLock);
    SignificantDigits = digits;
}

void DocState::RequestResultsRefresh()
{
    bool first;
    {
        // Only the first request since the last take calls the timer policy; repeats return after
        // setting the flag.
        MutexLock hold(ResultsLock);
        first = !resultsRefreshRequested;
        resultsRefreshRequested = true;
    }
    // The value task may finish after the tick that found no work stopped
    // the timer: the policy looks again, or the value and its reason would
    // wait for the next key. Once until the tick takes the request (the value
    // task asks a line at a time); outside the lock, which the policy takes.
    if (first && Hooks().updateIdleTimer)
        Hooks().updateIdleTimer(this);
}

bool DocState::IsResultsRefreshDue()
{
    MutexLock hold(ResultsLock);
    return resultsRefreshRequested;
}

bool DocState::TakeResultsRefresh()
{
    return TakeFlag(ResultsLock, resultsRefreshRequested);
}

int32_t DocState::TableColumnRowCount(uint32_t code) const
{
    const TableFunctionEntry* entry = FindTableFunction(TableFunctions, code);
    // An unknown code and a column with no rows both answer 0.
    return entry ? entry->rowCount : 0;
}

void DocState::CollectTableColumnNames(GrowArray<const char16_t*>& list) const
{
    // The table functions are the named columns, one entry each.
    GrowArray<const TableFunctionEntry*> columns;
    for (const TableFunctionEntry& entry : TableFunctions) {
        // If a push is refused, the whole column list is dropped and nothing is added to the
        // result.
        if (columns.Push(&entry) != 0) {
            columns.Clear();
            return;
        }
    }
    // Columns are ordered by line and then by column; the stable sort keeps equal keys in list
    // order.
    std::stable_sort(columns.begin(), columns.end(), [](const TableFunctionEntry* a, const TableFunctionEntry* b) {
        return a->lineIndex != b->lineIndex ? a->lineIndex < b->lineIndex : a->column < b->column;
    });
    for (const TableFunctionEntry* entry : columns) {
        const char16_t* name = SymbolName(entry->key);
        // A refused push stops the loop, leaving the names already pushed in the list.
        if (name && *name && list.Push(name) != 0)
            break;
    }
    columns.Clear();
}

void ApplyPreferencesToDocument(DocState* doc)
{
    // Without a preferences hook, the document takes a default-built preferences record.
    static const DocumentPreferences defaults;
    const DocumentPreferences* preferences = Hooks().preferences ? Hooks().preferences() : &defaults;
    doc->SignificantDigits = preferences->significantDigits;
    doc->StackPanes = preferences->graphsToTheRight;
    doc->FontSizes = preferences->mainFontSize;
    doc->BackgroundType = preferences->backgroundType;
    std::memcpy(doc->BackgroundColor, preferences->backgroundColor, sizeof doc->BackgroundColor);
    std::memcpy(doc->FontName, preferences->typeface, sizeof doc->FontName);
    // The last byte is forced to NUL, so the font name ends within its buffer whatever was copied.
    doc->FontName[sizeof doc->FontName - 1] = 0;
}

void ReleaseDocumentGlobals()
{
    // The process-wide registries and pools go first; the one document's table-function lists are
    // emptied after them.
    ClearNameRegistry();
    if (Hooks().releaseEditorGlobals)
        Hooks().releaseEditorGlobals();
    FreeSubstitutionTable();
    DestroyNodePoolSet();
    DocState* doc = GetDocState();
    doc->TableFunctionWork.Clear();
    doc->TableFunctions.Clear();
}
