/*
 * Tests how formula nodes get their memory. Child arrays of small counts come from per-count block
 * pools and larger ones from elsewhere, while layout boxes come from a segmented store. A refusal
 * by the memory budget must leave the node and the pools as they were, raise AbortFlag and post
 * failure 36. Every test starts from an initialised engine with deferred frees flushed. Tests
 * compare per-pool outstanding counts taken before and after a step to show that each block went
 * back.
 */
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NodePoolSet.h"
#include "formula/ScriptSizeTable.h"
#include "support/BudgetRefusal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class FormulaNodeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitFormulaEngine());
        // Deferred frees are given back here so that each test starts from settled pool counts.
        FlushNodePools();
    }

    static BlockPool& Pool(int index) { return (*CurrentNodePoolSet())[index]; }

    // Holds every free block of a pool, so that its next block needs a chunk.
    struct ExhaustedPool {
        BlockPool& pool;
        std::vector<void*> taken;
        explicit ExhaustedPool(BlockPool& p) : pool(p)
        {
            // Allocates until the pool has at least one chunk and every block of its chunks is
            // out. With two chunks of 64 blocks, it stops at 128 outstanding, so the next Allocate
            // must add a chunk.
            while (pool.chunks.count == 0 ||
                   pool.BlocksOutstanding() < uint32_t(pool.chunks.count) * pool.blocksPerChunk)
                taken.push_back(pool.Allocate());
        }
        ~ExhaustedPool()
        {
            // The held blocks go back as deferred frees, which Outstanding() later flushes.
            for (void* block : taken)
                pool.DeferFree(block);
        }
    };

    // The budget lets go again; the abort flag and the failure go with it.
    static void EndRefusal()
    {
        AbortFlag = 0;
        ResetFailureRegister();
    }

    // Blocks in use per pool, deferred ones given back first.
    static std::vector<uint32_t> Outstanding()
    {
        // Flushing first keeps blocks that are only deferred from counting as in use.
        FlushNodePools();
        std::vector<uint32_t> counts;
        for (BlockPool& pool : CurrentNodePoolSet()->pools)
            counts.push_back(pool.BlocksOutstanding());
        // The last entry counts layout boxes, so one comparison checks boxes as well as pool
        // blocks.
        counts.push_back(LayoutBoxesInUse());
        return counts;
    }
};

