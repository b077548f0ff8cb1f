/*
 * Exercises the tree-rewriting primitives on small formula trees. These cover in-place rewrites,
 * wrapping, appends and prepends, removal and splicing of children, and refusals under exhausted
 * pools or an operand limit. Each test reads its result back in the prefix form that Describe
 * gives, checks links with IsConsistent, and then frees what it built. The shared promise under
 * test is that a rewritten node keeps its address, its parent slot and its layout box. A refused
 * operation must leave the tree as it was.
 */
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeSplice.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using TreeRewriteTest = TreeTest;

// makeTarget builds a fresh target for each case, apply rewrites it in place, and expected is the
// Describe text the target must show afterwards.
struct StabilityCase {
    const char* operation;
    std::function<FormulaNode*()> makeTarget;
    std::function<void(FormulaNode*)> apply;
    const char* expected;
};

// The target stands as child 1 of 2 * target, with a layout box; after each
// operation the parent's slot and an outside pointer still name the same
// record, which now holds the expected content and keeps its box.
TEST_F(TreeRewriteTest, OutsidePointersAndTheParentSlotStayValid)
{
    // For WrapInBinary with position 0, Num(2) takes slot 0 of the power. The target's old x moves
    // into a fresh node at slot 1, and that fresh node is what comes back, as its Describe of x
    // shows.
    const StabilityCase cases[] = {
        {"DeleteOperand of two", [] { return Node(KindSum, {Var('a'), Var('b')}); },
         [](FormulaNode* t) { EXPECT_TRUE(DeleteOperand(t, 0)); }, "b"},
        {"DeleteOperand of three", [] { return Node(KindSum, {Var('a'), Var('b'), Var('c')}); },
         [](FormulaNode* t) { EXPECT_TRUE(DeleteOperand(t, 1)); }, "+(a,c)"},
        {"ReplaceNode", [] { return Node(KindSum, {Var('a'), MakeSin(Var('b'))}); },
         [](FormulaNode* t) { ReplaceNode(MakeCos(Var('y')), t); }, "cos(y)"},
        {"ReplaceNode from inside", [] { return Node(KindSum, {Var('a'), MakeSin(Var('b'))}); },
         [](FormulaNode* t) { ReplaceNode(t->children[1], t); }, "sin(b)"},
        {"CollapseToFirstChild", [] { return Node(KindParentheses, {Node(KindSum, {Var('x'), Num(1)})}); },
         CollapseToFirstChild, "+(x,1)"},
        {"WrapInBinary", [] { return Var('x'); },
         [](FormulaNode* t) { EXPECT_EQ(Describe(WrapInBinary(t, Num(2), 0, KindPower)), "x"); }, "^(2,x)"},
        {"TransplantNode", [] { return Num(5); }, [](FormulaNode* t) { TransplantNode(MakeCos(Var('z')), t); },
         "cos(z)"},
    };
    for (const StabilityCase& c : cases) {
        SCOPED_TRACE(c.operation);
        FormulaNode* target = c.makeTarget();
        // The box is made before the operation, so the test can tell whether the record kept it.
        target->EnsureLayoutBox();
        LayoutBox* box = target->Box();
        FormulaNode* parent = Node(KindProduct, {Num(2), target});
        c.apply(target);
        // Same slot, same back pointer and same box mean the record was rewritten, not swapped for
        // a new one.
        EXPECT_EQ(parent->children[1], target);
        EXPECT_EQ(target->parent, parent);
        EXPECT_EQ(target->Box(), box);
        EXPECT_EQ(Describe(parent), std::string("*(2,") + c.expected + ")");
        EXPECT_TRUE(IsConsistent(parent));
        FreeTree(parent);
    }
}

