/*
 * Decides which letters of a formula take their value from the variables panel, and supplies every
 * letter's value. CollectParameterLines gathers the parameter and slider lines that
 * DocumentParameterValue reads. AddFreeVariables puts each new free letter on the Variables list,
 * starting from the value the Parameters list remembers, and fills the panel cell at the same
 * index. SubstituteParameters turns those letters into numbers before building. Each access to
 * Variables here takes VariablesLock. NoteVariablesBeforeBuild takes the snapshot that
 * VariablesChangedByBuild compares with, so it must run first.
 */
#include "document/ParameterValues.h"

#include "document/DefinitionTests.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "document/PanelCellText.h"
#include "formula/EditorState.h"
#include "formula/EquationFormPredicates.h"
#include "formula/FormulaNode.h"
#include "formula/FunctionDefinitions.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// A letter the variables panel may list: a character code, or a letter of
// another alphabet (é, α, Cyrillic а), each a name as a Latin letter is.
bool IsPanelLetter(uint32_t code)
{
    // Codes below kFirstRegistryCode are plain character codes. Above it, only the registry names
    // that IsOneLetterName accepts count.
    return code < kFirstRegistryCode || IsOneLetterName(code);
}

bool IsFunctionHead(const FormulaNode* node)
{
    const FormulaNode* parent = node->parent;
    // True for the f of f(x): the node is the first child of an application.
    return parent && parent->kind == KindApplication && parent->childCount > 0 && parent->children[0] == node;
}

bool IsIndexPart(const FormulaNode* node)
{
    return node->parent && node->parent->kind == KindSubscript;
}

// The variable is a coordinate of a derivative dy/dx or dz/dt.
bool IsInDerivative(const FormulaNode* node)
{
    const FormulaNode* grandparent = node->parent ? node->parent->parent : nullptr;
    return grandparent && IsDerivativeLeftSide(grandparent);
}

}  // namespace

void TakeTypedDecimal(const char16_t* text, ParameterValue* entry)
{
    // The typed text is cleared first, so a refused text leaves none behind.
    const std::u16string typed = WithoutBlanks(text);
    std::fill(std::begin(entry->typed), std::end(entry->typed), u'\0');
    // The strict '<' keeps one unit for the terminator. "0.50" typed for the value 0.5 is kept,
    // because it parses back to 0.5.
    if (typed.size() < static_cast<size_t>(kTypedNumberUnits) && ParseNumberText(typed.c_str()) == entry->value)
        std::copy(typed.begin(), typed.end(), entry->typed);
}

bool TakesPanelValue(const FormulaNode* node, const DocState* doc)
{
    // The panel lists a letter only until the graphs are built again: a line
    // typed since may define it, and then its value is the line's.
    const uint32_t code = node->payload.code;
    // Every test must pass. One that succeeds, such as a slider's variable or a letter some line
    // defines, keeps the letter off the panel.
    return IsPanelLetter(code) && !IsReservedSymbol(code) && code != doc->GetSliderVariable() &&
        !IsSummationIndex(node) && !IsParameterKeyDefined(code, doc) && !IsSliderDefined(code, doc) &&
        !IsTableFunctionName(code, doc) && !IsFunctionHead(node) && !IsIndexPart(node) && !IsInDerivative(node) &&
        !IsColorStatement(node);
}

int32_t FindParameterValue(const GrowArray<ParameterValue>& list, uint32_t key)
{
    // Linear search, and the first entry with the key wins. Keys are held signed but compared as
    // unsigned.
    for (int32_t i = 0; i < list.count; ++i) {
        if (static_cast<uint32_t>(list[i].key) == key)
            return i;
    }
    return -1;
}

void DocState::CollectParameterLines()
{
    // Reset first, so lines removed since the last call drop out.
    ParameterLines.count = 0;
    for (int32_t i : DefinerLines()) {
        const DocLine& line = Lines[i];
        if (line.kind != DocLineEquation || !line.formula || !line.formula->root)
            continue;
        const FormulaNode* root = line.formula->root;
        DefinedParameter entry;
        entry.line = i;
        if (IsParameterDefinition(root)) {
            // The right side of a parameter definition is read as a constant, real and imaginary
            // parts.
            ComplexValue value = ComplexConstantValue(root->children[1]);
            entry.re = value.re;
            entry.im = value.im;
        } else if (IsSliderDefinition(root, this)) {
            // A slider entry holds no number; its value is read from the line each time it is
            // asked for.
            entry.slider = true;
        } else {
            continue;
        }
        entry.key = DefinedVariableKey(root);
        // A refused entry reads as 1, like a letter nothing defines.
        ParameterLines.Push(entry);
    }
}

