// Text boxes: made for the pane and the reader, formatted at their
// selection, measured, and given to the document through its hooks.
#include "editor/TextBlocks.h"

#include "document/DataTable.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/TextEncoding.h"
#include "document/DocState.h"
#include "document/DocumentFileHooks.h"
#include "document/DocumentHooks.h"
#include "document/DocumentParseContext.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "editor/EquationViewServices.h"
#include "editor/TextBlock.h"
#include "editor/TextBlockFormats.h"
#include "editor/TextBoxLayout.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Text a box takes: no NUL, and no paragraph or object marks of the text
// document, which a file could otherwise smuggle in as characters.
QString CleanBoxText(QString text)
{
    text.remove(QChar(0));
    text.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    text.replace(QChar::ObjectReplacementCharacter, QChar::ReplacementCharacter);
    text.replace(QChar(0xFDD0), QChar::ReplacementCharacter);
    text.replace(QChar(0xFDD1), QChar::ReplacementCharacter);
    return text;
}

// The format a Text menu change or a read's mark merges into the selection.
QTextCharFormat FaceFormat(const char* face)
{
    QTextCharFormat format;
    format.setFontFamilies(QStringList{QString::fromUtf8(face)});
    return format;
}

QTextCharFormat SizeFormat(int32_t pixels)
{
    return PixelSizeFormat(std::clamp(pixels, kSmallestTextSize, kLargestTextSize));
}

QTextCharFormat EffectFormat(int32_t mask, int32_t effects)
{
    QTextCharFormat format;
    if (mask & TextBold)
        format.setFontWeight(effects & TextBold ? QFont::Bold : QFont::Normal);
    if (mask & TextItalic)
        format.setFontItalic(effects & TextItalic);
    if (mask & TextUnderline)
        format.setFontUnderline(effects & TextUnderline);
    return format;
}

QString DecodedBoxText(const char* bytes, int32_t length, bool utf8)
{
    const std::u16string decoded = DecodeFileText(bytes, static_cast<size_t>(length), utf8);
    return CleanBoxText(QString::fromUtf16(decoded.data(), static_cast<qsizetype>(decoded.size())));
}

QTextCharFormat FullFormat(const QString& face, int32_t pixels)
{
    QTextCharFormat format = PixelSizeFormat(pixels);
    format.setFontFamilies(QStringList{face});
    return format;
}

// The format at the end of a block's text.
QTextCharFormat EndFormat(const TextBlock* block)
{
    QTextCursor cursor(block->text);
    cursor.movePosition(QTextCursor::End);
    return cursor.charFormat();
}

// A new, empty block fills its format into every format property the writer
// reads, so that what it shows and what is written agree; typing into it
// starts with that format.
void SetBlockFormat(TextBlock* block, const QString& face, int32_t pixels, const QTextCharFormat* copy)
{
    QFont font(face);
    font.setPixelSize(std::max(1, pixels));
    block->text->setDefaultFont(font);
    QTextCharFormat format = FullFormat(face, pixels);
    if (copy) {
        format.setFontFamilies(QStringList{EffectiveFace(*copy, font)});
        format.setProperty(QTextFormat::FontPixelSize, EffectivePixelSize(*copy, font));
        format.setFontWeight(copy->fontWeight());
        format.setFontItalic(copy->fontItalic());
        format.setFontUnderline(copy->fontUnderline());
        format.setFontStrikeOut(copy->fontStrikeOut());
    }
    block->startFormat = format;
    block->requestedHeight = 5;
}

TextBlock* BlockOfLine(DocState* doc, int32_t index)
{
    if (index < 0 || index >= doc->Lines.count || doc->Lines[index].kind != DocLineText)
        return nullptr;
    return doc->Lines[index].textBox;
}

// The reader's one edit ends: from here the block's changes are laid out
// (once placed) and can be undone.
void EndReading(TextBlock* block)
{
    block->readCursor.endEditBlock();
    block->text->setUndoRedoEnabled(true);
    block->beingRead = false;
    block->startFormat = block->readCursor.charFormat();
    block->readCursor = QTextCursor();
}

// A box goes; one still inside its own event handler goes once that
// handler has returned, and takes the block's text with it when the block
// goes too, so that the handler's text outlives it.
void DestroyBox(COurEdit* box, bool withText)
{
    TextBlock* block = box->block;
    block->box = nullptr;
    box->block = nullptr;
    box->hide();
    if (!box->property("handlingEvent").toBool()) {
        delete box;
        return;
    }
    if (withText) {
        block->text->setParent(box);
        block->text = nullptr;
    }
    box->deleteLater();
}

