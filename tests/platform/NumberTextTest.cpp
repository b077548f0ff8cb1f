/*
 * Tests the conversions between doubles and text under a user locale that writes decimal commas,
 * which the fixture sets in QLocale and in the C library. Text shown to the user takes the comma
 * held in DecimalSeparator. Text for files always uses a point and reads back exactly. The readers
 * take a point or the user's separator. ReadTypedNumber alone demands that the whole text be one
 * finite number. Each fixture test depends on SetUp having set the separator and DisplayDigits,
 * and TearDown puts back the point and 8 digits.
 */
#include "platform/NumberText.h"

#include "platform/MessageText.h"
#include "support/CommaLocale.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Copies each byte into one UTF-16 unit, so only ASCII text widens into the same characters.
std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Writes x as file text with the given digit count into a buffer of kNumberTextUnits units.
std::u16string File(double x, int digits)
{
    char16_t buffer[kNumberTextUnits];
    FormatDouble(buffer, x, digits);
    return buffer;
}

// Writes x as the user sees it, with the calling thread's DisplayDigits and the stored separator.
std::u16string Shown(double x)
{
    char16_t buffer[kNumberTextUnits];
    FormatNumberText(x, buffer);
    return buffer;
}

// The prefix defaults to "= ", and a null prefix yields the number alone (see the last check of
// the table test).
std::u16string Result(double x, const char16_t* prefix = u"= ")
{
    char16_t buffer[128];
    FormatNumberWithPrefix(buffer, 128, prefix, x);
    return buffer;
}

// A user whose locale writes decimal commas, in the program and in the C
// library (which the window toolkit sets from the environment).
class NumberTextTest : public testing::Test {
protected:
    // The ASSERT stops the test if the comma locale can't be set, and the separator is read only
    // after both locales are set, so it comes out as ','. Six display digits turn pi into
    // "3,14159".
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_TRUE(UseCommaNumericLocale());
        DecimalSeparator = GetLocaleDecimalSeparator();
        DisplayDigits = 6;
    }
    // Puts back the C locale, the point and 8 display digits, so later tests without the fixture
    // see a point separator.
    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(QLocale::c());
        DecimalSeparator = u'.';
        DisplayDigits = 8;
    }
};

TEST_F(NumberTextTest, FormatTableShowsCommasToTheUserAndPointsInFiles)
{
    ASSERT_EQ(DecimalSeparator, u',');
    // Results write these message texts for infinity and NaN, where the shown text writes
    // "Infinity" and "NaN".
    const std::u16string infinity = GetMessageText(33);
    const std::u16string notANumber = GetMessageText(34);
    const struct {
        double x;
        std::u16string shown;      // FormatNumberText
        std::u16string result;     // FormatNumberWithPrefix, after "= "
        std::u16string file;       // FormatDouble, 6 digits
        std::u16string mantissa;   // FormatNumberMantissa
        int exponent;
    } cases[] = {
        {3.14159265, u"3,14159", u"3,14159", u"3.14159", u"3,14159", 0},
        {1e20, u"1e+20", u"1e+20", u"1e+20", u"1", 20},
        {0.00012345678, u"0,000123457", u"0,000123457", u"0.000123457", u"0,000123457", 0},
        {-1.5e-7, u"-1,5e-07", u"-1,5e-07", u"-1.5e-07", u"-1,5", -7},
        {2.5e300, u"2,5e+300", u"2,5e+300", u"2.5e+300", u"2,5", 300},
        {1234567.0, u"1,23457e+06", u"1,23457e+06", u"1.23457e+06", u"1,23457", 6},
        {-42.0, u"-42", u"-42", u"-42", u"-42", 0},
        {kInf, u"Infinity", infinity, u"inf", u"Infinity", 0},
        {-kInf, u"Infinity", u"- " + infinity, u"-inf", u"Infinity", 0},
        {kNaN, u"NaN", notANumber, u"nan", u"NaN", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Shown(c.x), c.shown);
        // Negative infinity gives "- " and the infinity message as a result, but the shown text
        // drops the sign.
        EXPECT_EQ(Result(c.x), u"= " + c.result);
        EXPECT_EQ(File(c.x, 6), c.file);
        char16_t mantissa[kNumberTextUnits];
        // Starts at -1 so that a call which never sets the exponent fails against the expected 0.
        // Only values written with an exponent, such as 1234567 giving mantissa "1,23457" and
        // exponent 6, report one.
        int32_t exponent = -1;
        FormatNumberMantissa(c.x, mantissa, &exponent);
        EXPECT_EQ(std::u16string(mantissa), c.mantissa);
        EXPECT_EQ(exponent, c.exponent);
    }
    EXPECT_EQ(Result(2.5, nullptr), u"2,5");
}

