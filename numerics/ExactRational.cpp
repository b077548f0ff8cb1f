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

std::optional<ExactRational> ExactFromDecimalText(const char16_t* text, size_t units, char16_t separator)
{
    size_t i = 0;
    auto at = [&](size_t k) { return k < units && text ? text[k] : u'\0'; };
    while (at(i) == u' ')
        ++i;
    const bool negative = at(i) == u'-';
    if (at(i) == u'-' || at(i) == u'+')
        ++i;
    ExactInteger digits = 0;
    long scale = 0;
    bool sawDigit = false;
    for (; IsDigit(at(i)); ++i, sawDigit = true)
        digits = digits * 10 + (at(i) - u'0');
    if (at(i) == u'.' || at(i) == separator) {
        for (++i; IsDigit(at(i)); ++i, sawDigit = true, --scale)
            digits = digits * 10 + (at(i) - u'0');
    }
    if (!sawDigit)
        return std::nullopt;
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
        scale += negativeExponent ? -exponent : exponent;
        i = j;
    }
    while (at(i) == u' ')
        ++i;
    if (at(i) != u'\0' || std::labs(scale) > 20000)
        return std::nullopt;
    ExactRational value = scale >= 0 ? ExactRational(digits * PowerOfTen(static_cast<unsigned>(scale)))
                                     : ExactRational(digits, PowerOfTen(static_cast<unsigned>(-scale)));
    return negative ? -value : value;
}

ExactInteger ExactFloor(const ExactRational& value)
{
    ExactInteger q = numerator(value) / denominator(value);  // toward zero
    if (value < 0 && ExactRational(q) != value)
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
    std::string out = value < 0 ? "-" : "";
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
