/*
 * Tests the complex bytecode interpreter on programs built from text by ProgramOf, run over a
 * ComplexFrame of 64 slots that all start at NaN + NaN i. Most cases go through RunComplexTable,
 * which runs each program on a fresh frame and compares the result with Same, where NaN parts
 * match. The tests cover opcode results, relations and branches, and the early end on an undefined
 * top value, including its effect on a later program that shares the frame. They also cover row
 * aggregates, bounded loops, branch labels, stop requests, the fallback to the value-stack budget,
 * bit-identical results from the baseline and x86-64-v3 builds, and calls of user functions.
 */
#include "evaluation/InterpretComplex.h"

#include "CoreUtilities/ThreadLocks.h"
#include "CoreUtilities/ThreadStorage.h"
#include "evaluation/BytecodeProgram.h"
#include "evaluation/InterpreterBuild.h"
#include "evaluation/RunControl.h"
#include "numerics/ComplexLibrary.h"
#include "numerics/TextIdentity.h"
#include "support/BudgetRefusal.h"
#include "support/CompilerFixture.h"
#include "support/ProgramText.h"
#include "support/SmallStack.h"
#include "support/SpecialDoubles.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// NaN in both parts. It is the reference for every undefined result and the fill of every fresh
// frame.
constexpr ComplexValue kUndefined{kNaN, kNaN};

struct ComplexFrame {
    ComplexValue slots[64];
    ComplexFrame() { std::fill(std::begin(slots), std::end(slots), kUndefined); }
};

ComplexValue RunComplexProgram(const BytecodeProgram& program, ComplexFrame& frame)
{
    // Every run in this file passes nullptr as the second argument.
    return program.RunComplex(frame.slots, nullptr);
}

ComplexValue RunComplexText(const std::string& text, bool hasBranches = false)
{
    auto program = ProgramOf(text);
    // hasBranches decides whether an undefined top value ends the run at once, as
    // UndefinedTopEndsTheRunUnlessTheProgramBranches shows.
    program->hasBranches = hasBranches ? 1 : 0;
    ComplexFrame frame;
    // Each call gets a fresh frame, so table cases never see each other's stores.
    return RunComplexProgram(*program, frame);
}

// Both parts equal, NaN matching NaN.
bool Same(ComplexValue a, ComplexValue b)
{
    // NaN never equals NaN under ==, so the isnan test lets an expected undefined part match. +0
    // and -0 still count as equal here.
    auto same = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
    return same(a.re, b.re) && same(a.im, b.im);
}

struct ComplexCase {
    const char* what;
    std::string code;
    ComplexValue expected;
};

void RunComplexTable(std::initializer_list<ComplexCase> cases)
{
    for (const ComplexCase& c : cases) {
        // Table cases use the default of RunComplexText, which is a program without branches.
        ComplexValue result = RunComplexText(c.code);
        EXPECT_TRUE(Same(result, c.expected)) << c.what << ": got " << result.re << " + " << result.im << "i, want "
                                              << c.expected.re << " + " << c.expected.im << "i";
    }
}

// 3 + 4i

