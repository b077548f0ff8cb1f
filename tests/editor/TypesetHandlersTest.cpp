/*
 * Tests of the layout handlers for each node kind, comparing exact box widths, heights, depths and
 * offsets with widths measured through the same font calls. Fonts are fixed at 24 points, so em is
 * 24 and a gap of 0.25 em is 6 units. Letters and one-letter names are expected in italic and
 * longer names upright, while pi, the ellipsis, the minus sign and ≤ are measured in DejaVu Serif.
 * Each case lays out a text or a tree and checks its root or a child box. The cases cover atoms,
 * operators, products, named functions, logarithms and calls.
 */
#include "editor/TypesetDriver.h"
#include "formula/CopyTree.h"
#include "editor/TypesetRows.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/SymbolCodes.h"
#include "support/TreeFixture.h"
#include "support/TypesetFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// kSize and em must agree: every expected gap is a fraction of em, while every glyph is measured
// at kSize.
constexpr const char* kSerif = "Liberation Serif";
constexpr int kSize = 24;
constexpr float em = 24;

// The width the typesetter gives a text: its advances less ink that reaches
// out at either end.
float TextWidth(const char16_t* text, bool bold = false, bool italic = false, const char* family = kSerif)
{
    std::u16string t(text);
    float width = FontAdvance(text, family, kSize, bold, italic);
    // Only negative bearings count, because min(0, …) drops positive ones. A first glyph with left
    // bearing -2 trims 2 from the advance. The text must not be empty, since front and back are
    // read.
    width += std::min(0, FontLeftBearing(t.front(), family, kSize, bold, italic));
    width += std::min(0, FontRightBearing(t.back(), family, kSize, italic, bold));
    return width;
}

// The width of one glyph: its advance and the ink beyond it.
float GlyphWidth(char16_t c, bool bold = false, bool italic = false, const char* family = kSerif)
{
    char16_t text[2] = {c, 0};
    // Subtracting min(0, right bearing) widens the glyph by any negative right bearing, so a
    // bearing of -1.5 gives the advance plus 1.5. The left bearing is ignored.
    return FontAdvance(text, family, kSize, bold, italic) - std::min(0, FontRightBearing(c, family, kSize, italic, bold));
}

class TypesetHandlersTest : public TypesetTest {
protected:
    // Installs tree as the whole formula, lays it out and returns the root's box by reference, to
    // be read before the next layout.
    const LayoutBox& LayTree(FormulaNode* tree)
    {
        SetFormula(tree);
        Relayout();
        return *root_->Box();
    }
};

