/*
 * Tests how compiled formulas evaluate, cache and drop the values of their constant
 * subexpressions. A constant such as (power n 2) is computed on first evaluation and keeps that
 * value until the formula is invalidated or compiled again. When threads race, the constants are
 * evaluated only once, as the shared counter ConstantEvaluationCount shows. Group routines stop,
 * resume and invalidate arrays or lists of formulas, skipping null entries and calling the colour
 * once. A stop ends a long constant run and leaves its context not ready.
 */
#include "evaluation/ConstantEvaluation.h"

#include "evaluation/BytecodeProgram.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/ConstantTable.h"
#include "evaluation/FormulaColour.h"
#include "support/EvaluationFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <barrier>
#include <string>
#include <thread>

namespace {

using ConstantEvaluationTest = EvaluationTest;

// Invalidates a single formula's constants, passing no colour.
void Invalidate(CompiledFormula* f)
{
    InvalidateConstants(nullptr, f);
}

TEST_F(ConstantEvaluationTest, ConstantsFollowTheSliderAfterInvalidation)
{
    CompiledFormula* f = Compiled("(+ x (power n 2))");
    ASSERT_EQ(f->pointContext.table->entries.count, 1);
    doc.SliderValue = 2;
    // With the slider at 2 and x at 1, the value is 1 + 2^2 = 5, and the constant table now holds
    // 4.
    EXPECT_EQ(f->EvaluateAtXY(1, 0), 5);
    doc.SliderValue = 3;
    EXPECT_EQ(f->EvaluateAtXY(1, 0), 5);  // still the values of the last evaluation
    Invalidate(f);
    // After invalidation the constant is computed again from slider 3, giving 1 + 9 = 10.
    EXPECT_EQ(f->EvaluateAtXY(1, 0), 10);
    // Compiling again makes the values stale as well.
    doc.SliderValue = 4;
    CompileFormula(f);
    // Recompiling also forces a fresh value, this time from slider 4: 1 + 16 = 17.
    EXPECT_EQ(f->EvaluateAtXY(1, 0), 17);
    // A formula without constants has an empty table.
    CompiledFormula* plain = Compiled("(+ x 1)");
    EXPECT_EQ(plain->pointContext.table->entries.count, 0);
    EXPECT_EQ(plain->EvaluateAtXY(1, 0), 2);
}

// A constant's program runs through the interpreters of its instructions,
// without point code of its own: its value and its enclosure are the
// arithmetic's own, whatever its shape.
TEST_F(ConstantEvaluationTest, ConstantsOfEveryShapeTakeTheirValuesFromTheirInstructions)
{
    doc.SliderValue = 3;
    const struct {
        const char* constant;
        double value;
    } cases[] = {
        {"(over 1 3)", 1.0 / 3},
        {"(sqrt 2)", std::sqrt(2.0)},
        {"(power n 2)", 9},
        {"(+ (* 2 n) (over 1 n))", 6 + 1.0 / 3},
        {"(minus (over n 7))", -(3.0 / 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.constant);
        // Adding x keeps the constant inside a formula, and at x = 0 the result is the constant
        // alone.
        CompiledFormula* f = Compiled(("(+ x " + std::string(c.constant) + ")").c_str());
        const ConstantTable& table = *f->pointContext.table;
        ASSERT_GE(table.entries.count, 1);
        for (const ConstantEntry& entry : table.entries) {
            ASSERT_NE(entry.program, nullptr);
            // An empty pointCode and a null machineRun show the entry has no point code or machine
            // code of its own.
            EXPECT_EQ(entry.program->pointCode.count, 0);
            EXPECT_EQ(entry.program->machineRun, nullptr);
        }
        EXPECT_EQ(f->EvaluateAtXY(0, 0), c.value);
        // A zero-width box at the origin must still give an enclosure that contains the exact
        // constant.
        const Interval enclosure = f->EvaluateOverBoxXY(0, 0, 0, 0);
        EXPECT_LE(enclosure.lo, c.value);
        EXPECT_GE(enclosure.hi, c.value);
    }
}

TEST_F(ConstantEvaluationTest, TwoThreadsRacingEvaluateTheConstantsOnce)
{
    // A constant that takes a while, so that both threads arrive while it runs.
    CompiledFormula* f = Compiled("(+ x (sum (* k n) (= k 1) 20000))");
    doc.SliderValue = 1;
    // With n = 1, the sum of k over 1..20000 is 20000 * 20001 / 2 = 200010000.
    const double expected = 20000.0 * 20001 / 2;
    for (int round = 0; round < 20; ++round) {
        // Each round starts with stale constants, so both threads find the table not ready.
        Invalidate(f);
        uint64_t before = ConstantEvaluationCount.load();
        double results[2] = {0, 0};
        // The barrier releases both threads together, so they enter constant evaluation at the
        // same time.
        std::barrier start(2);
        auto run = [&](int which) {
            start.arrive_and_wait();
            results[which] = f->EvaluateAtXY(0, 0);
        };
        std::thread first(run, 0);
        std::thread second(run, 1);
        first.join();
        second.join();
        // Exactly one evaluation per round: the second thread waits for the first thread's result
        // instead of computing again.
        EXPECT_EQ(ConstantEvaluationCount.load() - before, 1u);
        EXPECT_EQ(results[0], expected);
        EXPECT_EQ(results[1], expected);
    }
}

// A colour that counts what the routines ask of it.
struct CountingColour : FormulaColour {
    int stops = 0;
    int resumes = 0;
    int invalidations = 0;
    void StopFormulas() override { ++stops; }
    void ResumeFormulas() override { ++resumes; }
    void InvalidateFormulaConstants() override { ++invalidations; }
};

TEST_F(ConstantEvaluationTest, GroupRoutinesReachEveryFormulaAndTheColour)
{
    // Only the even slots 0, 2, …, 12 hold formulas, so each routine must skip the six null
    // entries.
    CompiledFormula* formulas[13] = {};
    for (int i = 0; i < 13; i += 2)
        formulas[i] = Compiled("(+ x (power n 2))");
    CountingColour colour;

    StopFormulas13(&colour, formulas);
    for (CompiledFormula* f : formulas)
        EXPECT_TRUE(!f || f->IsStopRequested());
    ResumeFormulas13(&colour, formulas);
    for (CompiledFormula* f : formulas)
        EXPECT_TRUE(!f || !f->IsStopRequested());
    CompiledFormula* first9[9];
    std::copy_n(formulas, 9, first9);
    // The 9-entry form reaches only indices 0..8, so formulas[8] stops while formulas[10] does
    // not.
    StopFormulas9(nullptr, first9);
    EXPECT_TRUE(formulas[8]->IsStopRequested());
    EXPECT_FALSE(formulas[10]->IsStopRequested());
    ResumeFormulas9(nullptr, first9);
    StopFormulas(&colour, formulas[0], nullptr, formulas[2]);
    EXPECT_TRUE(formulas[0]->IsStopRequested() && formulas[2]->IsStopRequested());
    EXPECT_FALSE(formulas[4]->IsStopRequested());
    ResumeFormulas(&colour, formulas[0], nullptr, formulas[2]);
    EXPECT_FALSE(formulas[0]->IsStopRequested());
    // Only the 13-entry and list calls passed the colour, which gives 2 stops and 2 resumes.
    EXPECT_EQ(colour.stops, 2);
    EXPECT_EQ(colour.resumes, 2);

    // Both contexts of every formula forget their constants.
    doc.SliderValue = 1;
    for (CompiledFormula* f : formulas) {
        if (f) {
            // With slider 1: 1 + 1 = 2. This makes every pointContext ready.
            EXPECT_EQ(f->EvaluateAtXY(1, 0), 2);
        }
    }
    EXPECT_EQ(formulas[12]->pointContext.constantsReady.load(), 1);
    // The grid context is marked ready by hand so that its reset by the group call can be seen.
    formulas[12]->gridContext.constantsReady.store(1);
    InvalidateConstants13(&colour, formulas);
    EXPECT_EQ(formulas[12]->pointContext.constantsReady.load(), 0);
    EXPECT_EQ(formulas[12]->gridContext.constantsReady.load(), 0);
    EXPECT_EQ(colour.invalidations, 1);
    doc.SliderValue = 5;
    // The fresh constant from slider 5 gives 1 + 25 = 26.
    EXPECT_EQ(formulas[12]->EvaluateAtXY(1, 0), 26);
}

TEST_F(ConstantEvaluationTest, AStopEndsALongConstantAndLeavesItNotCurrent)
{
    // About 10^10 steps in one constant entry.
    CompiledFormula* f = Compiled("(+ x (sum (sum (* j k n) (= k 1) 100000) (= j 1) 100000))");
    EXPECT_TRUE(StopEndsTheRun(f, 1));
    // The stopped run never finishes its constant, so the context stays not ready and the next
    // evaluation starts over.
    EXPECT_EQ(f->pointContext.constantsReady.load(), 0);
}

}  // namespace
