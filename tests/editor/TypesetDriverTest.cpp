/*
 * Tests of the typesetting driver, run on the TypesetTest fixture: a formula is loaded from text
 * or built with Node, Var and Num, laid out with Lay or Relayout, then checked through Describe,
 * Box and the editor state in state_. The cases cover where parentheses are inserted, how script
 * levels map to font sizes from the document or the table, how computed numbers are split into
 * mantissa and power and which digits they show, when a relayout really measures, the coordinate
 * frame of the boxes, and selection. Some tests change shared settings, such as DisplayDigits, the
 * document's digits, table functions or the current editor state, and put them back before
 * returning.
 */
#include "editor/LineWrapping.h"
#include "editor/TypesetDriver.h"
#include "formula/CopyTree.h"
#include "editor/TypesetMetrics.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/IsCaretMoveCommand.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/ScriptSizeTable.h"
#include "formula/TreeWalk.h"
#include "platform/NumberText.h"
#include "support/TreeFixture.h"
#include "support/TypesetFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Helpers over the fixture's state_, doc_ and root_, shared by the driver tests below.
class TypesetDriverTest : public TypesetTest {
protected:
    // Loads the text, runs the parenthesis pass over the whole tree and returns it in Describe
    // notation, where ()(...) is a parentheses node wrapping its child.
    std::string Parenthesised(const char* text)
    {
        Load(text);
        InsertNeededParentheses(root_);
        return Describe(root_);
    }

    // Copies the number's text, typed or rewritten by layout, out of its payload so it can be
    // compared as a string.
    std::u16string TypedText(const FormulaNode* number)
    {
        return std::u16string(number->payload.number->TypedText());
    }

    // Reads the size table at the script level of the box found for text, so it needs a laid-out
    // formula.
    float SizeOf(const char* text) { return state_.sizeTable->size[Box(text).scriptLevel]; }
};

