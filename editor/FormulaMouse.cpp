/*
 * Turns presses, drags and releases in the equation pane into selections of the current editor
 * state. One file-scope record holds the press point, the last handled point, a dragged term's
 * rectangle and three flags. FormulaMouseDown must come first: it lays the formula out, converts
 * the pane point to formula coordinates and starts a click, a shift-extension, a double click or a
 * term drag. FormulaMouseDrag and ExtendSelectionToPoint then go through DragSelectTo, which
 * either moves caret and anchor within one atom or picks a structural selection from the common
 * ancestor of the two ends. FormulaMouseUp finishes through MouseSelectEnd.
 */
#include "editor/FormulaMouse.h"

#include "document/DocState.h"
#include "editor/CaretGeometry.h"
#include "editor/CaretMoves.h"
#include "editor/EditedText.h"
#include "editor/EditorCommands.h"
#include "editor/EditorStateLife.h"
#include "editor/EquationViewServices.h"
#include "editor/FormulaDrawingPort.h"
#include "editor/LineWrapping.h"
#include "editor/TypesetDriver.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// How far a dragged term must be pulled past the press point to move.
constexpr float kTermDragStep = 12.0f;
// Command codes a term drag passes to DoEditorCommand when the pointer has been pulled far enough
// left or right.
constexpr int32_t kMoveTermLeft = 8452;
constexpr int32_t kMoveTermRight = 8449;

struct MouseState {
    // The press in formula coordinates; a term move resets it to the pointer, so each further move
    // needs a fresh step of 12 units.
    float pressV = 0, pressH = 0;
    // The last point handled; DragSelectTo ignores a point within 1 unit of it on both axes.
    float lastV = 0, lastH = 0;
    // The selection's rectangle when a term drag starts, measured again after each move.
    FloatRect dragRect{0, 0, 0, 0};
    bool termDragActive = false;
    bool termMoved = false;
    // Set only by a plain single click, and read through ClickPlacedCaret.
    bool clickPlacedCaret = false;
};
// A single record serves whichever editor state is current, so it only holds together while one
// press is under way.
MouseState mouse;

EditorState* State()
{
    return GetCurrentEditorState();
}

FloatRect BoxOf(const FormulaNode* node)
{
    FloatRect r{0, 0, 0, 0};
    GetNodeBoxRect(node, r);
    return r;
}

// True when neither axis moved by more than by: (10, 5) from (9.5, 5) by 1 is true.
bool MovedAtMost(float v, float h, float fromV, float fromH, float by)
{
    return std::fabs(v - fromV) <= by && std::fabs(h - fromH) <= by;
}

// Pane point to formula coordinates.
void ToFormula(const EditorState* state, float& v, float& h)
{
    // The origin is removed before UnwrapPoint adjusts the point; v is vertical and h horizontal,
    // hence the swap into y and x.
    FloatPoint p{v - state->originV, h - state->originH};
    UnwrapPoint(p);
    v = p.y;
    h = p.x;
}

bool InRect(const FloatRect& r, float v, float h)
{
    // Points on the edges count as inside.
    return h >= r.left && h <= r.right && v >= r.top && v <= r.bottom;
}

// The selection's rectangle, laid out first.
FloatRect SelectionRect()
{
    FloatRect rect{0, 0, 0, 0}, extra;
    // Only the first of the two rectangles GetCaretRects fills is used.
    GetCaretRects(rect, extra);
    return rect;
}

// The string a click measures in: a text as displayed (with its quotation
// marks), a number's typed text, a name.
std::u16string DisplayedText(const FormulaNode* node)
{
    if (node->kind == KindText)
        return u"\"" + EditedText(node).Text() + u"\"";
    if (node->kind == KindNumber)
        return TypedNumberText(node);
    return EditedText(node).Text();
}

bool IsMultiLetterName(const FormulaNode* node)
{
    // A variable counts only when its edited text is a name.
    return node->kind == KindVariable && EditedText(node).IsName();
}

// Caret and anchor at the same position leave an empty selection inside the node.
void SetInside(EditorState* state, FormulaNode* node, int32_t mode, int32_t position)
{
    state->current = node;
    state->mode = mode;
    state->caret = state->anchor = position;
}

