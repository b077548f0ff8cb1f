#include "platform/NumberText.h"

#include "CoreUtilities/WideString.h"
#include "platform/LocaleInfo.h"
#include "platform/MessageText.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

thread_local int32_t DisplayDigits = 8;
char16_t DecimalSeparator = u'.';

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int32_t kMaxDigits = 17;  // beyond this only binary noise shows
constexpr int kExponentDigits = 2;

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

int DecimalLength(uint64_t n)
{
    int length = 1;
    for (; n >= 10; n /= 10)
        ++length;
    return length;
}

// A number that is a whole count of 1/1024ths below 10^15 has an exact
// decimal expansion of at most ten places; when its significant digits fit
// in digits, "%.*g" writes exactly those, which needs no rounding. Answers
// the length, or 0 for every other number.
size_t FormatShortBinaryFraction(char* out, double x, int32_t digits)
{
    const double magnitude = std::fabs(x);
    const double scaled = magnitude * 1024;
    if (!(magnitude < 1e15) || scaled != std::trunc(scaled))
        return 0;
    const auto units = static_cast<uint64_t>(scaled);
    const uint64_t whole = units >> 10;
    // The fraction in lowest terms m/2^p is m * 5^p / 10^p: p places, the
    // last one a 5.
    static constexpr uint64_t kPowersOf5[11] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, 9765625};
    const uint64_t fraction = units & 1023;
    const int shift = fraction ? std::countr_zero(fraction) : 10;
    const int placeCount = 10 - shift;
    uint64_t places = (fraction >> shift) * kPowersOf5[placeCount];
    int significant = 0;
    if (whole) {
        significant = DecimalLength(whole) + placeCount;
    } else if (places) {
        significant = DecimalLength(places);
        // Below 10^-4 "%g" writes an exponent.
        if (placeCount - significant > 3)
            return 0;
    }
    if (significant > digits)
        return 0;
    char* at = out;
    if (std::signbit(x))
        *at++ = '-';
    char buffer[24];
    int n = 0;
    uint64_t w = whole;
    do {
        buffer[n++] = static_cast<char>('0' + w % 10);
        w /= 10;
    } while (w);
    while (n)
        *at++ = buffer[--n];
    if (placeCount) {
        *at++ = '.';
        for (int i = placeCount - 1; i >= 0; --i, places /= 10)
            at[i] = static_cast<char>('0' + places % 10);
        at += placeCount;
    }
    *at = 0;
    return static_cast<size_t>(at - out);
}

// x laid out as "%.*g" lays out digits significant digits, but with only the
// digits of its shortest decimal that reads back as x when those are fewer:
// more would say a decimal the double is not (0.1 as 0.10000000000000001,
// 5e-324 as 4.940656458412465e-324), which a reader takes for the value.
// Answers the end, or nullptr where the digits asked are not more.
char* FormatShortest(char* out, double x, int32_t digits)
{
    char shortest[32];
    char* end = std::to_chars(shortest, shortest + sizeof shortest - 1, x, std::chars_format::scientific).ptr;
    *end = '\0';
    char* e = std::find(shortest, end, 'e');
    std::string significant;
    for (const char* c = shortest; c < e; ++c) {
        if (IsDigit(static_cast<unsigned char>(*c)))
            significant.push_back(*c);
    }
    const int count = static_cast<int>(significant.size());
    if (count >= digits)
        return nullptr;
    const int exponent = static_cast<int>(std::strtol(e + 1, nullptr, 10));
    char* at = out;
    if (std::signbit(x))
        *at++ = '-';
    if (exponent < -4 || exponent >= digits) {
        *at++ = significant[0];
        if (count > 1) {
            *at++ = '.';
            at = std::copy(significant.begin() + 1, significant.end(), at);
        }
        *at++ = 'e';
        *at++ = exponent < 0 ? '-' : '+';
        return std::to_chars(at, out + 32, std::abs(exponent)).ptr;
    }
    if (exponent < 0) {
        *at++ = '0';
        *at++ = '.';
        at = std::fill_n(at, -exponent - 1, '0');
        return std::copy(significant.begin(), significant.end(), at);
    }
    for (int i = 0; i <= std::max(exponent, count - 1); ++i) {
        if (i == exponent + 1)
            *at++ = '.';
        *at++ = i < count ? significant[static_cast<size_t>(i)] : '0';
    }
    return at;
}

