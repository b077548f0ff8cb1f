// Editing as people edit, with real keys into the real window: what they
// type over a selection replaces it, Right leaves a sum, product or integral
// from the end of its body, Undo and Redo step through a long history and
// show what they restored at once, a value asked for stays a value, and a
// new formula column of a table takes the keys typed next.
#include "support/FileDialogAnswer.h"
#include "support/InkMatch.h"
#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/StoredViewMapping.h"
#include "support/TestFiles.h"
#include "support/WindowExpectations.h"

#include "CoreUtilities/MemoryBudget.h"
#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "document/DocumentWriter.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "editor/EditedText.h"
#include "editor/EditorStateLife.h"
#include "editor/TextBlock.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/ViewMapping.h"
#include "platform/MessageText.h"

#include <QAction>
#include <QFile>
#include <QMenuBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class EditingKeys : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Start()); }

    DocState* Doc() { return window.Doc(); }

    std::string Line(int32_t index)
    {
        if (index >= Doc()->Lines.count)
            return "<no line>";
        const DocLine& line = Doc()->Lines[index];
        return line.formula ? EditorText(line.formula) : "<not an equation>";
    }

    const FormulaNode* Root(int32_t index) { return GetEditorRoot(Doc()->Lines[index].formula); }

    // The value text a line shows, once it is up to date.
    QString Result(int32_t index) { return ShownLineResult(window, index); }

    std::string DocumentText()
    {
        char* text = WriteDocumentText(Doc());
        std::string result = text ? text : "";
        BudgetFree(text);
        return result;
    }

    struct KeysCase {
        const char* keys;
        const char* formula;
    };

    // Each case's keys on an empty document, and the formula they leave.
    template <size_t N>
    void ExpectFormulas(const KeysCase (&cases)[N])
    {
        for (const KeysCase& c : cases) {
            SCOPED_TRACE(c.keys);
            EmptyDocument();
            window.Type(QString::fromUtf8(c.keys));
            EXPECT_EQ(Line(0), c.formula);
        }
    }

    // Text > New Text Block after the first line, the text typed into it;
    // its box, or null when the document does not hold lines lines then.
    QTextEdit* NewTextBlock(const QString& text, int32_t lines)
    {
        if (!window.ChooseMenuItem(QStringLiteral("Text"), QStringLiteral("New Text Block")))
            return nullptr;
        TypeToFocus(text);
        if (Doc()->Lines.count != lines || !Doc()->Lines[1].textBox)
            return nullptr;
        return Doc()->Lines[1].textBox->box;
    }

    // A new document holding one empty line, the caret in it.
    void EmptyDocument()
    {
        QTest::keyClick(window.EquationWindow(), Qt::Key_Backspace, Qt::ControlModifier);
        window.Pass();
        window.TypeEquation(QString());
        window.Pass();
    }

    // A key to whatever has the keyboard focus, as a person's key goes.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window.EquationWindow(), key, modifiers);
        window.Pass();
    }

    void TypeToFocus(const QString& text)
    {
        for (const QChar c : text) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : window.EquationWindow(), c.toLatin1());
            window.Pass();
        }
    }

    // The equation pane as painted now: the document's white, not the grey
    // of a pane that shows nothing, with the ink of its lines.
    void ExpectPanePainted(const char* step)
    {
        window.Pass();
        const QImage pane = window.EquationWindow()->grab().toImage();
        ASSERT_FALSE(pane.isNull()) << step;
        EXPECT_EQ(QColor(pane.pixel(pane.width() / 2, pane.height() - 3)), QColor(Qt::white)) << step;
        int dark = 0;
        for (int y = 0; y < pane.height(); ++y)
            for (int x = 0; x < pane.width(); ++x)
                dark += qGray(pane.pixel(x, y)) < 96;
        EXPECT_GT(dark, 30) << step;
    }

    // A menu's command as the open menu shows it.
    QAction* MenuCommand(const QString& menu, int command)
    {
        for (QAction* item : window.Frame()->menuBar()->actions())
            if (item->menu() && item->text() == menu)
                emit item->menu()->aboutToShow();
        return window.Frame()->CommandAction(command);
    }

    const DocLine* Table()
    {
        for (int32_t i = 0; i < Doc()->Lines.count; ++i)
            if (Doc()->Lines[i].kind == DocLineTable)
                return &Doc()->Lines[i];
        return nullptr;
    }

    QString Cell(int32_t row, int32_t column)
    {
        const DocLine* table = Table();
        const char16_t* text = table ? GetTableCellText(table, row, column) : nullptr;
        return text ? QString::fromStdU16String(text) : QString();
    }

    MainWindowDriver window;
};

