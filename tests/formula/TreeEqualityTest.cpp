/*
 * Checks TreesEqual against pairs of trees built with the fixture's builders, where each pair
 * differs in one respect or in none. Each case is compared in both argument orders, so the
 * relation must come out symmetric. Numbers compare by value, with a typed text counting only when
 * it holds more digits than its double's shortest form. NaN makes trees unequal even to a copy.
 * Each case tree is freed after its comparison, and the shared sample is freed once at the end.
 */
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/TreeEquality.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using TreeEqualityTest = TreeTest;

// Setting the payload code by hand gives a node that differs from Var of the same code only in its
// kind.
FormulaNode* Bound(uint32_t code)
{
    FormulaNode* node = MakeNode(KindBoundVariable, 0);
    node->payload.code = code;
    return node;
}

// The value is the same double as a plain Num. Only the attached digits differ, and EXPECT_TRUE
// fails the test if SetTypedText refuses them.
FormulaNode* Typed(double value, const char16_t* text)
{
    FormulaNode* node = Num(value);
    EXPECT_TRUE(SetTypedText(node, text));
    return node;
}

// A number folded from a subtree: its value within a double of the truth.
FormulaNode* Rounded(FormulaNode* number)
{
    // One rounding step is enough to set this number apart from the same typed text without the
    // step.
    number->payload.number->roundingSteps = 1;
    return number;
}

// The loop owns a and b and frees them after comparing, except for the shared sample.
struct EqualityCase {
    const char* what;
    FormulaNode* a;
    FormulaNode* b;
    bool equal;
};

TEST_F(TreeEqualityTest, ComparesWhatMakesTreesDifferent)
{
    // The sample mixes a function, a text and a matrix that holds a bound variable, so its copy
    // carries several payload kinds at once.
    FormulaNode* sample = Node(KindSum, {MakeSin(Var('x')), Txt(u"note"), Matrix(2, 1, {Num(1), Bound('k')})});
    const EqualityCase cases[] = {
        {"a tree and its copy", sample, CopyTree(sample), true},
        {"numbers by value, not typed text", Typed(2, u"2.0"), Typed(2, u"2"), true},
        {"a decimal typed beyond its double and the double's shortest", Typed(0.1, u"0.10000000000000001"),
         Typed(0.1, u"0.1"), false},
        {"one decimal typed beyond its double twice", Typed(0.1, u"0.10000000000000001"),
         Typed(0.1, u"0.10000000000000001"), true},
        {"that decimal typed and the same text folded with a rounding", Typed(0.1, u"0.10000000000000001"),
         Rounded(Typed(0.1, u"0.10000000000000001")), false},
        {"NaN numbers", Num(NAN), Num(NAN), false},
        {"a copy holding NaN", MakeSum(Var('x'), Num(NAN)), MakeSum(Var('x'), Num(NAN)), false},
        {"child count", Node(KindSum, {Var('a'), Var('b')}), Node(KindSum, {Var('a'), Var('b'), Var('c')}), false},
        {"kind", MakeSin(Var('x')), MakeCos(Var('x')), false},
        {"variable code", Var('x'), Var('y'), false},
        {"bound and free variable", Bound('x'), Var('x'), false},
        {"texts", Txt(u"ab"), Txt(u"ac"), false},
        {"row and column of the same cells", Matrix(1, 3, {Num(1), Num(2), Num(3)}),
         Matrix(3, 1, {Num(1), Num(2), Num(3)}), false},
        {"same matrices", Matrix(1, 2, {Num(1), Var('a')}), Matrix(1, 2, {Num(1), Var('a')}), true},
        {"subscript form", MakeSubscript(Var('x'), Num(1)), Node(KindSubscript, {Var('x'), Num(1)}), false},
        {"deep difference", MakeSum(Var('a'), MakeSin(MakeProduct(Num(2), Var('b')))),
         MakeSum(Var('a'), MakeSin(MakeProduct(Num(2), Var('c')))), false},
    };
    for (const EqualityCase& c : cases) {
        // The label ties each failure to its case, since all cases run in one test.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TreesEqual(c.a, c.b), c.equal);
        EXPECT_EQ(TreesEqual(c.b, c.a), c.equal);
        // The sample is a only in the first case, so it is skipped here and freed after the loop.
        // Each b is a fresh tree.
        if (c.a != sample)
            FreeTree(c.a);
        FreeTree(c.b);
    }
    // A null on either side gives false, even when both sides are null.
    EXPECT_FALSE(TreesEqual(sample, nullptr));
    EXPECT_FALSE(TreesEqual(nullptr, nullptr));
    FreeTree(sample);
}

}  // namespace
