/*
 * Tests that copying a formula tree keeps its content while giving the copy its own parent links
 * and payload blocks, and no layout box. A refused memory request part-way through a copy must
 * leave only an undefined number behind, with every other block returned to its pool. Very deep
 * chains must be walked, copied, compared, counted and freed on a small stack. Each test frees
 * both the original and the copy before it ends.
 */
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/WideString.h"
#include "formula/CopyTree.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/NodePoolSet.h"
#include "formula/TreeEquality.h"
#include "formula/TreeQuery.h"
#include "formula/TreeWalk.h"
#include "support/BudgetRefusal.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Same shape, kinds, payloads and texts; the copy is free of layout boxes.
void ExpectSameTree(const FormulaNode* a, const FormulaNode* b)
{
    ASSERT_EQ(a->kind, b->kind);
    ASSERT_EQ(a->childCount, b->childCount);
    EXPECT_EQ(b->Box(), nullptr);
    if (a->kind == KindNumber) {
        // Distinct payload pointers show the copy owns its number block; the byte comparison
        // covers the header plus textRoom UTF-16 units of typed text.
        EXPECT_NE(a->payload.number, b->payload.number);
        ASSERT_EQ(a->payload.number->textRoom, b->payload.number->textRoom);
        EXPECT_EQ(std::memcmp(a->payload.number, b->payload.number,
                              NumberPayload::kTextOffset + a->payload.number->textRoom * sizeof(char16_t)),
                  0);
    } else if (a->kind == KindText) {
        EXPECT_NE(a->Text(), b->Text());
        EXPECT_TRUE(WideEqual(a->Text(), b->Text()));
    } else {
        EXPECT_EQ(a->payload.code, b->payload.code);
    }
    for (uint32_t i = 0; i < a->childCount; ++i) {
        // Every copied child must point back to its copied parent, not to the original.
        EXPECT_EQ(b->children[i]->parent, b);
        ExpectSameTree(a->children[i], b->children[i]);
    }
}

// (2.50 typed) * x + "note" over a 2x1 matrix and a four-term sum.
FormulaNode* SampleTree()
{
    FormulaNode* number = MakeNumberNode(2.5);
    // Typed text gives this number a text tail, so the payload comparison above checks copied text
    // and not only the value.
    EXPECT_TRUE(SetTypedText(number, u"2.50"));
    FormulaNode* variable = MakeVariableNode('x');
    FormulaNode* matrix = Node(KindMatrix, {MakeVariableNode('a'), MakeVariableNode('b')});
    matrix->payload.pair = {2, 1};
    FormulaNode* wide = Node(KindSum, {MakeNumberNode(1), MakeNumberNode(2), MakeNumberNode(3), MakeNumberNode(4)});
    return Node(KindSum, {Node(KindProduct, {number, variable}), Txt(u"note"), Node(KindFraction, {matrix, wide})});
}

using CopyTreeTest = TreeTest;

TEST_F(CopyTreeTest, CopyKeepsContentAndOwnsItsBlocks)
{
    FormulaNode* tree = SampleTree();
    // Only the original's root gets a layout box; the copies are still expected to have none.
    tree->EnsureLayoutBox();
    // Copying the fraction subtree alone must give a detached root whose parent is null.
    FormulaNode* copy = CopyTree(tree->children[2]);
    EXPECT_EQ(copy->parent, nullptr);
    ExpectSameTree(tree->children[2], copy);
    EXPECT_TRUE(TreesEqual(tree->children[2], copy));
    FreeTree(copy);
    copy = CopyTreeForEdit(tree);
    ExpectSameTree(tree, copy);
    EXPECT_TRUE(TreesEqual(tree, copy));
    FreeTree(tree);
    FreeTree(copy);
}

TEST_F(CopyTreeTest, ARefusalHalfWayLeavesNoPartialCopy)
{
    // A tree of a few hundred nodes, so the copy must take new chunks.
    FormulaNode* tree = Node(KindComma, {SampleTree(), SampleTree(), SampleTree()});
    // The tree ends with 43 sample trees of 14 nodes each plus 41 comma nodes, 643 nodes in all.
    for (int i = 0; i < 40; ++i) {
        FormulaNode* bigger = Node(KindComma, {tree, SampleTree()});
        tree = bigger;
    }
    std::vector<uint32_t> before = OutstandingBlocks();
    BlockPool& nodes = (*CurrentNodePoolSet())[kNodeBlockPool];
    uint32_t freeNodes = uint32_t(nodes.chunks.count) * nodes.blocksPerChunk - nodes.BlocksOutstanding();
    // With fewer than 300 free node blocks, copying 643 nodes must take a new chunk, which is
    // where the refusal bites.
    ASSERT_LT(freeNodes, 300u);

    FormulaNode* copy;
    {
        BudgetRefusal refusal;
        copy = CopyTree(tree);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->kind, KindNumber);
        EXPECT_TRUE(std::isnan(copy->payload.number->value));
        EXPECT_TRUE(AbortFlag);
        // Reading the pending failure also clears it, so only the abort flag and the register
        // state remain to reset.
        EXPECT_EQ(TakePendingFailure(), 36);
        // Only the undefined number is left of the copy.
        std::vector<uint32_t> after = OutstandingBlocks();
        EXPECT_EQ(after[kNodeBlockPool], before[kNodeBlockPool] + 1);
        // Its payload, without text, is a block of the smallest size.
        EXPECT_EQ(after[kTwoChildPool], before[kTwoChildPool] + 1);
        for (int pool : {kOneChildPool, kThreeChildPool, kNumberPayloadPool})
            EXPECT_EQ(after[pool], before[pool]);
    }
    // Both are reset after the refusal scope so later tests do not start aborted or with a
    // recorded failure.
    AbortFlag = 0;
    ResetFailureRegister();
    FreeTree(copy);
    FreeTree(tree);
}

TEST_F(CopyTreeTest, DeepChainsWalkCopyCompareCountAndFreeWithoutRecursion)
{
    // On a small stack, recursion 100000 deep would overflow, so every walk and copy here must be
    // iterative.
    RunOnSmallStack([] {
        FormulaNode* tree = Chain(KindMinus, 100000);
        FormulaNode* leaf = tree;
        uint32_t walked = 0;
        for (PreorderWalk walk(tree); walk.Node(); walk.Next(), ++walked)
            leaf = walk.Node();
        EXPECT_EQ(walked, 100001u);
        // In a unary chain the deepest leaf is both last in preorder and first in postorder.
        EXPECT_EQ(leaf, LastInPreorder(tree));
        EXPECT_EQ(leaf, FirstInPostorder(tree));
        PostorderWalk last(tree);
        EXPECT_EQ(last.Node(), leaf);

        FormulaNode* copy = CopyTree(tree);
        EXPECT_TRUE(IsVariable(LastInPreorder(copy), 'x'));
        EXPECT_EQ(CountNodes(copy), 100001u);
        EXPECT_TRUE(TreesEqual(tree, copy));
        // Changing only the deepest leaf shows that the comparison reaches the bottom of the
        // chain.
        LastInPreorder(copy)->payload.code = 'y';
        EXPECT_FALSE(TreesEqual(tree, copy));
        FreeTree(copy);
        FreeTree(tree);
    });
}

}  // namespace
