// The value shown beside a constant line, typed into the real window, holds
// only true digits. Each case's true value is computed here in 50-digit
// decimal arithmetic (closed forms, and whole numbers exactly), and the
// shown text must be that value correctly rounded to as many significant
// digits as it shows: a digit is never checked against a tolerance taken
// from how many digits the program chose to show. Where the truth is 0 the
// line must show 0; a pole shows no number; a value past the range of
// doubles shows its digits or says it is out of range. Changing Precision
// in Document Settings changes every shown value at once, no line edited.
#include "support/DocumentPrecision.h"
#include "support/MainWindowDriver.h"
#include "support/LinearText.h"
#include "support/ShownDigits.h"

#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "formula/LinearFormulaText.h"
#include "platform/MessageText.h"

#include <QTest>
#include <boost/multiprecision/cpp_dec_float.hpp>
#include <boost/multiprecision/cpp_int.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace line_values_acceptance {

using Real = ExactReal;
using Whole = boost::multiprecision::cpp_int;

const Real kPi = kExactPi;

// What a line may show.
enum class Allowed {
    Digits,             // true digits, at least `least` of them
    DigitsOrUndefined,  // true digits, or no number (none proven)
    DigitsOrOutOfRange, // true digits, or "out of range"
    Undefined,          // "not a number" only
};

struct Case {
    const char* keys;  // as typed after the line is opened
    Real truth;
    Allowed allowed;
    int least;  // significant digits the line must show at least (capped by Precision)
};

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Empty when the shown text is one the case allows; else what is wrong.
std::string Judge(const Case& c, const std::u16string& shown, int precision)
{
    const std::string text = Narrow(shown);
    if (text.rfind("= ", 0) != 0)
        return "no value shown: '" + text + "'";
    const std::string value = text.substr(2);
    if (value == Narrow(GetMessageText(34)))
        return c.allowed == Allowed::Undefined || c.allowed == Allowed::DigitsOrUndefined ? "" : "undefined";
    if (value == Narrow(GetMessageText(71)))
        return c.allowed == Allowed::DigitsOrUndefined ? "" : "said not proven";
    if (value == Narrow(GetMessageText(63)))
        return c.allowed == Allowed::DigitsOrOutOfRange ? "" : "said out of range";
    if (c.allowed == Allowed::Undefined)
        return "a number where the value is undefined: " + value;
    return JudgeDigits(value, c.truth, c.least, precision);
}

const std::vector<Case>& Cases()
{
    using std::exp;
    static const std::vector<Case> cases = {
        // Enclosures that hold 0 within rounding.
        {"sin(pi)", 0, Allowed::Digits, 1},
        {"cos(pi/2{R})", 0, Allowed::Digits, 1},
        {"2^0.5{R}2^0.5{R}-2", 0, Allowed::Digits, 1},
        {"e^i*pi{R}", -1, Allowed::Digits, 1},
        // A pole inside the enclosure.
        {"tan(pi/2{R})", 0, Allowed::Undefined, 0},
        // Cancellation: the exact values.
        {"1+10^-15{R}-1", Real("1e-15"), Allowed::Digits, 14},
        {"10^16{R}+1-10^16{R}", 1, Allowed::Digits, 14},
        {"0.1*3-0.3", 0, Allowed::Digits, 1},
        // Past the range of doubles.
        {"171!", ExactFactorial(171), Allowed::Digits, 14},
        {"10^300{R}10^10", Real("1e310"), Allowed::Digits, 14},
        {"10^-300{R}10^-30", Real("1e-330"), Allowed::Digits, 14},
        {"e^-800", exp(Real(-800)), Allowed::DigitsOrOutOfRange, 1},
        {"e^800", exp(Real(800)), Allowed::DigitsOrOutOfRange, 1},
        // Whole numbers past 2^53.
        {"mod(10^17{R}+1,3)", 2, Allowed::Digits, 14},
        {"floor(10^17{R}+1/2{R})", Real("1e17"), Allowed::Digits, 14},
        {"ceil(2^60{R}-1/3{R})", Real(Whole(1) << 60), Allowed::Digits, 14},
        // A condition in a sum decided at each term's own index, where at
        // k = 1 its sides tie: as a factor, and in an if.
        {"{CS-s}k*Not(0.1k+0.2>0.3){T}k{T}1{T}5", [] {
             Real sum = 0;
             for (int k = 1; k <= 5; ++k)
                 sum += Real(k) / 10 + Real(2) / 10 > Real(3) / 10 ? 0 : k;
             return sum;
         }(), Allowed::Digits, 1},
        {"{CS-s}k if 0.1k+0.2<=0.3{T}k{T}0{T}1", [] {
             Real sum = 0;
             for (int k = 0; k <= 1; ++k)
                 sum += Real(k) / 10 + Real(2) / 10 <= Real(3) / 10 ? k : 0;
             return sum;
         }(), Allowed::Digits, 1},
        // A sign at a tie of decimals.
        {"sgn(0.1+0.2-0.3)", 0, Allowed::Digits, 1},
        {"sgn(1+10^-20{R}-1)", 1, Allowed::Digits, 1},
        // Ordinary values, to every digit Precision allows.
        {"sqrt(2)", sqrt(Real(2)), Allowed::Digits, 14},
        {"e^pi{R}-pi", exp(kPi) - kPi, Allowed::Digits, 10},
        {"ln(10)/3", log(Real(10)) / 3, Allowed::Digits, 12},
        {"sin(10^10{R})", sin(Real(10000000000)), Allowed::Digits, 4},
    };
    return cases;
}