TEST_F(TreeRewriteTest, WrapsAppendsAndPrepends)
{
    FormulaNode* node = Var('x');
    // The node becomes a sqrt whose new child holds x. The child's parent link is already set when
    // the test stores it.
    FormulaNode* moved = MoveContentToNewNode(node, KindSqrt, 1);
    node->children[0] = moved;
    EXPECT_EQ(moved->parent, node);
    // Trace: negation gives -(sqrt(x)), and AddToNode wraps that as +(-(sqrt(x)),a). PrependTerm
    // then wraps it once more as +(b,...) rather than joining the existing sum.
    NegateInPlace(node);
    AddToNode(node, Var('a'));
    PrependTerm(node, Var('b'));
    EXPECT_EQ(Describe(node), "+(b,+(-(sqrt(x)),a))");
    // Appending and prepending with KindSum extend the top sum in place, while AppendFactor wraps
    // the sum in a new product.
    EXPECT_TRUE(AppendOperand(node, Var('c'), KindSum));
    EXPECT_TRUE(PrependOperand(node, Var('d'), KindSum));
    EXPECT_TRUE(AppendFactor(node, Num(3)));
    EXPECT_EQ(Describe(node), "*(+(d,b,+(-(sqrt(x)),a),c),3)");
    // PrependFactor puts 4 first in that product. Each factor is then rewritten where it stands: 4
    // becomes 1/4, the sum is divided by y, and 3 is squared. Last, the whole product is wrapped
    // as a substitution with x=0.
    EXPECT_TRUE(PrependFactor(node, Num(4)));
    ReciprocalInPlace(node->children[0]);
    DivideInPlace(node->children[1], Var('y'));
    RaiseInPlace(node->children[2], Num(2));
    MakeSubstitutionInPlace(node, Var('x'), Num(0));
    EXPECT_EQ(Describe(node), "substitution(*(/(1,4),/(+(d,b,+(-(sqrt(x)),a),c),y),^(3,2)),=(x,0))");
    EXPECT_TRUE(IsConsistent(node));
    FreeTree(node);
}

TEST_F(TreeRewriteTest, RefusedMemoryLeavesTheTreeAsItWas)
{
    // The trees are built before memory is refused, so only the operations inside the scope meet
    // the exhausted pools.
    FormulaNode* four = Node(KindSum, {Var('a'), Var('b'), Var('c'), Var('d')});
    FormulaNode* nested = Node(KindSum, {Var('a'), Node(KindSum, {Var('b'), Var('c')})});
    FormulaNode* leaf = Var('x');
    FormulaNode* operands[] = {Var('y'), Var('e'), Var('f')};
    {
        // Allocation is refused while this object is in scope. The abort flag and the pending
        // failure are checked before it ends.
        PoolsExhausted exhausted;
        // The operands handed over are freed with the refusal.
        EXPECT_EQ(WrapInBinary(leaf, operands[0], 1, KindSum), nullptr);
        EXPECT_FALSE(AppendOperand(nested, operands[1], KindSum));
        EXPECT_FALSE(PrependOperand(nested, operands[2], KindSum));
        EXPECT_EQ(WrapInUnary(leaf, KindMinus), nullptr);
        EXPECT_FALSE(FlattenChild(nested, 1));
        // Four children to three needs a small array from a pool.
        EXPECT_EQ(RemoveChildAt(four, 0), nullptr);
        // Removing an operand from four children needs the same smaller array, so DeleteOperand is
        // refused like RemoveChildAt.
        EXPECT_FALSE(DeleteOperand(four, 3));
        EXPECT_TRUE(AbortFlag);
        EXPECT_EQ(TakePendingFailure(), 36);
    }
    // Each tree reads as it did before the refusals, and its links are checked below.
    EXPECT_EQ(Describe(leaf), "x");
    EXPECT_EQ(Describe(four), "+(a,b,c,d)");
    EXPECT_EQ(Describe(nested), "+(a,+(b,c))");
    for (FormulaNode* tree : {four, nested, leaf}) {
        EXPECT_TRUE(IsConsistent(tree));
        FreeTree(tree);
    }
}

