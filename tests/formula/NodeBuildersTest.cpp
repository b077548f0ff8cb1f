/*
 * Tests the node builders. Each built tree is written by Describe and compared with the shape its
 * name promises, and the pair payloads of a subscript and of a three-element vector are checked. A
 * second test exhausts the memory pools and expects the failed build to hand back an undefined
 * number rather than null.
 */
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>

namespace {

using NodeBuildersTest = TreeTest;

TEST_F(NodeBuildersTest, BuildersMakeTheShapesTheirNamesSay)
{
    // Describe writes a node's kind and then its children in parentheses. So a difference shows as
    // a sum of a and the negation of b, and a reciprocal shows as 1 over a.
    const std::pair<FormulaNode*, const char*> cases[] = {
        {MakeDifference(Var('a'), Var('b')), "+(a,-(b))"},
        {MakeReciprocal(Var('a')), "/(1,a)"},
        {MakeOnePlusSquare(Var('a')), "+(1,^(a,2))"},
        {MakeOneMinusSquare(Var('a')), "+(1,-(^(a,2)))"},
        {MakeSquareMinusOne(Var('a')), "+(^(a,2),-(1))"},
        {MakeProduct3(Var('a'), Var('b'), Var('c')), "*(a,b,c)"},
        {MakeSubstitution(Var('y'), Var('x'), Num(3)), "substitution(y,=(x,3))"},
        {MakePartialDerivativeNode(MakeExp(Var('x')), Var('x')), "8081(exp(x),x)"},
        {MakeAbs(MakeSech(MakeImagPart(MakeRealPart(MakeSgn(Var('z')))))), "abs(sech(imag(real(sgn(z)))))"},
    };
    for (const auto& [tree, text] : cases) {
        EXPECT_EQ(Describe(tree), text);
        FreeTree(tree);
    }
    FormulaNode* subscript = MakeSubscript(Var('x'), Num(1));
    EXPECT_EQ(subscript->payload.pair.low, 0);
    EXPECT_EQ(subscript->payload.pair.high, 1);
    FormulaNode* vector = MakeVector3(Num(1), Num(2), Num(3));
    EXPECT_EQ(vector->payload.pair.low, 3);
    EXPECT_EQ(vector->payload.pair.high, 1);
    FreeTree(subscript);
    FreeTree(vector);
}

TEST_F(NodeBuildersTest, BuildersHandOverNothingWhenMemoryRunsOut)
{
    FormulaNode* a = Var('a');
    FormulaNode* b = Var('b');
    FormulaNode* c = Var('c');
    FormulaNode* spare = Num(1);
    FormulaNode* built;
    {
        PoolsExhausted exhausted;
        // Its blocks are the only ones to be had: enough for a number, not
        // for a product's child array of three.
        FreeTree(spare);
        built = MakeProduct3(a, b, c);
    }
    // The undefined number of a failed build; a, b and c went with the
    // refusal.
    ASSERT_NE(built, nullptr);
    // The returned node must be an undefined number, and it is freed like any built tree.
    EXPECT_EQ(Describe(built), "nan");
    FreeTree(built);
}

}  // namespace
