// The undo record and the history around it: a formula before a run of
// edits, a text box's own undo, or the whole document as text before an
// operation that rewrites many lines. Undo applies the record and keeps
// what it replaced for Redo; the record before it becomes the next one.
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "document/DocumentReader.h"
#include "document/DocumentWriter.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/TreeEquality.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The snapshots the history keeps at most, in bytes of document text; the
// oldest go first.
constexpr size_t kUndoTextBytes = size_t{64} << 20;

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

int16_t IndexInParent(const FormulaNode* node)
{
    const FormulaNode* parent = node->parent;
    for (int32_t i = 0; parent && i < parent->childCount; ++i) {
        if (parent->children[i] == node)
            return static_cast<int16_t>(i);
    }
    return 0;
}

// The node reached from the root through the path, last entry first; the
// root wherever the path no longer fits the tree.
FormulaNode* NodeOnPath(FormulaNode* root, const int16_t* path, int32_t length)
{
    FormulaNode* node = root;
    for (int32_t i = length - 1; i >= 0 && node; --i) {
        if (path[i] < 0 || path[i] >= node->childCount)
            return root;
        node = node->children[path[i]];
    }
    return node ? node : root;
}

// The formula a record belongs to, or null when its line has gone or has
// changed kind.
EditorState* RecordFormula(DocState* doc, const UndoRecord& record)
{
    const int32_t index = record.lineIndex;
    if (index < 0 || index >= doc->Lines.count)
        return nullptr;
    DocLine& line = doc->Lines[index];
    if (line.kind == DocLineTable)
        return line.table && Hooks().tableHeaderFormula ? Hooks().tableHeaderFormula(line.table, record.tableColumn)
                                                       : nullptr;
    return line.kind == DocLineEquation ? line.formula : nullptr;
}

// Frees what the record owns without telling the editor, which may be in
// the middle of the command that saves.
void ReleaseUndoRecord(UndoRecord& record)
{
    FreeTree(record.formula);
    BudgetFree(record.caretPath);
    BudgetFree(record.snapshotText);
    record = UndoRecord{};
}

void ReleaseAll(std::vector<UndoRecord>& records)
{
    for (UndoRecord& record : records)
        ReleaseUndoRecord(record);
    records.clear();
}

// The caret of the formula: its mode, caret, anchor and the way from the
// root to its node.
void KeepCaret(UndoRecord& record, const EditorState* state)
{
    record.selectionMode = state->mode;
    record.caret = static_cast<int16_t>(state->caret);
    record.anchor = static_cast<int16_t>(state->anchor);
    int32_t depth = 0;
    for (const FormulaNode* node = state->current; node && node->parent; node = node->parent)
        ++depth;
    if (depth == 0 || depth > INT16_MAX)
        return;
    record.caretPath = static_cast<int16_t*>(BudgetMalloc(static_cast<uint32_t>(depth) * sizeof(int16_t), false));
    if (!record.caretPath)
        return;
    int32_t i = 0;
    for (const FormulaNode* node = state->current; node && node->parent; node = node->parent)
        record.caretPath[i++] = IndexInParent(node);
    record.caretPathLength = static_cast<int16_t>(depth);
}

void PlaceCaret(EditorState* state, const UndoRecord& record)
{
    state->mode = static_cast<SelectionMode>(record.selectionMode);
    state->caret = record.caret;
    state->anchor = record.anchor;
    state->current = record.caretPath ? NodeOnPath(state->root, record.caretPath, record.caretPathLength) : state->root;
    // As after a caret placement, an empty slot the caret is on shows its mark.
    state->editedSinceCaretMove = 0;
}

// A record of the formula as it is now.
UndoRecord FormulaRecord(const DocState* doc, EditorState* state, int32_t line, int32_t column)
{
    UndoRecord record;
    record.kind = UndoFormulaEdit;
    record.graphDrawn = doc->DrawGraph;
    record.lineIndex = static_cast<int16_t>(line);
    record.tableColumn = static_cast<int16_t>(column);
    if (line >= 0 && line < doc->Lines.count)
        record.plottingMode = doc->Lines[line].PlottingMode;
    record.formula = CopyTree(state->root);
    if (!record.formula) {
        record.kind = UndoNone;
        return record;
    }
    KeepCaret(record, state);
    return record;
}

size_t SnapshotBytes(const UndoRecord& record)
{
    return record.snapshotText ? std::strlen(record.snapshotText) : 0;
}

// The oldest records go while the history holds more than it may.
void TrimHistory(UndoHistory& history)
{
    size_t bytes = 0;
    for (const UndoRecord& record : history.older)
        bytes += SnapshotBytes(record);
    size_t drop = 0;
    while (drop < history.older.size() &&
           (history.older.size() - drop > kUndoSteps || (bytes > kUndoTextBytes && drop + 1 < history.older.size()))) {
        bytes -= SnapshotBytes(history.older[drop]);
        ReleaseUndoRecord(history.older[drop]);
        ++drop;
    }
    history.older.erase(history.older.begin(), history.older.begin() + static_cast<std::ptrdiff_t>(drop));
}