bool IsSignKind(int32_t kind)
{
    return kind == KindPlusOrMinus || kind == KindMinusOrPlus || kind == KindMinus;
}

// Within one atom: characters. True when the drag was handled.
bool DragInsideAtom(EditorState* state, FormulaNode* a, FormulaNode* s, float h)
{
    // Characters are selected only when the drag starts and ends in the current node; any other
    // pair goes to SelectStructurally.
    if (a != s || a != state->current)
        return false;
    if (state->mode == InText && a->kind == KindText) {
        int32_t length = EditedText(a).Length();
        std::u16string shown = DisplayedText(a);
        // The displayed string starts with a quotation mark, so the index is one past the
        // character index: a point just after the first letter gives 2 and an anchor of 1.
        state->anchor = std::clamp(CharIndexAt(a, h, shown.c_str()) - 1, 0, length);
        return true;
    }
    if (state->mode == InIdentifier && IsMultiLetterName(a)) {
        std::u16string name = DisplayedText(a);
        state->anchor = std::clamp(CharIndexAt(a, h, name.c_str()), 0, static_cast<int32_t>(name.size()));
        return true;
    }
    // A number that is not finite has no typed digits to select.
    if (a->kind != KindNumber || !a->payload.number || !std::isfinite(a->payload.number->value))
        return false;
    std::u16string text = DisplayedText(a);
    int32_t length = static_cast<int32_t>(text.size());
    // A caret beside the number moves inside it at the matching end, so the drag has a fixed end
    // to stretch from.
    if (state->mode == CaretBefore)
        SetInside(state, a, InNumber, 0);
    else if (state->mode == CaretAfter)
        SetInside(state, a, InNumber, length);
    else if (state->mode != InNumber)
        return false;
    state->anchor = std::clamp(CharIndexAt(a, h, text.c_str()), 0, length);
    int32_t lo = std::min(state->caret, state->anchor), hi = std::max(state->caret, state->anchor);
    // Covering every digit becomes a selection of the whole number; for "3.14" (length 4), caret 0
    // and anchor 4 select the node, while both at 4 become a caret after it.
    if (lo == 0 && hi == length && length > 0)
        SetEditorSelection(a, SelectionNode);
    else if (state->caret == length && state->anchor == length)
        SetEditorSelection(a, CaretAfter);
    return true;
}

bool BothInGap(const FormulaNode* node, int32_t i, float v, float h)
{
    // Both the press and the current point must lie horizontally between the two operands and
    // vertically within the whole node.
    FloatRect left = BoxOf(node->children[i]);
    FloatRect right = BoxOf(node->children[i + 1]);
    FloatRect whole = BoxOf(node);
    auto inGap = [&](float pv, float ph) {
        return ph >= left.right && ph <= right.left && pv >= whole.top && pv <= whole.bottom;
    };
    return inGap(mouse.pressV, mouse.pressH) && inGap(v, h);
}

