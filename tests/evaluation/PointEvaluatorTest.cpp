#include "evaluation/PointEvaluator.h"

#include "CoreUtilities/ThreadStorage.h"
#include "evaluation/CompiledFormula.h"
#include "support/EvaluationFixture.h"
#include "support/SpecialDoubles.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr double kSignalingNaN = std::numeric_limits<double>::signaling_NaN();

using PointEvaluatorTest = EvaluationTest;

// The run shapes of the real interpreter (polynomials in one variable,
// which the evaluator computes itself, among them lines, whole powers and
// nested forms, and those that just miss those forms; a push and one
// operation, leaf code, code that calls out, hoisted constants, branches,
// loops, computed slots, every written slot, the data row), with poles,
// domain errors and error values, and complex programs, which take the
// entries' own way.
const char* const kPointFormulas[] = {
    "x",
    "(* 3 x)",
    "(* 3 y)",
    "(+ (* 2 u) 1)",
    "(+ x (minus 0.25))",
    "(+ (* -2.5 x) (minus 7))",
    "(+ (* x 1e300) 1e300)",
    "(+ x 1)",
    "(+ (* 2 x) 1)",
    "(+ (power x 2) 1)",
    "(* (power y 2) -3)",
    "(abs x)",
    "(+ (abs u) 2)",
    "(abs y)",
    "(power x 3)",
    "(+ (* 2 (power x 3)) (minus 1))",
    "(+ (power z 5) 1e-300)",
    "(* (power x 2) 1e300)",
    "(+ (* (+ x 2) x) 3)",
    "(+ (* (+ (* 2 x) 2) x) 3)",
    "(+ (* (+ (* (+ (* 3 u) (minus 2)) u) 1) u) -1e300)",
    "(+ (* (+ (power x 2) 2) x) 3)",
    "(+ (* (+ (* (abs y) 4) 1) y) 7)",
    "(+ (* x x) 3)",
    "(* (+ (* (+ x 2) x) 3) 2)",
    "(+ (* (+ (* (+ x 2) y) 3) x) 1)",
    "(+ (* x (+ x 2)) 3)",
    "(* (+ x 2) 3)",
    "(+ (* 4 (power x 2)) 1)",
    "(+ (power x 2.5) 1)",
    "(+ (* (+ x nan) x) 1)",
    "(sqrt x)",
    "(sin x)",
    "(+ (sin x) (power x 2))",
    "(+ (* (+ (* (+ (* (+ (* 7 x) 6) x) 5) x) 4) x) 0.1)",
    "(* (+ y (over x y)) (+ x (minus (over y x))))",
    "(over 1 x)",
    "(+ (ln x) (tan y))",
    "(+ (fact x) (choice 7 (floor (abs y))))",
    "(* x (sin 1))",
    "(+ x n)",
    "(branch (if 1 (< x 0)) (if (sqrt x) (> x 0)) 5)",
    "(sum (over (power x k) (fact k)) (= k 0) 10)",
    "(+ r theta)",
    "(< (power x 2) y)",
    "(+ u (* 10 v) (* 100 x) (* 1000 y) (* 10000 z) (* 100000 w))",
    "(+ %14 (* 10 x) z)",
    "(* (+ x i) (+ x (minus i)))",
    "(Im (* x (power (+ 1 i) 2)))",
    "(sqrt (+ x (* 0 i)))",
};

uint64_t Bits(double value)
{
    return std::bit_cast<uint64_t>(value);
}

std::vector<double> TestValues()
{
    std::vector<double> values = {0.0,     -0.0,    1.0,     -1.0,     -2.0,   0.5,   1.5707963267948966, kInf,
                                  -kInf,   kNaN,    -kNaN,   kSignalingNaN, 1e308, -1e-310, 7.0, 170.5,
                                  1e300,   -1e300,  1e-300,  -1e-300, -3.0,  -0.5};
    std::mt19937_64 random(20261212);
    std::uniform_real_distribution<double> spread(-12.0, 12.0);
    for (int i = 0; i < 40; ++i)
        values.push_back(spread(random));
    return values;
}

