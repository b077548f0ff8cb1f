// Trees at the limits of size compile and give the right value: a chain
// 30,000 deep and a sum of 65,535 terms, plain and linked for a grid. How
// the time grows with the size is measured by bench/CompileTimeBench; the
// blocks a wide sum takes are counted here. Trees this deep are built and
// freed on a thread with a large stack, since not every tree routine walks
// without recursion.
#include "evaluation/CompiledFormula.h"

#include "document/DocState.h"
#include "evaluation/BytecodeProgram.h"
#include "evaluation/GridProgramSet.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "CoreUtilities/MemoryBudget.h"
#include "support/SmallStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr size_t kLargeStack = 512u * 1024 * 1024;

// ((x + 1) + 1) ... + 1, depth deep.
FormulaNode* AddChain(int32_t depth)
{
    FormulaNode* node = MakeVariableNode('x');
    for (int32_t i = 0; i < depth; ++i)
        node = MakeBinaryNode(KindSum, node, MakeNumberNode(1));
    return node;
}

// 1 x + 2 x + ... + n x as one sum of n terms.
FormulaNode* WideSum(int32_t n)
{
    FormulaNode* sum = MakeNode(KindSum, static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        FormulaNode* term = MakeBinaryNode(KindProduct, MakeNumberNode(i + 1), MakeVariableNode('x'));
        term->parent = sum;
        sum->children[i] = term;
    }
    return sum;
}

double CompiledValue(FormulaNode* (*make)(int32_t), int32_t size, double x, bool grid)
{
    double value = NAN;
    OnSmallStack(kLargeStack, [&] {
        InitFormulaEngine();
        DocState doc;
        auto formula = std::make_unique<CompiledFormula>(make(size), &doc);
        CompileFormula(formula.get());
        std::unique_ptr<GridProgramSet> set(grid ? LinkGridFormula(formula.get()) : nullptr);
        value = formula->EvaluateAtXY(x, 0);
    });
    return value;
}

TEST(CompileTime, DeepAndWideTreesCompile)
{
    struct Case {
        const char* what;
        FormulaNode* (*make)(int32_t);
        int32_t size;
        double x;
        double expected;
    };
    const Case cases[] = {
        {"a chain 30,000 deep", AddChain, 30000, 0.5, 30000.5},
        {"a sum of 65,535 terms", WideSum, 65535, 2, 65535.0 * 65536.0},
    };
    for (const Case& c : cases)
        for (bool grid : {false, true})
            EXPECT_EQ(CompiledValue(c.make, c.size, c.x, grid), c.expected) << c.what << (grid ? " linked for a grid" : "");
}

// Whether compiling and linking the tree for a grid takes fewer than blocks
// budgeted blocks: the plan refuses the blocks-th, and no refusal is met.
bool CompilesInFewerBlocks(FormulaNode* (*make)(int32_t), int32_t size, int64_t blocks)
{
    bool fewer = false;
    OnSmallStack(kLargeStack, [&] {
        InitFormulaEngine();
        DocState doc;
        auto formula = std::make_unique<CompiledFormula>(make(size), &doc);
        PlanBudgetRefusals(blocks, false);
        CompileFormula(formula.get());
        std::unique_ptr<GridProgramSet> set(LinkGridFormula(formula.get()));
        fewer = BudgetRefusalsMet() == 0;
        EndBudgetRefusals();
    });
    return fewer;
}

// The code of a wide sum goes into one block per program, sized from the
// tree, rather than growing by doubling, and the checks made on it take no
// block the size of the code: the blocks a compile takes grow with the
// logarithm of the size at most, and stay few.
TEST(CompileTime, AWideSumTakesFewBlocks)
{
    // 35 blocks at this size, 29 at 4,096 terms; over 48 when the code grew
    // by doubling.
    EXPECT_TRUE(CompilesInFewerBlocks(WideSum, 65535, 48));
}

}  // namespace
