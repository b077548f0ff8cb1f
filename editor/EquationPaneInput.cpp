// What a press, a drag or a key in the equation pane means, decided by the
// position and the edit mode: a swatch, a formula to edit, a key for the
// editor, Backspace on an empty line, Ctrl+arrows between lines, and the
// hidden Ctrl+Shift keys.
#include "document/DocState.h"

#include "CoreUtilities/GraphWorkerPool.h"

#include "document/DocLine.h"
#include "document/DocumentHooks.h"
#include "document/PanelCellText.h"
#include "document/DocumentTask.h"
#include "drawing/ClipRegionSaver.h"
#include "editor/COndrelView.h"
#include "editor/ColorPalette.h"
#include "editor/EditorCommands.h"
#include "editor/FormulaChangeCheck.h"
#include "editor/EditorStateLife.h"
#include "editor/EquationPaneInput.h"
#include "editor/EquationViewServices.h"
#include "editor/TableEditing.h"
#include "editor/Typing.h"
#include "editor/FormulaMouse.h"
#include "editor/LineWrapping.h"
#include "editor/TypesetDriver.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/IsCaretMoveCommand.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"
#include "graphs2d/GraphSet.h"

#include <algorithm>

namespace {

constexpr uint32_t kBackspaceKey = 8;
constexpr uint32_t kRecomputeKey = 26;
// Hint codes that EditHintCode returns, where 0 means no hint. The caret-position codes come
// first, then the derivative, number and cell codes.
constexpr int32_t kHintEndOfExponent = 28;
constexpr int32_t kHintEndOfFraction = 29;
constexpr int32_t kHintProductLikeCall = 30;
constexpr int32_t kHintLettersForDerivative = 61;
constexpr int32_t kHintLongestNumber = 75;
constexpr int32_t kHintCellNotANumber = 76;
constexpr int32_t kHintRangeNotDrawable = 77;

bool IsLetterD(const FormulaNode* node)
{
    // This is null-tolerant, so a missing child simply fails the test. Only the low 16 bits of the
    // code are compared with 'd'.
    return node && node->kind == KindVariable && (node->payload.code & 0xFFFF) == 'd';
}

// dy/dx typed as letters: a fraction over d times something, with d at the
// front of its numerator or as the factor before it.
bool HasLettersForDerivative(const FormulaNode* root)
{
    // A null root holds no derivative.
    if (!root)
        return false;
    // The walk visits every node in preorder and only reads them. The const_cast is there because
    // the walker takes a non-const root.
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        const FormulaNode* f = walk.Node();
        // Only two-child fractions count; children[1] is the denominator.
        if (f->kind != KindFraction || f->childCount != 2)
            continue;
        const FormulaNode* below = f->children[1];
        // The denominator must be a product led by d, as the d·x in dy/dx.
        if (below->kind != KindProduct || !IsLetterD(below->children[0]))
            continue;
        const FormulaNode* above = f->children[0];
        // The numerator is a lone d or a product led by d: in dy/dx the numerator d·y passes.
        if (IsLetterD(above) || (above->kind == KindProduct && IsLetterD(above->children[0])))
            return true;
        // Here d is the factor just before the fraction inside a product, as d·(y/(d·x)). When
        // there is no product parent, i stays 0 and the test below is skipped.
        const FormulaNode* p = f->parent;
        int32_t i = p && p->kind == KindProduct ? IndexInParent(f) : 0;
        if (i > 0 && IsLetterD(p->children[i - 1]))
            return true;
    }
    return false;
}

// The press point stays until the next press: a drag extends a formula's
// selection only when the press lay inside it.
ShortPoint PressPoint{0, 0};

// Any member of the hook table may be unset, so every call goes through Call.
const DocumentHooks& Hooks()
{
    return GetDocumentHooks();
}

template <typename... Args>
void Call(void (*hook)(Args...), Args... args)
{
    // An unset hook does nothing. Args is deduced from both the hook type and the arguments, so
    // they must match exactly.
    if (hook)
        hook(args...);
}

WindowHandle PaneWindow()
{
    return GetEquationView();
}