// A whole number that a number's text holds (24 characters) as its exact
// integer where that is its shortest decimal, as a number without text is
// read: no longer than the shortest with an exponent (2^70 as
// 1180591620717411303424, not 1.1805916207174113e+21, whose digits are
// another number; 1e22 stays 1e+22). Answers the end, or nullptr.
char* FormatWhole(char* out, double x)
{
    constexpr int kLongest = 24;
    char* end = std::to_chars(out, out + 31, x).ptr;
    const bool whole = std::find_if(out, end, [](char c) { return c == '.' || c == 'e'; }) == end;
    return whole && end - out <= kLongest ? end : nullptr;
}

// "%.*g" in the C locale, with the exponent widened to two digits, never
// with more digits than x's shortest decimal. Answers the length; never
// more than 31 characters.
size_t FormatGeneral(char* out, double x, int32_t digits)
{
    digits = std::clamp(digits, int32_t{1}, kMaxDigits);
    char* end = nullptr;
    if (std::isfinite(x) && x != 0 && digits == kMaxDigits)
        end = FormatWhole(out, x);
    if (!end && std::isfinite(x) && x != 0)
        end = FormatShortest(out, x, digits);
    if (!end) {
        if (size_t length = FormatShortBinaryFraction(out, x, digits))
            return length;
        end = std::to_chars(out, out + 32, x, std::chars_format::general, digits).ptr;
    }
    char* e = std::find(out, end, 'e');
    if (e != end) {
        int have = static_cast<int>(end - (e + 2));  // after the exponent's sign
        int pad = std::max(0, kExponentDigits - have);
        std::copy_backward(e + 2, end, end + pad);
        std::fill(e + 2, e + 2 + pad, '0');
        end += pad;
    }
    *end = 0;
    return static_cast<size_t>(end - out);
}

void ReplaceFirst(char16_t* text, char16_t from, char16_t to)
{
    if (char16_t* found = const_cast<char16_t*>(WideFindCharRaw(text, from)))
        *found = to;
}