// Every key that puts something in the formula acts on the selection: an
// atom replaces it, an operator or a template takes it as its operand. The
// selections: digits inside a number, a whole number, a node, a run of terms.
TEST_F(EditingKeys, WhatIsTypedOverASelectionReplacesIt)
{
    const KeysCase cases[] = {
        // Digits selected in a number, one case a kind of key.
        {"y=25{S-L}x", "y=2*x"},
        {"y=20x{L}{S-L}n", "y=2*n*x"},
        {"y=25{S-L}7", "y=27"},
        {"y=25{S-L}+", "y=2+?"},
        {"y=25{S-L}(", "y=2*(?)"},
        {"y=25{S-L}^", "y=2^?"},
        {"y=25{S-L}\u03b8", "y=2*theta"},
        {"y=25{S-L}sin", "y=2*sin(?)"},
        {"y=25{S-L}{CS-S}", "y=sum(2,k=0,5)"},
        // The whole number selected.
        {"y=25{S-L}{S-L}x", "y=x"},
        {"y=25{S-L}{S-L}7", "y=7"},
        // A node and a run of terms.
        {"y=a+b{S-L}x", "y=a+x"},
        {"y=a+b+c{S-L}{S-L}7", "y=a+7"},
    };
    ExpectFormulas(cases);
}

// An entry a template filled in is selected when the caret arrives at it
// by Right or Left, as the first one is when the template opens: what is
// typed takes its place (Ctrl+2 1 Right 2 is the vector (1, 2), not
// (1, 2y)). An entry changed since is a caret stop like any other.
TEST_F(EditingKeys, ATemplatesFilledEntryIsSelectedWhereTheCaretArrives)
{
    const KeysCase cases[] = {
        {"{C-2}1{R}2", "vector(1,2)"},
        {"{C-3}1{R}2{R}-3", "vector(1,2,-3)"},
        {"{C-2}{R}{R}2", "vector(x,2)"},
        {"{C-3}1{R}2{L}{L}7", "vector(7,2,z)"},
        {"k{S-L}{CS-S}1{R}9", "sum(k,k=1,9)"},
        {"k{S-L}{CS-S}{R}{R}9", "sum(k,k=0,9)"},
        // Typed into, the entry is no longer the template's.
        {"{C-2}1{R}{R}+2{L}{L}{L}3", "vector(1,3*y+2)"},
    };
    ExpectFormulas(cases);
}

// Right at the end of the body leaves the Σ, ∏ or ∫ at once, whether the
// body stands in brackets or not: +2 is added to the whole, not to the body.
TEST_F(EditingKeys, RightAtTheEndOfABodyLeavesTheOperator)
{
    struct Case {
        const char* keys;
        int32_t kind;
        const char* value;
    };
    // Σ and ∏ run k from 0 to 5; ∫ runs x from 0 to 1.
    const Case cases[] = {
        {"{CS-S}k+1{R}+2", KindSigma, "= 23"},   // 21 + 2
        {"{CS-S}2k{R}+2", KindSigma, "= 32"},    // 30 + 2
        {"{CS-S}(k+1){R}+2", KindSigma, "= 23"},
        {"{CS-P}k+1{R}+2", KindCapitalPi, "= 722"},  // 6! + 2
        {"{CS-I}x+1{R}+2", KindIntegral, "= 3.5"},   // 3/2 + 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EmptyDocument();
        window.Type(QString::fromUtf8(c.keys));
        const FormulaNode* root = Root(0);
        ASSERT_EQ(root->kind, KindSum) << Line(0);
        // The operator stands in brackets as a term of the sum.
        const FormulaNode* term = root->children[0];
        if (term->kind == KindParentheses)
            term = term->children[0];
        EXPECT_EQ(term->kind, c.kind) << Line(0);
        EXPECT_EQ(Result(0), QString::fromUtf8(c.value)) << Line(0);
    }
}

