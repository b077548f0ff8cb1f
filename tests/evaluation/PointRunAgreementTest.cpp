// The real point runs (fused point code, the short runs without dispatch,
// both interpreter builds, the machine code, the formula's entry and the
// point evaluator) against the program's own instructions run one by one,
// on formulas as a user types them: typical formulas of expression
// evaluators and random ones, and random programs over every instruction a
// point run may hold, at points that include NaN, infinities, signed zeros,
// subnormals and values whose products overflow. Results must match bit for
// bit.
#include "CoreUtilities/ThreadStorage.h"
#include "evaluation/BytecodeProgram.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/InterpretReal.h"
#include "evaluation/InterpreterBuild.h"
#include "evaluation/PointCode.h"
#include "evaluation/PointEvaluator.h"
#include "evaluation/PointMachineCode.h"
#include "support/EvaluationFixture.h"
#include "support/FormulaReader.h"
#include "support/ProgramText.h"
#include "support/RandomFormula.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr double kRunInf = std::numeric_limits<double>::infinity();
constexpr double kRunNaN = std::numeric_limits<double>::quiet_NaN();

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
    // Rational powers, whose odd roots of negative numbers are real.
    "x^(1/3)+y^(2/3)",
    "(x^2+y^2)^(3/2)/x-sin(x)^(1/5)",
};

// Points that reach every special case of double arithmetic: NaN, the
// infinities, both zeros, subnormals, values whose squares overflow or
// underflow, and ordinary ones.
const double kSpecial[] = {kRunNaN, kRunInf, -kRunInf, 0.0, -0.0, 5e-324, -1e-310, 1e-200, 1e308, -1e308, 1e160,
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
    // Where none can be had, the runs are the interpreter's.
    const bool machineCode = PointMachineCodeAvailable();
    for (const char* text : kTypical) {
        FormulaNode* tree = ReadFormula(text);
        ASSERT_NE(tree, nullptr) << text;
        CompiledFormula compiled(tree, &doc);
        CompileFormula(&compiled);
        ASSERT_NE(compiled.pointProgram, nullptr) << text;
        EXPECT_GT(compiled.pointProgram->pointCode.count, 0) << text << ": no point code";
        if (machineCode) {
            EXPECT_NE(compiled.pointProgram->machineRun, nullptr) << text << ": no machine code";
        }
        EXPECT_EQ(Disagreements(&compiled, text, points), 0) << text;
    }
}

// Random straight-line programs in program text: pushes of numbers (whole
// and special ones), of slots and of locals, stores, swaps and drops, every
// one-, two- and three-operand function of the real runs, powers by numbers, then
// additions down to one value and the end. The fusion makes every fused
// form of them somewhere; a stack now and then deeper than the machine
// code's registers stays interpreted.
class RandomProgram {
public:
    explicit RandomProgram(uint32_t seed) : random_(seed)
    {
        for (int32_t op = 0; op < kOpcodeCount; ++op) {
            if (baseline::RealUnaryFunctionOf(op))
                unary_.push_back(op);
            if (baseline::RealBinaryFunctionOf(op))
                binary_.push_back(op);
        }
        // Parts of a complex value, which a real run leaves as they are.
        unary_.insert(unary_.end(), {OpReal, OpInf, OpSup, OpConjugate});
    }

