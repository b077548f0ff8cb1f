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
QTextCharFormat FaceFormat(const QString& face)
{
    QTextCharFormat format;
    format.setFontFamilies(QStringList{face});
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
QTextCharFormat EndFormat(TextBlock* block)
{
    BorrowedBlockText text(block);
    QTextCursor cursor(text.get());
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
    block->document->setDefaultFont(font);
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
}

TextBlock* BlockOfLine(DocState* doc, int32_t index)
{
    if (index < 0 || index >= doc->Lines.count || doc->Lines[index].kind != DocLineText)
        return nullptr;
    return doc->Lines[index].textBox;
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
    if (withText && block->document) {
        block->document->setParent(box);
        block->document = nullptr;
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
    QTextCursor cursor(BlockText(block));
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertFragment(QTextDocumentFragment(BlockText(next)));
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
        block->wrapWidth = qRound(SafeTextWidth(BlockText(block), std::max(1, block->place.width())));
    auto* box = new COurEdit(block, GetEquationView());
    box->hide();
    PlaceBox(block);
    return box;
}

TextBlock* CreateTextBox(DocState* doc, bool copyFormat)
{
    auto* block = new TextBlock;
    BlockText(block);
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
            if (TextBlock* above = BlockOfLine(doc, i)) {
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
        box->mergeCurrentCharFormat(FaceFormat(QString::fromUtf8(face)));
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
    // A block whose text went holds what it was measured at.
    const qreal width = std::max(1, block->place.width());
    if (!block->box && block->measured && block->askedWidth == width &&
        (!block->document || block->document->revision() == block->measuredRevision))
        return block->requestedHeight;
    QTextDocument* text = BlockText(block);
    SetTextBoxWidth(block, width);
    block->requestedHeight = static_cast<int32_t>(std::ceil(text->size().height())) + 5;
    block->measured = !block->box;
    block->measuredRevision = text->revision();
    if (block->measured)
        text->setDocumentLayout(nullptr);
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

// A read's text blocks hold their text, formats and layout in the toolkit's
// memory, outside the budget, whenever the pane or a writer asks for them:
// what each step of a read may make there is counted in the budget as the
// block's charge, and the step is let in only when it fits. A toolkit that
// finds no memory refuses the step as the budget would: either way the read
// stops as out of memory instead of the program ending on a throw. A block's
// text takes some 10 KB of the toolkit's memory besides what it says; only
// the blocks near the view hold theirs for long.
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

// A read's steps as the block keeps them: a kind byte, then its operands;
// numbers as 32-bit words, texts after their length.
enum ReadStepKind : char {
    StepStart = 'S',   // pixels, face: the block's format
    StepRun = 'R',     // whether UTF-8, text
    StepChar = 'C',    // one byte
    StepBreak = 'L',   // a new paragraph
    StepEffect = 'E',  // effect, on
    StepFace = 'F',    // face
    StepSize = 'Z',    // pixels
};

void PutWord(std::string& steps, int32_t word)
{
    steps.append(reinterpret_cast<const char*>(&word), sizeof word);
}

void PutText(std::string& steps, const char* bytes, int32_t length)
{
    PutWord(steps, length);
    steps.append(bytes, static_cast<size_t>(length));
}

int32_t TakeWord(const char*& at)
{
    int32_t word;
    std::memcpy(&word, at, sizeof word);
    at += sizeof word;
    return word;
}

QByteArrayView TakeText(const char*& at)
{
    const int32_t length = TakeWord(at);
    const QByteArrayView text(at, length);
    at += length;
    return text;
}

// The block's text made from its read's steps: one edit, laid out only once
// the pane places it (at its width, the text complete and its wrap mode
// known) rather than after each run and line break, and not an edit the
// user can undo.
void MakeTextFromSteps(TextBlock* block)
{
    QTextDocument* text = block->document;
    SuspendTextLayout(text);
    text->setUndoRedoEnabled(false);
    QTextCursor cursor(text);
    cursor.beginEditBlock();
    const char* at = block->readSteps.data();
    const char* const end = at + block->readSteps.size();
    while (at < end) {
        switch (*at++) {
        case StepStart: {
            const int32_t pixels = TakeWord(at);
            SetBlockFormat(block, QString::fromUtf8(TakeText(at)), pixels, nullptr);
            cursor.setCharFormat(block->startFormat);
            break;
        }
        case StepRun: {
            const bool utf8 = *at++ != 0;
            const QByteArrayView run = TakeText(at);
            cursor.insertText(DecodedBoxText(run.data(), static_cast<int32_t>(run.size()), utf8), cursor.charFormat());
            break;
        }
        case StepChar:
            cursor.insertText(DecodedBoxText(at++, 1, true), cursor.charFormat());
            break;
        case StepBreak:
            cursor.insertBlock();
            break;
        case StepEffect: {
            const int32_t bit = 1 << at[0];
            cursor.mergeCharFormat(EffectFormat(bit, at[1] ? bit : 0));
            at += 2;
            break;
        }
        case StepFace:
            cursor.mergeCharFormat(FaceFormat(QString::fromUtf8(TakeText(at))));
            break;
        case StepSize:
            cursor.mergeCharFormat(SizeFormat(TakeWord(at)));
            break;
        default:
            at = end;
            break;
        }
    }
    if (LongestWord(text) > kLongestWordAtBoundaries) {
        QTextOption option = text->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAnywhere);
        text->setDefaultTextOption(option);
    }
    cursor.endEditBlock();
    text->setUndoRedoEnabled(true);
    // Typing on goes in the format the read ended with.
    block->startFormat = cursor.charFormat();
}

}  // namespace

QTextDocument* BlockText(TextBlock* block)
{
    if (block->document)
        return block->document;
    block->document = new QTextDocument;
    block->document->setDocumentMargin(2);
    if (!block->readSteps.empty())
        MakeTextFromSteps(block);
    block->madeRevision = block->document->revision();
    // Made again as it was, the text keeps the height measured before.
    if (block->measured)
        block->measuredRevision = block->madeRevision;
    return block->document;
}

void LetBlockTextGo(TextBlock* block)
{
    QTextDocument* text = block->document;
    if (!text || block->box || block->readSteps.empty() || text->revision() != block->madeRevision ||
        text->isUndoAvailable() || text->isRedoAvailable())
        return;
    delete text;
    block->document = nullptr;
    block->startFormat = QTextCharFormat();
}

BorrowedBlockText::BorrowedBlockText(TextBlock* block) : block_(block), had_(block->document != nullptr) {}

BorrowedBlockText::~BorrowedBlockText()
{
    if (!had_)
        LetBlockTextGo(block_);
}

QTextDocument* BorrowedBlockText::get() const
{
    return BlockText(block_);
}

void RegisterTextBlockHooks()
{
    DocumentFileHooks& file = GetDocumentFileHooks();
    // The read only notes its steps: the block's text is made from them
    // when the pane places it.
    file.createTextBox = [](DocState*, const char* face, int32_t pixels) -> TextBlock* {
        if (!ChargeBudget(kToolkitBytesPerTextBox))
            return nullptr;
        TextBlock* block = nullptr;
        try {
            block = new TextBlock;
            block->budgetCharge += kToolkitBytesPerTextBox;
            block->readSteps += StepStart;
            PutWord(block->readSteps, pixels);
            PutText(block->readSteps, face, static_cast<int32_t>(std::strlen(face)));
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
            block->readSteps.shrink_to_fit();
            // Its height is known once the pane places it.
            FollowNewHeight();
        });
    };
    file.replaceTextBoxSelection = [](TextBlock* block, const char* bytes, int32_t length, bool utf8) {
        ReadStep(block, kToolkitBytesPerTextChar * length, [&] {
            if (!bytes || length <= 0)
                return;
            block->readSteps += StepRun;
            block->readSteps += static_cast<char>(utf8);
            PutText(block->readSteps, bytes, length);
        });
    };
    file.insertTextBoxChar = [](TextBlock* block, char byte) {
        ReadStep(block, kToolkitBytesPerTextChar, [&] {
            block->readSteps += StepChar;
            block->readSteps += byte;
        });
    };
    file.insertTextBoxLineBreak = [](TextBlock* block) {
        ReadStep(block, kToolkitBytesPerTextChar, [&] { block->readSteps += StepBreak; });
    };
    file.setTextBoxEffect = [](TextBlock* block, int32_t effect, bool on) {
        ReadStep(block, kToolkitBytesPerMark, [&] {
            block->readSteps += StepEffect;
            block->readSteps += static_cast<char>(std::clamp(effect, 0, 2));
            block->readSteps += static_cast<char>(on);
        });
    };
    file.setTextBoxSelectionFace = [](TextBlock* block, const char* face) {
        ReadStep(block, kToolkitBytesPerMark, [&] {
            if (!face || !*face)
                return;
            block->readSteps += StepFace;
            PutText(block->readSteps, face, static_cast<int32_t>(std::strlen(face)));
        });
    };
    file.setTextBoxSelectionSize = [](TextBlock* block, int32_t pixels) {
        ReadStep(block, kToolkitBytesPerMark, [&] {
            block->readSteps += StepSize;
            PutWord(block->readSteps, pixels);
        });
    };
    file.writeTextBoxMarkup = &WriteTextBoxMarkup;
    DocumentHooks& hooks = GetDocumentHooks();
    hooks.destroyTextBox = &DestroyTextBox;
    hooks.textBoxWindow = [](TextBlock* block) -> WindowHandle { return TextBlockBox(block); };
    hooks.mergeNextTextBlock = &MergeNextTextBlock;
    hooks.showAndSelectTextBox = &ShowAndSelectTextBox;
}