// Each edit Undo takes back and Redo does again shows at once: the pane is
// laid out and painted without waiting for a resize, and the keys typed
// next go where the pane shows the caret. In a table Ctrl+Z is Edit > Undo.
TEST_F(EditingKeys, UndoAndRedoShowTheDocumentAtOnce)
{
    struct Case {
        const char* name;
        const char* keys;            // typed into the pane
        const char* menuItem;        // then a Table menu command, if any
        bool tableKeys;              // Ctrl+Z and Ctrl+Shift+Z to the cell's box
    };
    const Case cases[] = {
        {"line removal", "x^2{C-RET}y+1{C-a}{DEL}{BS}", nullptr, false},
        {"cell edit", "y=x{C-RET}{CS-t}a\n5\n7", nullptr, true},
        {"column deletion", "y=x{C-RET}{CS-t}a\n5\n7", "Delete Column", true},
        {"sort", "y=x{C-RET}{CS-t}a\n7\n5", "Sort", false},
        {"new row", "y=x{C-RET}{CS-t}a\n5", "Add Row", true},
        {"formula edit", "y=x{C-RET}z^2+1", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyDocument();
        window.Type(QString::fromUtf8(c.keys));
        std::string before = DocumentText();
        if (c.menuItem) {
            ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Table"), QString::fromUtf8(c.menuItem)));
        } else if (c.tableKeys) {
            // The cell typed last is left, so that its edit is one of the document's.
            Key(Qt::Key_Tab);
            before = DocumentText();
            TypeToFocus(QStringLiteral("9"));
            Key(Qt::Key_Tab);
        } else {
            // The last key of the edit is undone: the document before it.
            before.clear();
        }
        const std::string made = DocumentText();
        Key(Qt::Key_Z, Qt::ControlModifier);
        if (!before.empty()) {
            EXPECT_EQ(DocumentText(), before);
        }
        EXPECT_NE(DocumentText(), made);
        ExpectPanePainted(c.name);
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(DocumentText(), made);
        ExpectPanePainted(c.name);
    }
    // Keys after an Undo go where its caret is: the removed line comes back
    // with the caret at its end, and what is typed joins it.
    EmptyDocument();
    window.Type(QStringLiteral("x^2{C-RET}y+1{C-a}{DEL}{BS}{C-z}"));
    ASSERT_EQ(Doc()->Lines.count, 2);
    Key(Qt::Key_Plus);
    Key(Qt::Key_3);
    EXPECT_EQ(Line(0), "x^2");
    EXPECT_EQ(Line(1).rfind("y+", 0), 0u) << Line(1);
    EXPECT_NE(Line(1), "+3");
}

// A hundred edits of every kind (typing, new lines, Calculate, Cut, a line
// removed) are undone one by one back to the empty document, and done again,
// the document's text each time the same to the byte.
TEST_F(EditingKeys, AHundredEditsAreUndoneAndRedoneByteForByte)
{
    EmptyDocument();
    std::vector<std::string> texts{DocumentText()};
    const char* const steps[] = {"{C-RET}", "{END}2+3", "{C-a}{C-=}", "{END}*x", "{C-a}{C-x}",
                                 "{C-RET}", "{END}y=4", "{END}+k", "{C-RET}", "{C-a}{DEL}{BS}"};
    for (int32_t i = 0; i < 100; ++i) {
        window.Type(QString::fromUtf8(steps[i % std::size(steps)]));
        texts.push_back(DocumentText());
        ASSERT_NE(texts.back(), texts[texts.size() - 2]) << "step " << i << " changed nothing";
    }
    for (int32_t i = 99; i >= 0; --i) {
        Key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(DocumentText(), texts[static_cast<size_t>(i)]) << "undo back to step " << i;
    }
    for (int32_t i = 1; i <= 100; ++i) {
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(DocumentText(), texts[static_cast<size_t>(i)]) << "redo of step " << i;
    }
    // The menu's Redo is there, and has nothing left to do.
    QAction* redo = MenuCommand(QStringLiteral("&Edit"), 57644);
    ASSERT_NE(redo, nullptr);
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_TRUE(window.messages.empty());
}

// A Calculate that changes nothing (a number, a letter with no value)
// takes no undo step: Undo after it takes back the edit made before it.
TEST_F(EditingKeys, ACalculateThatChangesNothingTakesNoUndoStep)
{
    for (const char* formula : {"7", "x", "2.5"}) {
        SCOPED_TRACE(formula);
        EmptyDocument();
        window.Type(QStringLiteral("y=x{C-RET}"));
        const std::string beforeTyping = DocumentText();
        window.Type(QString::fromUtf8(formula));
        const std::string typed = DocumentText();
        window.Type(QStringLiteral("{C-a}{C-=}"));
        ASSERT_EQ(DocumentText(), typed) << Line(1);
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(DocumentText(), beforeTyping) << Line(1);
    }
    // One that changes the formula is undone by itself.
    EmptyDocument();
    window.Type(QStringLiteral("2+3{C-a}{C-=}"));
    const std::string calculated = DocumentText();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(DocumentText(), calculated);
    EXPECT_EQ(Line(0), "2+3");
}

// A value asked for with = stays a value: leaving the line and drawing the
// graphs neither shows the question mark as a fault nor says the line
// cannot be graphed, beside the graphs or under them.
TEST_F(EditingKeys, AValueAskedForStaysAValue)
{
    QTemporaryDir folder;
    const QString beside = folder.filePath(QStringLiteral("beside.vlf"));
    QFile file(beside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Vellumor 4;\rWindow 0 0 0 0;\rStackPanes 1;\rPaneDivider 200;\rExpr y=x;\r");
    file.close();
    for (const bool side : {false, true}) {
        SCOPED_TRACE(side ? "panes side by side" : "graphs below");
        if (side) {
            window.Stop();
            ASSERT_TRUE(window.Start(beside));
        }
        window.TypeEquation(QStringLiteral("{C-a}{DEL}2^100{C-=}{C-RET}y=x"));
        ASSERT_EQ(Doc()->StackPanes, side);
        ASSERT_TRUE(window.Draw());
        EXPECT_EQ(Line(0), "2^100=?");
        EXPECT_EQ(Result(0), QStringLiteral("1.26765e+30"));
        EXPECT_EQ(Doc()->Lines[0].status, 0);
        EXPECT_TRUE(window.messages.empty());
        MainWindowDriver::Keep(window.EquationWindow()->grab().toImage(),
                               side ? QStringLiteral("value-beside") : QStringLiteral("value-below"));
    }
}

// A click on the graph pane gives it the keyboard: Ctrl++ and Ctrl+- zoom
// the view there, and from the equation pane too, the arrow keys move it,
// and none touches a formula (Ctrl++ is no Calculate, Ctrl+- no minus
// sign). A digit typed next goes to the equations again.
TEST_F(EditingKeys, TheZoomKeysZoomFromEitherPaneAndEditNoFormula)
{
    window.TypeEquation(QStringLiteral("y=x^2{R}{C-RET}\u221a2{C-RET}y=2x"));
    ASSERT_TRUE(window.Draw());
    const auto formulas = [&] {
        std::string lines;
        for (int32_t i = 0; i < Doc()->Lines.count; ++i)
            lines += Line(i) + "\n";
        return lines;
    };
    const std::string before = formulas();
    const auto scale = [&] { return StoredViewMapping(*window.View2D()).scaleX; };
    QWidget* graph = window.GraphWindow();
    QTest::mouseClick(graph, Qt::LeftButton, {}, QPoint(12, 12));
    window.Pass();
    EXPECT_EQ(QApplication::focusWidget(), graph);
    struct Press {
        const char* name;
        bool fromEquations;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool in;
    };
    const Press presses[] = {
        {"Ctrl++ on the graph", false, Qt::Key_Plus, Qt::ControlModifier, true},
        {"Ctrl+- on the graph", false, Qt::Key_Minus, Qt::ControlModifier, false},
        {"Ctrl++ with Shift on the equations", true, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, true},
        {"Ctrl+- on the equations", true, Qt::Key_Minus, Qt::ControlModifier, false},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.name);
        if (press.fromEquations)
            window.EquationWindow()->setFocus();
        window.Pass();
        const double was = scale();
        Key(press.key, press.modifiers);
        ASSERT_TRUE(window.WaitForGraphs());
        EXPECT_TRUE(press.in ? scale() > was * 1.2 : scale() < was / 1.2) << was << " to " << scale();
        EXPECT_EQ(formulas(), before);
    }
    EXPECT_EQ(Line(1), "sqrt(2)");
    // The arrow keys move the view there, each its own way, and the divider
    // beside the pane that has the keyboard says so until the equations
    // take it back.
    QTest::mouseClick(graph, Qt::LeftButton, {}, QPoint(12, 12));
    window.Pass();
    ASSERT_EQ(QApplication::focusWidget(), graph);
    // The divider beside the pane wears the selection's colour.
    const auto framed = [&] {
        auto* splitter = qobject_cast<QSplitter*>(graph->parentWidget());
        if (!splitter || splitter->count() < 2)
            return false;
        QWidget* divider = splitter->handle(1);
        const QImage shown = divider->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb highlight = divider->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        int marked = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                marked += shown.pixel(x, y) == highlight;
        return marked > shown.width() * shown.height() / 2;
    };
    EXPECT_TRUE(framed());
    const struct {
        Qt::Key key;
        int dx, dy;  // the sign the view's origin column and row move by
    } arrows[] = {{Qt::Key_Left, 1, 0}, {Qt::Key_Right, -1, 0}, {Qt::Key_Up, 0, 1}, {Qt::Key_Down, 0, -1}};
    for (const auto& arrow : arrows) {
        SCOPED_TRACE(arrow.key);
        const ViewMapping was = StoredViewMapping(*window.View2D());
        Key(arrow.key);
        ASSERT_TRUE(window.WaitForGraphs());
        const ViewMapping now = StoredViewMapping(*window.View2D());
        EXPECT_EQ(now.originX > was.originX, arrow.dx > 0) << was.originX << " to " << now.originX;
        EXPECT_EQ(now.originX < was.originX, arrow.dx < 0) << was.originX << " to " << now.originX;
        EXPECT_EQ(now.originY > was.originY, arrow.dy > 0) << was.originY << " to " << now.originY;
        EXPECT_EQ(now.originY < was.originY, arrow.dy < 0) << was.originY << " to " << now.originY;
        EXPECT_EQ(QApplication::focusWidget(), graph);
        EXPECT_EQ(formulas(), before);
    }
    window.EquationWindow()->setFocus();
    window.Pass();
    EXPECT_FALSE(framed());
    // A digit typed while the graph has the keyboard is typed into the formula.
    QTest::mouseClick(graph, Qt::LeftButton, {}, QPoint(12, 12));
    window.Pass();
    Key(Qt::Key_3);
    EXPECT_EQ(QApplication::focusWidget(), window.EquationWindow());
    EXPECT_EQ(Line(Doc()->currentLine), "y=2*x*3");
    EXPECT_TRUE(window.messages.empty());
}

// Ctrl with the keypad's + and - zooms as the main row's keys do, from
// either pane, and never reaches a formula (y=x^2 stays y=x^2, not
// y=x^(2+?) or y=x^(-2)).
TEST_F(EditingKeys, TheKeypadZoomKeysZoomFromEitherPane)
{
    window.TypeEquation(QStringLiteral("y=x^2"));
    ASSERT_TRUE(window.Draw());
    const auto scale = [&] { return StoredViewMapping(*window.View2D()).scaleX; };
    for (const bool fromGraph : {false, true}) {
        for (const bool in : {true, false}) {
            SCOPED_TRACE(std::string(fromGraph ? "graph " : "equations ") + (in ? "Ctrl+Num+" : "Ctrl+Num-"));
            if (fromGraph)
                QTest::mouseClick(window.GraphWindow(), Qt::LeftButton, {}, QPoint(12, 12));
            else
                window.EquationWindow()->setFocus();
            window.Pass();
            const double was = scale();
            Key(in ? Qt::Key_Plus : Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
            ASSERT_TRUE(window.WaitForGraphs());
            EXPECT_TRUE(in ? scale() > was * 1.2 : scale() < was / 1.2) << was << " to " << scale();
            EXPECT_EQ(Line(0), "y=x^2");
            EXPECT_EQ(QApplication::focusWidget(), fromGraph ? static_cast<QWidget*>(window.GraphWindow())
                                                             : static_cast<QWidget*>(window.EquationWindow()));
        }
    }
    EXPECT_TRUE(window.messages.empty());
}

// Zoom keys pressed in quick succession, each before the graphs of the one
// before are drawn, leave the keyboard with the graph pane that shows it,
// and so does a visit to another program's window: the arrows move the
// view, not the formula's caret. A digit then goes to the equations, which
// show that they have the keyboard.
TEST_F(EditingKeys, QuickZoomKeysLeaveTheKeyboardWithTheGraph)
{
    window.TypeEquation(QStringLiteral("y=x^2"));
    ASSERT_TRUE(window.Draw());
    QWidget* graph = window.GraphWindow();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        QTest::mouseClick(graph, Qt::LeftButton, {}, QPoint(12, 12));
        window.Pass();
        ASSERT_EQ(QApplication::focusWidget(), graph);
        for (const Qt::Key key : {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Minus, Qt::Key_Plus})
            QTest::keyClick(QApplication::focusWidget(), key,
                            Qt::ControlModifier | (round % 2 ? Qt::KeypadModifier : Qt::NoModifier));
        ASSERT_TRUE(window.WaitForGraphs());
        // The window system says the program was left and came back.
        if (round >= 2) {
            emit qApp->applicationStateChanged(Qt::ApplicationInactive);
            emit qApp->applicationStateChanged(Qt::ApplicationActive);
        }
        window.Pass();
        EXPECT_EQ(QApplication::focusWidget(), graph);
        const double originX = StoredViewMapping(*window.View2D()).originX;
        Key(Qt::Key_Left);
        Key(Qt::Key_Left);
        ASSERT_TRUE(window.WaitForGraphs());
        EXPECT_GT(StoredViewMapping(*window.View2D()).originX, originX);
        EXPECT_EQ(Line(0), "y=x^2");
        EXPECT_EQ(QApplication::focusWidget(), graph);
    }
    Key(Qt::Key_7);
    EXPECT_EQ(QApplication::focusWidget(), window.EquationWindow());
    EXPECT_TRUE(window.EquationWindow()->IsCaretShown());
    EXPECT_TRUE(window.messages.empty());
}

// After Table > Sort and its Undo, and after File > Save As, the table is
// still where the keys go: its cell has the keyboard and the Table menu's
// commands are there.
TEST_F(EditingKeys, TheTableKeepsTheKeyboardAfterSortUndoAndSaveAs)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    window.TypeEquation(QStringLiteral("y=x{C-RET}{CS-t}a\n7\n5"));
    const auto expectInTable = [&](const char* step) {
        SCOPED_TRACE(step);
        window.Pass();
        EXPECT_TRUE(Doc()->IsEditingTable());
        ASSERT_NE(Table(), nullptr);
        EXPECT_EQ(&Doc()->Lines[Doc()->currentLine], Table());
        EXPECT_EQ(QApplication::focusWidget(), Doc()->CurrentEditWindow());
        QAction* sort = MenuCommand(QStringLiteral("T&able"), 32904);
        ASSERT_NE(sort, nullptr);
        EXPECT_TRUE(sort->isEnabled());
    };
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Table"), QStringLiteral("Sort")));
    expectInTable("sorted");
    EXPECT_EQ(Cell(1, 0), QStringLiteral("5"));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("7"));
    expectInTable("undone");
    AnswerFileDialog(folder.filePath(QStringLiteral("table.vlf")));
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("File"), QStringLiteral("Save As...")));
    ASSERT_TRUE(QFile::exists(folder.filePath(QStringLiteral("table.vlf"))));
    expectInTable("saved as");
}

