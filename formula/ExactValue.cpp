#include "formula/ExactValue.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/TreeQuery.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Exact = std::optional<ExactRational>;

// Whole powers and factorials past these would pass the bit limit anyway.
constexpr long kLargestExponent = 1L << 20;
constexpr long kLargestFactorial = 5000;
// A sum or product of more terms, nested ones counted together, is left to
// the proof.
constexpr long kMostExactTerms = 1000;

// The indices of the sums and products being added up, innermost last,
// each with its value in the term being read; and the terms still allowed.
thread_local std::vector<std::pair<uint32_t, ExactRational>> BoundIndices;
thread_local long TermsLeft = 0;

Exact Checked(ExactRational value)
{
    if (!FitsExactLimit(value))
        return std::nullopt;
    return value;
}

std::optional<long> WholeOf(const Exact& value, long largest)
{
    if (!value || denominator(*value) != 1 || abs(numerator(*value)) > largest)
        return std::nullopt;
    return static_cast<long>(numerator(*value));
}

// A typed number stands for its text (when the text still reads as its
// value); a number without text for the shortest decimal that reads as it,
// as typed numbers do, when it carries no rounding. Written into the buffer
// with its decimal separator; none otherwise.
struct NumberText {
    char16_t units[kTypedNumberUnits + 8] = {};
    size_t count = 0;
    char16_t separator = u'.';
    // Whether the decimal is exactly the double, where reading it asked.
    std::optional<bool> isDouble;
};

std::optional<NumberText> TextOf(const NumberPayload* number)
{
    NumberText text;
    const std::u16string_view typed = number->TypedText();
    text.count = typed.size();
    if (text.count > 0) {
        std::copy(typed.begin(), typed.end(), text.units);
        // A decimal that is its double exactly reads as it: most typed
        // numbers are, and need not be read again.
        text.isDouble = DecimalTextIsDouble(text.units, text.count, DecimalSeparator, number->value);
        const bool reads = text.isDouble.value_or(false) || ParseNumberText(text.units) == number->value;
        if (!reads) {
            text.count = 0;
            text.isDouble.reset();
        } else {
            text.separator = DecimalSeparator;
        }
    }
    // A number without its text (a typed -0.3 folded into one number, a
    // value from the variables panel).
    if (text.count == 0) {
        if (number->roundingSteps != 0 || !std::isfinite(number->value))
            return std::nullopt;
        char narrow[32];
        const auto end = std::to_chars(narrow, narrow + sizeof narrow, number->value).ptr;
        std::copy(narrow, end, text.units);
        text.count = static_cast<size_t>(end - narrow);
    }
    return text;
}

// A whole number below 2^53 typed as plain digits (or without text): its
// double is its value, whatever its text says; the digits of 2^53 + 1 read
// as 2^53 too.
bool IsSmallTypedWhole(const NumberPayload* number)
{
    const double value = number->value;
    return IsTypedAsDigits(number) && std::fabs(value) < 0x1p53 && value == std::trunc(value);
}

Exact NumberOf(const NumberPayload* number)
{
    // Most numbers of a line are such (the k and 100 of k/100): known
    // without their text written out and read again.
    if (number->roundingSteps == 0 && IsSmallTypedWhole(number))
        return ExactRational(static_cast<int64_t>(number->value));
    const std::optional<NumberText> text = TextOf(number);
    return text ? ExactFromDecimalText(text->units, text->count, text->separator) : std::nullopt;
}

Exact PowerOf(const Exact& base, const Exact& exponent)
{
    const std::optional<long> n = WholeOf(exponent, kLargestExponent);
    if (!base || !n)
        return std::nullopt;
    if (*n == 0)
        return ExactRational(1);
    if (*base == 0)
        return *n > 0 ? Exact(ExactRational(0)) : std::nullopt;
    const ExactInteger& p = numerator(*base);
    const ExactInteger& q = denominator(*base);
    // The result's size is known before it is made.
    const unsigned long bits = (boost::multiprecision::msb(abs(p)) + 1) * static_cast<unsigned long>(std::labs(*n));
    const unsigned long denominatorBits = (boost::multiprecision::msb(q) + 1) * static_cast<unsigned long>(std::labs(*n));
    if (bits > kExactBitLimit + 64 || denominatorBits > kExactBitLimit + 64)
        return std::nullopt;
    const auto k = static_cast<unsigned>(std::labs(*n));
    ExactRational power(boost::multiprecision::pow(p, k), boost::multiprecision::pow(q, k));
    if (*n < 0)
        power = 1 / power;
    return Checked(power);
}

