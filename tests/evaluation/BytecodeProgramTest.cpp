/*
 * Tests BytecodeProgram through its text form. Assemble reads comma-separated instructions, each
 * an opcode number with optional operands, and Disassemble writes them back, so expectations are
 * plain strings. The checks cover round trips, refusal of bad text and the static stack maximum
 * from ComputeMaxStack. They also cover pairing of loop tests (90) with loop ends (91) by
 * ResolveLoopJumps, and insertion that shifts later code. Appends inside a BudgetRefusal scope
 * fail and set the error flag, and end-only programs need no memory. VerifyProgram must refuse bad
 * code, which FinishProgram then cuts down to the lone end 103.
 */
#include "evaluation/BytecodeProgram.h"
#include "support/BudgetRefusal.h"
#include "support/Disassembler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Assembly failure is reported but the disassembly is still returned, so a bad text also fails the
// comparison.
std::string Roundtrip(const char* text)
{
    BytecodeProgram program;
    EXPECT_TRUE(Assemble(text, program)) << text;
    return Disassemble(program);
}

// Assemble does not fill maxStack; ComputeMaxStack must be called before it is read.
int32_t MaxStackOf(const char* text)
{
    BytecodeProgram program;
    EXPECT_TRUE(Assemble(text, program)) << text;
    program.ComputeMaxStack();
    return program.maxStack;
}

// Loop tests and ends carry no resolved distance until ResolveLoopJumps runs.
std::string Resolved(const char* text)
{
    BytecodeProgram program;
    EXPECT_TRUE(Assemble(text, program)) << text;
    ResolveLoopJumps(&program);
    return Disassemble(program);
}

}  // namespace

TEST(BytecodeProgramTest, InstructionsAreSixteenBytes)
{
    // The size is fixed at 16 bytes.
    EXPECT_EQ(sizeof(Instruction), 16u);
}

TEST(BytecodeProgramTest, ProgramTextReadsBackAsWritten)
{
    // Includes doubles with many digits, inf and nan, which must print back exactly.
    const char* texts[] = {
        "103",
        "0 2.5, 103",
        "1 3, 29, 5 0, 2 0, 12, 103",
        "0 3.141592653589793, 0 -0.017453292519943295, 0 inf, 0 nan, 103",
        "85 2 7, 86 0 1, 90 3 4, 91 3 4, 100 0 9, 103",
        "53 3, 69 2, 83 300, 84 301, 103",
    };
    for (const char* text : texts)
        EXPECT_EQ(Roundtrip(text), text);
}

TEST(BytecodeProgramTest, BadProgramTextIsRefusedAndAddsNothing)
{
    // Each text is refused, and the program keeps zero instructions, so a failed parse leaves no
    // partial code.
    const char* texts[] = {"104", "-1", "1", "0 x", "1 3 29", "12; 103", "1 3,, 103"};
    for (const char* text : texts) {
        BytecodeProgram program;
        EXPECT_FALSE(Assemble(text, program)) << text;
        EXPECT_EQ(program.Count(), 0) << text;
    }
}

