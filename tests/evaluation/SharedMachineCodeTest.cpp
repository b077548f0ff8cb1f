// Curves that differ only in their numbers share one machine run, which
// reads each program's own constants: every curve of a table of shapes and
// numbers (zero, one, minus one, halves, thirds, a hundredth, huge and tiny
// ones) gives, by its own run, the value of its own formula worked out here
// in long double, bit for bit what the interpreter gives for its program,
// and the same again once the program whose translation made the run is
// gone.
#include "CoreUtilities/ThreadStorage.h"
#include "evaluation/BytecodeProgram.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/FrameSlots.h"
#include "evaluation/InterpreterBuild.h"
#include "evaluation/PointMachineCode.h"
#include "evaluation/SharedMachineCode.h"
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

using SharedMachineCodeTest = EvaluationTest;
using Real = long double;

// A number as the curves write it, p/q, and its value.
struct Number {
    const char* text;
    Real value;
};

const Number kNumbers[] = {
    {"7/100", 7.0L / 100}, {"0/100", 0},          {"100/100", 1},   {"~100/100", -1},   {"50/100", 0.5L},
    {"1/3", 1.0L / 3},     {"~250/100", -2.5L},   {"22/7", 22.0L / 7}, {"1e150/1", 1e150}, {"1/1e150", 1e-150L},
    {"9999/100", 99.99L},
};

// A curve's formula in u with the number k, its value and its derivative.
struct Shape {
    const char* text;  // k stands for the number
    Real (*value)(Real u, Real c);
    Real (*slope)(Real u, Real c);
};

// The sine's argument u + k is a double first: past 2^53 the sum is k, and
// its sine that of the double.
Real Angle(Real u, Real c)
{
    return static_cast<double>(u + c);
}

const Shape kShapes[] = {
    {"sin(u+k)*u^2-sqrt(u^2+1)/(2+cos(u))",
     [](Real u, Real c) { return sinl(Angle(u, c)) * u * u - sqrtl(u * u + 1) / (2 + cosl(u)); },
     [](Real u, Real c) {
         const Real root = sqrtl(u * u + 1), under = 2 + cosl(u);
         return cosl(Angle(u, c)) * u * u + 2 * u * sinl(Angle(u, c)) -
                (u / root * under + root * sinl(u)) / (under * under);
     }},
    {"k*u^2+u/(1+k^2)", [](Real u, Real c) { return c * u * u + u / (1 + c * c); },
     [](Real u, Real c) { return 2 * c * u + 1 / (1 + c * c); }},
    {"exp(u/(3+k^2))-k", [](Real u, Real c) { return expl(u / (3 + c * c)) - c; },
     [](Real u, Real c) { return expl(u / (3 + c * c)) / (3 + c * c); }},
    {"(u-k)^2/(1+abs(k))", [](Real u, Real c) { return (u - c) * (u - c) / (1 + fabsl(c)); },
     [](Real u, Real c) { return 2 * (u - c) / (1 + fabsl(c)); }},
};

const double kPoints[] = {-2.5, -1, 0, 0.3, 1.7, 4};

std::string WithNumber(const char* shape, const char* number)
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
double Interpreted(const CompiledFormula& formula, double u)
{
    auto* frame = static_cast<double*>(ReadyEvalFrame());
    frame[SlotU] = u;
    return RunRealAtPointInBuild(formula.pointProgram, frame);
}

// The value in doubles agrees with the long double one to a few roundings
// of each of the formula's steps.
void ExpectNear(double got, Real want, const std::string& what)
{
    if (std::isnan(static_cast<double>(want))) {
        EXPECT_TRUE(std::isnan(got)) << what;
        return;
    }
    const Real scale = fabsl(want) > 1 ? fabsl(want) : 1;
    EXPECT_LE(fabsl(got - want), 1e-13L * scale) << what << ": " << got << " for " << static_cast<double>(want);
}

struct Curve {
    std::unique_ptr<CompiledFormula> value;
    std::unique_ptr<CompiledFormula> slope;
    const Shape* shape;
    Real number;
    std::string text;
};

void ExpectCurveValues(const Curve& curve)
{
    for (double u : kPoints) {
        const std::string at = curve.text + " at " + std::to_string(u);
        const double value = curve.value->EvaluateAt(u);
        const double slope = curve.slope->EvaluateAt(u);
        ExpectNear(value, curve.shape->value(u, curve.number), at);
        ExpectNear(slope, curve.shape->slope(u, curve.number), "slope of " + at);
        EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(Interpreted(*curve.value, u))) << at;
        EXPECT_EQ(std::bit_cast<uint64_t>(slope), std::bit_cast<uint64_t>(Interpreted(*curve.slope, u)))
            << "slope of " << at;
    }
}

TEST_F(SharedMachineCodeTest, CurvesThatDifferInTheirNumbersShareRunsAndKeepTheirOwnValues)
{
    const bool machine = PointMachineCodeAvailable();
    const int32_t listedBefore = SharedMachineCodeCount();
    std::vector<Curve> curves;
    for (const Shape& shape : kShapes) {
        for (const Number& number : kNumbers) {
            Curve curve{nullptr, nullptr, &shape, number.value, WithNumber(shape.text, number.text)};
            curve.value.reset(new CompiledFormula(ReadFormula(curve.text.c_str()), &doc));
            CompileFormula(curve.value.get());
            curve.slope.reset(curve.value->MakeDerivative(CodeU));
            ASSERT_NE(curve.slope, nullptr) << curve.text;
            CompileFormula(curve.slope.get());
            curve.slope->ReleaseTree();
            curves.push_back(std::move(curve));
        }
    }
    for (const Curve& curve : curves)
        ExpectCurveValues(curve);
    if (!machine)
        return;
    // Numbers that fold nowhere (a hundredth, a third, 22/7) leave each
    // shape's formula one code, and so one run; the long document's curves
    // share their derivatives' runs too.
    const int32_t perShape = static_cast<int32_t>(std::size(kNumbers));
    for (int32_t s = 0; s < static_cast<int32_t>(std::size(kShapes)); ++s) {
        const Curve& hundredth = curves[s * perShape];
        ASSERT_NE(hundredth.value->pointProgram->machineRun, nullptr) << hundredth.text;
        for (int32_t other : {5, 7}) {
            const Curve& curve = curves[s * perShape + other];
            EXPECT_EQ(curve.value->pointProgram->machineRun, hundredth.value->pointProgram->machineRun) << curve.text;
            if (s == 0) {
                EXPECT_EQ(curve.slope->pointProgram->machineRun, hundredth.slope->pointProgram->machineRun)
                    << "slope of " << curve.text;
            }
        }
    }
    // The programs whose translations made the runs go first: the rest keep
    // them, and their values.
    for (int32_t s = 0; s < static_cast<int32_t>(std::size(kShapes)); ++s) {
        curves[s * perShape].value.reset();
        curves[s * perShape].slope.reset();
    }
    for (const Curve& curve : curves) {
        if (curve.value)
            ExpectCurveValues(curve);
    }
    curves.clear();
    EXPECT_EQ(SharedMachineCodeCount(), listedBefore);
}

}  // namespace