// A block goes with its line.
void DestroyTextBox(TextBlock* block)
{
    if (!block)
        return;
    if (block->box)
        DestroyBox(block->box, true);
    delete block;
}

void MergeNextTextBlock(DocState* doc)
{
    TextBlock* block = BlockOfLine(doc, doc->currentLine);
    TextBlock* next = BlockOfLine(doc, doc->currentLine + 1);
    if (!block || !next)
        return;
    QTextCursor cursor(block->text);
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertFragment(QTextDocumentFragment(next->text));
    doc->Lines[doc->currentLine + 1].textBox = nullptr;
    DestroyTextBox(next);
    TextBlockBox(block)->setFocus();
    InvalidateEquationLayout();
}

void ShowAndSelectTextBox(TextBlock* block)
{
    COurEdit* box = TextBlockBox(block);
    box->show();
    box->selectAll();
    box->setFocus();
    UpdateEquationCaret();
}

// A word longer than this cannot fit on a line and is broken anywhere; laid
// out at word boundaries, each line of it would search the rest of the word
// again, a cost that grows with the square of the word.
constexpr qsizetype kLongestWordAtBoundaries = 4096;

qsizetype LongestWord(const QTextDocument* text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text->toPlainText()) {
        run = c.isSpace() ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace

void ReleaseTextBlockBox(TextBlock* block)
{
    if (block && block->box && !block->box->property("handlingEvent").toBool())
        DestroyBox(block->box, false);
}

COurEdit* TextBlockBox(TextBlock* block)
{
    if (!block)
        return nullptr;
    if (block->box)
        return block->box;
    // The box lays the text out as it takes it: at a width Qt can lay all
    // of it out at.
    if (block->wrapWidth == 0)
        block->wrapWidth = qRound(SafeTextWidth(block->text, std::max(1, block->place.width())));
    auto* box = new COurEdit(block, GetEquationView());
    box->hide();
    PlaceBox(block);
    return box;
}

TextBlock* CreateTextBox(DocState* doc, bool copyFormat)
{
    auto* block = new TextBlock;
    const bool table = doc->IsEditingTable();
    QString face = table ? QStringLiteral("Times New Roman") : QString::fromUtf8(doc->FontName);
    int32_t pixels = doc->FontSizes;
    // A cell's box takes the table's own size.
    if (table && doc->currentLine >= 0 && doc->currentLine < doc->Lines.count)
        pixels = GetTableFontSize(&doc->Lines[doc->currentLine]);
    QTextCharFormat copy;
    bool copied = false;
    if (copyFormat) {
        for (int32_t i = std::min(doc->currentLine, doc->Lines.count - 1); i >= 0 && !copied; --i) {
            if (const TextBlock* above = BlockOfLine(doc, i)) {
                copy = EndFormat(above);
                copied = true;
            }
        }
    }
    SetBlockFormat(block, face, pixels, copied ? &copy : nullptr);
    return block;
}

int32_t FindTextBlockLine(const TextBlock* block)
{
    DocState* doc = GetDocState();
    for (int32_t i = 0; block && i < doc->Lines.count; ++i) {
        if (doc->Lines[i].kind == DocLineText && doc->Lines[i].textBox == block)
            return i;
    }
    return -1;
}

COurEdit* CurrentTextBox()
{
    DocState* doc = GetDocState();
    if (doc->EditMode != EditTextOrCell || doc->currentLine < 0 || doc->currentLine >= doc->Lines.count)
        return nullptr;
    return qobject_cast<COurEdit*>(doc->CurrentEditWindow());
}

void ReplaceTextBoxSelection(const char* bytes, int32_t length, bool utf8, COurEdit* box)
{
    if (!box || !bytes || length <= 0)
        return;
    QTextCursor cursor = box->textCursor();
    cursor.insertText(DecodedBoxText(bytes, length, utf8), box->currentCharFormat());
    box->setTextCursor(cursor);
}

void SetTextBoxSelectionFace(const char* face, COurEdit* box)
{
    if (box && face && *face)
        box->mergeCurrentCharFormat(FaceFormat(face));
}

void SetTextBoxSelectionSize(int32_t pixels, COurEdit* box)
{
    if (box)
        box->mergeCurrentCharFormat(SizeFormat(pixels));
}

void SetTextBoxEffect(int32_t mask, int32_t effects, COurEdit* box)
{
    if (box)
        box->mergeCurrentCharFormat(EffectFormat(mask, effects));
}

void SetTextBoxBold(COurEdit* box, bool on) { SetTextBoxEffect(TextBold, on ? TextBold : 0, box); }
void SetTextBoxItalic(COurEdit* box, bool on) { SetTextBoxEffect(TextItalic, on ? TextItalic : 0, box); }
void SetTextBoxUnderline(COurEdit* box, bool on) { SetTextBoxEffect(TextUnderline, on ? TextUnderline : 0, box); }

TextSelectionFormat GetSelectionFormat(const COurEdit* box)
{
    TextSelectionFormat result;
    if (!box)
        return result;
    const QFont base = box->document()->defaultFont();
    QTextCursor selection = box->textCursor();
    auto take = [&](const QTextCharFormat& format, bool first) {
        QString face = EffectiveFace(format, base);
        int32_t pixels = EffectivePixelSize(format, base);
        int32_t effects = EffectsOf(format);
        if (first) {
            result = {face, pixels, effects, ~effects & 7};
            return;
        }
        if (face != result.face)
            result.face.clear();
        if (pixels != result.pixels)
            result.pixels = 0;
        result.effectsOn &= effects;
        result.effectsOff &= ~effects;
    };
    if (!selection.hasSelection()) {
        take(box->currentCharFormat(), true);
        return result;
    }
    // Every fragment that overlaps the selection counts.
    const int start = selection.selectionStart(), end = selection.selectionEnd();
    bool first = true;
    for (QTextBlock block = box->document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            if (fragment.position() + fragment.length() <= start || fragment.position() >= end)
                continue;
            take(fragment.charFormat(), first);
            first = false;
        }
    }
    if (first)
        take(box->currentCharFormat(), true);
    return result;
}

