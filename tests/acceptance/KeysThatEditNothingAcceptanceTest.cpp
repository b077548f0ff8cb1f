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
#include "app/CommandTable.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "editor/EditorCommands.h"
#include "editor/TextBlock.h"
#include "formula/EditorState.h"
#include "graphs2d/GraphSet.h"
#include "platform/MessageBox.h"
#include "platform/MessageText.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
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

// The document's file without its DrawGraph statement: what an edit changes
// beside taking the graph away.
QByteArray WithoutDrawGraph(QByteArray bytes)
{
    for (const char* drawn : {"DrawGraph 0;", "DrawGraph 1;"})
        bytes.replace(drawn, "");
    return bytes;
}

// The document's file without the views' settings (statements named
// 2D.*, 3D.*, ..., and the paper behind them): what Undo takes back, the
// lines and their graph.
QByteArray WithoutViews(const QByteArray& bytes)
{
    QByteArray kept;
    for (const QByteArray& line : bytes.split('\r')) {
        const qsizetype end = line.indexOf(' ');
        const QByteArray keyword = line.left(end < 0 ? line.size() : end);
        if (!keyword.contains('.') && keyword != "BackgroundType")
            kept += line + '\r';
    }
    return kept;
}

struct Shortcut {
    QString name;
    Qt::Key key;
    Qt::KeyboardModifiers held;
};

// Every shortcut of the window: its accelerators, and every key of the
// equation pane's table held with Ctrl, with and without Shift (Shift+Tab
// arrives as Backtab, as the display sends it). Commands that leave the
// document (New, Open, Close, Exit, Print, Help) or place the window (full
// screen) are left out; a new one is pressed.
std::vector<Shortcut> WindowShortcuts()
{
    const std::set<int32_t> leaves = {57600, 57601, 57602, 57665, 57607, 57670, 34070};
    std::vector<Shortcut> keys;
    std::set<std::pair<int, int>> seen;
    auto add = [&](const QString& name, Qt::Key key, Qt::KeyboardModifiers held) {
        if (key == Qt::Key_Tab && (held & Qt::ShiftModifier))
            key = Qt::Key_Backtab;
        if (seen.insert({int(key), int(held.toInt())}).second)
            keys.push_back({name, key, held});
    };
    for (int32_t i = 0; i < AcceleratorCount(); ++i) {
        const AcceleratorEntry& entry = AcceleratorAt(i);
        const QKeyCombination combination = QKeySequence(QString::fromLatin1(entry.keys))[0];
        // A key that leaves the document is passed over in the pane's
        // table too.
        if (leaves.count(entry.id))
            seen.insert({int(combination.key()), int(combination.keyboardModifiers().toInt())});
        else
            add(QString::fromLatin1(entry.keys), combination.key(), combination.keyboardModifiers());
    }
    const struct {
        uint32_t character;
        Qt::Key key;
    } moves[] = {{kKeyLeft, Qt::Key_Left}, {kKeyRight, Qt::Key_Right}, {kKeyUp, Qt::Key_Up},
                 {kKeyDown, Qt::Key_Down}, {kKeyEnd, Qt::Key_End},     {kKeyHome, Qt::Key_Home}, {'\t', Qt::Key_Tab}};
    for (const KeyTableEntry* row = KeyTable; row->command != 0; ++row) {
        if (!(row->modifiers & kKeyCtrl) || row->modifiers == kKeyAnyModifiers || row->character > 0x7E)
            continue;
        Qt::Key key = Qt::Key(std::toupper(row->character));
        for (const auto& move : moves)
            if (row->character == move.character)
                key = move.key;
        for (const Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier})
            add(QKeySequence(key | held).toString(), key, held);
    }
    return keys;
}