// Empty means the root is a lone placeholder; a null root does not count as empty.
bool IsEmptyFormula(const EditorState* state)
{
    const FormulaNode* root = GetEditorRoot(state);
    return root && root->kind == KindPlaceholder;
}

// A graphs-off pause of the document's work before a line goes.
void StopDocumentWork(DocState* doc)
{
    // Analysis, the pending task and all graphs stop in this order, before OnKeyDown removes the
    // line.
    doc->StopAnalysis();
    CancelDocumentTask(doc);
    if (doc->Graphs)
        doc->Graphs->ClearAllGraphs();
}

// The caret stands after the last character of its node's text, or after
// the node.
bool CaretAtNodeEnd(const EditorState* state)
{
    const FormulaNode* node = state->current;
    switch (state->mode) {
    case CaretAfter:
        return true;
    case InNumber: {
        // An InNumber caret only counts with no selection (caret equals anchor) and a number
        // payload. For typed text "12", caret 2 counts and caret 1 does not.
        if (state->caret != state->anchor || !node->payload.number)
            return false;
        return state->caret >= static_cast<int32_t>(node->payload.number->TypedText().size());
    }
    default:
        return false;
    }
}

// A press in the range panel edits the cell under it; one in the value panel
// edits its cell, or with Ctrl makes its variable the slider's.
bool PressInPanels(DocState* doc, const PanePress& press)
{
    ShortRect panelsRect;
    // With no panels shown, the press falls through to the lines.
    if (!doc->GetPanelsRect(&panelsRect))
        return false;
    if (PointInShortRect(press.point, doc->panels.rangePanelRect)) {
        int32_t row = 0, side = 0;
        // A press off any cell still enters range editing, with row -1.
        const bool inCell = doc->RangeCellAt(press.point, &row, &side);
        BeginRangePanelEdit(doc, inCell ? row : -1, side, press.point, press.doubleClick);
        return true;
    }
    // Variables may be null, which counts as none.
    const int32_t variables = doc->Variables ? doc->Variables->count : 0;
    if (!PointInShortRect(press.point, doc->panels.valuePanelRect) || variables == 0 || !doc->IsGraphPaneShown())
        return false;
    const int32_t cell = doc->ValueCellAt(press.point);
    // Bit 1 of the modifiers is the Ctrl press the function comment describes.
    if (press.modifiers & 1) {
        // The slider's variable is a letter of one byte; another alphabet's
        // letter keeps its value cell.
        if (cell >= 0 && (*doc->Variables)[cell].key < 256) {
            // Only an edit of a value cell ends here; other edit modes stay as they are.
            if (doc->EditMode == EditValueCell)
                doc->EndEditing();
            // Keys below 256 fit the uint8_t whole.
            doc->SliderVariable = static_cast<uint8_t>((*doc->Variables)[cell].key);
            // Graphing stops and starts again so the graphs take the new slider variable.
            doc->StopGraphing();
            doc->BeginGraphing();
        }
    } else {
        // A plain press enters value-cell mode even off any cell (cell -1).
        doc->EndEditing();
        doc->EditMode = EditValueCell;
        if (cell >= 0)
            doc->BeginValueCellEdit(cell, press.point, press.doubleClick);
    }
    UpdateEquationCaret();
    // The press counts as taken even when a Ctrl press found no usable cell.
    return true;
}

}  // namespace

void BeginRangePanelEdit(DocState* doc, int32_t row, int32_t side, ShortPoint point, bool selectAll)
{
    // Any edit under way ends before the mode changes. Row -1 leaves EditRangeCell set with no
    // cell begun.
    doc->EndEditing();
    doc->EditMode = EditRangeCell;
    if (row >= 0)
        doc->BeginRangeCellEdit(row, side, point, selectAll);
    Call(Hooks().refreshAnimationControls);
    UpdateEquationCaret();
}

bool EditRangePanelByKeys(DocState* doc, bool forward)
{
    ShortRect shown;
    if (!doc->GetPanelsRect(&shown))
        return false;
    // Forward scans from row 0 upward; backward scans from the last row downward. The first used
    // row found wins. Forward takes side 0 and backward side 1.
    for (int32_t i = 0; i < kRangeRows; ++i)
        if (const int32_t row = forward ? i : kRangeRows - 1 - i; doc->panels.rangeRows[row].used) {
            BeginRangePanelEdit(doc, row, forward ? 0 : 1, ShortPoint{0, 0}, true);
            // The pane itself, not a text box it gave the keys to before.
            if (COndrelView* view = GetEquationView())
                view->setFocus(Qt::TabFocusReason);
            return true;
        }
    return false;
}