QString GetSelectionFaceName(const COurEdit* box)
{
    return GetSelectionFormat(box).face;
}

void SetParagraphAlignment(COurEdit* box, int32_t alignment)
{
    if (!box)
        return;
    static const Qt::Alignment kAlignments[4] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    box->setAlignment(kAlignments[std::clamp(alignment, 0, 3)]);
}

int32_t RequestHeight(TextBlock* block)
{
    if (!block)
        return 1;
    // A block without a box keeps the height it was measured at, for as
    // long as its width and text stay, and not the layout that measured it:
    // a layout takes a quarter of a block's memory, and only the blocks in
    // sight are drawn. The box lays the text out again once made.
    const qreal width = std::max(1, block->place.width());
    const int revision = block->text->revision();
    if (!block->box && block->measured && block->askedWidth == width && block->measuredRevision == revision)
        return block->requestedHeight;
    SetTextBoxWidth(block, width);
    block->requestedHeight = static_cast<int32_t>(std::ceil(block->text->size().height())) + 5;
    block->measured = !block->box;
    block->measuredRevision = revision;
    if (block->measured)
        block->text->setDocumentLayout(nullptr);
    return block->requestedHeight;
}

namespace {

// The pane lays its lines out again, and the graph pane follows its size.
void FollowNewHeight()
{
    if (GetDocumentHooks().postGraphPaneResize)
        GetDocumentHooks().postGraphPaneResize(GetDocState());
    InvalidateEquationLayout();
    InvalidateEquationPane();
}

}  // namespace

void RelayoutAfterHeightChange(TextBlock* block, int32_t before)
{
    if (RequestHeight(block) != before)
        FollowNewHeight();
}

char* GetClipboardText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return nullptr;
    QByteArray bytes = data->text().toUtf8();
    char* text = static_cast<char*>(BudgetMalloc(static_cast<uint32_t>(bytes.size()) + 1, false));
    if (!text)
        return nullptr;
    std::memcpy(text, bytes.constData(), static_cast<size_t>(bytes.size()));
    text[bytes.size()] = 0;
    return text;
}

QStringList TextMenuFaces()
{
    QStringList faces;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isSmoothlyScalable(family) && !QFontDatabase::isPrivateFamily(family))
            faces << family;
    }
    faces << QStringLiteral("System");
    faces.removeDuplicates();
    std::sort(faces.begin(), faces.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return faces;
}

