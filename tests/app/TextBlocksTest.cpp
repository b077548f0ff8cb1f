// Text blocks: the markup a box is written as and read from, pasted text
// made plain of what markup cannot carry, the box's height, the Text menu's
// sizes, and New Text Block in the equation pane.
#include "app/COndrelDoc.h"
#include "app/RtfExport.h"
#include "app/WebPageExport.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "document/DocumentFileHooks.h"
#include "document/DocumentReader.h"
#include "document/DocumentWriter.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "editor/TextBlock.h"
#include "editor/TextBlocks.h"
#include "formula/EditorState.h"
#include "formula/FormulaEngine.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::string Written()
{
    int32_t length = 0;
    char* text = WriteDocumentText(GetDocState(), &length);
    std::string written = text ? std::string(text, static_cast<size_t>(length)) : "";
    BudgetFree(text);
    return written;
}

// The statement a text block is written as, from a written document.
std::string TextStatement(const std::string& document)
{
    size_t start = document.find("Text \"");
    if (start == std::string::npos)
        return "";
    size_t end = document.find("\";\r", start);
    return document.substr(start + 6, end - start - 6);
}

class TextBlocksTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        static const bool engine = InitFormulaEngine();
        ASSERT_TRUE(engine);
        ASSERT_TRUE(doc_.OnNewDocument());
        std::strcpy(GetDocState()->FontName, "Times New Roman");
        GetDocState()->FontSizes = 24;
    }
    void TearDown() override { GetDocState()->FreeLines(); }

    // A block with its box, typed in the document's face and size; the pane
    // gave it a width of 300.
    struct BlockWithBox {
        std::unique_ptr<TextBlock> block = PlacedBlock();
        COurEdit* box = TextBlockBox(block.get());
        COurEdit* get() const { return box; }
        COurEdit* operator->() const { return box; }
        static std::unique_ptr<TextBlock> PlacedBlock()
        {
            auto block = std::make_unique<TextBlock>();
            block->place = QRect(0, 0, 300, 50);
            return block;
        }
    };
    static std::unique_ptr<BlockWithBox> Box()
    {
        auto box = std::make_unique<BlockWithBox>();
        SetTextBoxSelectionFace("Times New Roman", box->get());
        SetTextBoxSelectionSize(24, box->get());
        return box;
    }
    static void Type(COurEdit* box, const char* utf8) { ReplaceTextBoxSelection(utf8, std::strlen(utf8), true, box); }
    static std::string Markup(COurEdit* box) { return TextDocumentMarkup(box->document(), "Times New Roman", 24); }

    COndrelDoc doc_;
};