TEST(InterpretComplex, OpcodesOnComplexValues)
{
    // Expectations follow the case texts. For example, |3 + 4i| = sqrt(9 + 16) = 5, and (-8)^(1/3)
    // must be -2, not the principal complex root 1 + 1.732i. The Bessel case takes its expected
    // value from ComplexBesselJ itself, so it checks the operand order rather than the numbers.
    RunComplexTable({
        {"empty program", "103", kUndefined},
        {"i times i is exactly -1", "76, 76, 14, 103", {-1, 0}},
        {"sqrt(-4)", "0 -4, 23, 103", {0, 2}},
        {"Re(3 + 4i)", "0 3, 0 4, 76, 14, 12, 70, 103", {3, 0}},
        {"Im(3 + 4i)", "0 3, 0 4, 76, 14, 12, 71, 103", {4, 0}},
        {"arg(-1)", "0 -1, 74, 103", {kPi, 0}},
        {"conjugate of 3 + 4i", "0 3, 0 4, 76, 14, 12, 75, 103", {3, -4}},
        {"|3 + 4i|", "0 3, 0 4, 76, 14, 12, 21, 103", {5, 0}},
        {"minus", "0 3, 0 4, 76, 14, 12, 20, 103", {-3, -4}},
        {"below / top order", "0 7, 0 2, 15, 103", {3.5, 0}},
        {"angle of (below, top)", "0 0, 0 -1, 17, 103", {3 * kPi / 2, 0}},
        {"angle of a non-real point", "76, 0 1, 17, 103", kUndefined},
        {"Bessel: x beneath, order on top", "0 1, 0 0, 65, 103", ComplexBesselJ({0, 0}, {1, 0})},
        {"clamp", "0 5, 0 0, 0 3, 80, 103", {3, 0}},
        {"min(1, i)", "0 1, 76, 78, 103", kUndefined},
        {"max(2, 3)", "0 2, 0 3, 79, 103", {3, 0}},
        {"acot 0 is pi/2, as in real arithmetic", "0 0, 38, 103", {1.5707963267948966, 0}},
        {"(-8)^(1/3) is the real root, as in real arithmetic", "0 -8, 0 1, 0 3, 64, 103", {-2, 0}},
        {"interval keeps its upper end", "0 1, 0 4, 19, 103", {4, 0}},
        {"exchange and drop", "0 1, 0 2, 6, 7, 103", {2, 0}},
        {"82 ends the run undefined", "0 1, 82, 0 2, 103", kUndefined},
    });
}

// Finishing a program with an opcode outside the set makes it end undefined.
TEST(InterpretComplex, AnOpcodeOutsideTheSetEndsUndefined)
{
    auto program = ProgramOf("0 5, 103");
    Instruction unknown{};
    unknown.opcode = 250;
    // Index 1 puts the unknown instruction right after the first instruction, ahead of the end, so
    // FinishProgram runs again on the changed program.
    program->InsertInstruction(1, unknown);
    FinishProgram(program.get());
    ComplexFrame frame;
    // Only the real part is checked for NaN.
    EXPECT_TRUE(std::isnan(RunComplexProgram(*program, frame).re));
}

TEST(InterpretComplex, RelationsLogicAndBranches)
{
    // A non-real operand makes an ordering relation false rather than undefined, unlike min(1, i)
    // in the opcode table.
    RunComplexTable({
        {"x < i is false, not undefined", "0 1, 76, 53 2, 103", {0, 0}},
        {"1 < 2 < 3", "0 1, 0 2, 0 3, 53 3, 103", {1, 0}},
        {"1 < 3 < 2", "0 1, 0 3, 0 2, 53 3, 103", {0, 0}},
        {"i = i compares both parts", "76, 76, 57 2, 103", {1, 0}},
        {"1 != i != 1", "0 1, 76, 0 1, 59 3, 103", {1, 0}},
        {"Not 2", "0 2, 63, 103", {1, 0}},
        {"1 And 2", "0 1, 0 2, 61, 103", {0, 0}},
        {"if true", "0 7, 0 1, 68, 103", {7, 0}},
        {"if whose condition is 2", "0 7, 0 2, 68, 103", kUndefined},
        {"piecewise: the second pair holds", "0 0, 0 10, 0 1, 0 20, 0 1, 0 30, 69 3, 103",
         {20, 0}},
        {"piecewise: no condition is 1", "0 0, 0 10, 0 0, 0 20, 69 2, 103", kUndefined},
        {"piecewise: a condition i is not 0", "76, 0 10, 0 0, 0 20, 69 2, 103", {10, 0}},
    });
    // TextIdentityOf maps a text to a number, so texts travel as real constants. A text compared
    // with i is undefined, not false.
    std::string apple = "0 " + NumberText(TextIdentityOf(u"apple"));
    std::string pear = "0 " + NumberText(TextIdentityOf(u"pear"));
    RunComplexTable({
        {"equal texts", apple + ", " + apple + ", 58, 103", {1, 0}},
        {"a text and i", apple + ", 76, 58, 103", kUndefined},
        {"different texts", apple + ", " + pear + ", 60, 103", {1, 0}},
    });
}