// Code after an 82 or a 103 is still counted, since a branch may jump past them.
TEST(BytecodeProgramTest, MaxStackIsTheHighestStaticDepthPlusOne)
{
    struct Case {
        const char* code;
        int32_t maxStack;
    } cases[] = {
        {"103", 2},                                   // depth never above the start of 1
        {"0 0, 0 0, 12, 103", 3},
        {"1 3, 28, 11 0, 1 3, 14, 12, 103", 4},
        {"0 1, 0 2, 0 3, 0 4, 53 4, 103", 5},         // a chain takes 1 - n
        {"0 1, 0 2, 0 3, 0 4, 53 4, 0 1, 0 1, 12, 12, 103", 5},
        {"0 1, 0 1, 0 0, 0 2, 69 2, 0 1, 0 1, 0 1, 103", 5},  // 1 - 2n after a branch
        {"0 1, 0 2, 0 3, 85 3 0, 0 1, 0 1, 0 1, 103", 5},      // 1 - n after a call
        {"0 1, 0 2, 82, 0 1, 0 1, 0 1, 103", 6},      // a branch may jump past an 82
        {"0 1, 103, 0 1, 0 1, 0 1", 2},               // so does 103
        {"0 0, 100 1 9, 90 1, 95 1, 3 300, 98, 91 1, 94, 6, 7, 103", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaxStackOf(c.code), c.maxStack) << c.code;
}

// The resolved second operand is the distance from a test to its end. In the first case, 90 is at
// index 6 and 91 at index 10, giving 4. When loops nest, 90 0 at 0 pairs with 91 0 at 4, and 90 3
// at 1 with 91 3 at 3.
TEST(BytecodeProgramTest, LoopJumpsPairEachTestWithTheFirstFollowingEndOfItsSlot)
{
    struct Case {
        const char* code;
        const char* resolved;
    } cases[] = {
        // One loop: the test jumps past the end, the end back to the test.
        {"0 0, 0 1, 5 2, 89 0, 0 3, 89 1, 90 0, 2 0, 92 0, 12, 91 0, 103",
         "0 0, 0 1, 5 2, 89 0, 0 3, 89 1, 90 0 4, 2 0, 92 0, 12, 91 0 4, 103"},
        // Nested loops over slots 0 and 3.
        {"90 0, 90 3, 2 3, 91 3, 91 0, 103", "90 0 4, 90 3 2, 2 3, 91 3 2, 91 0 4, 103"},
        // Sequential loops sharing one slot: each test finds its own end.
        {"90 0, 13, 91 0, 90 0, 13, 13, 91 0, 103", "90 0 2, 13, 91 0 2, 90 0 3, 13, 13, 91 0 3, 103"},
        // A test without an end keeps its distance.
        {"90 5 7, 91 4, 103", "90 5 7, 91 4 0, 103"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resolved(c.code), c.resolved) << c.code;
}

// Positions count the current instructions, and the new one goes before the instruction already
// there. The store at 2 lands before "2 0", and the nop at 0 then shifts everything.
TEST(BytecodeProgramTest, InsertedInstructionsShiftTheRestOfTheCode)
{
    BytecodeProgram program;
    ASSERT_TRUE(Assemble("1 3, 29, 2 0, 12, 103", program));
    Instruction store{};
    store.opcode = OpStoreLocal;
    store.arg.a = 0;
    ASSERT_TRUE(program.InsertInstruction(2, store));
    Instruction first{};
    first.opcode = OpNop;
    ASSERT_TRUE(program.InsertInstruction(0, first));
    EXPECT_EQ(Disassemble(program), "13, 1 3, 29, 5 0, 2 0, 12, 103");
    // The program now holds 7 instructions, so position 8 is refused and the error flag is set.
    EXPECT_FALSE(program.InsertInstruction(8, first));
    EXPECT_EQ(program.error, 1);
}

// The positions refer to the code before insertion and must not decrease.
TEST(BytecodeProgramTest, InstructionsInsertedTogetherGoBeforeTheCodeAtTheirPositions)
{
    auto store = [](int32_t slot) {
        Instruction word{};
        word.opcode = OpStoreLocal;
        word.arg.a = slot;
        return word;
    };
    // In the room the code was made with, and into a block of their own for
    // code that has no room left: the same code either way.
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room ? "in the code's room" : "in a block of their own");
        BytecodeProgram program;
        ASSERT_TRUE(Assemble("1 3, 29, 2 0, 12, 103", program));
        if (room)
            ASSERT_TRUE(program.instructions.Reserve(program.instructions.count + 4));
        else
            program.instructions.ShrinkToCount();
        const Instruction* before = program.instructions.storage;
        // Two at one position keep their order; the last goes before the end.
        const int32_t positions[] = {0, 2, 2, 4};
        const Instruction words[] = {store(0), store(1), store(2), store(3)};
        ASSERT_TRUE(program.InsertInstructions(positions, words, 4));
        EXPECT_EQ(program.instructions.storage == before, room);
        EXPECT_EQ(Disassemble(program), "5 0, 1 3, 29, 5 1, 5 2, 2 0, 12, 5 3, 103");
        // Out of order or past the end: refused, the code as it was.
        const int32_t unordered[] = {3, 1};
        EXPECT_FALSE(program.InsertInstructions(unordered, words, 2));
        // The code now has 9 instructions, so 10 is past the end.
        const int32_t past[] = {10};
        EXPECT_FALSE(program.InsertInstructions(past, words, 1));
        EXPECT_EQ(program.error, 1);
        EXPECT_EQ(Disassemble(program), "5 0, 1 3, 29, 5 1, 5 2, 2 0, 12, 5 3, 103");
    }
}

// Each emit answers 1 while allocation is refused, and nothing is appended.
TEST(BytecodeProgramTest, RefusedAppendsAnswerOneAndSetTheErrorFlag)
{
    BytecodeProgram program;
    {
        BudgetRefusal refusal;
        EXPECT_EQ(program.Emit(OpAdd), 1);
        EXPECT_EQ(program.EmitInt(OpLoadSlot, 3), 1);
        EXPECT_EQ(program.EmitPointer(OpCallUser, 1, 0), 1);
        EXPECT_EQ(program.EmitConstant(2.0), 1);
    }
    EXPECT_EQ(program.error, 1);
    EXPECT_EQ(program.Count(), 0);
    // Once the refusal scope ends, an emit answers 0 and appends, even though the error flag was
    // set earlier.
    EXPECT_EQ(program.EmitConstant(2.0), 0);
    EXPECT_EQ(Disassemble(program), "0 2");
}

