/*
 * Runs the simplifier's per-kind rules over a tree, and holds the rule for minus signs along with
 * a few kind and code tests. NormalizeNode repeats the rule for a node's kind until it reports
 * Finish. SimplifyTree visits children before parents, so every rule sees normal operands, and the
 * other drivers normalise one or two levels after a local change. Leaves never reach a rule, and
 * the loops stop once ShouldAbortComputation is true.
 */
#include "formula/Simplifier.h"

#include "CoreUtilities/MemoryBudget.h"
#include "formula/FoldedNumber.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/SimplifierRules.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeSplice.h"
#include "formula/TreeWalk.h"

namespace {

// The equations inside an equation are spliced in: a = (b = c) -> a = b = c.
RuleResult FlattenEquation(FormulaNode* node)
{
    // After a splice, i stays where it is, so the operands taken in at i are checked in turn: a =
    // ((b = c) = d) flattens fully to a = b = c = d.
    for (uint32_t i = 0; i < node->childCount;) {
        // An equation too long to take the operands in stays nested.
        if (node->children[i]->kind == KindEquation && FlattenChild(node, i))
            continue;
        ++i;
    }
    return RuleResult::Finish;
}

RuleResult NormalizeByKind(FormulaNode* node)
{
    switch (node->kind) {
    case KindProduct:
        return NormalizeProduct(node);
    case KindSum:
        return NormalizeSum(node);
    case KindPower:
        return NormalizePower(node);
    case KindFraction:
        return NormalizeFraction(node);
    case KindMinus:
        return NormalizeMinus(node);
    case KindSqrt:
        return NormalizeSqrt(node);
    case KindEquation:
        return FlattenEquation(node);
    default:
        return FoldFunctionValue(node);
    }
}

}  // namespace

void NormalizeNode(FormulaNode* node)
{
    // Again runs the loop once more on the same record, which may have changed kind in the
    // meantime, since NormalizeMinus can leave a product there.
    while (node && node->childCount > 0 && !ShouldAbortComputation()) {
        if (NormalizeByKind(node) == RuleResult::Finish)
            return;
    }
}

void SimplifyTree(FormulaNode* root)
{
    for (PostorderWalk walk(root); walk.Node(); walk.Next())
        NormalizeNode(walk.Node());
}

void NormalizeChildrenAndNode(FormulaNode* node)
{
    if (!node)
        return;
    for (uint32_t i = 0; i < node->childCount; ++i)
        NormalizeNode(node->children[i]);
    NormalizeNode(node);
}

void NormalizeTwoLevels(FormulaNode* node)
{
    for (uint32_t i = 0; i < node->childCount; ++i)
        NormalizeChildrenAndNode(node->children[i]);
    NormalizeNode(node);
}

void SimplifyAndCleanUp(FormulaNode* root)
{
    StripParentheses(root);
    SimplifyTree(root);
    CleanUpSigns(root);
}

RuleResult NormalizeMinus(FormulaNode* node)
{
    if (node->childCount != 1)
        return RuleResult::Finish;
    FormulaNode* operand = node->children[0];
    switch (operand->kind) {
    case KindNumber:
        // A number that has no room for its sign keeps the minus.
        if (NegateNumber(operand))
            CollapseToFirstChild(node);
        break;
    case KindProduct:
        // For -(-1 x), the -1 becomes 1 and the minus goes. Again then sends the product, now in
        // this record, through the product rule.
        if (IsLedByNumber(operand) && NegateNumber(operand->children[0])) {
            CollapseToFirstChild(node);
            // A leading 1 is not kept: the product rule takes it out.
            if (IsNumberWithValue(node->children[0], 1))
                return RuleResult::Again;
        }
        break;
    case KindSum:
        // -(a + 2) becomes (-a) + (-2): each term is wrapped in a minus, the sum takes the minus
        // node's place, and the terms and the sum are normalised so that the signs fold and like
        // terms merge.
        for (uint32_t i = 0; i < operand->childCount; ++i) {
            if (FormulaNode* term = operand->children[i]; WrapInUnary(term, KindMinus))
                NormalizeNode(term);
        }
        CollapseToFirstChild(node);
        NormalizeChildrenAndNode(node);
        break;
    case KindMinus:
        // For --a, the first collapse removes the outer minus and the second removes the inner
        // one, leaving a.
        CollapseToFirstChild(node);
        CollapseToFirstChild(node);
        break;
    case KindFraction:
        // Only a fraction of two numbers takes the sign into its numerator. Any other fraction
        // keeps the minus.
        if (IsNumericFraction(operand) && NegateNumber(operand->children[0]))
            CollapseToFirstChild(node);
        break;
    default:
        break;
    }
    return RuleResult::Finish;
}

bool IsInfixOperatorKind(int32_t kind)
{
    // A kind with no table entry counts as not infix.
    const NodeKindEntry* entry = NodeKindEntryOf(kind);
    return entry && entry->syntaxClass == SyntaxClass::Infix;
}

bool IsInfixOperatorNode(const FormulaNode* node)
{
    return IsInfixOperatorKind(node->kind);
}

bool IsSumOrProductOperatorKind(int32_t kind)
{
    return kind == KindSigma || kind == KindCapitalPi;
}

bool IsAsciiLetter(uint32_t character)
{
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
}

bool IsNamedSymbolCode(uint32_t code)
{
    // The test relies on the named symbol codes forming one unbroken run from CodePi to CodeLdots.
    return code >= CodePi && code <= CodeLdots;
}
