#include "editor/ScientificTyping.h"

#include "editor/Typing.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeSplice.h"
#include "formula/TreeWalk.h"
#include "platform/NumberText.h"

namespace {

// How far the keys have gone: the e right after a number's digits, then a
// sign right after that e.
enum class Stage : uint8_t { None, AfterE, AfterSign };
Stage stage = Stage::None;
bool negativeExponent = false;

bool IsDigitKey(int32_t code)
{
    return (code >= '0' && code <= '9') || code == '.' || code == DecimalSeparator;
}

bool IsSignKey(int32_t code)
{
    return code == KindSum || code == KindMinus;
}

// The factor before the e: the number the exponent belongs to, or null.
FormulaNode* MantissaBefore(const FormulaNode* e)
{
    const FormulaNode* product = e ? e->parent : nullptr;
    if (!product || product->kind != KindProduct || (e->payload.code != 'e' && e->payload.code != 'E') ||
        e->kind != KindVariable)
        return nullptr;
    const int32_t i = IndexInParent(const_cast<FormulaNode*>(e));
    if (i < 1 || i != static_cast<int32_t>(product->childCount) - 1)
        return nullptr;
    FormulaNode* number = product->children[i - 1];
    return number->kind == KindNumber ? number : nullptr;
}

// The e and its sign's term: the e ends the term just before the sign's.
FormulaNode* ETermBefore(FormulaNode* signTerm)
{
    FormulaNode* sum = signTerm ? signTerm->parent : nullptr;
    if (!sum || sum->kind != KindSum)
        return nullptr;
    const int32_t j = IndexInParent(signTerm);
    if (j < 1 || j != static_cast<int32_t>(sum->childCount) - 1)
        return nullptr;
    FormulaNode* term = sum->children[j - 1];
    // A number typed after a minus (-2.5e-3) is a product under it.
    if (term->kind == KindMinus && term->childCount == 1)
        term = term->children[0];
    if (term->kind != KindProduct || term->childCount < 2)
        return nullptr;
    FormulaNode* e = term->children[term->childCount - 1];
    return MantissaBefore(e) ? e : nullptr;
}

}  // namespace

void NoteScientificKey(int32_t code, int32_t previous)
{
    EditorState* state = GetCurrentEditorState();
    if ((code == 'e' || code == 'E') && IsDigitKey(previous) && state && state->mode == CaretAfter &&
        state->current && state->current->kind == KindNumber) {
        stage = Stage::AfterE;
        return;
    }
    if (IsSignKey(code) && stage == Stage::AfterE && (previous == 'e' || previous == 'E')) {
        stage = Stage::AfterSign;
        negativeExponent = code == KindMinus;
        return;
    }
    if (code >= '0' && code <= '9')
        return;
    stage = Stage::None;
}

bool TypeScientificExponentDigit(uint32_t ch)
{
    const Stage was = stage;
    stage = Stage::None;
    EditorState* state = GetCurrentEditorState();
    if (was == Stage::None || !state || !state->current)
        return false;
    FormulaNode* e = nullptr;
    if (was == Stage::AfterE) {
        if (state->mode != CaretAfter || !MantissaBefore(state->current))
            return false;
        e = state->current;
    } else {
        // 2e- is the sum 2e + (−□), 2e+ the sum 2e + □, with the empty box
        // selected: the sign's term goes, its sign into the exponent.
        FormulaNode* slot = state->current;
        if (state->mode != SelectionNode || slot->kind != KindPlaceholder)
            return false;
        FormulaNode* signTerm = slot;
        if (negativeExponent) {
            signTerm = slot->parent;
            if (!signTerm || signTerm->kind != KindMinus || signTerm->childCount != 1)
                return false;
        }
        e = ETermBefore(signTerm);
        if (!e)
            return false;
        FormulaNode* sum = signTerm->parent;
        DeleteChild(sum, static_cast<uint32_t>(IndexInParent(signTerm)));
        if (sum->childCount == 1)
            CollapseToFirstChild(sum);
    }
    FormulaNode* product = e->parent;
    const auto i = static_cast<uint32_t>(IndexInParent(e));
    FormulaNode* digits = MakeTypedNumber(static_cast<int32_t>(ch) - '0');
    FormulaNode* exponent = digits && was == Stage::AfterSign && negativeExponent ? MakeNegation(digits) : digits;
    if (!exponent) {
        SetEditorSelection(e, CaretAfter);
        return true;
    }
    // The e becomes the exponent, the number before it the mantissa: both
    // stay in their places while the product's other factors keep theirs.
    FormulaNode* number = product->children[i - 1];
    if (!WrapInBinary(number, exponent, 1, KindSn)) {
        SetEditorSelection(e, CaretAfter);
        return true;
    }
    DeleteChild(product, i);
    if (product->childCount == 1)
        CollapseToFirstChild(product);
    SetEditorSelection(digits, CaretAfter);
    return true;
}

void LeaveScientificExponent()
{
    EditorState* state = GetCurrentEditorState();
    FormulaNode* node = state ? state->current : nullptr;
    if (!node || state->mode != CaretAfter || node->kind != KindNumber)
        return;
    if (node->parent && node->parent->kind == KindMinus && node->parent->childCount == 1)
        node = node->parent;
    FormulaNode* sn = node->parent;
    if (sn && sn->kind == KindSn && sn->childCount == 2 && sn->children[1] == node)
        SetEditorSelection(sn, CaretAfter);
}