// Integrals typed through the template: the integrand, Tab to the variable
// and each bound. Converged ones must show true digits; an oscillating
// tail may show no number, never a wrong one.
struct IntegralCase {
    const char* keys;
    Real truth;
    Allowed allowed;
    int least;
};

const std::vector<IntegralCase>& Integrals()
{
    static const std::vector<IntegralCase> cases = {
        {"sin(t)/t{R}{T}t{T}0{T}inf", kPi / 2, Allowed::DigitsOrUndefined, 0},
        {"1/t^1.01{R}{R}{T}t{T}1{T}inf", Real(100), Allowed::DigitsOrUndefined, 0},
        {"1/t{R}{T}t{T}1{T}inf", 0, Allowed::Undefined, 0},
        {"e^-t^2{R}{R}{T}t{T}-inf{T}inf", sqrt(kPi), Allowed::Digits, 6},
        {"sqrt(t){T}t{T}0{T}2", 4 * sqrt(Real(2)) / 3, Allowed::Digits, 6},
        {"cos(t)/(1+t^2{R}{R}{T}t{T}0{T}inf", kPi / (2 * exp(Real(1))), Allowed::DigitsOrUndefined, 0},
    };
    return cases;
}

class LineValues : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Start()); }

    // Each case on a line of its own, opened with Ctrl+Return after the
    // first; integrals through Ctrl+Shift+I.
    void TypeCases()
    {
        bool first = true;
        auto open = [&] {
            if (first)
                QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
            else
                window.Type("{C-RET}");
            first = false;
        };
        for (const Case& c : Cases()) {
            open();
            window.Type(QString::fromUtf8(c.keys));
        }
        for (const IntegralCase& c : Integrals()) {
            open();
            QTest::keyClick(window.EquationWindow(), 'i', Qt::ControlModifier | Qt::ShiftModifier);
            window.Type(QString::fromUtf8(c.keys));
        }
    }


    std::string LineText(int32_t index) { return EditorText(window.Doc()->Lines[index].formula, true); }

    // Every case's shown value against its truth at the document's digits.
    void ExpectTrueDigits()
    {
        const int precision = window.Doc()->SignificantDigits;
        int32_t i = 0;
        for (const Case& c : Cases()) {
            const std::u16string shown = window.ShownValue(i);
            std::printf("%2d digits: %-28s %s\n", precision, LineText(i).c_str(), Narrow(shown).c_str());
            EXPECT_EQ(Judge(c, shown, precision), "") << LineText(i) << " at " << precision << " digits";
            ++i;
        }
        for (const IntegralCase& c : Integrals()) {
            const std::u16string shown = window.ShownValue(i);
            std::printf("%2d digits: %-28s %s\n", precision, LineText(i).c_str(), Narrow(shown).c_str());
            EXPECT_EQ(Judge({c.keys, c.truth, c.allowed, c.least}, shown, precision), "")
                << LineText(i) << " at " << precision << " digits";
            ++i;
        }
    }

    // Precision typed into Document Settings as a person types it, then OK.
    void SetPrecision(int digits) { ASSERT_TRUE(SetDocumentPrecision(window, digits)); }

    MainWindowDriver window;
};

TEST_F(LineValues, EveryDigitShownIsTrueAtEveryPrecision)
{
    TypeCases();
    window.Type("{RET}");
    ExpectTrueDigits();
    SetPrecision(14);
    ExpectTrueDigits();
    SetPrecision(3);
    ExpectTrueDigits();
    EXPECT_TRUE(window.messages.empty());
}

// The new Precision reaches every value shown without a line being edited.
TEST_F(LineValues, PrecisionAppliesToEveryShownValueAtOnce)
{
    window.TypeEquation("sqrt(2){C-RET}e^pi{R}{C-RET}100!");
    window.Type("{RET}");
    const std::u16string six[] = {u"= 1.41421", u"= 23.1407", u"= 9.33262e+157"};
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(window.ShownValue(i), six[i]) << LineText(i);
    SetPrecision(10);
    const std::u16string ten[] = {u"= 1.414213562", u"= 23.14069263", u"= 9.332621544e+157"};
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(window.ShownValue(i), ten[i]) << LineText(i);
}

