/*
 * Classifies variable nodes and turns a variable, or the base of a numbered variable, into the key
 * that the document's parameter and slider lookups take. IsNumberedVariable guards
 * NumberedVariableKey, and LookupKey uses the two together to choose between the numbered key and
 * the plain code. IsParameterDefined and IsHeldByDocument pass that key to the document queries.
 */
#include "formula/Definitions.h"

#include "formula/DocumentQueries.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"

#include <cmath>

namespace {

constexpr double kLargestKeyIndex = 65534;

}  // namespace

bool IsVariableOrIndexed(const FormulaNode* node)
{
    return node->kind == KindVariable ||
           (node->kind == KindSubscript && node->childCount >= 1 && node->children[0]->kind == KindVariable);
}

bool IsNumberedVariable(const FormulaNode* node)
{
    // The pair (0, 1) on the subscript is the one-index, no-superscript shape; any other pair, or
    // more than two children, is no numbered variable.
    if (node->kind != KindSubscript || node->childCount != 2 || node->payload.pair.low != 0 ||
        node->payload.pair.high != 1)
        return false;
    const FormulaNode* index = node->children[1];
    if (node->children[0]->kind != KindVariable || index->kind != KindNumber)
        return false;
    double value = index->payload.number->value;
    double whole;
    // The range test keeps the key's arithmetic defined for any number.
    return std::modf(value, &whole) == 0 && value >= 0 && value <= kLargestKeyIndex;
}

uint32_t NumberedVariableKey(const FormulaNode* node)
{
    // Precondition: the node passed IsNumberedVariable, so the value is a whole number from 0 to
    // 65,534 and the cast is exact.
    auto k = static_cast<uint32_t>(node->children[1]->payload.number->value);
    // Index 3 over a base with code c gives 4 × 65,536 + c; the largest index, 65,534, gives
    // 65,535 × 65,536 = 4,294,901,760, just under 2^32.
    return (k + 1) * 65536 + node->children[0]->payload.code;
}

namespace {

// The variable's code; for the base of a numbered variable its numbered key.
uint32_t LookupKey(const FormulaNode* variable)
{
    const FormulaNode* parent = variable->parent;
    // Only the base (child 0) takes the numbered key; a variable in any other position keeps its
    // plain code.
    if (parent && IsNumberedVariable(parent) && parent->children[0] == variable)
        return NumberedVariableKey(parent);
    return variable->payload.code;
}

}  // namespace

bool IsParameterDefined(const FormulaNode* variable, const DocState* doc)
{
    return DocDefinesParameter(doc, LookupKey(variable));
}

bool IsHeldByDocument(const FormulaNode* variable, const DocState* doc)
{
    if (!doc)
        return false;
    uint32_t key = LookupKey(variable);
    // A variable counts as held if it is the slider's variable, or if a parameter line or a slider
    // line defines its key.
    return key == DocSliderVariable(doc) || DocDefinesParameter(doc, key) || DocDefinesSlider(doc, key);
}

bool IsReservedVariable(const FormulaNode* node)
{
    return node->kind == KindVariable && (IsReservedSymbol(node->payload.code) || IsStyleKeyName(node->payload.code));
}

bool IsIndexedVariable(const FormulaNode* node)
{
    return node->kind == KindSubscript && node->childCount == 2 && node->payload.pair.low == 0 &&
           node->payload.pair.high == 1 && node->children[0]->kind == KindVariable;
}
