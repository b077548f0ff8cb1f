/*
 * Checks how formula node memory is split into per-thread pool sets. Snapshot records each pool's
 * chunk count, outstanding blocks and deferred list head. This lets the main thread's set be
 * compared before and after a document task thread builds, copies, frees and flushes trees in a
 * set it creates and destroys itself. A second test pins each pool's block size to the node and
 * child-array sizes.
 */
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/ThreadStorage.h"
#include "formula/CopyTree.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NodePoolSet.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct PoolState {
    int chunks;
    uint32_t outstanding;
    void* deferred;
    bool operator==(const PoolState&) const = default;
};

std::vector<PoolState> Snapshot(NodePoolSet* set)
{
    std::vector<PoolState> state;
    for (BlockPool& pool : set->pools)
        state.push_back({pool.chunks.count, pool.BlocksOutstanding(), pool.DeferredHead()});
    return state;
}

FormulaNode* SmallTree()
{
    FormulaNode* sum = MakeNode(KindSum, 2);
    sum->children[0] = MakeNumberNode(1);
    sum->children[1] = MakeVariableNode('x');
    for (int i = 0; i < 2; ++i)
        sum->children[i]->parent = sum;
    return sum;
}

TEST(NodePoolSetTest, TheDocumentTaskThreadWorksInItsOwnSet)
{
    ASSERT_TRUE(InitFormulaEngine());
    NodePoolSet* mainSet = CurrentNodePoolSet();
    FormulaNode* kept = SmallTree();
    // One tree stays live and one is freed, so the snapshot covers a set holding both taken and
    // returned blocks.
    FreeTree(SmallTree());
    std::vector<PoolState> before = Snapshot(mainSet);

    NodePoolSet* taskSet = nullptr;
    bool flushed = false;
    std::thread task([&] {
        MarkDocumentTaskThread();
        // A thread marked this way starts with no pool set rather than sharing the main one.
        ASSERT_EQ(CurrentNodePoolSet(), nullptr);
        ASSERT_TRUE(CreateNodePoolSet());
        taskSet = CurrentNodePoolSet();
        std::vector<FormulaNode*> trees;
        for (int i = 0; i < 500; ++i) {
            trees.push_back(SmallTree());
            trees.push_back(CopyTree(trees.back()));
        }
        for (FormulaNode* tree : trees)
            FreeTree(tree);
        FlushNodePools();
        flushed = true;
        for (BlockPool& pool : taskSet->pools)
            flushed = flushed && pool.chunks.count == 0;
        DestroyNodePoolSet();
    });
    task.join();
    EXPECT_NE(taskSet, mainSet);
    EXPECT_TRUE(flushed);
    EXPECT_EQ(CurrentNodePoolSet(), mainSet);
    // Compared with the defaulted ==, so any change in chunks, outstanding blocks or deferred head
    // in any main pool fails the test.
    EXPECT_TRUE(Snapshot(mainSet) == before);
    FreeTree(kept);
}

TEST(NodePoolSetTest, PoolSizesFollowThePlatformRecords)
{
    ASSERT_TRUE(InitFormulaEngine());
    NodePoolSet& set = *CurrentNodePoolSet();
    EXPECT_EQ(set[kNodeBlockPool].blockSize, 32u);
    EXPECT_EQ(set[kOneChildPool].blockSize, sizeof(FormulaNode*));
    EXPECT_EQ(set[kTwoChildPool].blockSize, 2 * sizeof(FormulaNode*));
    EXPECT_EQ(set[kThreeChildPool].blockSize, 3 * sizeof(FormulaNode*));
    EXPECT_EQ(set[kNumberPayloadPool].blockSize, kWholeNumberPayloadBytes);
    // The number payload block must fit 14 bytes plus two bytes for each typed unit.
    EXPECT_GE(kWholeNumberPayloadBytes, 14u + 2 * kTypedNumberUnits);
}

}  // namespace
