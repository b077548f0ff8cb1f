#include "formula/FoldedNumber.h"

#include "formula/CopyTree.h"
#include "formula/ExactValue.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NumberNodes.h"
#include "formula/SimplifierArithmetic.h"
#include "formula/TreeRewrite.h"
#include "numerics/IntervalLibrary.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr double kSmallLimit = 0x1p53;

// A whole double below 2^53 in magnitude: sums, differences and products
// of two of them are exact in doubles while the result is one too.
bool IsSmallWhole(double value)
{
    return std::fabs(value) < kSmallLimit && std::trunc(value) == value;
}

FoldedNumber Approximate(double value, Interval enclosure)
{
    FoldedNumber folded;
    folded.value = value;
    folded.known = false;
    folded.small = false;
    folded.enclosure = enclosure;
    return folded;
}

// A value no number holds.
FoldedNumber Beyond()
{
    FoldedNumber folded;
    folded.value = NAN;
    folded.small = false;
    return folded;
}

FoldedNumber FromExact(ExactRational exact)
{
    FoldedNumber folded;
    folded.small = false;
    // Past the limit no number could hold it anyway.
    if (!FitsExactLimit(exact))
        return Beyond();
    folded.value = exact.convert_to<double>();
    folded.exact = std::move(exact);
    return folded;
}

ExactRational ExactOf(const FoldedNumber& n)
{
    return n.small ? ExactRational(static_cast<int64_t>(n.value)) : n.exact;
}

// Exact arithmetic past the limit: nothing holds it.
bool Exceeds(const FoldedNumber& n)
{
    return n.known && !n.small && std::isnan(n.value);
}

// The doubles either side of a value, or the one double that is it.
Interval EnclosureOf(const FoldedNumber& n)
{
    if (!n.known)
        return n.enclosure;
    if (n.small)
        return {n.value, n.value};
    if (std::isnan(n.value))
        return {-INFINITY, INFINITY};
    const double near = n.exact.convert_to<double>();
    if (ExactFromDouble(near) == n.exact)
        return {near, near};
    return {std::nextafter(near, -INFINITY), std::nextafter(near, INFINITY)};
}

template <typename Op, typename IntervalOp>
FoldedNumber Combine(const FoldedNumber& a, const FoldedNumber& b, Op op, IntervalOp enclose)
{
    const double rounded = op(a.value, b.value);
    if (!a.known || !b.known)
        return Approximate(rounded, enclose(EnclosureOf(a), EnclosureOf(b)));
    if (Exceeds(a) || Exceeds(b))
        return a.small ? b : a;
    if (a.small && b.small && IsSmallWhole(rounded)) {
        FoldedNumber folded;
        folded.value = rounded + 0.0;
        return folded;
    }
    return FromExact(op(ExactOf(a), ExactOf(b)));
}

// What a number node's payload takes for an exact value: the double nearest
// it and, where the double's shortest decimal is another number, the exact
// decimal as text ('.' as the point).
struct Holding {
    double value = 0;
    std::string text;
};

// The digits of |p| / q with places digits after the point, where q > 0
// has no prime but 2 and 5 (places the larger count of the two); none where
// another prime divides q and the decimal never ends.
struct EndingDecimal {
    std::string digits;
    unsigned places = 0;
};

std::optional<EndingDecimal> EndingDecimalOf(const ExactInteger& p, const ExactInteger& q)
{
    // Most folded values are fractions of machine words: those are written
    // out without dividing big numbers.
    if (boost::multiprecision::msb(q) < 64 && (p == 0 || boost::multiprecision::msb(abs(p)) < 64)) {
        uint64_t rest = q.convert_to<uint64_t>();
        const unsigned twos = static_cast<unsigned>(__builtin_ctzll(rest));
        rest >>= twos;
        unsigned fives = 0;
        for (; rest % 5 == 0; rest /= 5)
            ++fives;
        if (rest != 1)
            return std::nullopt;
        const unsigned places = std::max(twos, fives);
        // 10^places / q: 2^(places - twos) 5^(places - fives), below 2^64.
        if (places - twos < 64 && places - fives <= 27) {
            unsigned __int128 scaled = abs(p).convert_to<uint64_t>();
            scaled <<= places - twos;
            for (unsigned k = fives; k < places; ++k)
                scaled *= 5;
            EndingDecimal decimal{std::string(), places};
            do {
                decimal.digits.insert(decimal.digits.begin(), static_cast<char>('0' + static_cast<int>(scaled % 10)));
                scaled /= 10;
            } while (scaled != 0);
            return decimal;
        }
    }
    ExactInteger rest = q;
    unsigned twos = 0;
    unsigned fives = 0;
    for (; rest % 2 == 0; rest /= 2)
        ++twos;
    for (; rest % 5 == 0; rest /= 5)
        ++fives;
    if (rest != 1)
        return std::nullopt;
    const unsigned places = std::max(twos, fives);
    const ExactInteger scaled = abs(p) * boost::multiprecision::pow(ExactInteger(10), places) / q;
    return EndingDecimal{scaled.str(), places};
}

