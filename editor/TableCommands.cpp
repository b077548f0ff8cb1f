// The Table menu's commands and the editing of table cells: one line-edit
// box, shared by all tables, laid over the current cell; header formulas
// are edited in the formula editor instead. Every command that changes the
// table's shape first stops the analysis and the document task, so that the
// task never meets cells that move.
#include "document/DataTable.h"
#include "editor/TableHeadingNote.h"
#include "editor/TableEditing.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/TextBufferStack.h"
#include "CoreUtilities/WideString.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "document/DocumentReader.h"
#include "document/DocumentTask.h"
#include "document/DocumentWriter.h"
#include "editor/COndrelView.h"
#include "editor/EditorStateLife.h"
#include "editor/EquationViewServices.h"
#include "editor/FormulaClipboard.h"
#include "editor/TextBlocks.h"
#include "editor/TypesetDriver.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeRewrite.h"
#include "platform/NumberText.h"
#include "platform/WindowNote.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstring>

namespace {

// Every table command reaches the document's hooks through here, and it calls them through Call
// below.
const DocumentHooks& Hooks()
{
    return GetDocumentHooks();
}

// A hook may be unset, and a null one is skipped. The command then goes on without that step, such
// as the function rebuild or the modified flag.
template <typename F, typename... A>
void Call(F f, A... a)
{
    if (f)
        f(a...);
}

// Null unless the current line index is inside the lines and that line is a table. Each command
// below starts here and does nothing when it gets null.
DataTable* CurrentTable(DocState* doc)
{
    if (doc->currentLine < 0 || doc->currentLine >= doc->Lines.count)
        return nullptr;
    DocLine& line = doc->Lines[doc->currentLine];
    return line.kind == DocLineTable ? line.table : nullptr;
}

// The document keeps the box as a generic widget. The cast gives null both before a box has been
// made and when the widget is no line-edit, and callers then do nothing.
QLineEdit* CellEditor(DocState* doc)
{
    return qobject_cast<QLineEdit*>(doc->tableCellEditor);
}

// Copies the box's UTF-16 code units with the length taken from the QString, so the result holds
// exactly the box's text.
std::u16string EditorText(QLineEdit* box)
{
    const QString text = box->text();
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// The box's text is committed first, while the current row and column still name its cell. Only
// then are analysis and the task stopped and any graphs cleared.
void StopForShapeChange(DocState* doc)
{
    doc->CommitPendingCellEdit();
    doc->StopAnalysis();
    CancelDocumentTask(doc);
    if (doc->Graphs)
        doc->Graphs->ClearAllGraphs();
}

// A header formula holding the tree (null: an empty placeholder).
EditorState* NewColumnFormula(DocState* doc, FormulaNode* tree)
{
    // The state that was current before is saved and put back around NewLineFormula. Building a
    // header formula therefore leaves the current editor where it was.
    EditorState* saved = GetCurrentEditorState();
    EditorState* state = NewLineFormula(doc, doc->GraphPaneWindow);
    SetCurrentEditorState(saved);
    // The tree is freed on failure here, so from the call on this function owns the tree whether
    // it succeeds or not.
    if (!state) {
        FreeTree(tree);
        return nullptr;
    }
    // With a tree, it replaces the new state's root and the root is made current. With null, the
    // new state's own root stays.
    if (tree) {
        ReplaceNode(tree, state->root);
        state->current = state->root;
    }
    return state;
}

// Enter and Tab move between cells; arrows up and down between rows. A
// drag out of the cell selects rows or columns, and goes on selecting while
// the button is held.
class CellKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Mouse moves go to DragFromCell whatever the buttons. Events other than key presses go to the
    // base filter.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove)
            return DragFromCell(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        DocState* doc = GetDocState();
        // Rows and columns copied elsewhere fill cells, not this one.
        if (key->matches(QKeySequence::Paste) && PasteClipboardIntoTable(doc))
            return true;
        // Undo and Redo step through the document's edits, as the Edit menu
        // does; the box's own edit is the first of them.
        const bool redo = key->matches(QKeySequence::Redo) && doc->CanRedo();
        // Redo counts only when the document can redo. Otherwise the key falls through to the
        // switch, hits default and goes to the box.
        if (key->matches(QKeySequence::Undo) || redo) {
            if (redo)
                doc->Redo();
            else
                doc->Undo();
            if (COndrelView* view = GetEquationView())
                view->ShowUndoneEdit();
            return true;
        }
        // Without a table the key is left to the box.
        DataTable* table = CurrentTable(doc);
        if (!table)
            return false;
        // These are working copies. The document's row and column change only after the cell being
        // left is committed below.
        int32_t row = doc->currentTableRow;
        int32_t column = doc->currentTableColumn;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
            // Down stops on the last row, but Return and Enter go past it. With rows 0 to 2, Down
            // on row 2 stays put, while Enter moves to row 3, which EnsureRow is asked to provide.
            if (key->key() == Qt::Key_Down && row + 1 >= table->RowCount())
                return true;
            ++row;
            table->EnsureRow(row, true);
            break;
        case Qt::Key_Up:
            // Up on the heading row is consumed with nothing moved.
            if (row == 0)
                return true;
            --row;
            break;
        case Qt::Key_Tab:
            // Row by row: past the last column Tab goes on in the next row,
            // a new one at the end of the table.
            table->NextCell(row, column);
            table->EnsureRow(row, true);
            break;
        case Qt::Key_Backtab:
            table->PreviousCell(row, column);
            break;
        default:
            return false;
        }
        // The cell being left is committed while the current indices still point at it. Then the
        // new indices are set and BeginTableCellEdit loads the new cell into the box.
        doc->CommitPendingCellEdit();
        doc->currentTableRow = row;
        doc->currentTableColumn = column;
        doc->BeginTableCellEdit();
        doc->ScrollCurrentCellIntoView();
        InvalidateEquationLayout();
        RedrawEquationPane();
        ScrollEquationCaretIntoView();
        return true;
    }
};