TEST_F(PointEvaluatorTest, EveryEntryGivesTheEntrysResultBitForBit)
{
    doc.SliderValue = 3;
    const std::vector<double> values = TestValues();
    const size_t n = values.size();
    for (const char* text : kPointFormulas) {
        CompiledFormula* f = Compiled(text);
        ASSERT_NE(f->pointProgram, nullptr) << text;
        const PointEvaluator evaluator = MakePointEvaluator(f);
        for (size_t i = 0; i < n; ++i) {
            const double a = values[i], b = values[(i * 7 + 3) % n], c = values[(i * 13 + 5) % n];
            const int32_t row = static_cast<int32_t>(i % 9);
            EXPECT_EQ(Bits(evaluator.At(a)), Bits(f->EvaluateAt(a))) << text << " at u = " << a;
            EXPECT_EQ(Bits(evaluator.AtXY(a, b)), Bits(f->EvaluateAtXY(a, b))) << text << " at " << a << ", " << b;
            EXPECT_EQ(Bits(evaluator.AtUVXYZW(c, b, a, b, c, a)), Bits(f->EvaluateAtUVXYZW(c, b, a, b, c, a)))
                << text << " at " << a << ", " << b << ", " << c;
            EXPECT_EQ(Bits(evaluator.AtRow(row, a, b, c)), Bits(f->EvaluateAtRow(row, a, b, c)))
                << text << " at row " << row << ", " << a << ", " << b << ", " << c;
        }
    }
}

TEST_F(PointEvaluatorTest, TheFormulasValuesFromBothWaysOfRunning)
{
    // Against the mathematics, through the fast way (a real program) and the
    // entries' way (a complex one).
    const PointEvaluator line = MakePointEvaluator(Compiled("(+ (* 2 x) 1)"));
    ASSERT_GE(line.lineSlot, 0);
    EXPECT_EQ(line.AtXY(3, 0), 7);
    EXPECT_EQ(line.AtXY(-0.5, 0), 0);
    // Nested forms and whole powers are computed without the run too.
    const PointEvaluator nested = MakePointEvaluator(Compiled("(+ (* (+ (* (+ (* 7 x) 6) x) 5) x) 4)"));
    ASSERT_EQ(nested.lineSlot, SlotX);
    EXPECT_EQ(nested.AtXY(3, 0), ((7.0 * 3 + 6) * 3 + 5) * 3 + 4);
    EXPECT_EQ(nested.AtXY(-2, 0), ((7.0 * -2 + 6) * -2 + 5) * -2 + 4);
    const PointEvaluator cubic = MakePointEvaluator(Compiled("(+ (* 2 (power u 3)) (minus 1))"));
    ASSERT_EQ(cubic.lineSlot, SlotU);
    EXPECT_EQ(cubic.At(-3), -55);
    const PointEvaluator real = MakePointEvaluator(Compiled("(+ (sin x) (power x 2))"));
    EXPECT_EQ(real.AtXY(2, 0), std::sin(2.0) + 4.0);
    EXPECT_TRUE(std::isnan(real.AtXY(kNaN, 0)));
    const PointEvaluator complex = MakePointEvaluator(Compiled("(* (+ x i) (+ x (minus i)))"));
    ASSERT_EQ(complex.run, nullptr);
    EXPECT_EQ(complex.AtXY(2, 0), 5);
    doc.SliderValue = 100;
    EXPECT_EQ(MakePointEvaluator(Compiled("(+ u n)")).At(2), 102);
    const PointEvaluator none = MakePointEvaluator(nullptr);
    EXPECT_TRUE(std::isnan(none.At(1)));
    EXPECT_TRUE(std::isnan(none.AtXY(1, 2)));
    EXPECT_TRUE(std::isnan(none.AtUVXYZW(1, 2, 3, 4, 5, 6)));
    EXPECT_TRUE(std::isnan(none.AtRow(1, 2, 3, 4)));
}

TEST_F(PointEvaluatorTest, AFrameThatMovesOrIsMissingIsFollowed)
{
    CompiledFormula* f = Compiled("(+ (* 3 x) (power y 2) r)");
    const PointEvaluator evaluator = MakePointEvaluator(f);
    const double want = 3 * 3.0 + 4.0 * 4.0 + 5.0;
    ASSERT_EQ(evaluator.AtXY(3, 4), want);
    // Another thread links a larger batch and this thread's frame grows, and
    // so moves, while the evaluator is in use.
    const uint32_t larger = GetEvalFrameCapacity() + 4096;
    std::thread([larger] { RaiseEvalFrameSlots(larger); }).join();
    ASSERT_TRUE(EnsureEvalFrame());
    EXPECT_EQ(evaluator.AtXY(3, 4), want);
    // A thread that has no frame yet.
    double there = 0;
    std::thread([&] { there = evaluator.AtXY(3, 4); }).join();
    EXPECT_EQ(there, want);
}

}  // namespace