TEST_F(TypesetDriverTest, ParenthesesWhereTheFormulaNeedsThem)
{
    struct Case {
        const char* text;
        const char* laidOut;
    };
    // Subtraction is held as a sum with a negated term, so a-(b+c) keeps its parentheses under the
    // minus. An exponent, a square root argument and a lone product inside a function take none,
    // but a sum or a product holding a fraction or another function inside sin does.
    const Case cases[] = {
        {"a-(b+c)", "+(a,-(()(+(b,c))))"},
        {"a+(b+c)", "+(a,()(+(b,c)))"},  // a sum inside a sum
        {"a+(b=c)", "+(a,()(=(b,c)))"},  // an equation inside a sum
        {"a-(-b)", "+(a,-(-(b)))"},
        {"-(a+b)", "-(()(+(a,b)))"},
        {"(a+b)^2", "^(()(+(a,b)),2)"},
        {"(-a)^2", "^(()(-(a)),2)"},
        {"-(a^2)", "-(^(a,2))"},
        {"x^(a+b)", "^(x,+(a,b))"},  // an exponent never
        {"a*(b+c)", "*(a,()(+(b,c)))"},
        {"(-a)*b", "*(()(-(a)),b)"},
        {"a*(-b)", "*(a,()(-(b)))"},
        {"2*sin(x)*y", "*(2,sin(x),y)"},
        {"x^2*y", "*(^(x,2),y)"},
        {"sin(2*x)", "sin(*(2,x))"},
        {"sin(a+b)", "sin(()(+(a,b)))"},
        {"sin(x/2*y)", "sin(()(*(/(x,2),y)))"},
        {"sin(x*cos(y))", "sin(()(*(x,cos(y))))"},
        {"sin(x)^2", "^(sin(x),2)"},
        {"sqrt(a+b)", "sqrt(+(a,b))"},
        {"(a+b)!", "fact(()(+(a,b)))"},
        {"a=b+c", "=(a,+(b,c))"},
        {"x'", "'(x)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parenthesised(c.text), c.laidOut) << c.text;
    // Inserted parentheses stay: a second pass adds none.
    Load("a-(b+c)");
    InsertNeededParentheses(root_);
    InsertNeededParentheses(root_);
    EXPECT_EQ(Describe(root_), "+(a,-(()(+(b,c))))");
    EXPECT_TRUE(IsConsistent(root_));
}

TEST_F(TypesetDriverTest, ParenthesesRulesByKind)
{
    // NeedsParentheses takes two kinds, a child position and a parent node. These two trees supply
    // the parent: the three-term sum lets positions 0 and 2 stand for a first and a last term.
    // Both are freed at the end.
    FormulaNode* sum = Node(KindSum, {Var('a'), Var('b'), Var('c')});
    FormulaNode* product = Node(KindProduct, {Var('a'), Var('b')});
    struct Case {
        int32_t child;
        int32_t parent;
        uint32_t position;
        const FormulaNode* node;
        bool needed;
    };
    // Each row asks whether a child of one kind at this position under a parent of another kind
    // needs brackets. For example, a Σ as term 0 of a+b+c is bracketed but as term 2 is not, while
    // a sum as the body of a Σ is.
    const Case cases[] = {
        {KindSigma, KindSum, 0, sum, true},    // a big operator before other terms
        {KindSigma, KindSum, 2, sum, false},   // ... as the last term
        {KindEquation, KindComma, 0, sum, false},
        {KindEquation, KindSubscript, 0, sum, false},
        {KindIf, KindBranch, 0, sum, false},
        {KindIf, KindEquation, 0, sum, true},
        {KindComma, KindEquation, 1, sum, true},
        {KindSum, KindParentheses, 0, sum, false},
        {KindEquation, KindSigma, 1, sum, false},  // k = 0 below a Σ
        {KindSum, KindSigma, 0, sum, true},        // a body of several terms
        {KindProduct, KindCapitalPi, 0, sum, false},
        {KindDot, KindProduct, 1, product, true},
        {KindProduct, KindDot, 1, product, false},
        {KindSqrt, KindProduct, 0, product, false},
        {KindLog, KindProduct, 0, product, true},  // a prefix, but not a named function
        {KindText, KindPower, 0, product, false},
        {KindFraction, KindPower, 0, product, true},
        {KindSum, KindLeftParen, 0, product, false},
        {KindSum, KindSubstitution, 0, product, false},
        {KindDot, KindSin, 0, product, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NeedsParentheses(c.child, c.parent, c.position, c.node), c.needed)
            << c.child << " in " << c.parent << " at " << c.position;
    }
    FreeTree(sum);
    FreeTree(product);
}

TEST_F(TypesetDriverTest, ScriptSizesFollowTheDocumentOrTheTable)
{
    struct Case {
        int16_t documentSize;
        int16_t tableSize;
        float sizes[kScriptLevels];
    };
    // Levels 0 to 2 take the base size, level 3 takes 0.8 of it and levels 4 and 5 take 0.64,
    // never below 9. So 24 gives 19.2 and 15.36, 12 gives 9.6 and 7.68 raised to 9, and 5 gives 9
    // throughout. A nonzero table size replaces the document's, so 30 gives 24 and 19.2.
    const Case cases[] = {
        {24, 0, {24, 24, 24, 19.2f, 15.36f, 15.36f}},
        {12, 0, {12, 12, 12, 9.6f, 9, 9}},
        {5, 0, {9, 9, 9, 9, 9, 9}},
        {24, 30, {30, 30, 30, 24, 19.2f, 19.2f}},
    };
    for (const Case& c : cases) {
        doc_.FontSizes = c.documentSize;
        state_.tableFontSize = c.tableSize;
        // With a null first argument the call must still build the size table from the two sizes
        // and record the document in state_.
        PrepareTypesetting(nullptr, &doc_);
        ASSERT_NE(state_.sizeTable, nullptr);
        for (int level = 0; level < kScriptLevels; ++level)
            EXPECT_FLOAT_EQ(state_.sizeTable->size[level], c.sizes[level]) << c.documentSize << " " << level;
    }
    EXPECT_EQ(state_.document, &doc_);
}

TEST_F(TypesetDriverTest, ScriptLevelsStopAtTheThird)
{
    Lay("x^(y^(z^w))");
    FormulaNode* inner = root_->children[1];
    FormulaNode* innermost = inner->children[1];
    struct Case {
        const FormulaNode* node;
        int level;
    };
    // The base sits at level 2, the first exponent at 3 and every deeper one at 4. So w, three
    // exponents down, is set at 24 × 0.64 = 15.36, the same as z.
    const Case cases[] = {{root_, 2}, {root_->children[0], 2}, {inner, 3}, {inner->children[0], 3},
                          {innermost, 4}, {innermost->children[0], 4}, {innermost->children[1], 4}};
    for (const Case& c : cases)
        EXPECT_EQ(c.node->Box()->scriptLevel, c.level) << Describe(c.node);
    EXPECT_FLOAT_EQ(SizeOf("w"), 15.36f);
    Lay("log(x,2)+optotal(y,2)");
    // The 2 found by Box sits one level below x, as an exponent would.
    EXPECT_EQ(Box("2").scriptLevel, 3);
    EXPECT_EQ(Box("x").scriptLevel, 2);
}

TEST_F(TypesetDriverTest, TooWideAPowerKeepsItsExponentFullSize)
{
    // At first the exponent is one level smaller. Once a wrap width of 20 is narrower than the
    // power, the root and its exponent get wideMark 1 while the base keeps 0, and the exponent
    // returns to level 2 at the full 24.
    Lay("x^(a+b+c+d)");
    EXPECT_EQ(Box("a+b+c+d").scriptLevel, 3);
    EXPECT_EQ(root_->Box()->wideMark, 0);
    state_.wrapWidth = 20;
    RelayoutFormula();
    EXPECT_EQ(root_->Box()->wideMark, 1);
    EXPECT_EQ(Box("a+b+c+d").wideMark, 1);
    EXPECT_EQ(Box("x").wideMark, 0);
    EXPECT_EQ(Box("a+b+c+d").scriptLevel, 2);
    EXPECT_FLOAT_EQ(SizeOf("d"), 24);
}

TEST_F(TypesetDriverTest, ComputedNumbersShowTheDisplayDigits)
{
    // A computed value: mantissa times ten to a power.
    SetFormula(Num(0.000012345));
    // With no typed text, 0.000012345 is rewritten at layout into an sn node. Its children are the
    // mantissa 1.2345 and the power -5, each a number with its own text.
    Relayout();
    ASSERT_EQ(Describe(root_), "sn(1.2345,-5)");
    EXPECT_EQ(TypedText(root_->children[0]), u"1.2345");
    EXPECT_EQ(TypedText(root_->children[1]), u"-5");
    // Laid out again, nothing splits twice.
    Relayout();
    EXPECT_EQ(Describe(root_), "sn(1.2345,-5)");
    EXPECT_TRUE(IsConsistent(root_));

    struct Case {
        double value;
        const char16_t* typed;
        const char* tree;
        const char16_t* shown;
    };
    // Typed text stays only while it reads as the node's value: "2.50" stays for 2.5, while "abc"
    // and "3" give way to the computed "2.5". A small number whose typed text matches is not
    // split, unlike the untyped one above, and infinity shows as "Infinity".
    const Case cases[] = {
        {0.000012345, u"0.000012345", "1.2345e-05", u"0.000012345"},  // as typed
        {2.5, u"2.50", "2.5", u"2.50"},
        {2.5, u"abc", "2.5", u"2.5"},  // text that is no number
        {2.5, u"3", "2.5", u"2.5"},    // text that no longer says the value
        {-7, u"", "-7", u"-7"},
        {INFINITY, u"", "inf", u"Infinity"},
    };
    for (const Case& c : cases) {
        FormulaNode* number = Num(c.value);
        ASSERT_TRUE(SetTypedText(number, c.typed));
        SetFormula(number);
        Relayout();
        EXPECT_EQ(Describe(root_), c.tree);
        EXPECT_EQ(TypedText(root_), c.shown) << c.tree;
    }

    // Nine digits are more than the display keeps, so the power is 8 and the mantissa's text is
    // rounded to 1.23457, yet the mantissa's value keeps all of 1.23456789.
    SetFormula(Num(123456789));
    Relayout();
    EXPECT_EQ(Describe(root_), "sn(1.23457,8)");
    EXPECT_DOUBLE_EQ(root_->children[0]->payload.number->value, 1.23456789);
    // The smallest numbers scale without running out of range, the
    // mantissa holding the digits of the number's shortest decimal.
    SetFormula(Num(5e-324));
    Relayout();
    ASSERT_EQ(root_->kind, KindSn);
    EXPECT_EQ(root_->children[0]->payload.number->value, 5);
}

// A computed number shows digits it has, laid out twice: at 17 digits a
// whole number a number's text holds is its exact integer, and any other
// its shortest decimal, rounded (2^70 showed 1.1805916207174112 x 10^21
// once its mantissa was the quotient of the doubles); at fewer digits the
// mantissa is rounded but still holds the number's own digits, which a
// copy writes.
TEST_F(TypesetDriverTest, ComputedNumbersShowTrueDigitsAtEveryCount)
{
    // name is only traced, not compared. A NaN mantissa marks a case that must stay a plain number
    // node instead of an sn.
    const struct {
        int32_t digits;
        double value;
        const char* name;
        double mantissa;  // NaN: not split
    } cases[] = {
        {17, 0x1p70, "1.1805916207174113e+21", NAN},
        {17, -0x1p70, "-1.1805916207174113e+21", NAN},
        {17, 1e22, "1e+22", 1},
        {17, 1e300, "sn(1,300)", 1},
        {17, 0.1 + 0.2, "0.30000000000000004", NAN},
        {8, 0x1p70, "sn(1.1805916,21)", 1.1805916207174113},
        {8, 123456789, "sn(1.2345679,8)", 1.23456789},
    };
    // shown[i] is the text expected on the node that carries the digits: the mantissa when split,
    // the root otherwise. At 17 digits 2^70 shows all 22 of its integer digits. At 8 it shows
    // 1.1805916 while the value keeps 1.1805916207174113.
    const std::u16string shown[] = {u"1180591620717411303424", u"-1180591620717411303424",
                                    u"1", u"1", u"0.30000000000000004", u"1.1805916",
                                    u"1.2345679"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        DisplayDigits = c.digits;
        SetFormula(Num(c.value));
        // The second pass must give the same kind, text and value, so a mantissa is neither split
        // again nor re-rounded.
        for (int pass = 0; pass < 2; ++pass) {
            Relayout();
            const bool split = !std::isnan(c.mantissa);
            ASSERT_EQ(root_->kind, split ? KindSn : KindNumber);
            const FormulaNode* number = split ? root_->children[0] : root_;
            EXPECT_EQ(TypedText(number), shown[i]);
            EXPECT_EQ(number->payload.number->value, split ? c.mantissa : c.value);
        }
    }
    // DisplayDigits is seen by later tests, so it is set back to 8.
    DisplayDigits = 8;
}

TEST_F(TypesetDriverTest, DigitsOfADocumentAreHeldToWhatANumberHas)
{
    // Settings of 40, -3, 0 and the int16 maximum must each end up within 1 to 17 display digits.
    // -1/3e-300, about -3.3e299, always splits, and its mantissa text must stay shorter than the
    // fixed field.
    for (int16_t digits : {int16_t{40}, int16_t{-3}, int16_t{0}, int16_t{32767}}) {
        doc_.SignificantDigits = digits;
        PrepareTypesetting(nullptr, &doc_);
        EXPECT_GE(DisplayDigits, 1);
        EXPECT_LE(DisplayDigits, 17);
        SetFormula(Num(-1.0 / 3e-300));
        Relayout();
        ASSERT_EQ(root_->kind, KindSn);
        // The text fits the field with room for its end.
        EXPECT_LT(root_->children[0]->payload.number->TypedText().size(), size_t(kTypedNumberUnits));
    }
    // Puts the document back at 6 significant digits and rebuilds the typesetting state from it.
    doc_.SignificantDigits = 6;
    PrepareTypesetting(nullptr, &doc_);
}

TEST_F(TypesetDriverTest, RelayoutRunsOnlyWhenSomethingChanged)
{
    Lay("2*x+3=y");
    // Lay leaves the layout marked valid, which is what lets the next RelayoutFormula skip
    // measuring.
    ASSERT_EQ(state_.layoutValid, 1);
    float width = root_->Box()->width;
    EXPECT_GT(width, 0);
    // Nothing changed: nothing is measured.
    root_->Box()->width = 1;
    RelayoutFormula();
    EXPECT_EQ(root_->Box()->width, 1);
    // A new wrap width (the pane was resized) lays out without an edit.
    state_.wrapWidth = 5000;
    // Only the wrap width differs from the last layout, yet the root is measured again and the new
    // width is recorded in lastWrapWidth.
    RelayoutFormula();
    EXPECT_EQ(root_->Box()->width, width);
    EXPECT_EQ(state_.lastWrapWidth, 5000);
    // An edit invalidates; the root's size goes until the next layout.
    InvalidateFormulaLayout();
    EXPECT_EQ(state_.layoutValid, 0);
    EXPECT_EQ(root_->Box()->width, 0);
    RelayoutFormula();
    EXPECT_EQ(root_->Box()->width, width);
    // Without a current state nothing happens.
    SetCurrentEditorState(nullptr);
    RelayoutFormula();
    CheckLayoutBoxes();
    SelectEntireFormula();
    EXPECT_EQ(GetFormulaWidth(), 0);
    SetCurrentEditorState(&state_);
}

TEST_F(TypesetDriverTest, TheFormulaHangsFromItsTop)
{
    Lay("2*x+3=y");
    const LayoutBox& root = *root_->Box();
    // Coordinates grow downward from the formula's top at 0. The root's bottom lies height plus
    // depth below it, and the baseline offset is the depth measured up from that bottom.
    EXPECT_EQ(root.relativeX, 0);
    EXPECT_FLOAT_EQ(root.absoluteBottom, root.height + root.depth);
    EXPECT_FLOAT_EQ(state_.baselineOffset, root.depth);
    EXPECT_FLOAT_EQ(GetFormulaWidth(), root.width);
    EXPECT_FLOAT_EQ(GetFormulaHeight(), root.height + root.depth);
    // Every box lies inside the root's, and its place is its parent's plus
    // its relative one.
    for (PreorderWalk walk(root_); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        const LayoutBox& box = *node->Box();
        SCOPED_TRACE(Describe(node));
        // A box's top is its bottom less its depth and height. The 0.001 slack allows for float
        // rounding.
        EXPECT_GE(box.absoluteBottom - box.depth - box.height, -0.001f);
        EXPECT_LE(box.absoluteBottom, root.absoluteBottom + 0.001f);
        EXPECT_GE(box.absoluteLeft, 0);
        EXPECT_LE(box.absoluteLeft + box.width, root.width + 0.001f);
        if (node->parent) {
            const LayoutBox& parent = *node->parent->Box();
            // relativeX and relativeY are offsets from the parent's absolute place, so adding them
            // down the tree gives every absolute position.
            EXPECT_FLOAT_EQ(box.absoluteLeft, parent.absoluteLeft + box.relativeX);
            EXPECT_FLOAT_EQ(box.absoluteBottom, parent.absoluteBottom + box.relativeY);
        }
    }
}

TEST_F(TypesetDriverTest, BoxesAndSelection)
{
    Lay("a+b");
    // A node without a box makes the layout invalid.
    FormulaNode* b = Find("b");
    // A box index of 0 counts as no box. The real index is kept so it can be put back after the
    // check.
    const uint32_t kept = b->box;
    b->box = 0;
    CheckLayoutBoxes();
    EXPECT_EQ(state_.layoutValid, 0);
    b->box = kept;
    // Putting the box back does not mark the layout valid again; it takes a relayout before
    // CheckLayoutBoxes leaves layoutValid at 1.
    RelayoutFormula();
    CheckLayoutBoxes();
    EXPECT_EQ(state_.layoutValid, 1);

    // Values unlike those expected afterwards, so the test can see SelectEntireFormula replace
    // current, mode and previousCommand.
    state_.current = b;
    state_.mode = 3;
    state_.previousCommand = 8448;
    SelectEntireFormula();
    EXPECT_EQ(state_.current, root_);
    EXPECT_EQ(state_.mode, SelectionNode);
    EXPECT_EQ(state_.previousCommand, 0);
}

TEST_F(TypesetDriverTest, TableFunctionNamesAreMarked)
{
    uint32_t width = InternSymbolName(u"width");
    doc_.TableFunctions.Push({width, 0, 0, 5, 0});
    SetFormula(Node(KindApplication, {Var(width), Var('x')}));
    Relayout();
    // Bit 2 of the box flags marks a name found among the document's table functions. It is set on
    // the function name, not on its argument, and a relayout clears it once the list is empty.
    EXPECT_EQ(root_->children[0]->Box()->flags & 2, 2);
    EXPECT_EQ(root_->children[1]->Box()->flags & 2, 0);
    doc_.TableFunctions.Clear();
    Relayout();
    EXPECT_EQ(root_->children[0]->Box()->flags & 2, 0);
}

TEST(CaretMoveCommandTest, CaretMovesButNotBackspace)
{
    struct Case {
        int32_t command;
        bool move;
    };
    // The cases probe both ends of the two runs expected to move the caret, 5632 to 5640 and 5642
    // to 5648, together with their outside neighbours 5631, 5641 and 5649, and 0.
    const Case cases[] = {{5631, false}, {5632, true}, {5640, true}, {5641, false},
                          {5642, true},  {5648, true}, {5649, false}, {0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsCaretMoveCommand(c.command), c.move) << c.command;
}

}  // namespace
