/*
 * Works out, from a power's exponent alone, how the power's sign relates to its base, and whether
 * a subtree is known to be non-negative. SignOfRealPower strips parentheses and unary minus and
 * reads a number or a numeric fraction. IsKnownNonNegative walks the tree to a fixed depth and
 * consults SignOfRealPower at each power.
 */
#include "formula/RealSigns.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeQuery.h"
#include "numerics/RealLibrary.h"

#include <cmath>

namespace {

// How deep the sign of a base is looked for; deeper is taken as unknown.
constexpr int kSignDepth = 8;

bool IsWhole(double value)
{
    return std::isfinite(value) && IsWholeNumber(value);
}

PowerSign OfWhole(double whole)
{
    return IsEvenWholeNumber(whole) ? PowerSign::EvenWhole : PowerSign::FollowsBase;
}

// p/q as the rational power takes it: whole p and q reduced to lowest
// terms, an odd q giving the real root; other quotients go to the
// library's power.
PowerSign OfQuotient(double p, double q)
{
    if (q == 0 || !std::isfinite(p / q))
        return PowerSign::Unknown;
    // Non-whole p or q are judged by their quotient: 1.5/0.5 is 3, so FollowsBase; 0.5/3 is not
    // whole, so NonNegativeBase.
    if (!IsWhole(p) || !IsWhole(q)) {
        double value = p / q;
        return IsWhole(value) ? OfWhole(value) : PowerSign::NonNegativeBase;
    }
    // Reducing first makes 2/4 read as 1/2, giving NonNegativeBase, and 4/6 read as 2/3, giving
    // EvenRoot.
    double g = GcdOfWholeNumbers(p, q);
    double reducedP = p / g;
    double reducedQ = q / g;
    if (IsEvenWholeNumber(reducedQ))
        return PowerSign::NonNegativeBase;
    // A reduced q of ±1 leaves a whole power: 6/3 reduces to 2/1, giving EvenWhole.
    if (std::fabs(reducedQ) == 1)
        return OfWhole(reducedP);
    return IsEvenWholeNumber(reducedP) ? PowerSign::EvenRoot : PowerSign::FollowsBase;
}

bool IsNonNegativeAt(const FormulaNode* node, int depth)
{
    // The symbol i is looked for once, over the whole tree, at the top. Past kSignDepth the answer
    // is false, meaning not known.
    if (depth > kSignDepth || (depth == 0 && ContainsSymbol(node, CodeI)))
        return false;
    switch (node->kind) {
    case KindNumber:
        return NumberValue(node) >= 0;
    case KindVariable:
        return IsVariable(node, CodePi) || IsVariable(node, CodeE);
    case KindAbs:
    case KindExp:
        return true;
    case KindSqrt:
        return node->childCount == 1;
    case KindPower: {
        if (node->childCount != 2)
            return false;
        PowerSign sign = SignOfRealPower(node->children[1]);
        // Any sign but FollowsBase or Unknown makes the power non-negative whatever the base; x^3
        // needs x itself non-negative.
        return (sign != PowerSign::FollowsBase && sign != PowerSign::Unknown) ||
            IsNonNegativeAt(node->children[0], depth + 1);
    }
    case KindSum:
    case KindProduct:
    case KindFraction:
        for (uint32_t k = 0; k < node->childCount; ++k) {
            if (!IsNonNegativeAt(node->children[k], depth + 1))
                return false;
        }
        // An empty sum, product or fraction is not counted as non-negative.
        return node->childCount > 0;
    default:
        return false;
    }
}

}  // namespace

PowerSign SignOfRealPower(const FormulaNode* exponent)
{
    // A negated exponent keeps its parity and its denominator, so x^-2 reads as EvenWhole, like
    // x^2.
    while ((exponent->kind == KindParentheses || exponent->kind == KindMinus) && exponent->childCount == 1)
        exponent = exponent->children[0];
    if (IsNumberNode(exponent)) {
        double value = NumberValue(exponent);
        if (!std::isfinite(value))
            return PowerSign::Unknown;
        return IsWhole(value) ? OfWhole(value) : PowerSign::NonNegativeBase;
    }
    if (IsNumericFraction(exponent))
        return OfQuotient(NumberValue(exponent->children[0]), NumberValue(exponent->children[1]));
    return PowerSign::Unknown;
}

bool IsKnownNonNegative(const FormulaNode* node)
{
    return IsNonNegativeAt(node, 0);
}