TEST(InterpretComplex, UndefinedTopEndsTheRunUnlessTheProgramBranches)
{
    // 1/0 beneath a defined value: the drop would bring 1 back.
    const char* code = "0 1, 0 1, 0 0, 15, 7, 0 5, 12, 103";
    EXPECT_TRUE(Same(RunComplexText(code, false), kUndefined));
    // With branches the run goes on: the drop brings back 1, and adding 5 gives 6.
    EXPECT_TRUE(Same(RunComplexText(code, true), {6, 0}));

    // An undefined value with nothing beneath it does not end the run.
    EXPECT_TRUE(Same(RunComplexText("82, 103", true), kUndefined));
    // Without the early end the relation would turn 1/0 into a truth value.
    EXPECT_TRUE(Same(RunComplexText("0 1, 0 0, 15, 0 1, 53 2, 103"), kUndefined));
    // With branches, 1/0 reaches the relation and comes back as false (0) rather than undefined.
    EXPECT_TRUE(Same(RunComplexText("0 1, 0 0, 15, 0 1, 53 2, 103", true), {0, 0}));
}

TEST(InterpretComplex, AnEarlyEndLeavesNoStaleSlotForTheNextProgramOfTheBatch)
{
    // The first program stores 1/x as a shared subexpression (local 0) and
    // r in slot 7; the second reads both.
    auto first = ProgramOf("0 1, 1 3, 15, 5 0, 1 3, 1 4, 18, 4 7, 12, 103");
    auto second = ProgramOf("2 0, 1 7, 12, 103");
    ComplexFrame frame;
    frame.slots[3] = {1, 0};
    frame.slots[4] = {0, 0};
    // At x = 1 and y = 0 both programs give 2, the second one by reading the stored local and slot
    // 7.
    EXPECT_TRUE(Same(RunComplexProgram(*first, frame), {2, 0}));
    EXPECT_TRUE(Same(RunComplexProgram(*second, frame), {2, 0}));
    // At x = 0 the first ends at 1/0; the second must not see x = 1's values.
    frame.slots[3] = {0, 0};
    EXPECT_TRUE(Same(RunComplexProgram(*first, frame), kUndefined));
    EXPECT_TRUE(Same(RunComplexProgram(*second, frame), kUndefined));
    // Slot 7 is cleared to undefined rather than left holding the 2 from the run at x = 1.
    EXPECT_TRUE(Same(frame.slots[7], kUndefined));

    // 82 ends a run the same way.
    auto failing = ProgramOf("82, 0 3, 4 7, 103");
    // A defined 9 is set first, to show that the early end clears the slot even though the failing
    // program never reaches its store.
    frame.slots[7] = {9, 0};
    RunComplexProgram(*failing, frame);
    EXPECT_TRUE(Same(frame.slots[7], kUndefined));
}

// Row aggregates over five rows whose value is the row number, with row 3
// undefined: (k - 3) / (k - 3) * k.

