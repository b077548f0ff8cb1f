// The equation pane's document side that needs no typesetting: the pane's
// shown state, a line's busy state, entering a line's edit mode, removing
// a line and clearing the document.
#include "document/DocState.h"

#include "document/DocumentHooks.h"
#include "document/DocumentTask.h"
#include "document/DocumentWriter.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"

#include <new>

namespace {

const DocumentHooks& Hooks()
{
    return GetDocumentHooks();
}

template <typename... Args>
void Call(void (*hook)(Args...), Args... args)
{
    if (hook)
        hook(args...);
}

bool ValidLine(const DocState* doc, int32_t index)
{
    return index >= 0 && index < doc->Lines.count;
}

void ActivateFormula(DocState* doc, EditorState* state)
{
    if (Hooks().activateEditorState)
        Hooks().activateEditorState(state, doc->GraphPaneWindow);
    else
        SetCurrentEditorState(state);
}

}  // namespace

bool DocState::IsMathPaneShown() const
{
    const ShortRect& p = equationPaneRect;
    return (StackPanes ? ShortRectWidth(p) : ShortRectHeight(p)) > 27;
}

bool DocState::IsGraphPaneShown() const
{
    if (!IsWindowShownWithArea(GraphPaneWindow))
        return false;
    // Two views side by side need room for both.
    const bool second = Graphs && Graphs->HasSecondView();
    const ShortRect p = GetWindowClientRect(GraphPaneWindow);
    return StackPanes ? ShortRectWidth(p) >= (second ? 320 : 64) : ShortRectHeight(p) > (second ? 19 : 14);
}

bool DocState::IsLineInProgress(const DocLine* line) const
{
    if (!line)
        return false;
    if (GraphBuildPhase == 2)
        return BuildingLineIndex() >= 0 && BuildingLineIndex() < Lines.count && &Lines[BuildingLineIndex()] == line;
    return GraphBuildPhase == 1 && AnalysisThread != NoCoopThread && lineBeingAnalysed == line;
}

bool DocState::IsFirstIncompleteLine(const DocLine* line) const
{
    return line && firstIncompleteLine == line;
}

bool DocState::IsLineBusy(const DocLine* line) const
{
    return IsLineInProgress(line) || IsFirstIncompleteLine(line);
}

namespace {

// The lines whose "busy" status shows now.
void NoteBusyLines(const DocState* doc, std::vector<int32_t>& lines)
{
    const int32_t building = doc->GraphBuildPhase == 2 ? doc->BuildingLineIndex() : -1;
    if (building >= 0 && building < doc->Lines.count)
        lines.push_back(building);
    for (const DocLine* line : {doc->lineBeingAnalysed, doc->firstIncompleteLine}) {
        if (line >= doc->Lines.begin() && line < doc->Lines.begin() + doc->Lines.count)
            lines.push_back(static_cast<int32_t>(line - doc->Lines.begin()));
    }
}

}  // namespace

void DocState::BeginNotingChangedLines()
{
    changedLines.clear();
    allLinesChanged = false;
    NoteBusyLines(this, changedLines);
}

const std::vector<int32_t>& DocState::NotedChangedLines()
{
    NoteBusyLines(this, changedLines);
    return changedLines;
}

bool DocState::IsLineStatusShown(const DocLine* line) const
{
    return (line->status != 0 && line->Color != 17) || IsLineBusy(line);
}

void DocState::ClearTransformRecord()
{
    for (FormulaNode*& component : transform.components) {
        FreeTree(component);
        component = nullptr;
    }
    transform.kind = 0;
    transform.line = nullptr;
}

bool AddLineGraph(DocLine* line, int32_t graph)
{
    if (!line->graphs) {
        line->graphs = new (std::nothrow) GrowArray<int32_t>;
        if (!line->graphs)
            return false;
    }
    return line->graphs->Push(graph) == 0;
}

void DocState::BeginEditingCurrentLine()
{
    if (!ValidLine(this, currentLine)) {
        EditMode = EditNothing;
        currentLine = -1;
        SetCurrentEditorState(nullptr);
        return;
    }
    DocLine& line = Lines[currentLine];
    switch (line.kind) {
    case DocLineEquation:
        EditMode = EditFormula;
        ActivateFormula(this, line.formula);
        Call(Hooks().selectEntireFormula, line.formula);
        RefreshEditState();
        break;
    case DocLineText:
        EditMode = EditTextOrCell;
        SetCurrentEditorState(nullptr);
        if (line.textBox)
            Call(Hooks().showAndSelectTextBox, line.textBox);
        break;
    default:
        currentTableRow = 0;
        currentTableColumn = 0;
        EditMode = EditTextOrCell;
        SetCurrentEditorState(nullptr);
        Call(Hooks().beginTableCellEdit, this);
        break;
    }
    Call(Hooks().refreshAnimationControls);
    Call(Hooks().postGraphPaneResize, this);
    Call(Hooks().focusEquationView);
    Call(Hooks().redrawEquationPane);
}