std::optional<Holding> HoldingOf(const FoldedNumber& n)
{
    if (n.small)
        return Holding{n.value + 0.0, {}};
    std::optional<EndingDecimal> decimal = EndingDecimalOf(numerator(n.exact), denominator(n.exact));
    if (!decimal)
        return std::nullopt;
    std::string& digits = decimal->digits;
    const unsigned places = decimal->places;
    if (digits.size() <= places)
        digits.insert(0, places + 1 - digits.size(), '0');
    std::string text = n.exact.sign() < 0 ? "-" : "";
    text += digits.substr(0, digits.size() - places);
    if (places > 0)
        text += "." + digits.substr(digits.size() - places);
    Holding holding{ParseNarrowDouble(text.c_str()), {}};
    if (!std::isfinite(holding.value))
        return std::nullopt;
    // The double's shortest decimal is the value itself: the number needs
    // no text, unless it has more digits than a number without text shows
    // (2^70 is its double, shown as its first 17 digits).
    const size_t first = digits.find_first_not_of('0');
    const size_t significant = first == std::string::npos ? 0 : digits.find_last_not_of('0') + 1 - first;
    if (!SaysMoreThan(text, holding.value) && significant <= std::numeric_limits<double>::max_digits10)
        return holding;
    if (text.size() + 1 > static_cast<size_t>(kTypedNumberUnits))
        return std::nullopt;
    holding.text = std::move(text);
    return holding;
}

// False, the number left without text, when no room for its text can be had.
bool Apply(FormulaNode* number, const Holding& holding)
{
    number->payload.number->value = holding.value;
    number->payload.number->roundingSteps = 0;
    return SetTypedDecimal(number, holding.text);
}

// A rounded result keeps as many doubles either side as its enclosure
// reaches, so that no digit of it is taken for exact.
void ApplyRounded(FormulaNode* number, const FoldedNumber& n)
{
    Apply(number, Holding{n.value, {}});
    NumberPayload* payload = number->payload.number;
    const Interval x = n.enclosure;
    const int64_t steps = std::isfinite(n.value) ? std::max(DoublesApart(x.lo, n.value), DoublesApart(n.value, x.hi)) : 0;
    payload->roundingSteps = std::isfinite(n.value) ? std::max(1, EncodeNumberSteps(static_cast<double>(steps))) : 0;
}

}  // namespace

FoldedNumber FoldedOf(const FormulaNode* number)
{
    if (!IsNumberNode(number))
        return Beyond();
    const NumberPayload* payload = number->payload.number;
    if (payload->roundingSteps != 0 || !std::isfinite(payload->value))
        return Approximate(payload->value, IntervalOfNumber(payload->value, payload->roundingSteps));
    // Digits alone that read as a whole double below 2^53 say that number.
    if (IsTypedAsDigits(payload) && IsSmallWhole(payload->value)) {
        FoldedNumber folded;
        folded.value = payload->value;
        return folded;
    }
    std::optional<ExactRational> exact = ExactValueOf(number);
    return exact ? FromExact(std::move(*exact)) : Approximate(payload->value, IntervalOfNumber(payload->value, 0));
}

FoldedNumber FoldedOf(int32_t whole)
{
    FoldedNumber folded;
    folded.value = whole;
    return folded;
}

FoldedNumber FoldedExact(ExactRational exact)
{
    return FromExact(std::move(exact));
}

FoldedNumber operator+(const FoldedNumber& a, const FoldedNumber& b)
{
    return Combine(a, b, [](const auto& x, const auto& y) { return x + y; }, IntervalAdd);
}

FoldedNumber operator-(const FoldedNumber& a, const FoldedNumber& b)
{
    return Combine(a, b, [](const auto& x, const auto& y) { return x - y; }, IntervalSubtract);
}

FoldedNumber operator*(const FoldedNumber& a, const FoldedNumber& b)
{
    return Combine(a, b, [](const auto& x, const auto& y) { return x * y; }, IntervalMultiply);
}