TEST_F(TextBlocksTest, MarkupMarksEveryChangeFromTheRunningFormat)
{
    struct Case {
        const char* name;
        void (*build)(COurEdit* box);
        const char* markup;
    };
    const Case cases[] = {
        {"a, <, then a bold b", [](COurEdit* b) { Type(b, "a<"); SetTextBoxBold(b, true); Type(b, "b"); },
         "a<<<B>b"},
        {"quotes doubled", [](COurEdit* b) { Type(b, "say \"hi\""); }, "say \"\"hi\"\""},
        {"the document's face and size take no marks", [](COurEdit* b) { Type(b, "plain"); }, "plain"},
        {"effects on and off",
         [](COurEdit* b) {
             SetTextBoxItalic(b, true);
             Type(b, "i");
             SetTextBoxUnderline(b, true);
             Type(b, "u");
             SetTextBoxItalic(b, false);
             SetTextBoxUnderline(b, false);
             Type(b, "x");
         },
         "<I>i<U>u</I></U>x"},
        {"sizes and faces",
         [](COurEdit* b) {
             SetTextBoxSelectionSize(12, b);
             Type(b, "s");
             SetTextBoxSelectionFace("Liberation Sans", b);
             SetTextBoxSelectionSize(24, b);
             Type(b, "f");
         },
         "<size=12>s<font=Liberation Sans><size=24>f"},
        {"a face cut to what a mark holds",
         [](COurEdit* b) {
             SetTextBoxSelectionFace("Odd>Face[2]\"With A Very Long Name Indeed", b);
             Type(b, "z");
         },
         "<font=OddFace2]With A Very Long Name >z"},
        {"characters beyond ASCII as UTF-8",
         [](COurEdit* b) { Type(b, "\xCF\x80 \xF0\x9D\x91\xA5 \xC3\xA9"); }, "\xCF\x80 \xF0\x9D\x91\xA5 \xC3\xA9"},
        {"paragraphs end with a carriage return",
         [](COurEdit* b) {
             Type(b, "one");
             QTextCursor c = b->textCursor();
             c.insertBlock();
             b->setTextCursor(c);
             Type(b, "two");
         },
         "one\rtwo"},
        {"a NUL from a file is dropped", [](COurEdit* b) { ReplaceTextBoxSelection("a\0b", 3, true, b); }, "ab"},
        {"Macintosh text", [](COurEdit* b) { ReplaceTextBoxSelection("caf\x8E \xB9", 6, false, b); },
         "caf\xC3\xA9 \xCF\x80"},
    };
    for (const Case& c : cases) {
        auto box = Box();
        c.build(box->get());
        EXPECT_EQ(Markup(box->get()), c.markup) << c.name;
    }
}

TEST_F(TextBlocksTest, StyledTextReadsBackAsWritten)
{
    const std::string markup = "Mixed <B>bold</B> <<tag> \"\"q\"\" \xCF\x80\xF0\x9D\x91\xA5\r"
                               "<font=Liberation Sans><size=36><I>it<U>u<size=9></I></U>small";
    const std::string file = "Vellumor 4;\rText \"" + markup + "\";\r";
    DocState* doc = GetDocState();
    doc->Reset(nullptr);
    ASSERT_TRUE(ReadDocumentText(doc, file.data(), file.size()));
    ASSERT_EQ(doc->Lines.count, 1);
    TextBlock* block = doc->Lines[0].textBox;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(BlockText(block)->toPlainText(), QString::fromUtf8("Mixed bold <tag> \"q\" \xCF\x80\xF0\x9D\x91\xA5\nitusmall"));
    // The formats are the text's own, not only marks kept aside.
    QTextCursor cursor(BlockText(block));
    cursor.setPosition(8);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    const std::string written = Written();
    EXPECT_EQ(TextStatement(written), markup);
    // And what was written reads again to the same text.
    doc->Reset(nullptr);
    ASSERT_TRUE(ReadDocumentText(doc, written.data(), written.size()));
    EXPECT_EQ(Written(), written);
}