Exact FactorialOf(const Exact& x)
{
    const std::optional<long> n = WholeOf(x, kLargestFactorial);
    if (!n || *n < 0)
        return std::nullopt;
    ExactInteger product = 1;
    for (long k = 2; k <= *n; ++k)
        product *= k;
    return Checked(ExactRational(product));
}

// a - b floor(a / b), as the interpreters define mod.
Exact ModOf(const Exact& a, const Exact& b)
{
    if (!a || !b || *b == 0)
        return std::nullopt;
    const ExactRational quotient = *a / *b;
    return Checked(*a - *b * ExactRational(ExactFloor(quotient)));
}

// n choose k of whole n, k >= 0, as the product of min(k, n - k)
// quotients; none for other operands, whose factorials' quotient is no
// plain number.
Exact ChoiceOf(const Exact& n, const Exact& k)
{
    if (!n || !k || denominator(*n) != 1 || denominator(*k) != 1 || *n < 0 || *k < 0)
        return std::nullopt;
    const ExactInteger& top = numerator(*n);
    if (numerator(*k) > top)
        return ExactRational(0);
    const ExactInteger side = std::min(numerator(*k), ExactInteger(top - numerator(*k)));
    if (side == 0)
        return ExactRational(1);
    // Each factor adds at most the bits of n.
    if (side * (boost::multiprecision::msb(top) + 1) > kExactBitLimit + 64)
        return std::nullopt;
    ExactInteger product = 1;
    for (ExactInteger i = 1; i <= side; ++i)
        product = product * (top - side + i) / i;
    return Checked(ExactRational(product));
}

Exact ValueOf(const FormulaNode* node, int depth);

// The two operands of a function, written as one list f(a, b) or as two.
std::optional<std::pair<Exact, Exact>> PairOf(const FormulaNode* node, int depth)
{
    if (node->childCount == 2)
        return std::pair{ValueOf(node->children[0], depth + 1), ValueOf(node->children[1], depth + 1)};
    const FormulaNode* list = node->childCount == 1 ? node->children[0] : nullptr;
    while (list && list->kind == KindParentheses && list->childCount == 1)
        list = list->children[0];
    if (!list || list->kind != KindComma || list->childCount != 2)
        return std::nullopt;
    return std::pair{ValueOf(list->children[0], depth + 2), ValueOf(list->children[1], depth + 2)};
}

// The operands of And, Or and Not, written as one list or apart.
std::pair<FormulaNode* const*, uint32_t> OperandsOf(const FormulaNode* node)
{
    const FormulaNode* list = node->childCount == 1 ? node->children[0] : nullptr;
    while (list && list->kind == KindParentheses && list->childCount == 1)
        list = list->children[0];
    if (list && list->kind == KindComma)
        return {list->children, list->childCount};
    return {node->children, node->childCount};
}

// A condition of plain numbers decided on their exact values, as the proof
// decides it: an order or an equation between each neighbouring pair, And,
// Or, Not, and a value standing as a truth, which holds only where it is
// 1. None where a side has no exact value.
std::optional<bool> TruthOf(const FormulaNode* node, int depth)
{
    if (depth > 200)
        return std::nullopt;
    switch (node->kind) {
    case KindParentheses:
        return node->childCount == 1 ? TruthOf(node->children[0], depth + 1) : std::nullopt;
    case KindLess:
    case KindLeq:
    case KindGreater:
    case KindGeq:
    case KindEquation:
    case KindNotEqual: {
        const bool pair = node->kind == KindEquation || node->kind == KindNotEqual;
        if (node->childCount < 2 || (pair && node->childCount != 2))
            return std::nullopt;
        bool holds = true;
        for (uint32_t i = 0; i + 1 < node->childCount; ++i) {
            const Exact a = ValueOf(node->children[i], depth + 1);
            const Exact b = a ? ValueOf(node->children[i + 1], depth + 1) : std::nullopt;
            if (!b)
                return std::nullopt;
            switch (node->kind) {
            case KindLess: holds = holds && *a < *b; break;
            case KindLeq: holds = holds && *a <= *b; break;
            case KindGreater: holds = holds && *a > *b; break;
            case KindGeq: holds = holds && *a >= *b; break;
            case KindEquation: holds = *a == *b; break;
            default: holds = *a != *b; break;
            }
        }
        return holds;
    }
    case KindAnd:
    case KindOr:
    case KindConditionList:
    case KindNot: {
        const auto [operands, count] = node->kind == KindConditionList
                                           ? std::pair<FormulaNode* const*, uint32_t>{node->children, node->childCount}
                                           : OperandsOf(node);
        if (count == 0 || (node->kind == KindNot && count != 1))
            return std::nullopt;
        if (node->kind == KindNot) {
            const std::optional<bool> t = TruthOf(operands[0], depth + 1);
            return t ? std::optional<bool>(!*t) : std::nullopt;
        }
        const bool any = node->kind == KindOr;
        for (uint32_t i = 0; i < count; ++i) {
            const std::optional<bool> t = TruthOf(operands[i], depth + 1);
            if (!t)
                return std::nullopt;
            if (*t == any)
                return any;
        }
        return !any;
    }
    default: {
        const Exact value = ValueOf(node, depth + 1);
        return value ? std::optional<bool>(*value == 1) : std::nullopt;
    }
    }
}

