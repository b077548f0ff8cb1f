// Definite integrals proven in ball arithmetic: integrands with kinks and
// jumps, infinite ranges, nested integrals, divergent and zero integrals.
// Each true value is worked out here in closed form at 50 digits.
#include "formula/BallValue.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "support/FormulaReader.h"
#include "support/ShownDigits.h"
#include "support/TreeFixture.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using boost::multiprecision::cos;
using boost::multiprecision::exp;
using boost::multiprecision::log;
using boost::multiprecision::pow;
using boost::multiprecision::sin;
using boost::multiprecision::sqrt;

// What the digit tests check is the digits, whatever the processor's speed:
// they are asked within a budget that no processor the program runs on uses
// up on them, so that every try ends as it would on the fastest. How long a
// line's proof takes is measured apart (bench/LineBudgetBench).
constexpr double kDigitsBudgetMs = 600000;

// The integral of t^t over [0, 1]: the series sum (-1)^(n+1) n^-n.
ExactReal SophomoresDream()
{
    ExactReal sum = 0;
    for (int n = 1; n < 60; ++n)
        sum += (n % 2 ? 1 : -1) / pow(ExactReal(n), n);
    return sum;
}

class BallIntegralTest : public TreeTest {
protected:
    ProvenNumber Prove(const char* text, int digits = 15)
    {
        FormulaNode* tree = ReadFormula(text);
        EXPECT_NE(tree, nullptr) << text;
        ProvenNumber proven = tree ? ProveTreeValue(tree, digits, false) : ProvenNumber{};
        FreeTree(tree);
        return proven;
    }

    // The value is proven real, and every digit of the 15 shown is true.
    void ExpectTrueDigits(const char* text, const ExactReal& truth)
    {
        const BallTimeBudget budget(kDigitsBudgetMs);
        const ProvenNumber p = Prove(text);
        ASSERT_EQ(p.kind, ProvenKind::Digits) << text << " kind " << int(p.kind);
        EXPECT_EQ(p.im.kind, ProvenKind::Zero) << text;
        const std::string shown = ProvenPartText(p.re, 15);
        EXPECT_EQ(JudgeDigits(shown, truth, 15, 15), "") << text << " shows " << shown;
    }
};

