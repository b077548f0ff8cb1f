// Keys that move the keyboard, the caret or a selection change nothing, and
// a context menu acts on what is under the pointer, as a person meets them in
// the window: a right-click with Cut on each kind of line cuts that line's
// content, whatever was selected before; Tab and Shift+Tab through the panes and
// the range panel of a 2D, 3D and 4D document leave it byte for byte, its
// graph drawn; a cell's text that is no number is refused with a hint; in a
// text block Ctrl+A, Ctrl+C and the caret keys leave the document unmarked
// and closing asks nothing, while every key that does edit the block marks
// it.
#include "support/MainWindowDriver.h"
#include "support/ModalAnswer.h"
#include "support/StampedPicture.h"
#include "support/TestFiles.h"

#include "CoreUtilities/PictureHandle.h"
#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/CMathPaneSlider.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "editor/TextBlock.h"
#include "formula/EditorState.h"
#include "graphs2d/GraphSet.h"
#include "platform/MessageBox.h"
#include "platform/MessageText.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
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

// A right-click selects what is under the pointer first, and the menu's Cut
// cuts that: another formula, a slider line, a text block, a table cell, a
// line showing a picture, each with the first line selected as the document
// opens. The first line keeps its formula; the clipboard holds what was cut.
TEST(KeysThatEditNothing, ARightClickActsOnWhatIsUnderThePointer)
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 220));
    PictureHandle picture = ImageToPicture(image);
    const QByteArray pictureText = QByteArray::fromStdString(OldStampedPictureText(picture));
    FreeGlobalHandle(picture);
    const QByteArray lines = "Vellumor 4;\rPaneDivider 400;\rExpr y=a*x^2;\rExpr 7+8;\rMathPaneSlider 40;\rExpr b=slider(0,10);\r"
                             "Text \"some words\";\rTable\r\tx\t37\t2\r\ty\t3\t4\rEndOfTable;\r"
                             "Picture \"" + pictureText + "\";\rExpr y=sin(x);\r";
    struct Target {
        const char* name;
        // Where the right-click lands, in the window's coordinates.
        std::function<QPoint(MainWindowDriver&)> at;
        const char* cut;    // what the clipboard then holds
        const char* gone;   // what the saved file no longer holds
    };
    auto lineTop = [](MainWindowDriver& w, int line) {
        const EditorState* formula = w.Doc()->Lines[line].formula;
        return QPoint(formula->originH + 6, formula->originV + 6);
    };
    auto inPane = [](MainWindowDriver& w, QPoint p) { return w.EquationWindow()->mapTo(w.Frame(), p); };
    const Target targets[] = {
        {"a formula", [&](MainWindowDriver& w) { return inPane(w, lineTop(w, 1)); }, "7+8", "Expr 7+8;"},
        {"a slider line",
         [](MainWindowDriver& w) {
             CMathPaneSlider* slider = w.Doc()->Lines[2].slider;
             return slider->mapTo(w.Frame(), QPoint(3, slider->height() / 2));
         },
         "slider", "slider("},
        {"a text block",
         [](MainWindowDriver& w) {
             QWidget* box = w.Doc()->Lines[3].textBox->box;
             return box->mapTo(w.Frame(), QPoint(8, box->height() / 2));
         },
         "some words", "some words"},
        {"a table cell",
         [&](MainWindowDriver& w) {
             const ShortRect cell = w.Doc()->Lines[4].table->CellTextRect(1, 0);
             return inPane(w, QPoint(cell.left + 4, (cell.top + cell.bottom) / 2));
         },
         "37", "37"},
        {"a picture's line", [&](MainWindowDriver& w) { return inPane(w, lineTop(w, 5)); }, "sin", "sin(x)"},
    };
    QTemporaryDir folder;
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        const QString path = WriteTestFile(folder.path(), "menu.vlf", lines);
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        DocState* doc = window.Doc();
        ASSERT_EQ(doc->Lines.count, 6) << (window.messages.empty() ? std::string()
                                                                    : QString::fromStdU16String(window.messages[0]).toStdString());
        ASSERT_NE(doc->Lines[5].picture, nullptr);
        ASSERT_EQ(doc->currentLine, 0) << "the first line is not selected as the document opens";
        QApplication::clipboard()->clear();
        QStringList offered;
        bool shown = false;
        WhenShown<QMenu>(
            [&](QMenu* menu) {
                for (QAction* action : menu->actions())
                    if (action->isEnabled() && !action->text().isEmpty())
                        offered.append(action->text().remove(u'&'));
                for (QAction* action : menu->actions())
                    if (action->text().remove(u'&') == QStringLiteral("Cut") && action->isEnabled())
                        return menu->setActiveAction(action), QTest::keyClick(menu, Qt::Key_Return);
                menu->close();
            },
            &shown);
        const QPoint at = target.at(window);
        QTest::mouseClick(window.Frame()->windowHandle(), Qt::RightButton, {}, at);
        ASSERT_TRUE(window.RunUntil([&] { return shown && !QApplication::activePopupWidget(); }));
        window.Pass();
        EXPECT_TRUE(offered.contains(QStringLiteral("Cut"))) << offered.join(u',').toStdString();
        EXPECT_NE(QApplication::clipboard()->text().indexOf(QString::fromUtf8(target.cut)), -1)
            << "the clipboard holds " << QApplication::clipboard()->text().toStdString();
        const QByteArray saved = window.Save(path);
        EXPECT_TRUE(saved.contains("Expr y=a*x^2;")) << "the first line lost its formula: " << saved.toStdString();
        EXPECT_FALSE(saved.contains(target.gone)) << saved.toStdString();
        EXPECT_TRUE(window.messages.empty());
    }
}

}  // namespace