void LeaveRangePanelByKeys(DocState* doc, bool forward)
{
    doc->EndEditing();
    if (forward && doc->Lines.count > 0) {
        doc->currentLine = 0;
        doc->BeginEditingCurrentLine();
    }
    doc->RefreshEditState();
    Call(Hooks().refreshAnimationControls);
    UpdateEquationCaret();
}

FormulaRect FormulaRectOf(EditorState* state)
{
    // The state is made current and laid out so the height and width read back are its own; it
    // stays current afterwards. For origin (100, 45), height 20 and width 80, the rect spans v
    // 100–120 and h 45–125.
    MakeEditorStateCurrent(state, PaneWindow());
    RelayoutFormula();
    FormulaRect r;
    SetShortRect(r.rect, state->originV, state->originH, state->originV + static_cast<int32_t>(GetFormulaHeight()),
                 state->originH + static_cast<int32_t>(GetFormulaWidth()));
    return r;
}

int32_t EditHintCode(DocState* doc)
{
    if (doc->EditMode == EditRangeCell || doc->EditMode == EditValueCell) {
        static constexpr int32_t kHints[] = {0, kHintCellNotANumber, kHintRangeNotDrawable};
        // EditedCellRefusal indexes the table: 0 gives no hint, 1 the not-a-number hint, 2 the
        // not-drawable hint.
        return kHints[doc->EditedCellRefusal()];
    }
    if (doc->EditMode != EditFormula || doc->currentLine < 0 || doc->currentLine >= doc->Lines.count)
        return 0;
    EditorState* state = doc->CurrentFormula();
    if (!state || !state->current)
        return 0;
    // Digits typed on would be dropped without a word.
    if (NumberRefusesDigits(state))
        return kHintLongestNumber;
    if (CaretAtNodeEnd(state)) {
        // Up from the node while it ends its parent.
        const FormulaNode* node = state->current;
        // The walk climbs while the node is its parent's last child; one-child parents are passed
        // over. For the caret after 2 in x^(a+2): 2 ends the sum, the sum is the power's
        // children[1], so the result is 28. After the a, the walk breaks.
        for (const FormulaNode* parent = node->parent; parent; node = parent, parent = parent->parent) {
            if (parent->childCount < 2)
                continue;
            if (parent->kind == KindPower && parent->children[1] == node)
                return kHintEndOfExponent;
            if (parent->kind == KindFraction && parent->children[1] == node)
                return kHintEndOfFraction;
            if (parent->children[parent->childCount - 1] != node)
                break;
        }
    }
    const FormulaNode* root = GetEditorRoot(state);
    if (HasLettersForDerivative(root))
        return kHintLettersForDerivative;
    // For a two-sided equation, only the left side is tested for an f(x)-like product.
    if (root && root->kind == KindEquation && root->childCount == 2)
        root = root->children[0];
    return root && IsFOfXProduct(root) ? kHintProductLikeCall : 0;
}