// The cell whose heading note is shown.
struct CellPlace {
    // Line index, row and column. The defaulted == compares all three.
    int32_t line, row, column;
    bool operator==(const CellPlace&) const = default;
};
// Starts at -1 in each field. It is set only when a heading's note is shown, and
// BeginTableCellEdit hides the note whenever the cell it moves to differs.
CellPlace NoteCell{-1, -1, -1};

// The box's text changed by the user: it goes into the cell.
void OnCellEdited(const QString&)
{
    DocState* doc = GetDocState();
    DataTable* table = CurrentTable(doc);
    QLineEdit* box = CellEditor(doc);
    // Acts only while the box is in use, not while a header formula is edited.
    if (!table || !box || doc->EditMode != EditTextOrCell)
        return;
    // The document is saved once per cell, before its first change. BeginTableCellEdit clears
    // cellEditSaved, so each cell visited gets its own snapshot.
    if (!doc->cellEditSaved)
        doc->cellEditSaved = doc->SaveUndoSnapshot();
    doc->cellEditOpen = true;
    // Each edit is committed at once, so the cell's text and the recomputed results follow the
    // typing.
    doc->CommitTableCellEdit();
    ScrollEquationCaretIntoView();
    // The box is read again after the commit and must still be this one before a note is placed
    // under it.
    if (doc->currentTableRow == 0 && CellEditor(doc) == box) {
        // A heading names its column for formulas. One that is no name (nor
        // a formula, which starts with "=") is kept as typed all the same,
        // every character of it, and the box says why formulas cannot use it.
        const std::u16string text = EditorText(box);
        if (!text.empty() && text[0] != u'=' && !HeadingNamesItsColumn(text.c_str())) {
            ShowWindowNote(box, QPoint(0, box->height()), QString::fromStdU16String(HeadingIsNoNameText(text)));
            // The note's cell is kept, so returning to a different cell hides the note while
            // staying on this one keeps it.
            NoteCell = CellPlace{doc->currentLine, doc->currentTableRow, doc->currentTableColumn};
        } else
            HideWindowNote();
    }
}

