/*
 * Tracks the current editor state and moves its selection. SetEditorSelection repeats
 * NormaliseOnce steps to settle a node and caret mode before storing them, and grouping, layout
 * invalidation and undo work from that stored selection. Each undo snapshot copies the whole
 * formula and records the selected node as a path of child indices from the root, so the selection
 * can be found again by walking that path. Snapshots own their copied trees until they are popped
 * or cleared, and the destructor clears them.
 */
#include "formula/EditorState.h"

#include "CoreUtilities/WideString.h"
#include "formula/CopyTree.h"
#include "formula/Definitions.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"

#include <algorithm>

namespace {

// Null until SetCurrentEditorState is called; every function that reads it returns without effect
// while it is null.
EditorState* currentState = nullptr;

// Consecutive commands from this range share one undo snapshot (see SaveUndoForEdit).
bool IsTermMoveCommand(int32_t command)
{
    return command >= 8448 && command <= 8457;
}

}  // namespace

uint8_t HidePlaceholderMark = 0;

EditorState::~EditorState()
{
    // Snapshots hold copied trees, so they are freed here and not left behind with the vector.
    ClearUndoSnapshots(this);
}

EditorState* GetCurrentEditorState()
{
    return currentState;
}

void SetCurrentEditorState(EditorState* state)
{
    currentState = state;
}

FormulaNode* FormulaRoot(FormulaNode* node)
{
    // Climbs parent links to the top; a null node stays null.
    while (node && node->parent)
        node = node->parent;
    return node;
}

SyntaxClass SyntaxClassOf(const FormulaNode* node)
{
    const NodeKindEntry* entry = node ? NodeKindEntryOf(node->kind) : nullptr;
    // Null nodes and kinds with no table entry count as leaves, so the caret rules never descend
    // into them.
    return entry ? entry->syntaxClass : SyntaxClass::Leaf;
}

bool IsCommandNameVariable(const FormulaNode* node)
{
    if (!node || node->kind != KindVariable)
        return false;
    // The backslash alone is a one-character name with its own code.
    if ((node->payload.code & 0xFFFF) == u'\\')
        return true;
    // Lower codes are not looked up; from kFirstRegistryCode up, the variable counts when its
    // registered name begins with a backslash.
    if ((node->payload.code & 0xFFFF) < kFirstRegistryCode)
        return false;
    const char16_t* name = SymbolName(node->payload.code);
    return name && name[0] == u'\\';
}

namespace {

bool IsNumber(const FormulaNode* node)
{
    return node && node->kind == KindNumber;
}

// One normalisation step; false when no rule applies.
bool NormaliseOnce(FormulaNode*& node, int32_t& mode)
{
    // A placeholder is always selected as a whole node, whatever mode was asked for, and
    // normalisation stops there.
    if (node->kind == KindPlaceholder) {
        mode = SelectionNode;
        return false;
    }
    SyntaxClass cls = SyntaxClassOf(node);
    FormulaNode* parent = node->parent;
    int32_t index = IndexInParent(node);
    // A root and a Σ or ∏ end at their right edge, not in their last slot
    // (an index, a bound).
    if (mode == CaretAfter && node->childCount > 0 && node->kind != KindSqrt && node->kind != KindSigma &&
        node->kind != KindCapitalPi && (cls == SyntaxClass::Infix || cls == SyntaxClass::Prefix)) {
        // After an infix or prefix node means after its last child, repeated down to a leaf; for
        // example, after a+b becomes after b.
        node = node->children[node->childCount - 1];
        return true;
    }
    if (mode == CaretBefore && node->childCount > 0 && node->kind != KindPrime && node->kind != KindHat &&
        (cls == SyntaxClass::Infix || cls == SyntaxClass::Postfix)) {
        // Before an infix or postfix node means before its first child, except that a prime or hat
        // stays whole.
        node = node->children[0];
        return true;
    }
    if (mode == CaretBefore && parent && index > 0) {
        FormulaNode* previous = parent->children[index - 1];
        // Two numbers side by side keep two places: before the second is not
        // after the first, or typing a digit there would join them.
        if ((parent->kind == KindProduct && (!IsNumber(node) || !IsNumber(previous))) ||
            (node->kind == KindMinus && parent->kind == KindSum)) {
            // Before a factor, or before a minus in a sum, becomes after the previous sibling, so
            // the position has one form; for example, before y in x·y becomes after x.
            node = previous;
            mode = CaretAfter;
            return true;
        }
    }
    if (mode == CaretBefore && parent && index == 0 &&
        (parent->kind == KindApplication || IsIndexedVariable(parent))) {
        // Before the first slot of an application or indexed variable becomes before the whole
        // node, e.g. before f in f(x) becomes before f(x).
        node = parent;
        return true;
    }
    if ((mode == CaretAfter || mode == CaretBefore) && parent && parent->kind == KindHat) {
        node = parent;
        return true;
    }
    if (mode == CaretBefore && node->kind == KindVariable && parent && parent->kind == KindPrime) {
        node = parent;
        return true;
    }
    return false;
}

}  // namespace

