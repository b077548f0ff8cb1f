// Saving onto a disk that fills up and opening a file cut short, as a person
// meets them in the window: nothing of the file on disk is lost, the window
// says what happened, and its changed mark tells the truth.
#include "support/FailingWrites.h"
#include "support/MainWindowDriver.h"
#include "support/WindowExpectations.h"

#include "app/CMainFrame.h"
#include "document/DocState.h"
#include "editor/TextBlock.h"
#include "editor/EditorStateLife.h"
#include "editor/TextBlocks.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "platform/MessageBox.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString WriteFile(const QTemporaryDir& folder, const char* name, const QByteArray& bytes)
{
    const QString path = folder.filePath(QLatin1String(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

TEST(DamagedSaveAndOpen, CtrlSOnAFullDiskKeepsTheFileAndTheChangedMark)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray old("Vellumor 4;\rExpr y=x;\r");
    const QString path = WriteFile(folder, "small.vlf", old);
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    window.TypeEquation("+1");
    ASSERT_TRUE(window.Frame()->isWindowModified());

    FailWritesUnder(folder.path(), 1, DiskFault::Full);
    window.Type("{C-s}");
    StopFailingWrites();
    EXPECT_EQ(Contents(path), old);
    EXPECT_TRUE(window.Frame()->isWindowModified());
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0], u"File could not be saved: the disk is full");

    // With room again the same keys save.
    window.Type("{C-s}");
    EXPECT_FALSE(window.Frame()->isWindowModified());
    EXPECT_TRUE(Contents(path).contains("+1"));
    EXPECT_EQ(window.messages.size(), 1u);
}

TEST(DamagedSaveAndOpen, AFileCutShortOpensChangedAndCtrlSAsksBeforeReplacingIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray cut("Vellumor 4;\rExpr y=x;\rTable\r\tx\t1\t2\r\ty\t3\t4\rExpr y=2*x;\r");
    const QString path = WriteFile(folder, "cut.vlf", cut);
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0], u"\"cut.vlf\" ends inside the table that begins on line 3: the table and "
                                  u"everything after it could not be read.");
    EXPECT_TRUE(window.Frame()->isWindowModified());

    std::vector<std::u16string> asked;
    MessageBoxAnswer answer = MessageBoxAnswer::Cancel;
    SetMessageChoiceHook([&](const std::u16string& text) {
        asked.push_back(text);
        return answer;
    });
    window.Type("{C-s}");
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(Contents(path), cut);
    EXPECT_TRUE(window.Frame()->isWindowModified());

    answer = MessageBoxAnswer::Yes;
    window.Type("{C-s}");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_NE(Contents(path), cut);
    EXPECT_FALSE(window.Frame()->isWindowModified());
    SetMessageChoiceHook(nullptr);
}

// Two writers of one file: this window's save does not overwrite what the
// other wrote since it opened the file without asking; its own saves ask
// nothing.
TEST(DamagedSaveAndOpen, ASaveAsksBeforeOverwritingAnotherWritersChange)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = WriteFile(folder, "shared.vlf", "Vellumor 4;\rExpr y=x;\r");
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    std::vector<std::u16string> asked;
    MessageBoxAnswer answer = MessageBoxAnswer::Cancel;
    SetMessageChoiceHook([&](const std::u16string& text) {
        asked.push_back(text);
        return answer;
    });
    window.TypeEquation("+1");
    window.Type("{C-s}");
    EXPECT_TRUE(asked.empty()) << "nobody else wrote";
    EXPECT_TRUE(Contents(path).contains("+1"));

    // The other copy saves its own edit; the window's offer to reload it is
    // declined.
    std::vector<std::u16string> offered;
    SetMessageBoxHook([&](const std::u16string& text, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
        offered.push_back(text);
        return false;
    });
    const QByteArray theirs("Vellumor 4;\rExpr y=x;\rExpr y=2*x+5;\r");
    WriteFile(folder, "shared.vlf", theirs);
    ASSERT_TRUE(window.RunUntil([&] { return !offered.empty(); }));
    window.TypeEquation("+2");
    window.Type("{C-s}");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], u"\"shared.vlf\" was changed by another program since it was opened or last saved here. "
                        u"Replace it with this document? Choose No to save it under another name.");
    EXPECT_EQ(Contents(path), theirs);
    EXPECT_TRUE(window.Frame()->isWindowModified());

    answer = MessageBoxAnswer::Yes;
    window.Type("{C-s}");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(Contents(path).contains("+2"));
    EXPECT_FALSE(window.Frame()->isWindowModified());
    window.TypeEquation("+3");
    window.Type("{C-s}");
    EXPECT_EQ(asked.size(), 2u) << "its own save since";
    EXPECT_EQ(offered.size(), 1u);
    SetMessageChoiceHook(nullptr);
    SetMessageBoxHook(nullptr);
}