TEST_F(FormulaNodeTest, ResizeKeepsTheChildPointersAcrossPoolSizes)
{
    struct Case {
        uint32_t from, to;
    };
    // Resizes go both up and down across pool sizes, and some reach counts on either side of the
    // pooled ones, such as 5 to 2 and 4 to 7.
    const Case cases[] = {{1, 2}, {2, 3}, {3, 2}, {3, 5}, {5, 2}, {2, 1}, {7, 4}, {4, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        FormulaNode* node = MakeNode(KindSum, c.from);
        ASSERT_NE(node, nullptr);
        std::vector<FormulaNode*> kids;
        for (uint32_t i = 0; i < c.from; ++i) {
            kids.push_back(MakeVariableNode('a' + i));
            node->children[i] = kids.back();
        }
        ASSERT_TRUE(ResizeChildArray(node, c.to));
        EXPECT_EQ(node->childCount, c.to);
        for (uint32_t i = 0; i < std::min(c.from, c.to); ++i)
            EXPECT_EQ(node->children[i], kids[i]);
        for (uint32_t i = 0; i < std::min(c.from, c.to); ++i)
            node->children[i] = nullptr;
        for (FormulaNode* kid : kids)
            FreeNode(kid);
        FreeNode(node);
    }
}

TEST_F(FormulaNodeTest, ResizeMovesSmallArraysBetweenTheirPools)
{
    std::vector<uint32_t> before = Outstanding();
    FormulaNode* node = MakeNode(KindSum, 3);
    ASSERT_TRUE(ResizeChildArray(node, 2));
    std::vector<uint32_t> after = Outstanding();
    // Shrinking 3 to 2 gives the three-child block back and takes one two-child block.
    EXPECT_EQ(after[kThreeChildPool], before[kThreeChildPool]);
    EXPECT_EQ(after[kTwoChildPool], before[kTwoChildPool] + 1);
    // Five children live on the heap: no pool holds them.
    ASSERT_TRUE(ResizeChildArray(node, 5));
    after = Outstanding();
    EXPECT_EQ(after[kTwoChildPool], before[kTwoChildPool]);
    EXPECT_EQ(after[kNodeBlockPool], before[kNodeBlockPool] + 1);
    FreeNode(node);
    // Once the node is freed, every pool count and the box count match their values from before it
    // was made.
    EXPECT_EQ(Outstanding(), before);
}

TEST_F(FormulaNodeTest, ARefusedSmallArrayLeavesTheNodeAndThePoolsAlone)
{
    FormulaNode* node = MakeNode(KindSum, 2);
    FormulaNode** array = node->children;
    BlockPool& pool = Pool(kOneChildPool);
    // With the one-child pool full, shrinking to one child needs a new chunk, which the refusal
    // then denies.
    ExhaustedPool exhausted(pool);
    uint32_t outstanding = pool.BlocksOutstanding();
    {
        BudgetRefusal refusal;
        // The refused resize keeps the old array and count, raises AbortFlag and posts failure 36.
        EXPECT_FALSE(ResizeChildArray(node, 1));
        EXPECT_EQ(node->children, array);
        EXPECT_EQ(node->childCount, 2);
        EXPECT_TRUE(AbortFlag);
        EXPECT_EQ(TakePendingFailure(), 36);
        // Nothing from the general heap was slipped into the pool.
        EXPECT_EQ(pool.BlocksOutstanding(), outstanding);
        // An empty deferred list shows that no block was pushed into the pool while the resize
        // failed.
        EXPECT_EQ(pool.DeferredHead(), nullptr);
    }
    // AbortFlag and the failure register are cleared here so that later steps run without a
    // pending refusal.
    EndRefusal();
    FreeNode(node);
}

TEST_F(FormulaNodeTest, LargeArraysFallBackOnTheHeapWhileComputationsMustStop)
{
    FormulaNode* node = MakeNode(KindSum, 2);
    AbortFlag = 1;
    // While AbortFlag is raised, a fresh array of six is refused, yet a resize to six below still
    // succeeds.
    EXPECT_EQ(AllocChildArray(6), nullptr);
    EXPECT_TRUE(ResizeChildArray(node, 6));
    EXPECT_EQ(node->childCount, 6);
    AbortFlag = 0;
    FreeNode(node);
}

TEST_F(FormulaNodeTest, CountsBeyondSixteenBitsAreRefused)
{
    EXPECT_EQ(MakeNode(KindComma, kMaxChildCount + 1), nullptr);
    FormulaNode* node = MakeNode(KindComma, 2);
    // 70000 exceeds the 65535 that sixteen bits hold, so the resize fails and the count stays 2.
    EXPECT_FALSE(ResizeChildArray(node, 70000));
    EXPECT_EQ(node->childCount, 2);
    FreeNode(node);
}

TEST_F(FormulaNodeTest, BuildersFillWhatTheirKindCarries)
{
    FormulaNode* number = MakeNumberNode(2.5);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->kind, KindNumber);
    EXPECT_EQ(number->payload.number->value, 2.5);
    EXPECT_TRUE(number->payload.number->TypedText().empty());
    // The number's text buffer is zeroed over its whole textRoom, not just at the first byte.
    for (uint16_t i = 0; i < number->payload.number->textRoom; ++i)
        EXPECT_EQ(number->payload.number->Text()[i], 0);
    EXPECT_EQ(number->Box(), nullptr);

    FormulaNode* variable = MakeVariableNode('x');
    EXPECT_EQ(variable->kind, KindVariable);
    EXPECT_TRUE(IsVariable(variable, 'x'));
    // A box is the typesetter's to make.
    EXPECT_EQ(variable->Box(), nullptr);
    variable->EnsureLayoutBox();
    ASSERT_NE(variable->Box(), nullptr);
    EXPECT_EQ(variable->Box()->flags, 0);
    LayoutBox* box = variable->Box();
    // A second call keeps the box that is already there instead of making a new one.
    variable->EnsureLayoutBox();
    EXPECT_EQ(variable->Box(), box);

    FormulaNode* placeholder = MakePlaceholderNode();
    EXPECT_EQ(placeholder->kind, KindPlaceholder);
    EXPECT_EQ(placeholder->children, nullptr);
    EXPECT_EQ(placeholder->childCount, 0);
    for (FormulaNode* node : {number, variable, placeholder})
        FreeNode(node);
}

