#include "numerics/ExactRational.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

bool FitsBits(const ExactInteger& n)
{
    return n == 0 || boost::multiprecision::msb(abs(n)) < kExactBitLimit;
}

ExactInteger PowerOfTen(unsigned exponent)
{
    return boost::multiprecision::pow(ExactInteger(10), exponent);
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The decimal exponent e with 10^e <= n / d < 10^(e + 1); n, d > 0. Whole
// numbers throughout: a rational's every step would reduce by a gcd, which
// costs more than the rest of a line's value.
long DecimalExponent(const ExactInteger& n, const ExactInteger& d)
{
    const auto bits = static_cast<long>(boost::multiprecision::msb(n)) - static_cast<long>(boost::multiprecision::msb(d));
    long e = static_cast<long>(std::floor(static_cast<double>(bits) * 0.30102999566398120));
    // The estimate is off by at most one or two either way.
    auto below = [&](long k) {  // n / d < 10^k
        return k >= 0 ? n < d * PowerOfTen(static_cast<unsigned>(k)) : n * PowerOfTen(static_cast<unsigned>(-k)) < d;
    };
    while (below(e))
        --e;
    while (!below(e + 1))
        ++e;
    return e;
}

}  // namespace

bool FitsExactLimit(const ExactRational& value)
{
    return FitsBits(numerator(value)) && FitsBits(denominator(value));
}

std::optional<ExactRational> ExactFromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    int exponent = 0;
    // mantissa * 2^exponent with a 53-bit whole mantissa.
    const double fraction = std::frexp(value, &exponent);
    const auto mantissa = static_cast<int64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    ExactRational result{ExactInteger(mantissa)};
    if (exponent >= 0)
        result *= ExactRational(ExactInteger(1) << exponent);
    else
        result /= ExactRational(ExactInteger(1) << -exponent);
    return result;
}

namespace {

// A typed decimal read but not yet valued: its digits, within the integer
// part [wholeBegin, wholeEnd) and the fraction [fractionBegin, fractionEnd),
// and the power of ten that scales them.
struct DecimalScan {
    bool negative = false;
    size_t wholeBegin = 0, wholeEnd = 0, fractionBegin = 0, fractionEnd = 0;
    long scale = 0;
};

std::optional<DecimalScan> ScanDecimal(const char16_t* text, size_t units, char16_t separator)
{
    size_t i = 0;
    auto at = [&](size_t k) { return k < units && text ? text[k] : u'\0'; };
    while (at(i) == u' ')
        ++i;
    DecimalScan scan;
    scan.negative = at(i) == u'-';
    if (at(i) == u'-' || at(i) == u'+')
        ++i;
    scan.wholeBegin = i;
    while (IsDigit(at(i)))
        ++i;
    scan.wholeEnd = scan.fractionBegin = scan.fractionEnd = i;
    if (at(i) == u'.' || at(i) == separator) {
        scan.fractionBegin = ++i;
        while (IsDigit(at(i)))
            ++i;
        scan.fractionEnd = i;
    }
    if (scan.wholeEnd == scan.wholeBegin && scan.fractionEnd == scan.fractionBegin)
        return std::nullopt;
    scan.scale = -static_cast<long>(scan.fractionEnd - scan.fractionBegin);
    if (at(i) == u'e' || at(i) == u'E') {
        size_t j = i + 1;
        const bool negativeExponent = at(j) == u'-';
        if (at(j) == u'-' || at(j) == u'+')
            ++j;
        if (!IsDigit(at(j)))
            return std::nullopt;
        long exponent = 0;
        for (; IsDigit(at(j)) && exponent < 100000; ++j)
            exponent = exponent * 10 + (at(j) - u'0');
        scan.scale += negativeExponent ? -exponent : exponent;
        i = j;
    }
    while (at(i) == u' ')
        ++i;
    if (at(i) != u'\0' || std::labs(scan.scale) > 20000)
        return std::nullopt;
    return scan;
}

// Calls each digit's value in order, the fraction's after the whole part's.
template <typename Each>
void ForEachDigit(const char16_t* text, const DecimalScan& scan, Each each)
{
    for (size_t k = scan.wholeBegin; k < scan.wholeEnd; ++k)
        each(static_cast<unsigned>(text[k] - u'0'));
    for (size_t k = scan.fractionBegin; k < scan.fractionEnd; ++k)
        each(static_cast<unsigned>(text[k] - u'0'));
}

// The digits as one whole number, when it stays below 10^19.
std::optional<uint64_t> SmallDigits(const char16_t* text, const DecimalScan& scan)
{
    uint64_t digits = 0;
    bool fits = true;
    ForEachDigit(text, scan, [&](unsigned d) {
        fits = fits && digits < 1000000000000000000u;
        digits = digits * 10 + d;
    });
    return fits ? std::optional<uint64_t>(digits) : std::nullopt;
}

// The digits d (below 10^19) times 10^scale is the finite double's magnitude,
// decided in whole numbers: with d = 2^a 5^b r, r prime to 10, the decimal is
// r 5^(b + scale) 2^(a + scale), a double's m 2^e with m odd only when
// b + scale >= 0, m = r 5^(b + scale) and e = a + scale.
bool SmallDecimalIsMagnitude(uint64_t d, long scale, double magnitude)
{
    if (d == 0 || magnitude == 0)
        return d == 0 && magnitude == 0;
    int exponent = 0;
    auto m = static_cast<uint64_t>(std::ldexp(std::frexp(magnitude, &exponent), 53));
    long e = exponent - 53;
    const int mTwos = __builtin_ctzll(m);
    m >>= mTwos;
    e += mTwos;
    const int twos = __builtin_ctzll(d);
    d >>= twos;
    long fives = 0;
    while (d % 5 == 0) {
        d /= 5;
        ++fives;
    }
    if (fives + scale < 0 || e != twos + scale)
        return false;
    // Past m the product can only grow: at most some 23 steps below 2^53.
    for (long k = 0; k < fives + scale && d <= m; ++k)
        d *= 5;
    return d == m;
}

}  // namespace