// A sum the interpreters do not compute says why under its line, in the
// status's red text, and that its value, which exists, is not proven; a sum
// they compute shows its value and no status.
TEST_F(LineValues, ASumWithoutAValueSaysWhyUnderItsLine)
{
    window.TypeEquation("{CS-s}1/k^2{R}{T}k{T}1{T}inf{C-RET}{CS-s}1/k^2{R}{T}k{T}1{T}200000{C-RET}{CS-s}1/k^2{R}{T}k{T}1{T}3");
    window.Type("{RET}");
    const struct {
        std::string text;
        std::u16string shown;
        int status;
    } lines[] = {
        {"sum(1/k^2,k=1,inf)", u"= not proven", 65},
        {"sum(1/k^2,k=1,200000)", u"= not proven", 64},
        {"sum(1/k^2,k=1,3)", u"= 1.36111", 0},
    };
    DocState* doc = window.Doc();
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(LineText(i), lines[i].text);
        EXPECT_EQ(window.ShownValue(i), lines[i].shown) << lines[i].text;
        EXPECT_TRUE(window.RunUntil([&] { return doc->Lines[i].status == lines[i].status; })) << lines[i].text;
        EXPECT_EQ(doc->IsLineStatusShown(&doc->Lines[i]), lines[i].status != 0) << lines[i].text;
    }
    EXPECT_EQ(std::u16string(GetMessageText(65)).find(u"infinity") != std::u16string::npos, true);
    EXPECT_EQ(std::u16string(GetMessageText(64)).find(u"100,000") != std::u16string::npos, true);
}

// A divergent integral and the inverse of a singular matrix have no value,
// and say why under their lines; the singular matrix's determinant is 0,
// and an integral to 1000 of the same 1/t has its value, ln 1000.
TEST_F(LineValues, DivergentIntegralsAndSingularMatricesSayWhy)
{
    window.TypeEquation("{CS-i}1/t{R}{T}t{T}0{T}1{R}{R}{R}{C-RET}"
                        "{CS-i}1/t{R}{T}t{T}1{T}1000{R}{R}{R}{C-RET}"
                        "Det{CS-3}1{T}2{T}3{T}4{T}5{T}6{T}7{T}8{T}9{R}{C-RET}"
                        "Det{CS-2}1{T}2{T}2{T}4{R}^-1");
    window.Type("{RET}");
    const struct {
        std::string text;
        std::u16string shown;
        int status;
    } lines[] = {
        {"integral(1/t,t,0,1)", u"= not a number", 67},
        {"integral(1/t,t,1,1000)", u"= 6.90776", 0},
        {"Det(matrix(3,3,1,2,3,4,5,6,7,8,9))", u"= 0", 0},
        {"Det(matrix(2,2,1,2,2,4)^(-1))", u"= not a number", 68},
    };
    DocState* doc = window.Doc();
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(LineText(i), lines[i].text);
        EXPECT_EQ(window.ShownValue(i), lines[i].shown) << lines[i].text;
        EXPECT_TRUE(window.RunUntil([&] { return doc->Lines[i].status == lines[i].status; })) << lines[i].text;
        EXPECT_EQ(doc->IsLineStatusShown(&doc->Lines[i]), lines[i].status != 0) << lines[i].text;
    }
    EXPECT_NE(std::u16string(GetMessageText(67)).find(u"diverges"), std::u16string::npos);
    EXPECT_NE(std::u16string(GetMessageText(68)).find(u"singular"), std::u16string::npos);
}

// A comparison of constants shows the truth of the values as typed, never
// of their doubles: decimals are decimals, whole numbers past 2^53 keep
// every unit, and a difference that is 0 by the rule of a line's value is
// a tie. A false equation shows nothing. Each case's truth is known
// exactly (e^(pi sqrt 163) = 262537412640768743.99999999999925...).
TEST_F(LineValues, EveryTruthShownIsTheTruthOfTheValuesAsTyped)
{
    enum Shown { True, False, Nothing };
    const struct {
        const char* keys;
        Shown shown;
    } cases[] = {
        {"0.3<0.1+0.2", False},
        {"0.1+0.2=0.3", True},
        {"0.1+0.2>0.3", False},
        {"2^64{R}+1>2^64{R}", True},
        {"10^16{R}+1=10^16{R}", Nothing},
        {"10^16{R}+1>10^16{R}", True},
        {"sqrt(2)^2{R}=2", True},
        {"e^pi*sqrt(163){R}=262537412640768744", Nothing},
        {"e^pi*sqrt(163){R}<262537412640768744", True},
        {"sin(pi)=0", True},
        {"sin(pi)>0", False},
        {"1<2<3", True},
        {"3<2<4", False},
    };
    std::string keys;
    for (const auto& c : cases)
        keys += (keys.empty() ? "" : "{C-RET}") + std::string(c.keys);
    window.TypeEquation(QString::fromUtf8(keys.c_str()));
    window.Type("{RET}");
    int32_t i = 0;
    for (const auto& c : cases) {
        const std::u16string expected = c.shown == Nothing ? u"" : GetMessageText(c.shown == True ? 32 : 31);
        EXPECT_EQ(Narrow(window.ShownValue(i)), Narrow(expected)) << LineText(i);
        ++i;
    }
}

}  // namespace line_values_acceptance
