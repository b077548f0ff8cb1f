// Values proven in ball arithmetic, read from typed formulas: the digits
// shown, zeros, poles, and the branch taken on and off every cut against
// the point evaluator's complex library.
#include "formula/BallValue.h"
#include "numerics/ComplexLibrary.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "support/FormulaReader.h"
#include "support/TreeFixture.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

class BallValueTest : public TreeTest {
protected:
    ProvenNumber Prove(const char* text, int digits, bool complex)
    {
        FormulaNode* tree = ReadFormula(text);
        EXPECT_NE(tree, nullptr) << text;
        ProvenNumber proven = ProveTreeValue(tree, digits, complex);
        FreeTree(tree);
        return proven;
    }
    // "re" or "re, im" as the parts' texts at the digits, or the kind.
    std::string Shown(const char* text, int digits = 15, bool complex = false)
    {
        ProvenNumber p = Prove(text, digits, complex);
        switch (p.kind) {
        case ProvenKind::Digits:
            return ProvenPartText(p.re, digits) + (p.im.kind == ProvenKind::Zero ? "" : ", " + ProvenPartText(p.im, digits));
        case ProvenKind::Zero: return "zero";
        case ProvenKind::Undefined:
            return p.reason == UndefinedReason::Pole ? "pole" : p.reason == UndefinedReason::Domain ? "domain" : "none";
        case ProvenKind::Unproven: return "unproven";
        case ProvenKind::OutOfRange: return "out of range";
        case ProvenKind::Unsupported: return "unsupported";
        }
        return "?";
    }
};

// Each shown text is what the mathematics gives, worked out by hand: the
// cases where double arithmetic cancels, rounds to 0 or overflows.
TEST_F(BallValueTest, ShowsTrueDigitsWhereDoublesFail)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"sin(pi)", "0"},
        {"10^16+1-10^16-1", "0"},
        {"1-cos(10^-8)", "5e-17"},
        {"sqrt(10^16+1)-10^8", "5e-09"},
        {"e^710", "2.23399476616171e+308"},
        {"171!", "1.24101807021767e+309"},
        {"10^-400", "1e-400"},
        {"0.1+0.2-0.3", "0"},
        {"(-8)^(1/3)", "-2"},
        {"sqrt(2)", "1.4142135623731"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(c.text), c.shown) << c.text;
    EXPECT_EQ(Shown("e^(i*pi)+1", 15, true), "0");
    EXPECT_EQ(Shown("e^(i*pi)", 15, true), "-1");
    EXPECT_EQ(Shown("sqrt([10^8]^2+1)-10^8"), "5e-09");
}

// A ball that holds the end of a domain, a whole number under floor or 0
// under a root holds it at every precision when the value is exactly
// there: exact arithmetic decides, and the value is the one there. Each
// shown text is worked out by hand (besselj from mpmath at 30 digits).
TEST_F(BallValueTest, ExactValuesAtDomainEdgesAndWholeNumbers)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"sqrt(sin(pi))", "0"},
        {"sqrt(cos(pi/2))", "0"},
        {"sqrt(sqrt(2)^2-2)", "0"},
        {"(sin(pi))^0.5", "0"},
        {"sin(pi)^(1/3)", "0"},
        {"sqrt(1-sin(pi/2))", "0"},
        {"acos(cos(0)*sin(pi/2))", "0"},
        {"acos(sqrt(2)^2/2)", "0"},
        {"asin(sqrt(2)^2/2)", "1.5707963267949"},
        {"acosh(sqrt(3)^2-2)", "0"},
        {"floor(4.35*100)", "435"},
        {"ceil(4.35*100)", "435"},
        {"mod(7.5,0.1)", "0"},
        {"mod(7.55,0.1)", "0.05"},
        {"sgn(sin(pi))", "0"},
        {"ln(sin(pi))", "pole"},
        {"atanh(sqrt(2)^2/2)", "pole"},
        {"1/(sqrt(2)^2-2)", "pole"},
        // The first operand is the argument, the second the order.
        {"besselj(2.5,0)", "-0.048383776468198"},
        {"besselj(0.5,1)", "0.242268457674874"},
        {"besselj(3,2.5)", "0.412710032209716"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(c.text), c.shown) << c.text;
    EXPECT_EQ(Shown("sqrt(e^(i*pi)+1)", 15, true), "0");
}

// Where exactness stays open the ball is cut to the function's domain: a
// root of a value around 0 holds [0, root of its radius], never a value
// outside, and is written as that interval.
TEST_F(BallValueTest, AnOpenEdgeIsAnIntervalThatHoldsTheValue)
{
    for (const char* text : {"sqrt(asin(sin(1))-1)", "sqrt(atan(tan(1))-1)"}) {
        const ProvenNumber p = Prove(text, 15, false);
        if (p.kind == ProvenKind::Digits) {
            EXPECT_EQ(p.re.kind, ProvenKind::Zero) << text;
            continue;
        }
        ASSERT_EQ(p.kind, ProvenKind::Unproven) << text;
        ASSERT_TRUE(p.re.enclosed) << text;
        EXPECT_TRUE(p.re.lower.zero) << text;
        ASSERT_FALSE(p.re.upper.zero) << text;
        EXPECT_LT(p.re.upper.exponent, -100) << text;
        EXPECT_NE(p.re.upper.mantissa[0], '-') << text;
    }
}

