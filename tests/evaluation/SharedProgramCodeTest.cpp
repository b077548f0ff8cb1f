// Curves that differ only in their numbers share one finished code and
// machine run, which read each program's own constants: every curve of a
// table of shapes and numbers (zero, one, minus one, halves, thirds, a
// hundredth, huge and tiny ones) gives, by its own run, the value of its own
// formula worked out here in long double, bit for bit what the interpreter
// gives for its program, and the same again once the program whose
// finishing made the code is gone; memory refused anywhere in a compile
// leaves the shared codes sound.
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/ThreadStorage.h"
#include "evaluation/BytecodeProgram.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/FrameSlots.h"
#include "evaluation/InterpreterBuild.h"
#include "evaluation/PointMachineCode.h"
#include "evaluation/SharedProgramCode.h"
#include "formula/SymbolCodes.h"
#include "support/EvaluationFixture.h"
#include "support/FormulaReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using SharedProgramCodeTest = EvaluationTest;
using LongReal = long double;

// A number as the curves write it, p/q, and its value.
struct CurveNumber {
    const char* text;
    LongReal value;
};

const CurveNumber kCurveNumbers[] = {
    {"7/100", 7.0L / 100}, {"0/100", 0},          {"100/100", 1},   {"~100/100", -1},   {"50/100", 0.5L},
    {"1/3", 1.0L / 3},     {"~250/100", -2.5L},   {"22/7", 22.0L / 7}, {"1e150/1", 1e150}, {"1/1e150", 1e-150L},
    {"9999/100", 99.99L},
};

// A curve's formula in u with the number k, its value and its derivative.
struct CurveShape {
    const char* text;  // k stands for the number
    LongReal (*value)(LongReal u, LongReal c);
    LongReal (*slope)(LongReal u, LongReal c);
};

// The sine's argument u + k is a double first: past 2^53 the sum is k, and
// its sine that of the double.
LongReal SineAngle(LongReal u, LongReal c)
{
    return static_cast<double>(u + c);
}

const CurveShape kCurveShapes[] = {
    {"sin(u+k)*u^2-sqrt(u^2+1)/(2+cos(u))",
     [](LongReal u, LongReal c) { return sinl(SineAngle(u, c)) * u * u - sqrtl(u * u + 1) / (2 + cosl(u)); },
     [](LongReal u, LongReal c) {
         const LongReal root = sqrtl(u * u + 1), under = 2 + cosl(u);
         return cosl(SineAngle(u, c)) * u * u + 2 * u * sinl(SineAngle(u, c)) -
                (u / root * under + root * sinl(u)) / (under * under);
     }},
    {"k*u^2+u/(1+k^2)", [](LongReal u, LongReal c) { return c * u * u + u / (1 + c * c); },
     [](LongReal u, LongReal c) { return 2 * c * u + 1 / (1 + c * c); }},
    {"exp(u/(3+k^2))-k", [](LongReal u, LongReal c) { return expl(u / (3 + c * c)) - c; },
     [](LongReal u, LongReal c) { return expl(u / (3 + c * c)) / (3 + c * c); }},
    {"(u-k)^2/(1+abs(k))", [](LongReal u, LongReal c) { return (u - c) * (u - c) / (1 + fabsl(c)); },
     [](LongReal u, LongReal c) { return 2 * (u - c) / (1 + fabsl(c)); }},
};

const double kCurvePoints[] = {-2.5, -1, 0, 0.3, 1.7, 4};

std::string WithCurveNumber(const char* shape, const char* number)
{
    std::string text;
    for (const char* p = shape; *p; ++p) {
        if (*p == 'k')
            text += std::string("(") + number + ")";
        else
            text += *p;
    }
    return text;
}

// The interpreter's value of the program at u, the reference of its
// machine code.
double InterpretedValue(const CompiledFormula& formula, double u)
{
    auto* frame = static_cast<double*>(ReadyEvalFrame());
    frame[SlotU] = u;
    return RunRealAtPointInBuild(formula.pointProgram, frame);
}

// The value in doubles agrees with the long double one to a few roundings
// of each of the formula's steps.
void ExpectNearCurveValue(double got, LongReal want, const std::string& what)
{
    if (std::isnan(static_cast<double>(want))) {
        EXPECT_TRUE(std::isnan(got)) << what;
        return;
    }
    const LongReal scale = fabsl(want) > 1 ? fabsl(want) : 1;
    EXPECT_LE(fabsl(got - want), 1e-13L * scale) << what << ": " << got << " for " << static_cast<double>(want);
}

struct SharedCurve {
    std::unique_ptr<CompiledFormula> value;
    std::unique_ptr<CompiledFormula> slope;
    const CurveShape* shape;
    LongReal number;
    std::string text;
};

void ExpectSharedCurveValues(const SharedCurve& curve)
{
    for (double u : kCurvePoints) {
        const std::string at = curve.text + " at " + std::to_string(u);
        const double value = curve.value->EvaluateAt(u);
        const double slope = curve.slope->EvaluateAt(u);
        ExpectNearCurveValue(value, curve.shape->value(u, curve.number), at);
        ExpectNearCurveValue(slope, curve.shape->slope(u, curve.number), "slope of " + at);
        EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(InterpretedValue(*curve.value, u))) << at;
        EXPECT_EQ(std::bit_cast<uint64_t>(slope), std::bit_cast<uint64_t>(InterpretedValue(*curve.slope, u)))
            << "slope of " << at;
    }
}

