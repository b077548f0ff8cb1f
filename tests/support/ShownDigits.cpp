/*
 * Reads decimal texts into a sign, significant digits and the exponent of the first digit, and
 * rounds an exact 50-digit truth into the same form. Both forms strip trailing zeros, so ==
 * between them compares digits exactly. ValueOf turns a Decimal back into an exact value for the
 * interval and unit-distance checks. JudgeValueText splits a complex text and hands each part to a
 * judge the caller gives, such as JudgeShownPart or JudgeDigits. Each judge returns empty when
 * right, else a description.
 */
#include "support/ShownDigits.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <cctype>

ExactReal ExactFactorial(int n)
{
    // cpp_int keeps the product exact for any n, though ExactReal holds only 50 significant digits
    // of it; for n below 2 the loop is skipped and the result is 1.
    boost::multiprecision::cpp_int product = 1;
    for (int k = 2; k <= n; ++k)
        product *= k;
    return ExactReal(product.str());
}

std::optional<Decimal> ReadDecimal(const std::string& text)
{
    Decimal d;
    size_t i = 0;
    // Only a minus sign is read; a leading plus makes the text not a number, since the digit loop
    // stops at once and no digit is seen.
    if (i < text.size() && text[i] == '-')
        d.negative = true, ++i;
    long point = 0;
    bool sawPoint = false, sawDigit = false;
    long leading = 0;
    for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'); ++i) {
        if (text[i] == '.') {
            sawPoint = true;
            continue;
        }
        sawDigit = true;
        // Zeros before the first nonzero digit are dropped, and those after the point are counted:
        // "0.00120" gives leading 2, point 0 and digits "120".
        if (d.digits.empty() && text[i] == '0') {
            if (sawPoint)
                ++leading;
            continue;
        }
        d.digits += text[i];
        if (!sawPoint)
            ++point;
    }
    if (!sawDigit)
        return std::nullopt;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // Everything after the e is taken as the exponent, and i jumps to the end so the check
        // below passes.
        exponent = std::stol(text.substr(i + 1));
        i = text.size();
    }
    if (i != text.size())
        return std::nullopt;
    // "1.20" and "1.2" read alike once trailing zeros go.
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    // An all-zero text reads as plain zero, with no sign or exponent, so it equals Decimal{}.
    if (d.digits.empty())
        return Decimal{};
    // Digits before the point put the first digit at point - 1; after the
    // point, below the zeros that lead.
    d.exponent = (point > 0 ? point - 1 : -leading - 1) + exponent;
    return d;
}

// The truth rounded to n significant digits (n at most 17), as a Decimal.
Decimal Rounded(const ExactReal& truth, int n)
{
    Decimal d;
    d.negative = truth < 0;
    const ExactReal magnitude = abs(truth);
    // exponent is the power of ten of the first digit, so scaled has n digits before its point:
    // truth 123.456 with n 4 gives exponent 2 and scaled 1234.56.
    long exponent = static_cast<long>(floor(log10(magnitude)));
    const ExactReal top = pow(ExactReal(10), n);
    ExactReal scaled = magnitude / pow(ExactReal(10), exponent - n + 1);
    // log10 may be a hair off at a power of ten.
    if (scaled >= top)
        scaled /= 10, ++exponent;
    if (scaled < top / 10)
        scaled *= 10, --exponent;
    // The magnitude is rounded half up, so halves go away from zero: 1234.56 + 0.5 floors to 1235.
    ExactReal whole = floor(scaled + ExactReal(0.5));
    // A carry such as 9999.7 rounding to 10000 gives one digit too many, so the value is scaled
    // back and the exponent rises.
    if (whole >= top)
        whole /= 10, ++exponent;
    // whole is below 10^n, which fits a long long while n is at most 17.
    d.digits = std::to_string(whole.convert_to<long long>());
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    d.exponent = exponent;
    return d;
}

ExactReal ValueOf(const Decimal& d)
{
    if (d.digits.empty())
        return ExactReal(0);
    // "0." plus the digits, times 10^(exponent+1), puts the first digit at 10^exponent: {"12", -3}
    // is 0.12 × 10^-2 = 0.0012.
    const ExactReal v = ExactReal("0." + d.digits) * pow(ExactReal(10), d.exponent + 1);
    return d.negative ? ExactReal(-v) : v;
}