ComplexValue DocumentParameterValue(uint32_t key, int32_t row, const DocState* doc)
{
    // The first entry with the key answers. A slider entry whose line no longer has a slider is
    // passed over, and later entries are still tried.
    for (const DefinedParameter& entry : doc->ParameterLines) {
        if (entry.key != key)
            continue;
        if (!entry.slider)
            return {entry.re, entry.im};
        const DocLine& line = doc->Lines[entry.line];
        if (line.slider)
            return {line.sliderValue, 0};
    }
    if (FindTableFunction(doc->TableFunctions, key)) {
        const DocumentHooks& hooks = GetDocumentHooks();
        // NaN when there is no data row (row below 0) or no table hook.
        double value = row >= 0 && hooks.tableValue ? hooks.tableValue(doc, key, row) : NAN;
        return {value, 0};
    }
    return {1, 0};
}

double DocState::GetVariableValue(uint32_t key)
{
    ParameterValue entry;
    // NaN both for a letter not on the list and for one whose value is NaN.
    return GetVariableEntry(key, &entry) ? entry.value : NAN;
}

bool DocState::GetVariableEntry(uint32_t key, ParameterValue* entry)
{
    MutexLock hold(VariablesLock);
    // A null Variables reads as an empty list.
    const int32_t i = Variables ? FindParameterValue(*Variables, key) : -1;
    if (i < 0)
        return false;
    *entry = (*Variables)[i];
    return true;
}

void DocState::ClearVariables()
{
    MutexLock hold(VariablesLock);
    if (Variables)
        Variables->count = 0;
}

void DocState::NoteVariablesBeforeBuild()
{
    MutexLock hold(VariablesLock);
    // A copy, so VariablesChangedByBuild can compare with it after the build changes the list.
    variablesBeforeBuild.assign(Variables ? Variables->begin() : nullptr, Variables ? Variables->end() : nullptr);
}

bool DocState::VariablesChangedByBuild()
{
    MutexLock hold(VariablesLock);
    for (int32_t i = 0; Variables && i < Variables->count; ++i) {
        const ParameterValue& now = (*Variables)[i];
        // A letter missing from the snapshot is compared with the default of 1 and no typed text.
        // A new letter at 1 therefore counts as unchanged. Letters dropped since the snapshot are
        // not looked at.
        ParameterValue before{1, now.key};
        for (const ParameterValue& entry : variablesBeforeBuild) {
            if (entry.key == now.key)
                before = entry;
        }
        if (before.value != now.value || std::u16string_view(before.typed) != std::u16string_view(now.typed))
            return true;
    }
    return false;
}