TEST_F(BallIntegralTest, EveryShownDigitIsTrue)
{
    const ExactReal one = 1, two = 2, three = 3;
    const struct {
        const char* text;
        ExactReal truth;
    } cases[] = {
        // Kinks and jumps inside the range, at a point no binary fraction hits.
        {"integral(abs(t-1/3),t,0,1)", ExactReal(5) / 18},
        {"integral(floor(t),t,0,3.5)", ExactReal(3) + ExactReal(3) / 2},
        {"integral(floor(t^2),t,0,2)", 5 - sqrt(two) - sqrt(three)},
        {"integral(abs(cos(t)),t,0,pi)", 2},
        {"integral(max(t,1-t),t,0,1)", ExactReal(3) / 4},
        {"integral(sgn(t-0.3)*t,t,0,1)", ExactReal(1) / 2 - ExactReal(9) / 100},
        // Branch points at the ends.
        {"integral(sqrt(t),t,0,1)", ExactReal(2) / 3},
        {"integral(t^(1/3),t,0,1)", ExactReal(3) / 4},
        {"integral(sqrt(1-t^2),t,~1,1)", kExactPi / 2},
        {"integral(ln(t),t,1,e)", 1},
        // Unbounded at 0 and integrable there: the part next to 0 bounded.
        {"integral(ln(t),t,0,1)", -1},
        {"integral(1/sqrt(t),t,0,1)", 2},
        {"integral(ln(t)^2,t,0,1)", 2},
        {"integral(1/sqrt(0-t),t,~1,0)", 2},
        // Removable at 0: bounded next to it through |ln(1 + h)| <= 2|h| and
        // |sin u| <= |u|, where the integrand cancels.
        {"integral(ln(1+t^2)/t^2,t,0,1)", kExactPi / 2 - log(two)},
        {"integral(ln(1+t)/t,t,0,1)", kExactPi * kExactPi / 12},
        {"integral(sin(t)^2/t^2,t,0,1)", ExactReal("0.89733955852912365507793603344820784596558303679073")},
        // ... where h's zero, of the order of p's (p's double zero too),
        // is proven exact: at 0, and at an end known only as a ball.
        {"integral((1-cos(t))/t^2,t,0,1)", ExactReal("0.48638537623532273234228992126615626154464837535603")},
        {"integral(sin(t)^2/(1-cos(t)),t,0,1)", 1 + sin(one)},
        {"integral(t^2/(1-cos(t)),t,0,1)", ExactReal("2.0572707844291462510070843804232339779884534900666")},
        {"integral(sin(t)/(pi-t),t,0,pi)", ExactReal("1.8519370519824661703610533701579913633458097289812")},
        {"integral((1+cos(t))/(pi-t)^2,t,0,pi)", ExactReal("1.2153172796148848272855183166679339152079711460193")},
        // Unbounded at an end other than 0 as h / p^beta with a simple zero
        // of p there: the piece next to the end bounded.
        {"integral(1/sqrt(1-t^2),t,~1,1)", kExactPi},
        {"integral(t^2/sqrt(1-t^2),t,0,1)", kExactPi / 4},
        {"integral((1-t)^(~0.5),t,0,1)", 2},
        // ... for every beta < 1, and at an end known only as a ball where
        // p's zero is exactly the end (cos at pi/2, sin at pi).
        {"integral(t^(~0.9),t,0,1)", 10},
        {"integral(1/(1-t)^(3/4),t,0,1)", 4},
        {"integral(cos(t)/t^0.8,t,0,1)", ExactReal("4.7824268910481438222331851425297374971097006781664")},
        {"integral(sqrt(tan(t)),t,0,pi/2)", kExactPi / sqrt(two)},
        {"integral(tan(t)^(1/3),t,0,pi/2)", kExactPi / sqrt(three)},
        {"integral(1/sqrt(sin(t)),t,0,pi)", ExactReal("5.2441151085842396209296791797822388273655099028632")},
        // A double zero of p at the end (p'(c) = 0 exactly, at pi/2 and at
        // 0), cancelled by h's simple zero there, or left integrable by
        // beta < 1/2; from either side, at a scaled argument, h not constant.
        {"integral(cos(t)/sqrt(1-sin(t)),t,0,pi/2)", 2},
        {"integral(cos(t)/sqrt(1-sin(t)),t,pi/2,pi)", -2},
        {"integral(cos(t)*sqrt(1+t)/sqrt(1-sin(t)),t,0,pi/2)",
         ExactReal("2.6831585373826389844382912641511982997313751622762")},
        {"integral(sin(t)/sqrt(1-cos(t)),t,0,1)", 2 * sqrt(two) * sin(one / 2)},
        {"integral(sin(t)/sqrt(1-cos(t)),t,~1,0)", -2 * sqrt(two) * sin(one / 2)},
        {"integral(sin(2*t)/sqrt(1-cos(2*t)),t,0,1)", sqrt(two) * sin(one)},
        {"integral(t/sqrt(1-cos(t)),t,0,1)", ExactReal("1.4342057536230594877122835608485786209407278559802")},
        {"integral(sin(t)/(1-cos(t))^(0.6),t,0,1)", ExactReal("1.8320146354263712443791601468340898106868670899585")},
        {"integral(1/(1-cos(t))^(1/3),t,0,1)", ExactReal("3.7949444545442871834309661552832959916867730980245")},
        {"integral(cos(t)/(1-sin(t))^(1/4),t,0,pi/2)", ExactReal(4) / 3},
        // |u| to a power, and the real odd root of a negative base (the
        // cube root of -8 is -2), at an end and at a point inside.
        {"integral(sqrt(abs(tan(t))),t,0,pi/2)", kExactPi / sqrt(two)},
        {"integral(1/sqrt(abs(1-t)),t,0,2)", 4},
        {"integral(1/(t-1)^(1/3),t,0,1)", ExactReal(-3) / 2},
        {"integral(1/(t-1)^(2/3),t,0,1)", 3},
        {"integral(1/(t-1)^(1/3),t,0,3)", (pow(two, ExactReal(2) / 3) - 1) * 3 / 2},
        {"integral((t-1)^(1/3),t,0,3)", (pow(two, ExactReal(4) / 3) - 1) * 3 / 4},
        {"integral(1/sqrt(t-1,3),t,0,1)", ExactReal(-3) / 2},
        {"integral(sqrt(t-1,3),t,0,3)", (pow(two, ExactReal(4) / 3) - 1) * 3 / 4},
        // A logarithm unbounded at an end other than 0: the piece next to
        // it bounded as a tail in 1/|t - c|, the factors beside it too.
        {"integral(ln(1-t),t,0,1)", -1},
        {"integral(ln(1-t)/t,t,0,1)", -kExactPi * kExactPi / 6},
        {"integral(ln(2-t)*e^t,t,1,2)", ExactReal("-5.8861191275916025734062779787556687916284797647605")},
        {"integral(ln(t)*cos(t),t,0,1)", ExactReal("-0.94608307036718301494135331382317965781233795473811")},
        // Infinite ranges, the tail bounded.
        {"integral(e^(-t),t,0,inf)", 1},
        {"integral(e^(-(t^2)),t,0-inf,inf)", sqrt(kExactPi)},
        {"integral(1/(1+t^2),t,0,inf)", kExactPi / 2},
        {"integral(1/t^2,t,1,inf)", 1},
        {"integral(t*e^(-t),t,0,inf)", 1},
        {"integral(e^t,t,0-inf,0)", 1},
        // Exponential decay through cosh and sinh, algebraic decay over a
        // range 2^70 long, and a removable end of a half line (t / sinh t).
        {"integral(t/sinh(t),t,0,inf)", kExactPi * kExactPi / 4},
        {"integral(1/cosh(t),t,0,inf)", kExactPi / 2},
        {"integral(sech(t)^2,t,0-inf,inf)", 2},
        {"integral(csch(t),t,1,inf)", log((exp(one) + 1) / (exp(one) - 1))},
        {"integral((1+t^2)/(1+t^4),t,0,inf)", kExactPi / sqrt(two)},
        {"integral(t^(~1.5),t,1,inf)", 2},
        // A denominator whose leading term outweighs the others only past
        // the first cut tried.
        {"integral(1/(t^2+2*t+2),t,0-inf,inf)", kExactPi},
        {"integral(1/(t^2-2*t+2),t,0,inf)", 3 * kExactPi / 4},
        // A logarithm at 0 and at a point inside the range, and a point
        // inside where the quotient is removable to second order.
        {"integral(ln(sin(t)),t,0,pi/2)", -kExactPi * log(two) / 2},
        {"integral(ln(abs(t)),t,~1,1)", -2},
        {"integral((1-cos(t))/t^2,t,~1,1)", ExactReal("0.97277075247064546468457984253231252308929675071207")},
        // Removable and singular at pi inside the range, a point no cut
        // between binary fractions finds exactly.
        {"integral(sin(t)/(pi-t),t,0,2*pi)", ExactReal("3.7038741039649323407221067403159827266916194579623")},
        {"integral(1/sqrt(abs(pi-t)),t,0,4)", 2 * sqrt(kExactPi) + 2 * sqrt(4 - kExactPi)},
        // Nested, the inner range depending on the outer variable.
        {"integral(integral(x*y,y,0,x),x,0,1)", ExactReal(1) / 8},
        {"integral(integral(e^(x+y),y,0,1),x,0,1)", (exp(one) - 1) * (exp(one) - 1)},
        {"integral(integral(x^2+y^2,y,0,1),x,0,1)", ExactReal(2) / 3},
        // An infinite range inside another, the outer tail bounded through
        // the factor of the inner integrand free of the inner variable.
        {"integral(integral(e^(-s-t),s,0,inf),t,0,inf)", 1},
        {"integral(integral(e^(-s-t),s,0,1),t,0,inf)", 1 - exp(-one)},
        {"integral(integral(e^(-s)*t*e^(-t),s,0,inf),t,0,inf)", 1},
        // t^t, whose slope is unbounded at 0: the sum of (-1)^(n+1) n^-n.
        {"integral(t^t,t,0,1)", SophomoresDream()},
        // Ends swapped, and a plain smooth one.
        {"integral(t,t,1,0)", ExactReal(-1) / 2},
        {"integral(sin(t),t,0,1)", 1 - boost::multiprecision::cos(one)},
        // Thousands of oscillations: each part of the range integrated apart.
        {"integral(sin(1000*t),t,0,100)", (1 - cos(ExactReal(100000))) / 1000},
        {"integral(sin(t)*sin(1000*t),t,0,100)",
         (sin(ExactReal(99900)) / 999 - sin(ExactReal(100100)) / 1001) / 2},
        // The jumps of mod and of floor at a scaled argument, cut.
        {"integral(mod(t,1),t,0,2.5)", ExactReal(9) / 8},
        {"integral(mod(3*t,0.7),t,0,2.5)", ExactReal(103) / 120},
        {"integral(mod(0-t,1),t,0,1.5)", ExactReal(7) / 8},
        {"integral(floor(10*t),t,0,0.55)", ExactReal(5) / 4},
    };
    for (const auto& c : cases)
        ExpectTrueDigits(c.text, c.truth);
}