std::string JudgeIntervalText(const std::string& shown, const ExactReal& truth)
{
    const size_t comma = shown.find(", ");
    if (shown.size() < 2 || shown.front() != '[' || shown.back() != ']' || comma == std::string::npos)
        return "not an interval text: " + shown;
    // The lower end lies between '[' and the first ", ", and the upper end runs from there to the
    // closing ']'.
    const std::optional<Decimal> lo = ReadDecimal(shown.substr(1, comma - 1));
    const std::optional<Decimal> hi = ReadDecimal(shown.substr(comma + 2, shown.size() - comma - 3));
    if (!lo || !hi)
        return "not an interval text: " + shown;
    if (ValueOf(*lo) > truth)
        return "the lower end of " + shown + " is above the truth " + truth.str(20, std::ios_base::scientific);
    if (ValueOf(*hi) < truth)
        return "the upper end of " + shown + " is below the truth " + truth.str(20, std::ios_base::scientific);
    return "";
}

std::string JudgeShownPart(const std::string& shown, const ExactReal& truth, int digits)
{
    // An interval is judged only when no digits are owed.
    if (!shown.empty() && shown[0] == '[')
        return digits > 0 ? "an interval where " + std::to_string(digits) + " digits are owed: " + shown
                          : JudgeIntervalText(shown, truth);
    const std::optional<Decimal> read = ReadDecimal(shown);
    if (!read)
        return "not a number text: " + shown;
    if (truth == 0)
        return read->digits.empty() ? "" : "true value 0, shown " + shown;
    if (read->digits.empty())
        return "shown 0 for a value that is not 0";
    const auto count = static_cast<long>(read->digits.size());
    // unit is the place value of the last shown digit: "3.14" has exponent 0 and count 3, so unit
    // is 0.01.
    const ExactReal unit = pow(ExactReal(10), read->exponent - count + 1);
    if (abs(ValueOf(*read) - truth) > unit)
        return "shown " + shown + " is more than a unit of its last digit from the truth";
    // A part with fewer digits than owed passes only when it equals the truth rounded to the owed
    // count with its zeros stripped.
    if (digits > 0 && count < digits && !(*read == Rounded(truth, digits)))
        return "shown " + shown + " with " + std::to_string(count) + " digits";
    return "";
}

std::string JudgeDigits(const std::string& number, const ExactReal& truth, int least, int precision)
{
    const std::optional<Decimal> read = ReadDecimal(number);
    if (!read)
        return "not a number text: " + number;
    if (truth == 0)
        return read->digits.empty() ? "" : "true value 0, shown " + number;
    const int shownDigits = static_cast<int>(read->digits.size());
    if (shownDigits == 0)
        return "shown 0 for a value that is not 0";
    if (shownDigits > precision)
        return "more digits than Precision: " + number;
    // Exact rounding is required here, which is stricter than the one-unit check in
    // JudgeShownPart.
    if (!(Rounded(truth, shownDigits) == *read))
        return "false digits: shown " + number + ", true value to " + std::to_string(shownDigits) + " digits " +
            truth.str(20, std::ios_base::scientific);
    // Trailing zeros of the rounded truth are not written.
    const int owed = std::min(least, precision);
    // With least 6 and truth 2.5, Rounded(truth, 6) has the digits "25", so a shown "2.5" is not
    // short.
    if (shownDigits < owed && Rounded(truth, owed).digits.size() > static_cast<size_t>(shownDigits))
        return "only " + std::to_string(shownDigits) + " digits shown: " + number;
    return "";
}

std::string JudgeValueText(const std::string& value, const ExactReal& re, const ExactReal& im,
                           const PartJudge& judgePart)
{
    if (value.empty() || value.back() != 'i')
        return im == 0 ? judgePart(value, re) : "no imaginary part: " + value;
    if (im == 0)
        return "an imaginary part where there is none: " + value;
    // "re im i", "re - im i", "re + i", " im i" (re 0), " - i".
    const size_t space = value.find(' ');
    if (space == std::string::npos)
        return "not a complex text: " + value;
    const std::string real = value.substr(0, space);
    // The imaginary text is what lies between the first space and the final 'i'; a bare i, signed
    // or not, leaves it empty, and that stands for 1.
    std::string imaginary = value.substr(space + 1, value.size() - space - 2);
    bool negative = false;
    if (imaginary.rfind("- ", 0) == 0)
        negative = true, imaginary = imaginary.substr(2);
    else if (imaginary.rfind("+ ", 0) == 0)
        imaginary = imaginary.substr(2);
    if (imaginary.empty())
        imaginary = "1";
    if (negative)
        imaginary = "-" + imaginary;
    // An empty real part, as when the text starts with a space, is right only when re is 0.
    const std::string reJudged = real.empty() ? (re == 0 ? "" : "no real part shown") : judgePart(real, re);
    if (!reJudged.empty())
        return "real part: " + reJudged;
    const std::string imJudged = judgePart(imaginary, im);
    return imJudged.empty() ? "" : "imaginary part: " + imJudged;
}