void SelectStructurally(EditorState* state, FormulaNode* a, FormulaNode* s, float v, float h)
{
    FormulaNode* p = CommonAncestor(a, s);
    if (!p)
        return;
    // Matrix children run row by row, with the column count in payload.pair.high. With 3 columns,
    // children 2 and 4 are (row 0, column 2) and (row 1, column 1), so the cell rectangle runs
    // from caret 1 to anchor 5.
    if (p != a && p != s && p->kind == KindMatrix) {
        int32_t columns = p->payload.pair.high;
        int32_t i = ChildIndexToward(a, p), j = ChildIndexToward(s, p);
        if (columns <= 0 || i < 0 || j < 0)
            return;
        int32_t r0 = std::min(i / columns, j / columns), r1 = std::max(i / columns, j / columns);
        int32_t c0 = std::min(i % columns, j % columns), c1 = std::max(i % columns, j % columns);
        state->current = p;
        state->mode = SelectionCells;
        state->caret = r0 * columns + c0;
        state->anchor = r1 * columns + c1;
        return;
    }
    // In a row, adjacent operands with both points in the gap between them select the operator;
    // products, branches and a sum whose second operand is a sign are excluded. All operands
    // select the node, and any other span becomes a run from i to j.
    if (p != a && p != s && SyntaxClassOf(p) == SyntaxClass::Infix) {
        int32_t i = ChildIndexToward(a, p), j = ChildIndexToward(s, p);
        if (i > j)
            std::swap(i, j);
        if (i < 0)
            return;
        bool operatorOnly = j == i + 1 && p->kind != KindProduct && p->kind != KindBranch &&
                            !(p->kind == KindSum && IsSignKind(p->children[j]->kind)) && BothInGap(p, i, v, h);
        if (operatorOnly) {
            state->current = p;
            state->mode = SelectionGap;
            state->caret = state->anchor = i;
        } else if (i == 0 && j == p->childCount - 1) {
            SetEditorSelection(p, SelectionNode);
        } else {
            state->current = p;
            state->mode = SelectionRun;
            state->caret = i;
            state->anchor = j;
        }
        return;
    }
    // When the ancestor is itself an operand of a row, a dot or a cross product, and the press and
    // the current point fall in the same gap of that parent, the operator gap is selected.
    // Products and a minus ancestor are excluded.
    FormulaNode* t = p->parent;
    if (t && t->kind != KindProduct && (SyntaxClassOf(t) == SyntaxClass::Infix || t->kind == KindDot ||
                                        t->kind == KindCross) &&
        p->kind != KindMinus) {
        int32_t gap = GapIndexAt(t, mouse.pressV, mouse.pressH);
        if (gap >= 0 && gap == GapIndexAt(t, v, h)) {
            state->current = t;
            state->mode = SelectionGap;
            state->caret = state->anchor = gap;
            return;
        }
    }
    // Inside a one-argument prefix node, both points left of the argument select the operator as
    // gap 0; total and partial derivative operators are excluded.
    if (a == s && SyntaxClassOf(p) == SyntaxClass::Prefix && p->childCount == 1 && p->kind != KindOpTotal &&
        p->kind != KindOpPartial) {
        float argumentLeft = BoxOf(p->children[0]).left;
        if (mouse.pressH < argumentLeft && h < argumentLeft) {
            state->current = p;
            state->mode = SelectionGap;
            state->caret = state->anchor = 0;
            return;
        }
    }
    SetEditorSelection(p, SelectionNode);
}

// A drag of the selected term: a move each time the pointer is pulled 12
// units past the press point, out of the term's rectangle.
bool TermDragStep(float v, float h)
{
    // Jitter of 1 unit or less neither moves the term nor updates the last point.
    if (MovedAtMost(v, h, mouse.lastV, mouse.lastH, 1))
        return false;
    int32_t code = 0;
    // The pointer must both leave the term's rectangle and pass 12 units beyond the press. With
    // the press at 50 and the rectangle's left edge at 40, a point at 39 does nothing and 37 moves
    // the term left.
    if (h < mouse.dragRect.left && h < mouse.pressH - kTermDragStep)
        code = kMoveTermLeft;
    else if (h > mouse.dragRect.right && h > mouse.pressH + kTermDragStep)
        code = kMoveTermRight;
    if (!code) {
        mouse.lastV = v;
        mouse.lastH = h;
        return false;
    }
    // The relayout lets SelectionRect measure the term where the command put it.
    DoEditorCommand(code);
    RelayoutFormula();
    mouse.pressV = mouse.lastV = v;
    mouse.pressH = mouse.lastH = h;
    mouse.dragRect = SelectionRect();
    return true;
}