// A complex factor beside the singular power: the piece next to the end is
// worked out in both parts.
TEST_F(BallIntegralTest, AComplexFactorAtASingularEnd)
{
    FormulaNode* tree = ReadFormula("integral((1+i)/sqrt(1-t^2),t,~1,1)");
    ASSERT_NE(tree, nullptr);
    const ProvenNumber p = ProveTreeValue(tree, 15, true);
    FreeTree(tree);
    ASSERT_EQ(p.kind, ProvenKind::Digits);
    for (const ProvenPart* part : {&p.re, &p.im})
        EXPECT_EQ(JudgeDigits(ProvenPartText(*part, 15), kExactPi, 15, 15), "");
}

// In real arithmetic a complex integrand has no real integral, whatever
// its ends (a singular one, an infinite one): the value is outside the
// real domain, and the line asks for the complex one.
TEST_F(BallIntegralTest, AComplexIntegrandIsOutsideTheRealDomain)
{
    for (const char* text : {"integral(i*t,t,0,1)", "integral(e^(i*t),t,0,pi)",
                             "integral((1+i)/sqrt(1-t^2),t,~1,1)", "integral(i*e^(0-t),t,0,inf)"}) {
        FormulaNode* tree = ReadFormula(text);
        ASSERT_NE(tree, nullptr);
        const ProvenNumber p = ProveTreeValue(tree, 15, false);
        FreeTree(tree);
        EXPECT_EQ(p.kind, ProvenKind::Undefined) << text;
        EXPECT_EQ(p.reason, UndefinedReason::Domain) << text;
    }
}