FoldedNumber operator/(const FoldedNumber& a, const FoldedNumber& b)
{
    if (!a.known || !b.known)
        return Approximate(a.value / b.value, IntervalDivide(EnclosureOf(a), EnclosureOf(b)));
    if (Exceeds(a) || Exceeds(b) || ExactOf(b) == 0)
        return Beyond();
    return FromExact(ExactOf(a) / ExactOf(b));
}

FoldedNumber operator-(const FoldedNumber& a)
{
    return FoldedOf(0) - a;
}

FoldedNumber WholePower(const FoldedNumber& a, int32_t n)
{
    if (n < 1)
        return Beyond();
    if (!a.known) {
        const double whole = n;
        return Approximate(PowerByWholeExponent(a.value, n), IntervalPower(a.enclosure, {whole, whole}));
    }
    // The size of the power is known before it is made.
    const ExactRational base = ExactOf(a);
    const auto bits = [n](const ExactInteger& x) {
        return (x == 0 ? 1 : boost::multiprecision::msb(abs(x)) + 1) * static_cast<uint64_t>(n);
    };
    if (Exceeds(a) || bits(numerator(base)) > kExactBitLimit || bits(denominator(base)) > kExactBitLimit)
        return Beyond();
    const auto k = static_cast<unsigned>(n);
    return FromExact(ExactRational(boost::multiprecision::pow(numerator(base), k),
                                   boost::multiprecision::pow(denominator(base), k)));
}

bool IsLess(const FoldedNumber& a, const FoldedNumber& b)
{
    if (!a.known || !b.known || Exceeds(a) || Exceeds(b) || (a.small && b.small))
        return a.value < b.value;
    return ExactOf(a) < ExactOf(b);
}

bool SetFoldedNumber(FormulaNode* number, const FoldedNumber& value)
{
    if (!IsNumberNode(number))
        return false;
    if (!value.known) {
        ApplyRounded(number, value);
        return true;
    }
    if (Exceeds(value))
        return false;
    const std::optional<Holding> holding = HoldingOf(value);
    if (!holding)
        return false;
    return Apply(number, *holding);
}

bool NumberHolds(const FoldedNumber& value)
{
    return !value.known || (!Exceeds(value) && HoldingOf(value));
}

FormulaNode* MakeFoldedNumber(const FoldedNumber& value)
{
    if (!value.known) {
        FormulaNode* number = MakeNumberNode(value.value);
        if (number)
            ApplyRounded(number, value);
        return number;
    }
    const std::optional<Holding> holding = Exceeds(value) ? std::nullopt : HoldingOf(value);
    if (!holding)
        return nullptr;
    FormulaNode* number = MakeNumberNode(holding->value);
    if (number && !Apply(number, *holding)) {
        FreeTree(number);
        return nullptr;
    }
    return number;
}

FormulaNode* MakeExactNode(const ExactRational& value)
{
    const FoldedNumber whole = FromExact(value);
    if (NumberHolds(whole))
        return MakeFoldedNumber(whole);
    const FoldedNumber p = FromExact(abs(numerator(value)));
    const FoldedNumber q = FromExact(denominator(value));
    if (!NumberHolds(p) || !NumberHolds(q))
        return nullptr;
    FormulaNode* top = MakeFoldedNumber(p);
    FormulaNode* bottom = top ? MakeFoldedNumber(q) : nullptr;
    if (!bottom) {
        FreeTree(top);
        return nullptr;
    }
    FormulaNode* fraction = MakeQuotient(top, bottom);
    return value.sign() < 0 && fraction ? MakeNegation(fraction) : fraction;
}

bool BecomeFoldedNumber(FormulaNode* node, const FoldedNumber& value)
{
    if (IsNumberNode(node))
        return SetFoldedNumber(node, value);
    FormulaNode* number = MakeFoldedNumber(value);
    if (!number)
        return false;
    ReplaceNode(number, node);
    return true;
}

bool NegateNumber(FormulaNode* number)
{
    if (!IsNumberNode(number))
        return false;
    NumberPayload* payload = number->payload.number;
    if (payload->value == 0) {
        // Never a negative zero, and 0 needs no text.
        if (payload->roundingSteps == 0)
            std::fill(payload->Text(), payload->Text() + payload->textRoom, u'\0');
        payload->value = 0;
        return true;
    }
    const std::u16string_view typed = payload->TypedText();
    if (!typed.empty()) {
        const std::u16string negated = typed[0] == u'-' ? std::u16string(typed.substr(1)) : u"-" + std::u16string(typed);
        if (!SetTypedText(number, negated))
            return false;
    }
    number->payload.number->value = -number->payload.number->value;
    return true;
}