TEST_F(SharedProgramCodeTest, CurvesThatDifferInTheirNumbersShareCodeAndKeepTheirOwnValues)
{
    const bool machine = PointMachineCodeAvailable();
    const int32_t listedBefore = SharedCodeCount();
    std::vector<SharedCurve> curves;
    for (const CurveShape& shape : kCurveShapes) {
        for (const CurveNumber& number : kCurveNumbers) {
            SharedCurve curve{nullptr, nullptr, &shape, number.value, WithCurveNumber(shape.text, number.text)};
            curve.value.reset(new CompiledFormula(ReadFormula(curve.text.c_str()), &doc));
            CompileFormula(curve.value.get());
            curve.slope.reset(curve.value->MakeDerivative(CodeU));
            ASSERT_NE(curve.slope, nullptr) << curve.text;
            CompileFormula(curve.slope.get());
            curve.slope->ReleaseTree();
            curves.push_back(std::move(curve));
        }
    }
    for (const SharedCurve& curve : curves)
        ExpectSharedCurveValues(curve);
    // Numbers that fold nowhere (a hundredth, a third, 22/7) leave each
    // shape's formula one code, and so one code and one run; the long
    // document's curves share their derivatives' codes too.
    const int32_t perShape = static_cast<int32_t>(std::size(kCurveNumbers));
    for (int32_t s = 0; s < static_cast<int32_t>(std::size(kCurveShapes)); ++s) {
        const SharedCurve& hundredth = curves[s * perShape];
        ASSERT_NE(hundredth.value->pointProgram->sharedCode, nullptr) << hundredth.text;
        EXPECT_EQ(hundredth.value->pointProgram->machineRun != nullptr, machine) << hundredth.text;
        for (int32_t other : {5, 7}) {
            const SharedCurve& curve = curves[s * perShape + other];
            EXPECT_EQ(curve.value->pointProgram->sharedCode, hundredth.value->pointProgram->sharedCode) << curve.text;
            EXPECT_EQ(curve.value->pointProgram->machineRun, hundredth.value->pointProgram->machineRun) << curve.text;
            if (s == 0) {
                EXPECT_EQ(curve.slope->pointProgram->sharedCode, hundredth.slope->pointProgram->sharedCode)
                    << "slope of " << curve.text;
            }
        }
    }
    // The programs whose finishing made the codes go first: the rest keep
    // them, and their values.
    for (int32_t s = 0; s < static_cast<int32_t>(std::size(kCurveShapes)); ++s) {
        curves[s * perShape].value.reset();
        curves[s * perShape].slope.reset();
    }
    for (const SharedCurve& curve : curves) {
        if (curve.value)
            ExpectSharedCurveValues(curve);
    }
    curves.clear();
    EXPECT_EQ(SharedCodeCount(), listedBefore);

    // Numbers that stand in the code itself make each curve's code its
    // own: none is listed, and each runs alone.
    for (const char* text : {"u^2+0.25", "u^2+0.5"}) {
        CompiledFormula own(ReadFormula(text), &doc);
        CompileFormula(&own);
        EXPECT_EQ(own.pointProgram->sharedCode, nullptr) << text;
        EXPECT_EQ(SharedCodeCount(), listedBefore) << text;
    }
}

// Memory refused at each allocation of a curve's compile in turn, and at
// every one from there on, while an equal curve's code is listed: the curve
// computes its values or none, the listed one keeps its own, and nothing is
// left listed once both are gone.
TEST_F(SharedProgramCodeTest, RefusedMemoryAtAnyStepOfACompileLeavesTheSharedCodeSound)
{
    const int32_t listedBefore = SharedCodeCount();
    const CurveShape& shape = kCurveShapes[0];
    // The tree read first, the compile under the refusals.
    const auto compile = [&](const CurveNumber& number, auto refuse) {
        SharedCurve curve{nullptr, nullptr, &shape, number.value, WithCurveNumber(shape.text, number.text)};
        FormulaNode* tree = ReadFormula(curve.text.c_str());
        refuse();
        curve.value.reset(new CompiledFormula(tree, &doc));
        CompileFormula(curve.value.get());
        curve.slope.reset(curve.value->MakeDerivative(CodeU));
        if (curve.slope) {
            CompileFormula(curve.slope.get());
            curve.slope->ReleaseTree();
        }
        return curve;
    };
    const SharedCurve listed = compile(kCurveNumbers[0], [] {});
    int64_t refusedSteps = 0;
    for (bool everyFromThen : {false, true}) {
        for (int64_t first = 1;; ++first) {
            SharedCurve curve = compile(kCurveNumbers[5], [&] { PlanBudgetRefusals(first, everyFromThen); });
            const bool met = BudgetRefusalsMet() > 0;
            EndBudgetRefusals();
            for (double u : kCurvePoints) {
                const double value = curve.value->EvaluateAt(u);
                if (!std::isnan(value))
                    ExpectNearCurveValue(value, shape.value(u, curve.number), curve.text + " refused at " +
                                                                                  std::to_string(first));
            }
            curve.value.reset();
            curve.slope.reset();
            ExpectSharedCurveValues(listed);
            if (!met)
                break;
            refusedSteps += everyFromThen ? 0 : 1;
        }
    }
    // The compile of a curve and its derivative allocates at a dozen steps
    // and more (the passes that find nothing to rewrite allocate nothing,
    // nor does a constant's program beyond its instructions).
    EXPECT_GT(refusedSteps, 11) << refusedSteps;
    EXPECT_EQ(SharedCodeCount(), listedBefore + 2);
}

}  // namespace