namespace {

// A read's text blocks hold their text, formats and later their layout in
// the toolkit's memory, outside the budget: what each step of a read adds is
// counted in the budget as the block's charge, and the step is let in only
// when it fits. A toolkit that finds no memory refuses the step as the
// budget would: either way the read stops as out of memory instead of the
// program ending on a throw. A block measured without its box takes some
// 10 KB of the toolkit's memory besides its text; only the few blocks in
// sight have a box and a layout.
constexpr double kToolkitBytesPerTextChar = 32;
constexpr double kToolkitBytesPerTextBox = 16 * 1024;
// A change of face, size or effect starts a run of its own.
constexpr double kToolkitBytesPerMark = 64;

template <typename Step>
void ReadStep(TextBlock* block, double bytes, Step step)
{
    if (!ChargeBudget(bytes))
        return;
    block->budgetCharge += bytes;
    try {
        step();
    } catch (const std::bad_alloc&) {
        CountRefusal();
    }
}

}  // namespace

void RegisterTextBlockHooks()
{
    DocumentFileHooks& file = GetDocumentFileHooks();
    file.createTextBox = [](DocState*, const char* face, int32_t pixels) -> TextBlock* {
        if (!ChargeBudget(kToolkitBytesPerTextBox))
            return nullptr;
        TextBlock* block = nullptr;
        try {
            block = new TextBlock;
            block->budgetCharge += kToolkitBytesPerTextBox;
            block->beingRead = true;
            // The text read goes in as one edit, and is laid out, and the
            // block's height asked for, only once the pane places it (at its
            // width, the block complete and its wrap mode known) rather
            // than after each run and line break; and it is not an edit the
            // user can undo.
            SuspendTextLayout(block->text);
            SetBlockFormat(block, QString::fromUtf8(face), pixels, nullptr);
            block->text->setUndoRedoEnabled(false);
            block->readCursor = QTextCursor(block->text);
            block->readCursor.beginEditBlock();
            block->readCursor.setCharFormat(block->startFormat);
        } catch (const std::bad_alloc&) {
            CountRefusal();
            delete block;
            block = nullptr;
        }
        if (!block)
            UnchargeBudget(kToolkitBytesPerTextBox);
        return block;
    };
    file.finishTextBox = [](TextBlock* block) {
        ReadStep(block, 0, [&] {
            if (LongestWord(block->text) > kLongestWordAtBoundaries) {
                QTextOption option = block->text->defaultTextOption();
                option.setWrapMode(QTextOption::WrapAnywhere);
                block->text->setDefaultTextOption(option);
            }
            EndReading(block);
            // Its height is known once the pane places it.
            FollowNewHeight();
        });
    };
    file.replaceTextBoxSelection = [](TextBlock* block, const char* bytes, int32_t length, bool utf8) {
        ReadStep(block, kToolkitBytesPerTextChar * length, [&] {
            if (bytes && length > 0)
                block->readCursor.insertText(DecodedBoxText(bytes, length, utf8), block->readCursor.charFormat());
        });
    };
    file.insertTextBoxChar = [](TextBlock* block, char byte) {
        ReadStep(block, kToolkitBytesPerTextChar, [&] {
            block->readCursor.insertText(DecodedBoxText(&byte, 1, true), block->readCursor.charFormat());
        });
    };
    file.insertTextBoxLineBreak = [](TextBlock* block) {
        ReadStep(block, kToolkitBytesPerTextChar, [&] { block->readCursor.insertBlock(); });
    };
    file.setTextBoxEffect = [](TextBlock* block, int32_t effect, bool on) {
        ReadStep(block, kToolkitBytesPerMark, [&] {
            int32_t bit = 1 << std::clamp(effect, 0, 2);
            block->readCursor.mergeCharFormat(EffectFormat(bit, on ? bit : 0));
        });
    };
    file.setTextBoxSelectionFace = [](TextBlock* block, const char* face) {
        ReadStep(block, kToolkitBytesPerMark, [&] {
            if (face && *face)
                block->readCursor.mergeCharFormat(FaceFormat(face));
        });
    };
    file.setTextBoxSelectionSize = [](TextBlock* block, int32_t pixels) {
        ReadStep(block, kToolkitBytesPerMark, [&] { block->readCursor.mergeCharFormat(SizeFormat(pixels)); });
    };
    file.writeTextBoxMarkup = &WriteTextBoxMarkup;
    DocumentHooks& hooks = GetDocumentHooks();
    hooks.destroyTextBox = &DestroyTextBox;
    hooks.textBoxWindow = [](TextBlock* block) -> WindowHandle { return TextBlockBox(block); };
    hooks.mergeNextTextBlock = &MergeNextTextBlock;
    hooks.showAndSelectTextBox = &ShowAndSelectTextBox;
}