// Piecewise integrands: the range cut where each condition's truth
// changes, each piece integrated with its own branch.
TEST_F(BallIntegralTest, PiecewiseIntegrandsAreProven)
{
    const ExactReal two = 2;
    const struct {
        const char* text;
        ExactReal truth;
    } cases[] = {
        {"integral(branch(if(0-t,t<0),t^2),t,~1,2)", ExactReal(1) / 2 + ExactReal(8) / 3},
        {"integral(if(t^2,t>0),t,0,1)", ExactReal(1) / 3},
        // A jump at an end: the value there counts for nothing.
        {"integral(branch(if(2,t<1),5),t,0,1)", 2},
        {"integral(branch(if(t,t>0),7),t,0,1)", ExactReal(1) / 2},
        // A condition true nowhere in the range, and one true at one point.
        {"integral(branch(if(5,t>3),t),t,0,1)", ExactReal(1) / 2},
        {"integral(branch(if(100,t=1/3),t),t,0,1)", ExactReal(1) / 2},
        // Nested branches; a change where a curve crosses; And, Or
        // and Not.
        {"integral(branch(if(branch(if(1,t<~1),t^2),t<1),3),t,~2,2)", ExactReal(4) + ExactReal(2) / 3},
        {"integral(branch(if(1,t^2<2),0),t,0,2)", sqrt(two)},
        {"integral(branch(if(t,And(t>1,t<2)),0),t,0,3)", ExactReal(3) / 2},
        {"integral(branch(if(1,Or(t<1/3,t>2/3)),0),t,0,1)", ExactReal(2) / 3},
        {"integral(branch(if(1,Not(t>1/3)),0),t,0,1)", ExactReal(1) / 3},
        {"integral(branch(if(sin(t),sin(t)>0),0-sin(t)),t,0,2*pi)", 4},
    };
    for (const auto& c : cases)
        ExpectTrueDigits(c.text, c.truth);
    // A value that holds nowhere on part of the range has no integral: the
    // double arithmetic says so, as it does for the line without balls.
    EXPECT_NE(Prove("integral(if(t,t>3),t,0,1)").kind, ProvenKind::Digits);
    EXPECT_NE(Prove("integral(if(t,t>1/2),t,0,1)").kind, ProvenKind::Digits);
}