    std::string Next()
    {
        std::string text;
        int32_t depth = 0;
        auto add = [&](const std::string& word, int32_t effect) {
            text += (text.empty() ? "" : ", ") + word;
            depth += effect;
        };
        // Now and then a stack deeper than the registers.
        if (Pick(16) == 0) {
            for (int32_t i = 0; i < 16; ++i)
                add(Push(), 1);
        }
        const int32_t length = 2 + Pick(14);
        for (int32_t i = 0; i < length; ++i) {
            switch (depth == 0 ? 0 : depth >= 9 ? 3 + Pick(6) : Pick(9)) {
            case 0:
            case 1:
            case 2: add(Pick(2) ? Push() : Value(), 1); break;
            case 3:
                if (depth >= 2)
                    add(Operation(), -1);
                else
                    add(Value(), 1);
                break;
            case 4: add(std::to_string(unary_[Pick(unary_.size())]), 0); break;
            case 5:
                if (depth >= 3 && Pick(4) == 0)
                    add(std::to_string(OpRationalPower), -2);
                else if (depth >= 2)
                    add(std::to_string(binary_[Pick(binary_.size())]), -1);
                else
                    add(std::to_string(OpNegate), 0);
                break;
            case 6:
                // A power by a number, whole ones the most.
                add("0 " + NumberText(Pick(3) ? 1 + Pick(9) : kNumbers[Pick(std::size(kNumbers))]), 1);
                add(std::to_string(OpPower), -1);
                break;
            case 7:
                // A multiply-add step of a nested polynomial.
                add(Slot() + ", " + std::to_string(OpMultiply) + ", 0 " + NumberText(kNumbers[Pick(std::size(kNumbers))]) +
                        ", " + std::to_string(OpAdd),
                    0);
                break;
            default: {
                int32_t which = Pick(4);
                if (which == 0)
                    add("4 " + std::to_string(Pick(2) ? SlotR : SlotZ), 0);
                else if (which == 1)
                    add("5 " + std::to_string(Pick(3)), 0);
                else if (which == 2 && depth >= 2)
                    add(std::to_string(OpSwap), 0);
                else if (depth >= 2)
                    add(std::to_string(OpDrop), -1);
                break;
            }
            }
        }
        while (depth > 1)
            add(Operation(), -1);
        add(std::to_string(OpEnd), 0);
        return text;
    }

private:
    // Powers of two among them, whose reciprocals are normal or not: a
    // division by one may be a multiplication.
    static constexpr double kNumbers[] = {0.5, -2.5, 3, 1e300, -1e-300, 0.0, -0.0, 7.25, 4, -0.25, 0x1p-1022, 0x1p1023};
    std::mt19937 random_;
    std::vector<int32_t> unary_;
    std::vector<int32_t> binary_;

    int32_t Pick(size_t n) { return static_cast<int32_t>(random_() % n); }
    std::string Slot()
    {
        constexpr int32_t kSlots[] = {SlotX, SlotX, SlotY, SlotR};
        return "1 " + std::to_string(kSlots[Pick(std::size(kSlots))]);
    }
    // One push: a number, a slot or a local.
    std::string Push()
    {
        switch (Pick(4)) {
        case 0: return "0 " + NumberText(kNumbers[Pick(std::size(kNumbers))]);
        case 1:
        case 2: return Slot();
        default: return "2 " + std::to_string(Pick(3));
        }
    }
    // Addition, subtraction (an added negation), multiplication, division.
    std::string Operation()
    {
        const std::string operations[] = {std::to_string(OpAdd), std::to_string(OpNegate) + ", " + std::to_string(OpAdd),
                                          std::to_string(OpMultiply), std::to_string(OpDivide)};
        return operations[Pick(4)];
    }
    // Code that pushes one value of the shapes the fusion takes: two slots
    // and an operation, the square, absolute value or square root of a
    // slot, the sum of two squares of slots and its square root.
    std::string Value()
    {
        const std::string functions[] = {std::to_string(OpSquare), std::to_string(OpAbs), std::to_string(OpSqrt)};
        switch (Pick(3)) {
        case 0: return Slot() + ", " + Slot() + ", " + Operation();
        case 1: return Slot() + ", " + functions[Pick(3)];
        default: {
            std::string squares = Slot() + ", 28, " + Slot() + ", 28, 12";
            return Pick(2) ? squares : squares + ", 23";
        }
        }
    }
};