// Alt with a letter that opens no menu types nothing.
// Ctrl+Down or Ctrl+Up out of a text block gives the keyboard to the
// formula made current: the keys typed next edit it, and the block keeps
// its text (it had all of it selected, and took the keys in its place).
// Left, the block shows no selection: nothing looks as if the next key
// would replace its text.
TEST_F(EditingKeys, CtrlUpOrDownOutOfATextBlockGivesTheKeysToTheFormula)
{
    window.TypeEquation(QStringLiteral("y=x{C-RET}y=2"));
    window.TypeEquation(QString());
    QTextEdit* box = NewTextBlock(QStringLiteral("kept"), 3);
    ASSERT_NE(box, nullptr);
    const struct {
        Qt::Key key;
        int32_t line;
        const char* edited;
    } cases[] = {{Qt::Key_Down, 2, "y=2+1"}, {Qt::Key_Up, 0, "y=x+1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edited);
        // Into the block, its text all selected, as Ctrl+Down or a
        // click leaves it.
        QTest::mouseClick(box->viewport(), Qt::LeftButton);
        window.Pass();
        box->selectAll();
        ASSERT_EQ(QApplication::focusWidget(), box);
        Key(c.key, Qt::ControlModifier);
        EXPECT_EQ(Doc()->currentLine, c.line);
        EXPECT_EQ(QApplication::focusWidget(), window.EquationWindow());
        const QImage left = box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb highlight = box->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        int selected = 0;
        for (int y = 0; y < left.height(); ++y)
            for (int x = 0; x < left.width(); ++x)
                selected += left.pixel(x, y) == highlight;
        EXPECT_EQ(selected, 0) << "the block left shows its selection";
        Key(Qt::Key_End);
        TypeToFocus(QStringLiteral("+1"));
        EXPECT_EQ(Line(c.line), c.edited);
        EXPECT_EQ(box->toPlainText().toStdString(), "kept");
    }
}

// Tab, Shift+Tab or F6 out of a text block gives the keyboard to another
// part of the window; a key that types there goes back to the block, which
// takes the keyboard again, and none is lost: the saved file holds them all.
TEST_F(EditingKeys, KeysTypedAfterLeavingATextBlockAreKept)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("left.vlf"));
    window.TypeEquation(QStringLiteral("y=x"));
    QTextEdit* box = NewTextBlock(QStringLiteral("note"), 2);
    ASSERT_NE(box, nullptr);
    std::string typed = "note";
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* keys;
    } leaves[] = {
        {Qt::Key_Tab, Qt::NoModifier, "ab"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "cd"},
        {Qt::Key_F6, Qt::NoModifier, "ef"},
        {Qt::Key_Tab, Qt::NoModifier, "2+3"},
    };
    for (const auto& leave : leaves) {
        SCOPED_TRACE(leave.keys);
        ASSERT_EQ(QApplication::focusWidget(), box);
        Key(leave.key, leave.modifiers);
        ASSERT_NE(QApplication::focusWidget(), box) << "the key did not leave the block";
        TypeToFocus(QString::fromLatin1(leave.keys));
        typed += leave.keys;
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_EQ(box->toPlainText().toStdString(), typed);
    }
    const QByteArray saved = window.Save(path);
    EXPECT_TRUE(saved.contains(("Text \"" + typed + "\";").c_str())) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Expr y=x;")) << saved.toStdString();
}