TEST_F(BallValueTest, PolesAreUndefinedAndRealDomainsLeaveItToComplex)
{
    EXPECT_EQ(Shown("tan(pi/2)"), "pole");
    EXPECT_EQ(Shown("ln(0)"), "pole");
    EXPECT_EQ(Shown("(-1)!"), "pole");
    EXPECT_EQ(Shown("sqrt(-4)"), "domain");
    EXPECT_EQ(Shown("sqrt(-4)", 15, true), "0, 2");
    EXPECT_EQ(Shown("asin(2)"), "domain");
    // A form the ball arithmetic does not know is left to the doubles.
    EXPECT_EQ(Shown("x+1"), "unsupported");
}

// A divisor, or a base under a negative power, that is exactly 0 however
// it was reached is a pole, and so is every function of it: its ball holds
// 0 where the doubles hold a rounded zero whose quotient is finite. Only 0
// typed as such is left to the double arithmetic, whose 1/0 is infinity.
TEST_F(BallValueTest, APoleBehindAnExactZeroHasNoValue)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"1/sqrt(sin(pi))", "pole"},
        {"(sqrt(2)^2-2)^(~0.5)", "pole"},
        {"1/(2*cos(pi/3)-1)^0.5", "pole"},
        {"atan(1/sqrt(sin(pi)))", "pole"},
        {"1/sin(pi)^2", "pole"},
        {"(2*sin(pi/6)-1)^(~1)", "pole"},
        {"sin(pi)^(~1/3)", "pole"},
        {"mod(1,sqrt(sin(pi)))", "pole"},
        // Exact in the balls, -1 in doubles: 2^60 + 1 rounds to 2^60.
        {"1/(2^60+1-2^60-1)", "pole"},
        {"1/0", "unsupported"},
        {"0^(~1)", "unsupported"},
        {"0^(~1/2)", "unsupported"},
        {"sqrt(sin(pi))^2", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(c.text), c.shown) << c.text;
    EXPECT_EQ(Shown("1/sqrt(sin(pi))", 15, true), "pole");
}

// A condition is decided by the one rule wherever it stands: the sign of
// the sides' difference, exactly 0 where exact arithmetic shows it is; a
// side with no value makes only an inequation hold; only exactly 1 holds
// as a value. An if none of whose pieces holds has no value.
TEST_F(BallValueTest, ConditionsAreDecidedByOneRuleWhereverTheyStand)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"if(1,sin(pi)>0)", "none"},
        {"if(2,0.1+0.2>0.3)", "none"},
        {"if(3,tan(pi/4)<1)", "none"},
        {"if(4,sin(pi)>=0)", "4"},
        {"if(5,1/sqrt(sin(pi))>1)", "none"},
        {"if(6,1/sqrt(sin(pi))=1)", "none"},
        {"if(7,notequal(1/sqrt(sin(pi)),1))", "7"},
        {"if(8,Not(sin(pi)>0))", "8"},
        {"if(9,And(sin(pi)=0,0.1+0.2=0.3))", "9"},
        {"if(10,Or(sin(pi)>0,tan(pi/4)<1))", "none"},
        {"branch(if(1,sin(pi)>0),if(2,sqrt(sin(pi))<10^~300),3)", "2"},
        {"if(12,2)", "none"},
        {"if(13,sin(pi/2))", "13"},
        {"branch(if(1,sqrt(0-1)>0),3)", "domain"},
        // A condition standing as a value is 1 where it holds, else 0.
        {"[sin(pi)>0]+2", "2"},
        {"3*Not(tan(pi/4)<1)", "3"},
        // A sum's or a product's terms decide theirs at each exact index:
        // the doubles hold 1/10+0.2 > 0.3, sin(2 pi/2) > 0 and miss
        // cos(pi/3) <= 0.5.
        {"sum([k/10+0.2>0.3],k=1,3)", "2"},
        {"sum(branch(if(k,sin(k*pi/2)>0),0),k=1,4)", "1"},
        {"product(branch(if(2,cos(k*pi/3)<=0.5),1),k=1,2)", "4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(c.text), c.shown) << c.text;
    // Off the real line an order holds nowhere; an equation compares the
    // complex values.
    EXPECT_EQ(Shown("branch(if(1,sqrt(0-1)>0),3)", 15, true), "3");
    EXPECT_EQ(Shown("if(4,sqrt(0-4)=2*i)", 15, true), "4");
}