// The generated instructions the random programs hold.
bool IsGenerated(int32_t op)
{
    constexpr int32_t kMoves[] = {OpPushNumber, OpLoadSlot, OpLoadLocal, OpStoreSlot, OpStoreLocal, OpSwap,
                                  OpDrop,       OpAdd,      OpMultiply,  OpDivide,    OpReal,       OpInf,
                                  OpSup,        OpConjugate, OpEnd};
    return std::find(std::begin(kMoves), std::end(kMoves), op) != std::end(kMoves) ||
           baseline::RealUnaryFunctionOf(op) || baseline::RealBinaryFunctionOf(op) ||
           baseline::RealTernaryFunctionOf(op);
}

// A frame of slots and locals for program runs: x and y, the rest of the
// slots and the locals values of their own.
struct SlotFrame {
    double slots[64];
    SlotFrame(double x, double y)
    {
        for (int32_t s = 0; s < 64; ++s)
            slots[s] = 0.375 * s - 2;
        slots[SlotX] = x;
        slots[SlotY] = y;
        slots[SlotR] = -0.0;
    }
};

TEST_F(PointRunAgreementTest, EveryInstructionKindMatchesInMachineCodeBitForBit)
{
    // First r op (x op' y) for each two operations, shapes the random
    // programs seldom make.
    const std::string operations[] = {"12", "20, 12", "14", "15"};
    std::vector<std::string> shapes;
    for (const std::string& outer : operations) {
        for (const std::string& inner : operations)
            shapes.push_back("1 7, 1 3, 1 4, " + inner + ", " + outer + ", 103");
    }
    // 1e+-300 and the values between: NaN, infinities, zeros, subnormals.
    const double values[] = {kRunNaN, kRunInf, -kRunInf, 0.0, -0.0, 1e300, -1e300, 1e-300, -1e-300, 5e-324, 0.5, -2.5, 3};
    RandomProgram programs(114);
    std::set<int32_t> compiled;
    int withMachineCode = 0;
    int deepStaysInterpreted = 0;
    for (int n = 0; n < 4000; ++n) {
        const std::string text = n < static_cast<int>(shapes.size()) ? shapes[n] : programs.Next();
        auto plain = ProgramOf(text);
        auto finished = ProgramOf(text);
        ASSERT_TRUE(plain && finished) << text;
        // A program the check refuses is reduced to its end; the
        // generator's own faults are not the runs'.
        if (!VerifyProgram(*plain))
            continue;
        FinishProgram(finished.get());
        if (finished->pointCode.count == 0)
            continue;
        if (!finished->machineRun) {
            deepStaysInterpreted += finished->maxStack > 14 ? 1 : 0;
        } else {
            ++withMachineCode;
            EXPECT_EQ(finished->realPointRuns[0], finished->machineRun);
            EXPECT_EQ(finished->realPointRuns[1], finished->machineRun);
            for (int32_t i = 0; i < finished->pointCode.count; ++i)
                compiled.insert(finished->pointCode[i].opcode);
        }
        const RealPointRun interpreted = baseline::RealPointRunOf(finished.get());
        for (int k = 0; k < 40; ++k) {
            std::mt19937_64 bits(static_cast<uint64_t>(n) * 64 + static_cast<uint64_t>(k));
            double x = k < 13 ? values[k] : k < 26 ? -values[k - 13] : std::bit_cast<double>(bits());
            double y = values[(k * 7 + n) % std::size(values)];
            SlotFrame reference(x, y);
            SlotFrame machine(x, y);
            SlotFrame interpreter(x, y);
            const double expected = plain->RunReal(reference.slots, nullptr);
            const double got = finished->realPointRuns[InterpreterBuildFlag](finished.get(), finished->pointCode.storage,
                                                                            machine.slots, nullptr, nullptr);
            const double fused =
                interpreted(finished.get(), finished->pointCode.storage, interpreter.slots, nullptr, nullptr);
            ASSERT_TRUE(SameBits(got, expected)) << text << " at " << x << ", " << y << ": " << got << " for "
                                                 << expected;
            ASSERT_TRUE(SameBits(fused, expected)) << text << " at " << x << ", " << y;
            for (int32_t s = 0; s < 64; ++s) {
                ASSERT_TRUE(SameBits(machine.slots[s], reference.slots[s])) << text << ": slot " << s;
                ASSERT_TRUE(SameBits(interpreter.slots[s], reference.slots[s])) << text << ": slot " << s;
            }
        }
    }
    if (!PointMachineCodeAvailable()) {
        EXPECT_EQ(withMachineCode, 0);
        GTEST_SKIP() << "no machine code can be made here (another processor, or no executable memory): "
                        "the interpreted runs agreed";
    }
    EXPECT_GT(withMachineCode, 3000);
    EXPECT_GT(deepStaysInterpreted, 0) << "no stack deeper than the registers was tried";
    // Every instruction kind of point code ran as machine code, but the
    // forms that read the constant table, which the formulas above cover.
    std::string missing;
    for (int32_t op = 0; op < kAllOpcodeCount; ++op) {
        bool expected = op >= kOpcodeCount ? !(op >= OpAddConstant && op <= OpDivideConstant) : IsGenerated(op);
        if (expected && !compiled.count(op))
            missing += std::to_string(op) + " ";
    }
    EXPECT_EQ(missing, "") << "instruction kinds never compiled";
}