void SetEditorSelection(FormulaNode* node, int32_t mode)
{
    EditorState* state = GetCurrentEditorState();
    if (!state)
        return;
    if (node) {
        // Each rule moves down or up the tree and no rule undoes another, so
        // the loop ends; the guard only bounds a tree that is not well formed.
        for (int guard = 0; guard < 1 << 20 && NormaliseOnce(node, mode); ++guard) {
        }
    }
    state->current = node;
    state->mode = node && node->kind == KindPlaceholder ? SelectionNode : mode;
    if (state->mode == CaretAfter && IsCommandNameVariable(node)) {
        // The caret stays inside a command name until the closing backslash,
        // at its end (never beyond it).
        state->mode = InIdentifier;
        state->caret = state->anchor = static_cast<int32_t>(WideLength(SymbolName(node->payload.code)));
    }
}

void SelectNodeKeepMode(FormulaNode* node)
{
    if (EditorState* state = GetCurrentEditorState())
        SetEditorSelection(node, state->mode);
}

void GroupSelectedRange()
{
    EditorState* state = GetCurrentEditorState();
    if (!state || !state->current)
        return;
    FormulaNode* node = state->current;
    // Here anchor and caret are child indices of the selected node, in either order; anchor 3 with
    // caret 1 groups children 1 to 3.
    int32_t first = std::min(state->anchor, state->caret);
    int32_t last = std::max(state->anchor, state->caret);
    if (first < 0 || last >= node->childCount)
        return;
    uint32_t count = static_cast<uint32_t>(last - first + 1);
    // Grouping every child would only nest the node in a copy of itself, so the node is selected
    // instead.
    if (count == node->childCount) {
        SetEditorSelection(node, SelectionNode);
        return;
    }
    // The group takes the node's own kind, so part of a sum becomes a nested sum; the children are
    // moved into it, not copied.
    FormulaNode* group = MakeNode(node->kind, count);
    if (!group)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        group->children[i] = node->children[first + i];
        group->children[i]->parent = group;
    }
    node->children[first] = group;
    group->parent = node;
    // For example, with 5 children and the range 1 to 3, the group takes slot 1, child 4 moves to
    // slot 2, and the count drops to 3.
    uint32_t removed = count - 1;
    for (uint32_t i = static_cast<uint32_t>(last) + 1; i < node->childCount; ++i)
        node->children[i - removed] = node->children[i];
    ResizeChildArray(node, node->childCount - removed);
    SetEditorSelection(group, SelectionNode);
}

void InvalidateFormulaLayout()
{
    EditorState* state = GetCurrentEditorState();
    if (!state)
        return;
    state->layoutValid = 0;
    // Without a stored root, the root is found by climbing from the selection.
    FormulaNode* root = state->root ? state->root : FormulaRoot(state->current);
    if (!root)
        return;
    for (PreorderWalk walk(root); walk.Node(); walk.Next())
        walk.Node()->EnsureLayoutBox();
    if (LayoutBox* box = root->Box()) {
        box->height = 0;
        box->depth = 0;
        box->width = 0;
    }
}

std::vector<uint32_t> PathFromRoot(const FormulaNode* node)
{
    std::vector<uint32_t> path;
    // Indices are gathered from the node upward and then reversed; the second child of the root's
    // first child gives [0, 1], and the root itself gives an empty path.
    for (; node && node->parent; node = node->parent)
        path.push_back(static_cast<uint32_t>(IndexInParent(node)));
    std::reverse(path.begin(), path.end());
    return path;
}

FormulaNode* NodeAtPath(FormulaNode* root, const std::vector<uint32_t>& path)
{
    FormulaNode* node = root;
    for (uint32_t i : path) {
        // A path that no longer fits the tree gives null instead of reading past a child array.
        if (!node || i >= node->childCount)
            return nullptr;
        node = node->children[i];
    }
    return node;
}

void PushUndoSnapshot(EditorState* state)
{
    if (!state->current)
        return;
    EditorSnapshot snapshot;
    // The whole formula is copied, not just the selection, so undo restores edits anywhere in it.
    snapshot.formula = CopyTreeForEdit(FormulaRoot(state->current));
    snapshot.path = PathFromRoot(state->current);
    snapshot.mode = state->mode;
    snapshot.anchor = state->anchor;
    snapshot.caret = state->caret;
    state->undo.push_back(std::move(snapshot));
}

void ClearUndoSnapshots(EditorState* state)
{
    for (EditorSnapshot& snapshot : state->undo)
        FreeTree(snapshot.formula);
    state->undo.clear();
}

void SaveUndoForEdit(EditorState* state, int32_t command)
{
    // A run of consecutive term-move commands takes one snapshot at its first command, so one undo
    // reverts the whole run.
    bool sameRun = IsTermMoveCommand(command) && IsTermMoveCommand(state->previousCommand);
    state->previousCommand = command;
    if (!sameRun)
        PushUndoSnapshot(state);
}

bool UndoLastEdit(EditorState* state)
{
    if (state->undo.empty() || !state->current)
        return false;
    EditorSnapshot snapshot = std::move(state->undo.back());
    state->undo.pop_back();
    FormulaNode* root = FormulaRoot(state->current);
    ReplaceNode(snapshot.formula, root);
    state->current = NodeAtPath(root, snapshot.path);
    // If the recorded path no longer reaches a node, the root is selected instead.
    if (!state->current)
        state->current = root;
    state->mode = snapshot.mode;
    state->anchor = snapshot.anchor;
    state->caret = snapshot.caret;
    // Resetting previousCommand makes the next term-move command start a new snapshot instead of
    // joining the run before the undo.
    state->previousCommand = 0;
    return true;
}