void DocState::OnMouseDown(const PanePress& press)
{
    // The pending cell edit commits before anything else. The press point is recorded for every
    // press, panels included, so a later drag can test it.
    CommitPendingCellEdit();
    ClearEditHint();
    currentValueCell = -1;
    currentRangeRow = -1;
    PressPoint = press.point;
    if (PressInPanels(this, press))
        return;
    {
        ClipRegionSaver clip(equationPaneRect);
        // A press on a draggable selection starts a term drag (the third argument true) instead of
        // a new selection.
        if (EditMode == EditFormula && CanDragSelectedTerm() && PointInShortRect(press.point, GetSelectionRect())) {
            SetEquationPaneCursorFor(press.point, true);
            FormulaMouseDown(press.point, press.modifiers & 2, true, CurrentFormula(), press.doubleClick, PaneWindow());
            Call(Hooks().updateGraphPaneCursor);
            UpdateEquationCaret();
            return;
        }
        // Lines are tried top to bottom, and the first formula whose bottom lies at or below the
        // press takes it. With bottoms 120 and 180, a press at v 150 goes to the second line. A
        // press below the last formula reaches none.
        for (int32_t i = 0; i < Lines.count; ++i) {
            DocLine& line = Lines[i];
            if (line.kind == DocLineTable) {
                // A table line that takes the press ends the search.
                if (PressTableLine(this, i, press))
                    break;
                continue;
            }
            if (line.kind != DocLineEquation || !line.formula)
                continue;  // text blocks take their own presses
            ShortRect swatch;
            GetSwatchRect(&swatch, i, false);
            // When graphs are not drawn, every swatch shows; otherwise only lines with graphs have
            // one.
            bool swatchShown = !DrawGraph || (line.graphs && line.graphs->count > 0);
            if (swatchShown && PointInShortRect(press.point, swatch)) {
                const bool extended = Graphs && Graphs->Shows3DOr4DView() && Hooks().allSurfaceForms &&
                                      Hooks().allSurfaceForms(&line, this);
                // A picture line opens the palette with colour 0.
                OpenColorPalette(line.picture ? 0 : line.Color, extended, swatch.top, swatch.left, i);
                Call(Hooks().redrawEquationPane);
                Call(Hooks().updateGraphPaneCursor);
                UpdateEquationCaret();
                return;
            }
            FormulaRect formula = FormulaRectOf(line.formula);
            if (press.point.v > formula.rect.bottom)
                continue;
            // Moving to another line, or from another mode, ends the old edit first. With modifier
            // bit 2, the whole formula is selected and the caret set after it.
            if (i != currentLine || EditMode != EditFormula) {
                EndEditing();
                EditMode = EditFormula;
                currentLine = i;
                FocusEquationView();
                Call(Hooks().activateEditorState, line.formula, PaneWindow());
                if (press.modifiers & 2) {
                    CurrentEditorStateScope scope(line.formula);
                    SelectEntireFormula();
                    line.formula->mode = CaretAfter;
                }
            }
            ShortPoint pinned;
            // The press is pinned into the rect, so a press beside or above the formula still
            // lands in it.
            PinPointToRect(pinned, formula.rect, press.point);
            FormulaMouseDown(pinned, press.modifiers & 2, false, line.formula, press.doubleClick, PaneWindow());
            break;
        }
        Call(Hooks().updateGraphPaneCursor);
    }
    UpdateEquationCaret();
}

void DocState::OnContextPress(const PanePress& press, int32_t ownLine)
{
    ClearEditHint();
    // A negative ownLine means the caller named no line. A context press inside the current
    // formula's selection keeps that selection and does nothing else.
    if (EditMode == EditFormula && ownLine < 0) {
        EditorState* state = CurrentFormula();
        const bool selection = state && state->mode != CaretAfter && state->mode != CaretBefore &&
                               state->mode != SelectionGap;
        if (selection && PointInShortRect(press.point, FormulaRectOf(state).rect))
            return;
    }
    // A swatch opens no colours: the menu is for its line.
    for (int32_t i = 0; i < Lines.count && ownLine < 0; ++i) {
        ShortRect swatch;
        GetSwatchRect(&swatch, i, false);
        if (Lines[i].kind == DocLineEquation && PointInShortRect(press.point, swatch))
            ownLine = i;
    }
    if (ownLine >= 0) {
        EndEditing();
        currentLine = ownLine;
        BeginEditingCurrentLine();
    } else {
        // Otherwise the press acts as a full click, after which the whole formula is selected.
        OnMouseDown(press);
        OnMouseUp(press.point);
        if (EditMode == EditFormula && CurrentFormula())
            Call(Hooks().selectEntireFormula, CurrentFormula());
    }
    RefreshEditState();
    UpdateEquationCaret();
}