bool IsScanSpace(char32_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

template <typename Unit>
size_t ExponentUnits(const Unit* text)
{
    if (!text || (text[0] != 'e' && text[0] != 'E'))
        return 0;
    size_t i = text[1] == '-' || text[1] == '+' ? 2 : 1;
    const size_t digits = i;
    while (text[i] >= '0' && text[i] <= '9')
        ++i;
    return i > digits ? i : 0;
}

// Reads the number syntax at the start of text; NaN when it does not start
// with a number. Unit is char or char16_t.
template <typename Unit>
double ScanNumber(const Unit* text)
{
    if (!text)
        return kNaN;
    auto at = [&](size_t k) {
        return static_cast<char32_t>(static_cast<std::make_unsigned_t<Unit>>(text[k]));
    };
    size_t i = 0;
    while (IsScanSpace(at(i)))
        ++i;
    bool negative = at(i) == '-';
    if (at(i) == '-' || at(i) == '+')
        ++i;
    // The digits are reduced to at most kKeptDigits significant ones and a
    // decimal exponent counted in 64 bits, so that texts of any length read
    // with a correct magnitude and from_chars sees a short text.
    constexpr size_t kKeptDigits = 800;  // more than correct rounding needs
    constexpr int64_t kExponentCap = 1000000000;
    std::string significant;
    // The value is 0.significant times 10^(pointShift + exponent): integer
    // digits from the first non-zero one raise it, zeros between the point
    // and the first non-zero digit lower it.
    int64_t pointShift = 0;
    bool sawDigit = false;
    bool droppedNonZero = false;
    auto takeDigits = [&](bool beforePoint) {
        for (; IsDigit(at(i)); ++i) {
            sawDigit = true;
            char digit = static_cast<char>(at(i));
            if (significant.empty() && digit == '0') {
                if (!beforePoint)
                    --pointShift;
                continue;
            }
            if (beforePoint)
                ++pointShift;
            if (significant.size() < kKeptDigits)
                significant += digit;
            else if (digit != '0')
                droppedNonZero = true;
        }
    };
    takeDigits(true);
    if (at(i) == '.') {
        ++i;
        takeDigits(false);
    }
    if (!sawDigit)
        return kNaN;
    int64_t exponent = 0;
    if (const size_t units = ExponentUnits(text + i)) {
        const bool negativeExponent = at(i + 1) == '-';
        for (size_t j = i + 1 + (at(i + 1) == '-' || at(i + 1) == '+'); j < i + units; ++j)
            exponent = std::min(exponent * 10 + static_cast<int64_t>(at(j) - '0'), kExponentCap);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (significant.empty())
        return negative ? -0.0 : 0.0;
    int64_t decimalExponent = exponent + pointShift;
    if (droppedNonZero)
        significant += '1';  // keeps the rounding direction of the dropped tail
    std::string number = negative ? "-0." : "0.";
    number += significant;
    number += 'e';
    number += std::to_string(std::clamp<int64_t>(decimalExponent, -kExponentCap, kExponentCap));
    double value = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                  std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // As the C library reads it: too large is infinite, too small is zero.
        value = decimalExponent > 0 ? kInfinity : 0.0;
        if (negative)
            value = -value;
    }
    return value;
}

}  // namespace

size_t FormatDoubleBytes(char* buffer, double x, int32_t digits)
{
    return FormatGeneral(buffer, x, digits);
}

size_t FormatFileDoubleBytes(char* buffer, double x)
{
    return FormatGeneral(buffer, x, kMaxDigits);
}

size_t FormatDouble(char16_t* buffer, double x, int32_t digits)
{
    char narrow[32];
    size_t length = FormatGeneral(narrow, x, digits);
    std::copy(narrow, narrow + length + 1, buffer);
    return length;
}

void FormatNumberText(double x, char16_t* buffer)
{
    if (std::isinf(x)) {
        WideCopy(buffer, u"Infinity");
    } else if (std::isnan(x)) {
        WideCopy(buffer, u"NaN");
    } else {
        FormatDouble(buffer, x, DisplayDigits);
        ReplaceFirst(buffer, u'.', DecimalSeparator);
    }
}

void FormatNumberMantissa(double x, char16_t* buffer, int32_t* exponent)
{
    *exponent = 0;
    if (!std::isfinite(x)) {
        FormatNumberText(x, buffer);
        return;
    }
    FormatDouble(buffer, x, DisplayDigits);
    if (char16_t* e = const_cast<char16_t*>(WideFindCharRaw(buffer, u'e'))) {
        *e = 0;
        *exponent = static_cast<int32_t>(ParseWideDouble(e + 1));
    }
    ReplaceFirst(buffer, u'.', DecimalSeparator);
}

void FormatNumberWithPrefix(char16_t* buffer, size_t capacity, const char16_t* prefix, double x)
{
    if (std::isfinite(x)) {
        char number[32];
        FormatGeneral(number, x, DisplayDigits);
        FormatNumberDigitsWithPrefix(buffer, capacity, prefix, number);
        return;
    }
    const char16_t* word = GetMessageText(std::isnan(x) ? 34 : 33);
    FormatWordWithPrefix(buffer, capacity, prefix, x < 0 ? u"- " : u"", word);
}

void FormatNumberDigitsWithPrefix(char16_t* buffer, size_t capacity, const char16_t* prefix, const char* number)
{
    std::u16string wide(number, number + std::strlen(number));
    char16_t separator = GetLocaleDecimalSeparator();
    if (separator != u'.')
        ReplaceFirst(wide.data(), u'.', separator);
    FormatWordWithPrefix(buffer, capacity, prefix, u"", wide.c_str());
}