TEST(InterpretComplex, RowAggregatesSkipUndefinedValuesInsteadOfEndingTheRun)
{
    struct AggregateCase {
        const char* what;
        const char* code;
        ComplexValue expected;
    };
    // Rows k = 1..5 with row 3 skipped give Sum 1 + 2 + 4 + 5 = 12, Count 4, Mean 12 / 4 = 3, min
    // 1 and max 5. With weight 2 the expected Count doubles to 8 while Sum stays 12.
    const AggregateCase cases[] = {
        {"Sum", "100 0 4, 90 0, 95 0, 2 0, 0 -3, 12, 2 0, 0 -3, 12, 15, 2 0, 14, 98, 91 0, 94, 6, 7, 103", {12, 0}},
        {"Count", "100 0 4, 90 0, 95 0, 2 0, 0 -3, 12, 2 0, 0 -3, 12, 15, 2 0, 14, 98, 91 0, 94, 7, 103", {4, 0}},
        {"Mean", "100 0 4, 90 0, 95 0, 2 0, 0 -3, 12, 2 0, 0 -3, 12, 15, 2 0, 14, 98, 91 0, 94, 6, 15, 103", {3, 0}},
        {"min", "101 0 4, 90 0, 95 0, 2 0, 0 -3, 12, 2 0, 0 -3, 12, 15, 2 0, 14, 99, 91 0, 94, 6, 7, 103", {1, 0}},
        {"max", "101 0 4, 90 0, 95 0, 2 0, 0 -3, 12, 2 0, 0 -3, 12, 15, 2 0, 14, 99, 91 0, 94, 7, 103", {5, 0}},
        // Weighted steps take every row whose weight is defined and not 0,
        // and count the weight.
        {"weighted Sum",
         "100 0 4, 90 0, 95 0, 2 0, 0 -3, 12, 2 0, 0 -3, 12, 15, 2 0, 14, 0 2, 96, 91 0, 94, 6, 7, 103",
         {12, 0}},
        {"weighted Count",
         "100 0 4, 90 0, 95 0, 2 0, 0 -3, 12, 2 0, 0 -3, 12, 15, 2 0, 14, 0 2, 96, 91 0, 94, 7, 103",
         {8, 0}},
        {"weighted max, weight 0",
         "101 0 4, 90 0, 95 0, 2 0, 0 -3, 12, 2 0, 0 -3, 12, 15, 2 0, 14, 0 0, 97, 91 0, 94, 7, 103",
         kUndefined},
        // The first value is taken as it is; a non-real one makes the next
        // step's running min and max undefined.
        {"max of i and 2i",
         "101 0 1, 90 0, 95 0, 2 0, 76, 14, 99, 91 0, 94, 7, 103",
         kUndefined},
        // The undefined value after the aggregate still ends the run.
        {"undefined after the aggregate",
         "101 0 4, 90 0, 95 0, 2 0, 0 -3, 12, 2 0, 0 -3, 12, 15, 2 0, 14, 0 0, 97, 91 0, 94, 7, 0 1, 53 2, 103",
         kUndefined},
    };
    // These programs run without branches, so the last case shows that skipping inside the
    // aggregate does not keep a later undefined value from ending the run.
    for (const AggregateCase& c : cases) {
        ComplexValue result = RunComplexText(c.code);
        EXPECT_TRUE(Same(result, c.expected)) << c.what << ": got " << result.re << " + " << result.im << "i";
    }
}

// Sum over k from start x to limit y of k, in the loop layout the compiler
// emits (local slot 0 the counter, 1 the limit, 2 the start), with or without
// the guard 92.
std::unique_ptr<BytecodeProgram> ComplexSumLoop(bool guarded)
{
    if (guarded)
        return ProgramOf("0 0, 1 3, 5 2, 89 0, 1 4, 89 1, 90 0, 2 0, 92 0, 12, 91 0, 103");
    // This text differs from the guarded one only by the missing "92 0".
    return ProgramOf("0 0, 1 3, 5 2, 89 0, 1 4, 89 1, 90 0, 2 0, 12, 91 0, 103");
}

TEST(InterpretComplex, LoopsCompareRealPartsAndGuardsRefuseNonRealCounters)
{
    struct LoopCase {
        const char* what;
        ComplexValue start, limit;
        bool guarded;
        ComplexValue expected;
    };
    // 1..3 gives 6. A start above the limit gives the empty sum 0. 1..100001 gives 100001 · 100002
    // / 2 = 5,000,150,001, while one step more is undefined. Doubles near 1e17 are 16 apart, so
    // adding 1 leaves the counter unchanged.
    const LoopCase cases[] = {
        {"1 .. 3", {1, 0}, {3, 0}, true, {6, 0}},
        {"empty", {3, 0}, {1, 0}, true, {0, 0}},
        {"exactly 100,000 steps left", {1, 0}, {100001, 0}, true, {100001.0 * 100002 / 2, 0}},
        {"one more", {1, 0}, {100002, 0}, true, kUndefined},
        {"undefined limit", {1, 0}, kUndefined, true, kUndefined},
        {"a counter too large to count by 1", {1e17, 0}, {1e17 + 2000, 0}, true, kUndefined},
        // The test reads real parts only: a limit of 3 + i counts to 3.
        {"limit 3 + i, unguarded", {1, 0}, {3, 1}, false, {6, 0}},
        // A non-real start fails the guard at the first step.
        {"start 1 + i, guarded", {1, 1}, {3, 0}, true, kUndefined},
    };
    for (const LoopCase& c : cases) {
        auto program = ComplexSumLoop(c.guarded);
        ComplexFrame frame;
        frame.slots[3] = c.start;
        frame.slots[4] = c.limit;
        ComplexValue result = RunComplexProgram(*program, frame);
        EXPECT_TRUE(Same(result, c.expected)) << c.what << ": got " << result.re << " + " << result.im << "i";
    }
}