// One flipped byte in a text block's closing ';': the window names what it
// could not read, and a save after an edit writes that text back as it was,
// so that the next opening finds it again.
TEST(DamagedSaveAndOpen, StatementsThatCannotBeReadAreNamedAndSavedAsTheyWere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray damaged("Vellumor 4;\rExpr y=x;\rText \"first block\":\rText \"second\";\rExpr y=2*x;\r");
    const QString path = WriteFile(folder, "flipped.vlf", damaged);
    const std::u16string named = u"One statement of \"flipped.vlf\" could not be read; on line 3, it holds: "
                                 u"Text \"first block\": Text \"second\";\n\nWhat it holds is not shown. It is kept "
                                 u"as it was and saved with the document.";
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0], named);
    EXPECT_EQ(window.Doc()->Lines.count, 2);

    window.TypeEquation("+1");
    window.Type("{C-s}");
    const QByteArray saved = Contents(path);
    EXPECT_TRUE(saved.contains("\rText \"first block\":\rText \"second\";\rExpr y=2*x;\r")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("+1")) << saved.toStdString();
    window.Stop();
    window.messages.clear();
    ASSERT_TRUE(window.Start(path));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].substr(0, 40), named.substr(0, 40));
}

// Each way a formula statement can be unreadable, between two lines that
// read: the window shows only the lines the file holds as formulas, never
// the damaged one as some other formula (a prefix, a guess, a text cut at
// its NUL, a number rounded to a double), names it in its one message, and
// a save after an edit writes it back byte for byte. Every case is run and
// each that fails is reported.
TEST(DamagedSaveAndOpen, EachUnreadableFormulaIsNamedNeverShownAsAnother)
{
    const struct {
        const char* why;
        QByteArray statement;
        QByteArray named;  // what the message shows of it
    } cases[] = {
        {"an operator without its operand", "Expr y=x+;", "Expr y=x+;"},
        {"a bracket never closed", "Expr y=(x+1;", "Expr y=(x+1;"},
        {"a character no formula holds", "Expr y=x+#1;", "Expr y=x+#1;"},
        {"a character that shows nothing", "Expr y=x\xE2\x80\x8B^2;", "Expr y=x\xE2\x80\x8B (U+200B)^2;"},
        {"a sign before a sign", "Expr y=x*/2;", "Expr y=x*/2;"},
        {"a number past every double", "Expr y=x+" + QByteArray(400, '9') + ";", "Expr y=x+999999999"},
        {"a number below every double", "Expr y=x+0." + QByteArray(400, '0') + "1;", "Expr y=x+0.000000000"},
        {"a decimal longer than a number keeps", "Expr y=x+0.1000000000000000000000000001;",
         "Expr y=x+0.1000000000000000000000000001;"},
        {"a text holding a NUL", QByteArray("Expr y=\"a\0b\";", 13), "Expr y=\"a"},
        {"a text that is no UTF-8", "Expr y=\"a\xFF" "b\";", "Expr y=\"a"},
        {"a quoted name that is no UTF-8", "Expr y='\xC3';", "Expr y='"},
        {"an empty quoted name", "Expr y=x+'';", "Expr y=x+'';"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QByteArray after = "\rExpr y=2*x;\r";
        const QString path = WriteFile(folder, "unreadable.vlf", "Vellumor 4;\rExpr y=x;\r" + c.statement + after);
        MainWindowDriver window;
        if (!window.Start(path)) {
            ADD_FAILURE() << "the window did not start";
            continue;
        }
        DocState* doc = window.Doc();
        std::vector<std::string> shown;
        for (int32_t i = 0; i < doc->Lines.count; ++i)
            shown.push_back(doc->Lines[i].formula ? EquationLineText(doc, i) : "(no formula)");
        EXPECT_EQ(shown, (std::vector<std::string>{"y=x", "y=2*x"})) << "the damaged line shown as a formula";
        const std::u16string said = window.messages.empty() ? u"" : window.messages[0];
        const std::string narrow = QString::fromStdU16String(said).toStdString();
        EXPECT_EQ(window.messages.size(), 1u) << narrow;
        EXPECT_EQ(said.rfind(u"One statement of \"unreadable.vlf\" could not be read; on line 3, it holds: ", 0), 0u)
            << narrow;
        EXPECT_NE(narrow.find(c.named.toStdString()), std::string::npos) << narrow;
        // A document refused whole has no file to save to: Ctrl+S would
        // wait on the Save As dialog.
        if (shown.size() < 2)
            continue;

        window.TypeEquation("+1");
        window.Type("{C-s}");
        const QByteArray saved = Contents(path);
        EXPECT_TRUE(saved.contains("\r" + c.statement + after)) << saved.toStdString();
        EXPECT_TRUE(saved.contains("+1")) << saved.toStdString();
    }
}

// The one message names the first statement it could not read, alone, with
// a character that shows nothing named by its code, and speaks of one
// statement as one. A number beside them shows every digit the file holds
// and the value the same number typed shows.
TEST(DamagedSaveAndOpen, TheMessageShowsTheFirstStatementAloneAndItsHiddenCharacters)
{
    const struct {
        const char* name;
        QByteArray bytes;
        std::u16string said;
    } cases[] = {
        {"hidden.vlf",
         "Vellumor 4;\rExpr y*pi=y*3.141592653589793;\rExpr y=x\xE2\x80\x8B^2;\rExpr b=+3;\rExpr y=x+1\r"
         "Expr y=2x;\rExpr 3.141592653589793-pi;\rColor 4;\r",
         u"4 statements of \"hidden.vlf\" could not be read; the first, on line 3, holds: Expr y=x\u200B (U+200B)^2;"
         u"\n\nWhat they hold is not shown. It is kept as it was and saved with the document."},
        {"one.vlf", "Vellumor 4;\rExpr y*pi=y*3.141592653589793;\rExpr b=+3;\rExpr 3.141592653589793-pi;\r",
         u"One statement of \"one.vlf\" could not be read; on line 3, it holds: Expr b=+3;\n\nWhat it holds is not "
         u"shown. It is kept as it was and saved with the document."},
    };
    std::u16string typedValue;
    {
        MainWindowDriver typed;
        ASSERT_TRUE(typed.Start());
        typed.TypeEquation("3.141592653589793-pi");
        typedValue = typed.ShownValue(0);
        ASSERT_FALSE(typedValue.empty());
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(WriteFile(folder, c.name, c.bytes)));
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0], c.said) << QString::fromStdU16String(window.messages[0]).toStdString();
        DocState* doc = window.Doc();
        ASSERT_EQ(doc->Lines.count, 2);
        ASSERT_TRUE(window.WaitForGraphs());
        // The number as the pane lays it out, once it is drawn.
        const FormulaNode* product = GetEditorRoot(doc->Lines[0].formula)->children[1];
        ASSERT_EQ(product->kind, KindProduct);
        const FormulaNode* number = product->children[1];
        ASSERT_EQ(number->kind, KindNumber);
        EXPECT_EQ(number->payload.number->TypedText(), u"3.141592653589793");
        EXPECT_EQ(window.ShownValue(1), typedValue);
    }
}

