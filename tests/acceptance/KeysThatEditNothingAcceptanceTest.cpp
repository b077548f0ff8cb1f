// Keys that move the keyboard, the caret or a selection change nothing, as a
// person meets them in the window: in a text block Ctrl+A, Ctrl+C and the
// caret keys leave the document unmarked and closing asks nothing, while
// every key that does edit the block marks it.
#include "support/MainWindowDriver.h"
#include "support/TestFiles.h"

#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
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