// Every shortcut of the window, pressed on a 2D, 3D, 4D and table document
// with its graph drawn: a key that leaves the document unmarked leaves its
// file byte for byte; a key that marks it changes more than the graph, and
// Ctrl+Z takes the change back with the graph (a view's change stays: views
// are no edit Undo takes back).
TEST(KeysThatEditNothing, EveryShortcutOfTheWindowEditsWhatItSaysOrNothing)
{
    const struct {
        const char* name;
        const char* lines;
    } documents[] = {
        {"2D", "Expr y=a*x^2+1;\rExpr vector(x,y)=vector(cos(t),2*sin(t));\r"},
        {"3D", "3D.Speed 0;\rExpr z=x^2-y^2;\r"},
        {"4D", "Expr vector(x,y,u,v)=vector(cos(t),sin(t),cos(2*t),sin(3*t));\r"},
        {"table", "Table\r\tx\t1\t2\t3\r\ty\t1\t4\t9\rEndOfTable;\rExpr y=x^2;\r"},
    };
    const std::vector<Shortcut> shortcuts = WindowShortcuts();
    ASSERT_GT(shortcuts.size(), 60u);
    for (const auto& d : documents) {
        SCOPED_TRACE(d.name);
        QTemporaryDir folder;
        const QString path =
            WriteTestFile(folder.path(), "keys.vlf", QByteArray("Vellumor 4;\rDrawGraph 1;\r") + d.lines);
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        DocState* doc = window.Doc();
        auto drawn = [&] {
            return window.RunUntil([&] { return doc->DrawGraph && doc->GraphBuildPhase == 0; }, 60) &&
                   window.WaitForGraphs();
        };
        ASSERT_TRUE(drawn());
        QByteArray opened = window.Save(path);
        ASSERT_FALSE(opened.contains("DrawGraph 0;")) << opened.toStdString();
        COndrelDoc* document = window.App()->Document();
        for (const Shortcut& shortcut : shortcuts) {
            SCOPED_TRACE(shortcut.name.toStdString());
            QApplication::clipboard()->clear();
            window.Frame()->FocusEquationPane();
            PressWhereTheKeysAre(shortcut.key, shortcut.held);
            window.Pass();
            for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
                popup->close();
            window.Frame()->FocusEquationPane();
            window.Pass();
            const bool marked = document->IsModified();
            const QByteArray saved = window.Save(path);
            if (!marked) {
                EXPECT_EQ(saved.toStdString(), opened.toStdString());
                continue;
            }
            EXPECT_NE(WithoutDrawGraph(saved).toStdString(), WithoutDrawGraph(opened).toStdString())
                << "the key marked the document and changed nothing but the graph";
            PressWhereTheKeysAre(Qt::Key_Z, Qt::ControlModifier);
            ASSERT_TRUE(drawn()) << "Undo left the graph stopped";
            const QByteArray undone = window.Save(path);
            EXPECT_EQ(WithoutViews(undone).toStdString(), WithoutViews(opened).toStdString()) << "after Undo";
            // A key that set a view in space spinning (the pane's Ctrl+Shift+X)
            // turns it on: stopped, the file holds still again.
            if (static_cast<GraphSet*>(doc->Graphs)->IsSpinning())
                EXPECT_TRUE(window.StopTheSpin());
            opened = window.Save(path);
        }
        EXPECT_TRUE(doc->DrawGraph);
        window.Stop();
    }
}

