/*
 * Tests a stack of growing text buffers: PushTextBuffer opens a level, PutTextChar and
 * PutTextString append to the top one, and PopTextBuffer returns the top's block with its length
 * for the caller to give back through BudgetFree. Each test must leave the stack empty, every
 * budgeted block returned and AbortFlag at zero, which TearDown checks. Once a level fails,
 * whether from refused memory or from a push past the stack's depth, it stays failed and its pop
 * yields no block. The levels below it are not affected.
 */
#include "CoreUtilities/TextBufferStack.h"

#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "support/BudgetRefusal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The copy takes exactly the returned length rather than stopping at a zero byte, so bytes of any
// value come back unchanged.
std::string PopAsString()
{
    int32_t length = -1;
    char* data = PopTextBuffer(&length);
    EXPECT_NE(data, nullptr);
    std::string text(data ? data : "", data ? static_cast<size_t>(length) : 0);
    BudgetFree(data);
    return text;
}

class TextBufferStackTest : public testing::Test {
protected:
    void SetUp() override { startCount = MemoryBudgetCount(); }
    void TearDown() override
    {
        EXPECT_EQ(TheTextBufferStack.top, -1);
        EXPECT_EQ(MemoryBudgetCount(), startCount);  // every block given back
        EXPECT_EQ(AbortFlag.load(), 0);
    }
    double startCount = 0;
};

TEST_F(TextBufferStackTest, ByteAfterTheFirstKilobyteDoublesTheBufferAndKeepsItsBytes)
{
    PushTextBuffer();
    const TextBuffer& top = TheTextBufferStack.levels[0];
    EXPECT_EQ(top.capacity, 1024);
    std::string expected;
    for (int i = 0; i < 1024; ++i) {
        // The pattern i * 7 + 3 makes neighbouring bytes differ (i = 1 gives 10, i = 2 gives 17),
        // so a growth that dropped or shifted bytes would show in the final compare.
        expected += static_cast<char>(i * 7 + 3);
        ASSERT_TRUE(PutTextChar(expected.back()));
    }
    EXPECT_EQ(top.capacity, 1024);
    // The 1025th byte is the first that does not fit in 1024, so the buffer doubles to 2048 and
    // the earlier bytes are kept.
    ASSERT_TRUE(PutTextChar('z'));
    expected += 'z';
    EXPECT_EQ(top.capacity, 2048);
    EXPECT_EQ(top.length, 1025);
    EXPECT_EQ(PopAsString(), expected);
}

TEST_F(TextBufferStackTest, EmptyBufferStillGivesABlockToFree)
{
    PushTextBuffer();
    int32_t length = -1;
    char* data = PopTextBuffer(&length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 0);
    BudgetFree(data);
}

TEST_F(TextBufferStackTest, RefusedGrowthFailsTheWholeBufferForGood)
{
    PushTextBuffer();
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(PutTextChar('a'));
    {
        BudgetRefusal refusal;
        EXPECT_FALSE(PutTextChar('b'));
    }
    // Memory is back, but a text with a hole must never pass for a whole one.
    EXPECT_FALSE(PutTextChar('c'));
    EXPECT_FALSE(PutTextString("more"));
    EXPECT_TRUE(TheTextBufferStack.levels[0].failed);
    int32_t length = -1;
    // A failed level still pops, which brings top back to -1 as TearDown expects, but gives no
    // block and reports a length of 0.
    EXPECT_EQ(PopTextBuffer(&length), nullptr);
    EXPECT_EQ(length, 0);
}

TEST_F(TextBufferStackTest, RefusedFirstBlockFailsThePush)
{
    {
        BudgetRefusal refusal;
        PushTextBuffer();
        AbortFlag.store(0);  // the push's poll saw the raised count
        ResetFailureRegister();
    }
    EXPECT_FALSE(PutTextString("x"));
    EXPECT_EQ(PopTextBuffer(), nullptr);
}

TEST_F(TextBufferStackTest, LevelsStayApartAndAThirdLevelFailsAloneWithoutHarm)
{
    PushTextBuffer();
    ASSERT_TRUE(PutTextString("page "));
    PushTextBuffer();
    ASSERT_TRUE(PutTextString("formula"));
    PushTextBuffer();  // deeper than the stack holds
    EXPECT_FALSE(PutTextString("lost"));
    EXPECT_EQ(PopTextBuffer(), nullptr);
    EXPECT_EQ(PopAsString(), "formula");
    ASSERT_TRUE(PutTextString("end"));
    EXPECT_EQ(PopAsString(), "page end");
    // With nothing open, pop returns null and put fails, and top stays at -1.
    EXPECT_EQ(PopTextBuffer(), nullptr);  // nothing open
    EXPECT_FALSE(PutTextChar('x'));
}

}  // namespace
