/*
 * Lays out and draws the current editor state's formula. PrepareTypesetting sets the display
 * digits, fills the one shared size table and stores the window and document in the state.
 * RelayoutFormula then runs the passes in a fixed order: numbers split, parentheses inserted,
 * boxes made, script levels set, table names marked, the tree measured bottom-up, boxes placed
 * top-down and lines broken. Each node is measured and drawn with the metrics of its own script
 * level, set by StartNode. The layout counter stamps every finished layout, and a formula away
 * from the view can give its boxes back while keeping its size.
 */
#include "editor/TypesetDriver.h"

#include "document/DocState.h"
#include "editor/FormulaDrawingPort.h"
#include "editor/LineWrapping.h"
#include "editor/TypesetHandlers.h"
#include "editor/TypesetLayout.h"
#include "editor/TypesetMetrics.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/ScriptSizeTable.h"
#include "formula/TreeWalk.h"
#include "platform/NumberText.h"

#include <algorithm>

namespace {

// Significant digits a document may ask for: more than a double holds say
// nothing, and fewer than one is no number.
constexpr int32_t kMostDigits = 17;

// The sizes PrepareTypesetting fills for the state being laid out.
ScriptSizeTable PreparedSizes = DefaultScriptSizeTable;

// Counts finished relayouts over every formula; each one is incremented and copied into its
// state's layoutStamp.
uint64_t LayoutsDone = 0;

void StartNode(FormulaNode* node)
{
    // Each node is set at the font size of its own script level, and the style is cleared so a
    // style one handler set does not carry into the next node.
    SetTypesetMetrics(ScriptLevelSize(BoxOf(node).scriptLevel));
    ClearTypesetStyle();
}

}  // namespace

void UseNodeMetrics(FormulaNode* node)
{
    StartNode(node);
}

namespace {

float CurrentWrapWidth()
{
    const EditorState* state = GetCurrentEditorState();
    // With no current state there is no pane to wrap to, so kNoWrapWidth is used.
    return state ? state->wrapWidth : kNoWrapWidth;
}

// The node, too wide for the wrap width, and every ancestor.
void MarkWide(FormulaNode* node)
{
    // The loop stops at the root, whose parent is null.
    for (; node; node = node->parent)
        BoxOf(node).wideMark = 1;
}

}  // namespace

void PrepareTypesetting(WindowHandle window, DocState* doc)
{
    if (!doc)
        doc = GetDocState();
    // Out-of-range settings are pulled in: 0 digits becomes 1, and 20 becomes 17.
    DisplayDigits = std::clamp<int32_t>(doc->SignificantDigits, 1, kMostDigits);
    EditorState* state = GetCurrentEditorState();
    // A positive table font size (a table header) takes the place of the document's size.
    float base = state && state->tableFontSize > 0 ? state->tableFontSize : doc->FontSizes;
    FillScriptSizeTable(PreparedSizes, base);
    SetFormulaTypeface(doc->FontName);
    if (state) {
        // Every state points at the same file-level table, which is refilled on each call, so a
        // state must be prepared again before it is laid out.
        state->sizeTable = &PreparedSizes;
        state->window = window;
        state->document = doc;
    }
}

uint64_t FormulaLayoutsDone()
{
    return LayoutsDone;
}

void RelayoutFormula()
{
    EditorState* state = GetCurrentEditorState();
    if (!state)
        return;
    // A kLayoutSizeOnly state fails this test and is laid out again in full.
    if (state->layoutValid == kLayoutValid && state->wrapWidth == state->lastWrapWidth)
        return;
    FormulaNode* root = CurrentFormulaRoot();
    if (!root)
        return;
    CurrentScriptSizeTable = state->sizeTable ? state->sizeTable : &DefaultScriptSizeTable;
    // The passes that rewrite the tree come first, because later passes size its nodes. Boxes are
    // ensured before levels and measuring: BoxOf on a boxless node writes into a scratch box, and
    // those values would be lost.
    SplitLongNumbers(root);
    InsertNeededParentheses(root);
    EnsureLayoutBoxes(root);
    AssignScriptLevels(root);
    MarkTableFunctionNames(root, state->document, state->tableFontSize != 0);
    MeasureFormulaFitted(root);
    // Placing reads the relative offsets the handlers set while measuring, so it must follow it.
    PositionFormula();
    ComputeLineBreaks();
    state->layoutValid = kLayoutValid;
    state->layoutStamp = ++LayoutsDone;
    state->lastWrapWidth = state->wrapWidth;
}

