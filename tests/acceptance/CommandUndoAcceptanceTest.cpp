// Undo of the algebra, done as a person does it in the main window: a
// formula typed with keys, a command run by its key (or by the palette's
// runner where no key has it), then Ctrl+Z and Edit > Undo. The document is
// compared as its written text, byte for byte: Undo gives back what was
// there before the command, and Redo (Ctrl+Shift+Z, Edit > Redo) brings the
// command's result back.
#include "support/MainWindowDriver.h"
#include "support/LinearText.h"

#include "app/CMainFrame.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "document/DocumentWriter.h"
#include "editor/CaretGeometry.h"
#include "editor/COndrelView.h"
#include "editor/EditorStateLife.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/LinearFormulaText.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int32_t kEditUndo = 57643;
constexpr int32_t kEditRedo = 57644;

// A command and a formula it changes. The formula is typed into an empty
// line, then select is typed ({SL} Shift+Left; empty: Ctrl+A selects it
// all); the command runs by its key, or, for the moves no key reaches, by
// the view's command runner with its code.
struct CommandCase {
    int32_t code;
    const char* formula;
    const char* select;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* result;
};

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
constexpr Qt::Key kByRunner = Qt::Key_unknown;

// Every entry of the symbolic command table.
const CommandCase kCommands[] = {
    {8192, "y=2x+3x", "", Qt::Key_Y, kCtrl, "y=5*x"},
    {8194, "y=(x+1)^2", "", Qt::Key_E, kCtrl, "y=x^2+2*x+1"},
    {8199, "y=2+3", "", Qt::Key_Equal, kCtrl, "y=5"},
    {8214, "2*x+3=7", "{L}{L}{L}{L}{SL}", Qt::Key_I, kCtrl, "x=2"},
    // Through an even power both roots are kept.
    {8214, "y=x^2", "{L}{L}{SL}", Qt::Key_I, kCtrl, "x=plusorminus(sqrt(y))"},
    {8219, "ln(a*b)", "", Qt::Key_F, kCtrl, "ln(abs(a))+ln(abs(b))"},
    {8448, "a+b=c", "{L}{L}{L}{L}{SL}", Qt::Key_Right, kCtrl, "b+a=c"},
    {8449, "a+b=c", "{L}{L}{SL}", Qt::Key_Right, kCtrlShift, "a=-b+c"},
    {8450, "a+b=c", "{L}{L}{SL}", kByRunner, {}, "a=-b+c"},
    {8451, "a+b=c", "{L}{L}{SL}", Qt::Key_Left, kCtrl, "b+a=c"},
    {8452, "a=b+c", "{L}{L}{SL}", Qt::Key_Left, kCtrlShift, "a-b=c"},
    {8453, "a=b+c", "{L}{L}{SL}", kByRunner, {}, "a-b=c"},
    {8454, "y=a/b", "{SL}", Qt::Key_Up, kCtrlShift, "y=a*b^(-1)"},
    {8455, "y=a/b", "{L}{L}{SL}", Qt::Key_Down, kCtrlShift, "y=1/(a^(-1)*b)"},
    {8456, "a+b=c", "{L}{L}{SL}", kByRunner, {}, "b+a=c"},
    {8457, "a+b=c", "{L}{L}{L}{L}{SL}", kByRunner, {}, "b+a=c"},
};

class CommandUndo : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Start()); }

    QWidget* Pane() { return window.EquationWindow(); }

    std::string DocumentText()
    {
        char* text = WriteDocumentText(window.Doc());
        std::string result = text ? text : "";
        BudgetFree(text);
        return result;
    }

    std::string EquationText() { return EditorText(window.Doc()->Lines[0].formula); }

    // Keys as MainWindowDriver::Type takes them, and {SL} Shift+Left.
    void Type(const QString& keys)
    {
        const QStringList parts = keys.split(QStringLiteral("{SL}"));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                QTest::keyClick(Pane(), Qt::Key_Left, Qt::ShiftModifier);
            window.Type(parts[i]);
        }
    }

    void Chord(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(Pane(), key, modifiers);
        window.Pass();
    }

    // A new document holding one empty line, the caret in it.
    void EmptyDocument()
    {
        Chord(Qt::Key_Backspace, kCtrl);
        QTest::mouseClick(Pane(), Qt::LeftButton, {}, QPoint(70, 25));
        window.Pass();
    }

    // Edit > Undo or Redo as the menu offers it: the menu brings its states
    // up to date as it opens; a greyed item does nothing.
    bool MenuItem(int32_t command)
    {
        for (QAction* item : window.Frame()->menuBar()->actions()) {
            if (item->menu() && item->text() == QStringLiteral("&Edit"))
                emit item->menu()->aboutToShow();
        }
        QAction* action = window.Frame()->CommandAction(command);
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        window.Pass();
        return true;
    }

    bool MenuUndo() { return MenuItem(kEditUndo); }

    QPoint PointOnVariable(char letter, float across)
    {
        EditorState* state = window.Doc()->Lines[0].formula;
        for (FormulaNode* n = GetEditorRoot(state); n; n = NextInPreorder(n)) {
            if (!IsVariable(n, static_cast<uint8_t>(letter)))
                continue;
            FloatRect r{0, 0, 0, 0};
            GetNodeBoxRect(n, r);
            return QPoint(state->originH + static_cast<int>(r.left + (r.right - r.left) * across),
                          state->originV + static_cast<int>((r.top + r.bottom) / 2));
        }
        ADD_FAILURE() << "no " << letter;
        return {};
    }

    MainWindowDriver window;
};