TEST_F(NumberTextTest, FileTextReadsBackExactlyWhateverTheLocale)
{
    EXPECT_EQ(File(1.0 / 3.0, 16), u"0.3333333333333333");
    EXPECT_EQ(File(32000, 16), u"32000");
    EXPECT_EQ(File(6.283185307179586, 16), u"6.283185307179586");
    // Digits outside 1-17 are held to that range.
    EXPECT_EQ(File(3.14159, 0), u"3");
    EXPECT_EQ(File(3.14159, -5), u"3");
    // Never more than the fewest digits that read back as the number.
    EXPECT_EQ(File(0.1, 40), u"0.1");
    // A fixed seed keeps the run repeatable.
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        double x;
        // Random bit patterns cover subnormals, both signs and every exponent. Infinities and NaNs
        // are skipped.
        uint64_t bits = random();
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x))
            continue;
        std::u16string text = File(x, 17);
        // The text plus its terminator must fit the buffer that File uses.
        ASSERT_LT(text.size(), kNumberTextUnits);
        ASSERT_EQ(ParseWideDouble(text.c_str()), x) << std::string(text.begin(), text.end());
    }
}

// Whole numbers and short binary fractions are written without the
// library's rounding; the text must still be laid out as the C library's
// "%.*g" (in the C locale) lays it out at every digit count, where it
// switches to an exponent and where it has to round, but never with more
// digits than the fewest that read back as the number (999999999999999.9,
// not 999999999999999.88 at 17).
TEST_F(NumberTextTest, BinaryFractionsAreWrittenAsTheGeneralFormatWritesThem)
{
    // The reference snprintf and strtod calls need the point, so the C locale is put back for this
    // test.
    std::setlocale(LC_NUMERIC, "C");
    // Keeps only the digits before any 'e' and strips leading and trailing zeros. For example,
    // "0.0625" and "6.25e-02" both give "625", and zero gives an empty string.
    auto significand = [](const char* text) {
        std::string digits;
        for (; *text && *text != 'e'; ++text) {
            if (*text >= '0' && *text <= '9')
                digits.push_back(*text);
        }
        digits.erase(0, digits.find_first_not_of('0'));
        digits.erase(digits.find_last_not_of('0') + 1);
        return digits;
    };
    auto expectGeneral = [&](double x, int digits) {
        // Finds the fewest %g digits that strtod reads back as x. For 0.1 the first try, p = 1,
        // succeeds.
        int shortest = 17;
        char probe[64];
        for (int p = 1; p <= 17; ++p) {
            std::snprintf(probe, sizeof probe, "%.*g", p, x);
            if (std::strtod(probe, nullptr) == x) {
                shortest = p;
                break;
            }
        }
        char wanted[64], layout[64];
        // wanted carries the digits to expect, and layout decides whether %g uses an exponent. For
        // 999999999999999.9 at 17 digits, shortest is 16, so wanted is "999999999999999.9" while
        // layout is "999999999999999.88".
        std::snprintf(wanted, sizeof wanted, "%.*g", std::min(digits, shortest), x);
        std::snprintf(layout, sizeof layout, "%.*g", digits, x);
        char bytes[32];
        FormatDoubleBytes(bytes, x, digits);
        // Exponents are widened to two digits; the digits and the value are
        // the same.
        ASSERT_EQ(std::strchr(bytes, 'e') != nullptr, std::strchr(layout, 'e') != nullptr)
            << x << " at " << digits << ": " << bytes;
        ASSERT_EQ(significand(bytes), significand(wanted)) << x << " at " << digits << ": " << bytes;
        ASSERT_EQ(std::strtod(bytes, nullptr), std::strtod(wanted, nullptr)) << x << " at " << digits;
        // The whole text is compared only when no digits were cut and there is no exponent,
        // because exponent text is not compared.
        if (digits <= shortest && !std::strchr(layout, 'e')) {
            ASSERT_STREQ(bytes, layout) << x << " at " << digits;
        }
    };
    // Signed zeros, powers of two such as 0.0009765625 (2^-10), and values around 1e15, where %g
    // turns to an exponent at high digit counts.
    const double table[] = {0.0, -0.0, 2, -3.5, 0.25, 10000.125, 0.0009765625, 0.5009765625, 999999999999999,
                            999999999999999.9, 1e15, 1e15 + 0.5, 123456789.0009765625, 9.5, 0.0625, -7.75};
    for (double x : table) {
        for (int digits = 1; digits <= 17; ++digits)
            expectGeneral(x, digits);
    }
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; ++i) {
        // A shift of 11 to 60 bits leaves at most 53 significant bits, so the integer is exactly a
        // double. ldexp by 0 to 11 then makes a binary fraction, and odd iterations make it
        // negative.
        const auto units = static_cast<int64_t>(random() >> (11 + random() % 50));
        const double x = std::ldexp(static_cast<double>(i % 2 ? -units : units), -static_cast<int>(random() % 12));
        expectGeneral(x, 1 + static_cast<int>(random() % 17));
    }
}