uint8_t DocState::OnMouseMove(ShortPoint point, WindowHandle)
{
    // While the palette is open, every move goes to it.
    if (paletteLine != 0)
        return TrackColorPalette(point) ? 1 : 0;
    switch (EditMode) {
    case EditFormula: {
        EditorState* state = currentLine >= 0 && currentLine < Lines.count ? CurrentFormula() : nullptr;
        if (!state)
            return 0;
        FormulaRect formula = FormulaRectOf(state);
        // A drag extends only when the press lay within the formula's vertical span (top
        // inclusive, bottom exclusive). The horizontal position is not checked.
        if (PressPoint.v < formula.rect.top || PressPoint.v >= formula.rect.bottom)
            return 0;
        ShortPoint pinned;
        PinPointToRect(pinned, formula.rect, point);
        // v fills the low 16 bits and h the high 16. v 120, h 300 gives 120 + 300·65536 =
        // 19660920.
        FormulaMouseDrag(static_cast<uint16_t>(pinned.v) | static_cast<uint32_t>(static_cast<uint16_t>(pinned.h)) << 16);
        return 1;
    }
    case EditValueCell:
        return DragSelectValueCell(point);
    case EditRangeCell:
        return DragSelectRangeCell(point);
    default:
        // Outside the edit modes, a table edge drag comes first, then table selection.
        if (DragTableEdge(this, point))
            return 1;
        return ExtendTableSelection(point) ? 1 : 0;
    }
}

void DocState::OnKeyDown(uint32_t ch, uint32_t ch2, uint32_t flags, WindowHandle view)
{
    // The hidden keys (Ctrl+Shift) turn views as well as lines: a look
    // around the views.
    const bool look = (flags & 3) == 3;
    // beginLook and endLook bracket only Ctrl+Shift presses. HandleHiddenShortcut also takes the
    // recompute key under any modifiers.
    if (look)
        Call(Hooks().beginLook);
    const bool hidden = HandleHiddenShortcut(flags, ch, ch2);
    if (look)
        Call(Hooks().endLook);
    if (hidden)
        return;
    CommitPendingCellEdit();
    // Table keys (Enter and Tab between cells, Backspace on an empty row)
    // join once tables are built.
    if ((flags & 3) == 1 && (ch == kKeyUp || ch == kKeyDown)) {
        int32_t next = currentLine + (ch == kKeyUp ? -1 : 1);
        if (next >= 0 && next < Lines.count) {
            EndEditing();
            currentLine = next;
            BeginEditingCurrentLine();
            ScrollEquationCaretIntoView();
        }
        UpdateEquationCaret();
        return;
    }
    // Any key flags with bit 1 set clear the document on Backspace. This includes Ctrl+Shift,
    // whose Backspace the hidden-key table passes on.
    if ((flags & 1) && ch == kBackspaceKey) {
        ClearDocument();
        UpdateEquationCaret();
        return;
    }
    switch (EditMode) {
    case EditFormula: {
        if (currentLine < 0 || currentLine >= Lines.count)
            break;
        EditorState* state = CurrentFormula();
        if (!state)
            break;
        DocLine& line = Lines[currentLine];
        // An empty formula's line goes only while another line remains, so the last line is never
        // removed this way.
        if (ch == kBackspaceKey && IsEmptyFormula(state) && Lines.count >= 2 && line.kind == DocLineEquation) {
            StopDocumentWork(this);
            RemoveCurrentLine();
            break;
        }
        // The check is taken before the key so Changed can compare after it.
        const FormulaChangeCheck formula(state);
        EditorCommandCode code = HandleEditorKey(ch, ch2, flags, state, view);
        if (!IsMathPaneShown() && (code != 0 || ch == ' '))
            Call(Hooks().requestPaneRefresh);
        if (code == 0)
            break;
        // The end of a name changes nothing the document computes.
        if (IsCaretMoveCommand(code) || code == kEndNameCommand || !formula.Changed())
            RefreshEditState();
        else
            RecomputeLine(currentLine);
        InvalidateEquationLayout();
        break;
    }
    case EditValueCell:
    case EditRangeCell:
        // With flag bit 1 the panel takes no key. Tab with bit 2 becomes a back-tab.
        if (!(flags & 1))
            OnPanelKey(ch == kPanelTab && (flags & 2) ? kPanelBackTab : static_cast<char16_t>(ch));
        break;
    default:
        // Text boxes take their own keys but Backspace in an empty box,
        // which removes the block; tables join once they are built.
        if (ch == kBackspaceKey && IsEditingTextBlock() && Lines.count >= 2)
            RemoveCurrentLine();
        break;
    }
    UpdateEquationCaret();
}