TEST_F(TreeRewriteTest, RemovalAndSplicing)
{
    // Flattening child 1 splices b and c into its place, so later operands shift by one and e
    // moves from index 3 to 4.
    FormulaNode* tree = Node(KindSum, {Var('a'), Node(KindSum, {Var('b'), Var('c')}), Var('d'), Var('e'), Var('f')});
    EXPECT_TRUE(FlattenChild(tree, 1));
    EXPECT_EQ(Describe(tree), "+(a,b,c,d,e,f)");
    // The detached operand has no parent and belongs to the test, which frees it at the end.
    FormulaNode* detached = DetachOperand(tree, 4);
    EXPECT_EQ(Describe(detached), "e");
    EXPECT_EQ(detached->parent, nullptr);
    EXPECT_TRUE(DeleteChild(tree, 0));
    EXPECT_EQ(Describe(tree), "+(b,c,d,f)");
    EXPECT_FALSE(FlattenChild(tree, 0)) << "a leaf has nothing to splice";
    // Index 9 is past the end, so the call returns false and leaves the tree unchanged.
    EXPECT_FALSE(DeleteChild(tree, 9));
    // Deleting from the back keeps the lower indices valid: f, then d, then c go, leaving the lone
    // b.
    EXPECT_TRUE(DeleteChild(tree, 3));
    EXPECT_TRUE(DeleteChild(tree, 2));
    EXPECT_TRUE(DeleteChild(tree, 1));
    EXPECT_EQ(Describe(tree), "+(b)") << "DeleteChild never collapses";
    EXPECT_TRUE(IsConsistent(tree));
    FreeTree(tree);
    FreeTree(detached);
}

// The flatten loop of the normalisers: splice nested sums and look at the
// same position again; a refusal moves on.
uint32_t FlattenNestedSums(FormulaNode* node)
{
    // i advances only when nothing was spliced, because a splice puts the nested sum's first
    // operand at i, and that operand may itself be a sum.
    uint32_t splices = 0;
    for (uint32_t i = 0; i < node->childCount;) {
        if (node->children[i]->kind == KindSum && FlattenChild(node, i))
            ++splices;
        else
            ++i;
    }
    return splices;
}

TEST_F(TreeRewriteTest, FlatteningPastTheOperandLimitIsRefused)
{
    // 9999 numbers with child 5 swapped for a three-operand sum: flattening would give 9998 + 3 =
    // 10001 operands.
    FormulaNode* sum = MakeNode(KindSum, 9999);
    for (uint32_t i = 0; i < 9999; ++i) {
        sum->children[i] = Num(i);
        sum->children[i]->parent = sum;
    }
    // The slot is overwritten directly rather than through a rewrite, so its number is freed by
    // hand first.
    FreeTree(sum->children[5]);
    FormulaNode* nested = Node(KindSum, {Var('a'), Var('b'), Var('c')});
    nested->parent = sum;
    sum->children[5] = nested;

    // The refusal leaves the count, the slot and the nested sum untouched. The flatten loop then
    // steps past it with zero splices instead of retrying forever.
    EXPECT_FALSE(FlattenChild(sum, 5));
    EXPECT_EQ(sum->childCount, 9999);
    EXPECT_EQ(sum->children[5], nested);
    EXPECT_EQ(Describe(nested), "+(a,b,c)");
    EXPECT_EQ(FlattenNestedSums(sum), 0u);

    // One operand fewer and it fits exactly.
    EXPECT_TRUE(DeleteChild(sum, 0));
    // Now there are 9997 other operands plus 3 spliced ones, 10000 in all, which this check shows
    // is kMaxFlattenedOperands.
    EXPECT_EQ(FlattenNestedSums(sum), 1u);
    EXPECT_EQ(sum->childCount, kMaxFlattenedOperands);
    EXPECT_TRUE(IsConsistent(sum));
    FreeTree(sum);
}

TEST_F(TreeRewriteTest, StripParenthesesCollapsesNestedOnesInOneVisit)
{
    // Three parentheses on two levels: two around the product and one around a inside it.
    FormulaNode* tree = Node(KindParentheses, {Node(KindParentheses, {Node(
                                                  KindProduct, {Node(KindParentheses, {Var('a')}), Var('b')})})});
    StripParentheses(tree);
    EXPECT_EQ(Describe(tree), "*(a,b)");
    EXPECT_TRUE(IsConsistent(tree));
    FreeTree(tree);
}

}  // namespace