void DocState::BeginFirstLine()
{
    EndEditing();
    if (Lines.count == 0)
        return;
    currentLine = 0;
    DocLine& line = Lines[0];
    if (line.kind == DocLineEquation && line.formula) {
        EditMode = EditFormula;
        ActivateFormula(this, line.formula);
    } else {
        EditMode = EditTextOrCell;
        // A table opens its first cell, whose text the cell editor then shows.
        if (line.kind == DocLineTable && line.table) {
            currentTableRow = 0;
            currentTableColumn = 0;
            Call(Hooks().beginTableCellEdit, this);
        }
    }
}

namespace {

// The record holds a run of edits of the line about to go.
bool RunEndsInRemoval(const DocState* doc)
{
    const UndoRecord& undo = doc->undo;
    const EditorState* state = doc->Lines[doc->currentLine].formula;
    return undo.kind == UndoFormulaEdit && undo.formula && undo.lineIndex == doc->currentLine &&
           doc->Lines[doc->currentLine].kind == DocLineEquation && state && state->root;
}

// The document as text before the current line goes, for Undo to read back.
// A run of edits the record holds on that line is taken back with it, so
// that a line emptied and then removed comes back as it was.
char* TextBeforeRemoval(DocState* doc)
{
    const UndoRecord& undo = doc->undo;
    EditorState* state = doc->Lines[doc->currentLine].formula;
    if (!RunEndsInRemoval(doc))
        return WriteDocumentText(doc);
    FormulaNode* const edited = state->root;
    state->root = undo.formula;
    char* text = WriteDocumentText(doc);
    state->root = edited;
    return text;
}

}  // namespace

void DocState::RemoveCurrentLine()
{
    if (!ValidLine(this, currentLine))
        return;
    // Undo brings the line back (short of memory for the text, the line
    // still goes, as a table left without cells must).
    char* snapshot = TextBeforeRemoval(this);
    // The run of edits the snapshot holds taken back is no step of its own.
    if (snapshot && RunEndsInRemoval(this))
        FreeUndoRecord();
    BeginUndoStep();
    undo.kind = snapshot ? UndoDocumentText : UndoNone;
    undo.snapshotText = snapshot;
    undo.lineIndex = static_cast<int16_t>(currentLine);
    if (EditMode == EditTextOrCell)
        Call(Hooks().hideTableCellEditor, tableCellEditor);
    // The analysis and the value task read the lines: they stop before a
    // line goes and the later ones move.
    StopAnalysis();
    CancelDocumentTask(this);
    DocLine& line = Lines[currentLine];
    if (GetCurrentEditorState() == line.formula)
        SetCurrentEditorState(nullptr);
    FreeDocLine(&line);
    RemoveDocLine(&Lines, currentLine);
    // With no line left nothing is current; the join needs a line after.
    currentLine = Lines.count == 0 ? -1 : (currentLine > 0 ? currentLine - 1 : 0);
    if (EditMode != EditNothing && currentLine >= 0 && currentLine + 1 < Lines.count &&
        Lines[currentLine].kind == DocLineText && Lines[currentLine + 1].kind == DocLineText &&
        Hooks().mergeNextTextBlock) {
        EditMode = EditTextOrCell;
        Hooks().mergeNextTextBlock(this);
        FreeDocLine(&Lines[currentLine + 1]);
        RemoveDocLine(&Lines, currentLine + 1);
    }
    BeginEditingCurrentLine();
    Call(Hooks().redrawEquationPane);
    Call(Hooks().rebuildTableFunctions, this);
    Recompute();
    Call(Hooks().setDocModified, true);
}

void DocState::ClearDocument()
{
    char* snapshot = WriteDocumentText(this);
    Call(Hooks().setDocModified, true);
    if (Graphs)
        Graphs->ClearAllGraphs();
    FreeLines();
    InsertEquationLine();
    Call(Hooks().postGraphPaneResize, this);
    Call(Hooks().invalidateEquationLayout);
    BeginUndoStep();
    undo.snapshotText = snapshot;
    undo.kind = snapshot ? UndoDocumentText : UndoNone;
}
