// The digits of a value a line shows, judged against a true value the test
// works out itself: the shown number must be the truth correctly rounded to
// as many significant digits as it shows, so a tolerance is never taken from
// how many digits the program chose to show.
#pragma once

#include <boost/multiprecision/cpp_dec_float.hpp>

#include <functional>
#include <optional>
#include <string>

using ExactReal = boost::multiprecision::cpp_dec_float_50;

const ExactReal kExactPi = boost::math::constants::pi<ExactReal>();

// n! exactly, as a whole number.
ExactReal ExactFactorial(int n);

// A decimal number as sign, significant digits and the power of ten of the
// first one: "-0.00120" and "-1.2e-03" are both {-, "12", -3}.
struct Decimal {
    bool negative = false;
    std::string digits;  // no leading or trailing zeros; empty for 0
    long exponent = 0;
    bool operator==(const Decimal&) const = default;
};

// The number a text writes, or nothing when the text is not a number.
std::optional<Decimal> ReadDecimal(const std::string& text);

// The truth rounded to n significant digits (n at most 17).
Decimal Rounded(const ExactReal& truth, int n);

// Empty when the number text holds only true digits, at least
// min(least, precision) of them (fewer only where the rounded truth ends in
// zeros) and no more than precision; else what is wrong.
std::string JudgeDigits(const std::string& number, const ExactReal& truth, int least, int precision);

// The exact value of a decimal.
ExactReal ValueOf(const Decimal& d);

// Empty when the text is an interval "[lo, hi]" whose ends, read to their
// last digit, hold the truth (lo <= truth <= hi); else what is wrong. An
// end rounded inward past the truth by one unit of its last digit fails.
std::string JudgeIntervalText(const std::string& shown, const ExactReal& truth);

// Empty when a shown part is the truth to every digit shown (the shown
// number within one unit of its last digit of the truth), at least digits
// of them unless the truth rounded to them ends in zeros. With digits 0 any
// count may show, or an interval that holds the truth (JudgeIntervalText);
// a part owed digits is never answered by an interval.
std::string JudgeShownPart(const std::string& shown, const ExactReal& truth, int digits);

// Judges a line's value text (after "= ") against the truth re + im i: a
// real number when im is 0, else the parts as complex values are written
// ("re + im i", "re - i", " im i" with re 0), each part by judgePart (empty
// when right, else what is wrong). Empty when right.
using PartJudge = std::function<std::string(const std::string& part, const ExactReal& truth)>;
std::string JudgeValueText(const std::string& value, const ExactReal& re, const ExactReal& im,
                           const PartJudge& judgePart);