// The value of a piecewise form at a point: the condition decided by the
// balls, the first piece that holds chosen.
TEST_F(BallIntegralTest, PiecewiseValuesAtAPoint)
{
    const ExactReal two = 2;
    const struct {
        const char* text;
        ExactReal truth;
    } cases[] = {
        {"if(sqrt(2),pi>3)", sqrt(two)},
        {"branch(if(1,e^pi<pi^e),2)", 2},
        {"branch(if(1,pi>4),if(sqrt(2),pi>3),5)", sqrt(two)},
        {"branch(if(1,Or(pi>4,Not(e>3))),2)", 1},
    };
    for (const auto& c : cases)
        ExpectTrueDigits(c.text, c.truth);
    EXPECT_NE(Prove("if(1,pi<3)").kind, ProvenKind::Digits);
}

// A condition nested past any typed depth ends without a value, not with
// the stack.
TEST_F(BallIntegralTest, DeeplyNestedConditionsEndWithoutAValue)
{
    FormulaNode* condition = ReadFormula("pi>3");
    for (int i = 0; i < 20000; ++i)
        condition = Node(KindNot, {condition});
    FormulaNode* tree = Node(KindIf, {Num(1), condition});
    EXPECT_NE(ProveTreeValue(tree, 15, false).kind, ProvenKind::Digits);
    FreeTree(tree);
}

TEST_F(BallIntegralTest, ZeroIntegralsShowZero)
{
    for (const char* text : {"integral(1/t,t,2,2)", "integral(0,t,0,1)", "integral(0,t,0,inf)",
                             "integral(t^3,t,~1,1)", "integral(sin(t),t,0-pi,pi)", "integral(ln(t),t,0,0)"}) {
        const ProvenNumber p = Prove(text);
        EXPECT_TRUE(p.kind == ProvenKind::Digits && p.re.kind == ProvenKind::Zero && p.im.kind == ProvenKind::Zero)
            << text << " kind " << int(p.kind);
    }
}

// A value whose integral is 0 is tried at every precision up to the
// highest; under a budget too short for that, a try that its time cut
// short (its parts bounded directly) says the time ran out, so that the
// line tries again with more, and takes nothing from what the try before
// it proved: never the direct bound's interval as if it were the answer.
TEST_F(BallIntegralTest, AZeroIntegralCutShortSaysItRanOut)
{
    for (double ms = 2; ms <= 40; ms += 2) {
        const BallTimeBudget budget(ms);
        const ProvenNumber p = Prove("integral(sin(t),t,~1,1)");
        const bool zero = p.kind == ProvenKind::Digits && p.re.kind == ProvenKind::Zero;
        EXPECT_TRUE(zero || budget.RanOut()) << "budget " << ms << " ms, kind " << int(p.kind);
    }
}

TEST_F(BallIntegralTest, DivergentIntegralsAreUndefined)
{
    for (const char* text : {"integral(1/t,t,1,inf)", "integral(1,t,0,inf)", "integral(1/t,t,0,1)",
                             "integral(1/t^2,t,~1,1)", "integral(1/(t-1),t,0,2)", "integral(e^t,t,0,inf)",
                             "integral(t/(1+t^2),t,0,inf)", "integral(1/sin(t),t,0,1)",
                             // A pole at an end known only as a ball.
                             "integral(tan(t),t,0,pi/2)", "integral(sec(t)^2,t,0,pi/2)",
                             // A logarithm beside a pole's 1/u: ln(u)/u.
                             "integral(ln(1-t)/(1-t),t,0,1)", "integral(ln(t)/t,t,0,1)",
                             "integral(1/((1-t)*ln(2-t)),t,0,1)",
                             "integral(1/cos(t),t,0-pi/2,0)", "integral(cot(t)^3,t,pi/2,pi)"}) {
        const ProvenNumber p = Prove(text);
        EXPECT_EQ(p.kind, ProvenKind::Undefined) << text << " kind " << int(p.kind);
        EXPECT_EQ(p.reason, UndefinedReason::Divergent) << text;
    }
}