void MouseSelectStart(float v, float h, bool extend, bool doubleClick, bool dragAllowed)
{
    EditorState* state = State();
    mouse.clickPlacedCaret = false;
    mouse.termMoved = false;
    ResetCommandRepeat();
    mouse.pressV = mouse.lastV = v;
    mouse.pressH = mouse.lastH = h;
    FloatRect selection = SelectionRect();
    // Shift extends from the current node. For a run, a click right of the run's left edge keeps
    // the lower index as the anchor, and any other click keeps the higher one.
    if (extend) {
        FormulaNode* anchor = state->current;
        if (state->mode == SelectionRun) {
            int32_t far = selection.left < h ? std::min(state->caret, state->anchor) : std::max(state->caret, state->anchor);
            if (far >= 0 && far < state->current->childCount)
                anchor = state->current->children[far];
        }
        // The 2-unit offset gets the press point past DragSelectTo's jitter filter.
        mouse.lastH += 2;
        DragSelectTo(v, h, anchor);
        return;
    }
    // A press inside a draggable selected term starts a term drag and places no caret.
    if (dragAllowed && CanDragSelectedTerm() && InRect(selection, v, h)) {
        mouse.dragRect = selection;
        mouse.termDragActive = true;
        return;
    }
    FormulaNode* hit = PlaceCaretAtPoint(v, h);
    // A double click on a node with children acts as a drag 2 units to the right, anchored at that
    // node, so SelectStructurally chooses the selection. The last point is set 3 units left so the
    // filter lets the drag through. A node without children is simply selected whole.
    if (doubleClick) {
        if (hit && hit->childCount > 0 && hit->kind != KindText) {
            mouse.lastH = h - 3;
            mouse.pressV = v;
            DragSelectTo(v, h + 2, hit);
        } else if (hit) {
            SetEditorSelection(hit, SelectionNode);
        }
        return;
    }
    mouse.clickPlacedCaret = true;
    DragSelectTo(v, h, hit);
}

}  // namespace

bool IsTermDragActive()
{
    return mouse.termDragActive;
}

bool TermMovedInDrag()
{
    return mouse.termMoved;
}

bool ClickPlacedCaret()
{
    return mouse.clickPlacedCaret;
}

bool PointInNodeBox(const FormulaNode* node, float v, float h)
{
    // A node without a laid-out box never contains a point.
    if (!node || !node->Box())
        return false;
    return InRect(BoxOf(node), v, h);
}

FormulaNode* HitNode(float v, float h)
{
    EditorState* state = State();
    // The search starts at the formula's root, and a point outside the root returns the root
    // itself.
    FormulaNode* node = state ? (state->root ? state->root : FormulaRoot(state->current)) : nullptr;
    if (!node || !PointInNodeBox(node, v, h))
        return node;
    // Children are tried from the last one, so a later child wins where boxes overlap. Text is
    // never entered, and the guard caps the descent at 2^20 steps.
    for (int guard = 0; guard < 1 << 20; ++guard) {
        FormulaNode* inside = nullptr;
        if (node->kind != KindText) {
            for (int32_t i = node->childCount - 1; i >= 0 && !inside; --i) {
                if (PointInNodeBox(node->children[i], v, h))
                    inside = node->children[i];
            }
        }
        if (inside) {
            node = inside;
            continue;
        }
        // With no child under the point, a row picks an operand. A point left of an operand
        // returns that operand; between two operands the midpoint of the gap decides: right edge
        // 20 and next left edge 30 give the left operand at 24 and the right one at 26.
        if (SyntaxClassOf(node) != SyntaxClass::Infix || node->childCount == 0)
            return node;
        // Between the operands of a row: the nearer one.
        for (int32_t i = 0; i + 1 < node->childCount; ++i) {
            FloatRect here = BoxOf(node->children[i]);
            FloatRect next = BoxOf(node->children[i + 1]);
            if (here.left > h)
                return node->children[i];
            if (h < next.right)
                return h <= (here.right + next.left) / 2 ? node->children[i] : node->children[i + 1];
        }
        return node;
    }
    return node;
}

int32_t CharIndexAt(FormulaNode* node, float x, const char16_t* text)
{
    // The node's metrics are applied before x is measured from the node's left edge.
    UseNodeMetrics(node);
    return TextCaretIndexAtX(text, x - BoxOf(node).left);
}

int32_t GapIndexAt(const FormulaNode* node, float v, float h)
{
    (void)v;
    // This is the first gap whose horizontal span, edges included, holds h; v plays no part, and
    // -1 means none.
    for (int32_t i = 0; i + 1 < node->childCount; ++i) {
        if (h >= BoxOf(node->children[i]).right && h <= BoxOf(node->children[i + 1]).left)
            return i;
    }
    return -1;
}

