/*
 * Routes the Edit menu's commands to whichever editor holds the keyboard focus. When the
 * document's EditMode is the formula mode or one of the two panel cell modes and the focus is
 * inside the frame, the equation pane view does the clipboard work. Otherwise the focused dialog
 * edit box gets the matching Qt slot, called by name through the meta-object system. After a
 * change the document is brought along: a formula clear recomputes and lays the pane out again, a
 * paste refreshes the document's picture flag, and Undo and Redo work on the document's own
 * history before the pane shows the result.
 */
#include "app/EditRouting.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/GraphPaneServices.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "editor/EditorCommands.h"
#include "editor/FormulaClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

constexpr int32_t kClearSelection = 8707;

// Edit boxes take cut, copy, paste, undo and selectAll as slots. A command
// that changes a text block's or a cell's text is recorded for Undo and
// marks the document, as its key does.
bool InvokeOnEditBox(const char* slot, bool changesText = false)
{
    // FocusedEditBox gives null unless the focus is a QLineEdit, QTextEdit or QPlainTextEdit, so
    // false here means no box took the command.
    QWidget* box = FocusedEditBox();
    if (!box)
        return false;
    // Only the program's own COurEdit records the edit, and it does so before the slot runs, while
    // the box still holds its old text.
    if (auto* own = dynamic_cast<COurEdit*>(box); own && changesText)
        own->RecordEdit();
    // invokeMethod returns false when the call could not be made, for instance when the box has no
    // slot of that name.
    return QMetaObject::invokeMethod(box, slot);
}

// A line edit answers for its selection directly; the two text edits answer through their cursor.
bool EditBoxHasSelection()
{
    QWidget* box = FocusedEditBox();
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->hasSelectedText();
    if (auto* text = qobject_cast<QTextEdit*>(box))
        return text->textCursor().hasSelection();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        return plain->textCursor().hasSelection();
    return false;
}

// Clear takes the selection away, as Delete does; the boxes' own clear()
// would empty them whatever was selected.
void ClearEditBoxSelection()
{
    // With no selection nothing is removed and nothing is recorded for Undo.
    if (!EditBoxHasSelection())
        return;
    QWidget* box = FocusedEditBox();
    if (auto* own = dynamic_cast<COurEdit*>(box))
        own->RecordEdit();
    // QLineEdit::del removes the selected text when there is a selection, which the check above
    // ensures.
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->del();
    else if (auto* text = qobject_cast<QTextEdit*>(box))
        text->textCursor().removeSelectedText();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        plain->textCursor().removeSelectedText();
}

// After the pane's own clear, the document recomputes and the pane lays out and repaints to match
// the shortened formula.
void AfterFormulaEdit(CMainFrame& frame)
{
    DocState* doc = GetDocState();
    doc->Recompute();
    if (COndrelView* view = frame.EquationView()) {
        view->RelayoutPane();
        view->update();
    }
}

// The equation pane cuts, copies and pastes formulas and the panels' cells.
COndrelView* PaneForClipboard(const CMainFrame& frame)
{
    const int32_t mode = GetDocState()->EditMode;
    const bool paneMode = mode == EditFormula || mode == EditValueCell || mode == EditRangeCell;
    // A focus in a separate dialog gives null even in a pane mode, so the dialog's box gets the
    // command instead.
    return paneMode && FocusIsInFrame(frame) ? frame.EquationView() : nullptr;
}

}  // namespace

bool FocusIsInFrame(const CMainFrame& frame)
{
    QWidget* focus = QApplication::focusWidget();
    // With no focus widget at all, the frame counts as focused.
    return !focus || focus == &frame || frame.isAncestorOf(focus);
}

QWidget* FocusedEditBox()
{
    QWidget* focus = QApplication::focusWidget();
    // Any other focused widget, a button for one, gives null.
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
        return focus;
    return nullptr;
}