TEST_F(EditingKeys, AltWithALetterOfNoMenuTypesNothing)
{
    window.TypeEquation(QStringLiteral("T"));
    Key(Qt::Key_B, Qt::AltModifier);
    Key(Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(Line(0), "T");
}

// Table > Add Formula puts the caret in the new column's heading: what is
// typed next is its formula, computed down the column.
TEST_F(EditingKeys, AddFormulaPutsTheCaretInTheNewHeading)
{
    window.TypeEquation(QStringLiteral("{CS-t}a\n2\n3"));
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Table"), QStringLiteral("Add Formula")));
    TypeToFocus(QStringLiteral("a^2"));
    Key(Qt::Key_Tab);
    const DocLine* table = Table();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->table->columns.count, 2);
    EditorState* heading = table->table->columns[1]->headerFormula;
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(EditorText(heading), "a^2");
    EXPECT_TRUE(window.RunUntil([&] { return Cell(2, 1) == QStringLiteral("9"); })) << Cell(2, 1).toStdString();
    EXPECT_EQ(Cell(1, 1), QStringLiteral("4"));
}

// However a heading formula comes into the table, its caret stands in the
// new heading's cell from the first paint on, not at the pane's corner
// where the formula stood before the table laid it out.
TEST_F(EditingKeys, TheCaretOfANewHeadingStandsInItsCell)
{
    const struct {
        const char* item;
        int32_t column;
    } ways[] = {{"Add Formula", 1}, {"Add Formula Before", 0}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.item);
        window.Stop();
        ASSERT_TRUE(window.Start());
        window.TypeEquation(QStringLiteral("{CS-t}a\n2\n3"));
        Key(Qt::Key_Up);
        Key(Qt::Key_Up);
        ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Table"), QString::fromLatin1(way.item)));
        COndrelView* pane = window.EquationWindow();
        pane->repaint();
        window.Pass();
        ASSERT_TRUE(pane->IsCaretShown());
        const DocLine* line = Table();
        ASSERT_NE(line, nullptr);
        DataTable* table = line->table;
        ASSERT_EQ(table->columns.count, 2);
        const QRect caret = pane->CaretRect();
        EXPECT_GE(caret.left(), table->ColumnLeft(way.column));
        EXPECT_LT(caret.left(), table->ColumnRight(way.column));
        EXPECT_GE(caret.top(), table->top);
        EXPECT_LE(caret.bottom(), table->top + table->HeaderHeight());
    }
}

