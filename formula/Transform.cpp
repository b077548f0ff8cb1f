/*
 * Rewrites the selected formula node into an equivalent form: logarithms of products and powers
 * split into sums and multiples, a 1 by 1 or 2 by 2 matrix in absolute bars becomes its
 * determinant, small whole powers become repeated products, binomial coefficients become
 * factorials, numeric factorials are evaluated, and a four-operand integral becomes a
 * substitution. TransformCommand runs this as one pass among several over the selection, and
 * TransformSelection simplifies first and then rewrites only the editor's current node. Each
 * helper builds a new tree and returns null when the shape has no rewrite; TransformNode then puts
 * the result in place of the old node.
 */
#include "formula/Transform.h"

#include "CoreUtilities/MemoryBudget.h"
#include "formula/ChildSlots.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/Expand.h"
#include "formula/FoldedNumber.h"
#include "formula/FormulaNode.h"
#include "formula/MatrixPass.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/RealSigns.h"
#include "formula/Simplifier.h"
#include "formula/Substitution.h"
#include "formula/SymbolCodes.h"
#include "formula/SymbolicCommand.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "formula/VectorOperators.h"
#include "numerics/RealLibrary.h"

#include <cmath>

namespace {

// The largest exponent RepeatedProduct expands; higher powers stay as they are.
constexpr int kMaxRepeatedProduct = 19;

// |f|, where f may be negative; a number becomes its magnitude.
FormulaNode* Magnitude(const FormulaNode* f)
{
    if (IsKnownNonNegative(f))
        return CopyTree(f);
    // When the sign is unknown, a negative number is negated in the copy, so -3 becomes 3, and any
    // other expression is wrapped in an absolute value.
    FormulaNode* copy = CopyTree(f);
    if (IsNumberNode(copy)) {
        if (NumberValue(copy) < 0)
            NegateNumber(copy);
        return copy;
    }
    return MakeAbs(copy);
}

// log(b^n) is n*log(b) only where b^n has b's sign or b cannot be negative;
// otherwise n*log|b|, which holds wherever b^n > 0: ln(x^2) = 2 ln|x|.
bool NeedsMagnitude(const FormulaNode* base, const FormulaNode* exponent)
{
    PowerSign sign = SignOfRealPower(exponent);
    // Only these two sign cases let the base stand bare; for any other exponent, the base needs
    // bars unless it is known non-negative.
    return sign != PowerSign::FollowsBase && sign != PowerSign::NonNegativeBase && !IsKnownNonNegative(base);
}

// log(f1*f2*...) becomes log(f1) + log(f2) + ...; log(b^n) becomes n*log(b).
// Both hold for positive real operands only, so a factor or base that may
// be negative goes in as its magnitude, unless the product's being positive
// already makes it positive: ln(2x) = ln 2 + ln x, ln(xy) = ln|x| + ln|y|.
// With i about the real identities do not hold: nothing is split.
FormulaNode* SplitLogarithm(int32_t kind, const FormulaNode* operand)
{
    if (ContainsSymbol(operand, CodeI))
        return nullptr;
    if (operand->kind == KindProduct) {
        // With at most one factor of unknown sign, that factor is positive whenever the product
        // is, so it stays bare; with two or more, every factor goes through Magnitude, which
        // leaves known non-negative ones bare.
        uint32_t unknownSigns = 0;
        for (uint32_t i = 0; i < operand->childCount; ++i)
            unknownSigns += IsKnownNonNegative(operand->children[i]) ? 0 : 1;
        FormulaNode* sum = MakeNode(KindSum, operand->childCount);
        if (!sum)
            return nullptr;
        for (uint32_t i = 0; i < operand->childCount; ++i) {
            const FormulaNode* factor = operand->children[i];
            SetChild(sum, i, MakeUnaryNode(kind, unknownSigns > 1 ? Magnitude(factor) : CopyTree(factor)));
        }
        // Terms that could not be built leave their slots empty.
        if (AbortFlag) {
            FreeTree(sum);
            return nullptr;
        }
        return sum;
    }
    // The exponent becomes the coefficient and only the base stays inside, keeping the original
    // kind, so log stays log.
    if (operand->kind == KindPower && operand->childCount == 2) {
        const FormulaNode* base = operand->children[0];
        const FormulaNode* exponent = operand->children[1];
        FormulaNode* inner = NeedsMagnitude(base, exponent) ? Magnitude(base) : CopyTree(base);
        return MakeProduct(CopyTree(exponent), MakeUnaryNode(kind, inner));
    }
    return nullptr;
}

FormulaNode* Determinant(const FormulaNode* matrix)
{
    // The two payload values must match, and their shared value picks the case: 1 copies the
    // single cell, 2 uses the formula below, anything larger has no rewrite.
    if (matrix->kind != KindMatrix || matrix->payload.pair.low != matrix->payload.pair.high)
        return nullptr;
    FormulaNode* const* cells = matrix->children;
    if (matrix->payload.pair.low == 1)
        return CopyTree(cells[0]);
    if (matrix->payload.pair.low != 2)
        return nullptr;
    // Cells 0 times 3 minus 1 times 2, which is the 2 by 2 determinant whether cells are stored by
    // row or by column.
    FormulaNode* determinant = MakeDifference(MakeProduct(CopyTree(cells[0]), CopyTree(cells[3])),
        MakeProduct(CopyTree(cells[1]), CopyTree(cells[2])));
    if (!determinant)
        return nullptr;
    SimplifyTree(determinant);
    CleanUpSigns(determinant);
    return determinant;
}

// base^n as n factors: n - 1 copies of the base, then the base itself.
FormulaNode* RepeatedProduct(FormulaNode* power)
{
    const FormulaNode* exponent = power->children[1];
    if (!IsNumberNode(exponent))
        return nullptr;
    double n = NumberValue(exponent);
    // Only whole numbers from 1 to kMaxRepeatedProduct pass, so x^2.5, x^0 and x^-1 return null.
    if (n != std::floor(n) || n <= 0 || n > kMaxRepeatedProduct)
        return nullptr;
    // x^1 becomes the base itself, detached from the power.
    if (n == 1)
        return Unlink(power->children[0]);
    uint32_t count = static_cast<uint32_t>(n);
    FormulaNode* product = MakeNode(KindProduct, count);
    if (!product)
        return nullptr;
    // Copies fill every slot but the last before the base is detached, so an abort frees only the
    // new product and leaves the power untouched; x^3 gives copy, copy, original.
    for (uint32_t i = 0; i + 1 < count; ++i)
        SetChild(product, i, CopyTree(power->children[0]));
    if (AbortFlag) {
        FreeTree(product);
        return nullptr;
    }
    SetChild(product, count - 1, Unlink(power->children[0]));
    return product;
}

FormulaNode* Factorial(FormulaNode* value)
{
    return MakeUnaryNode(KindFact, value);
}

// The node's rewrite, or null when its shape has none.
FormulaNode* Rewritten(FormulaNode* node)
{
    switch (node->kind) {
    case KindFact:
        // Only a non-negative numeric operand is evaluated: 5! becomes a number node holding
        // RealFactorial(5).
        if (node->childCount == 1 && IsNumberNode(node->children[0]) && NumberValue(node->children[0]) >= 0)
            return MakeNumberNode(RealFactorial(NumberValue(node->children[0])));
        return nullptr;
    case KindLog:
        if (node->childCount == 2)
            return MakeQuotient(MakeLn(CopyTree(node->children[0])), MakeLn(CopyTree(node->children[1])));
        // A log with any other operand count is split as ln is, and the split terms keep KindLog.
        [[fallthrough]];
    case KindLn:
        return node->childCount == 1 ? SplitLogarithm(node->kind, node->children[0]) : nullptr;
    case KindAbs:
        // Absolute bars have a rewrite only around a square matrix of size 1 or 2.
        return node->childCount == 1 ? Determinant(node->children[0]) : nullptr;
    case KindPower:
        return node->childCount == 2 ? RepeatedProduct(node) : nullptr;
    case KindChoice: {
        if (node->childCount != 2)
            return nullptr;
        const FormulaNode* n = node->children[0];
        const FormulaNode* k = node->children[1];
        // C(n, k) becomes n!/(k!(n-k)!), with the factorials left unevaluated.
        return MakeQuotient(Factorial(CopyTree(n)),
            MakeProduct(Factorial(CopyTree(k)), Factorial(MakeDifference(CopyTree(n), CopyTree(k)))));
    }
    case KindIntegral: {
        if (node->childCount != 4)
            return nullptr;
        const FormulaNode* const* operands = node->children;
        // Four operands become a substitution: a two-operand integral of the first two, an
        // equation setting the second equal to the third, and the fourth copied as its last
        // operand.
        return MakeTernaryNode(KindSubstitution,
            MakeBinaryNode(KindIntegral, CopyTree(operands[0]), CopyTree(operands[1])),
            MakeBinaryNode(KindEquation, CopyTree(operands[1]), CopyTree(operands[2])), CopyTree(operands[3]));
    }
    default:
        return nullptr;
    }
}

}  // namespace

void TransformNode(FormulaNode* node)
{
    StripParentheses(node);
    if (node->kind == KindSubstitution) {
        // Substitution nodes are carried out rather than rewritten.
        PerformSubstitution(node);
        return;
    }
    if (FormulaNode* rewritten = Rewritten(node))
        ReplaceNode(rewritten, node);
}

void TransformSelection()
{
    // The selection is simplified before the current node is fetched, so the rewrite sees the
    // simplified tree.
    SimplifySelection();
    EditorState* state = GetCurrentEditorState();
    if (!state || !state->current)
        return;
    TransformNode(state->current);
    InvalidateFormulaLayout();
}

void TransformCommand()
{
    // The passes run in this fixed order, each over the selection as the one before left it.
    SplitEquationsInSelection();
    ExpandSubstitutionsInSelection();
    TransformSelection();
    MatrixPassOnSelection();
    PeelSumsInSelection();
    ExpandVectorOperatorsInSelection();
}
