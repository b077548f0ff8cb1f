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
#include "editor/TextBlockFormats.h"
#include "editor/TextBoxLayout.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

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

void MergeFormat(COurEdit* box, const QTextCharFormat& format)
{
    if (box->beingRead)
        box->readCursor.mergeCharFormat(format);
    else
        box->mergeCurrentCharFormat(format);
}

QTextCharFormat FullFormat(const QString& face, int32_t pixels)
{
    QTextCharFormat format = PixelSizeFormat(pixels);
    format.setFontFamilies(QStringList{face});
    return format;
}

// The format at the end of a box's text.
QTextCharFormat EndFormat(const COurEdit* box)
{
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    return cursor.charFormat();
}

// The box fills its format into every format property the writer reads, so
// that what it shows and what is written agree.
void SetBoxFormat(COurEdit* box, const QString& face, int32_t pixels, const QTextCharFormat* copy)
{
    QFont font(face);
    font.setPixelSize(std::max(1, pixels));
    box->document()->setDefaultFont(font);
    QTextCharFormat format = FullFormat(face, pixels);
    if (copy) {
        format.setFontFamilies(QStringList{EffectiveFace(*copy, font)});
        format.setProperty(QTextFormat::FontPixelSize, EffectivePixelSize(*copy, font));
        format.setFontWeight(copy->fontWeight());
        format.setFontItalic(copy->fontItalic());
        format.setFontUnderline(copy->fontUnderline());
        format.setFontStrikeOut(copy->fontStrikeOut());
    }
    box->selectAll();
    box->setCurrentCharFormat(format);
    QTextCursor cursor = box->textCursor();
    cursor.movePosition(QTextCursor::End);
    box->setTextCursor(cursor);
    box->setCurrentCharFormat(format);
    box->requestedHeight = 5;
}

COurEdit* BoxOfLine(DocState* doc, int32_t index)
{
    if (index < 0 || index >= doc->Lines.count || doc->Lines[index].kind != DocLineText)
        return nullptr;
    return doc->Lines[index].textBox;
}

// The reader's one edit ends: from here the box's changes are laid out (once
// placed) and can be undone.
void EndReading(COurEdit* box)
{
    box->textCursor().endEditBlock();
    box->document()->setUndoRedoEnabled(true);
    box->beingRead = false;
    box->setTextCursor(box->readCursor);
    box->readCursor = QTextCursor();
}

// A few boxes freed before they were ever shown wait for the next blocks
// read: a document read and dropped before it is shown would otherwise make
// and unmake a widget per block, which costs more than reading the block.
// Only the reader and the writer touched a box never placed, so with its
// reading ended, emptied of its text, formats and undo steps, with its wrap
// mode and unlaid text as a new box's, it is one. A box the pane placed
// (shown or, out of sight, hidden), or one inside its own event handler,
// goes.
constexpr size_t kSpareBoxes = 4;
std::vector<QPointer<COurEdit>> spareBoxes;

bool KeepAsSpare(COurEdit* box)
{
    std::erase_if(spareBoxes, [](const QPointer<COurEdit>& spare) { return spare.isNull(); });
    if (spareBoxes.size() >= kSpareBoxes || !box->isHidden() || box->testAttribute(Qt::WA_Moved) ||
        box->property("handlingEvent").toBool())
        return false;
    if (box->beingRead)
        EndReading(box);
    SuspendTextLayout(box->document());
    box->clear();
    box->ReleaseBudgetCharge();
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    spareBoxes.emplace_back(box);
    return true;
}

COurEdit* TakeBoxForReading()
{
    while (!spareBoxes.empty()) {
        COurEdit* box = spareBoxes.back();
        spareBoxes.pop_back();
        if (box && box->parentWidget() == GetEquationView())
            return box;
        delete box;
    }
    return NewTextBox();
}

// A box goes with its line; one still inside its own event handler goes
// once that handler has returned.
void DestroyTextBox(COurEdit* box)
{
    if (!box)
        return;
    if (KeepAsSpare(box))
        return;
    box->hide();
    if (box->property("handlingEvent").toBool())
        box->deleteLater();
    else
        delete box;
}

void MergeNextTextBlock(DocState* doc)
{
    COurEdit* box = BoxOfLine(doc, doc->currentLine);
    COurEdit* next = BoxOfLine(doc, doc->currentLine + 1);
    if (!box || !next)
        return;
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertFragment(QTextDocumentFragment(next->document()));
    doc->Lines[doc->currentLine + 1].textBox = nullptr;
    DestroyTextBox(next);
    box->setFocus();
    InvalidateEquationLayout();
}

void ShowAndSelectTextBox(COurEdit* box)
{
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

COurEdit* NewTextBox()
{
    auto* box = new COurEdit(GetEquationView());
    box->hide();
    return box;
}

COurEdit* CreateTextBox(DocState* doc, bool copyFormat)
{
    COurEdit* box = NewTextBox();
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
            if (COurEdit* above = BoxOfLine(doc, i)) {
                copy = EndFormat(above);
                copied = true;
            }
        }
    }
    SetBoxFormat(box, face, pixels, copied ? &copy : nullptr);
    return box;
}

