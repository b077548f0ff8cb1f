// Derivatives of the functions that break off or have no derivative rule of
// elementary functions (max, min, x!, choose, besselj), values the doubles
// cannot tell from a neighbour (clamp of 1 + 10^-20) and values past every
// double (factorials of -10^15 - 0.5 and 10^15), on a person's two roads to
// a line: typed into the real window, and read from a document. Each truth
// is worked out here from closed forms at 50 digits; a derivative at a kink
// or a jump shows no number and says why; Calculate writes the exact value.
#include "support/DocumentPrecision.h"
#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/StatementsDocument.h"
#include "support/ShownDigits.h"

#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "platform/MessageText.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <boost/math/special_functions/gamma.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace derivative_values_acceptance {

using Real = ExactReal;

constexpr int kPrecision = 14;
constexpr int16_t kTrueWord = 32;
constexpr int16_t kNotANumberWord = 34;
constexpr int16_t kNoDerivativeReason = 81;

const Real kEuler("0.57721566490153286060651209008240243104215933593992");

// A value past the exponents of Real: the power of ten of its first digit
// and its mantissa, from log10 of the value.
struct Huge {
    long long exponent = 0;
    Real mantissa = 0;
};

Huge FromLog10(const Real& log10)
{
    const Real whole = floor(log10);
    return {whole.convert_to<long long>(), pow(Real(10), log10 - whole)};
}

// log10 Gamma(z) for large z, by Stirling's series at 50 digits.
Real Log10Gamma(const Real& z)
{
    return boost::math::lgamma(z) / log(Real(10));
}

enum class Expect { Value, NoDerivative, True, Huge };

struct Case {
    const char* keys;  // typed into a line of its own; {C-RET} opens the line the value is on; null: document only
    const char* text;  // the same as a document writes it
    Expect expect;
    Real value = 0;
    Huge huge = {};
};

const std::vector<Case>& Cases()
{
    // (-10^15 - 0.5)! = Gamma(1/2 - 10^15) = pi / Gamma(10^15 + 1/2), as
    // cos(10^15 pi) = 1; 1/(10^15)! = 1 / Gamma(10^15 + 1).
    static const Real half = Log10Gamma(Real(1e15) + Real("0.5"));
    static const std::vector<Case> cases = {
        {"k(x)={CS-d}max(x^2{R},1){C-RET}k(2)",
         "Expr function(k,x)=function(optotal(x),max(x^2,1));\rExpr function(k,2);", Expect::Value, 4},
        {nullptr, "Expr substitution(function(optotal(x),max(x^2,1)),x=2);", Expect::Value, 4},
        {"g(x)={CS-d}max(x,2x){C-RET}g(1)", "Expr function(g,x)=function(optotal(x),max(x,2*x));\rExpr function(g,1);",
         Expect::Value, 2},
        {"h(x)={CS-d}min(x^2{R},1){C-RET}h(0.5)",
         "Expr function(h,x)=function(optotal(x),min(x^2,1));\rExpr function(h,0.5);", Expect::Value, 1},
        // J0' = -J1, at 1: the series of J1.
        {nullptr, "Expr substitution(function(optotal(x),besselj(x,0)),x=1);", Expect::Value,
         Real("-0.44005058574493351595968220371891491312363176639624")},
        // (x choose 2)' = x - 1/2.
        {nullptr, "Expr substitution(function(optotal(x),choice(x,2)),x=3);", Expect::Value, Real("2.5")},
        // (x!)' = Gamma'(x + 1): 1 - gamma at 1.
        {"f(x)={CS-d}x!{C-RET}f(1)", "Expr function(f,x)=function(optotal(x),x!);\rExpr function(f,1);", Expect::Value,
         1 - kEuler},
        // No derivative: kinks and jumps.
        {"a(x)={CS-d}max(x,0){C-RET}a(0)", "Expr function(a,x)=function(optotal(x),max(x,0));\rExpr function(a,0);",
         Expect::NoDerivative},
        {nullptr, "Expr substitution(function(optotal(x),abs(x)),x=0);", Expect::NoDerivative},
        {nullptr, "Expr substitution(function(optotal(x),floor(x)),x=2);", Expect::NoDerivative},
        {nullptr, "Expr substitution(function(optotal(x),sgn(x)),x=0);", Expect::NoDerivative},
        {nullptr, "Expr substitution(function(optotal(x),abs(sin(x))),x=pi);", Expect::NoDerivative},
        {nullptr, "Expr substitution(function(optotal(x),mod(x,1)),x=1);", Expect::NoDerivative},
        {nullptr, "Expr substitution(function(optotal(x),branch(if(x,x<1),2*x-1)),x=1);", Expect::NoDerivative},
        {nullptr, "Expr substitution(function(optotal(x),integral(floor(t),t,0,x)),x=1);", Expect::NoDerivative},
        {nullptr, "Expr substitution(function(optotal(x),sum(abs(x-k),k=1,3)),x=2);", Expect::NoDerivative},
        // clamp past the doubles' resolution.
        {"clamp(1+10^-20{R},0,2)-1", "Expr clamp(1+10^-20,0,2)-1;", Expect::Value, Real("1e-20")},
        {"clamp(1+10^-20{R},0,2)>1", "Expr clamp(1+10^-20,0,2)>1;", Expect::True},
        {"1/(clamp(1+10^-20{R},0,2)-1", "Expr 1/(clamp(1+10^-20,0,2)-1);", Expect::Value, Real("1e20")},
        // Values past every double are not 0.
        {"(-10^15{R}-0.5)!", "Expr (-10^15-0.5)!;", Expect::Huge, 0, FromLog10(log10(kExactPi) - half)},
        {"1/(10^15{R})!", "Expr 1/(10^15)!;", Expect::Huge, 0, FromLog10(-Log10Gamma(Real(1e15) + 1))},
    };
    return cases;
}

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Empty when "m.mmme-N" is the huge value to every digit shown.
std::string JudgeHuge(const std::string& value, const Huge& truth)
{
    const size_t e = value.find('e');
    if (e == std::string::npos)
        return "no exponent: " + value;
    const long long exponent = std::stoll(value.substr(e + 1));
    if (exponent != truth.exponent)
        return "exponent " + std::to_string(exponent) + ", true " + std::to_string(truth.exponent);
    return JudgeShownPart(value.substr(0, e), truth.mantissa, 0);
}

