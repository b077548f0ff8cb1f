/*
 * Checks the rectangle interpreter for complex-interval programs, mostly through Run. Run compiles
 * formula text, fills a fresh BoxFrame with undefined rectangles, puts zero in slot 2, x in slot 3
 * and y in slot 4, and then runs the point program. Results are compared as whole rectangles with
 * SameComplexInterval, and kUndefBox marks an undefined result. The tests cover building
 * rectangles, truth rectangles from relations, unions from undecided branch pairs, loop widening,
 * early ends without branches, user functions, real-only answers of the interval entry points, and
 * sampled enclosure checks.
 */
#include "evaluation/InterpretComplexInterval.h"

#include "evaluation/BytecodeProgram.h"
#include "evaluation/CompiledFormula.h"
#include "numerics/ComplexIntervalLibrary.h"
#include "support/BoxEnclosure.h"
#include "support/EvaluationFixture.h"
#include "support/IntervalAssertions.h"
#include "support/ProgramText.h"
#include "support/SpecialDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// All four ends are NaN. Every frame starts filled with this value, so a slot that is read without
// being set gives exactly this rectangle.
const ComplexInterval kUndefBox{{kNaN, kNaN}, {kNaN, kNaN}};

::testing::AssertionResult IsBox(ComplexInterval actual, ComplexInterval expected)
{
    return SameComplexInterval(actual, expected);
}

ComplexInterval Real(double lo, double hi)
{
    // The imaginary part has zero width, so Real(1, 2) is the real segment from 1 to 2.
    return {{lo, hi}, {0, 0}};
}

struct BoxFrame {
    ComplexInterval slots[64];
    // Starting every slot undefined makes a stray read show up as kUndefBox rather than as
    // leftover data.
    BoxFrame() { std::fill(std::begin(slots), std::end(slots), kUndefBox); }
};

class InterpretComplexIntervalTest : public EvaluationTest {
protected:
    // The formula's program run over rectangles: x = slot 3, y = slot 4.
    ComplexInterval Run(const char* text, ComplexInterval x, ComplexInterval y = Real(0, 0))
    {
        CompiledFormula* f = Compiled(text);
        EXPECT_TRUE(f && f->pointProgram);
        // EXPECT_TRUE records the failure but does not stop the test, so this return keeps a null
        // formula or a formula without a program from being dereferenced.
        if (!f || !f->pointProgram)
            return kUndefBox;
        BoxFrame frame;
        frame.slots[2] = Real(0, 0);
        frame.slots[3] = x;
        frame.slots[4] = y;
        return f->pointProgram->RunComplexInterval(frame.slots);
    }
};

TEST_F(InterpretComplexIntervalTest, BoxesBecomeRectangles)
{
    // A program made only of its end instruction has nothing to return, so it yields the undefined
    // rectangle.
    EXPECT_TRUE(IsBox(ProgramOf("103")->RunComplexInterval(BoxFrame().slots), kUndefBox));
    EXPECT_TRUE(IsBox(Run("(+ x (* i y))", Real(1, 2), Real(3, 4)), {{1, 2}, {3, 4}}));
    // The interval of the point 1 and the point 3 + 3i spans their hull: re [1, 3] and im [0, 3].
    EXPECT_TRUE(IsBox(Run("(interval x (+ y (* y i)))", Real(1, 1), Real(3, 3)), {{1, 3}, {0, 3}}));
    EXPECT_TRUE(IsBox(Run("(interval (+ x 0) (+ 3 (* 2 i)))", Real(1, 1)), {{1, 3}, {0, 2}}));
    ComplexInterval z{{1, 2}, {3, 4}};
    EXPECT_TRUE(IsBox(Run("(Re x)", z), Real(1, 2)));
    EXPECT_TRUE(IsBox(Run("(Im x)", z), Real(3, 4)));
    EXPECT_TRUE(IsBox(Run("(Inf x)", z), {{1, 1}, {3, 3}}));
    EXPECT_TRUE(IsBox(Run("(Sup x)", z), {{2, 2}, {4, 4}}));
    EXPECT_TRUE(IsBox(Run("(overline x)", z), {{1, 2}, {-4, -3}}));
    EXPECT_TRUE(IsBox(Run("(min (, x i))", Real(0, 1)), kUndefBox));  // min of a non-real operand
}