void MeasureFormula(FormulaNode* root)
{
    if (!root)
        return;
    float wrapWidth = CurrentWrapWidth();
    // Post-order visits children before their parent, so a parent's handler can read the widths
    // and extents its children already have.
    for (PostorderWalk walk(root); walk.Node(); walk.Next()) {
        FormulaNode* node = walk.Node();
        StartNode(node);
        TypesetHandlerOf(node)(node, kMeasurePhase, nullptr);
        LayoutBox& box = BoxOf(node);
        if (!box.wideMark && wrapWidth < box.width)
            MarkWide(node);
    }
    // The root was measured last, so the metrics are still its own.
    const LayoutBox& box = BoxOf(root);
    if (EditorState* state = GetCurrentEditorState())
        state->baselineOffset = box.depth - (box.atomFlag ? 0 : AxisHeight(Typeset.size));
}

void MeasureFormulaFitted(FormulaNode* root)
{
    MeasureFormula(root);
    // RaisesLevel keeps a wide power's exponent at its base's level. Levels are assigned again and
    // the tree measured again, so a root at level 2 gets a level-2 exponent rather than a level-3
    // one.
    if (root && BoxOf(root).wideMark) {
        AssignScriptLevels(root);
        MeasureFormula(root);
    }
}

void PositionFormula()
{
    FormulaNode* root = CurrentFormulaRoot();
    if (!root)
        return;
    // Pre-order sets a parent's absolute position before its children read it.
    for (PreorderWalk walk(root); walk.Node(); walk.Next()) {
        FormulaNode* node = walk.Node();
        LayoutBox& box = BoxOf(node);
        if (node == root) {
            box.relativeX = 0;
            // y grows downward from the formula's top. For height 10 and depth 3, the root's
            // bottom is at 13 and its baseline (bottom minus depth) is at 10.
            box.relativeY = box.height + box.depth;
            box.absoluteLeft = box.relativeX;
            box.absoluteBottom = box.relativeY;
        }
        for (uint32_t i = 0; i < node->childCount; ++i) {
            LayoutBox& child = BoxOf(node->children[i]);
            child.absoluteLeft = box.absoluteLeft + child.relativeX;
            child.absoluteBottom = box.absoluteBottom + child.relativeY;
        }
    }
}

void DrawFormula(FormulaNode* root, PortDC* dc)
{
    if (!root)
        return;
    for (PostorderWalk walk(root); walk.Node(); walk.Next()) {
        FormulaNode* node = walk.Node();
        // Handlers draw at their node's size, so the metrics are set again for each node as in
        // measuring.
        StartNode(node);
        TypesetHandlerOf(node)(node, kDrawPhase, dc);
    }
}

void DropLayoutBoxes(EditorState* state)
{
    // The current state and a state without a valid layout keep their boxes.
    if (!state || !state->root || state->layoutValid != kLayoutValid || state == GetCurrentEditorState())
        return;
    for (PreorderWalk walk(state->root); walk.Node(); walk.Next())
        walk.Node()->DropLayoutBox();
    // The size is kept, and the next RelayoutFormula of this state redoes the whole layout because
    // the flag is no longer kLayoutValid.
    state->layoutValid = kLayoutSizeOnly;
}

void EnsureLayoutBoxes(FormulaNode* root)
{
    if (!root)
        return;
    for (PreorderWalk walk(root); walk.Node(); walk.Next())
        walk.Node()->EnsureLayoutBox();
}

void CheckLayoutBoxes()
{
    EditorState* state = GetCurrentEditorState();
    FormulaNode* root = CurrentFormulaRoot();
    if (!state || !root)
        return;
    for (PreorderWalk walk(root); walk.Node(); walk.Next()) {
        if (!walk.Node()->Box()) {
            // With the flag cleared, the next RelayoutFormula runs every pass again,
            // EnsureLayoutBoxes among them.
            state->layoutValid = 0;
            return;
        }
    }
}

void SelectEntireFormula()
{
    EditorState* state = GetCurrentEditorState();
    if (!state)
        return;
    // A zero previous command means the next edit is not taken as part of an earlier one.
    state->previousCommand = 0;
    SetEditorSelection(CurrentFormulaRoot(), SelectionNode);
}

FormulaNode* CurrentFormulaRoot()
{
    EditorState* state = GetCurrentEditorState();
    if (!state)
        return nullptr;
    // A state with no root of its own finds one from its current node.
    return state->root ? state->root : FormulaRoot(state->current);
}
