// The complex side of compiled formulas: the complex entries, real entries of
// complex programs, complex constants, calls with complex arguments, and the
// shared slots of a batch when one program ends early.
#include "evaluation/CompiledFormula.h"

#include "evaluation/BytecodeProgram.h"
#include "support/Disassembler.h"
#include "support/EvaluationFixture.h"
#include "support/SpecialDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using CompiledFormulaComplexTest = EvaluationTest;

void ExpectComplex(ComplexValue actual, ComplexValue expected, const char* what)
{
    auto near = [](double a, double e) {
        return (std::isnan(a) && std::isnan(e)) || a == e || std::fabs(a - e) <= 1e-14 * std::fabs(e);
    };
    EXPECT_TRUE(near(actual.re, expected.re) && near(actual.im, expected.im))
        << what << ": got " << actual.re << " + " << actual.im << "i, want " << expected.re << " + " << expected.im
        << "i";
}

TEST_F(CompiledFormulaComplexTest, ComplexEntriesAndConstants)
{
    ExpectComplex(Compiled("(+ x (* i y))")->EvaluateComplexAtXY(1, 2), {1, 2}, "x + iy");
    // A formula without x or y, and a hoisted complex constant (1 + i)^2 = 2i.
    ExpectComplex(Compiled("(power i i)")->EvaluateComplex(), {std::exp(-kPi / 2), 0}, "i^i");
    CompiledFormula* scaled = Compiled("(* x (power (+ 1 i) 2))");
    ExpectComplex(scaled->EvaluateComplexAtXY(3, 0), {0, 6}, "x (1 + i)^2");
    EXPECT_TRUE(std::isnan(scaled->EvaluateAtXY(3, 0)));  // not real
    // A real entry of a complex program answers a real result.
    EXPECT_EQ(Compiled("(Im (* x (power (+ 1 i) 2)))")->EvaluateAtXY(3, 0), 6);
    EXPECT_EQ(Compiled("(* (+ x i) (+ x (minus i)))")->EvaluateAtXY(2, 0), 5);
    // The complex entries run a real program in complex arithmetic too.
    ExpectComplex(Compiled("(sqrt x)")->EvaluateComplexAtXY(-4, 0), {0, 2}, "sqrt(-4)");
    // The slider reaches complex programs through slot 2.
    doc.SliderValue = 3;
    ExpectComplex(Compiled("(* n i)")->EvaluateComplex(), {0, 3}, "n i");
}

TEST_F(CompiledFormulaComplexTest, FormulasCompiledWithAComplexOneRunInComplexArithmetic)
{
    CompiledFormula* root = Formula("(sqrt x)");
    CompiledFormula* other = Formula("(+ x i)");
    CompiledFormula* batch[] = {root, other};
    CompileFormulas(batch, 2);
    ASSERT_EQ(root->pointProgram->isComplex, 1);
    EXPECT_TRUE(std::isnan(root->EvaluateAtXY(-1, 0)));  // i is not real
    EXPECT_EQ(root->EvaluateAtXY(4, 0), 2);
    EXPECT_TRUE(std::isnan(Compiled("(sqrt x)")->EvaluateAtXY(-1, 0)));  // alone, by the real square root
}

// Every real entry runs the program in the arithmetic it has now: made
// complex after compiling, or compiled again in a batch with a complex
// formula, (sqrt v)^2 at -4 is (2i)^2 = -4, where the real root was
// undefined.
TEST_F(CompiledFormulaComplexTest, EveryRealEntryFollowsTheProgramIntoComplexArithmetic)
{
    struct Entry {
        const char* tree;
        double (*at)(CompiledFormula* formula, double v);
    };
    const Entry entries[] = {
        {"(* (sqrt u) (sqrt u))", [](CompiledFormula* f, double v) { return f->EvaluateAt(v); }},
        {"(* (sqrt x) (sqrt x))", [](CompiledFormula* f, double v) { return f->EvaluateAtXY(v, 0); }},
        {"(* (sqrt w) (sqrt w))", [](CompiledFormula* f, double v) { return f->EvaluateAtUVXYZW(0, 0, 0, 0, 0, v); }},
        {"(* (sqrt z) (sqrt z))", [](CompiledFormula* f, double v) { return f->EvaluateAtRow(0, 0, 0, v); }},
    };
    for (const Entry& entry : entries) {
        CompiledFormula* formula = Compiled(entry.tree);
        EXPECT_TRUE(std::isnan(entry.at(formula, -4))) << entry.tree << ": real";
        EXPECT_EQ(entry.at(formula, 9), 9) << entry.tree << ": real";
        formula->MakePointProgramComplex();
        EXPECT_EQ(entry.at(formula, -4), -4) << entry.tree << ": made complex";

        CompiledFormula* again = Compiled(entry.tree);
        EXPECT_TRUE(std::isnan(entry.at(again, -4))) << entry.tree << ": real";
        CompiledFormula* batch[] = {again, Formula("(* i x)")};
        CompileFormulas(batch, 2);
        EXPECT_EQ(entry.at(again, -4), -4) << entry.tree << ": compiled again with a complex formula";
    }
}

