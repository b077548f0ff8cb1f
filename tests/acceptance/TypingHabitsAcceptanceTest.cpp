// Typing as people type, with real keys into the real window: what they
// type is what the formula means, nothing they typed is changed or lost
// without a word, and the keys they know from other programs (Ctrl+C, Home,
// End, Shift with the arrows, Ctrl+Z) do what they expect.
#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"
#include "support/WindowExpectations.h"

#include "document/DataTable.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "editor/COndrelView.h"
#include "editor/EditorStateLife.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/ViewMapping.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

namespace {

class TypingHabits : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Start()); }

    DocState* Doc() { return window.Doc(); }

    std::string Line(int32_t index) { return EquationLineText(Doc(), index); }

    const FormulaNode* Root(int32_t index) { return GetEditorRoot(Doc()->Lines[index].formula); }

    // The value text a line shows, once it is up to date.
    QString Result(int32_t index) { return ShownLineResult(window, index); }

    void ExpectCurve(const std::string& step, const std::function<double(double)>& f)
    {
        ExpectTrueCurve(window, step, f);
    }

    // What the editor of the current line has selected, as text, with the
    // selection's mode.
    std::string Selection()
    {
        const EditorState* state = Doc()->CurrentFormula();
        if (!state || !state->current)
            return "<none>";
        std::string text = LinearText(state->current);
        if (state->mode == SelectionRun)
            text += " run " + std::to_string(state->caret) + ".." + std::to_string(state->anchor);
        return text + " mode " + std::to_string(state->mode);
    }

    static QString ClipboardText()
    {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data && data->hasText() ? data->text() : QString();
    }

    MainWindowDriver window;
};

// Ctrl+' (String, in the Math menu) starts a name: the letters typed next
// make one variable, not a product of letters.
TEST_F(TypingHabits, CtrlApostropheMakesAString)
{
    window.TypeEquation(QStringLiteral("{C-'}hi"));
    const FormulaNode* root = Root(0);
    ASSERT_EQ(root->kind, KindVariable) << Line(0);
    EXPECT_EQ(Line(0), "'hi'");
    // Another key ends the name; a letter after the product sign is a letter.
    window.Type(QStringLiteral("*x"));
    EXPECT_EQ(Line(0), "'hi'*x");
}

// abs typed by name is the absolute value, as the text reader reads abs(...).
TEST_F(TypingHabits, AbsTypedByNameIsTheAbsoluteValue)
{
    window.TypeEquation(QStringLiteral("abs(-3){C-RET}y=abs(x)"));
    EXPECT_EQ(Result(0), QStringLiteral("= 3"));
    ASSERT_TRUE(window.Draw());
    ExpectCurve("abs", [](double x) { return std::fabs(x); });
    MainWindowDriver::Keep(window.EquationWindow()->grab().toImage(), QStringLiteral("typing-abs"));
    // Neither line is a product of the letters a, b and s.
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_NE(Line(i).find("abs("), std::string::npos) << Line(i);
        EXPECT_EQ(Line(i).find("a*b"), std::string::npos) << Line(i);
    }
}

// d/dx spelt with letters before an expression is the derivative.
TEST_F(TypingHabits, TypedDOverDxIsTheDerivative)
{
    window.TypeEquation(QStringLiteral("y=d/dx sin x"));
    EXPECT_NE(Line(0).find("optotal(x)"), std::string::npos) << Line(0);
    ASSERT_TRUE(window.Draw());
    ExpectCurve("derivative", [](double x) { return std::cos(x); });
    window.Type(QStringLiteral("{C-RET}d/dt t^3{C-RET}\u2202/\u2202x x^2"));
    EXPECT_NE(Line(1).find("optotal(t)"), std::string::npos) << Line(1);
    EXPECT_NE(Line(2).find("oppartial(x)"), std::string::npos) << Line(2);
    MainWindowDriver::Keep(window.EquationWindow()->grab().toImage(), QStringLiteral("typing-derivatives"));
}

