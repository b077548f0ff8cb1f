/*
 * Works out where the formula editor's caret and selection lie, using the laid-out boxes of the
 * formula's nodes. GetCaretRects lays the formula out again and then narrows the current node's
 * box to fit the selection mode. GetCaretPoint, DrawSelectionHighlight and CaretRectToWindow all
 * start from that rectangle. Every rectangle's top lies height plus depth above the box's absolute
 * bottom. GetVariableRect briefly points the shared editor state at another node and then puts it
 * back.
 */
#include "editor/CaretGeometry.h"

#include "editor/EditedText.h"
#include "editor/EditorPredicates.h"
#include "editor/TypesetAtoms.h"
#include "editor/TypesetDriver.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"

#include <algorithm>
#include <cmath>

namespace {

FloatRect BoxRect(const FormulaNode* node)
{
    // GetNodeBoxRect writes nothing for a node without a box, so such a node yields this all-zero
    // rectangle.
    FloatRect r{0, 0, 0, 0};
    GetNodeBoxRect(node, r);
    return r;
}

FormulaNode* Child(const FormulaNode* node, int32_t i)
{
    // Any out-of-range index, including a negative caret or anchor, gives null, so callers can
    // test for it instead of reading past the children.
    return i >= 0 && i < node->childCount ? node->children[i] : nullptr;
}

void Unite(FloatRect& r, const FloatRect& other)
{
    r.top = std::min(r.top, other.top);
    r.left = std::min(r.left, other.left);
    r.bottom = std::max(r.bottom, other.bottom);
    r.right = std::max(r.right, other.right);
}

// A named function written sin²x: the first child of a power whose exponent
// stands after the name.
const FormulaNode* PowerOverFunctionName(const FormulaNode* node)
{
    const FormulaNode* power = node->parent;
    // Every condition must hold: a one-child named function, first of a two-child power that has a
    // box without the wide mark.
    if (!IsNamedFunctionKind(node->kind) || node->childCount != 1 || !power || power->kind != KindPower ||
        IndexInParent(node) != 0 || power->childCount != 2 || !power->Box() || power->Box()->wideMark)
        return nullptr;
    return power;
}

float PrefixWidth(FormulaNode* node, const std::u16string& text, int32_t n)
{
    UseNodeMetrics(node);
    // Counts beyond the text are cut to its length, for example 7 on a 5-character string measures
    // 5. A count of 0 or less gives width 0 without measuring. The node's metrics are set first so
    // the font matches.
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(text.size()));
    return n > 0 ? MeasureFormulaTextPrefix(text.c_str(), n) : 0;
}

void NodeSelectionExtra(const FormulaNode* node, const FloatRect& rect, FloatRect& extra)
{
    // The second highlight covers the exponent of sin²x, or the variable after a d or ∂ operator.
    // Its top is held to the main rectangle's top, and for the operator its right edge is also
    // held inside the main rectangle.
    const FormulaNode* power = PowerOverFunctionName(node);
    if (power) {
        extra = BoxRect(power->children[1]);
        extra.top = std::max(extra.top, rect.top);
        return;
    }
    const FormulaNode* application = node->parent;
    if ((node->kind == KindOpTotal || node->kind == KindOpPartial) && application &&
        application->kind == KindApplication && IndexInParent(node) == 0 && application->childCount == 2) {
        const FormulaNode* argument = application->children[1];
        if (argument->kind == KindVariable || argument->kind == KindSubscript) {
            extra = BoxRect(argument);
            extra.top = std::max(extra.top, rect.top);
            extra.right = std::min(extra.right, rect.right);
        }
    }
}

void CellBlockRect(const EditorState* state, FloatRect& rect)
{
    const FormulaNode* matrix = state->current;
    // Cells are numbered row by row across the column count stored in the payload. For example,
    // with 3 columns, caret 1 and anchor 5 give rows 0 to 1 and columns 1 to 2, so the block
    // covers cells 1, 2, 4 and 5.
    int32_t columns = matrix->payload.pair.high;
    if (matrix->kind != KindMatrix || columns <= 0)
        return;
    int32_t a = std::min(state->caret, state->anchor), b = std::max(state->caret, state->anchor);
    int32_t firstRow = std::min(a / columns, b / columns), lastRow = std::max(a / columns, b / columns);
    int32_t firstColumn = std::min(a % columns, b % columns), lastColumn = std::max(a % columns, b % columns);
    bool any = false;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            FormulaNode* cell = Child(matrix, row * columns + column);
            if (!cell)
                continue;
            FloatRect r = BoxRect(cell);
            // The first cell found replaces the rectangle, and later cells widen it. If no cells
            // are found, the matrix's own box stays.
            if (any)
                Unite(rect, r);
            else
                rect = r;
            any = true;
        }
    }
}

}  // namespace

void GetNodeBoxRect(const FormulaNode* node, FloatRect& out)
{
    if (!node || !node->Box())
        return;
    const LayoutBox& box = *node->Box();
    out.left = box.absoluteLeft;
    out.right = box.absoluteLeft + box.width;
    out.bottom = box.absoluteBottom;
    out.top = box.absoluteBottom - (box.height + box.depth);
}