// The box is made lazily, as a child of the equation view. It is null when there is no view, and
// the cell then gets no box.
QLineEdit* MakeCellEditor()
{
    QWidget* pane = GetEquationView();
    if (!pane)
        return nullptr;
    auto* box = new QLineEdit(pane);
    box->setFrame(false);
    // A right-click raises the pane's menu, for this cell.
    box->setContextMenuPolicy(Qt::NoContextMenu);
    // Opaque, so that its caret's blink repaints the box and not the whole
    // pane beneath it.
    box->setBackgroundRole(QPalette::Base);
    box->setAutoFillBackground(true);
    // The filter is parented to the box, so Qt deletes it together with the box.
    box->installEventFilter(new CellKeyFilter(box));
    // textEdited fires for user edits only, not for setText, so loading a cell's text does not
    // write it back.
    QObject::connect(box, &QLineEdit::textEdited, box, &OnCellEdited);
    // Stays hidden until PlaceTableCellEditor sizes and shows it.
    box->hide();
    return box;
}

}  // namespace

void DocState::InsertTableLine()
{
    StopForShapeChange(this);
    // Undo takes the new table away again.
    SaveUndoSnapshot();
    // A table that cannot get its header column is freed here and no line is added.
    DataTable* table = NewDataTable(this);
    if (!table)
        return;
    if (!table->AppendHeaderColumn()) {
        table->Free();
        delete table;
        return;
    }
    DocLine line;
    InitTableLine(&line);
    line.table = table;
    // The new table goes right after the current line.
    const int32_t index = currentLine >= 0 && currentLine < Lines.count ? currentLine + 1 : 0;
    EndEditing();
    // The lines move: the value task reads them.
    CancelDocumentTask(this);
    // If the line cannot be inserted, it is freed and the current line is left unchanged.
    if (!InsertDocLine(&Lines, line, index)) {
        FreeDocLine(&line);
        return;
    }
    currentLine = index;
    currentTableRow = 0;
    currentTableColumn = 0;
    // Editing starts at once in the first column's heading cell.
    EditMode = EditTextOrCell;
    BeginTableCellEdit();
    // The table functions are rebuilt before Recompute uses them.
    Call(Hooks().rebuildTableFunctions, this);
    Recompute();
    Call(Hooks().postGraphPaneResize, this);
    InvalidateEquationLayout();
    RedrawEquationPane();
    Call(Hooks().scrollEquationCaretIntoView, this);
}

void DocState::BeginTableCellEdit()
{
    // A heading's note is about its own cell.
    if (NoteCell != CellPlace{currentLine, currentTableRow, currentTableColumn})
        HideWindowNote();
    DataTable* table = CurrentTable(this);
    // With no table, or an empty one, no box is loaded and the edit mode is left as it was.
    if (!table || table->IsEmpty())
        return;
    // The cell edited before is taken back whole by the document saved
    // before its first change.
    if (undo.kind == UndoTextBox && !undo.snapshotText)
        FreeUndoRecord();
    else if (undo.kind == UndoTextBox)
        undo.kind = UndoDocumentText;
    // Cleared so that the first change in this cell takes a fresh snapshot in OnCellEdited.
    cellEditSaved = false;
    table->RemeasureColumns();
    // The column is clamped first, then the row to that column's own cell count. Column 5 of a
    // 3-column table becomes 2, and row 9 of a column with 4 cells becomes 3.
    currentTableColumn = std::clamp(currentTableColumn, 0, table->columns.count - 1);
    currentTableRow = std::clamp(currentTableRow, 0, table->columns[currentTableColumn]->cells.count - 1);
    DataTableColumn* column = table->columns[currentTableColumn];
    // A heading that holds a formula is edited in the formula editor. The box is hidden so that
    // keys reach the formula.
    if (currentTableRow == 0 && column->headerFormula) {
        if (QLineEdit* box = CellEditor(this))
            box->hide();
        EditMode = EditFormula;
        if (Hooks().activateEditorState)
            Hooks().activateEditorState(column->headerFormula, GraphPaneWindow);
        else
            SetCurrentEditorState(column->headerFormula);
        return;
    }
    // No formula is current from here on, so typed keys go to the box.
    SetCurrentEditorState(nullptr);
    EditMode = EditTextOrCell;
    QLineEdit* box = CellEditor(this);
    if (!box) {
        box = MakeCellEditor();
        tableCellEditor = box;
    }
    if (!box)
        return;
    // A null cell text loads as empty.
    const char16_t* text = table->GetCell(currentTableRow, currentTableColumn);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(table->fontSize);
    // The heading row is bold and centred, other rows are left-aligned, all at the table's font
    // size.
    font.setBold(currentTableRow == 0);
    box->setFont(font);
    box->setAlignment(currentTableRow == 0 ? Qt::AlignHCenter : Qt::AlignLeft);
    // Cells below the heading of a computed column are grey and read-only. The heading itself
    // stays editable.
    const bool computed = currentTableRow > 0 && table->IsComputedColumn(currentTableColumn);
    box->setReadOnly(computed);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, computed ? QColor(0xE0, 0xE0, 0xE0) : QColor(Qt::white));
    box->setPalette(palette);
    {
        // The signal blocker keeps the box from sending any signal while its text is replaced.
        QSignalBlocker quiet(box);
        box->setText(text ? QString::fromUtf16(text) : QString());
    }
    PlaceTableCellEditor();
    // The whole text is selected, so typing replaces the cell.
    box->selectAll();
    box->setFocus();
}

