// Keys that move the keyboard, the caret or a selection change nothing, as a
// person meets them in the window: Tab and Shift+Tab through the panes and
// the range panel of a 2D, 3D and 4D document leave it byte for byte, its
// graph drawn; a cell's text that is no number is refused with a hint; in a
// text block Ctrl+A, Ctrl+C and the caret keys leave the document unmarked
// and closing asks nothing, while every key that does edit the block marks
// it.
#include "support/MainWindowDriver.h"
#include "support/TestFiles.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "document/DocState.h"
#include "graphs2d/GraphSet.h"
#include "platform/MessageText.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct KeyPress {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers held;
};

// The first shown box of a text block in the equation pane.
COurEdit* FirstTextBox(COndrelView* pane)
{
    for (COurEdit* box : pane->findChildren<COurEdit*>())
        if (box->isVisible())
            return box;
    return nullptr;
}

// The range panel's cell that has the keys: {row, side}; {-1, -1} when the
// keys are elsewhere.
std::pair<int, int> RangeCellWithKeys(MainWindowDriver& window)
{
    const DocState* doc = window.Doc();
    if (QApplication::focusWidget() != window.EquationWindow() || doc->EditMode != EditRangeCell)
        return {-1, -1};
    return {doc->currentRangeRow, doc->currentRangeSide};
}

// The used rows' cells in the panel's order.
std::vector<std::pair<int, int>> RangeCells(const DocState* doc)
{
    std::vector<std::pair<int, int>> cells;
    for (int row = 0; row < kRangeRows; ++row)
        if (doc->panels.rangeRows[row].used)
            for (int side = 0; side < 2; ++side)
                cells.emplace_back(row, side);
    return cells;
}

void PressWhereTheKeysAre(Qt::Key key, Qt::KeyboardModifiers held = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the keyboard";
    QTest::keyClick(focus, key, held);
}

// From the graph pane (F6), Tab goes through every stop of the window and
// every cell of the range panel, once each in order, and leaves the panel at
// its last cell for the first formula; Shift+Tab goes back through the cells
// and leaves at the first. A text that is no number typed into a cell is
// refused with the pane's hint. The graph stays drawn, the document
// unmarked, and Ctrl+S writes the file opened byte for byte.
TEST(KeysThatEditNothing, TabThroughEveryPaneAndPanelLeavesTheDocumentAsOpened)
{
    const struct {
        const char* name;
        const char* lines;
    } documents[] = {
        {"2D", "Expr y=a*x^2+n;\rText \"words between\";\rExpr vector(x,y)=vector(cos(t),2*sin(t));\r"},
        {"3D", "3D.Speed 0;\rExpr z=x^2-y^2;\r"},
        {"4D", "Expr vector(x,y,u,v)=vector(cos(t),sin(t),cos(2*t),sin(n*t));\r"},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.name);
        QTemporaryDir folder;
        const QString path =
            WriteTestFile(folder.path(), "tabs.vlf", QByteArray("Vellumor 4;\rDrawGraph 1;\r") + d.lines);
        MainWindowDriver window;
        auto drawn = [&] {
            DocState* doc = window.Doc();
            return window.RunUntil(
                       [&] {
                           auto* set = static_cast<GraphSet*>(doc->Graphs);
                           return doc->DrawGraph && doc->GraphBuildPhase == 0 && set && set->equationGraphs.count > 0;
                       },
                       30) &&
                   window.WaitForGraphs();
        };
        // The file as the program writes it, its graph drawn and settled.
        ASSERT_TRUE(window.Start(path));
        ASSERT_TRUE(drawn());
        const QByteArray opened = window.Save(path);
        ASSERT_FALSE(opened.isEmpty());
        ASSERT_FALSE(opened.contains("DrawGraph 0;")) << opened.toStdString();
        window.Stop();

        ASSERT_TRUE(window.Start(path));
        DocState* doc = window.Doc();
        ASSERT_TRUE(drawn());
        auto* graphs = static_cast<GraphSet*>(doc->Graphs);
        const int32_t graphCount = graphs->equationGraphs.count;
        ASSERT_GT(graphCount, 0);
        // The panel shows the ranges once the build has reported them.
        ASSERT_TRUE(window.RunUntil([&] { return !RangeCells(doc).empty(); }));
        const std::vector<std::pair<int, int>> cells = RangeCells(doc);

        // Forward: every cell once, in order, then the first formula.
        PressWhereTheKeysAre(Qt::Key_F6);
        window.Pass();
        ASSERT_TRUE(window.GraphWindow()->hasFocus());
        std::vector<std::pair<int, int>> visited;
        bool backInFormula = false;
        for (int press = 0; press < 40 && !backInFormula; ++press) {
            PressWhereTheKeysAre(Qt::Key_Tab);
            window.Pass();
            if (const auto cell = RangeCellWithKeys(window); cell.first >= 0)
                visited.push_back(cell);
            backInFormula = QApplication::focusWidget() == window.EquationWindow() && doc->EditMode == EditFormula;
        }
        EXPECT_TRUE(backInFormula) << "Tab never left the range panel";
        EXPECT_EQ(visited, cells);
        EXPECT_EQ(doc->currentLine, 0);

        // From the graph pane (F6 until it has the keys), Tab to the cell.
        auto tabTo = [&](std::pair<int, int> cell) {
            for (int press = 0; press < 3 && !window.GraphWindow()->hasFocus(); ++press) {
                PressWhereTheKeysAre(Qt::Key_F6);
                window.Pass();
            }
            for (int press = 0; press < 40 && RangeCellWithKeys(window) != cell; ++press) {
                PressWhereTheKeysAre(Qt::Key_Tab);
                window.Pass();
            }
            return RangeCellWithKeys(window) == cell;
        };
        // Backward from the last cell: every cell once, then the stop
        // before the panel, outside the equation pane.
        ASSERT_TRUE(tabTo(cells.back()));
        std::vector<std::pair<int, int>> back{cells.back()};
        for (int press = 0; press < 40 && QApplication::focusWidget() == window.EquationWindow(); ++press) {
            PressWhereTheKeysAre(Qt::Key_Backtab, Qt::ShiftModifier);
            window.Pass();
            if (const auto cell = RangeCellWithKeys(window); cell.first >= 0)
                back.insert(back.begin(), cell);
        }
        EXPECT_EQ(back, cells);
        EXPECT_NE(QApplication::focusWidget(), window.EquationWindow()) << "Shift+Tab never left the range panel";

        // A text that is no number: the hint says so, the range keeps its
        // bound, and the cell shows it again once left.
        ASSERT_TRUE(tabTo(cells.front()));
        const double bound = doc->panels.rangeRows[cells.front().first].value[0];
        const std::u16string shown(doc->panels.rangeRows[cells.front().first].text[0]);
        for (const Qt::Key key : {Qt::Key_Minus, Qt::Key_ParenLeft})
            QTest::keyClick(window.EquationWindow(), key);
        window.Pass();
        EXPECT_EQ(std::u16string(doc->StatusHint), std::u16string(GetMessageText(76)));
        EXPECT_EQ(doc->panels.rangeRows[cells.front().first].value[0], bound);
        PressWhereTheKeysAre(Qt::Key_Tab);
        window.Pass();
        EXPECT_EQ(std::u16string(doc->panels.rangeRows[cells.front().first].text[0]), shown);
        EXPECT_EQ(doc->StatusHint[0], 0) << "the hint stayed";

        EXPECT_TRUE(doc->DrawGraph) << "the graph was taken away";
        EXPECT_EQ(graphs, static_cast<GraphSet*>(doc->Graphs));
        EXPECT_EQ(graphs->equationGraphs.count, graphCount);
        EXPECT_FALSE(window.App()->Document()->IsModified());
        EXPECT_FALSE(window.Frame()->isWindowModified());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        window.Pass();
        EXPECT_EQ(TestFileBytes(path).toStdString(), opened.toStdString());
        EXPECT_TRUE(window.messages.empty());
    }
}

