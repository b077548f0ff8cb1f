#include "numerics/BackedEnclosure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// x in "%.*e" form with digits significant digits: equal texts of the two
// ends mean every value between them rounds to the same digits.
std::string_view ScientificText(char* buffer, size_t size, double x, int32_t digits)
{
    const auto end = std::to_chars(buffer, buffer + size, x, std::chars_format::scientific, digits - 1).ptr;
    return {buffer, static_cast<size_t>(end - buffer)};
}

int32_t BackedDigits(double lo, double hi, int32_t most)
{
    for (int32_t d = most; d >= 1; --d) {
        char a[40], b[40];
        if (ScientificText(a, sizeof a, lo, d) == ScientificText(b, sizeof b, hi, d))
            return d;
    }
    return 0;
}

}  // namespace

double RoundedTo(double x, int32_t digits)
{
    char buffer[40];
    const std::string_view text = ScientificText(buffer, sizeof buffer, x, digits);
    double rounded = x;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

BackedReal BackEnclosure(Interval e, int32_t digits)
{
    if (IsUndefinedInterval(e) || e.lo > e.hi || (e.lo == -kInf && e.hi == kInf))
        return {Backing::Undefined, NAN};
    // A point is exact: the double is the value, a zero written as 0, never
    // as minus zero.
    if (e.lo == e.hi)
        return {std::isinf(e.lo) ? Backing::Infinite : Backing::Digits, e.lo == 0 ? 0.0 : e.lo, digits};
    // One end overflowed: a finite value past the largest double.
    if (std::isinf(e.lo) || std::isinf(e.hi))
        return {Backing::OutOfRange, NAN};
    const double reach = std::max(std::fabs(e.lo), std::fabs(e.hi));
    if (e.lo <= 0 && e.hi >= 0) {
        // Below the smallest normal double the enclosure cannot tell an
        // underflowed value from 0.
        if (reach < std::numeric_limits<double>::min())
            return {Backing::OutOfRange, NAN};
        if (reach <= std::pow(10.0, -digits))
            return {Backing::Zero, 0};
        return {Backing::NoDigit, NAN};
    }
    const int32_t backed = BackedDigits(e.lo, e.hi, digits);
    if (backed == 0)
        return {Backing::NoDigit, NAN};
    return {Backing::Digits, RoundedTo(e.lo, backed), backed};
}
