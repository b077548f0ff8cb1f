/*
 * Creates, frees and switches the editor states that each hold one formula tree. A new state
 * starts as a lone placeholder node that is both its root and its caret node. Making a state
 * current points the typesetter at its window and document and restores its origin, and the
 * drawing and caret calls here make their state current first. When the stored root is null, the
 * root is found by climbing from the current node.
 */
#include "editor/EditorStateLife.h"

#include "CoreUtilities/Clock.h"
#include "editor/FormulaDrawingPort.h"
#include "editor/TypesetDriver.h"
#include "formula/EditorState.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/CopyTree.h"
#include "platform/CaretBlink.h"

#include <new>

namespace {

// Tick count of the last caret refresh, shared by every state; unsigned subtraction still gives
// the elapsed count after the counter wraps.
uint32_t lastCaretRefresh = 0;

}  // namespace

EditorState* NewEditorState()
{
    InitFormulaEngine();
    FormulaNode* box = MakePlaceholderNode();
    if (!box)
        return nullptr;
    auto* state = new (std::nothrow) EditorState;
    if (!state) {
        // No state owns the placeholder yet, so it is freed here.
        FreeNode(box);
        return nullptr;
    }
    state->root = box;
    state->current = box;
    return state;
}

EditorState* CreateCurrentEditorState(DocState* doc, WindowHandle window)
{
    EditorState* state = NewEditorState();
    if (!state)
        return nullptr;
    state->document = doc;
    SetCurrentEditorState(state);
    PrepareTypesetting(window, doc);
    state->originV = 0;
    state->originH = 0;
    state->editedSinceCaretMove = 1;
    return state;
}

void FreeEditorState(EditorState* state)
{
    if (!state)
        return;
    // The state stops being current first, so the current-state global never points at a deleted
    // state.
    if (GetCurrentEditorState() == state)
        SetCurrentEditorState(nullptr);
    FreeTree(state->root ? state->root : FormulaRoot(state->current));
    delete state;
}

void MakeEditorStateCurrent(EditorState* state, WindowHandle window)
{
    SetCurrentEditorState(state);
    if (!state)
        return;
    PrepareTypesetting(window, state->document);
    SetFormulaOrigin(state->originH, state->originV);
}

void ActivateEditorState(EditorState* state, WindowHandle window)
{
    // Only the state passed in keeps its active flag set; RefreshCaretBlink skips inactive states.
    if (EditorState* previous = GetCurrentEditorState())
        previous->active = 0;
    if (state)
        state->active = 1;
    MakeEditorStateCurrent(state, window);
}

FormulaNode* GetEditorRoot(const EditorState* state)
{
    return state ? (state->root ? state->root : FormulaRoot(state->current)) : nullptr;
}

int32_t GetFormulaBoxWidth(const EditorState* state)
{
    FormulaNode* root = GetEditorRoot(state);
    // Gives 0 until a layout has given the root a box.
    return root && root->Box() ? TruncatePixel(root->Box()->width) : 0;
}

int32_t GetFormulaBoxHeight(const EditorState* state)
{
    FormulaNode* root = GetEditorRoot(state);
    return root && root->Box() ? TruncatePixel(root->Box()->height + root->Box()->depth) : 0;
}

void DrawFormulaState(EditorState* state, WindowHandle window, PortDC* dc)
{
    MakeEditorStateCurrent(state, window);
    if (!state)
        return;
    RelayoutFormula();
    DrawFormula(GetEditorRoot(state), dc);
}

void RefreshCaretBlink(EditorState* state, WindowHandle window)
{
    int32_t ticks = CaretBlinkPeriod();
    if (!state || !state->active || ticks <= 0)
        return;
    // With a period of 30 ticks, a refresh passes only after more than 500 ms, since elapsed times
    // 60 must exceed 30 000.
    uint32_t now = SystemTickCount();
    // Ticks of 1/60 s to milliseconds, in 64 bits.
    if (static_cast<int64_t>(now - lastCaretRefresh) * 60 <= static_cast<int64_t>(ticks) * 1000)
        return;
    // A refresh only makes the state current again and restarts the interval; nothing is drawn
    // here.
    MakeEditorStateCurrent(state, window);
    lastCaretRefresh = now;
}