// Backspace through an integral keeps its variable and bounds in their
// places, and erases the integral to the end.
TEST_F(TypingHabits, BackspaceErasesAnIntegralThroughWholeStates)
{
    window.TypeEquation(QStringLiteral("{CS-I}x{BS}{BS}"));
    EXPECT_NE(Line(0).find(",x,0,1)"), std::string::npos) << Line(0);
    for (int press = 0; press < 4 && Root(0)->kind != KindPlaceholder; ++press) {
        window.Type(QStringLiteral("{BS}"));
        const std::string text = Line(0);
        EXPECT_TRUE(text == "?" || text.find(",x,0,1)") != std::string::npos) << text;
    }
    EXPECT_EQ(Root(0)->kind, KindPlaceholder) << Line(0);
}

// Text that cannot be read pastes nothing and says so: never the formula
// copied before.
TEST_F(TypingHabits, UnreadableTextPastesNothing)
{
    window.TypeEquation(QStringLiteral("x^2{C-a}{C-c}{C-RET}"));
    // A character no key types, and a second line: both refused with a word.
    for (const auto& [text, said] : {std::pair{QStringLiteral("y<=1/2*x\u2030"), QStringLiteral("\u2030")},
                                     std::pair{QStringLiteral("y=1\nx=2"), QStringLiteral("several lines")}}) {
        SCOPED_TRACE(text.toStdString());
        window.messages.clear();
        QApplication::clipboard()->setText(text);
        window.Type(QStringLiteral("{C-v}"));
        EXPECT_EQ(Root(1)->kind, KindPlaceholder) << Line(1);
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_NE(QString::fromStdU16String(window.messages[0]).indexOf(said), -1);
    }
}

// A Σ over a sum is drawn with its body in parentheses, and Right at the
// end of the body leaves the Σ instead of going back into its bounds.
TEST_F(TypingHabits, SumBodiesShowTheirExtentAndRightLeavesThem)
{
    window.TypeEquation(QStringLiteral("{CS-S}k+1"));
    window.Pass();
    const FormulaNode* sigma = Root(0);
    ASSERT_EQ(sigma->kind, KindSigma) << Line(0);
    EXPECT_EQ(sigma->children[0]->kind, KindParentheses) << Line(0);
    window.Type(QStringLiteral("{C-RET}{CS-S}k{R}+1"));
    // (Σk) + 1: the sum holds the Σ and 1; the bounds stay k = 0 and 5.
    const FormulaNode* root = Root(1);
    ASSERT_EQ(root->kind, KindSum) << Line(1);
    EXPECT_NE(Line(1).find("sum(k,k=0,5)"), std::string::npos) << Line(1);
    EXPECT_EQ(Result(1), QStringLiteral("= 16"));
    MainWindowDriver::Keep(window.EquationWindow()->grab().toImage(), QStringLiteral("typing-sums"));
}

// "if" typed in an integrand, an argument or an exponent makes the if there,
// not around the integral, the function or the power.
TEST_F(TypingHabits, IfTypedInsideATemplateStaysWhereItIsTyped)
{
    window.TypeEquation(QStringLiteral("{CS-I}x+1 if x>0{C-RET}y=sin(t+1 if t>0{C-RET}y=2^(t if t>0{C-RET}t+1 if t>0"));
    // The layout puts the integrand's sum in brackets.
    EXPECT_EQ(Line(0), "integral((if(x+1,x>0)),x,0,1)");
    // The integral of x + 1 over (0, 1], where the condition holds.
    EXPECT_EQ(Result(0), QStringLiteral("= 1.5"));
    EXPECT_EQ(Line(1), "y=sin((if(t+1,t>0)))");
    EXPECT_EQ(Line(2), "y=2^(if(t,t>0))");
    EXPECT_EQ(Line(3), "if(t+1,t>0)");
    MainWindowDriver::Keep(window.EquationWindow()->grab().toImage(), QStringLiteral("typing-if-in-templates"));
}

// Typing after Ctrl+\ fills the substitution's value instead of replacing
// the formula it was made around.
TEST_F(TypingHabits, TypingAfterASubstitutionFillsItsValue)
{
    window.TypeEquation(QStringLiteral("x^3{R}{C-\\}2"));
    EXPECT_NE(Line(0).find("x^3"), std::string::npos) << Line(0);
    EXPECT_EQ(Result(0), QStringLiteral("= 8"));
}