// Result asks QLocale on each call and now writes a point, while Shown keeps the comma stored in
// SetUp.
TEST_F(NumberTextTest, ResultTextAsksTheLocaleAfreshButNumberTextKeepsItsSeparator)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(Result(2.5), u"= 2.5");
    EXPECT_EQ(Shown(2.5), u"2,5");
}

TEST_F(NumberTextTest, ResultTextNeverWritesPastItsCapacity)
{
    char16_t buffer[12];
    // The buffer is prefilled with '#'. buffer[capacity] must stay '#', so nothing is written at
    // or past the capacity. The text "value = - " already fills 10 units, so every capacity from 1
    // to 10 truncates it. Capacity 5, for example, gives "valu" and its terminator, and capacity 0
    // writes nothing.
    for (size_t capacity = 0; capacity <= 10; ++capacity) {
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        FormatNumberWithPrefix(buffer, capacity, u"value = ", -kInf);
        const std::u16string whole = u"value = - " + std::u16string(GetMessageText(33));
        EXPECT_EQ(buffer[capacity], u'#');
        if (capacity > 0) {
            EXPECT_EQ(std::u16string(buffer), whole.substr(0, capacity - 1));
        }
    }
}

TEST_F(NumberTextTest, DisplayDigitsBelongToEachThread)
{
    DisplayDigits = 12;
    std::u16string other;
    // The new thread doesn't see the 12 set here and writes 8 significant digits, still with the
    // comma.
    std::thread task([&] { other = Shown(3.14159265358979); });
    task.join();
    EXPECT_EQ(other, u"3,1415927");
    EXPECT_EQ(Shown(3.14159265358979), u"3,14159265359");
}

TEST_F(NumberTextTest, ParseTableWithACommaSeparator)
{
    const struct {
        std::u16string text;
        double expected;
    } cases[] = {
        {u" 2,5", 2.5},     {u"2.5", 2.5},        {u"\t\r\n 7", 7},
        {u"1,5e2", 150},    {u"-0,25", -0.25},    {u"1,2,3", 1.2},
        {u"1e3x", 1000},    {u"Infinity", kInf},  {u"  Infinityx", kInf},
        {u"-Infinity", kNaN}, {u"NaN", kNaN},     {u"abc", kNaN},
        {u"inf", kNaN},     {u"", kNaN},          {u"   ", kNaN},
    };
    for (const auto& c : cases) {
        // Reads a leading number and stops. "1,2,3" gives 1.2 and "1e3x" gives 1000. "Infinity" is
        // accepted as a prefix, but "-Infinity" and "inf" give NaN.
        double value = ParseNumberText(c.text.c_str());
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(value)) << std::string(c.text.begin(), c.text.end());
        } else {
            EXPECT_EQ(value, c.expected) << std::string(c.text.begin(), c.text.end());
        }
    }
    EXPECT_TRUE(std::isnan(ParseNumberText(nullptr)));
    // The caller's text is read, never changed (it may be read-only).
    static const char16_t readOnly[] = u"3,75";
    EXPECT_EQ(ParseNumberText(readOnly), 3.75);
    EXPECT_EQ(std::u16string(readOnly), u"3,75");
}

