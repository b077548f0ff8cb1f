#include "CoreUtilities/MemoryBudget.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/LayoutBoxStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

class LayoutBoxStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitFormulaEngine());
        boxesBefore_ = LayoutBoxesInUse();
        segmentsBefore_ = LayoutBoxSegments();
    }

    // Nodes with a box each, every box written with its own width.
    static std::vector<FormulaNode*> BoxedNodes(int count)
    {
        std::vector<FormulaNode*> nodes;
        for (int i = 0; i < count; ++i) {
            nodes.push_back(MakePlaceholderNode());
            nodes.back()->EnsureLayoutBox();
            nodes.back()->Box()->width = static_cast<float>(i);
        }
        return nodes;
    }

    uint32_t boxesBefore_ = 0;
    uint32_t segmentsBefore_ = 0;
};

// Each box stays where it was made, holds what was written to it while boxes
// around it come and go, and each segment goes back as its last box does:
// the layout of a whole long document takes thousands of segments, which
// must not stay when its lines give their boxes back.
TEST_F(LayoutBoxStoreTest, BoxesStayPutAndEmptiedSegmentsGoBack)
{
    constexpr int kCount = 20 * kBoxesPerSegment + 17;
    std::vector<FormulaNode*> nodes = BoxedNodes(kCount);
    std::vector<LayoutBox*> addresses;
    for (FormulaNode* node : nodes)
        addresses.push_back(node->Box());
    EXPECT_EQ(LayoutBoxesInUse(), boxesBefore_ + kCount);
    EXPECT_LE(LayoutBoxSegments(), segmentsBefore_ + kCount / kBoxesPerSegment + 1);

    // The first lines keep their boxes, the rest give them back in any order.
    constexpr int kKept = 3 * kBoxesPerSegment / 2;
    std::vector<int> order;
    for (int i = kKept; i < kCount; ++i)
        order.push_back(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int i : order) {
        nodes[i]->DropLayoutBox();
        EXPECT_EQ(nodes[i]->Box(), nullptr);
    }
    EXPECT_EQ(LayoutBoxesInUse(), boxesBefore_ + kKept);
    EXPECT_LE(LayoutBoxSegments(), segmentsBefore_ + kKept / kBoxesPerSegment + 1);
    for (int i = 0; i < kKept; ++i) {
        EXPECT_EQ(nodes[i]->Box(), addresses[i]);
        EXPECT_EQ(nodes[i]->Box()->width, static_cast<float>(i));
    }

    // New boxes fill the room the old ones left, zeroed.
    for (int i = kKept; i < kCount; ++i) {
        nodes[i]->EnsureLayoutBox();
        ASSERT_NE(nodes[i]->Box(), nullptr);
        LayoutBox zero{};
        EXPECT_EQ(std::memcmp(nodes[i]->Box(), &zero, sizeof zero), 0);
    }
    EXPECT_LE(LayoutBoxSegments(), segmentsBefore_ + kCount / kBoxesPerSegment + 1);
    for (FormulaNode* node : nodes)
        FreeNode(node);
    EXPECT_EQ(LayoutBoxesInUse(), boxesBefore_);
    EXPECT_EQ(LayoutBoxSegments(), segmentsBefore_);
}

// A box that holds a mark no layout sets again stays with its node through a
// drop, and goes with the node.
TEST_F(LayoutBoxStoreTest, AMarkedBoxStaysThroughADrop)
{
    std::vector<FormulaNode*> nodes = BoxedNodes(3);
    nodes[0]->Box()->flags = kExplicitProductMark;
    nodes[1]->Box()->flags = kTableFunctionMark;
    nodes[2]->Box()->flags = kTemplateEntryMark;
    const bool kept[] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        nodes[i]->DropLayoutBox();
        EXPECT_EQ(nodes[i]->Box() != nullptr, kept[i]) << i;
    }
    for (FormulaNode* node : nodes)
        FreeNode(node);
    EXPECT_EQ(LayoutBoxesInUse(), boxesBefore_);
    EXPECT_EQ(LayoutBoxSegments(), segmentsBefore_);
}

// Threads of their own node pools make and free boxes beside one another, each
// box keeping what its thread wrote.
TEST_F(LayoutBoxStoreTest, ThreadsShareTheStore)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            std::vector<uint32_t> boxes;
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < 3 * static_cast<int>(kBoxesPerSegment) / 2; ++i) {
                    const uint32_t number = NewLayoutBox();
                    if (number == 0)
                        continue;
                    LayoutBoxAt(number)->width = static_cast<float>(t * 100000 + i);
                    boxes.push_back(number);
                }
                for (size_t i = 0; i < boxes.size(); ++i)
                    wrong[t] += LayoutBoxAt(boxes[i])->width != static_cast<float>(t * 100000 + static_cast<int>(i));
                for (uint32_t number : boxes)
                    FreeLayoutBox(number);
                boxes.clear();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
    EXPECT_EQ(LayoutBoxesInUse(), boxesBefore_);
    EXPECT_EQ(LayoutBoxSegments(), segmentsBefore_);
}

}  // namespace