// The first piece of {value if condition, ...} whose condition holds; none
// where a condition has no exact truth or no piece holds.
Exact PiecewiseOf(FormulaNode* const* pieces, uint32_t count, int depth)
{
    for (uint32_t i = 0; i < count; ++i) {
        const FormulaNode* piece = pieces[i];
        const bool conditional = piece->kind == KindIf || piece->kind == KindBranchPiece;
        if (conditional && piece->childCount != 2)
            return std::nullopt;
        const bool swapped = piece->kind == KindBranchPiece;
        const FormulaNode* value = conditional ? piece->children[swapped ? 1 : 0] : piece;
        const std::optional<bool> holds =
            conditional ? TruthOf(piece->children[swapped ? 0 : 1], depth + 1) : std::optional<bool>(true);
        if (!holds)
            return std::nullopt;
        if (*holds)
            return ValueOf(value, depth + 1);
    }
    return std::nullopt;
}

// sum(term, k = a, b) or its product, term by term with k put in: whole
// ends, at most kMostExactTerms terms (none: 0 or 1).
Exact LoopOf(const FormulaNode* node, int depth)
{
    if (node->childCount != 3 || node->children[1]->kind != KindEquation || node->children[1]->childCount != 2)
        return std::nullopt;
    const FormulaNode* index = node->children[1]->children[0];
    if (index->kind != KindVariable && index->kind != KindBoundVariable)
        return std::nullopt;
    const std::optional<long> a = WholeOf(ValueOf(node->children[1]->children[1], depth + 2), kLargestExponent);
    const std::optional<long> b = a ? WholeOf(ValueOf(node->children[2], depth + 1), kLargestExponent) : std::nullopt;
    if (!b || *b - *a >= TermsLeft)
        return std::nullopt;
    TermsLeft -= std::max(*b - *a + 1, 0L);
    const bool sum = node->kind == KindSigma;
    Exact total = ExactRational(sum ? 0 : 1);
    BoundIndices.emplace_back(index->payload.code, 0);
    for (long k = *a; k <= *b && total; ++k) {
        BoundIndices.back().second = k;
        const Exact term = ValueOf(node->children[0], depth + 1);
        total = term ? Checked(sum ? ExactRational(*total + *term) : ExactRational(*total * *term)) : std::nullopt;
    }
    BoundIndices.pop_back();
    return total;
}