// Looking around the views marks only what changes the file: a turn of the
// wheel in and one out, a pan there and back in one drag, an arrow and the
// opposite one in space leave the document unmarked and its file byte for
// byte, with no spin saved; the wheel turned in alone marks it, and turned
// out again takes the mark back.
TEST(KeysThatEditNothing, LookingAroundAndBackMarksNothing)
{
    const struct {
        const char* name;
        const char* lines;
    } documents[] = {
        {"2D", "Expr y=x^2;\r"},
        {"3D", "3D.Speed 0;\rExpr z=x^2-y^2;\r"},
        {"4D", "Expr vector(x,y,u,v)=vector(cos(t),sin(t),cos(2*t),sin(3*t));\r"},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.name);
        QTemporaryDir folder;
        const QString path = WriteTestFile(folder.path(), "look.vlf", QByteArray("Vellumor 4;\r") + d.lines);
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        ASSERT_TRUE(window.RunUntil([&] { return window.Doc()->DrawGraph && window.Doc()->GraphBuildPhase == 0; }, 60));
        ASSERT_TRUE(window.WaitForGraphs());
        const QByteArray opened = window.Save(path);
        COndrelDoc* document = window.App()->Document();
        QWidget* pane = window.GraphWindow();
        const QPoint middle(pane->width() / 2, pane->height() / 2);
        auto wheel = [&](int delta) {
            QWheelEvent event(QPointF(middle), QPointF(pane->mapToGlobal(middle)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(pane, &event);
            window.Pass();
        };
        const bool plane = std::string(d.name) == "2D";
        auto unmarked = [&](const char* step) {
            EXPECT_FALSE(document->IsModified()) << step;
            EXPECT_FALSE(window.Frame()->isWindowModified()) << step;
            EXPECT_EQ(window.Save(path).toStdString(), opened.toStdString()) << step;
        };
        if (plane) {
            wheel(120);
            EXPECT_TRUE(document->IsModified()) << "a zoom marked nothing";
            EXPECT_TRUE(window.Frame()->isWindowModified());
            wheel(-120);
            unmarked("the wheel in, then out");
            QTest::mousePress(pane, Qt::LeftButton, {}, middle);
            for (const QPoint step : {QPoint(30, 10), QPoint(60, 20), QPoint(30, 10), QPoint(0, 0)}) {
                QMouseEvent move(QEvent::MouseMove, QPointF(middle + step), QPointF(pane->mapToGlobal(middle + step)),
                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(pane, &move);
                window.Pass();
            }
            QTest::mouseRelease(pane, Qt::LeftButton, {}, middle);
            window.Pass();
            unmarked("a pan there and back");
        } else {
            pane->setFocus();
            QTest::keyClick(pane, Qt::Key_Up);
            EXPECT_TRUE(document->IsModified()) << "a spin begun marked nothing";
            QTest::keyClick(pane, Qt::Key_Down);
            window.Pass();
            EXPECT_FALSE(static_cast<GraphSet*>(window.Doc()->Graphs)->IsSpinning());
            unmarked("an arrow and the opposite one");
        }
        window.Stop();
    }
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
        {"a text block's selection",
         [](MainWindowDriver& w) {
             COurEdit* box = w.Doc()->Lines[3].textBox->box;
             // The words are selected first: the menu acts on what the block
             // shows selected.
             QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(6, 8));
             QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
             w.Pass();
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
        auto drawn = [&] {
            return window.RunUntil([&] { return doc->DrawGraph && doc->GraphBuildPhase == 0; }, 60) &&
                   window.WaitForGraphs();
        };
        ASSERT_TRUE(drawn());
        const QByteArray before = window.Save(path);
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
        EXPECT_TRUE(window.App()->Document()->IsModified()) << "the Cut left the document unmarked";
        const QByteArray saved = window.Save(path);
        EXPECT_TRUE(saved.contains("Expr y=a*x^2;")) << "the first line lost its formula: " << saved.toStdString();
        EXPECT_FALSE(saved.contains(target.gone)) << saved.toStdString();
        // Undo brings the text back, and the graph with it.
        PressWhereTheKeysAre(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(window.App()->Document()->IsModified());
        ASSERT_TRUE(drawn()) << "Undo left the graph stopped";
        EXPECT_EQ(window.Save(path).toStdString(), before.toStdString());
        EXPECT_TRUE(window.messages.empty());
    }
}

// A right-click in a text block with nothing selected puts the caret under
// the pointer: the menu offers no Cut or Copy, and its Paste puts the text
// there, not in place of the paragraph. The paste marks the document; Undo
// takes it back.
TEST(KeysThatEditNothing, ATextBlocksMenuPastesWhereThePointerIs)
{
    QTemporaryDir folder;
    const QString path = WriteTestFile(folder.path(), "paste.vlf", "Vellumor 4;\rExpr y=x;\rText \"some words\";\r");
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    const QByteArray before = window.Save(path);
    COurEdit* box = window.Doc()->Lines[1].textBox->box;
    ASSERT_NE(box, nullptr);
    QApplication::clipboard()->setText(QStringLiteral("pasted "));
    QStringList offered;
    bool shown = false;
    WhenShown<QMenu>(
        [&](QMenu* menu) {
            for (QAction* action : menu->actions())
                if (action->isEnabled() && !action->text().isEmpty())
                    offered.append(action->text().remove(u'&'));
            for (QAction* action : menu->actions())
                if (action->text().remove(u'&') == QStringLiteral("Paste") && action->isEnabled())
                    return menu->setActiveAction(action), QTest::keyClick(menu, Qt::Key_Return);
            menu->close();
        },
        &shown);
    // Before the w of "words".
    QTextCursor at(box->document());
    at.setPosition(5);
    const QPoint point = box->viewport()->mapTo(window.Frame(), box->cursorRect(at).center() + QPoint(1, 0));
    QTest::mouseClick(window.Frame()->windowHandle(), Qt::RightButton, {}, point);
    ASSERT_TRUE(window.RunUntil([&] { return shown && !QApplication::activePopupWidget(); }));
    window.Pass();
    EXPECT_FALSE(offered.contains(QStringLiteral("Cut"))) << offered.join(u',').toStdString();
    EXPECT_FALSE(offered.contains(QStringLiteral("Copy"))) << offered.join(u',').toStdString();
    EXPECT_EQ(box->toPlainText(), QStringLiteral("some pasted words"));
    EXPECT_TRUE(window.App()->Document()->IsModified());
    EXPECT_TRUE(window.Save(path).contains("some pasted words"));
    PressWhereTheKeysAre(Qt::Key_Z, Qt::ControlModifier);
    window.Pass();
    EXPECT_EQ(box->toPlainText(), QStringLiteral("some words"));
    EXPECT_TRUE(window.App()->Document()->IsModified());
    EXPECT_EQ(window.Save(path).toStdString(), before.toStdString());
    EXPECT_TRUE(window.messages.empty());
}

}  // namespace