TEST_F(FormulaNodeTest, FreeingANodeGivesBackEveryBlockItOwns)
{
    std::vector<uint32_t> before = Outstanding();
    FormulaNode* number = MakeNumberNode(1);
    number->EnsureLayoutBox();
    FreeNode(number);
    FormulaNode* sum = MakeNode(KindSum, 3);
    sum->EnsureLayoutBox();
    FreeNode(sum);
    EXPECT_EQ(Outstanding(), before);
}

TEST_F(FormulaNodeTest, NoBoxCanBeHadWithoutMemory)
{
    FormulaNode* node = MakePlaceholderNode();
    // Every segment of boxes full, so that the next box needs one more.
    std::vector<FormulaNode*> boxed;
    {
        // The loop stops only once at least one segment exists and every segment is full, so the
        // refused box would have needed a new segment.
        while (LayoutBoxesInUse() < LayoutBoxSegments() * kBoxesPerSegment || LayoutBoxSegments() == 0) {
            boxed.push_back(MakePlaceholderNode());
            boxed.back()->EnsureLayoutBox();
        }
        BudgetRefusal refusal;
        node->EnsureLayoutBox();
        EXPECT_EQ(node->Box(), nullptr);
        EXPECT_TRUE(AbortFlag);
        EXPECT_EQ(TakePendingFailure(), 36);
    }
    EndRefusal();
    FreeNode(node);
    for (FormulaNode* held : boxed)
        FreeNode(held);
}

TEST_F(FormulaNodeTest, EngineStartsOnceWithItsConstants)
{
    NodePoolSet* set = CurrentNodePoolSet();
    // A second init still succeeds and keeps the same pool set.
    EXPECT_TRUE(InitFormulaEngine());
    EXPECT_EQ(CurrentNodePoolSet(), set);
    EXPECT_TRUE(std::isnan(UndefinedReal));
    EXPECT_TRUE(std::isinf(PositiveInfinity) && PositiveInfinity > 0);
    EXPECT_TRUE(std::isnan(UndefinedInterval.lo) && std::isnan(UndefinedInterval.hi));
    EXPECT_TRUE(std::isnan(UndefinedComplex.re) && std::isnan(UndefinedComplex.im));
    EXPECT_TRUE(std::isnan(UndefinedComplexInterval.im.hi));
    ASSERT_EQ(CurrentScriptSizeTable, &DefaultScriptSizeTable);
    // From base 24, each scaled level is 0.8 of the one before: 24 times 0.8 is 19.2, and 19.2
    // times 0.8 is 15.36.
    const float sizes[] = {24, 24, 24, 19.2f, 15.36f, 15.36f};
    for (int level = 0; level < kScriptLevels; ++level)
        EXPECT_FLOAT_EQ(DefaultScriptSizeTable.size[level], sizes[level]);
    // Small base sizes stop at 9.
    ScriptSizeTable small{};
    // From base 10, the scaled levels would fall to 8, so they stop at 9.
    FillScriptSizeTable(small, 10);
    EXPECT_FLOAT_EQ(small.size[2], 10);
    EXPECT_FLOAT_EQ(small.size[3], 9);
    EXPECT_FLOAT_EQ(small.size[5], 9);
}

}  // namespace