TEST_F(TextBlocksTest, PastedTextKeepsOnlyFacesSizesAndEffects)
{
    auto owned = Box();
    COurEdit* box = owned->get();
    auto* data = new QMimeData;
    data->setHtml("<span style=\"color:#ff0000; background:#00ff00; vertical-align:super; letter-spacing:4px; "
                  "font-size:18pt; font-weight:bold; font-family:'Liberation Serif'\">hot</span>");
    data->setText("hot");
    QApplication::clipboard()->setMimeData(data);
    box->paste();
    EXPECT_EQ(box->toPlainText(), "hot");
    QTextCursor cursor(box->document());
    cursor.setPosition(1);
    const QTextCharFormat format = cursor.charFormat();
    EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(format.hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_FALSE(format.hasProperty(QTextFormat::FontLetterSpacing));
    EXPECT_EQ(format.verticalAlignment(), QTextCharFormat::AlignNormal);
    EXPECT_FALSE(format.hasProperty(QTextFormat::FontPointSize));
    EXPECT_GT(format.intProperty(QTextFormat::FontPixelSize), 18);
    EXPECT_EQ(Markup(box).substr(0, 3), "<fo") << Markup(box);
    EXPECT_NE(Markup(box).find("<B>hot"), std::string::npos);
    // Pictures are not text.
    auto* picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QApplication::clipboard()->setMimeData(picture);
    EXPECT_FALSE(box->canPaste());
}

TEST_F(TextBlocksTest, BoxHeightFollowsItsText)
{
    auto owned = Box();
    COurEdit* box = owned->get();
    TextBlock* block = owned->block.get();
    block->place.setWidth(200);
    const int32_t empty = RequestHeight(block);
    Type(box, "one line");
    const int32_t one = RequestHeight(block);
    EXPECT_EQ(block->requestedHeight, one);
    for (int i = 0; i < 4; ++i) {
        QTextCursor c = box->textCursor();
        c.insertBlock();
        box->setTextCursor(c);
        Type(box, "more");
    }
    const int32_t five = RequestHeight(block);
    EXPECT_GT(five, one + 3 * 20);
    // Larger type needs more room; an emptied box shrinks back.
    box->selectAll();
    SetTextBoxSelectionSize(48, box);
    EXPECT_GT(RequestHeight(block), five);
    box->clear();
    EXPECT_LE(RequestHeight(block), empty + 30);
    // Without its box the block keeps its height, and measures the same.
    ReleaseTextBlockBox(block);
    ASSERT_EQ(block->box, nullptr);
    Type(TextBlockBox(block), "one line");
    const int32_t again = RequestHeight(block);
    ReleaseTextBlockBox(block);
    EXPECT_EQ(RequestHeight(block), again);
}

// A block read from a file is built once: the read only notes its steps,
// and its whole text is made, laid out, and its height asked for, when the
// pane places it, not after every run and line break read; and the read
// makes no box.
TEST_F(TextBlocksTest, ReadingABlockLaysItOutOnce)
{
    DocState* doc = GetDocState();
    for (int lines : {1000, 2000}) {
        std::string file = "Vellumor 4;\rText \"";
        for (int i = 0; i < lines; ++i)
            file += "a <B>line</B>\r";
        file += "end\";\r";
        doc->Reset(nullptr);
        ASSERT_TRUE(ReadDocumentText(doc, file.data(), file.size()));
        ASSERT_EQ(doc->Lines.count, 1);
        TextBlock* block = doc->Lines[0].textBox;
        EXPECT_EQ(block->document, nullptr) << "a read makes no toolkit document";
        EXPECT_EQ(block->box, nullptr) << "a block read has no box until the pane places it";
        EXPECT_EQ(BlockText(block)->blockCount(), lines + 1);
        EXPECT_TRUE(BlockText(block)->pageSize().isNull()) << "an unseen block is laid out once placed";
        block->place = QRect(0, 0, 300, 50);
        EXPECT_GE(RequestHeight(block), (lines + 1) * QFontMetricsF(BlockText(block)->defaultFont()).lineSpacing())
            << "placed, its height follows the whole text";
        EXPECT_EQ(BlockText(block)->availableUndoSteps(), 0) << "reading is not an edit to undo";
        EXPECT_EQ(TextBlockBox(block)->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
    // A word longer than any line is broken anywhere: laid out at word
    // boundaries, every line of it would search the rest of the word again.
    const std::string file = "Vellumor 4;\rText \"a " + std::string(size_t{1} << 17, 'w') + " b\";\r";
    doc->Reset(nullptr);
    ASSERT_TRUE(ReadDocumentText(doc, file.data(), file.size()));
    ASSERT_EQ(doc->Lines.count, 1);
    EXPECT_EQ(BlockText(doc->Lines[0].textBox)->defaultTextOption().wrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(TextBlockBox(doc->Lines[0].textBox)->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(BlockText(doc->Lines[0].textBox)->characterCount(), (1 << 17) + 5) << "the text is as read";
}

// A paragraph of many marks, each size up to one the toolkit is slow to
// take when read badly, is one block and writes back as it was read. (Its
// time, linear in its length, is measured by bench/TextBlocksOpenBench.)
TEST_F(TextBlocksTest, AParagraphOfManyMarksReadsBackAsWritten)
{
    DocState* doc = GetDocState();
    static const char* const kPieces[] = {"<B>ab</B>", "c<I>d", "</I>e", "<U>f</U>", "g<size=12>h", "<size=24>i"};
    for (size_t bytes : {size_t{16} << 10, size_t{256} << 10}) {
        std::string markup;
        for (size_t i = 0; markup.size() < bytes; ++i)
            markup += kPieces[i % std::size(kPieces)];
        const std::string file = "Vellumor 4;\rText \"" + markup + "\";\r";
        doc->Reset(nullptr);
        EXPECT_TRUE(ReadDocumentText(doc, file.data(), file.size()));
        ASSERT_EQ(doc->Lines.count, 1);
        EXPECT_EQ(BlockText(doc->Lines[0].textBox)->blockCount(), 1);
        EXPECT_EQ(TextStatement(Written()), markup) << bytes << " bytes read back as written";
    }
}

// A block read holds the text and formats that the same steps give when
// taken at the box's own cursor, as a user's edits are.
TEST_F(TextBlocksTest, AReadBlockHoldsWhatTheSameEditsGive)
{
    auto fragments = [](COurEdit* box) {
        std::vector<std::pair<int, QTextFormat>> all;
        for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                all.emplace_back(it.fragment().length(), it.fragment().charFormat());
        }
        return all;
    };
    DocState* doc = GetDocState();
    const std::string file = "Vellumor 4;\rText \"a<B>b<I>c</B>d<size=12>e</I><font=Liberation Sans>f<U>g\rh<B>\";\r";
    doc->Reset(nullptr);
    ASSERT_TRUE(ReadDocumentText(doc, file.data(), file.size()));
    ASSERT_EQ(doc->Lines.count, 1);
    COurEdit* read = TextBlockBox(doc->Lines[0].textBox);
    DocumentFileHooks& hooks = GetDocumentFileHooks();
    std::unique_ptr<TextBlock> edited(hooks.createTextBox(doc, "Times New Roman", 24));
    ASSERT_NE(edited, nullptr);
    hooks.finishTextBox(edited.get());
    COurEdit* b = TextBlockBox(edited.get());
    Type(b, "a");
    SetTextBoxBold(b, true);
    Type(b, "b");
    SetTextBoxItalic(b, true);
    Type(b, "c");
    SetTextBoxBold(b, false);
    Type(b, "d");
    SetTextBoxSelectionSize(12, b);
    Type(b, "e");
    SetTextBoxItalic(b, false);
    SetTextBoxSelectionFace("Liberation Sans", b);
    Type(b, "f");
    SetTextBoxUnderline(b, true);
    Type(b, "g");
    QTextCursor c = b->textCursor();
    c.insertBlock();
    b->setTextCursor(c);
    Type(b, "h");
    SetTextBoxBold(b, true);
    EXPECT_EQ(read->toPlainText(), b->toPlainText());
    EXPECT_EQ(fragments(read), fragments(b));
    EXPECT_EQ(read->currentCharFormat(), b->currentCharFormat()) << "typing on goes in the format read last";
    EXPECT_EQ(read->textCursor().position(), b->textCursor().position());
}

class TextBlockPaneTest : public TextBlocksTest {
protected:
    void SetUp() override
    {
        TextBlocksTest::SetUp();
        view_ = new COndrelView(nullptr);
        view_->resize(500, 400);
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_));
    }
    void TearDown() override
    {
        TextBlocksTest::TearDown();
        delete view_;
    }
    COndrelView* view_ = nullptr;
};

TEST_F(TextBlockPaneTest, NewTextBlockGoesAfterTheCurrentLineOrFocusesTheOneThere)
{
    DocState* doc = GetDocState();
    doc->InsertEquationLine();
    doc->InsertEquationLine();
    ASSERT_EQ(doc->Lines.count, 3);
    doc->EndEditing();
    doc->currentLine = 0;
    doc->BeginEditingCurrentLine();
    view_->OnNewTextBlock();
    ASSERT_EQ(doc->Lines.count, 4);
    EXPECT_EQ(doc->Lines[1].kind, DocLineText);
    EXPECT_EQ(doc->currentLine, 1);
    EXPECT_EQ(doc->EditMode, EditTextOrCell);
    ASSERT_NE(doc->Lines[1].textBox, nullptr);
    COurEdit* box = doc->Lines[1].textBox->box;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(CurrentTextBox(), box);
    // The box is laid out in the pane, between the lines, and takes keys.
    view_->repaint();
    EXPECT_TRUE(box->isVisible());
    EXPECT_GT(box->y(), doc->Lines[0].formula->originV);
    EXPECT_LT(box->y() + box->height(), doc->Lines[2].formula->originV);
    // A press in the block makes its line the edited one.
    doc->EndEditing();
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(doc->currentLine, 1);
    EXPECT_EQ(doc->EditMode, EditTextOrCell);
    QTest::keyClicks(box, "Hello");
    EXPECT_EQ(box->toPlainText(), "Hello");
    EXPECT_EQ(doc->undo.kind, UndoTextBox);
    // Before the line after it (Shift), the block already there is edited.
    doc->EndEditing();
    doc->currentLine = 2;
    doc->BeginEditingCurrentLine();
    view_->OnNewTextBlock(true);
    EXPECT_EQ(doc->Lines.count, 4);
    EXPECT_EQ(doc->currentLine, 1);
    EXPECT_EQ(box->textCursor().selectedText(), "Hello");
    // Backspace in an emptied block removes it.
    QTest::keyClick(box, Qt::Key_Delete);
    ASSERT_TRUE(box->document()->isEmpty());
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(doc->Lines.count, 3);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // In an emptied document, before or after, the block is the only line.
    doc->FreeLines();
    view_->OnNewTextBlock(true);
    ASSERT_EQ(doc->Lines.count, 1);
    EXPECT_EQ(doc->Lines[0].kind, DocLineText);
    EXPECT_EQ(CurrentTextBox(), doc->Lines[0].textBox->box);
}

TEST_F(TextBlockPaneTest, TextMenuSizesAndEffectsApplyToTheSelection)
{
    DocState* doc = GetDocState();
    view_->OnNewTextBlock();
    COurEdit* box = CurrentTextBox();
    ASSERT_NE(box, nullptr);
    QTest::keyClicks(box, "word");
    box->selectAll();
    ToggleTextEffect(TextBold);
    EXPECT_EQ(GetSelectionFormat(box).effectsOn, TextBold);
    ToggleTextEffect(TextBold);
    EXPECT_EQ(GetSelectionFormat(box).effectsOff, 7);
    // A partly bold selection becomes bold throughout.
    QTextCursor part = box->textCursor();
    part.setPosition(0);
    part.setPosition(2, QTextCursor::KeepAnchor);
    box->setTextCursor(part);
    ToggleTextEffect(TextBold);
    box->selectAll();
    EXPECT_EQ(GetSelectionFormat(box).effectsOn, 0);
    ToggleTextEffect(TextBold);
    EXPECT_EQ(GetSelectionFormat(box).effectsOn, TextBold);
    SetPlainText();
    EXPECT_EQ(GetSelectionFormat(box).effectsOff, 7);
    // Ctrl+- stops at 6 pixels; Ctrl+= keeps growing.
    SetTextMenuSize(7);
    EXPECT_EQ(GetSelectionFormat(box).pixels, 7);
    QTest::keyClick(box, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(GetSelectionFormat(box).pixels, 6);
    EXPECT_EQ(box->toPlainText(), "word");
    SetTextMenuSize(36);
    QTest::keyClick(box, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(GetSelectionFormat(box).pixels, 37);
    EXPECT_EQ(doc->EditMode, EditTextOrCell);
}

// A long document's blocks have boxes only near sight, none from the read,
// and a block stands as tall without its box as with it. A block typed into
// and scrolled far away loses its box but nothing typed: its text, its
// height in the pane and its undo steps stay; it is written as typed, and
// its box, made again when it comes back, undoes the typing. The blocks
// left as read let their toolkit text go far from sight, and make it again
// as it was: the document, its RTF and its web page are the same.
TEST_F(TextBlockPaneTest, ABlockScrolledFarAwayKeepsItsEdits)
{
    DocState* doc = GetDocState();
    std::string file = "Vellumor 4;\r";
    file += "Text \"block 0\";\r";
    for (int i = 1; i < 400; ++i)
        file += "Text \"block " + std::to_string(i) +
                ", <B>words</B> enough to <font=Liberation Sans><I>wrap</I> over the pane's width once\";\r";
    doc->Reset(nullptr);
    ASSERT_TRUE(ReadDocumentText(doc, file.data(), file.size()));
    ASSERT_EQ(doc->Lines.count, 400);
    EXPECT_TRUE(view_->findChildren<COurEdit*>().isEmpty()) << "the read made boxes";
    // The pane's rectangle, which the read left to the window.
    SetShortRect(doc->equationPaneRect, 0, 0, view_->height(), view_->width());
    view_->InvalidateLayout();
    view_->repaint();
    TextBlock* first = doc->Lines[0].textBox;
    ASSERT_NE(first->box, nullptr);
    const auto boxes = [&] { return view_->findChildren<COurEdit*>().size(); };
    EXPECT_LT(boxes(), 100);
    const TextBlock* last = doc->Lines[399].textBox;
    ASSERT_EQ(last->box, nullptr);
    EXPECT_EQ(last->document, nullptr) << "a block out of sight keeps its text in the toolkit";
    const int32_t lastHeight = last->place.height();
    const int32_t untyped = first->place.height();
    QTest::mouseClick(first->box->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(CurrentTextBox(), first->box);
    first->box->moveCursor(QTextCursor::End);
    QTest::keyClicks(first->box, " typed");
    QTest::keyClick(first->box, Qt::Key_Return);
    QTest::keyClicks(first->box, "more");
    view_->repaint();
    const QString typed = QStringLiteral("block 0 typed\nmore");
    ASSERT_EQ(BlockText(first)->toPlainText(), typed);
    const int32_t height = first->place.height();
    ASSERT_GT(height, untyped);
    const auto exports = [&] {
        QByteArray page;
        WriteWebPageHtml(doc, nullptr, QStringLiteral("blocks"), [&](const QString& name, const QByteArray& bytes) {
            if (name == QStringLiteral("index.html"))
                page = bytes;
            return true;
        });
        return std::make_tuple(Written(), DocumentRtfText(doc, nullptr), page);
    };
    const auto exported = exports();
    ASSERT_NE(std::get<0>(exported).find("<B>words</B>"), std::string::npos);

    doc->EndEditing();
    view_->setFocus();
    view_->ScrollTo(view_->ScrollExtent());
    view_->repaint();
    EXPECT_EQ(first->box, nullptr) << "a box far out of sight goes";
    ASSERT_NE(last->box, nullptr);
    EXPECT_EQ(last->place.height(), lastHeight) << "the box lays the block out as tall as it stood";
    EXPECT_EQ(last->box->height(), lastHeight);
    EXPECT_LT(boxes(), 100);
    EXPECT_EQ(BlockText(first)->toPlainText(), typed);
    EXPECT_NE(Written().find("Text \"block 0 typed\rmore\";"), std::string::npos);
    TextBlock* read = doc->Lines[1].textBox;
    EXPECT_EQ(read->document, nullptr) << "a block as read keeps its toolkit text far out of sight";
    EXPECT_NE(first->document, nullptr) << "a block typed into keeps its text and undo steps";
    EXPECT_TRUE(exports() == exported) << "a text let go is made again as it was read";
    EXPECT_EQ(read->document, nullptr) << "a save or an export keeps no text it made";
    EXPECT_EQ(Written(), std::get<0>(exported)) << "written again without its text";

    view_->ScrollTo(0);
    view_->repaint();
    ASSERT_NE(first->box, nullptr);
    EXPECT_TRUE(first->box->isVisible());
    EXPECT_EQ(first->place.height(), height);
    EXPECT_EQ(first->box->toPlainText(), typed);
    EXPECT_EQ(doc->Lines[399].textBox->box, nullptr);
    while (BlockText(first)->isUndoAvailable())
        first->box->undo();
    EXPECT_EQ(first->box->toPlainText(), QStringLiteral("block 0"));

    // A narrower pane wraps every block over more lines, those out of sight
    // as well as those in it.
    std::vector<int32_t> wide;
    for (int i = 1; i < 400; ++i)
        wide.push_back(doc->Lines[i].textBox->place.height());
    view_->resize(300, 400);
    SetShortRect(doc->equationPaneRect, 0, 0, view_->height(), view_->width());
    view_->InvalidateLayout();
    view_->repaint();
    for (int i = 1; i < 400; ++i)
        ASSERT_GT(doc->Lines[i].textBox->place.height(), wide[static_cast<size_t>(i - 1)]) << "block " << i;
}

}  // namespace

// A text of megabytes without a break between words, read into a box not yet
// placed (and so narrow), is laid out at a height Qt can reach, in work that
// grows with its length: the lines it is laid out in, and the passes over it
// when the pane places it and when a key goes in. Its text stays as read.
TEST_F(TextBlockPaneTest, AnUnbrokenRunOfMegabytesOpensAndTakesKeys)
{
    DocState* doc = GetDocState();
    constexpr qreal kQtTallest = qreal(1 << 23);
    int64_t linesPerMegabyte[2] = {};
    for (int megabytes : {1, 2}) {
        const std::string run(size_t(megabytes) << 20, 'w');
        const std::string file = "Vellumor 4;\rText \"" + run + "\";\r";
        doc->Reset(nullptr);
        ASSERT_TRUE(ReadDocumentText(doc, file.data(), file.size()));
        ASSERT_EQ(doc->Lines.count, 1);
        TextBlock* block = doc->Lines[0].textBox;
        QTextDocument* text = BlockText(block);
        EXPECT_LT(text->size().height(), kQtTallest) << megabytes << " MB read";
        int passes = 0;
        QObject::connect(text->documentLayout(), &QAbstractTextDocumentLayout::update, [&passes] { ++passes; });
        // The pane places the box at its width: a pass over the text (and
        // Qt's report of its new size).
        view_->repaint();
        COurEdit* box = block->box;
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_LE(passes, 2) << megabytes << " MB placed";
        EXPECT_LT(text->size().height(), kQtTallest);
        int64_t lines = 0;
        for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
            lines += block.layout()->lineCount();
        linesPerMegabyte[megabytes == 1 ? 0 : 1] = lines / megabytes;
        // A key typed at the end: one pass, and the pane follows the height.
        doc->currentLine = 0;
        doc->BeginEditingCurrentLine();
        box->moveCursor(QTextCursor::End);
        for (const char* key : {"a", "b"}) {
            passes = 0;
            QTest::keyClicks(box, key);
            view_->repaint();
            EXPECT_LE(passes, 1) << megabytes << " MB, key " << key;
        }
        EXPECT_EQ(block->requestedHeight, box->height());
        EXPECT_EQ(TextStatement(Written()), run + "ab") << megabytes << " MB: the text is as read and typed";
    }
    EXPECT_LE(linesPerMegabyte[1], linesPerMegabyte[0] + 1) << "lines grow with the text";
}
