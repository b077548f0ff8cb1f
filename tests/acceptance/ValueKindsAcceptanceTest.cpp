// Every kind of value a line shows, typed into the real window with keys:
// sums and products through their templates (the bounds in their slots, an
// empty range, a bound typed as an expression), factorials (a fractional one,
// and ones past what a double holds exactly) and complex values. A matrix is
// no value a line shows; the commands that compute with matrices are checked
// with the other commands. Each truth is worked out here in 50-digit decimal
// arithmetic from the mathematics (closed forms, whole numbers exactly, sums
// added up term by term), and the digits shown must be that truth correctly
// rounded: one step of a bound, one factor, one digit or the sign of an
// imaginary part off fails.
#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/ShownDigits.h"

#include "document/DocState.h"
#include "editor/COndrelView.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace value_kinds_acceptance {

using Real = ExactReal;

const Real kPi = kExactPi;

// The sum of term(k) for k = low .. high, one term at a time; none when
// high < low.
Real SumOf(int low, int high, const std::function<Real(int)>& term)
{
    Real total = 0;
    for (int k = low; k <= high; ++k)
        total += term(k);
    return total;
}

Real ProductOf(int low, int high, const std::function<Real(int)>& factor)
{
    Real total = 1;
    for (int k = low; k <= high; ++k)
        total *= factor(k);
    return total;
}

struct ValueCase {
    const char* keys;  // typed into a fresh line
    Real re;
    Real im;  // 0: the line shows a real number, no imaginary part
};

const std::vector<ValueCase>& Cases()
{
    static const std::vector<ValueCase> cases = {
        // Sums: the bounds in their slots, each bound counted.
        {"{CS-s}k^2{R}{T}k{T}1{T}10", SumOf(1, 10, [](int k) { return Real(k * k); }), 0},
        {"{CS-s}1/2^k{R}{R}{T}k{T}0{T}12", SumOf(0, 12, [](int k) { return 1 / pow(Real(2), k); }), 0},
        // A bound typed as an expression, a negative lower bound.
        {"{CS-s}k^3{R}{T}k{T}-2{T}2*3", SumOf(-2, 6, [](int k) { return Real(k * k * k); }), 0},
        // An empty range adds nothing.
        {"{CS-s}k{T}k{T}5{T}4", 0, 0},
        // Products.
        {"{CS-p}1-1/k^2{R}{R}{T}k{T}2{T}8", ProductOf(2, 8, [](int k) { return 1 - Real(1) / (k * k); }), 0},
        {"{CS-p}k{T}k{T}1{T}12", ExactFactorial(12), 0},
        {"{CS-p}(k+1)/k{R}{T}k{T}3{T}sqrt(49)", ProductOf(3, 7, [](int k) { return Real(k + 1) / k; }), 0},
        {"{CS-p}k{T}k{T}3{T}2", 1, 0},
        // Factorials: small, exact past 2^53, the largest a double holds, and
        // a fractional one (Gamma of 4.5 = 105 sqrt(pi) / 16).
        {"0!", 1, 0},
        {"7!", ExactFactorial(7), 0},
        {"25!", ExactFactorial(25), 0},
        {"170!", ExactFactorial(170), 0},
        {"3.5!", 105 * sqrt(kPi) / 16, 0},
        // Complex values.
        {"i^2", -1, 0},
        {"sqrt(-4)", 0, 2},
        {"(1+2i)(3-i)", 5, 5},
        {"(2+i)/(1-i)", Real("0.5"), Real("1.5")},
        {"e^i*pi/3", Real("0.5"), sqrt(Real(3)) / 2},
        {"ln(-1)", 0, kPi},
        {"(1-i)^3", -2, -2},
    };
    return cases;
}

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Empty when the value text (after "= ") shows the truth: a real number, or
// the parts of a complex one as written "re ± im i", each part's digits the
// truth's own.
std::string JudgeValue(const std::string& value, const ValueCase& c, int precision)
{
    return JudgeValueText(value, c.re, c.im, [precision](const std::string& part, const ExactReal& truth) {
        return JudgeDigits(part, truth, 6, precision);
    });
}

class ValueKinds : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Start()); }


    MainWindowDriver window;
};

TEST_F(ValueKinds, EveryKindShowsTheTrueDigits)
{
    bool first = true;
    for (const ValueCase& c : Cases()) {
        if (first)
            QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
        else
            window.Type("{C-RET}");
        first = false;
        window.Type(QString::fromUtf8(c.keys));
    }
    window.Type("{RET}");
    const int precision = window.Doc()->SignificantDigits;
    int32_t i = 0;
    for (const ValueCase& c : Cases()) {
        const std::string line = EditorText(window.Doc()->Lines[i].formula, true);
        const std::string shown = Narrow(window.ShownValue(i++));
        std::printf("%-36s %s\n", line.c_str(), shown.c_str());
        if (shown.rfind("= ", 0) != 0) {
            ADD_FAILURE() << line << ": no value shown: '" << shown << "'";
            continue;
        }
        EXPECT_EQ(JudgeValue(shown.substr(2), c, precision), "") << line << " shows " << shown;
    }
    for (const std::u16string& message : window.messages)
        ADD_FAILURE() << "message: " << Narrow(message);
}

}  // namespace value_kinds_acceptance
