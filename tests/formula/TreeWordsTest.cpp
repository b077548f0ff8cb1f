/*
 * Round-trips formula trees through their word encoding: AppendTreeWords writes a tree into a
 * string under a size limit, and TreeFromWords reads it back. The tree that comes back must equal
 * the original and re-encode to the same bytes. Typed number text is part of the encoding but not
 * of equality. A tree over the limit adds nothing to the string, and each cut-short prefix reads
 * back as null. A chain 100000 deep must make the trip both ways on a small stack.
 */
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/TreeEquality.h"
#include "formula/TreeWords.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Numbers typed (2.50), long (past 2^53, typed whole), computed and
// rounded, a text, a matrix's pair and a wide sum whose children come from
// the heap.
FormulaNode* EveryContent()
{
    FormulaNode* typed = MakeNumberNode(2.5);
    EXPECT_TRUE(SetTypedText(typed, u"2.50"));
    FormulaNode* longNumber = MakeNumberNode(123456789012345678.0);
    EXPECT_TRUE(SetTypedText(longNumber, u"123456789012345678"));
    FormulaNode* rounded = MakeNumberNode(0.1 + 0.2);
    rounded->payload.number->roundingSteps = 2;
    FormulaNode* matrix = Node(KindMatrix, {Var('a'), Var('b')});
    matrix->payload.pair = {2, 1};
    // A negative zero is included: losing its sign would change the re-encoded bytes.
    FormulaNode* wide = Node(KindSum, {Num(1), Num(2), Num(3), Num(4), Num(-0.0)});
    return Node(KindSum, {Node(KindProduct, {typed, Var('x')}), longNumber, rounded, Txt(u"note"),
                          Node(KindFraction, {matrix, wide})});
}

std::string WordsOf(const FormulaNode* tree)
{
    std::string words;
    // 1 << 30 is far above what these trees need, so a false return here is a test failure.
    EXPECT_TRUE(AppendTreeWords(tree, 1 << 30, words));
    return words;
}

using TreeWordsTest = TreeTest;

TEST_F(TreeWordsTest, ATreeComesBackWithEveryByteOfItsNumbersAndTexts)
{
    FormulaNode* tree = EveryContent();
    const std::string words = WordsOf(tree);
    FormulaNode* back = TreeFromWords(words);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(IsConsistent(back));
    EXPECT_TRUE(TreesEqual(tree, back));
    // Equal trees are not enough: the encoding of the tree that came back must match byte for
    // byte.
    EXPECT_EQ(WordsOf(back), words);
    EXPECT_EQ(Describe(back), Describe(tree));
    // Equal but for a typed text: other words.
    FormulaNode* retyped = CopyTree(tree);
    EXPECT_TRUE(SetTypedText(retyped->children[0]->children[0], u"2.5"));
    EXPECT_TRUE(TreesEqual(tree, retyped));
    EXPECT_NE(WordsOf(retyped), words);
    FreeTree(retyped);
    FreeTree(back);
    FreeTree(tree);
}

TEST_F(TreeWordsTest, ATreeOverTheLimitWritesNothing)
{
    FormulaNode* tree = EveryContent();
    std::string words = "kept";
    // A limit of 5 is too small for this tree: the call fails and the string keeps its earlier
    // contents.
    EXPECT_FALSE(AppendTreeWords(tree, 5, words));
    EXPECT_EQ(words, "kept");
    EXPECT_TRUE(AppendTreeWords(tree->children[0], 3, words));
    FreeTree(tree);
}

TEST_F(TreeWordsTest, CutWordsGiveNoTreeAndLeaveNoBlocks)
{
    FormulaNode* tree = EveryContent();
    const std::string words = WordsOf(tree);
    FreeTree(tree);
    // Every cut: inside a head, a payload, a number's or a text's content,
    // and before a child.
    for (size_t n = 0; n < words.size(); ++n)
        EXPECT_EQ(TreeFromWords(std::string_view(words).substr(0, n)), nullptr) << n;
}

TEST_F(TreeWordsTest, DeepChainsGoBothWaysWithoutRecursion)
{
    // On a small stack, a recursive walk of 100000 nested minus nodes would overflow, so this
    // passes only if writing and reading both iterate.
    RunOnSmallStack([] {
        FormulaNode* tree = Chain(KindMinus, 100000);
        const std::string words = WordsOf(tree);
        FormulaNode* back = TreeFromWords(words);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(TreesEqual(tree, back));
        FreeTree(back);
        FreeTree(tree);
    });
}

}  // namespace