// MakeEndOnly leaves just the end 103, with or without memory.
TEST(BytecodeProgramTest, EndOnlyProgramNeedsNoMemory)
{
    BytecodeProgram kept;
    ASSERT_TRUE(Assemble("0 1, 0 2, 12, 103", kept));
    BytecodeProgram empty;
    {
        BudgetRefusal refusal;
        // The block of the first program comes back and serves the end.
        kept.MakeEndOnly();
        // Nothing was ever allocated for the second: it shares the static end.
        empty.MakeEndOnly();
        // The shared static end cannot grow, so emitting and inserting into it are refused.
        // ResolveLoopJumps must tolerate it.
        EXPECT_EQ(empty.EmitConstant(1.0), 1);
        Instruction nop{};
        nop.opcode = OpNop;
        EXPECT_FALSE(empty.InsertInstruction(0, nop));
        ResolveLoopJumps(&empty);
    }
    EXPECT_EQ(Disassemble(kept), "103");
    EXPECT_EQ(Disassemble(empty), "103");
    empty.ComputeMaxStack();
    // The same maximum as any program that is only "103".
    EXPECT_EQ(empty.maxStack, 2);
}

namespace {

// Each case is prepared in order: ComputeMaxStack, then ResolveLoopJumps, then VerifyProgram. The
// verifier checks the recorded maximum and the loop distances, so both must be in place first.
TEST(BytecodeProgramTest, TheVerifierRefusesProgramsThatCouldLeaveTheirStack)
{
    struct Case {
        const char* what;
        const char* code;
        bool valid;
    } cases[] = {
        {"x + 1", "1 3, 0 1, 12, 103", true},
        {"mod(x): the missing operand is the undefined value beneath", "1 3, 77, 103", true},
        {"clamp(x)", "1 3, 80, 103", false},
        {"mod(mod(x))", "1 3, 77, 77, 103", false},
        {"1 = mod(mod(i + x))", "0 1, 76, 1 3, 12, 77, 77, 57 2, 103", false},
        {"no end", "0 1, 0 2, 12", false},
        {"a fixed slot past 11", "1 12, 103", false},
        {"a chain of no operands", "0 1, 53 0, 103", false},
        {"sum of k = 1 to 3 of x", "0 0, 0 1, 5 2, 89 0, 0 3, 89 1, 90 0, 1 3, 92 0, 12, 91 0, 103", true},
        {"a sum whose body leaves two values",
         "0 0, 0 1, 5 2, 89 0, 0 3, 89 1, 90 0, 1 3, 0 1, 92 0, 12, 91 0, 103", false},
        {"a loop end without its test", "0 1, 91 0, 103", false},
        {"a pair skip that lands one value short", "1 3, 87 0 0, 0 1, 0 2, 86 0 0, 69 1, 103", false},
        {"a pair skip that lands right", "1 3, 87 0 0, 0 2, 86 0 0, 69 1, 103", true},
    };
    for (const Case& c : cases) {
        BytecodeProgram program;
        ASSERT_TRUE(Assemble(c.code, program)) << c.what;
        program.ComputeMaxStack();
        ResolveLoopJumps(&program);
        EXPECT_EQ(VerifyProgram(program), c.valid) << c.what;
        // FinishProgram runs for valid and invalid cases alike. Only the invalid ones must come
        // out as the lone end 103.
        FinishProgram(&program);
        if (!c.valid) {
            EXPECT_EQ(Disassemble(program), "103") << c.what;
        }
    }

    // An opcode outside the set, and a recorded maximum below the depth.
    BytecodeProgram unknown;
    ASSERT_TRUE(Assemble("0 5, 103", unknown));
    unknown.ComputeMaxStack();
    Instruction outside{};
    // 250 lies outside the opcode set; it is inserted just before the end.
    outside.opcode = 250;
    unknown.InsertInstruction(1, outside);
    EXPECT_FALSE(VerifyProgram(unknown));
    BytecodeProgram shallow;
    ASSERT_TRUE(Assemble("0 1, 0 2, 0 3, 12, 12, 103", shallow));
    shallow.ComputeMaxStack();
    EXPECT_TRUE(VerifyProgram(shallow));
    // Lowering the recorded maximum below what the code reaches turns a passing program into a
    // refused one.
    shallow.maxStack = 3;
    EXPECT_FALSE(VerifyProgram(shallow));
}

}  // namespace