// The rule of every field that takes a number: the whole text, blanks
// around it aside, is one finite number, with '.' or the user's separator.
TEST_F(NumberTextTest, ATypedNumberIsTheWholeTextAndFinite)
{
    const struct {
        std::u16string text;
        double expected;  // NaN: refused
    } cases[] = {
        {u" 2,5 ", 2.5},  {u"2.5", 2.5},    {u"-0,25", -0.25}, {u"+3", 3},      {u"1e1", 10},
        {u"1,5E-2", 0.015}, {u".5", 0.5},   {u"5.", 5},        {u"1e308", 1e308},
        {u"1e999", kNaN}, {u"-1e999", kNaN}, {u"1,2,3", kNaN}, {u"1e", kNaN},   {u"1e+", kNaN},
        {u"q", kNaN},     {u"2x", kNaN},    {u"1 2", kNaN},    {u"Infinity", kNaN}, {u"NaN", kNaN},
        {u"", kNaN},      {u" ", kNaN},     {u"-", kNaN},      {u".", kNaN},    {u"--1", kNaN},
    };
    for (const auto& c : cases) {
        const std::string shown(c.text.begin(), c.text.end());
        // -7 is a marker: a refused text must leave the value untouched, and an overflow such as
        // 1e999 is refused, not returned as infinity.
        double value = -7;
        const bool read = ReadTypedNumber(c.text.c_str(), &value);
        EXPECT_EQ(read, !std::isnan(c.expected)) << shown;
        EXPECT_EQ(value, read ? c.expected : -7) << shown;
    }
}

TEST_F(NumberTextTest, NumberSyntaxTableForNarrowAndWideText)
{
    const double denormMin = std::numeric_limits<double>::denorm_min();
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"1e3x", 1000},     {"x", kNaN},         {"  -12.5e-1", -1.25}, {"+3", 3},
        {".5", 0.5},        {"5.", 5},           {".", kNaN},           {"-", kNaN},
        {"+.e1", kNaN},     {"1e", 1},           {"1e+", 1},            {"2E2", 200},
        {"1,5", 1},         {"inf", kNaN},       {"nan", kNaN},         {"infinity", kNaN},
        {"0x10", 0},        {"1e999", kInf},     {"-1e999", -kInf},     {"1e-999", 0},
        {"4.9e-324", denormMin}, {"0e99999", 0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"0.000000000000000000000000000000000000000000000001e-300", 0},
        {"", kNaN},
    };
    for (const auto& c : cases) {
        // Both widths share one syntax. A dangling "e" or "e+" is left unread ("1e" gives 1). A
        // comma ends the number, and "0x10" gives 0. Overflow gives a signed infinity, and
        // underflow gives zero with its sign kept (see "-1e-999" below).
        const double narrow = ParseNarrowDouble(c.text);
        const double wide = ParseWideDouble(Widen(c.text).c_str());
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(narrow)) << c.text;
            EXPECT_TRUE(std::isnan(wide)) << c.text;
        } else {
            EXPECT_EQ(narrow, c.expected) << c.text;
            EXPECT_EQ(wide, c.expected) << c.text;
        }
    }
    EXPECT_TRUE(std::signbit(ParseNarrowDouble("-1e-999")));
    EXPECT_TRUE(std::isnan(ParseWideDouble(nullptr)));
    EXPECT_TRUE(std::isnan(ParseNarrowDouble(nullptr)));
}

// The exponent every reader of text takes after a number's digits, in
// each width of text the readers hold: e or E, a sign, at least one digit.
TEST_F(NumberTextTest, ExponentLengthIsOneRuleForEveryWidth)
{
    const struct {
        const char* text;
        size_t length;
    } cases[] = {
        {"e3", 2}, {"E+12/5", 4}, {"e-5)", 3}, {"e", 0}, {"e+", 0}, {"e-x", 0}, {"ex", 0},
        {"E", 0}, {"3", 0}, {"", 0}, {"e++1", 0}, {"e007", 4},
    };
    for (const auto& c : cases) {
        const std::u16string wide = Widen(c.text);
        const std::u32string wider(wide.begin(), wide.end());
        // One rule for char, char16_t and char32_t: "E+12/5" counts E, +, 1 and 2 as 4. A missing
        // digit gives 0, and leading zeros as in "e007" count.
        EXPECT_EQ(ExponentLength(c.text), c.length) << c.text;
        EXPECT_EQ(ExponentLength(wide.c_str()), c.length) << c.text;
        EXPECT_EQ(ExponentLength(wider.c_str()), c.length) << c.text;
    }
}