FormulaNode* CommonAncestor(FormulaNode* a, FormulaNode* b)
{
    // This is the nearest ancestor of a that also lies above b (either node counts as its own
    // ancestor), found by walking b's chain for each step up from a; null when the trees differ.
    for (FormulaNode* x = a; x; x = x->parent) {
        for (FormulaNode* y = b; y; y = y->parent) {
            if (x == y)
                return x;
        }
    }
    return nullptr;
}

int32_t ChildIndexToward(const FormulaNode* node, const FormulaNode* ancestor)
{
    // This is the index of the ancestor's child on the path up from node; -1 when the ancestor is
    // not strictly above node.
    for (const FormulaNode* n = node; n; n = n->parent) {
        if (n->parent == ancestor)
            return IndexInParent(n);
    }
    return -1;
}

FormulaNode* PlaceCaretAtPoint(float v, float h)
{
    EditorState* state = State();
    FormulaNode* q = HitNode(v, h);
    if (!q)
        return nullptr;
    // A placeholder is always selected whole.
    if (q->kind == KindPlaceholder) {
        SetEditorSelection(q, SelectionNode);
        return q;
    }
    FloatRect box = BoxOf(q);
    // The left half of the box puts the caret before the node and the right half after it. A named
    // function whose single argument starts right of the point puts it before the argument
    // instead.
    if (h <= box.left + (box.right - box.left) / 2) {
        state->current = q;
        state->mode = CaretBefore;
    } else if (IsNamedFunctionKind(q->kind) && q->childCount == 1 && BoxOf(q->children[0]).left > h) {
        SetEditorSelection(q->children[0], CaretBefore);
    } else {
        SetEditorSelection(q, CaretAfter);
    }
    if (q->kind == KindText) {
        std::u16string shown = DisplayedText(q);
        int32_t length = EditedText(q).Length();
        // The 1 subtracted accounts for the opening quotation mark: below 0 the point is over that
        // mark, and beyond the length it is past the closing one.
        int32_t b = CharIndexAt(q, h, shown.c_str()) - 1;
        if (b < 0)
            SetEditorSelection(q, CaretBefore);
        else if (b > length)
            SetEditorSelection(q, CaretAfter);
        else
            SetInside(state, q, InText, b);
    } else if (q->kind == KindNumber && q->payload.number && std::isfinite(q->payload.number->value) &&
               TypedNumberText(q).size() > 1) {
        std::u16string text = DisplayedText(q);
        int32_t d = CharIndexAt(q, h, text.c_str());
        if (d <= 0)
            SetEditorSelection(q, CaretBefore);
        else if (d >= static_cast<int32_t>(text.size()))
            SetEditorSelection(q, CaretAfter);
        else
            SetInside(state, q, InNumber, d);
    } else if (IsMultiLetterName(q)) {
        std::u16string name = DisplayedText(q);
        int32_t length = static_cast<int32_t>(name.size());
        int32_t c = CharIndexAt(q, h, name.c_str());
        if (c <= 0) {
            state->current = q;
            state->mode = CaretBefore;
        } else if (c < length) {
            SetInside(state, q, InIdentifier, c);
        } else if (name[0] == u'\\') {
            // Inside a command name still being typed, never past its end.
            SetInside(state, q, InIdentifier, length);
        } else {
            SetEditorSelection(q, CaretAfter);
        }
    }
    return q;
}

namespace {

// The leaf a drag's end stands at: a point between the operands of a row
// hits the nearer operand as a whole, and the drag covers only its edge
// there, so the hit goes on down that edge to the leaf.
FormulaNode* DraggedOverNode(float v, float h)
{
    // While the point lies outside the hit node's box, the walk steps to the first or the last
    // child on that side until it reaches a leaf, a text or a box that spans the point.
    FormulaNode* node = HitNode(v, h);
    while (node && node->childCount > 0 && node->kind != KindText && !PointInNodeBox(node, v, h)) {
        const FloatRect box = BoxOf(node);
        if (h < box.left)
            node = node->children[0];
        else if (h > box.right)
            node = node->children[node->childCount - 1];
        else
            break;
    }
    return node;
}

}  // namespace