TEST_F(InterpretComplexIntervalTest, RelationsKnowWhenAnOperandMayBeNonReal)
{
    EXPECT_TRUE(IsBox(Run("(< x 2)", Real(0, 1)), ComplexIntervalTrue));
    // x = [0, 3] straddles 2, so < is undecided, while [0, 1] in the line above lies wholly below
    // 2.
    EXPECT_TRUE(IsBox(Run("(< x 2)", Real(0, 3)), ComplexIntervalUndecided));
    // x + 0.5i can never be real, so the relation is certainly false rather than undefined.
    EXPECT_TRUE(IsBox(Run("(< (+ x (* y i)) 2)", Real(0, 1), Real(0.5, 0.5)), ComplexIntervalFalse));
    EXPECT_TRUE(IsBox(Run("(< (+ x (* 0.5 i)) 2)", Real(0, 1)), ComplexIntervalFalse));
    // The imaginary part [-1, 1] contains 0, so the operand may be real and the relation stays
    // undecided.
    EXPECT_TRUE(IsBox(Run("(< x 2)", {{0, 1}, {-1, 1}}), ComplexIntervalUndecided));
    EXPECT_TRUE(IsBox(Run("(< x 1 y)", Real(0, 0.5), Real(2, 3)), ComplexIntervalTrue));
    EXPECT_TRUE(IsBox(Run("(= x i)", {{0, 0}, {1, 1}}), ComplexIntervalTrue));
    // An if gives its value only under a certainly true condition.
    EXPECT_TRUE(IsBox(Run("(if x (< x 2))", Real(0, 3)), kUndefBox));
    EXPECT_TRUE(IsBox(Run("(if x (< x 2))", Real(0, 1)), Real(0, 1)));
}

TEST_F(InterpretComplexIntervalTest, UndecidedPairsFormAUnion)
{
    const char* text = "(branch (if i (< x 2)) (if 5 (< x 10)) 7)";
    // For x in [1, 3] the first condition is undecided and the second is certain, so the result is
    // the hull of i and 5: re [0, 5] and im [0, 1].
    EXPECT_TRUE(IsBox(Run(text, Real(1, 3)), {{0, 5}, {0, 1}}));  // i or 5
    EXPECT_TRUE(IsBox(Run(text, Real(0, 1)), {{0, 0}, {1, 1}}));
    // For x in [11, 12] both conditions fail, which leaves the otherwise value 7.
    EXPECT_TRUE(IsBox(Run(text, Real(11, 12)), Real(7, 7)));
}

TEST_F(InterpretComplexIntervalTest, LoopGuardsWidenByTheNeutralValue)
{
    // k = 1 .. 3 certainly; k = 4, 5 perhaps, each term widened to hold 0.
    EXPECT_TRUE(IsBox(Run("(sum k (= k 1) y)", Real(0, 0), Real(3, 5)), Real(6, 15)));
    // An absent factor is 1 + 0i: the imaginary part widens to hold 0 only.
    EXPECT_TRUE(IsBox(Run("(product (+ k i) (= k 1) y)", Real(0, 0), Real(1, 2)),
                   {{0, 2}, {1, 3}}));  // (1 + i) times {[1, 2], [0, 1]}
    // With y reaching 200,000 the loop may run past its step limit, so the whole result is
    // undefined rather than widened.
    EXPECT_TRUE(IsBox(Run("(sum 1 (= k 1) y)", Real(0, 0), Real(1, 200000)), kUndefBox));
}

