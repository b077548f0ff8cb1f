#include "editor/EditorCommands.h"
#include "editor/TypesetAtoms.h"
#include "editor/Typing.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "platform/NumberText.h"
#include "support/EditTreeInvariants.h"
#include "support/KeyTyping.h"
#include "support/LinearText.h"
#include "support/TypesetFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class EditorTypingTest : public TypesetTest {
protected:
    void SetUp() override
    {
        TypesetTest::SetUp();
        Fresh();
    }

    void Fresh()
    {
        SetFormula(MakePlaceholderNode());
        ResetEditorUndo();
        ClearUndoSnapshots(&state_);
        ResetCommandRepeat();
    }

    std::string Typed(const std::string& keys)
    {
        Fresh();
        TypeKeys(&state_, keys);
        EXPECT_TRUE(IsLiveSelection(state_, root_)) << keys;
        return Text();
    }
};

TEST_F(EditorTypingTest, KeySequencesBuildTheirTrees)
{
    struct Case {
        const char* keys;
        const char* text;
    };
    const Case cases[] = {
        {"x", "x"},
        {"2x", "2*x"},
        {"ab", "a*b"},
        {"123", "123"},
        {"1.5", "1.5"},
        {"sin", "sin(?)"},
        {"sinx", "sin(x)"},
        {"bsin", "b*sin(?)"},     // only the last three letters spell the name
        {"asin", "asin(?)"},      // the longer name wins
        {"sinh", "sinh(?)"},      // h in the empty argument turns sin hyperbolic
        {"asinh", "asinh(?)"},
        {"cosh", "cosh(?)"},
        {"ln", "ln(?)"},
        {"exp", "exp(?)"},
        {"max", "max(?)"},
        {"pi", "pi"},
        {"2pi", "2*pi"},
        {"theta", "theta"},
        {"ldots", "l*d*o*t*s"},   // the ellipsis is not spelt out
        {"sqrt", "sqrt(?)"},      // typed by name like the functions
        {"x2", "x*2"},
        {"\\alpha\\", "'alpha'"},
        {"\\\\", "?"},            // an empty command name is nothing
        {"\"ab c\"", "\"abc\""},  // a space is no character of a text
        {"a\"hi\"", "a*\"hi\""},
        {"\"a\\b\"", "\"a\\b\""},  // a backslash in a text is text
        {"123<L><L>9", "1923"},    // the caret enters the number's text
        {"12<L>x", "1*x*2"},       // a letter splits the number
        {"x<L>2", "2*x"},
        {".5", "0.5"},
        {"sin<L>h", "sinh(?)"},
        {"x<U>y", "y"},            // a letter replaces the selection
    };
    for (const Case& c : cases)
        EXPECT_EQ(Typed(c.keys), c.text) << c.keys;
}

TEST_F(EditorTypingTest, NamedFunctionTakesTheFactorsAfterIt)
{
    // s i n typed before x y: both become the argument.
    EXPECT_EQ(Typed("xy<L><L>sin"), "sin(x*y)");
    // The caret waits before the argument.
    EXPECT_EQ(Selected(), "x");
    EXPECT_EQ(state_.mode, CaretBefore);
    // Before one factor: that factor alone.
    EXPECT_EQ(Typed("x<L>sin"), "sin(x)");
}

TEST_F(EditorTypingTest, MultiplicationMarkEndsTheLetterRun)
{
    Typed("as");
    state_.current->Box()->flags |= kExplicitProductMark;
    TypeKeys(&state_, "in");
    EXPECT_EQ(Text(), "a*s*i*n");
}

TEST_F(EditorTypingTest, NamesInUseAreRecognised)
{
    uint32_t code = InternSymbolName(u"rate");
    NoteNameInUse(code);
    EXPECT_EQ(Typed("2rate"), "2*'rate'");
    EXPECT_EQ(state_.current->payload.code, code);
    ClearNamesInUse();
}