// The operands of a function written with one list f(a, b, ...), or the
// node's own children; none when one has no exact value.
std::optional<std::vector<ExactRational>> ListOf(const FormulaNode* node, int depth)
{
    const FormulaNode* list = node->childCount == 1 ? node->children[0] : node;
    while (list != node && list->kind == KindParentheses && list->childCount == 1)
        list = list->children[0];
    if (list != node && list->kind != KindComma)
        list = node;
    std::vector<ExactRational> values;
    for (uint32_t i = 0; i < list->childCount; ++i) {
        Exact value = ValueOf(list->children[i], depth + 2);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

// min and max of any count of operands; clamp(x, lo, hi) as
// max(min(x, hi), lo), as the interpreters have it.
Exact OrderedOf(const FormulaNode* node, int depth)
{
    const auto values = ListOf(node, depth);
    if (!values || values->empty())
        return std::nullopt;
    if (node->kind == KindClamp) {
        if (values->size() != 3)
            return std::nullopt;
        return std::max(std::min((*values)[0], (*values)[2]), (*values)[1]);
    }
    return node->kind == KindMin ? *std::min_element(values->begin(), values->end())
                                 : *std::max_element(values->begin(), values->end());
}

Exact ValueOf(const FormulaNode* node, int depth)
{
    // A tree deeper than this is no line of plain numbers a person typed.
    if (depth > 200 || !node)
        return std::nullopt;
    auto child = [&](uint32_t i) { return ValueOf(node->children[i], depth + 1); };
    const uint32_t n = node->childCount;
    switch (node->kind) {
    case KindNumber:
        return NumberOf(node->payload.number);
    case KindParentheses:
        return n == 1 ? child(0) : std::nullopt;
    case KindMinus: {
        Exact x = n == 1 ? child(0) : std::nullopt;
        return x ? Exact(-*x) : std::nullopt;
    }
    case KindSum:
    case KindProduct: {
        ExactRational total = node->kind == KindSum ? 0 : 1;
        for (uint32_t i = 0; i < n; ++i) {
            Exact term = child(i);
            if (!term)
                return std::nullopt;
            if (node->kind == KindSum)
                total += *term;
            else
                total *= *term;
            if (!FitsExactLimit(total))
                return std::nullopt;
        }
        return n > 0 ? Exact(total) : std::nullopt;
    }
    case KindFraction: {
        Exact a = n == 2 ? child(0) : std::nullopt;
        Exact b = a ? child(1) : std::nullopt;
        if (!b || *b == 0)
            return std::nullopt;
        return Checked(*a / *b);
    }
    case KindPower:
        return n == 2 ? PowerOf(child(0), child(1)) : std::nullopt;
    case KindFact:
        return n == 1 ? FactorialOf(child(0)) : std::nullopt;
    case KindAbs: {
        Exact x = n == 1 ? child(0) : std::nullopt;
        return x ? Exact(abs(*x)) : std::nullopt;
    }
    case KindSgn: {
        Exact x = n == 1 ? child(0) : std::nullopt;
        return x ? Exact(ExactRational(x->sign())) : std::nullopt;
    }
    case KindFloor:
    case KindCeil: {
        Exact x = n == 1 ? child(0) : std::nullopt;
        if (!x)
            return std::nullopt;
        if (node->kind == KindFloor)
            return ExactRational(ExactFloor(*x));
        return ExactRational(-ExactFloor(ExactRational(-*x)));
    }
    case KindMin:
    case KindMax:
    case KindClamp:
        return OrderedOf(node, depth);
    case KindInf:
    case KindSup:
        // The ends of a number are the number.
        return n == 1 ? child(0) : std::nullopt;
    case KindMod:
    case KindChoice: {
        const auto pair = PairOf(node, depth);
        if (!pair)
            return std::nullopt;
        return node->kind == KindMod ? ModOf(pair->first, pair->second) : ChoiceOf(pair->first, pair->second);
    }
    case KindSigma:
    case KindCapitalPi:
        return LoopOf(node, depth);
    case KindBranch:
        return PiecewiseOf(node->children, n, depth);
    case KindIf:
    case KindBranchPiece: {
        FormulaNode* const piece[] = {const_cast<FormulaNode*>(node)};
        return PiecewiseOf(piece, 1, depth);
    }

    case KindVariable:
    case KindBoundVariable:
        for (auto bound = BoundIndices.rbegin(); bound != BoundIndices.rend(); ++bound) {
            if (bound->first == node->payload.code)
                return bound->second;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

}  // namespace

bool HoldsExactValue(const NumberPayload* number)
{
    if (number->roundingSteps != 0)
        return false;
    // Whole numbers as most are typed, without reading them.
    if (IsSmallTypedWhole(number))
        return true;
    const std::optional<NumberText> text = TextOf(number);
    if (!text)
        return true;
    return (text->isDouble ? text->isDouble
                           : DecimalTextIsDouble(text->units, text->count, text->separator, number->value))
        .value_or(true);
}

std::optional<ExactRational> ExactValueOf(const FormulaNode* node)
{
    // A name anywhere but a sum's or product's index leaves no exact value:
    // a curve's line learns that before its numbers are read into fractions.
    if (node && ContainsKind(node, KindVariable) && !ContainsKind(node, KindSigma) &&
        !ContainsKind(node, KindCapitalPi))
        return std::nullopt;
    BoundIndices.clear();
    TermsLeft = kMostExactTerms;
    return ValueOf(node, 0);
}
