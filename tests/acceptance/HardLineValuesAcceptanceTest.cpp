// Values that are hard to prove, on a person's two roads to a line: typed
// into the real window, and read from a document. The derivative of an
// integral by its bound, integrands with a logarithm unbounded at an end,
// t^t, an integral over an infinite range inside another, conditions
// inside an integrand, and conditions under And, Or and Not. Each true
// value is worked out here by a road of its own (closed forms at 50
// digits, the series of the sophomore's dream and a double-exponential
// quadrature for t^t); the line shows the truth to every digit it shows at
// Precision 14: never a wrong digit, never nothing, never "not proven".
#include "support/DocumentPrecision.h"
#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/StatementsDocument.h"
#include "support/ShownDigits.h"

#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "platform/MessageText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <boost/math/constants/constants.hpp>
#include <boost/math/quadrature/tanh_sinh.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace hard_line_values_acceptance {

using Real = ExactReal;

constexpr int kPrecision = 14;
constexpr int16_t kNotProvenWord = 71;
constexpr int16_t kTrueWord = 32;
constexpr int16_t kFalseWord = 31;

// The integral of t^t over [0, 2]: over [0, 1] the series
// sum (-1)^(n+1) n^-n, over [1, 2] a tanh-sinh quadrature at 50 digits.
Real IntegralOfTToTheT()
{
    Real first = 0;
    for (int n = 1; n < 60; ++n)
        first += (n % 2 ? 1 : -1) / pow(Real(n), n);
    boost::math::quadrature::tanh_sinh<Real> quadrature;
    const Real second = quadrature.integrate([](const Real& t) -> Real { return pow(t, t); }, Real(1), Real(2));
    return first + second;
}

struct Case {
    const char* keys;  // typed into a line of its own; {C-RET} opens the line the value is on
    const char* text;  // the same as a document writes it
    const char* truth;  // "true" or "false" for a truth; else the value below
    Real value;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        // d/dx of the integral from 0 to x of sin t, at 1.3: sin 1.3.
        {"w(x)={CS-d}{CS-i}sin(t){T}t{T}0{T}x{C-RET}w(1.3)",
         "Expr function(w,x)=function(optotal(x),integral(sin(t),t,0,x));\rExpr function(w,1.3);", "", sin(Real("1.3"))},
        {nullptr, "Expr substitution(function(optotal(x),integral(sin(t),t,0,x)),x=1.3);", "", sin(Real("1.3"))},
        // Logarithms unbounded at an end: -(pi/2) ln 2 and minus Catalan's constant.
        {"{CS-i}ln(cos(t)){T}t{T}0{T}pi/2{R}{R}{R}{R}", "Expr integral(ln(cos(t)),t,0,pi/2);", "",
         -kExactPi / 2 * log(Real(2))},
        {"{CS-i}ln(tan(t)){T}t{T}0{T}pi/4{R}{R}{R}{R}", "Expr integral(ln(tan(t)),t,0,pi/4);", "",
         -boost::math::constants::catalan<Real>()},
        // Both ends: -pi ln 2.
        {nullptr, "Expr integral(ln(sin(t)),t,0,pi);", "", -kExactPi * log(Real(2))},
        {"{CS-i}t^t{R}{T}t{T}0{T}2{R}{R}{R}", "Expr integral(t^t,t,0,2);", "", IntegralOfTToTheT()},
        // An infinite range inside another: the integral of e^(-s-t) over the quarter plane is 1,
        // typed with the infinity sign inside and the word outside.
        {"{CS-i}{CS-i}e^-s-t{T}s{T}0{T}\u221e{T}t{T}0{T}inf{R}{R}{R}",
         "Expr integral(integral(e^(-s-t),s,0,inf),t,0,inf);", "", 1},
        // Conditions inside integrands: 3/8, 1 + cos 1 and 1/4.
        {"{CS-i}t*Not(t<=0.5){T}t{T}0{T}1{R}{R}{R}", "Expr integral(t*(t>0.5),t,0,1);", "", Real(3) / 8},
        {nullptr, "Expr integral(sin(t)*(t>1),t,0,pi);", "", 1 + cos(Real(1))},
        {"{CS-i}t*And(t>0.25,t<0.75){T}t{T}0{T}1{R}{R}{R}", "Expr integral(t*And(t>0.25,t<0.75),t,0,1);", "",
         Real(1) / 4},
        // Equations under And, Or and Not, decided exactly.
        {"And(sin(pi)=0,pi>3)", "Expr And(sin(pi)=0,pi>3);", "true", 0},
        {"Or(sin(pi)=1,0.1+0.2=0.3)", "Expr Or(sin(pi)=1,0.1+0.2=0.3);", "true", 0},
        {"Not(e^ln(2){R}=2)", "Expr Not(e^ln(2)=2);", "false", 0},
    };
    return cases;
}

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Empty when the shown text is the case's truth; else what is wrong.
std::string Judge(const Case& c, const std::string& shown)
{
    if (*c.truth)
        return shown == Narrow(GetMessageText(std::string(c.truth) == "true" ? kTrueWord : kFalseWord))
            ? ""
            : "the truth is " + std::string(c.truth);
    if (shown.rfind("= ", 0) != 0)
        return "no value shown";
    const std::string value = shown.substr(2);
    if (value == Narrow(GetMessageText(kNotProvenWord)))
        return "said not proven";
    return JudgeShownPart(value, c.value, 0);
}

class HardLineValues : public testing::Test {
protected:
    // Each case's value line against its truth; lines counts the case's lines.
    void ExpectTrue(const std::vector<const Case*>& cases, const std::vector<int32_t>& valueLines)
    {
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = *cases[i];
            const std::string shown = Narrow(window.ShownValue(valueLines[i]));
            const std::string line = EditorText(window.Doc()->Lines[valueLines[i]].formula);
            std::printf("%-60s %s\n", line.c_str(), shown.c_str());
            EXPECT_EQ(Judge(c, shown), "") << line << " shows '" << shown << "'";
        }
    }

    MainWindowDriver window;
};

TEST_F(HardLineValues, TypedLinesShowTheirTruth)
{
    ASSERT_TRUE(window.Start());
    std::vector<const Case*> typed;
    const std::vector<int32_t> valueLines = window.TypeCases(Cases(), typed);
    ASSERT_TRUE(SetDocumentPrecision(window, kPrecision));
    ExpectTrue(typed, valueLines);
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(HardLineValues, LinesReadFromADocumentShowTheirTruth)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("hard.vlf"));
    std::vector<const Case*> all;
    const std::vector<int32_t> valueLines = WriteCasesDocument(path, kPrecision, Cases(), all);
    ASSERT_EQ(valueLines.size(), all.size()) << "the document was not written";
    ASSERT_TRUE(window.Start(path));
    ASSERT_TRUE(window.messages.empty()) << Narrow(window.messages[0]);
    ASSERT_EQ(window.Doc()->Lines.count, valueLines.back() + 1);
    ASSERT_EQ(window.Doc()->SignificantDigits, kPrecision);
    ExpectTrue(all, valueLines);
}

}  // namespace hard_line_values_acceptance