int32_t FindTextBlockLine(const COurEdit* box)
{
    DocState* doc = GetDocState();
    for (int32_t i = 0; box && i < doc->Lines.count; ++i) {
        if (doc->Lines[i].kind == DocLineText && doc->Lines[i].textBox == box)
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
    const std::u16string decoded = DecodeFileText(bytes, static_cast<size_t>(length), utf8);
    const QString text = QString::fromUtf16(decoded.data(), static_cast<qsizetype>(decoded.size()));
    if (box->beingRead) {
        box->readCursor.insertText(CleanBoxText(text), box->readCursor.charFormat());
        return;
    }
    QTextCursor cursor = box->textCursor();
    cursor.insertText(CleanBoxText(text), box->currentCharFormat());
    box->setTextCursor(cursor);
}

void SetTextBoxSelectionFace(const char* face, COurEdit* box)
{
    if (!box || !face || !*face)
        return;
    QTextCharFormat format;
    format.setFontFamilies(QStringList{QString::fromUtf8(face)});
    MergeFormat(box, format);
}

void SetTextBoxSelectionSize(int32_t pixels, COurEdit* box)
{
    if (box)
        MergeFormat(box, PixelSizeFormat(std::clamp(pixels, kSmallestTextSize, kLargestTextSize)));
}

void SetTextBoxEffect(int32_t mask, int32_t effects, COurEdit* box)
{
    if (!box)
        return;
    QTextCharFormat format;
    if (mask & TextBold)
        format.setFontWeight(effects & TextBold ? QFont::Bold : QFont::Normal);
    if (mask & TextItalic)
        format.setFontItalic(effects & TextItalic);
    if (mask & TextUnderline)
        format.setFontUnderline(effects & TextUnderline);
    MergeFormat(box, format);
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

int32_t RequestHeight(COurEdit* box)
{
    if (!box)
        return 1;
    QTextDocument* text = box->document();
    // The box's own width: a hidden box's viewport follows only once shown.
    int32_t frame = 2 * box->frameWidth();
    SetTextBoxWidth(box, box->width() - frame);
    box->requestedHeight = static_cast<int32_t>(std::ceil(text->size().height())) + frame + 5;
    return box->requestedHeight;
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

void RelayoutAfterHeightChange(COurEdit* box, int32_t before)
{
    if (RequestHeight(box) != before)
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

// A read's text boxes hold their text, formats and later their layout in the
// toolkit's memory, outside the budget: what each step of a read adds is
// counted in the budget as the box's charge, and the step is let in only
// when it fits. A toolkit that finds no memory refuses the step as the
// budget would: either way the read stops as out of memory instead of the
// program ending on a throw.
constexpr double kToolkitBytesPerTextChar = 32;
constexpr double kToolkitBytesPerTextBox = 64 * 1024;
// A change of face, size or effect starts a run of its own.
constexpr double kToolkitBytesPerMark = 64;

template <typename Step>
void ReadStep(COurEdit* box, double bytes, Step step)
{
    if (!ChargeBudget(bytes))
        return;
    box->budgetCharge += bytes;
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
    file.createTextBox = [](DocState*, const char* face, int32_t pixels) -> COurEdit* {
        if (!ChargeBudget(kToolkitBytesPerTextBox))
            return nullptr;
        COurEdit* box = nullptr;
        try {
            box = TakeBoxForReading();
            box->budgetCharge += kToolkitBytesPerTextBox;
            box->beingRead = true;
            // The text read goes in as one edit, and is laid out, and the
            // box's height asked for, only once the pane places the box (at
            // its width, the block complete and its wrap mode known) rather
            // than after each run and line break; and it is not an edit the
            // user can undo.
            SuspendTextLayout(box->document());
            SetBoxFormat(box, QString::fromUtf8(face), pixels, nullptr);
            box->document()->setUndoRedoEnabled(false);
            box->textCursor().beginEditBlock();
            box->readCursor = box->textCursor();
        } catch (const std::bad_alloc&) {
            CountRefusal();
        }
        if (!box)
            UnchargeBudget(kToolkitBytesPerTextBox);
        return box;
    };
    file.finishTextBox = [](COurEdit* box) {
        ReadStep(box, 0, [&] {
            if (LongestWord(box->document()) > kLongestWordAtBoundaries)
                box->setWordWrapMode(QTextOption::WrapAnywhere);
            EndReading(box);
            // Its height is known once the pane places it.
            FollowNewHeight();
        });
    };
    file.replaceTextBoxSelection = [](COurEdit* box, const char* bytes, int32_t length, bool utf8) {
        ReadStep(box, kToolkitBytesPerTextChar * length, [&] { ReplaceTextBoxSelection(bytes, length, utf8, box); });
    };
    file.insertTextBoxChar = [](COurEdit* box, char byte) {
        ReadStep(box, kToolkitBytesPerTextChar, [&] { ReplaceTextBoxSelection(&byte, 1, true, box); });
    };
    file.insertTextBoxLineBreak = [](COurEdit* box) {
        ReadStep(box, kToolkitBytesPerTextChar, [&] {
            box->readCursor.insertBlock();
        });
    };
    file.setTextBoxEffect = [](COurEdit* box, int32_t effect, bool on) {
        ReadStep(box, kToolkitBytesPerMark, [&] {
            int32_t bit = 1 << std::clamp(effect, 0, 2);
            SetTextBoxEffect(bit, on ? bit : 0, box);
        });
    };
    file.setTextBoxSelectionFace = [](COurEdit* box, const char* face) {
        ReadStep(box, kToolkitBytesPerMark, [&] { SetTextBoxSelectionFace(face, box); });
    };
    file.setTextBoxSelectionSize = [](COurEdit* box, int32_t pixels) {
        ReadStep(box, kToolkitBytesPerMark, [&] { SetTextBoxSelectionSize(pixels, box); });
    };
    file.writeTextBoxMarkup = &WriteTextBoxMarkup;
    DocumentHooks& hooks = GetDocumentHooks();
    hooks.destroyTextBox = &DestroyTextBox;
    hooks.textBoxWindow = [](COurEdit* box) -> WindowHandle { return box; };
    hooks.mergeNextTextBlock = &MergeNextTextBlock;
    hooks.showAndSelectTextBox = &ShowAndSelectTextBox;
}