// Ctrl+C puts the formula's text on the clipboard too, as Copy As Text
// writes it, so that a text editor pastes it.
TEST_F(TypingHabits, CtrlCAlsoCopiesTheFormulasText)
{
    window.TypeEquation(QStringLiteral("x^2+1{C-a}{CS-C}"));
    const QString asText = ClipboardText();
    ASSERT_FALSE(asText.isEmpty());
    QApplication::clipboard()->clear();
    window.Type(QStringLiteral("{C-c}"));
    EXPECT_EQ(ClipboardText(), asText);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    EXPECT_FALSE(data->formats().filter(QStringLiteral("OndrelFormat1")).isEmpty());
}

// Home and End take the caret to the line's start and end.
TEST_F(TypingHabits, HomeAndEndMoveToTheLinesEnds)
{
    window.TypeEquation(QStringLiteral("x+1/2{HOME}y"));
    EXPECT_EQ(Line(0).rfind("y*x", 0), 0u) << Line(0);
    window.Type(QStringLiteral("{HOME}{END}+z"));
    const std::string text = Line(0);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "+z") << text;
}

// A Shift selection shrinks when the key goes back toward where it began.
TEST_F(TypingHabits, ShiftSelectionShrinksTowardItsAnchor)
{
    window.TypeEquation(QStringLiteral("a+b+c+d{S-L}"));
    const std::string one = Selection();
    window.Type(QStringLiteral("{S-L}"));
    const std::string two = Selection();
    EXPECT_NE(two, one);
    window.Type(QStringLiteral("{S-R}"));
    EXPECT_EQ(Selection(), one);
    window.Type(QStringLiteral("{S-L}{S-L}{S-R}{S-R}"));
    EXPECT_EQ(Selection(), one);
}

// A line emptied and removed comes back with Ctrl+Z.
TEST_F(TypingHabits, UndoBringsBackARemovedLine)
{
    window.TypeEquation(QStringLiteral("x^2{C-RET}y+1{C-a}{DEL}{BS}"));
    ASSERT_EQ(Doc()->Lines.count, 1);
    window.Type(QStringLiteral("{C-z}"));
    ASSERT_EQ(Doc()->Lines.count, 2);
    EXPECT_EQ(Line(0), "x^2");
    EXPECT_EQ(Line(1), "y+1");
}

// Each cell edit of a table can be undone, not only the one being typed.
TEST_F(TypingHabits, UndoTakesBackACellEditAfterLeavingTheCell)
{
    window.TypeEquation(QStringLiteral("{CS-t}a\n5\n7\n"));
    auto cell = [&](int32_t row) {
        for (int32_t i = 0; i < Doc()->Lines.count; ++i) {
            if (Doc()->Lines[i].kind != DocLineTable)
                continue;
            const char16_t* text = GetTableCellText(&Doc()->Lines[i], row, 0);
            return text ? QString::fromStdU16String(text) : QString();
        }
        return QStringLiteral("<no table>");
    };
    ASSERT_EQ(cell(2), QStringLiteral("7"));
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Undo")));
    EXPECT_EQ(cell(2), QString());
    EXPECT_EQ(cell(1), QStringLiteral("5"));
}

}  // namespace

namespace {

// As the Keyboard page says: Up selects the term at the caret and then
// each larger one, Down the first part of the selection and then the caret
// after it; Escape erases a selection without asking, Ctrl+Z brings it
// back, and with only a caret Escape does nothing.
TEST_F(TypingHabits, UpDownAndEscapeDoWhatTheKeyboardPageSays)
{
    window.TypeEquation(QStringLiteral("y=1+2*x^2"));
    const std::pair<const char*, const char*> steps[] = {
        {"{U}", "2 mode 0"},       {"{U}", "x^2 mode 0"}, {"{U}", "2*x^2 mode 0"},
        {"{U}", "1+2*x^2 mode 0"}, {"{D}", "1 mode 0"},   {"{D}", "1 mode 3"},
    };
    for (const auto& [keys, selected] : steps) {
        window.Type(QString::fromUtf8(keys));
        EXPECT_EQ(Selection(), selected) << keys;
    }
    window.Type(QStringLiteral("{ESC}"));
    EXPECT_EQ(Line(0), "y=1+2*x^2");
    window.Type(QStringLiteral("{C-a}{ESC}"));
    EXPECT_EQ(Line(0), "?");
    EXPECT_TRUE(window.messages.empty());
    window.Type(QStringLiteral("{C-z}"));
    EXPECT_EQ(Line(0), "y=1+2*x^2");
}

}  // namespace
