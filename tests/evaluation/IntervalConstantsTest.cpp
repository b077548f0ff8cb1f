#include "evaluation/BytecodeProgram.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/ConstantEvaluation.h"
#include "formula/CopyTree.h"
#include "formula/PrepareTreeForGraphing.h"
#include "support/EvaluationFixture.h"
#include "support/FormulaReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using IntervalConstantsTest = EvaluationTest;

struct ConstantCase {
    // Prefix tree text for the compiler, linear text for the document path.
    const char* tree;
    const char* text;
    // The true value in long double: 11 bits more than a double, enough to
    // tell on which side of the rounded value it lies.
    long double exact;
};

const long double kPiLong = 3.141592653589793238462643383279502884L;

const ConstantCase kConstants[] = {
    {"(exp (sqrt 0.5))", "exp(sqrt(0.5))", expl(sqrtl(0.5L))},
    {"(ln 3)", "ln(3)", logl(3.0L)},
    {"(sqrt 2)", "sqrt(2)", sqrtl(2.0L)},
    {"(sin 1)", "sin(1)", sinl(1.0L)},
    {"(over 1 3)", "1/3", 1.0L / 3},
    {"(power 10 0.5)", "10^0.5", sqrtl(10.0L)},
    {"(* 4 (atan 1))", "4*atan(1)", kPiLong},
    {"(+ (exp 1) (ln 10))", "exp(1)+ln(10)", expl(1.0L) + logl(10.0L)},
    // pi, e and the degree are not doubles either.
    {"pi", "pi", kPiLong},
    {"(* 2 e)", "2*e", 2 * expl(1.0L)},
    {"(sin pi)", "sin(pi)", 0.0L},
    {"(* 90 degree)", "90*degree", kPiLong / 2},
    // The sum rounds to an even number; the enclosure still holds 1.
    {"(+ (+ 1e16 1) (minus 1e16))", "1e16+1-1e16", 1.0L},
};

void ExpectEncloses(Interval v, long double exact, const std::string& what)
{
    EXPECT_TRUE(v.lo <= exact && exact <= v.hi)
        << what << ": [" << v.lo << ", " << v.hi << "] misses " << static_cast<double>(exact);
    // Narrow all the same: a few doubles wide where nothing cancels.
    if (exact != 1) {
        const double scale = exact != 0 ? std::fabs(static_cast<double>(exact)) : 1.0;
        EXPECT_LE(v.hi - v.lo, 16 * scale * 2.2e-16) << what;
    }
}

// A constant computed once per run (hoisted out of the program) is, in an
// interval run, the interval its own program gives in interval arithmetic.
TEST_F(IntervalConstantsTest, HoistedConstantsEncloseTheirTrueValues)
{
    for (const ConstantCase& c : kConstants) {
        const std::string text = std::string("(+ x ") + c.tree + ")";
        ExpectEncloses(Compiled(text.c_str())->EvaluateOverBoxXY(0, 0, 0, 0), c.exact, text);
    }
}

// A constant subtree of a graph's formula is folded into a number before it
// is compiled; interval runs still take an interval that holds the value.
TEST_F(IntervalConstantsTest, FoldedConstantsEncloseTheirTrueValues)
{
    for (const ConstantCase& c : kConstants) {
        const std::string text = std::string("x+") + c.text;
        FormulaNode* tree = ReadFormula(text.c_str());
        ASSERT_NE(tree, nullptr) << text;
        PrepareTreeForGraphing(&doc, tree);
        auto* f = new CompiledFormula(tree, &doc);
        CompileFormula(f);
        ExpectEncloses(f->EvaluateOverBoxXY(0, 0, 0, 0), c.exact, text);
        delete f;
    }
}

// The same where the folded number stands inside a constant that is no
// number (it holds i): that constant's own program, compiled outside the
// formula, takes the number's rounding too, not only the root of it.
TEST_F(IntervalConstantsTest, FoldedConstantsInsideAComplexConstantEncloseTheirTrueValues)
{
    for (const ConstantCase& c : kConstants) {
        const std::string text = std::string("x+((") + c.text + ")+i-i)";
        FormulaNode* tree = ReadFormula(text.c_str());
        ASSERT_NE(tree, nullptr) << text;
        PrepareTreeForGraphing(&doc, tree);
        auto f = std::make_unique<CompiledFormula>(tree, &doc);
        CompileFormula(f.get());
        ExpectEncloses(f->EvaluateOverBoxXY(0, 0, 0, 0), c.exact, text);
    }
}

// A folded number is pushed with its rounding steps, so that a point run
// takes it as any number and reads no constant table for it; pi, e and the
// degree are widened by a step whatever way they came, any other number not.
TEST_F(IntervalConstantsTest, FoldedNumbersArePushedWithTheirRoundingSteps)
{
    struct StepsCase {
        const char* text;
        bool widened;
    } cases[] = {
        {"x+sqrt(2)", true}, {"x+ln(3)", true}, {"x+pi", true}, {"x+3.141592653589793", true},
        {"x+2", false},      {"x+0.5", false},
    };
    for (const StepsCase& c : cases) {
        FormulaNode* tree = ReadFormula(c.text);
        ASSERT_NE(tree, nullptr) << c.text;
        PrepareTreeForGraphing(&doc, tree);
        auto f = std::make_unique<CompiledFormula>(tree, &doc);
        CompileFormula(f.get());
        const BytecodeProgram* program = f->pointProgram;
        ASSERT_NE(program, nullptr) << c.text;
        int32_t pushes = 0;
        for (const Instruction& word : program->instructions) {
            EXPECT_NE(word.opcode, OpLoadConstant) << c.text;
            if (word.opcode == OpPushNumber) {
                ++pushes;
                EXPECT_EQ(word.steps > 0, c.widened) << c.text;
            }
        }
        EXPECT_EQ(pushes, 1) << c.text;
        EXPECT_FALSE(program->readsConstants) << c.text;
    }
}

// Folding a constant compiles it once for its value and its enclosure: its
// constants are computed once, not once per question.
TEST_F(IntervalConstantsTest, FoldingComputesEachConstantOnce)
{
    FormulaNode* tree = ReadFormula("x+sqrt(2)+ln(3)");
    ASSERT_NE(tree, nullptr);
    const uint64_t before = ConstantEvaluationCount.load();
    PrepareTreeForGraphing(&doc, tree);
    EXPECT_EQ(ConstantEvaluationCount.load() - before, 2u);
    FreeTree(tree);
}

}  // namespace