void DocState::PlaceTableCellEditor()
{
    DataTable* table = CurrentTable(this);
    QLineEdit* box = CellEditor(this);
    if (!table || !box || EditMode != EditTextOrCell)
        return;
    ShortRect visible = table->CellEditorRect(currentTableRow, currentTableColumn);
    // The heading's box ends one pixel further left than its rect.
    if (currentTableRow == 0)
        visible.right = SaturateToShort(visible.right - 1);
    const ShortRect band = table->ScrollBarBand();
    // The right edge is the least of the cell's edge, the pane's edge and 3 left of the scroll
    // band's right. If that leaves no width, or the cell is scrolled away, the box is hidden.
    visible.right = SaturateToShort(std::min<int32_t>({visible.right, equationPaneRect.right, band.right - 3}));
    if (visible.right <= visible.left || !table->IsCellVisible(currentTableRow, currentTableColumn)) {
        box->hide();
        return;
    }
    // The height is the row height less 4, but at least the font size plus 4. Row 20 with font 12
    // gives 16; row 14 with font 12 also gives 16.
    const int32_t height = std::max(table->rowHeight - 4, table->fontSize + 4);
    // The box sits 2 above the cell rect's top.
    box->setGeometry(visible.left, visible.top - 2, visible.right - visible.left, height);
    box->show();
}

void DocState::UpdateTableCellEditor()
{
    DataTable* table = CurrentTable(this);
    QLineEdit* box = CellEditor(this);
    if (!table || !box || EditMode != EditTextOrCell)
        return;
    // A scrolled-away cell hides the box, and a visible one re-places it, so the box follows its
    // cell as the table scrolls.
    const bool hidden = IsCurrentCellHidden();
    if (hidden && box->isVisible())
        box->hide();
    else if (!hidden)
        PlaceTableCellEditor();
}

bool DocState::IsCurrentCellHidden()
{
    DataTable* table = CurrentTable(this);
    // True only while the box is in use and its cell lies outside the table's visible part.
    return table && EditMode == EditTextOrCell && !table->IsCellVisible(currentTableRow, currentTableColumn);
}

void DocState::ScrollCurrentCellIntoView()
{
    DataTable* table = CurrentTable(this);
    // An already visible cell causes no scroll, relayout or redraw.
    if (!table || !IsEditingTable() || table->IsCellVisible(currentTableRow, currentTableColumn))
        return;
    table->ScrollCellIntoView(currentTableRow, currentTableColumn);
    InvalidateEquationLayout();
    RedrawEquationPane();
}