// The executable memory of machine code goes with its program: when the
// program is destroyed, and when its code is dropped or made again.
TEST_F(PointRunAgreementTest, MachineCodeIsGivenBackWithItsProgram)
{
    if (!PointMachineCodeAvailable())
        GTEST_SKIP() << "no machine code can be made here (another processor, or no executable memory)";
    const size_t before = PointMachineCodeBytes();
    std::vector<std::unique_ptr<BytecodeProgram>> programs;
    for (int i = 0; i < 300; ++i) {
        programs.push_back(ProgramOf("1 3, 0 " + std::to_string(i) + ", 12, 1 4, 29, 14, 103"));
        FinishProgram(programs.back().get());
        ASSERT_NE(programs.back()->machineRun, nullptr);
    }
    EXPECT_GT(PointMachineCodeBytes(), before);
    // Finished again, its code is made anew and the old code given back.
    const size_t made = PointMachineCodeBytes();
    FinishProgram(programs[0].get());
    EXPECT_EQ(PointMachineCodeBytes(), made);
    programs[1]->MakeEndOnly();
    EXPECT_EQ(programs[1]->machineRun, nullptr);
    EXPECT_LT(PointMachineCodeBytes(), made);
    programs.clear();
    EXPECT_EQ(PointMachineCodeBytes(), before);
}

// Where the system refuses memory that is both written and run (a process
// that denies itself any, as hardened systems do), no machine code is
// made, and every formula evaluates as interpreted, with the same results.
// In a process of its own, which the refusal cannot outlive.
TEST_F(PointRunAgreementTest, WithoutExecutableMemoryFormulasStayInterpreted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr int kSetDenyWriteExecute = 65;  // PR_SET_MDWE
            constexpr unsigned long kRefuseExecutableGain = 1;
            if (prctl(kSetDenyWriteExecute, kRefuseExecutableGain, 0L, 0L, 0L) != 0)
                std::exit(0);  // an older kernel: nothing to see
            const auto points = Points(3);
            int faults = PointMachineCodeAvailable() ? 1 : 0;
            for (const char* text : kTypical) {
                CompiledFormula compiled(ReadFormula(text), &doc);
                CompileFormula(&compiled);
                faults += compiled.pointProgram->machineRun != nullptr ? 1 : 0;
                faults += Disagreements(&compiled, text, points);
            }
            std::exit(faults == 0 && PointMachineCodeBytes() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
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