void FormatWordWithPrefix(char16_t* buffer, size_t capacity, const char16_t* prefix, const char16_t* sign,
                          const char16_t* word)
{
    if (capacity == 0)
        return;
    size_t used = 0;
    buffer[0] = 0;
    for (const char16_t* part : {prefix, sign, word}) {
        if (part)
            WideAppendBounded(buffer, capacity, used, part);
    }
}

double ParseNumberText(const char16_t* text)
{
    if (!text || !*text)
        return kNaN;
    text = SkipBlanks(text);
    if (TextStartsWith(text, u"Infinity"))
        return kInfinity;
    if (TextStartsWith(text, u"NaN"))
        return kNaN;
    // Parsed from a copy: the caller's text may be read-only or read by
    // another thread.
    std::u16string copy(text);
    ReplaceFirst(copy.data(), DecimalSeparator, u'.');
    return ParseWideDouble(copy.c_str());
}

size_t ExponentLength(const char* text)
{
    return ExponentUnits(text);
}

size_t ExponentLength(const char16_t* text)
{
    return ExponentUnits(text);
}

size_t ExponentLength(const char32_t* text)
{
    return ExponentUnits(text);
}

bool ReadTypedNumber(const char16_t* text, double* value)
{
    const std::u16string typed = WithoutBlanks(text);
    const char16_t separator = GetLocaleDecimalSeparator();
    std::string plain;
    size_t i = 0;
    auto digits = [&] {
        const size_t from = i;
        for (; i < typed.size() && typed[i] >= u'0' && typed[i] <= u'9'; ++i)
            plain += static_cast<char>(typed[i]);
        return i - from;
    };
    auto sign = [&] {
        if (i < typed.size() && (typed[i] == u'+' || typed[i] == u'-'))
            plain += static_cast<char>(typed[i++]);
    };
    sign();
    size_t mantissa = digits();
    if (i < typed.size() && (typed[i] == u'.' || typed[i] == separator)) {
        plain += '.';
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < typed.size() && (typed[i] == u'e' || typed[i] == u'E')) {
        plain += 'e';
        ++i;
        sign();
        if (digits() == 0)
            return false;
    }
    if (i != typed.size())
        return false;
    const double read = ParseNarrowDouble(plain.c_str());
    if (!std::isfinite(read))
        return false;
    *value = read;
    return true;
}

double ParseNarrowDouble(const char* text)
{
    return ScanNumber(text);
}

double ParseWideDouble(const char16_t* text)
{
    return ScanNumber(text);
}

char16_t GetLocaleDecimalSeparator()
{
    char16_t point = LocaleDecimalPoint();
    return point >= 0x20 && point <= 0x7F ? point : u'.';
}

const char16_t* SkipBlanks(const char16_t* text)
{
    if (!text)
        return nullptr;
    while (*text == u'\t' || *text == u'\n' || *text == u'\r' || *text == u' ')
        ++text;
    return text;
}

std::u16string WithoutBlanks(const char16_t* text)
{
    std::u16string kept(text ? SkipBlanks(text) : u"");
    while (!kept.empty() && SkipBlanks(kept.c_str() + kept.size() - 1) == kept.c_str() + kept.size())
        kept.pop_back();
    return kept;
}

bool TextStartsWith(const char16_t* text, const char16_t* word)
{
    if (!word || !*word || !text)
        return false;
    for (; *word; ++text, ++word) {
        if (*text != *word)
            return false;
    }
    return true;
}

bool IsNameChar(char16_t unit, bool /*firstPosition*/)
{
    if (unit >= u'0' && unit <= u'9')
        return false;
    switch (unit) {
    case u'!': case u'"': case u'\'': case u'(': case u')': case u'+':
    case u'-': case u'/': case u'<': case u'=': case u'>':
        return false;
    default:
        return true;
    }
}