// The record goes under the ones after it. A text box's record is taken back
// by the document saved before its first key, or not at all.
void PushDown(UndoHistory& history, UndoRecord& record)
{
    if (record.kind == UndoTextBox)
        record.kind = record.snapshotText ? UndoDocumentText : UndoNone;
    if (record.kind == UndoNone) {
        ReleaseUndoRecord(record);
        return;
    }
    history.older.push_back(record);
    record = UndoRecord{};
    TrimHistory(history);
}

}  // namespace

void DocState::ClearUndoHistory()
{
    FreeUndoRecord();
    ReleaseAll(undoHistory.older);
    ReleaseAll(undoHistory.undone);
}

void DocState::BeginUndoStep()
{
    PushDown(undoHistory, undo);
    ReleaseAll(undoHistory.undone);
}

bool DocState::UndoRunContinues(const EditorState* state) const
{
    if (undo.kind != UndoFormulaEdit || !undo.formula || !undoHistory.undone.empty() || !state)
        return false;
    return RecordFormula(const_cast<DocState*>(this), undo) == state;
}

void DocState::SaveUndoForEdit()
{
    if (currentLine < 0 || currentLine >= Lines.count)
        return;
    EditorState* state = CurrentFormula();
    if (!state || !state->root)
        return;
    BeginUndoStep();
    const bool table = Lines[currentLine].kind == DocLineTable;
    undo = FormulaRecord(this, state, currentLine, table ? currentTableColumn : 0);
}

void DocState::SaveUndoForEditThatChanges(void (*edit)(int32_t), int32_t argument)
{
    EditorState* state = currentLine >= 0 && currentLine < Lines.count ? CurrentFormula() : nullptr;
    if (!state || !state->root) {
        edit(argument);
        return;
    }
    const bool table = Lines[currentLine].kind == DocLineTable;
    UndoRecord before = FormulaRecord(this, state, currentLine, table ? currentTableColumn : 0);
    edit(argument);
    if (before.kind == UndoFormulaEdit && TreesEqual(before.formula, state->root)) {
        ReleaseUndoRecord(before);
        return;
    }
    BeginUndoStep();
    undo = before;
}

bool DocState::SaveUndoSnapshot()
{
    char* text = WriteDocumentText(this);
    if (!text)
        return false;
    BeginUndoStep();
    undo.kind = UndoDocumentText;
    undo.snapshotText = text;
    undo.graphDrawn = DrawGraph;
    undo.lineIndex = static_cast<int16_t>(std::max(currentLine, 0));
    if (EditMode == EditFormula)
        if (EditorState* state = CurrentFormula(); state && state->root)
            KeepCaret(undo, state);
    return true;
}