class DerivativeValues : public testing::Test {
protected:
    void ExpectTrue(const std::vector<const Case*>& cases, const std::vector<int32_t>& valueLines)
    {
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = *cases[i];
            const int32_t line = valueLines[i];
            const std::string shown = Narrow(window.ShownValue(line));
            const std::string text = EditorText(window.Doc()->Lines[line].formula);
            std::printf("%-60s %s\n", text.c_str(), shown.c_str());
            switch (c.expect) {
            case Expect::True:
                EXPECT_EQ(shown, Narrow(GetMessageText(kTrueWord))) << text;
                break;
            case Expect::NoDerivative:
                EXPECT_EQ(shown, "= " + Narrow(GetMessageText(kNotANumberWord))) << text;
                EXPECT_TRUE(window.RunUntil([&] { return window.Doc()->Lines[line].status == kNoDerivativeReason; }))
                    << text;
                break;
            case Expect::Value:
                ASSERT_EQ(shown.rfind("= ", 0), 0u) << text << " shows '" << shown << "'";
                EXPECT_EQ(JudgeShownPart(shown.substr(2), c.value, kPrecision), "") << text << " shows " << shown;
                break;
            case Expect::Huge:
                ASSERT_EQ(shown.rfind("= ", 0), 0u) << text << " shows '" << shown << "'";
                EXPECT_EQ(JudgeHuge(shown.substr(2), c.huge), "") << text << " shows " << shown;
                break;
            }
        }
    }

    MainWindowDriver window;
};

TEST_F(DerivativeValues, TypedLinesShowTheirTruth)
{
    ASSERT_TRUE(window.Start());
    std::vector<const Case*> typed;
    const std::vector<int32_t> valueLines = window.TypeCases(Cases(), typed);
    ASSERT_TRUE(SetDocumentPrecision(window, kPrecision));
    ExpectTrue(typed, valueLines);
    EXPECT_TRUE(window.messages.empty());
    MainWindowDriver::Keep(window.EquationWindow()->grab().toImage(), QStringLiteral("derivative-values"));
}

TEST_F(DerivativeValues, LinesReadFromADocumentShowTheirTruth)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("derivatives.vlf"));
    std::vector<const Case*> all;
    const std::vector<int32_t> valueLines = WriteCasesDocument(path, kPrecision, Cases(), all);
    ASSERT_EQ(valueLines.size(), all.size()) << "the document was not written";
    ASSERT_TRUE(window.Start(path));
    ASSERT_TRUE(window.messages.empty()) << Narrow(window.messages[0]);
    ASSERT_EQ(window.Doc()->Lines.count, valueLines.back() + 1);
    ExpectTrue(all, valueLines);
}

// Calculate writes a value the doubles cannot hold exactly, and leaves a
// value past every double as typed: never x+1-1 or x+0.
TEST_F(DerivativeValues, CalculateWritesExactlyOrLeavesAsTyped)
{
    ASSERT_TRUE(window.Start());
    const struct {
        const char* keys;
        const char* written;
    } cases[] = {
        {"x+clamp(1+10^-20{R},0,2)-1", "x+1.00000000000000000001-1"},
        {"x+1/(10^15{R})!", "x+1/(10^15)!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        QTest::keyClick(window.EquationWindow(), Qt::Key_Backspace, Qt::ControlModifier);
        window.Pass();
        QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
        window.Type(QString::fromUtf8(c.keys));
        ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Select All")));
        window.Pass();
        ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Math"), QStringLiteral("Calculate")));
        window.Pass();
        EXPECT_EQ(EditorText(window.Doc()->Lines[window.Doc()->currentLine].formula), c.written);
    }
    EXPECT_TRUE(window.messages.empty());
}

}  // namespace derivative_values_acceptance
