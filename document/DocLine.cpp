/*
 * Sets up and tears down line records and the arrays that hold them. The Init functions zero a
 * record, then set its kind and, for an equation, its style defaults. Insertion grows the array
 * first, then shifts the later records up with a raw byte move, since records are moved as bytes.
 * Formula editor states are made and freed through the registered document hooks when present,
 * else directly. FreeDocLine releases each owned part and nulls its pointer.
 */
#include "document/DocLine.h"

#include "CoreUtilities/PictureHandle.h"
#include "document/DocumentHooks.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"

#include <cstdlib>
#include <new>

void InitEquationLine(DocLine* line)
{
    *line = DocLine{};
    line->kind = DocLineEquation;
    // By the field comments, colour 1 is the first solid colour, grain 0.5 is half resolution and
    // XY type 1 is a surface; the other values are the equation defaults as set.
    line->Color = 1;
    line->Grain = 0.5;
    line->Opacity = 1;
    line->PlottingMode = 2;
    line->XYType = 1;
}

void InitTextLine(DocLine* line)
{
    *line = DocLine{};
    line->kind = DocLineText;
}

void InitTableLine(DocLine* line)
{
    *line = DocLine{};
    line->kind = DocLineTable;
}

bool GrowDocLines(DocLineArray* lines)
{
    return lines->Grow();
}

bool InsertDocLine(DocLineArray* lines, const DocLine& line, int32_t index)
{
    // The index may equal count, which appends; anything outside 0 to count changes nothing.
    if (index < 0 || index > lines->count)
        return false;
    // The record may live in the storage that growing replaces.
    DocLine copy = line;
    if (!GrowDocLines(lines))
        return false;
    DocLine* at = lines->storage + index;
    // Shifts records index to count-1 up one slot. Example: count 3 and index 1 moves two records
    // from slots 1-2 to 2-3; index 3 moves zero bytes.
    MoveBytes(at + 1, at, sizeof(DocLine) * static_cast<size_t>(lines->count - index));
    *at = copy;
    ++lines->count;
    return true;
}

int32_t AppendDocLine(DocLineArray* lines, const DocLine& line)
{
    // Push answers 0 on success and 1 when the array cannot grow.
    return lines->Push(line);
}

void RemoveDocLine(DocLineArray* lines, int32_t index)
{
    // An index out of range is ignored; the removed record's owned parts are not freed here.
    if (index >= 0 && index < lines->count)
        lines->RemoveAt(index);
}

bool InsertPointerAt(GrowArray<void*>* list, void* pointer, int32_t index)
{
    // The pointer is passed by value, so unlike InsertDocLine nothing needs copying before the
    // grow.
    if (index < 0 || index > list->count || !list->Grow())
        return false;
    void** at = list->storage + index;
    MoveBytes(at + 1, at, sizeof(void*) * static_cast<size_t>(list->count - index));
    *at = pointer;
    ++list->count;
    return true;
}

EditorState* NewLineFormula(DocState* doc, WindowHandle graphPane)
{
    const DocumentHooks& hooks = GetDocumentHooks();
    // A registered editor makes the state itself, and the rest of this function is skipped.
    if (hooks.createCurrentEditorState)
        return hooks.createCurrentEditorState(doc, graphPane);
    auto* state = new (std::nothrow) EditorState;
    if (!state)
        return nullptr;
    state->root = MakePlaceholderNode();
    // Without a root the state is useless, so it is deleted and null answered.
    if (!state->root) {
        delete state;
        return nullptr;
    }
    state->document = doc;
    state->current = state->root;
    SetCurrentEditorState(state);
    return state;
}

void FreeLineFormula(EditorState* state)
{
    if (!state)
        return;
    // The current-state slot is cleared first so it never names a freed state.
    if (GetCurrentEditorState() == state)
        SetCurrentEditorState(nullptr);
    const DocumentHooks& hooks = GetDocumentHooks();
    if (hooks.freeEditorState) {
        hooks.freeEditorState(state);
        return;
    }
    FreeTree(state->root);
    delete state;
}

void FreeDocLine(DocLine* line)
{
    const DocumentHooks& hooks = GetDocumentHooks();
    // Each hooked part is released only when its hook exists, but its pointer is cleared either
    // way.
    if (line->textBox && hooks.destroyTextBox)
        hooks.destroyTextBox(line->textBox);
    line->textBox = nullptr;
    if (line->table && hooks.freeDataTable)
        hooks.freeDataTable(line->table);
    line->table = nullptr;
    FreeLineFormula(line->formula);
    line->formula = nullptr;
    if (line->statements) {
        // Each statement tree is freed before the array that lists them is cleared and deleted.
        for (FormulaNode* tree : *line->statements)
            FreeTree(tree);
        line->statements->Clear();
        delete line->statements;
        line->statements = nullptr;
    }
    FreeTree(line->valueSource);
    line->valueSource = nullptr;
    if (line->graphs) {
        line->graphs->Clear();
        delete line->graphs;
        line->graphs = nullptr;
    }
    FreeGlobalHandle(line->picture);
    line->picture = nullptr;
    // The result text is released with std::free, so it must come from the C allocator.
    std::free(line->resultText);
    line->resultText = nullptr;
    if (line->slider && hooks.destroyMathPaneSlider)
        hooks.destroyMathPaneSlider(line->slider);
    line->slider = nullptr;
}