TEST_F(InterpretComplexIntervalTest, UndefinedValuesEndRunsWithoutBranches)
{
    auto program = ProgramOf("1 3, 66, 0 5, 4 9, 12, 103");
    BoxFrame frame;
    frame.slots[3] = {{1, 2}, {1, 1}};  // floor of a non-real value
    frame.slots[9] = Real(7, 7);
    // Slot 9 held 7 before this run, and the early end leaves it undefined rather than keeping
    // that 7.
    EXPECT_TRUE(IsBox(program->RunComplexInterval(frame.slots), kUndefBox));
    EXPECT_TRUE(IsBox(frame.slots[9], kUndefBox));  // the store after the end is forgotten
    frame.slots[3] = Real(1.5, 2.5);
    // floor([1.5, 2.5]) is [1, 2], and adding the 5 stored in slot 9 gives [6, 7].
    EXPECT_TRUE(IsBox(program->RunComplexInterval(frame.slots), Real(6, 7)));
    EXPECT_TRUE(IsBox(frame.slots[9], Real(5, 5)));
    auto stopped = ProgramOf("0 0, 0 1, 5 2, 89 0, 0 100, 89 1, 90 0, 2 0, 92 0, 12, 91 0, 103");
    stopped->stopRequested = 1;
    // With the stop raised the loop ends at its test, so the result is not the full 1 + ... + 100
    // = 5050.
    EXPECT_FALSE(IsBox(stopped->RunComplexInterval(BoxFrame().slots), Real(5050, 5050)));
}

TEST_F(InterpretComplexIntervalTest, UserFunctionsRunOverRectangles)
{
    AddUserFunction("(= (function f x) (power ?120 2))");
    doc.CompileUserFunctions();
    // f squares its argument. i·[1, 2] has a real part of 0 and an imaginary part of [1, 2], and
    // squaring it gives a real part of [-4, -1].
    EXPECT_TRUE(IsBox(Run("(function f (* i x))", Real(1, 2)), Real(-4, -1)));
}

TEST_F(InterpretComplexIntervalTest, ComplexFormulasAnswerOverBoxesOnlyWhenReal)
{
    // These entry points return a real Interval, so a complex formula answers only when its final
    // value is real, as Re(u + i) is over [2, 3].
    EXPECT_TRUE(IsBox({Compiled("(Re (+ u i))")->EvaluateOverInterval(2, 3), {0, 0}}, Real(2, 3)));
    Interval notReal = Compiled("(+ u i)")->EvaluateOverInterval(2, 3);
    // u + i always has an imaginary part of 1, so the real-only entry point reports undefined.
    EXPECT_TRUE(IsUndefinedInterval(notReal));
    // sqrt([4, 9]) is [2, 3], and Im(y·i) with y = 0 adds 0.
    EXPECT_TRUE(IsBox({Compiled("(+ (sqrt x) (Im (* y i)))")->EvaluateOverBoxXY(4, 9, 0, 0), {0, 0}}, Real(2, 3)));
    // sqrt([4, 9]) gives [2, 3], and Im(z + i) adds 1, giving [3, 4].
    EXPECT_TRUE(IsBox({Compiled("(+ (sqrt x) (Im (+ z i)))")->EvaluateOverBoxXYZ(4, 9, 0, 0, 5, 6), {0, 0}},
                   Real(3, 4)));
}

// A complex formula's box result holds its point values at points sampled in
// the box. The boxes lie in the open first quadrant of x + iy, where no
// branch cut of these formulas runs.
TEST_F(InterpretComplexIntervalTest, BoxResultsHoldThePointValuesInTheBox)
{
    const char* formulas[] = {
        "(abs (+ x (* i y)))",
        "(Re (exp (* (+ x (* i y)) i)))",
        "(Im (power (+ x (* i y)) 3))",
        "(Re (sqrt (+ x (* i y))))",
        "(Im (ln (+ x (* i y))))",
        "(Re (over 1 (+ x (* i y))))",
        "(Re (sin (+ x (* i y))))",
        "(Im (cosh (+ x (* i y))))",
        "(Re (atan (+ x (* i y))))",
        "(Im (acos (+ x (* i y))))",
        "(Re (power (+ x (* i y)) (+ 1 i)))",
        "(+ (power x 2) (Re (* i y)))",
        "(< (abs (+ x (* i y))) 2)",
    };
    const BoxDraw draw{0.1, 3, {0, 1e-3, 0.1, 0.5}, 300, 11};
    // Each formula needs more than 400 passing sampled checks, and the formula text is streamed so
    // that a failure names it.
    for (const char* text : formulas)
        EXPECT_GT(CheckBoxesHoldPointValues(Compiled(text), text, draw), 400) << text;
}

}  // namespace