// Ctrl+A in a text block, and every other key that only moves or selects,
// leaves the document unmarked, Ctrl+Z after it too; each key that edits the
// block marks it. Closing an unmarked document asks nothing.
TEST(KeysThatEditNothing, SelectingInATextBlockLeavesTheDocumentUnmarked)
{
    QTemporaryDir folder;
    const QByteArray original = "Vellumor 4;\rExpr y=x;\rText \"some words here\";\rExpr 2+3;\r";
    const QString path = WriteTestFile(folder.path(), "words.vlf", original);
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    COndrelDoc* document = window.App()->Document();
    std::vector<std::u16string> asked;
    SetMessageChoiceHook([&](const std::u16string& text) {
        asked.push_back(text);
        return MessageBoxAnswer::No;
    });
    COurEdit* box = FirstTextBox(window.EquationWindow());
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(6, 8));
    window.Pass();
    ASSERT_TRUE(box->hasFocus());
    ASSERT_FALSE(document->IsModified());

    const KeyPress still[] = {
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},       {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
        {"Left", Qt::Key_Left, Qt::NoModifier},            {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier},
        {"Home", Qt::Key_Home, Qt::NoModifier},            {"Ctrl+End", Qt::Key_End, Qt::ControlModifier},
        {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier},   {"Page Down", Qt::Key_PageDown, Qt::NoModifier},
        {"Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier},
    };
    auto unmarked = [&](const std::string& step) {
        window.Pass();
        EXPECT_FALSE(document->IsModified()) << step;
        EXPECT_FALSE(window.Frame()->isWindowModified()) << step << ": the title shows a change";
        EXPECT_EQ(box->toPlainText(), QStringLiteral("some words here")) << step;
    };
    for (const KeyPress& k : still) {
        QTest::keyClick(box, k.key, k.held);
        unmarked(k.name);
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        unmarked(std::string(k.name) + ", Ctrl+Z");
    }

    // Each edit marks the document; once it is saved, keys that edit
    // nothing leave it unmarked again.
    const KeyPress edits[] = {
        {"a letter", Qt::Key_Q, Qt::NoModifier},     {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},  {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier},  {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
    };
    for (const KeyPress& k : edits) {
        SCOPED_TRACE(k.name);
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier);
        const QString before = box->toPlainText();
        QTest::keyClick(box, k.key, k.held);
        window.Pass();
        ASSERT_NE(box->toPlainText(), before) << "the key edited nothing";
        EXPECT_TRUE(document->IsModified());
        EXPECT_TRUE(window.Frame()->isWindowModified());
        EXPECT_FALSE(window.Save(path).isEmpty());
        ASSERT_FALSE(document->IsModified());
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Home, Qt::NoModifier);
        window.Pass();
        EXPECT_FALSE(document->IsModified()) << "a key after the save marked it";
    }

    // Closing the unmarked document asks nothing.
    EXPECT_EQ(window.RunProgramLoop([&] { QTest::keyClick(box, Qt::Key_Q, Qt::ControlModifier); }), 0)
        << "the program did not end";
    EXPECT_TRUE(asked.empty()) << QString::fromStdU16String(asked.front()).toStdString();
    SetMessageChoiceHook(nullptr);
    window.Stop();
    EXPECT_TRUE(window.messages.empty());
}

}  // namespace