void DocState::CommitTableCellText()
{
    DataTable* table = CurrentTable(this);
    QLineEdit* box = CellEditor(this);
    if (!table || !box || !IsEditingTable() || EditMode != EditTextOrCell)
        return;
    const std::u16string text = EditorText(box);
    table->SetCellText(text.c_str(), static_cast<int32_t>(text.size()), currentTableRow, currentTableColumn);
    // The pane is laid out again only when MeasureColumn reports a change.
    if (table->MeasureColumn(currentTableColumn)) {
        InvalidateEquationLayout();
        RedrawEquationPane();
    }
    // Heading text names columns for formulas. A changed heading therefore stops analysis and the
    // task before the functions are rebuilt.
    if (currentTableRow == 0) {
        tableFunctionsChanged = true;
        StopAnalysis();
        CancelDocumentTask(this);
        Call(Hooks().rebuildTableFunctions, this);
    }
    Recompute();
}

void DocState::CommitTableCellEdit()
{
    // OnCellEdited reaches this on every user edit, and it also runs when leaving a cell.
    if (CellEditor(this) && IsEditingTable()) {
        CommitTableCellText();
        // The box takes its own edit back; the document saved before the
        // cell's first change stays with the record.
        if (cellEditSaved && undo.snapshotText && (undo.kind == UndoDocumentText || undo.kind == UndoTextBox)) {
            undo.kind = UndoTextBox;
            undo.lineIndex = static_cast<int16_t>(currentLine);
        }
        Call(Hooks().setDocModified, true);
        ScrollCurrentCellIntoView();
    }
    // Cleared even when there is no box or no table editing.
    cellEditOpen = false;
}

void DocState::StoreTableCellText(const char16_t* text, int32_t length, int32_t row, int32_t column)
{
    DataTable* table = CurrentTable(this);
    if (!table)
        return;
    // The row and column are made if missing. If the column cannot be made, the text is not
    // stored.
    table->EnsureRow(row, false);
    if (!table->EnsureColumn(column))
        return;
    // A heading that starts with = is parsed without the =. A result that is a lone variable or
    // number, such as "=x" or "=3", is not taken as a formula and is stored as text, = included.
    if (row == 0 && length > 0 && text[0] == u'=') {
        std::u16string rest(text + 1, static_cast<size_t>(length - 1));
        FormulaNode* tree = ParseFormulaWideString(rest.c_str());
        if (tree && tree->kind != KindVariable && tree->kind != KindNumber) {
            // If the state cannot be made, NewColumnFormula has already freed the tree and nothing
            // is stored for the cell.
            if (EditorState* state = NewColumnFormula(this, tree))
                table->SetHeaderFormula(column, state);
            return;
        }
        FreeTree(tree);
    }
    table->SetCellText(text, length, row, column);
}

bool DocState::PasteTableText(const char16_t* text, int32_t length)
{
    DataTable* table = CurrentTable(this);
    // Returns false and changes nothing when there is no table or the current column is computed.
    if (!table || table->IsComputedColumn(currentTableColumn))
        return false;
    // Rows and columns may be added: the task must not meet cells that move.
    StopForShapeChange(this);
    SaveUndoSnapshot();
    const int32_t firstColumn = currentTableColumn;
    int32_t row = currentTableRow;
    int32_t column = firstColumn;
    int32_t start = 0;
    // A tab moves to the next column, and a line break moves to the next row back at the first
    // column. i runs up to length so that the last piece is stored too. From row 1, column 2,
    // "a\tb\nc" stores a at (1,2), b at (1,3) and c at (2,2).
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && !IsCellSeparator(text[i]))
            continue;
        // The line break that ends the text opens no row of its own.
        const bool atEnd = i == length;
        // Only a final piece that is empty and follows a line break is skipped. "a\n" makes no
        // empty row, while "a\t" stores an empty cell after a.
        if (!(atEnd && start == length && start > 0 && text[start - 1] != u'\t'))
            StoreTableCellText(text + start, i - start, row, column);
        if (atEnd)
            break;
        if (text[i] == u'\t') {
            ++column;
        } else {
            // A run of CR and LF characters counts as one break. "a\r\n\r\nb" puts b in the very
            // next row.
            while (i + 1 < length && (text[i + 1] == u'\n' || text[i + 1] == u'\r'))
                ++i;
            ++row;
            column = firstColumn;
        }
        start = i + 1;
    }
    FitCurrentTableRows();
    Call(Hooks().rebuildTableFunctions, this);
    BeginTableCellEdit();
    InvalidateEquationLayout();
    RedrawEquationPane();
    Recompute();
    Call(Hooks().setDocModified, true);
    return true;
}