void DocState::AddFreeVariables(const FormulaNode* tree)
{
    if (!tree || !Variables || !Parameters)
        return;
    bool added = false;
    for (PreorderWalk walk(const_cast<FormulaNode*>(tree)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        if (node->kind != KindVariable)
            continue;
        // TakesPanelValue runs outside the lock, which is taken only for the lookup and the
        // pushes.
        if (!TakesPanelValue(node, this))
            continue;
        const uint32_t code = node->payload.code;
        MutexLock hold(VariablesLock);
        // Once the list holds kValueCells letters, every further letter is skipped.
        if (FindParameterValue(*Variables, code) >= 0 || Variables->count >= kValueCells)
            continue;
        // A new letter starts at 1, unless Parameters remembers a value from before. An unknown
        // letter is also pushed onto Parameters so that its value is remembered. A push that
        // answers nonzero has failed, and the letter is skipped.
        ParameterValue entry{1, static_cast<int32_t>(code)};
        int32_t remembered = FindParameterValue(*Parameters, code);
        if (remembered >= 0)
            entry = (*Parameters)[remembered];
        else if (Parameters->Push(entry) != 0)
            continue;
        if (Variables->Push(entry) != 0)
            continue;
        // Panel cells match the list by index, so the new entry's cell is the one at count - 1.
        panels.valueCells[Variables->count - 1].value = entry.value;
        added = true;
    }
    if (!added)
        return;
    // Layout and redraw happen once, however many letters were added.
    panelsNeedLayout = true;
    if (GetDocumentHooks().redrawEquationPane)
        GetDocumentHooks().redrawEquationPane();
}

void SubstituteParameters(FormulaNode* tree, DocState* doc)
{
    if (!tree || !doc)
        return;
    for (PreorderWalk walk(tree); walk.Node(); walk.Next()) {
        FormulaNode* node = walk.Node();
        if (node->kind != KindVariable || !TakesPanelValue(node, doc))
            continue;
        ParameterValue entry;
        // A letter with no entry, or with a NaN value, stays a letter.
        if (!doc->GetVariableEntry(node->payload.code, &entry) || std::isnan(entry.value))
            continue;
        // A variable has no children: the number takes its place and the
        // walk goes on past it. It is the decimal typed, as a number typed
        // in a formula is.
        if (FormulaNode* number = MakeNumberNode(entry.value)) {
            SetTypedText(number, std::u16string_view(entry.typed, std::char_traits<char16_t>::length(entry.typed)));
            ReplaceNode(number, node);
        }
    }
}

bool DocState::StoreValueCell()
{
    // Returns false when no cell is being edited.
    int32_t cell = currentValueCell;
    if (cell < 0 || cell >= kValueCells)
        return false;
    PanelBlock::ValueCell& valueCell = panels.valueCells[cell];
    // The cell is saved before the check, so a refused text can be put back.
    NoteCellBeforeEdit();
    // A text that is no number is refused: the variable keeps its value, and
    // the pane's hint says why.
    if (EditedCellRefusal() != CellTaken) {
        RestoreCellBeforeEdit();
        return false;
    }
    const double value = EditedCellNumber();
    {
        MutexLock hold(VariablesLock);
        // A cell past the list's count updates only the panel cell, not a variable.
        if (Variables && cell < Variables->count) {
            ParameterValue& variable = (*Variables)[cell];
            variable.value = value;
            TakeTypedDecimal(valueCell.text, &variable);
            // Copying into Parameters keeps the value when the letter leaves the formulas and
            // later comes back.
            int32_t remembered = Parameters ? FindParameterValue(*Parameters, variable.key) : -1;
            if (remembered >= 0)
                (*Parameters)[remembered] = variable;
        }
    }
    valueCell.value = value;
    valueCell.edited = true;
    panelsNeedLayout = true;
    if (GetDocumentHooks().redrawEquationPane)
        GetDocumentHooks().redrawEquationPane();
    StopGraphing();
    return true;
}

void DocState::OnPanelKey(char16_t ch)
{
    // Any panel key ends the undo step in progress.
    undo.kind = UndoNone;
    if (EditMode == EditRangeCell) {
        OnRangeCellKey(ch);
        return;
    }
    if (EditMode != EditValueCell || !IsPanelKey(ch))
        return;
    int32_t rows = Variables ? Variables->count : 0;
    // The clamp makes a negative current cell read as row 0.
    int32_t row = std::clamp(currentValueCell, 0, kValueCells - 1);
    char16_t* text = panels.valueCells[row].text;
    int32_t length = PanelTextLength(text);
    // Moving to another cell changes nothing but the caret; a text left
    // that is no number shows the value again.
    auto selectRow = [&](int32_t next) {
        RefuseCellText();
        currentValueCell = next;
        panelCaret = 0;
        // The new cell's whole text is selected, caret at 0 and anchor at its end, so typing
        // replaces it.
        panelAnchor = PanelTextLength(panels.valueCells[next].text);
    };
    switch (ch) {
    case kPanelTab:
        // Tab wraps: with 3 rows, row 2 goes to 0. Shift+Tab from row 0 gives (0 + 3 - 1) % 3 = 2.
        // With no rows the row stays.
        selectRow(rows > 0 ? (row + 1) % rows : row);
        break;
    case kPanelBackTab:
        selectRow(rows > 0 ? (row + rows - 1) % rows : row);
        break;
    case kPanelLeft:
    case kPanelRight:
        MovePanelCaret(ch, panelCaret, panelAnchor, length);
        break;
    case kPanelUp:
        // Up and Down stop at the first and last rows instead of wrapping.
        if (row > 0)
            selectRow(row - 1);
        break;
    case kPanelDown:
        if (row + 1 < rows)
            selectRow(row + 1);
        break;
    default:
        // Recompute runs only when the text changed and was stored as a number.
        if (EditPanelCellText(text, panelCaret, panelAnchor, ch) && StoreValueCell())
            Recompute();
        break;
    }
    panelsNeedLayout = true;
    RefreshEditState();
}