void EditCut(CMainFrame& frame)
{
    if (COndrelView* view = PaneForClipboard(frame))
        view->Cut();
    else
        InvokeOnEditBox("cut", EditBoxHasSelection());
}

void EditCopy(CMainFrame& frame)
{
    DocState* doc = GetDocState();
    // The table modes come before the pane and only while the focus is in the frame.
    if ((doc->EditMode == EditTableColumns || doc->EditMode == EditTableRows) && FocusIsInFrame(frame)) {
        // Selected table rows or columns go out as TAB-separated lines.
        char* text = doc->CopyTableSelection();
        if (text)
            QApplication::clipboard()->setText(QString::fromUtf8(text));
        // The buffer is released once the clipboard holds its own QString copy.
        BudgetFree(text);
        return;
    }
    if (COndrelView* view = PaneForClipboard(frame))
        view->Copy();
    else
        InvokeOnEditBox("copy");
}

bool PasteClipboardPicture(CMainFrame& frame)
{
    DocState* doc = GetDocState();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // A formula or text on the clipboard beside the picture is pasted as such.
    if (doc->EditMode != EditFormula || !data || !data->hasImage() || ClipboardCanPaste())
        return false;
    PictureHandle picture = ImageToPicture(qvariant_cast<QImage>(data->imageData()));
    if (!picture)
        return false;
    const bool placed = doc->PastePicture(picture, nullptr);
    // The handle is freed right after the paste, whether or not the picture was placed.
    FreeGlobalHandle(picture);
    if (placed) {
        SetDocModified(true);
        if (CGraphView* graphs = frame.GraphView())
            graphs->update();
        if (COndrelView* view = frame.EquationView())
            view->update();
    }
    return placed;
}

void EditPaste(CMainFrame& frame)
{
    // A table gets the first try; true means it took the paste.
    if (FocusIsInFrame(frame) && PasteClipboardIntoTable(GetDocState()))
        return;
    if (COndrelView* view = PaneForClipboard(frame)) {
        // The picture is tried before the pane's own paste.
        if (!PasteClipboardPicture(frame))
            view->Paste();
    } else
        InvokeOnEditBox("paste");
    // Runs after the pane and box paths (not after a table paste), so the flag follows a picture
    // however it came in.
    GetDocState()->UpdateHasPictures();
}

void EditClear(CMainFrame& frame)
{
    if (!FocusIsInFrame(frame))
        return;
    // Outside formula mode only a box's selection is cleared.
    if (GetDocState()->EditMode != EditFormula) {
        ClearEditBoxSelection();
        return;
    }
    DoEditorCommand(kClearSelection);
    AfterFormulaEdit(frame);
}

namespace {

void ShowAfterUndo(CMainFrame& frame)
{
    if (COndrelView* view = frame.EquationView())
        view->ShowUndoneEdit();
}

}  // namespace

void EditUndo(CMainFrame& frame)
{
    if (!FocusIsInFrame(frame))
        return;
    GetDocState()->Undo();
    ShowAfterUndo(frame);
}

void EditRedo(CMainFrame& frame)
{
    if (!FocusIsInFrame(frame))
        return;
    DocState* doc = GetDocState();
    // With nothing to redo in the document, the focused box's own redo runs and is recorded as a
    // text change.
    if (!doc->CanRedo()) {
        // The box being edited holds its own edits.
        InvokeOnEditBox("redo", true);
        return;
    }
    doc->Redo();
    ShowAfterUndo(frame);
}

void EditSelectAll(CMainFrame& frame)
{
    if (!FocusIsInFrame(frame))
        return;
    DocState* doc = GetDocState();
    switch (doc->EditMode) {
    case EditFormula:
    case EditValueCell:
    case EditRangeCell:
        doc->SelectAllInField();
        if (COndrelView* view = frame.EquationView())
            view->update();
        break;
    // Select All in this mode goes to the focused box; the table modes and any other mode ignore
    // it.
    case EditTextOrCell:
        InvokeOnEditBox("selectAll");
        break;
    default:
        break;
    }
}