void DocState::FitCurrentTableRows()
{
    if (DataTable* table = CurrentTable(this))
        table->FitRows();
}

void DocState::AddTableRow(int32_t after)
{
    DataTable* table = CurrentTable(this);
    if (!table)
        return;
    // The task must not meet cells that move.
    StopForShapeChange(this);
    SaveUndoSnapshot();
    // after is added to the current row: 0 inserts at the current row, 1 below it. The new row
    // becomes current.
    const int32_t row = currentTableRow + after;
    table->InsertRow(row);
    currentTableRow = row;
    BeginTableCellEdit();
    InvalidateEquationLayout();
    Recompute();
}

void DocState::AddTableColumn(int32_t after)
{
    DataTable* table = CurrentTable(this);
    if (!table)
        return;
    StopForShapeChange(this);
    SaveUndoSnapshot();
    const int32_t column = currentTableColumn + after;
    // If inserting or filling the column fails, the command stops with the snapshot taken and the
    // current cell unchanged.
    if (!table->InsertColumn(column) || !table->FillColumnCells(column))
        return;
    currentTableColumn = column;
    currentTableRow = 0;
    BeginTableCellEdit();
    InvalidateEquationLayout();
    Call(Hooks().rebuildTableFunctions, this);
    Recompute();
}

void DocState::AddTableFormulaColumn(int32_t after)
{
    DataTable* table = CurrentTable(this);
    if (!table)
        return;
    StopForShapeChange(this);
    SaveUndoSnapshot();
    const int32_t column = currentTableColumn + after;
    if (!table->InsertColumn(column) || !table->FillColumnCells(column))
        return;
    const int32_t line = currentLine;
    // EndEditing can move currentLine, so it is put back to keep this table current.
    EndEditing();
    currentLine = line;
    FocusEquationView();
    // The new heading gets an empty formula. It is made current with its whole formula selected,
    // so typing replaces it.
    EditorState* state = NewColumnFormula(this, nullptr);
    if (state)
        table->SetHeaderFormula(column, state);
    currentTableColumn = column;
    currentTableRow = 0;
    if (state) {
        EditMode = EditFormula;
        if (Hooks().activateEditorState)
            Hooks().activateEditorState(state, GraphPaneWindow);
        else
            SetCurrentEditorState(state);
        Call(Hooks().selectEntireFormula, state);
        // The keys typed next are the heading's, not the cell box's.
        if (QLineEdit* box = CellEditor(this))
            box->hide();
        FocusCurrentEditor();
    }
    // Headers are laid out again, since a column with a formula heading has been added.
    table->LayoutHeaders();
    InvalidateEquationLayout();
    Call(Hooks().rebuildTableFunctions, this);
    Recompute();
}

namespace {

// The end of Delete Row and Delete Column: the snapshot becomes the undo.
void KeepSnapshot(DocState* doc, char* snapshot)
{
    // The undo step is begun first, and the record then gets the text written before the change. A
    // null snapshot leaves the record's kind and text as BeginUndoStep made them.
    doc->BeginUndoStep();
    if (snapshot) {
        doc->undo.kind = UndoDocumentText;
        doc->undo.snapshotText = snapshot;
    }
    Call(Hooks().rebuildTableFunctions, doc);
    doc->SelectAllInField();
    doc->Recompute();
}

}  // namespace