// A tree nested far deeper than any typed line (as a hostile file may hold)
// is left to the double arithmetic, not walked off the end of the stack.
TEST_F(BallValueTest, ADeepTreeIsLeftToTheDoubles)
{
    FormulaNode* tree = MakeNumberNode(0.5);
    for (int i = 0; i < 100000 && tree; ++i)
        tree = MakeUnaryNode(i % 2 ? KindSin : KindParentheses, tree);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(ProveTreeValue(tree, 15, false).kind, ProvenKind::Unsupported);
    FreeTree(tree);
}

// The value of a proven part as a double (0 for a part that is 0).
double PartValue(const ProvenPart& part)
{
    if (part.kind != ProvenKind::Digits)
        return 0;
    const std::string text = std::string(part.mantissa) + "e" + std::to_string(part.exponent);
    return std::strtod(text.c_str(), nullptr);
}

// Every multivalued function on and off each of its cuts: the proven value
// (real arithmetic first, complex where the real value is undefined, as a
// line shows it) is the point evaluator's complex library's value. The
// parts are compared against the size of the whole value, to the library's
// double precision; a part too small for any double is the library's 0.
TEST_F(BallValueTest, BranchesAreThePointEvaluatorsOnAndOffEveryCut)
{
    struct Function {
        const char* name;
        ComplexValue (*point)(ComplexValue);
    };
    const Function functions[] = {
        {"sqrt", ComplexSqrt},   {"ln", ComplexLog},       {"log", ComplexLog10},  {"asin", ComplexAsin},
        {"acos", ComplexAcos},   {"atan", ComplexAtan},    {"acot", ComplexAcot},  {"asinh", ComplexAsinh},
        {"acosh", ComplexAcosh}, {"atanh", ComplexAtanh},  {"acsc", ComplexAcsc},  {"asec", ComplexAsec},
        {"acsch", ComplexAcsch}, {"asech", ComplexAsech},  {"acoth", ComplexAcoth}, {"sec", ComplexSec},
        {"csch", ComplexCsch},   {"tan", ComplexTan},
    };
    // Points on the real cuts (both sides of +-1 and 0), on the imaginary
    // cuts beyond +-i, just above and below each, and far out.
    const struct {
        const char* text;
        ComplexValue z;
    } points[] = {
        {"2", {2, 0}},
        {"~2", {-2, 0}},
        {"0.5", {0.5, 0}},
        {"~0.5", {-0.5, 0}},
        {"2+0.001*i", {2, 0.001}},
        {"2-0.001*i", {2, -0.001}},
        {"~2+0.001*i", {-2, 0.001}},
        {"~2-0.001*i", {-2, -0.001}},
        {"0.5+0.001*i", {0.5, 0.001}},
        {"~0.5-0.001*i", {-0.5, -0.001}},
        {"2*i", {0, 2}},
        {"~2*i", {0, -2}},
        {"0.5*i", {0, 0.5}},
        {"0.001+2*i", {0.001, 2}},
        {"~0.001+2*i", {-0.001, 2}},
        {"0.001-2*i", {0.001, -2}},
        {"~0.001-2*i", {-0.001, -2}},
        {"3+4*i", {3, 4}},
        {"~3-4*i", {-3, -4}},
        // Huge and tiny parts keep their digits.
        {"0.5+10^16*i", {0.5, 1e16}},
        {"~0.5-10^15*i", {-0.5, -1e15}},
        {"10^15+i", {1e15, 1}},
        {"300*i", {0, 300}},
        {"1000+i", {1000, 1}},
    };
    for (const Function& f : functions) {
        for (const auto& p : points) {
            const std::string text = std::string(f.name) + "(" + p.text + ")";
            ProvenNumber proven = Prove(text.c_str(), 15, false);
            if (proven.kind == ProvenKind::Undefined && proven.reason == UndefinedReason::Domain)
                proven = Prove(text.c_str(), 15, true);
            const ComplexValue expected = f.point(p.z);
            if (std::isnan(expected.re) || std::isnan(expected.im)) {
                EXPECT_EQ(proven.kind, ProvenKind::Undefined) << text;
                continue;
            }
            EXPECT_EQ(proven.kind, ProvenKind::Digits) << text;
            if (proven.kind != ProvenKind::Digits)
                continue;
            const double re = PartValue(proven.re);
            const double im = PartValue(proven.im);
            const double size = std::hypot(expected.re, expected.im);
            EXPECT_LE(std::fabs(re - expected.re), 1e-12 * size) << text << ": " << re << " + " << im << "i against "
                                                                  << expected.re << " + " << expected.im << "i";
            EXPECT_LE(std::fabs(im - expected.im), 1e-12 * size) << text << ": " << re << " + " << im << "i against "
                                                                  << expected.re << " + " << expected.im << "i";
            // A part shown must have all its digits, however small beside the other.
            for (const ProvenPart* part : {&proven.re, &proven.im}) {
                if (part->kind == ProvenKind::Digits && std::fabs(PartValue(*part)) > 1e-300) {
                    EXPECT_EQ(part->digits, 15) << text;
                }
            }
        }
    }
}

}  // namespace