std::optional<ExactRational> ExactFromDecimalText(const char16_t* text, size_t units, char16_t separator)
{
    const std::optional<DecimalScan> scan = ScanDecimal(text, units, separator);
    if (!scan)
        return std::nullopt;
    ExactInteger digits = 0;
    ForEachDigit(text, *scan, [&](unsigned d) { digits = digits * 10 + d; });
    const long scale = scan->scale;
    ExactRational value = scale >= 0 ? ExactRational(digits * PowerOfTen(static_cast<unsigned>(scale)))
                                     : ExactRational(digits, PowerOfTen(static_cast<unsigned>(-scale)));
    return scan->negative ? -value : value;
}

std::optional<bool> DecimalTextIsDouble(const char16_t* text, size_t units, char16_t separator, double value)
{
    const std::optional<DecimalScan> scan = ScanDecimal(text, units, separator);
    if (!scan)
        return std::nullopt;
    if (!std::isfinite(value))
        return false;
    // Most typed numbers have few digits: no exact arithmetic for them.
    if (const std::optional<uint64_t> digits = SmallDigits(text, *scan)) {
        if (*digits != 0 && scan->negative != std::signbit(value))
            return false;
        return SmallDecimalIsMagnitude(*digits, scan->scale, std::fabs(value));
    }
    return ExactFromDecimalText(text, units, separator) == ExactFromDouble(value);
}

ExactInteger ExactFloor(const ExactRational& value)
{
    ExactInteger q = numerator(value) / denominator(value);  // toward zero
    if (value.sign() < 0 && ExactRational(q) != value)
        --q;
    return q;
}

std::string FormatExactGeneral(const ExactRational& value, int digits)
{
    digits = std::max(digits, 1);
    if (value == 0)
        return "0";
    const ExactInteger n = abs(numerator(value));
    const ExactInteger& d = denominator(value);
    long exponent = DecimalExponent(n, d);
    // The significant digits as a whole number, rounded to nearest, ties to
    // even.
    const long shift = digits - 1 - exponent;
    const ExactInteger scale = PowerOfTen(static_cast<unsigned>(std::labs(shift)));
    const ExactInteger dividend = shift >= 0 ? ExactInteger(n * scale) : n;
    const ExactInteger divisor = shift >= 0 ? d : ExactInteger(d * scale);
    ExactInteger whole, rest;
    boost::multiprecision::divide_qr(dividend, divisor, whole, rest);
    const ExactInteger twice = 2 * rest;
    if (twice > divisor || (twice == divisor && (whole & 1) != 0))
        ++whole;
    if (whole == PowerOfTen(static_cast<unsigned>(digits))) {
        whole /= 10;
        ++exponent;
    }
    std::string significant = whole.str();
    std::string out = value.sign() < 0 ? "-" : "";
    if (exponent < -4 || exponent >= digits) {
        std::string mantissa = significant.substr(0, 1);
        std::string tail = significant.substr(1);
        while (!tail.empty() && tail.back() == '0')
            tail.pop_back();
        if (!tail.empty())
            mantissa += "." + tail;
        char power[24];
        std::snprintf(power, sizeof power, "e%c%02ld", exponent < 0 ? '-' : '+', std::labs(exponent));
        return out + mantissa + power;
    }
    std::string text;
    if (exponent < 0) {
        text = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + significant;
    } else {
        const auto point = static_cast<size_t>(exponent + 1);
        text = significant.substr(0, point);
        if (significant.size() > point)
            text += "." + significant.substr(point);
    }
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return out + text;
}
