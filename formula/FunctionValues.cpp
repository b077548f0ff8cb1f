// The simplifier's folding of function values: ln e, exp 0, log 1, small
// factorials, sin, cos and tan at every multiple of pi/2, mantissa times a
// power of ten, mod, min and max of two numbers, and the first-order
// default of the derivative operators. Numbers are folded with the functions the real
// interpreter calls, so a folded formula keeps the value it had.
#include "CoreUtilities/SmallNumerics.h"
#include "formula/ExactValue.h"
#include "formula/FoldedNumber.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/Simplifier.h"
#include "formula/SimplifierRules.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeSplice.h"
#include "numerics/RealLibrary.h"

#include <cmath>
#include <optional>

namespace {


// The single operand is a comma list of exactly two number nodes.
bool HasTwoNumberArguments(const FormulaNode* node)
{
    if (node->childCount != 1)
        return false;
    const FormulaNode* list = node->children[0];
    return list->kind == KindComma && list->childCount == 2 && IsNumberNode(list->children[0]) &&
        IsNumberNode(list->children[1]);
}

// The argument as an exact multiple c of pi: pi, 0, and products,
// quotients and negations of pi with plain numbers (n pi/2, -pi, 1.5 pi,
// 10^20 pi); none for anything else.
std::optional<ExactRational> MultipleOfPi(const FormulaNode* x)
{
    if (IsVariable(x, CodePi))
        return ExactRational(1);
    switch (x->kind) {
    case KindMinus:
        if (x->childCount == 1) {
            if (std::optional<ExactRational> c = MultipleOfPi(x->children[0]))
                return -*c;
        }
        return std::nullopt;
    case KindProduct: {
        // One factor holds pi; every other is a plain number.
        std::optional<ExactRational> multiple;
        ExactRational coefficient = 1;
        for (uint32_t i = 0; i < x->childCount; ++i) {
            if (std::optional<ExactRational> number = ExactValueOf(x->children[i])) {
                coefficient *= *number;
                continue;
            }
            if (multiple)
                return std::nullopt;
            multiple = MultipleOfPi(x->children[i]);
            if (!multiple)
                return std::nullopt;
        }
        if (!multiple)
            return std::nullopt;
        return coefficient * *multiple;
    }
    case KindFraction: {
        if (x->childCount != 2)
            return std::nullopt;
        const std::optional<ExactRational> multiple = MultipleOfPi(x->children[0]);
        const std::optional<ExactRational> divisor = ExactValueOf(x->children[1]);
        if (!multiple || !divisor || *divisor == 0)
            return std::nullopt;
        return *multiple / *divisor;
    }
    default: {
        // A plain 0 is no turn at all; any other plain number is no
        // rational multiple of pi.
        const std::optional<ExactRational> number = ExactValueOf(x);
        if (number && *number == 0)
            return ExactRational(0);
        return std::nullopt;
    }
    }
}

}  // namespace

void FoldQuarterTurn(FormulaNode* node)
{
    if (node->childCount != 1)
        return;
    const std::optional<ExactRational> c = MultipleOfPi(node->children[0]);
    // The angle is n quarter turns, n = 2c a whole number.
    const std::optional<ExactRational> quarters = c ? std::optional<ExactRational>(2 * *c) : std::nullopt;
    if (quarters && denominator(*quarters) == 1) {
        // The values at n pi/2 by n mod 4; NaN where tan has a pole, which
        // stays as written.
        static constexpr double kSine[4] = {0, 1, 0, -1};
        static constexpr double kCosine[4] = {1, 0, -1, 0};
        static constexpr double kTangent[4] = {0, NAN, 0, NAN};
        ExactInteger n = numerator(*quarters) % 4;
        if (n < 0)
            n += 4;
        const int quarter = static_cast<int>(n);
        const double value = node->kind == KindSin ? kSine[quarter]
            : node->kind == KindCos                ? kCosine[quarter]
                                                   : kTangent[quarter];
        if (!std::isnan(value))
            BecomeNumber(node, value);
    }
}

// m sn e is m 10^e, exact for a whole e; it stays as written where no
// number holds it.
void FoldScientific(FormulaNode* node, const FormulaNode* mantissa, const FormulaNode* exponent)
{
    const double e = NumberValue(exponent);
    if (!IsWholeNumberNode(exponent) || std::fabs(e) > 100000) {
        BecomeNumber(node, NumberValue(mantissa) * std::pow(10.0, e));
        return;
    }
    const FoldedNumber scale = e == 0 ? FoldedOf(1) : WholePower(FoldedOf(10), static_cast<int32_t>(std::fabs(e)));
    BecomeFoldedNumber(node, e >= 0 ? FoldedOf(mantissa) * scale : FoldedOf(mantissa) / scale);
}

RuleResult FoldFunctionValue(FormulaNode* node)
{
    const FormulaNode* first = node->children[0];
    switch (node->kind) {
    case KindLn:
        if (IsVariable(first, CodeE))
            BecomeNumber(node, 1);
        else if (IsNumberWithValue(first, 1))
            BecomeNumber(node, 0);
        break;
    case KindExp:
        if (IsNumberWithValue(first, 0))
            BecomeNumber(node, 1);
        break;
    case KindLog:
        if (IsNumberWithValue(first, 1))
            BecomeNumber(node, 0);
        break;
    case KindFact: {
        double v = NumberValue(first);
        if (IsWholeNumberNode(first) && v >= 0 && v <= 4)
            BecomeNumber(node, RealFactorial(v));
        break;
    }
    case KindSin:
    case KindCos:
    case KindTan:
        FoldQuarterTurn(node);
        break;
    case KindOpTotal:
    case KindOpPartial:
        // First order is the default order.
        if (node->childCount == 2 && IsNumberWithValue(node->children[1], 1))
            DeleteChild(node, 1);
        break;
    case KindSn:
        if (node->childCount == 2 && IsNumberNode(first) && IsNumberNode(node->children[1]))
            FoldScientific(node, first, node->children[1]);
        break;
    case KindMod:
        // Nothing is divided by a zero number: mod(a, 0) stays as written.
        if (HasTwoNumberArguments(node) && IsWholeNumberNode(first->children[0]) &&
            IsWholeNumberNode(first->children[1]) && NumberValue(first->children[1]) != 0)
            BecomeNumber(node, RealMod(NumberValue(first->children[0]), NumberValue(first->children[1])));
        break;
    case KindMin:
    case KindMax:
        if (HasTwoNumberArguments(node)) {
            const FoldedNumber a = FoldedOf(first->children[0]);
            const FoldedNumber b = FoldedOf(first->children[1]);
            if (std::isnan(a.value) || std::isnan(b.value))
                BecomeNumber(node, node->kind == KindMin ? RealMin(a.value, b.value) : RealMax(a.value, b.value));
            else
                BecomeFoldedNumber(node, (node->kind == KindMin) == IsLess(b, a) ? b : a);
        }
        break;
    default:
        break;
    }
    return RuleResult::Finish;
}