// A number's text has a longest length, 24 units: digits typed past it
// are not taken, and the line's hint says so rather than leave a number
// other than the one typed without a word. Shorter numbers take every
// digit, at either end or inside, unhinted.
TEST_F(EditingKeys, DigitsPastTheLongestNumberAreNeverDroppedSilently)
{
    const struct {
        const char* name;
        QString keys;
        int typed;
    } cases[] = {
        {"typed on at the end", QStringLiteral("y=1") + QString(30, QLatin1Char('0')), 31},
        {"as long as a number keeps", QStringLiteral("y=1") + QString(23, QLatin1Char('0')), 24},
        {"typed in front, then inside", QStringLiteral("5{L}") + QString(30, QLatin1Char('7')), 31},
        {"a short number", QStringLiteral("y=12345"), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyDocument();
        window.Type(c.keys);
        window.Pass();
        const FormulaNode* number = nullptr;
        for (PreorderWalk walk(const_cast<FormulaNode*>(Root(0))); walk.Node(); walk.Next())
            if (walk.Node()->kind == KindNumber)
                number = walk.Node();
        ASSERT_NE(number, nullptr);
        const int kept = static_cast<int>(TypedNumberText(number).size());
        const std::u16string hint(Doc()->StatusHint);
        // Every digit goes in up to the 24 units a number's text holds; the
        // hint shows once the number is full, before a digit is dropped.
        EXPECT_EQ(kept, std::min(c.typed, 24));
        if (kept == 24)
            EXPECT_EQ(hint, std::u16string(GetMessageText(75))) << kept << " of " << c.typed << " digits kept";
        else
            EXPECT_TRUE(hint.empty()) << std::string(hint.begin(), hint.end());
    }
}

// The bands of ink of the equation pane as shown, one a line (an empty
// denominator's box and its bar are one band with their line; the lines'
// status texts, red, are no ink); the caret, which blinks and spans the gap
// to the next line, the scroll bar's column and the hint at the pane's foot
// are left out.
std::vector<QRect> PaneLineBands(MainWindowDriver& window)
{
    COndrelView* pane = window.EquationWindow();
    window.Pass();
    QImage shown = pane->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(
        0, 0, pane->width() - 20, pane->height() - 24);
    QPainter erase(&shown);
    erase.fillRect(pane->CaretRect(), Qt::white);
    erase.end();
    return InkBands(shown, 12);
}

std::string BandsText(const std::vector<QRect>& bands)
{
    std::string text;
    for (const QRect& band : bands)
        text += " [" + std::to_string(band.top()) + ", " + std::to_string(band.bottom()) + "]";
    return text;
}

// Keys that make a line of a long document taller or shorter move every
// line below it by the same distance, and no line into its neighbour: of
// the lines' bands of ink, measured in the pane before the keys, those
// above the line stay and those below keep their heights and all move
// alike; after each key the lines stand where a fresh layout of the whole
// pane puts them; taken back, every line stands where it stood.
TEST(LongDocumentKeys, ALineGrowingOrShrinkingMovesEveryLineBelowItAlike)
{
    std::string text = "Vellumor 4;DrawGraph 1;";
    for (int k = 0; k < 80; ++k)
        text += "Expr y=x+" + std::to_string(k) + ";";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = WriteTestFile(folder.path(), "long.vlf", QByteArray::fromStdString(text));
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path, 900, 1000));
    ASSERT_TRUE(window.WaitForGraphs(120));
    // Down to line 53, then back up 3 lines: the pane scrolled, the line
    // edited in its lower part, lines above and below it in sight.
    window.TypeEquation(QString());
    for (int k = 0; k < 53; ++k)
        window.Type(QStringLiteral("{C-D}"));
    for (int k = 0; k < 3; ++k)
        window.Type(QStringLiteral("{C-U}"));
    window.Type(QStringLiteral("{END}"));
    ASSERT_EQ(window.Doc()->currentLine, 50);
    COndrelView* pane = window.EquationWindow();
    ASSERT_GT(pane->ScrollPosition(), 0);
    ASSERT_TRUE(window.WaitForGraphs());
    const std::vector<QRect> rest = PaneLineBands(window);
    const int32_t scroll = pane->ScrollPosition();
    ASSERT_GE(rest.size(), 6u) << BandsText(rest);
    // The edited line's band: the one the caret's row crosses.
    const QRect caret = pane->CaretRect();
    size_t edited = rest.size();
    for (size_t i = 0; i < rest.size(); ++i)
        if (rest[i].top() <= caret.center().y() && caret.center().y() <= rest[i].bottom())
            edited = i;
    ASSERT_GT(edited, 0u);
    ASSERT_LT(edited + 2, rest.size()) << "lines below the edited one are in sight";

    // A fraction and an exponent make the line taller, each key by its own
    // height; Backspace takes it back down step by step.
    auto expectPlaced = [&](const QString& keys) {
        SCOPED_TRACE(keys.toStdString() + " to " + EditorText(window.Doc()->Lines[50].formula));
        const std::vector<QRect> bands = PaneLineBands(window);
        ASSERT_EQ(pane->ScrollPosition(), scroll);
        ASSERT_GT(bands.size(), edited + 2) << BandsText(bands);
        for (size_t i = 0; i < edited; ++i)
            EXPECT_EQ(bands[i], rest[i]) << "line band " << i << " above the edited one moved:" << BandsText(bands);
        // Lines pushed past the pane's foot leave it; the last band of each
        // may be cut there. A line run into by its neighbour is one taller
        // band with it.
        const int moved = bands[edited + 1].top() - rest[edited + 1].top();
        for (size_t i = edited + 1; i + 1 < bands.size() && i + 1 < rest.size(); ++i) {
            EXPECT_EQ(bands[i].top() - rest[i].top(), moved) << "line band " << i << BandsText(bands);
            EXPECT_EQ(bands[i].height(), rest[i].height()) << "line band " << i << BandsText(bands);
        }
        // The window made a pixel wider and back, as a person drags its
        // edge, lays out every line afresh: they stand where the key put
        // them.
        QWidget* frame = window.Frame();
        frame->resize(frame->width() + 1, frame->height());
        window.Pass();
        frame->resize(frame->width() - 1, frame->height());
        window.Pass();
        ASSERT_EQ(pane->ScrollPosition(), scroll);
        EXPECT_EQ(BandsText(PaneLineBands(window)), BandsText(bands)) << "laid out afresh and after the key";
    };
    // To (50/2)^3 and back: the last Backspace takes the fraction whole,
    // and 50 is typed again.
    for (const char* keys : {"/", "2", "{R}", "^", "3", "{BS}", "{BS}", "{BS}", "{BS}", "5", "0"}) {
        window.Type(QString::fromLatin1(keys));
        expectPlaced(QString::fromLatin1(keys));
    }
    // Graphed again (the line's status back below it), every line stands
    // where it stood.
    ASSERT_TRUE(window.Draw());
    EXPECT_EQ(BandsText(PaneLineBands(window)), BandsText(rest)) << "taken back, the lines moved";
    EXPECT_EQ(EditorText(window.Doc()->Lines[50].formula), "y=x+50");
}