ExactReal EndValue(const ProvenEnd& end)
{
    return end.zero ? ExactReal(0) : ExactReal(std::string(end.mantissa) + "e" + std::to_string(end.exponent));
}

// Where the time runs out before the digits are proven, or an end's piece
// cannot be bounded, what the value holds is still an enclosure: fewer
// digits, all true, a ball around the truth, or none. A row with a least
// count of digits must show them: asked for those, in the digit checks'
// time, which no processor's speed cuts short.
TEST_F(BallIntegralTest, IntegralsNotProvenHoldTheirValue)
{
    const struct {
        const char* text;
        ExactReal truth;
        int least = 0;
    } cases[] = {
        {"integral(sin(10^5*t),t,0,100)", (1 - cos(ExactReal(10000000))) / 100000},
        {"integral(sin(t)*sin(10^4*t),t,0,100)",
         (sin(ExactReal(999900)) / 9999 - sin(ExactReal(1000100)) / 10001) / 2},
        {"integral(ln(abs(t)),t,~1,1)", -2},
        // Up to 10^5 periods, and a chirp with 10^4 t^2 in its phase.
        {"integral(sin(2*pi*10^5*t),t,0,1.25)", 0},
        {"integral(sin(62832*t)*t,t,0,10)", (sin(ExactReal(628320)) / 62832 - 10 * cos(ExactReal(628320))) / 62832},
        {"integral(sin(10^4*t^2),t,0,10)", ExactReal("6.2618869268148228003501499591193373984692435698628e-3")},
        // A double zero of p inside the range (no formula to prove it
        // exact), and a root of a double zero over p: not proven, or
        // proven true.
        {"integral(cos(t)/sqrt(1-sin(t)),t,0,pi)", 0},
        {"integral(sqrt(1-cos(t))/t,t,0,1)", ExactReal("0.69735919830328434808206358916005446040672643542341")},
        // An inner integral that diverges at the outer range's end though
        // the whole is finite: the end's piece bounded through the inner
        // integrand's zero at the corner, at least 12 digits shown.
        {"integral(integral(1/(1-x*y),y,0,1),x,0,1)", kExactPi * kExactPi / 6, 12},
        {"integral(integral(1/(1-x^2*y^2),y,0,1),x,0,1)", kExactPi * kExactPi / 8, 12},
        {"integral(integral(1/(2-x-y),y,0,1),x,0,1)", 2 * log(ExactReal(2)), 12},
        {"integral(integral(x/(1-x*y),y,0,1),x,0,1)", 1, 12},
    };
    for (const auto& c : cases) {
        const BallTimeBudget budget(c.least > 0 ? kDigitsBudgetMs : kBallTimeBudgetMs);
        const ProvenNumber p = Prove(c.text, c.least > 0 ? c.least : 14);
        if (c.least > 0) {
            ASSERT_EQ(p.kind, ProvenKind::Digits) << c.text;
        }
        if (p.kind == ProvenKind::Digits) {
            EXPECT_EQ(JudgeDigits(ProvenPartText(p.re, 14), c.truth, std::max(c.least, 1), 14), "") << c.text;
            continue;
        }
        ASSERT_EQ(p.kind, ProvenKind::Unproven) << c.text;
        // What no digit could be proven of is shown as the interval its ball
        // holds: it must hold the truth.
        if (p.re.enclosed) {
            EXPECT_LE(EndValue(p.re.lower), c.truth) << c.text;
            EXPECT_GE(EndValue(p.re.upper), c.truth) << c.text;
        }
    }
}

// Hostile nesting ends in reasonable time with no value rather than a
// hang: quotients nested 40 deep over an infinite range.
TEST_F(BallIntegralTest, DeeplyNestedQuotientsEndWithoutAValue)
{
    std::string integrand = "t";
    for (int i = 0; i < 40; ++i)
        integrand = "1/(1+" + integrand + ")";
    const std::string text = "integral(" + integrand + ",t,0,inf)";
    const ProvenNumber p = Prove(text.c_str());
    EXPECT_NE(p.kind, ProvenKind::Digits) << text;
}

}  // namespace