// A mark left open in a text block (a face or a size never closed by its
// '>') ends with its block, and a formula's quoted text left open ends with
// its line: the window names that statement alone, every line after it
// opens (the quotes of a later text block do not close it), and a save
// after an edit writes the statement back as it was, so that the file opens
// the same way again.
TEST(DamagedSaveAndOpen, AMarkLeftOpenLosesNothingAfterItsBlock)
{
    for (const char* block : {"Text \"one <font=Arial\";", "Text \"two <size=12\";", "Expr y=\"open;"}) {
        SCOPED_TRACE(block);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QByteArray text = QByteArray("Vellumor 4;\rExpr y=x;\r") + block +
                                "\rExpr y=2*x;\rText \"after\";\rExpr y=3*x;\r";
        const QString path = WriteFile(folder, "open-mark.vlf", text);
        MainWindowDriver window;
        std::string edited = "y=x";
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening == 0 ? "opened" : "saved and opened again");
            window.messages.clear();
            ASSERT_TRUE(window.Start(path));
            ASSERT_EQ(window.messages.size(), 1u);
            const std::u16string& said = window.messages[0];
            EXPECT_EQ(said.rfind(u"One statement of \"open-mark.vlf\" could not be read; on line ", 0), 0u)
                << std::string(said.begin(), said.end());
            EXPECT_NE(said.find(u"holds: " + std::u16string(block, block + std::strlen(block)) + u"\n"),
                      std::u16string::npos)
                << std::string(said.begin(), said.end());
            DocState* doc = window.Doc();
            ASSERT_EQ(doc->Lines.count, 4);
            EXPECT_EQ(EquationLineText(doc, 0), edited);
            EXPECT_EQ(EquationLineText(doc, 1), "y=2*x");
            ASSERT_NE(doc->Lines[2].textBox, nullptr);
            EXPECT_EQ(BlockText(doc->Lines[2].textBox)->toPlainText(), QStringLiteral("after"));
            EXPECT_EQ(EquationLineText(doc, 3), "y=3*x");
            if (opening == 0) {
                window.TypeEquation(QStringLiteral("+1"));
                edited = EquationLineText(doc, 0);
                ASSERT_NE(edited, "y=x");
                window.Type(QStringLiteral("{C-s}"));
                const QByteArray saved = Contents(path);
                EXPECT_TRUE(saved.contains(QByteArray(block) + "\rExpr y=2*x;\rText \"after\";\rExpr y=3*x;\r"))
                    << saved.toStdString();
                window.Stop();
            }
        }
    }
}

}  // namespace