TEST(InterpretComplex, BranchLabelsSkipThePairsAfterTheChosenOne)
{
    // Two pairs with labels; the second pair's value ends the run if it runs.
    auto branch = [](const char* firstCondition, const char* secondValue) {
        auto program = ProgramOf(std::string(firstCondition) + ", 87 0 0, 0 10, 88 0 1, 86 0 0, 0 1, 87 0 1, " +
                                 secondValue + ", 88 0 1, 86 0 1, 69 2, 0 100, 12, 103");
        program->hasBranches = 1;
        return program;
    };
    // One frame is shared by all three runs.
    ComplexFrame frame;
    // A first condition of 1 picks the first pair, so the 82 in the second pair never runs, and 10
    // + 100 = 110.
    EXPECT_TRUE(Same(RunComplexProgram(*branch("0 1", "82"), frame), {110, 0}));
    // A first condition of 0 falls to the second pair, giving 20 + 100 = 120.
    EXPECT_TRUE(Same(RunComplexProgram(*branch("0 0", "0 20"), frame), {120, 0}));
    // A label that is never found ends the run.
    auto lost = ProgramOf("0 0, 87 5 5, 0 1, 103");
    EXPECT_TRUE(Same(RunComplexProgram(*lost, frame), kUndefined));
}

// A loop polls the stop at its test (straight-line code ends anyway).
TEST(InterpretComplex, RaisedStopRequestEndsALoopAtItsTest)
{
    auto program = ProgramOf("0 0, 0 1, 5 2, 89 0, 0 100, 89 1, 90 0, 2 0, 92 0, 12, 91 0, 103");
    ComplexFrame frame;
    program->stopRequested = 1;
    // The flag lives on the program, so clearing it lets the same program finish 1 + ... + 100 =
    // 5050.
    EXPECT_FALSE(Same(RunComplexProgram(*program, frame), {5050, 0}));
    program->stopRequested = 0;
    EXPECT_TRUE(Same(RunComplexProgram(*program, frame), {5050, 0}));

    // DocumentTaskAbort is global, and it changes the result only on a thread marked by
    // MarkDocumentTaskThread, as the next two runs show.
    DocumentTaskAbort.store(1);
    EXPECT_TRUE(Same(RunComplexProgram(*program, frame), {5050, 0}));  // this is no document-task thread
    ComplexValue onTaskThread{};
    std::thread([&] {
        MarkDocumentTaskThread();
        // The thread uses its own frame rather than sharing one with the main thread.
        ComplexFrame own;
        onTaskThread = RunComplexProgram(*program, own);
    }).join();
    // The flag is lowered before the check, so later tests start with it down whatever the
    // outcome.
    DocumentTaskAbort.store(0);
    EXPECT_FALSE(Same(onTaskThread, {5050, 0}));
}

TEST(InterpretComplex, ValueStackFallsBackToTheBudgetAndThenToUndefined)
{
    // 20,000 cells of 16 bytes do not fit beside the 64 KiB reserve of a
    // 256 KiB thread.
    auto program = ProgramOf("0 1, 0 2, 12, 4 7, 103", 20000);
    ComplexValue fromBudget{};
    ComplexValue refused{};
    ComplexValue slotAfterRefusal{};
    OnSmallStack(256 * 1024, [&] {
        ComplexFrame frame;
        fromBudget = RunComplexProgram(*program, frame);
        // While the BudgetRefusal lives the budget is refused, so the run ends undefined. Slot 7
        // also reads undefined, although the same frame just came from a successful run.
        BudgetRefusal refusal;
        refused = RunComplexProgram(*program, frame);
        slotAfterRefusal = frame.slots[7];
    });
    EXPECT_TRUE(Same(fromBudget, {3, 0}));
    EXPECT_TRUE(Same(refused, kUndefined));
    EXPECT_TRUE(Same(slotAfterRefusal, kUndefined));
}