namespace {

// The edited equation becomes its first analysed statement, as Undo can
// take back.
void ReplaceByFirstStatement(DocState* doc)
{
    if (!doc->IsEditingEquation())
        return;
    const DocLine* line = doc->CurrentLine();
    EditorState* state = doc->CurrentFormula();
    // Nothing happens without a formula root and at least one analysed statement.
    if (!line || !state || !state->root || !line->statements || line->statements->count == 0)
        return;
    // A copy is taken so the line's statement list stays whole.
    FormulaNode* first = CopyTree((*line->statements)[0]);
    if (!first)
        return;
    // Undo is saved before the tree changes, so Undo restores the old formula.
    doc->SaveUndoForEdit();
    ReplaceNode(first, state->root);
    // The caret's node resets to the root and the layout is invalidated for the next relayout.
    state->current = state->root;
    state->layoutValid = 0;
    doc->BeginEditingCurrentLine();
    doc->Recompute();
}

}  // namespace

bool HandleHiddenShortcut(uint32_t flags, uint32_t ch, uint32_t ch2)
{
    DocState* doc = GetDocState();
    // The recompute key works under any modifiers.
    if (ch == kRecomputeKey) {
        doc->Recompute();
        return true;
    }
    if ((flags & 3) != 3)
        return false;
    // Shift is held, so letters arrive as capitals.
    uint32_t key = ch2 >= 'A' && ch2 <= 'Z' ? ch2 + 32 : ch2;
    switch (key) {
    case 'f':
        FrameRateMeterSwitch = !FrameRateMeterSwitch;
        InvalidateEquationPane();
        return true;
    case '6':
    case '7':
    case '8':
        if (doc->IsEditingEquation()) {
            DocLine* line = doc->CurrentLine();
            // Keys 6, 7 and 8 give modes 0, 1 and 2. Undo is saved only on a real change, but the
            // mode is always reapplied to the line's graphs.
            if (line->PlottingMode != key - '6') {
                doc->SaveUndoSnapshot();
                Call(Hooks().setDocModified, true);
            }
            line->PlottingMode = key - '6';
            if (doc->Graphs && line->graphs)
                for (int32_t graph : *line->graphs)
                    doc->Graphs->SetEquationOption(graph, 0, line->PlottingMode);
        }
        return true;
    case 'd':
        if (doc->IsEditingEquation()) {
            doc->SaveUndoSnapshot();
            DocLine* line = doc->CurrentLine();
            // XYType flips between the halves 0–3 and 4–7: 2 becomes 6, and 6 becomes 2.
            line->XYType += line->XYType < 4 ? 4 : -4;
            Call(Hooks().setDocModified, true);
            if (doc->Graphs && line->graphs)
                for (int32_t graph : *line->graphs)
                    doc->Graphs->SetEquationOption(graph, 13, line->XYType >= 4 ? 1 : 0);
        }
        return true;
    case '0':
    case '9':
        // No graph may be left with jobs on a worker that is being joined:
        // recomputing deletes every graph, cancelling and waiting for its jobs.
        doc->Recompute();
        // '0' passes 0 and '9' passes 1.
        RestartGraphWorkers(key == '0' ? 0 : 1);
        return true;
    case 'a':
    case 'x':
    case 'y':
    case 'z':
        // Only a GraphSet takes the view option; the key is used up either way. 'x', 'y' and 'z'
        // give 2, 3 and 4, and 'a' gives 17.
        if (auto* graphs = dynamic_cast<GraphSet*>(doc->Graphs))
            graphs->SetViewOption(key == 'a' ? 17 : static_cast<int32_t>(key - 'x') + 2, WhichBoth);
        return true;
    case 'g':
        doc->ToggleGraphPaper(2);
        return true;
    case 'r':
        // In a formula it is the square root the Math menu shows.
        if (doc->IsEditingEquation())
            return false;
        doc->TogglePaperBackground();
        return true;
    case 'v':
        ReplaceByFirstStatement(doc);
        return true;
    default:
        // Unhandled keys go back to OnKeyDown.
        return false;
    }
}