// A text block scrolled down under the range and value panels with Page
// Down leaves the panels in sight over it, where the pane stands now: the
// pixels of the panels are those the pane shows with the block away, and
// the block's text shows beside them.
TEST(LongDocumentKeys, ATextBlockScrolledUnderThePanelsLeavesThemInSight)
{
    std::string text = "Vellumor 4;\rExpr y=a*x+b;\r";
    for (int k = 1; k <= 8; ++k)
        text += "Expr y=x+" + std::to_string(k) + ";\r";
    text += "Text \"";
    for (int k = 1; k <= 15; ++k)
        text += "Line " + std::to_string(k) + " of a block that runs across the pane and under the panels.\r";
    text += "\";\r";
    for (int k = 9; k <= 20; ++k)
        text += "Expr y=x+" + std::to_string(k) + ";\r";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = WriteTestFile(folder.path(), "block.vlf", QByteArray::fromStdString(text));
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    ASSERT_TRUE(window.WaitForGraphs());
    DocState* doc = window.Doc();
    ASSERT_EQ(doc->Lines.count, 22);
    const TextBlock* block = doc->Lines[9].textBox;
    ASSERT_NE(block, nullptr);
    COndrelView* pane = window.EquationWindow();
    window.TypeEquation(QString());
    // Down a page at a time until the block lies under the panels, its box
    // made once it comes in sight.
    ShortRect panels{0, 0, 0, 0};
    auto under = [&] {
        return doc->GetPanelsRect(&panels) && block->box && block->box->isVisible() &&
               block->box->geometry().intersects(QRect(QPoint(panels.left, panels.top), QPoint(panels.right - 1, panels.bottom - 1)));
    };
    for (int page = 0; page < 10 && !under(); ++page) {
        window.Type(QStringLiteral("{PGDN}"));
        ASSERT_TRUE(window.WaitForGraphs());
    }
    ASSERT_TRUE(under()) << "the block never came under the panels";
    ASSERT_GT(pane->ScrollPosition(), 0);
    QWidget* box = block->box;
    const QRect shelf = QRect(QPoint(panels.left, panels.top), QPoint(panels.right - 1, panels.bottom - 1)) &
                        box->geometry();
    window.Pass();
    const QImage shown = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
    box->hide();
    window.Pass();
    const QImage bare = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
    box->show();
    window.Pass();
    MainWindowDriver::Keep(shown, QStringLiteral("text-block-under-the-panels"));
    EXPECT_EQ(shown.copy(shelf), bare.copy(shelf)) << "the block shows over the panels";
    // Beside the panels the block shows: the pane differs there with it away.
    const QRect beside(box->x(), shelf.top(), panels.left - box->x(), shelf.height());
    EXPECT_NE(shown.copy(beside), bare.copy(beside)) << "the block is cut away beside the panels";
}

}  // namespace