namespace {

// Deletes the current row or column; a table left without any goes with its
// line. Either is one undo step.
void DeleteTablePart(DocState* doc, bool row)
{
    DataTable* table = CurrentTable(doc);
    if (!table)
        return;
    StopForShapeChange(doc);
    // The whole document is written out before anything changes, and KeepSnapshot turns that text
    // into the undo.
    char* snapshot = WriteDocumentText(doc);
    const int32_t line = doc->currentLine;
    const int32_t column = doc->currentTableColumn;
    const int32_t current = doc->currentTableRow;
    // EndEditing may move the current line and cell, so they are restored and the delete acts
    // where the user was.
    doc->EndEditing();
    doc->currentLine = line;
    doc->currentTableColumn = column;
    doc->currentTableRow = current;
    // DeleteRow and DeleteColumn give the index to move to, or a negative value when the table is
    // left without any.
    const int32_t next = row ? table->DeleteRow(current) : table->DeleteColumn(column);
    if (next < 0) {
        doc->EditMode = EditTextOrCell;
        doc->RemoveCurrentLine();
        // The document is not left without lines: when the last line goes, an equation line is
        // inserted.
        if (doc->Lines.count == 0)
            doc->InsertEquationLine();
        FocusEquationView();
    } else {
        if (row) {
            doc->currentTableRow = next;
        } else {
            table->LayoutHeaders();
            doc->currentTableColumn = next;
        }
        doc->BeginTableCellEdit();
        InvalidateEquationLayout();
        doc->RefreshEditState();
    }
    KeepSnapshot(doc, snapshot);
}

}  // namespace

void DocState::DeleteTableRow()
{
    DeleteTablePart(this, true);
}

void DocState::DeleteTableColumn()
{
    DeleteTablePart(this, false);
}

void DocState::SortTable(int32_t direction)
{
    DataTable* table = CurrentTable(this);
    if (!table)
        return;
    // The task must not meet cells that move.
    StopForShapeChange(this);
    char* snapshot = WriteDocumentText(this);
    // In column-selection mode with a selection, the first selected column is the sort key.
    // Otherwise the current column is.
    const int32_t column =
        EditMode == EditTableColumns && tableSelection.count > 0 ? tableSelection[0] : currentTableColumn;
    table->SortRows(column, direction);
    BeginTableCellEdit();
    InvalidateEquationLayout();
    RefreshEditState();
    BeginUndoStep();
    if (snapshot) {
        undo.kind = UndoDocumentText;
        undo.snapshotText = snapshot;
        // Undo comes back to the table, not to the first line.
        undo.lineIndex = static_cast<int16_t>(std::max(currentLine, 0));
        // The sort column is stored with the undo, beside the line.
        undo.tableColumn = static_cast<int16_t>(column);
    }
    Recompute();
}

void DocState::SetTableFontSize(int32_t size)
{
    DataTable* table = CurrentTable(this);
    if (!table)
        return;
    table->SetFontSize(size);
    // Every column is remeasured, since widths follow the font. BeginTableCellEdit then reloads
    // the box with the new size.
    table->MarkAllColumnsForMeasure();
    table->RemeasureColumns();
    table->LayoutHeaders();
    InvalidateEquationLayout();
    BeginTableCellEdit();
    RedrawEquationPane();
}

char* DocState::CopyTableSelection()
{
    DataTable* table = CurrentTable(this);
    if (!table || tableSelection.count == 0)
        return nullptr;
    // The text is written into a pushed buffer, NUL-ended, and the popped buffer is returned. The
    // result is null without a table or a selection.
    PushTextBuffer();
    // Column mode writes the selected columns, and any other mode writes the selected rows.
    if (EditMode == EditTableColumns)
        table->WriteColumnsText(tableSelection);
    else
        table->WriteRowsText(tableSelection);
    PutTextChar(0);
    return PopTextBuffer();
}

void RegisterTableEditingHooks()
{
    DocumentHooks& hooks = GetDocumentHooks();
    // Document code that goes through these hooks lands on the table methods in this file.
    hooks.commitTableCellEdit = [](DocState* doc) { doc->CommitTableCellEdit(); };
    hooks.beginTableCellEdit = [](DocState* doc) { doc->BeginTableCellEdit(); };
    hooks.updateTableCellEditor = [](DocState* doc) { doc->UpdateTableCellEditor(); };
    hooks.hideTableCellEditor = [](WindowHandle editor) {
        if (editor)
            editor->hide();
    };
}