TEST_F(CompiledFormulaComplexTest, UserFunctionsTakeComplexArguments)
{
    AddUserFunction("(= (function f x) (power ?120 2))");
    doc.CompileUserFunctions();
    ExpectComplex(Compiled("(function f i)")->EvaluateComplex(), {-1, 0}, "f(i)");
    EXPECT_EQ(Compiled("(function f (+ x i))")->EvaluateAtXY(0, 0), -1);
}

// y = Im(f(t)) beside x = Re(f(t)): the second formula reads f(t) from the
// first one's store. Where the first ends early at an undefined f(t), the
// second must not read the last point's f(t).
TEST_F(CompiledFormulaComplexTest, AnEarlyEndLeavesTheSharedSubexpressionUndefined)
{
    CompiledFormula* re = Formula("(Re (* i (over 1 x)))");
    CompiledFormula* im = Formula("(Im (* i (over 1 x)))");
    CompiledFormula* batch[] = {re, im};
    CompileFormulas(batch, 2);
    ASSERT_EQ(Disassemble(*im->pointProgram), "2 0, 71, 103") << "the second formula reads the shared value";
    EXPECT_EQ(re->EvaluateAtXY(2, 0), 0);
    EXPECT_EQ(im->EvaluateAtXY(2, 0), 0.5);
    EXPECT_TRUE(std::isnan(re->EvaluateAtXY(0, 0)));
    EXPECT_TRUE(std::isnan(im->EvaluateAtXY(0, 0)));
}

TEST_F(CompiledFormulaComplexTest, StopRequestEndsAComplexRun)
{
    CompiledFormula* f = Compiled("(sum (Re (power (+ x i) k)) (= k 1) 100000)");
    EXPECT_TRUE(StopEndsTheRun(f, 0.5));
}

}  // namespace

namespace {

// Each arithmetic a formula may run in (real, complex, interval) gives one
// value: odd roots of negative numbers are real, acot of a negative number
// lies in (0, pi), and min and max are undefined with an undefined operand
// in either place. The expected values are the mathematics': (-8)^(1/3) is
// -2, (-8)^(2/3) is 4, (-32)^(-3/5) is -1/8, acot(-1) is 3 pi/4.
TEST_F(CompiledFormulaComplexTest, EveryArithmeticGivesTheSameValue)
{
    const struct {
        const char* formula;
        double x;
        double expected;  // NaN: undefined
    } cases[] = {
        {"(power x (over 1 3))", -8, -2},
        {"(power x (over 2 3))", -8, 4},
        {"(power x (minus (over 3 5)))", -32, -0.125},
        {"(power (power x 3) (over 1 3))", -2, -2},
        {"(sqrt x 3)", -27, -3},
        {"(acot x)", -1, 3 * kPi / 4},
        {"(min 1 x)", kNaN, kNaN},
        {"(min x 1)", kNaN, kNaN},
        {"(max 1 x)", kNaN, kNaN},
        {"(max x 1)", kNaN, kNaN},
        {"(min 1 x)", 3, 1},
        {"(max x 1)", 3, 3},
    };
    for (const auto& c : cases) {
        CompiledFormula* formula = Compiled(c.formula);
        double real = formula->EvaluateAtXY(c.x, 0);
        ComplexValue complex = formula->EvaluateComplexAtXY(c.x, 0);
        Interval box = formula->EvaluateOverBoxXY(c.x, c.x, 0, 0);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(real)) << c.formula << " real " << real;
            EXPECT_TRUE(std::isnan(complex.re) && std::isnan(complex.im)) << c.formula << " complex " << complex.re;
            EXPECT_TRUE(std::isnan(box.lo) && std::isnan(box.hi)) << c.formula << " interval " << box.lo;
            continue;
        }
        EXPECT_NEAR(real, c.expected, 1e-14 * std::fabs(c.expected)) << c.formula;
        ExpectComplex(complex, {c.expected, 0}, c.formula);
        double slack = 1e-14 * std::fabs(c.expected);
        EXPECT_TRUE(box.lo <= c.expected + slack && c.expected - slack <= box.hi)
            << c.formula << " interval [" << box.lo << ", " << box.hi << "]";
    }
}

}  // namespace