void GetCaretRects(FloatRect& rect, FloatRect& extra)
{
    // Only extra is cleared here. If there is no state or node, rect keeps whatever the caller
    // passed in.
    extra = FloatRect{0, 0, 0, 0};
    EditorState* state = GetCurrentEditorState();
    if (!state || !state->current)
        return;
    // The formula is laid out first so that the absolute box positions read below are up to date.
    RelayoutFormula();
    FormulaNode* current = state->current;
    rect = BoxRect(current);
    int32_t lo = std::min(state->caret, state->anchor), hi = std::max(state->caret, state->anchor);
    switch (state->mode) {
    case SelectionNode:
        NodeSelectionExtra(current, rect, extra);
        break;
    case SelectionRun: {
        FormulaNode* first = Child(current, state->caret);
        FormulaNode* last = Child(current, state->anchor);
        if (!first || !last)
            break;
        // Here the caret names the first child and the anchor the last, not the lower and higher
        // index. A branch's run spans vertically, and any other node's run spans horizontally.
        if (current->kind == KindBranch) {
            rect.top = BoxRect(first).top;
            rect.bottom = BoxRect(last).bottom;
        } else {
            rect.left = BoxRect(first).left;
            rect.right = BoxRect(last).right;
        }
        break;
    }
    case SelectionGap:
        // The gap of a prefix node ends where its first child begins. For sin²x it also gives up
        // the exponent's width.
        if (SyntaxClassOf(current) == SyntaxClass::Prefix && current->childCount > 0) {
            rect.right = BoxRect(current->children[0]).left;
            if (const FormulaNode* power = PowerOverFunctionName(current))
                rect.right -= power->children[1]->Box() ? power->children[1]->Box()->width : 0;
        } else if (Child(current, state->caret) && Child(current, state->caret + 1)) {
            rect.left = BoxRect(current->children[state->caret]).right;
            rect.right = BoxRect(current->children[state->caret + 1]).left;
        }
        break;
    case SelectionCells:
        CellBlockRect(state, rect);
        break;
    case InText: {
        // Offsets are moved one place into the quoted form of the text before measuring.
        std::u16string shown = QuoteText(current->Text());
        float left = rect.left;
        rect.left = left + PrefixWidth(current, shown, lo + 1);
        rect.right = left + PrefixWidth(current, shown, hi + 1);
        break;
    }
    case InNumber:
    case InIdentifier: {
        EditedText text(current);
        float left = rect.left;
        rect.left = left + PrefixWidth(current, text.Text(), lo);
        rect.right = left + PrefixWidth(current, text.Text(), hi);
        break;
    }
    default:
        break;
    }
}

bool GetCaretPoint(float* x, float* bottom, float* top)
{
    EditorState* state = GetCurrentEditorState();
    if (!state || !state->current)
        return false;
    FloatRect rect{0, 0, 0, 0}, extra;
    GetCaretRects(rect, extra);
    switch (state->mode) {
    // The caret after a node sits one unit inside its right and bottom edges.
    case CaretAfter:
        *x = rect.right - 1;
        *bottom = rect.bottom - 1;
        break;
    case CaretBefore:
        *x = rect.left;
        *bottom = rect.bottom;
        break;
    case SelectionNode:
        *x = (rect.left + rect.right) / 2;
        *bottom = rect.bottom;
        break;
    case InText:
    case InNumber:
    case InIdentifier:
        // A range inside text has no single caret point.
        if (state->caret != state->anchor)
            return false;
        *x = rect.left;
        *bottom = rect.bottom;
        break;
    default:
        return false;
    }
    *top = rect.top;
    return true;
}

void DrawSelectionHighlight(PortDC* dc)
{
    EditorState* state = GetCurrentEditorState();
    // Nothing is drawn unless the state is active, a selection is visible and the layout is marked
    // valid.
    if (!state || !state->active || !HasVisibleSelection() || state->layoutValid != kLayoutValid)
        return;
    SetFormulaOrigin(state->originH, state->originV);
    FloatRect rect{0, 0, 0, 0}, extra;
    GetCaretRects(rect, extra);
    FillFormulaRoundRect(rect, false, dc);
    // The extra box is painted only when it has width, with its top raised to the main highlight's
    // top.
    if (extra.right != extra.left) {
        extra.top = rect.top;
        FillFormulaRoundRect(extra, true, dc);
    }
}

void CaretRectToWindow(ShortRect& out)
{
    FloatRect rect{0, 0, 0, 0}, extra;
    GetCaretRects(rect, extra);
    // SetShortRect takes top, left, bottom, right, and each is truncated and shifted by the
    // formula origin.
    SetShortRect(out, FormulaOriginY + TruncatePixel(rect.top), FormulaOriginX + TruncatePixel(rect.left),
                 FormulaOriginY + TruncatePixel(rect.bottom), FormulaOriginX + TruncatePixel(rect.right));
}

void GetSelectionRect(ShortRect& out)
{
    CaretRectToWindow(out);
}

void GetVariableRect(uint32_t code, ShortRect& out)
{
    EditorState* state = GetCurrentEditorState();
    if (!state || !state->current)
        return;
    FormulaNode* root = state->root ? state->root : FormulaRoot(state->current);
    // The first variable matching the code in preorder wins. If none matches, out is left
    // unchanged.
    for (FormulaNode* n = root; n; n = NextInPreorder(n)) {
        if (!IsVariable(n, code))
            continue;
        FormulaNode* current = state->current;
        int32_t mode = state->mode;
        // The node is selected for a moment so the normal caret-rectangle path measures it. Only
        // current and mode are changed and restored, since that path does not read the caret or
        // anchor.
        state->current = n;
        state->mode = SelectionNode;
        CaretRectToWindow(out);
        state->current = current;
        state->mode = mode;
        return;
    }
}