TEST_F(CommandUndo, EveryCommandIsUndoneAndRedoneByteForByte)
{
    for (const CommandCase& c : kCommands) {
        SCOPED_TRACE(testing::Message() << "command " << c.code << " on " << c.formula);
        EmptyDocument();
        window.Type(c.formula);
        if (*c.select)
            Type(c.select);
        else
            Chord(Qt::Key_A, kCtrl);
        const std::string before = DocumentText();
        if (c.key == kByRunner)
            window.EquationWindow()->DoKeypadCommand(c.code);
        else
            Chord(c.key, c.modifiers);
        window.Pass();
        EXPECT_EQ(EquationText(), c.result);
        const std::string made = DocumentText();
        ASSERT_NE(made, before);
        Chord(Qt::Key_Z, kCtrl);
        EXPECT_EQ(DocumentText(), before);
        // Redo takes back the Undo: the command's result again.
        EXPECT_TRUE(MenuItem(kEditRedo));
        EXPECT_EQ(DocumentText(), made);
        Chord(Qt::Key_Z, kCtrl);
        EXPECT_EQ(DocumentText(), before);
        Chord(Qt::Key_Z, kCtrlShift);
        EXPECT_EQ(DocumentText(), made);
    }
    EXPECT_TRUE(window.messages.empty());
}

// A run of moves is one step: two Ctrl+Shift+Left take c across and back
// along, and one Undo brings the formula before both.
TEST_F(CommandUndo, ARunOfTermMovesIsOneStep)
{
    EmptyDocument();
    window.Type("a+b=c");
    Type("{SL}");
    const std::string before = DocumentText();
    Chord(Qt::Key_Left, kCtrlShift);
    Chord(Qt::Key_Left, kCtrlShift);
    const std::string moved = DocumentText();
    ASSERT_NE(moved, before);
    Chord(Qt::Key_Z, kCtrl);
    EXPECT_EQ(DocumentText(), before);
    Chord(Qt::Key_Z, kCtrlShift);
    EXPECT_EQ(DocumentText(), moved);
}

TEST_F(CommandUndo, ATermDraggedAcrossTheEqualsSignIsUndone)
{
    EmptyDocument();
    window.Type("a+b=c");
    window.EquationWindow()->repaint();
    QTest::mouseDClick(Pane(), Qt::LeftButton, {}, PointOnVariable('b', 0.5f));
    const std::string before = DocumentText();
    const QPoint press = PointOnVariable('b', 0.5f);
    const QPoint past = PointOnVariable('c', 1.0f) + QPoint(20, 0);
    QTest::mousePress(Pane(), Qt::LeftButton, {}, press);
    for (int x = press.x(); x <= past.x(); x += 4) {
        QMouseEvent move(QEvent::MouseMove, QPoint(x, press.y()), Pane()->mapToGlobal(QPoint(x, press.y())),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(Pane(), &move);
    }
    QTest::mouseRelease(Pane(), Qt::LeftButton, {}, past);
    window.Pass();
    EXPECT_EQ(EquationText(), "a=c-b");
    const std::string dragged = DocumentText();
    Chord(Qt::Key_Z, kCtrl);
    EXPECT_EQ(DocumentText(), before);
    Chord(Qt::Key_Z, kCtrlShift);
    EXPECT_EQ(DocumentText(), dragged);
}

// Opening a document leaves nothing to undo; the first command must offer
// its own step.
TEST_F(CommandUndo, TheFirstCommandOnAnOpenedDocumentIsUndoable)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sum.vlf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Vellumor 4;\rWindow 0 0 0 0;\rDrawGraph 0;\rExpr y=2*x+3*x;\r");
    file.close();
    window.Stop();
    ASSERT_TRUE(window.Start(path));
    QTest::mouseClick(Pane(), Qt::LeftButton, {}, QPoint(70, 25));
    window.Pass();
    const std::string opened = DocumentText();
    EXPECT_FALSE(MenuUndo());
    Chord(Qt::Key_A, kCtrl);
    Chord(Qt::Key_Y, kCtrl);
    ASSERT_EQ(EquationText(), "y=5*x");
    EXPECT_TRUE(MenuUndo());
    EXPECT_EQ(DocumentText(), opened);
    EXPECT_EQ(EquationText(), "y=2*x+3*x");
}

// Undo back to an empty line puts the caret on its slot, which shows its
// question mark as on a new line.
TEST_F(CommandUndo, UndoToAnEmptyLineShowsTheSlotWithTheCaretOnIt)
{
    EmptyDocument();
    COndrelView* view = window.EquationWindow();
    const QImage fresh = view->grab().toImage();
    window.Type("x+1");
    Chord(Qt::Key_Z, kCtrl);
    EXPECT_EQ(GetEditorRoot(window.Doc()->Lines[0].formula)->kind, KindPlaceholder);
    // The pane as it was on the new line: the slot's mark selected, no
    // caret left where the undone typing ended.
    const QImage now = view->grab().toImage();
    ASSERT_EQ(now.size(), fresh.size());
    int differ = 0;
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x)
            if (now.pixel(x, y) != fresh.pixel(x, y))
                ++differ;
    EXPECT_EQ(differ, 0);
}

}  // namespace
