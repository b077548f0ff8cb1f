// The real point runs (fused point code, the short runs without dispatch,
// both interpreter builds, the formula's entry and the point evaluator)
// against the program's own instructions run one by one, on formulas as a
// user types them: typical formulas of expression evaluators and random
// ones, at points that include NaN, infinities, signed zeros, subnormals
// and values whose products overflow. Results must match bit for bit.
#include "CoreUtilities/ThreadStorage.h"
#include "evaluation/BytecodeProgram.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/InterpreterBuild.h"
#include "evaluation/PointEvaluator.h"
#include "support/EvaluationFixture.h"
#include "support/FormulaReader.h"
#include "support/RandomFormula.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using PointRunAgreementTest = EvaluationTest;

// Sums, lines, powers small and fractional, polynomials in power and Horner
// form, the Gaussian, the distance, single functions, quotients, nested
// trigonometry.
const char* const kTypical[] = {
    "x+1",
    "2*x+1",
    "x^2+1",
    "1.1*x^2+2.2*y^3",
    "1.1*x^2.01+2.2*y^3.01",
    "1/(x*sqrt(2*pi))*e^(-0.5*((y-x)/x)^2)",
    "((((((7*x+6)*x+5)*x+4)*x+3)*x+2)*x+1)*x+0.1",
    "7*x^7+6*x^6+5*x^5+4*x^4+3*x^3+2*x^2+1*x^1+0.1",
    "sqrt(x^2+y^2)",
    "sin(x)",
    "sin(x)+x^2",
    "sqrt(x)",
    "abs(x)",
    "x/((x+y)*(x-y))/y",
    "(5.5+x)+(2*x-2/3*y)*(x/3+y/4)+(y+7.7)",
    "x+(cos(y-sin(2/x*pi))-sin(x-cos(2*y/pi)))-y",
    "abs(sin(sqrt(x^2+y^2))*255)",
    "(y+x/y)*(x-y/x)",
    "sqrt(1-sin(2*x)+cos(pi/y)/3)",
    "(0.1*x+1)*x+1.1-sin(x)-ln(x)/x*3/4",
    // Shapes around those: differences and quotients of every operand kind,
    // a left operand waiting under a longer right one, negations.
    "x-y*x+y/2-3/x",
    "2-x*y-(x-y)/(y+x)",
    "(x^2-y^2)/(x^2+y^2)*x",
    "-x^3+y*(-x)-(-y)",
    "x*x*x-y*y+x/y/x",
    "((x+1)*(y-2)+3)/((x-4)*(y+5)-6)",
};

// Points that reach every special case of double arithmetic: NaN, the
// infinities, both zeros, subnormals, values whose squares overflow or
// underflow, and ordinary ones.
const double kSpecial[] = {kNaN, kInf, -kInf, 0.0, -0.0, 5e-324, -1e-310, 1e-200, 1e308, -1e308, 1e160,
                           -3.5, 2.5, 0.5, 1, -1, 2.4};

std::vector<std::pair<double, double>> Points(uint32_t seed)
{
    std::vector<std::pair<double, double>> points;
    for (double x : kSpecial) {
        for (double y : kSpecial)
            points.emplace_back(x, y);
    }
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> ordinary(-4, 4);
    for (int i = 0; i < 40; ++i) {
        points.emplace_back(ordinary(random), ordinary(random));
        // Any bits at all: huge, tiny, NaNs with payloads.
        points.emplace_back(std::bit_cast<double>(random()), std::bit_cast<double>(random()));
    }
    return points;
}

// Equal bits; for NaN, NaN (its payload and sign are no result).
bool SameBits(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// The program's instructions alone, without point code or a chosen run, as
// a program filled by hand holds them: a run of it interprets instruction
// by instruction.
struct PlainCopy {
    BytecodeProgram program;
    explicit PlainCopy(const BytecodeProgram& of)
    {
        program.hasBranches = of.hasBranches;
        program.context = of.context;
        program.maxStack = of.maxStack;
        program.localBase = of.localBase;
        program.localCount = of.localCount;
        program.doc = of.doc;
        for (int32_t i = 0; i < of.instructions.count; ++i)
            EXPECT_EQ(program.instructions.Push(of.instructions[i]), 0);
        program.straightLine = 0;
    }
};

// Checks every point way of the compiled formula against its instructions
// at the points; the number of points that disagree.
int Disagreements(CompiledFormula* formula, const std::string& text, const std::vector<std::pair<double, double>>& points)
{
    const BytecodeProgram* program = formula->pointProgram;
    if (!program || program->isComplex)
        return 0;
    EXPECT_TRUE(program->realPointRuns[0] != nullptr) << text;
    PlainCopy plain(*program);
    auto* frame = static_cast<double*>(ReadyEvalFrame());
    EXPECT_NE(frame, nullptr);
    if (!frame)
        return 1;
    std::vector<double> reference(GetEvalFrameCapacity() * (kEvalSlotBytes / sizeof(double)));
    const PointEvaluator evaluator = MakePointEvaluator(formula);
    int faults = 0;
    for (auto [x, y] : points) {
        std::memcpy(reference.data(), frame, reference.size() * sizeof(double));
        reference[SlotX] = x;
        reference[SlotY] = y;
        const double expected = plain.program.RunReal(reference.data(), nullptr);
        double got[4] = {formula->EvaluateAtXY(x, y), evaluator.AtXY(x, y), NAN, NAN};
        for (int32_t build = 0; build < (CanRunV3Build() ? 2 : 1); ++build) {
            frame[SlotX] = x;
            frame[SlotY] = y;
            got[2 + build] = program->realPointRuns[build](program, program->pointCode.storage, frame, nullptr, nullptr);
        }
        if (!CanRunV3Build())
            got[3] = got[2];
        for (int way = 0; way < 4; ++way) {
            if (!SameBits(got[way], expected)) {
                ++faults;
                ADD_FAILURE() << text << " way " << way << " at " << x << ", " << y << ": " << got[way] << " for "
                              << expected;
            }
        }
        if (faults > 5)
            return faults;
    }
    return faults;
}

TEST_F(PointRunAgreementTest, TypicalFormulasMatchTheirInstructionsBitForBit)
{
    const auto points = Points(7);
    for (const char* text : kTypical) {
        FormulaNode* tree = ReadFormula(text);
        ASSERT_NE(tree, nullptr) << text;
        CompiledFormula compiled(tree, &doc);
        CompileFormula(&compiled);
        ASSERT_NE(compiled.pointProgram, nullptr) << text;
        EXPECT_GT(compiled.pointProgram->pointCode.count, 0) << text << ": no point code";
        EXPECT_EQ(Disagreements(&compiled, text, points), 0) << text;
    }
}

TEST_F(PointRunAgreementTest, RandomFormulasMatchTheirInstructionsBitForBit)
{
    RandomFormula formulas(114);
    const auto points = Points(11);
    int withPointCode = 0;
    for (int i = 0; i < 300; ++i) {
        FormulaNode* tree = i % 2 ? formulas.Any(4) : formulas.Unrestricted(4);
        ASSERT_NE(tree, nullptr);
        CompiledFormula compiled(tree, &doc);
        CompileFormula(&compiled);
        if (compiled.pointProgram && compiled.pointProgram->pointCode.count > 0)
            ++withPointCode;
        ASSERT_EQ(Disagreements(&compiled, "random formula " + std::to_string(i), points), 0);
    }
    EXPECT_GT(withPointCode, 150) << "too few formulas ran point code";
}

}  // namespace