namespace {

// An edit stops the graph; taking it back draws the graph again where it
// was drawn before the edit.
void DrawGraphAgain(DocState* doc, bool graphDrawn)
{
    if (!graphDrawn || doc->DrawGraph)
        return;
    doc->BeginGraphing();
    doc->SetGraphWorkPending();
}

// Puts the record's formula in place of the one its line holds now, which
// becomes the inverse record; false (the record kept) when its line has gone.
bool ApplyFormulaRecord(DocState* doc, UndoRecord& record, UndoRecord& inverse)
{
    EditorState* state = RecordFormula(doc, record);
    if (!state || !record.formula)
        return false;
    doc->EndEditing();
    doc->EditMode = EditFormula;
    doc->currentLine = record.lineIndex;
    const bool table = doc->Lines[doc->currentLine].kind == DocLineTable;
    if (table) {
        doc->currentTableColumn = record.tableColumn;
        doc->currentTableRow = 0;
    }
    SetCurrentEditorState(state);
    Call(Hooks().activateEditorState, state, state->window);
    inverse = FormulaRecord(doc, state, record.lineIndex, record.tableColumn);
    FreeTree(state->root);
    state->layoutValid = 0;
    state->root = record.formula;
    record.formula = nullptr;
    PlaceCaret(state, record);
    const bool graphDrawn = record.graphDrawn;
    if (!table)
        doc->Lines[doc->currentLine].PlottingMode = record.plottingMode;
    ReleaseUndoRecord(record);
    // Forgets the editor's last commands, so that the next key starts a new record.
    Call(Hooks().resetEditorUndo);
    doc->Recompute();
    DrawGraphAgain(doc, graphDrawn);
    Call(Hooks().focusEquationView);
    return true;
}

// Reads the record's document back in place of the one shown now, which
// becomes the inverse record; false (the record and the document kept) when
// the text does not read back.
bool ApplySnapshotRecord(DocState* doc, UndoRecord& record, UndoRecord& inverse)
{
    doc->EndEditing();
    const int32_t before = std::max(doc->currentLine, 0);
    EditorState* editing = doc->currentLine >= 0 && doc->currentLine < doc->Lines.count &&
            doc->Lines[doc->currentLine].kind == DocLineEquation
        ? doc->Lines[doc->currentLine].formula
        : nullptr;
    char* current = WriteDocumentText(doc);
    if (!current)
        return false;
    inverse.kind = UndoDocumentText;
    inverse.snapshotText = current;
    inverse.graphDrawn = doc->DrawGraph;
    inverse.lineIndex = static_cast<int16_t>(before);
    if (editing && editing->root)
        KeepCaret(inverse, editing);
    // The reset that the read needs forgets the panes' places and the
    // history; neither belongs to the document text.
    const int32_t divider = doc->PaneDivider;
    const ShortRect equationPane = doc->equationPaneRect, graphPane = doc->graphPaneRect;
    const ShortRect window = doc->windowRect;
    UndoHistory history = std::move(doc->undoHistory);
    doc->undoHistory = UndoHistory{};
    doc->Reset(doc->GraphPaneWindow);
    const bool read = ReadDocumentText(doc, record.snapshotText, std::strlen(record.snapshotText));
    if (!read) {
        doc->Reset(doc->GraphPaneWindow);
        ReadDocumentText(doc, current, std::strlen(current));
    }
    doc->undoHistory = std::move(history);
    doc->PaneDivider = divider;
    doc->equationPaneRect = equationPane;
    doc->graphPaneRect = graphPane;
    doc->windowRect = window;
    doc->Recompute();
    DrawGraphAgain(doc, read ? record.graphDrawn : inverse.graphDrawn);
    if (read) {
        Call(Hooks().refreshAnimationControls);
        Call(Hooks().postGraphPaneResize, doc);
        Call(Hooks().updateGraphBar);
        Call(Hooks().setDocModified, true);
    }
    if (doc->Lines.count > 0) {
        // Where the change was, as far as the lines read back reach.
        doc->currentLine = std::clamp(static_cast<int32_t>(read ? record.lineIndex : before), 0, doc->Lines.count - 1);
        doc->BeginEditingCurrentLine();
        const UndoRecord& place = read ? record : inverse;
        EditorState* state = doc->CurrentFormula();
        if (doc->EditMode == EditFormula && state && state->root &&
            doc->Lines[doc->currentLine].kind == DocLineEquation && (place.caretPath || place.selectionMode)) {
            PlaceCaret(state, place);
            Call(Hooks().resetEditorUndo);
        }
    }
    if (!read) {
        ReleaseUndoRecord(inverse);
        return false;
    }
    ReleaseUndoRecord(record);
    return true;
}

// Applies the record, which it frees; the inverse record takes the change
// back. False when the record could not be applied (it is then kept).
bool ApplyUndoRecord(DocState* doc, UndoRecord& record, UndoRecord& inverse)
{
    switch (record.kind) {
    case UndoFormulaEdit: return ApplyFormulaRecord(doc, record, inverse);
    case UndoDocumentText: return record.snapshotText && ApplySnapshotRecord(doc, record, inverse);
    default: return false;
    }
}

// The equation pane shows the document as it now is, laid out afresh.
void ShowUndoneDocument()
{
    Call(Hooks().invalidateEquationLayout);
    Call(Hooks().redrawEquationPane);
}

}  // namespace

void DocState::Undo()
{
    if (undo.kind == UndoTextBox) {
        // The box itself holds the edit.
        const int32_t index = undo.lineIndex;
        Call(Hooks().setDocModified, true);
        if (index < 0 || index >= Lines.count)
            return;
        EndEditing();
        currentLine = index;
        EditMode = EditTextOrCell;
        SetCurrentEditorState(nullptr);
        const WindowHandle box = CurrentEditWindow();
        if (box && Hooks().undoInEditWindow && Hooks().undoInEditWindow(this, box))
            Call(Hooks().layoutEquationPane);
        Call(Hooks().updateGraphBar);
        if (Lines[index].kind == DocLineTable)
            Call(Hooks().commitTableCellEdit, this);
        DrawGraphAgain(this, undo.graphDrawn);
        ShowUndoneDocument();
        return;
    }
    if (undo.kind == UndoNone)
        return;
    UndoRecord record = undo;
    undo = UndoRecord{};
    UndoRecord inverse;
    if (!ApplyUndoRecord(this, record, inverse)) {
        // A formula whose line has gone is passed over; a document that does
        // not read back stays offered.
        if (record.kind == UndoDocumentText && record.snapshotText) {
            undo = record;
            ShowUndoneDocument();
            return;
        }
        ReleaseUndoRecord(record);
    }
    if (inverse.kind != UndoNone)
        undoHistory.undone.push_back(inverse);
    if (!undoHistory.older.empty()) {
        undo = undoHistory.older.back();
        undoHistory.older.pop_back();
    }
    ShowUndoneDocument();
}

void DocState::Redo()
{
    if (undoHistory.undone.empty())
        return;
    UndoRecord record = undoHistory.undone.back();
    undoHistory.undone.pop_back();
    // The record now on top goes under what Redo does, without forgetting
    // the other edits Redo can still do.
    PushDown(undoHistory, undo);
    UndoRecord inverse;
    if (!ApplyUndoRecord(this, record, inverse)) {
        ReleaseUndoRecord(record);
        ReleaseAll(undoHistory.undone);
    }
    undo = inverse;
    ShowUndoneDocument();
}