TEST_F(EditorTypingTest, NumberTextLimits)
{
    auto typed = [this] { return NumberText(root_); };
    // A number takes digits anywhere up to the 24 units its text holds.
    const std::u16string full(24, u'7');
    Typed(std::string(24, '7') + "1");
    EXPECT_EQ(typed(), full);
    Typed(std::string(18, '7') + "<L>123456");
    EXPECT_EQ(typed().size(), 24u);
    TypeKeys(&state_, "9");
    EXPECT_EQ(typed().size(), 24u);
    Typed("1<L>" + std::string(30, '2'));
    EXPECT_EQ(typed(), std::u16string(23, u'2') + u"1");
    // The separator: once, and not into a text of more than 20 units.
    Typed("1.2.");
    EXPECT_EQ(typed(), u"1.2");
    Typed(std::string(18, '1') + ".");
    EXPECT_EQ(typed(), std::u16string(18, u'1') + u".");
    Typed(std::string(18, '1') + "<L>222.");
    EXPECT_EQ(typed(), std::u16string(17, u'1') + u"2221");
    Typed(std::string(16, '1') + "<L>..");
    EXPECT_EQ(typed(), std::u16string(15, u'1') + u"." + u"1");
}

TEST_F(EditorTypingTest, DecimalPointKeepsItsTypedText)
{
    struct Case {
        const char* keys;
        const char* formula;
        const char16_t* typed;  // the text of the number the caret is at
    };
    const Case cases[] = {
        {".", "0", u"0."},
        {"x.", "x*0", u"0."},
        {"5.", "5", u"5."},
        {"5<L>.", "0.5", u".5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Typed(c.keys), c.formula) << c.keys;
        ASSERT_EQ(state_.current->kind, KindNumber) << c.keys;
        EXPECT_EQ(NumberText(state_.current), c.typed) << c.keys;
    }
}

TEST_F(EditorTypingTest, ValueFollowsTheTypedText)
{
    Typed("123<L><L>9");
    EXPECT_EQ(root_->payload.number->value, 1923);
    Typed("2.5");
    EXPECT_EQ(root_->payload.number->value, 2.5);
}

// A number followed at once by e or E, an optional sign and digits is that
// number times ten to the digits; any other e is the constant. The value
// is worked out here from the digits typed.
TEST_F(EditorTypingTest, ENotationIsScientificNotationOnlyRightAfterANumber)
{
    struct Case {
        const char* keys;
        const char* text;
    };
    const Case cases[] = {
        {"1.5e3", "sn(1.5,3)"},
        {"2.5E-3", "sn(2.5,-3)"},
        {"1e+30", "sn(1,30)"},
        {"1e30", "sn(1,30)"},
        {"1e3+1", "sn(1,3)+1"},
        {"1e-3x", "sn(1,-3)*x"},
        {"x2e3", "x*sn(2,3)"},
        {"y=4e2", "y=sn(4,2)"},
        {"2.e3", "sn(2,3)"},
        // The constant e: not at once after a number, or no digits after it.
        {"2e", "2*e"},
        {"2e^x", "2*e^x"},
        {"2 e3", "2*e*3"},
        {"2e x", "2*e*x"},
        {"2e+x", "2*e+x"},
        {"2e-x", "2*e-x"},
        {"xe3", "x*e*3"},
        {"e3", "e*3"},
        {"2<L><R>e3", "2*e*3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Typed(c.keys), c.text) << c.keys;
}

TEST_F(EditorTypingTest, CommaLocaleTypesTheDecimalPoint)
{
    char16_t saved = DecimalSeparator;
    DecimalSeparator = u',';
    EXPECT_EQ(KeyToEditorCommand(',', ',', 0), ',');
    EXPECT_EQ(Typed("1,5"), "1.5");
    EXPECT_EQ(root_->payload.number->value, 1.5);
    DecimalSeparator = saved;
}

TEST_F(EditorTypingTest, CharactersBeyondAsciiBecomeVariablesOrText)
{
    Fresh();
    RunEditorCommand(6412, 0xE9, &state_, nullptr);  // é
    EXPECT_EQ(state_.current->kind, KindVariable);
    EXPECT_GE(state_.current->payload.code, kFirstRegistryCode);
    // A character outside the 16-bit range is kept whole in a text.
    Typed("\"");
    RunEditorCommand(6412, 0x1D465, &state_, nullptr);
    RunEditorCommand(6412, 0xE9, &state_, nullptr);
    EXPECT_EQ(std::u16string(state_.current->Text()), u"\U0001D465\u00E9");
    EXPECT_EQ(state_.caret, 3);
    TypeKeys(&state_, "<L>");
    EXPECT_EQ(state_.caret, 2);
    TypeKeys(&state_, "<L>");
    EXPECT_EQ(state_.caret, 0);
}

TEST_F(EditorTypingTest, CommandNameTypedAfterAFactor)
{
    EXPECT_EQ(Typed("x\\beta\\"), "x*'beta'");
    // While the name is typed the caret stays inside it, at most at its end.
    Typed("\\ab<R><R>c");
    EXPECT_EQ(state_.mode, InIdentifier);
    EXPECT_EQ(std::u16string(SymbolName(state_.current->payload.code)), u"\\abc");
    EXPECT_EQ(state_.caret, 4);
}

TEST_F(EditorTypingTest, OneUndoStepPerRunOfTyping)
{
    Fresh();
    TypeKeys(&state_, "abc");
    EXPECT_EQ(state_.undo.size(), 1u);
    TypeKeys(&state_, "<L>d");
    EXPECT_EQ(state_.undo.size(), 2u);
    ASSERT_TRUE(UndoLastEdit(&state_));
    EXPECT_EQ(LinearText(FormulaRoot(state_.current)), "a*b*c");
}

TEST_F(EditorTypingTest, BackspaceRunIsOneStep)
{
    struct Case {
        const char* keys;
        size_t steps;
    };
    // Five Backspaces in a row are one step; Backspace, a letter, Backspace
    // three.
    const Case cases[] = {{"<BS><BS><BS><BS><BS>", 1}, {"<BS>x<BS>", 3}};
    for (const Case& c : cases) {
        Fresh();
        TypeKeys(&state_, "<R>");
        size_t before = state_.undo.size();
        TypeKeys(&state_, c.keys);
        EXPECT_EQ(state_.undo.size() - before, c.steps) << c.keys;
    }
}

TEST_F(EditorTypingTest, WhatNewUsersTypeFirst)
{
    struct Case {
        const char* keys;
        const char* text;
    };
    const Case cases[] = {
        // The second bar closes the open absolute value.
        {"|x|", "abs(x)"},
        {"|x|+1", "abs(x)+1"},
        {"y=|x-1|", "y=abs(x-1)"},
        {"|x/2|", "abs(x/2)"},
        {"||", "abs(abs(?))"},            // an empty bar has nothing to close
        {"|x|y|", "abs(x)*y*abs(?)"},
        // A comma inside parentheses makes a point, a column vector.
        {"(1,2)", "vector(1,2)"},
        {"(1,2,3)", "vector(1,2,3)"},
        {"(1,2),3", "vector(1,2),3"},
        {"(x,y)=(cos(3t),sin(2t))", "vector(x,y)=vector(cos((3*t)),sin((2*t)))"},
        {"f(x,y)", "function(f,x,y)"},    // still an application
        {"max(1,2)", "max((1,2))"},       // still an argument list
        {"y=x,x>0", "y=x,x>0"},           // still a condition
        // < or > followed by = reads as one relation.
        {"y<=x", "leq(y,x)"},
        {"y>=x", "geq(y,x)"},
        {"y=x<=", "leq(y=x,?)"},
        {"sqrt(x)", "sqrt((x))"},
        {"y=sqrtx", "y=sqrt(x)"},
        // The letters stay letters; the status hint explains them.
        {"dy/dx", "d*(y/(d*x))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Typed(c.keys), c.text) << c.keys;
}

TEST_F(EditorTypingTest, TemplateEntriesAreTypedOver)
{
    struct Case {
        int32_t code;
        const char* keys;
        const char* text;
    };
    const Case cases[] = {
        {6323, "-y", "vector(-y,y)"},
        {6323, "(a", "vector((a),y)"},
        {6323, "a<T>-b", "vector(a,-b)"},
        {6323, "<T>-y", "vector(x,-y)"},
        {6324, "1<T>2<T>3", "vector(1,2,3)"},
        {6323, "a,b", "vector(a,b,y)"},     // a comma in an entry adds one
        {6323, "(a,b)", "vector(a,b,y)"},   // so does one in parentheses around it
        {6323, "<BS>-y<T>a", "vector(-y,a)"},
        {6323, "x-y", "vector(x-y,y)"},     // once edited, an entry is an operand
        {6337, "-2", "matrix(2,2,-2,0,0,1)"},
        {6323, "y<T>-x", "vector(y,-x)"},
        {6323, "-y<T>x", "vector(-y,x)"},
    };
    for (const Case& c : cases) {
        Fresh();
        DoEditorCommand(c.code);
        // The pane lays the formula out after every command; the entries
        // must still count as empty after that.
        Relayout();
        TypeKeys(&state_, c.keys);
        EXPECT_TRUE(IsLiveSelection(state_, root_)) << c.keys;
        EXPECT_EQ(Text(), c.text) << c.code << " " << c.keys;
    }
}

// An operator typed first in an entry the template filled in works as in an
// empty line: the filler is no operand of it.
TEST_F(EditorTypingTest, OperatorFirstInATemplateEntryActsAsInAnEmptyLine)
{
    for (const char* op : {"-", "+", "*", "/", "^"}) {
        const std::string alone = Typed(std::string(op) + "a");
        const std::string entryCases[][2] = {
            {std::string(op) + "a", "vector(" + alone + ",y)"},
            {"<T>" + std::string(op) + "a", "vector(x," + alone + ")"},
        };
        for (const auto& c : entryCases) {
            Fresh();
            DoEditorCommand(6323);
            Relayout();
            TypeKeys(&state_, c[0]);
            EXPECT_EQ(Text(), c[1]) << c[0];
        }
    }
}

}  // namespace

namespace {

// Every character that stands for a structure, typed twice at every kind
// of place a caret or a selection can be, leaves a well-formed formula
// with a live selection.
TEST_F(EditorTypingTest, SymbolCharactersKeepEveryPlaceWellFormed)
{
    const uint32_t characters[] = {0x00B2, 0x207B, 0x207D, 0x207E, 0x207F, 0x2081, 0x208B, 0x00BD,
                                   0x2153, 0x221E, 0x2033, 0x00B7, 0x2032};
    const char* const places[] = {"", "x", "12", "12<L>", "(x+1)", "a+b<S-L>", "x^2", "sin", "\"ab", "\\ab"};
    for (const char* place : places) {
        for (uint32_t ch : characters) {
            SCOPED_TRACE(std::string(place) + " then U+" + std::to_string(ch));
            Typed(place);
            for (int twice = 0; twice < 2; ++twice)
                HandleEditorKey(ch, ch, 0, &state_, nullptr);
            EXPECT_TRUE(IsLiveSelection(state_, root_));
            EXPECT_EQ(EditTreeProblem(state_), "");
        }
    }
}

}  // namespace

namespace {

// i then f typed in any slot of a template makes the if there, around what
// the slot holds before the caret, never around the template itself.
TEST_F(EditorTypingTest, IfTypedInASlotStaysInThatSlot)
{
    struct Case {
        int32_t code;  // template inserted first, 0 for none
        const char* keys;
        const char* text;
    };
    const Case cases[] = {
        {0, "x+1if", "if(x+1,?)"},
        {0, "x+1ift>0", "if(x+1,t>0)"},
        {0, "-yift>0", "if(-y,t>0)"},
        {0, "y!ift>0", "if(y!,t>0)"},
        {0, "y=x+1ift>0", "y=if(x+1,t>0)"},
        {0, "(x+1ift>0", "(if(x+1,t>0))"},
        {0, "2(x+1ift>0", "2*(if(x+1,t>0))"},
        {0, "sin(yift>0", "sin((if(y,t>0)))"},
        {0, "sinyift>0", "sin(if(y,t>0))"},
        {0, "y/zift>0", "y/if(z,t>0)"},
        {0, "y/z<L><L>ift>0", "if(y,t>0)/z"},
        {0, "y^2ift>0", "y^if(2,t>0)"},
        {6335, "tift>0", "integral(if(t,t>0),x)"},
        {6335, "(t+1ift>0", "integral((if(t+1,t>0)),x)"},
        {6331, "kift>0", "sum(if(k,t>0),k=0,5)"},
        {6330, "yift>0", "function(optotal(x),if(y,t>0))"},
        {6320, "yift>0", "sqrt(?,if(y,t>0))"},
    };
    for (const Case& c : cases) {
        Fresh();
        if (c.code)
            DoEditorCommand(c.code);
        Relayout();
        TypeKeys(&state_, c.keys);
        EXPECT_TRUE(IsLiveSelection(state_, root_)) << c.keys;
        EXPECT_EQ(Text(), c.text) << c.code << " " << c.keys;
    }
}

}  // namespace