TEST_F(TypesetHandlersTest, AtomsAreALineOfTextHighAndAsWideAsWhatTheyShow)
{
    uint32_t alpha = InternSymbolName(u"alpha");
    uint32_t greek = InternSymbolName(u"\u03B2");
    uint32_t column = InternSymbolName(u"width");
    doc_.TableFunctions.Push({column, 0, 0, 5, 0});
    FormulaNode* typed = Num(1.5);
    ASSERT_TRUE(SetTypedText(typed, u"1.50"));
    struct Case {
        const char* what;
        FormulaNode* tree;
        float width;
    };
    // Every atom is one line high, with height em and depth em/4, and has atomFlag set. Its width
    // rule depends on how it is drawn: TextWidth for a run of text, GlyphWidth for one glyph, and
    // for a text with curly quotes added around it.
    const Case cases[] = {
        {"a number as typed", typed, TextWidth(u"1.50")},
        {"a computed number", Num(25), TextWidth(u"25")},
        {"a letter, in italic", Var('x'), GlyphWidth(u'x', false, true)},
        {"a capital", Var('F'), GlyphWidth(u'F', false, true)},
        {"a name, upright", Var(alpha), TextWidth(u"alpha")},
        {"a one-letter name, in italic", Var(greek), GlyphWidth(u'\u03B2', false, true)},
        {"pi, from the symbol font", Var(CodePi), GlyphWidth(u'\u03C0', false, false, "DejaVu Serif")},
        {"the ellipsis", Var(CodeLdots), GlyphWidth(u'\u2026', false, false, "DejaVu Serif")},
        {"a table function, bold and upright", Var(column), TextWidth(u"width", true)},
        {"a text, quoted", Txt(u"abc"), TextWidth(u"\u201Cabc\u201D")},
        {"a placeholder, bold", MakePlaceholderNode(), GlyphWidth(u'?', true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LayoutBox& box = LayTree(c.tree);
        EXPECT_GT(box.width, 0);
        EXPECT_FLOAT_EQ(box.width, c.width);
        EXPECT_FLOAT_EQ(box.height, em);
        EXPECT_FLOAT_EQ(box.depth, em / 4);
        EXPECT_EQ(box.atomFlag, 1);
    }
    doc_.TableFunctions.Clear();
}

TEST_F(TypesetHandlersTest, OperatorsStandBetweenTheirGaps)
{
    float a = GlyphWidth(u'a', false, true), b = GlyphWidth(u'b', false, true), c = GlyphWidth(u'c', false, true);
    float plus = GlyphWidth(u'+'), equals = GlyphWidth(u'='), comma = GlyphWidth(u',');
    float minus = GlyphWidth(u'\u2212', false, false, "DejaVu Serif");
    float less = GlyphWidth(u'<'), leq = GlyphWidth(u'\u2264', false, false, "DejaVu Serif");
    struct Case {
        const char* text;
        float width;
    };
    // + and the relations get 0.25 em (6) on each side, the formula's own equation gets 0.5 em
    // (12), a comma gets 0.25 em after it only, and a unary minus gets 0.15 em (3.6) before its
    // operand. For a+b that gives a + 6 + plus + 6 + b.
    const Case cases[] = {
        {"a+b", a + 0.25f * em + plus + 0.25f * em + b},
        {"a=b", a + 0.5f * em + equals + 0.5f * em + b},  // the formula's own equation
        {"a,b", a + comma + 0.25f * em + b},
        {"a<b", a + 0.25f * em + less + 0.25f * em + b},
        {"a-b", a + 0.25f * em + minus + 0.25f * em + b},  // the sign takes the place of "+"
        {"a-b+c", a + 0.25f * em + minus + 0.25f * em + b + 0.25f * em + plus + 0.25f * em + c},
        {"-a", minus + 0.15f * em + a},
    };
    for (const Case& k : cases) {
        Lay(k.text);
        EXPECT_FLOAT_EQ(root_->Box()->width, k.width) << k.text;
        EXPECT_FLOAT_EQ(root_->Box()->height, em) << k.text;
        EXPECT_FLOAT_EQ(root_->Box()->depth, em / 4) << k.text;
    }
    Lay("a-b");
    // A subtraction is a negated term in a sum: the -b box starts after a and its gap, and b sits
    // inside it after the minus sign and another gap.
    EXPECT_FLOAT_EQ(Box("-b").relativeX, a + 0.25f * em);
    EXPECT_FLOAT_EQ(Box("b").relativeX, minus + 0.25f * em);
    // An equation inside another construction has narrower gaps.
    SetFormula(Node(KindComma, {Var('a'), Node(KindEquation, {Var('b'), Var('c')})}));
    Relayout();
    // An equation nested in a comma gets 0.333 em, about 8 units, on each side instead of 12.
    EXPECT_FLOAT_EQ(root_->children[1]->Box()->width, b + 2 * 0.333f * em + equals + c);
    EXPECT_FLOAT_EQ(root_->Box()->width, a + comma + 0.25f * em + root_->children[1]->Box()->width);
    // leq written as a call lays out as the ≤ relation with the usual relation gaps.
    Lay("leq(a,b)");
    EXPECT_FLOAT_EQ(root_->Box()->width, a + 0.25f * em + leq + 0.25f * em + b);
}

TEST_F(TypesetHandlersTest, ProductsShowADotOnlyWhereJuxtapositionWouldMislead)
{
    uint32_t alpha = InternSymbolName(u"alpha");
    uint32_t beta = InternSymbolName(u"beta");
    struct Case {
        const char* what;
        FormulaNode* left;
        FormulaNode* right;
        bool dot;
    };
    // NeedsVisibleDot decides from the two factors alone. Each pair is freed right after the
    // check, since it never joins a formula.
    const Case cases[] = {
        {"2 3", Num(2), Num(3), true},
        {"2 x", Num(2), Var('x'), false},
        {"x y", Var('x'), Var('y'), false},
        {"3 sin x", Num(3), Node(KindSin, {Var('x')}), false},
        {"sin x y", Node(KindSin, {Var('x')}), Var('y'), true},
        {"sin x ...", Node(KindSin, {Var('x')}), Var(CodeLdots), false},
        {"sin^2 x y", Node(KindPower, {Node(KindSin, {Var('x')}), Num(2)}), Var('y'), true},
        {"x^2 y", Node(KindPower, {Var('x'), Num(2)}), Var('y'), false},
        {"? x", MakePlaceholderNode(), Var('x'), true},
        {"x ?", Var('x'), MakePlaceholderNode(), true},
        {"2 -3", Num(2), Node(KindMinus, {Num(3)}), true},
        {"2 3^2", Num(2), Node(KindPower, {Num(3), Num(2)}), true},
        {"2 x^2", Num(2), Node(KindPower, {Var('x'), Num(2)}), false},
        {"alpha beta", Var(alpha), Var(beta), true},
        {"alpha x", Var(alpha), Var('x'), false},
        {"pi x", Var(CodePi), Var('x'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NeedsVisibleDot(c.left, c.right), c.dot) << c.what;
        FreeTree(c.left);
        FreeTree(c.right);
    }
    float two = TextWidth(u"2"), three = TextWidth(u"3"), x = GlyphWidth(u'x', false, true);
    float dot = GlyphWidth(u'\u00B7');
    Lay("2*3");
    // With a dot, 0.077 em, about 1.85, goes before it and nothing after. Without a dot the same
    // gap still parts the factors, so x starts at the width of 2 plus 1.85.
    EXPECT_FLOAT_EQ(root_->Box()->width, two + 0.077f * em + dot + three);
    Lay("2*x");
    EXPECT_FLOAT_EQ(root_->Box()->width, two + 0.077f * em + x);
    EXPECT_FLOAT_EQ(Box("x").relativeX, two + 0.077f * em);
}

TEST_F(TypesetHandlersTest, NamedFunctionsAreUprightBeforeTheirArgument)
{
    float x = GlyphWidth(u'x', false, true);
    float lead = 0.154f * em;
    struct Case {
        const char* text;
        const char16_t* name;
        float argumentAt;
    };
    // A named function starts 0.154 em (3.696) in, then its upright name, then 0.1 em (2.4) before
    // the argument, a gap dropped when the argument is bracketed.
    const Case cases[] = {
        {"sin(x)", u"sin", lead + TextWidth(u"sin") + 0.1f * em},
        {"sin([x])", u"sin", lead + TextWidth(u"sin")},  // parentheses bring their own room
        {"asinh(x)", u"asinh", lead + TextWidth(u"asinh") + 0.1f * em},
        {"Mean(x)", u"Mean", lead + TextWidth(u"Mean") + 0.1f * em},
        {"ln(x)", u"ln", lead + TextWidth(u"ln") + 0.1f * em},
    };
    for (const Case& c : cases) {
        Lay(c.text);
        const LayoutBox& argument = *root_->children[0]->Box();
        EXPECT_FLOAT_EQ(argument.relativeX, c.argumentAt) << c.text;
        EXPECT_FLOAT_EQ(root_->Box()->width, c.argumentAt + argument.width) << c.text;
        EXPECT_FLOAT_EQ(root_->Box()->height, em) << c.text;
    }
    Lay("sin(x)");
    EXPECT_FLOAT_EQ(root_->Box()->width, lead + TextWidth(u"sin") + 0.1f * em + x);
    // sgn reaches below the baseline for its g, whatever its argument.
    const LayoutBox& sgn = LayTree(Node(KindSgn, {Node(KindProduct, {})}));
    EXPECT_FLOAT_EQ(sgn.depth, em / 4);
    const LayoutBox& sin = LayTree(Node(KindSin, {Node(KindProduct, {})}));
    EXPECT_FLOAT_EQ(sin.depth, 0);
}

TEST_F(TypesetHandlersTest, LogarithmsHangTheirBaseBelowTheBaseline)
{
    // Unlike the functions above there is no 0.154 em lead: the argument starts 0.1 em plus the
    // width of "log" in.
    float p = 0.1f * em + TextWidth(u"log");
    Lay("log(x)");
    EXPECT_FLOAT_EQ(root_->Box()->width, p + GlyphWidth(u'x', false, true));
    EXPECT_FLOAT_EQ(root_->Box()->depth, em / 4);
    Lay("log(x,2)");
    const LayoutBox& base = *root_->children[1]->Box();
    // The base is set one level smaller, 24 × 0.8 = 19.2 high, right after the name, and the
    // argument follows the base.
    EXPECT_FLOAT_EQ(base.height, 19.2f);  // one level smaller
    EXPECT_FLOAT_EQ(base.relativeX, p);
    EXPECT_FLOAT_EQ(root_->children[0]->Box()->relativeX, p + base.width);
    // The base's top is at most 0.45 em above the baseline.
    float baseline = root_->Box()->absoluteBottom - root_->Box()->depth;
    float top = base.absoluteBottom - base.depth - base.height;
    EXPECT_NEAR(baseline - top, 0.45f * em, 0.001f);
    // The base stands 19.2 + 4.8 = 24 tall, so with its top 10.8 above the baseline, it and the
    // whole formula reach 24 − 10.8 = 13.2 below.
    EXPECT_NEAR(root_->Box()->depth, 24 - 0.45f * em, 0.001f);
}

TEST_F(TypesetHandlersTest, CallsOfUserFunctions)
{
    float f = GlyphWidth(u'f', false, true), x = GlyphWidth(u'x', false, true);
    float open = GlyphWidth(u'('), close = GlyphWidth(u')');
    Lay("function(f,x)");
    // A user function call has no gaps: the name, the opening parenthesis, the argument and the
    // closing one sit edge to edge.
    EXPECT_FLOAT_EQ(root_->Box()->width, f + open + x + close);
    EXPECT_FLOAT_EQ(Box("x").relativeX, f + open);
    EXPECT_FLOAT_EQ(root_->Box()->depth, em / 4);
    // dy/dx as the operator applied to y: y goes up beside the d.
    SetFormula(Node(KindApplication, {Node(KindOpTotal, {Var('x')}), Var('y')}));
    Relayout();
    const LayoutBox& y = *root_->children[1]->Box();
    EXPECT_FLOAT_EQ(y.relativeX, GlyphWidth(u'd', false, true));
    // A negative relativeY moves up. y is raised by em/4 + em + 0.2 em + em/20 = 6 + 24 + 4.8 +
    // 1.2 = 36 units.
    EXPECT_FLOAT_EQ(y.relativeY, -(em / 4 + em + 0.2f * em + em / 20));
    // The application is a composite box, so atomFlag stays 0 and its depth is the operator's.
    EXPECT_EQ(root_->Box()->atomFlag, 0);
    EXPECT_FLOAT_EQ(root_->Box()->depth, root_->children[0]->Box()->depth);
}

}  // namespace