bool PressTableLine(DocState* doc, int32_t index, const PanePress& press)
{
    DataTable* table = doc->Lines[index].table;
    if (!table)
        return false;
    const ShortPoint p = press.point;
    const bool current = index == doc->currentLine;
    // A press in the scroll band starts a drag only on the current line's active table.
    if (current && doc->IsTableActive() && table->InScrollBarBand(p)) {
        table->dragging = 1;
        return true;
    }
    const bool columns = table->InColumnSelectStrip(p);
    const bool rows = !columns && table->InRowSelectStrip(p);
    if (columns || rows) {
        const int32_t mode = columns ? EditTableColumns : EditTableRows;
        // how is 0 when modifier bit 2 is set, 1 when only bit 1 is set, and 2 with neither.
        const int32_t how = (press.modifiers & 2) ? 0 : ((press.modifiers & 1) ? 1 : 2);
        // A press on another line, a switch between row and column selection, or how 2 ends
        // editing and sets the new mode before selecting.
        if (!current || doc->EditMode != mode || how == 2) {
            doc->EndEditing();
            doc->currentLine = index;
            doc->EditMode = mode;
        }
        if (columns)
            table->SelectColumnsAt(&doc->tableSelection, p, how);
        else
            table->SelectRowsAt(&doc->tableSelection, p, how);
        FocusEquationView();
        RedrawEquationPane();
        return true;
    }
    if (!table->ContainsPoint(p))
        return false;
    // CellAt fills row and column. They start at 0.
    int32_t row = 0, column = 0;
    table->CellAt(p, &row, &column);
    // Editing ends only when coming from another line or from a mode that is no table editing.
    // Within the table the box just moves to the new cell.
    if (!current || !doc->IsEditingTable()) {
        doc->EndEditing();
        doc->currentLine = index;
    }
    doc->currentTableRow = row;
    doc->currentTableColumn = column;
    doc->BeginTableCellEdit();
    RedrawEquationPane();
    return true;
}

void DocState::BeginTableSelection(ShortPoint point)
{
    DataTable* table = CurrentTable(this);
    if (!table || !IsEditingTable())
        return;
    const ShortRect cell = table->CellFrameRect(currentTableRow, currentTableColumn);
    // A drag that leaves the cell sideways, between its top and bottom, selects rows. One that
    // leaves above or below selects columns.
    const bool sideways = point.v > cell.top && point.v < cell.bottom;
    // EndEditing can move currentLine, so it is restored to keep the table current.
    const int32_t line = currentLine;
    EndEditing();
    currentLine = line;
    EditMode = sideways ? EditTableRows : EditTableColumns;
    tableSelection.count = 0;
    ExtendTableSelection(point);
    FocusEquationView();
    RedrawEquationPane();
}

bool DocState::ExtendTableSelection(ShortPoint point)
{
    DataTable* table = CurrentTable(this);
    if (!table)
        return false;
    // Dragging back does not take a row or column out again.
    if (EditMode == EditTableColumns)
        return table->SelectColumnsAt(&tableSelection, point, 2);
    if (EditMode == EditTableRows)
        return table->SelectRowsAt(&tableSelection, point, 2);
    return false;
}

bool DragFromCell(QWidget* box, QMouseEvent* event)
{
    DocState* doc = GetDocState();
    const QPoint local = event->position().toPoint();
    // Only moves with the left button held are handled.
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    // Box coordinates are mapped into the pane, where the table's points lie. ShortPoint takes the
    // vertical coordinate first.
    const QPoint p = box->mapToParent(local);
    const ShortPoint point{SaturateToShort(p.y()), SaturateToShort(p.x())};
    // Once rows or columns are being selected, every further move extends the selection while the
    // button is held.
    if (doc->EditMode == EditTableColumns || doc->EditMode == EditTableRows) {
        if (doc->ExtendTableSelection(point))
            RedrawEquationPane();
        return true;
    }
    // While the pointer stays inside the box, the move is left to the box's own text selection.
    if (box->rect().contains(local) || !doc->IsEditingTable())
        return false;
    doc->BeginTableSelection(point);
    return true;
}

bool DragTableEdge(DocState* doc, ShortPoint point)
{
    // Handles the move only while the document reports a table drag, and then acts on the current
    // line's table.
    if (!doc->IsTableDragging())
        return false;
    doc->Lines[doc->currentLine].table->DragDisplayRows(point);
    InvalidateEquationLayout();
    return true;
}