TEST(InterpretComplex, BothBuildsGiveIdenticalResults)
{
    // Processors without the x86-64-v3 features skip this test rather than run code they cannot
    // execute.
    if (!CanRunV3Build())
        GTEST_SKIP() << "this processor cannot run the x86-64-v3 build";
    std::vector<std::unique_ptr<BytecodeProgram>> programs;
    // Opcodes 20 to 52 and the next set run on slot 3 alone. The following set gets two pushed
    // operands, and the last three programs add relation and power forms with their extra
    // operands.
    for (int32_t opcode = 20; opcode <= 52; ++opcode)
        programs.push_back(ProgramOf("1 3, " + std::to_string(opcode) + ", 103"));
    for (int32_t opcode : {63, 66, 67, 70, 71, 74, 75})
        programs.push_back(ProgramOf("1 3, " + std::to_string(opcode) + ", 103"));
    for (int32_t opcode : {12, 14, 15, 16, 17, 18, 61, 65, 77, 78, 79, 81})
        programs.push_back(ProgramOf("1 3, 1 4, " + std::to_string(opcode) + ", 103"));
    programs.push_back(ProgramOf("1 3, 1 4, 53 2, 103"));
    programs.push_back(ProgramOf("1 3, 1 4, 57 2, 103"));
    programs.push_back(ProgramOf("1 3, 1 4, 0 3, 64, 103"));

    // Nine inputs, including negatives, zero, non-real values and NaN, give 9 × 9 = 81 frames per
    // program.
    const ComplexValue zs[] = {{-7.5, 0}, {-1, 0}, {0, 0}, {0.5, 0}, {2, 0}, {0, 1}, {1.5, -2}, {-3, 0.25}, {kNaN, 0}};
    for (size_t p = 0; p < programs.size(); ++p) {
        for (ComplexValue x : zs) {
            for (ComplexValue y : zs) {
                ComplexFrame frame;
                frame.slots[3] = x;
                frame.slots[4] = y;
                // Each build gets its own RunControl over the program's stop flag, so the two runs
                // share no control state.
                RunControl base{&programs[p]->stopRequested, false};
                RunControl wide{&programs[p]->stopRequested, false};
                ComplexValue a = baseline::InterpretComplex(programs[p].get(), frame.slots, nullptr, base);
                ComplexValue b = v3::InterpretComplex(programs[p].get(), frame.slots, nullptr, wide);
                // bit_cast compares the raw bits, so signed zeros and NaN bit patterns must match
                // too, which == would not check.
                EXPECT_TRUE(std::bit_cast<uint64_t>(a.re) == std::bit_cast<uint64_t>(b.re) &&
                            std::bit_cast<uint64_t>(a.im) == std::bit_cast<uint64_t>(b.im))
                    << "program " << p << " at x = " << x.re << " + " << x.im << "i";
            }
        }
    }
}

class InterpretComplexCalls : public CompilerTest {};

TEST_F(InterpretComplexCalls, UserFunctionsComputeWithComplexArguments)
{
    AddUserFunction("(= (function f x) (* ?0 ?0))");
    AddUserFunction("(= (function g (, a b)) (+ ?0 (minus ?1)))");
    // The factorial by recursion stops where its branch does; an endless
    // recursion stops short of the stack's end.
    AddUserFunction("(= (function h n) (branch (if 1 (= ?0 0)) (* ?0 (function h (+ ?0 (minus 1))))))");
    AddUserFunction("(= (function e x) (+ (function e ?0) 1))");
    doc.CompileUserFunctions();
    // h(5) = 5! = 120 ends through its branch. e calls itself without end, and that run is
    // expected to stop undefined.
    const ComplexCase cases[] = {
        {"f(i)", "76, 85 1 0, 103", {-1, 0}},
        {"g(5, 2i)", "0 5, 0 2, 76, 14, 85 2 1, 103", {5, -2}},
        {"a missing function", "0 1, 85 1 7, 103", kUndefined},
        {"a call with the wrong argument count", "0 1, 85 1 1, 103", kUndefined},
        {"h(5)", "0 5, 85 1 2, 103", {120, 0}},
        {"e(1)", "0 1, 85 1 3, 103", kUndefined},
    };
    for (const ComplexCase& c : cases) {
        auto program = ProgramOf(c.code);
        // Each program is pointed at the fixture's doc, where the user functions were compiled.
        program->doc = &doc;
        ComplexFrame frame;
        ComplexValue result = RunComplexProgram(*program, frame);
        EXPECT_TRUE(Same(result, c.expected)) << c.what << ": got " << result.re << " + " << result.im << "i";
    }
}

}  // namespace