void DragSelectTo(float v, float h, FormulaNode* anchorNode)
{
    EditorState* state = State();
    // Points within 1 unit of the last handled point are dropped before any other work.
    if (!state || !state->current || MovedAtMost(v, h, mouse.lastV, mouse.lastH, 1))
        return;
    if (mouse.termDragActive) {
        if (TermDragStep(v, h))
            mouse.termMoved = true;
        return;
    }
    // Without a given anchor, the node under the press point is the fixed end.
    FormulaNode* a = anchorNode ? anchorNode : DraggedOverNode(mouse.pressV, mouse.pressH);
    FormulaNode* s = DraggedOverNode(v, h);
    if (a && s && !DragInsideAtom(state, a, s, h))
        SelectStructurally(state, a, s, v, h);
    // The last point is recorded only after a selection drag; a term drag keeps its own in
    // TermDragStep.
    mouse.lastV = v;
    mouse.lastH = h;
}

void ExtendSelectionToPoint(float x, float y)
{
    EditorState* state = State();
    if (!state || !state->current)
        return;
    // As in a shift-click, a run is anchored at the end away from the point.
    FormulaNode* anchor = state->current;
    if (state->mode == SelectionRun) {
        FloatRect run = SelectionRect();
        int32_t far = run.left < x ? std::min(state->caret, state->anchor) : std::max(state->caret, state->anchor);
        if (far >= 0 && far < anchor->childCount)
            anchor = anchor->children[far];
    }
    FloatRect box = BoxOf(anchor);
    // The press point becomes the anchor's centre, so the gap tests in SelectStructurally see the
    // drag as starting there.
    mouse.pressV = (box.top + box.bottom) / 2;
    mouse.pressH = (box.left + box.right) / 2;
    // A keyboard step is never too small to count.
    mouse.lastV = mouse.lastH = -1e9f;
    mouse.termDragActive = false;
    // Arguments come as x, y, but DragSelectTo takes the vertical coordinate first.
    DragSelectTo(y, x, anchor);
}

void FormulaMouseDown(ShortPoint point, bool extend, bool dragAllowed, EditorState* state, bool doubleClick,
                      WindowHandle window)
{
    if (!state)
        return;
    // The layout runs before the hit test so that node boxes match what the pane shows.
    ForgetSelectionSteps();
    ActivateEditorState(state, window);
    RelayoutFormula();
    float v = point.v, h = point.h;
    ToFormula(state, v, h);
    // The pane's caret follows the selection once the mouse is released.
    state->editedSinceCaretMove = 0;
    MouseSelectStart(v, h, extend, doubleClick, dragAllowed);
}

void FormulaMouseDrag(uint32_t point)
{
    EditorState* state = State();
    if (!state)
        return;
    // The point is packed with the signed vertical coordinate in the low 16 bits and the
    // horizontal one in the high 16; 0xFFFE0005 gives v 5 and h -2.
    float v = static_cast<int16_t>(point & 0xFFFF);
    float h = static_cast<int16_t>(point >> 16);
    ToFormula(state, v, h);
    DragSelectTo(v, h, nullptr);
}

void FormulaMouseUp()
{
    MouseSelectEnd();
}

void MouseSelectEnd()
{
    EditorState* state = State();
    bool wasTermDrag = mouse.termDragActive;
    // The flag is cleared before the state check, so a release always ends a term drag.
    mouse.termDragActive = false;
    if (!state || !state->current)
        return;
    // A term drag that never moved was a click on the selection and places the caret at the press;
    // a moved term has the document recomputed.
    if (wasTermDrag) {
        if (!mouse.termMoved)
            PlaceCaretAtPoint(mouse.pressV, mouse.pressH);
        else if (state->document)
            state->document->Recompute();
    }
    // Applying the selection again passes it through SetEditorSelection, whatever the drag set
    // directly.
    SetEditorSelection(state->current, state->mode);
}