// Texts of megabytes: the digits before and after the point move the
// magnitude by millions, and the exponent must be counted against them.
TEST_F(NumberTextTest, LongMantissasReadWithTheirExponents)
{
    // Each string holds three million digits.
    const std::string millionZeros(3000000, '0');
    const std::string millionThrees(3000000, '3');
    const struct {
        const char* why;
        std::string text;
        double expected;
    } cases[] = {
        {"leading fraction zeros and a large exponent", "0." + millionZeros + "1e3000001", 1},
        {"long integer part and a large negative exponent", "1" + millionZeros + "e-3000000", 1},
        {"long integer part, one place further", "1" + millionZeros + "e-3000001", 0.1},
        {"long repeating mantissa", millionThrees + "e-3000000", 1.0 / 3.0},
        {"repeating mantissa after the point", "0." + millionThrees + "e1", 10.0 / 3.0},
        {"long integer part without exponent", "1" + millionZeros, kInf},
        {"tiny without exponent", "0." + millionZeros + "1", 0},
        {"leading integer zeros", millionZeros + "25e-1", 2.5},
        {"exponent past any counter", "1e99999999999999999999999", kInf},
        {"negative exponent past any counter", "1e-99999999999999999999999", 0},
        {"long mantissa lifted from below the range", "0." + millionZeros + "5e3000000", 0.5},
        {"dropped tail rounds up", "9007199254740993" + std::string(1000, '0') + "1e-1001", 9007199254740994.0},
    };
    for (const auto& c : cases) {
        // The last case is 2^53 + 1 followed by 1000 zeros and a 1, with e-1001 undoing those 1001
        // appended digits. An exact tie between 2^53 and 2^53 + 2 would round to even, 2^53. The
        // trailing 1 puts the value above half, so it must round up to 9007199254740994.
        EXPECT_EQ(ParseNarrowDouble(c.text.c_str()), c.expected) << c.why;
        EXPECT_EQ(ParseWideDouble(Widen(c.text).c_str()), c.expected) << c.why;
    }
}

// Where the point is the separator, a comma is no part of a number.
TEST(TypedNumberTest, ACommaIsRefusedWhereThePointSeparates)
{
    // Runs without the fixture and relies on the point separator that TearDown leaves. A null text
    // is refused.
    double value = 0;
    EXPECT_FALSE(ReadTypedNumber(u"1,5", &value));
    EXPECT_TRUE(ReadTypedNumber(u"1.5", &value));
    EXPECT_EQ(value, 1.5);
    EXPECT_FALSE(ReadTypedNumber(nullptr, &value));
}

TEST(LocaleDecimalSeparatorTest, PrintableAsciiSeparatorsOnly)
{
    const struct {
        QLocale locale;
        char16_t expected;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), u','},
        {QLocale(QLocale::French, QLocale::France), u','},
        {QLocale(QLocale::English, QLocale::UnitedStates), u'.'},
        {QLocale::c(), u'.'},
        {QLocale(QLocale::Arabic, QLocale::Egypt), u'.'},  // U+066B is not ASCII
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        // A locale whose separator isn't printable ASCII, such as Arabic in Egypt, falls back to
        // '.'.
        EXPECT_EQ(GetLocaleDecimalSeparator(), c.expected) << c.locale.name().toStdString();
    }
    QLocale::setDefault(QLocale::c());
}

TEST(NumberTextHelpersTest, BlanksWordsAndNameCharacters)
{
    const char16_t* text = u" \t\r\nx ";
    // Space, tab, CR and LF are skipped, stopping at 'x', four units in. A null text stays null.
    EXPECT_EQ(SkipBlanks(text), text + 4);
    EXPECT_EQ(SkipBlanks(nullptr), nullptr);
    // An empty prefix never matches, and a prefix longer than the text doesn't match either.
    EXPECT_FALSE(TextStartsWith(u"anything", u""));
    EXPECT_FALSE(TextStartsWith(u"", u""));
    EXPECT_TRUE(TextStartsWith(u"Infinity2", u"Infinity"));
    EXPECT_FALSE(TextStartsWith(u"Inf", u"Infinity"));

    for (char16_t unit : std::u16string(u"0123456789!\"'()+-/<=>"))
        EXPECT_FALSE(IsNameChar(unit, true)) << char(unit);
    for (char16_t unit : std::u16string(u"aZ_. \t*\u03B8\xD83D"))
        EXPECT_TRUE(IsNameChar(unit, false)) << unsigned(unit);
    // With true, digits and these punctuation marks aren't name characters while NUL is. With
    // false, letters, '_', '.', blanks, '*', theta and a lone high surrogate are.
    EXPECT_TRUE(IsNameChar(0, true));
}

}  // namespace
