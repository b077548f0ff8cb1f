#include "editor/FormulaClipboard.h"

#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "document/DocumentReader.h"
#include "drawing/DDUtils.h"
#include "drawing/DrawingPort.h"
#include "drawing/OffscreenSurface.h"
#include "editor/EditedText.h"
#include "editor/EditorCommands.h"
#include "editor/FormulaDrawingPort.h"
#include "editor/FormulaScrap.h"
#include "editor/LineWrapping.h"
#include "editor/PastedText.h"
#include "editor/TypedCharacters.h"
#include "editor/TypesetDriver.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/LinearFormulaText.h"
#include "formula/NamedSymbolTable.h"
#include "formula/NodeKindTable.h"
#include "platform/ClipboardText.h"
#include "platform/MessageBox.h"
#include "platform/NumberText.h"
#include "platform/PortDC.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cmath>
#include <cstring>
#include <memory>

const char* const kFormulaMimeType = "application/x-OndrelFormat1";

namespace {

constexpr int32_t kCopyCommand = 8705;
constexpr int32_t kPasteCommand = 8706;
// A picture's sides fit 16 bits.
constexpr float kLargestPictureSide = 32767;

QClipboard* Clipboard()
{
    return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
}

void RunOn(EditorState* state, int32_t code)
{
    RunEditorCommand(code, 0, state, state->window);
}

// A copy of what is selected: the run for a run, else the current subtree.
FormulaNode* CopyOfSelection(EditorState* state)
{
    CurrentEditorStateScope scope(state);
    if (state->mode == SelectionRun)
        return CopySelectedRange();
    return CopyTreeForEdit(state->current);
}

// Lays the tree out as the formula of a state of its own and draws it.
QImage DrawTree(FormulaNode* tree, EditorState* like, float wrapWidth)
{
    if (!tree)
        return QImage();
    EditorState picture;
    picture.root = picture.current = tree;
    picture.document = like->document;
    picture.window = like->window;
    picture.wrapWidth = wrapWidth;
    QImage image;
    {
        CurrentEditorStateScope scope(&picture);
        PrepareTypesetting(picture.window, picture.document);
        InvalidateFormulaLayout();
        RelayoutFormula();
        // Slanted last letters reach past the formula's measured width.
        constexpr float kRightMargin = 4;
        float width = std::ceil(GetFormulaWidth()) + kRightMargin;
        float height = std::ceil(GetFormulaHeight());
        if (width >= 1 && height >= 1 && width <= kLargestPictureSide && height <= kLargestPictureSide) {
            image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
            image.fill(Qt::white);
            std::unique_ptr<PortDC> dc(
                PortDC::NewForPixels(image.bits(), image.width(), image.height(), static_cast<int>(image.bytesPerLine())));
            if (dc) {
                dc->SetTextColor(0);
                dc->SetBackgroundMode(BackgroundMode::Transparent);
                SetFormulaOrigin(0, 0);
                DrawFormula(tree, dc.get());
            }
        }
    }
    if (like->window || like == GetCurrentEditorState())
        PrepareTypesetting(like->window, like->document);
    FreeTree(tree);
    picture.root = picture.current = nullptr;
    return image;
}

}  // namespace

QByteArray FormulaScrapText(bool bracket)
{
    if (!FormulaScrap)
        return QByteArray();
    char* text = bracket ? FormulaToText(FormulaScrap, true) : FormulaToTypedText(FormulaScrap);
    if (!text)
        return QByteArray();
    QByteArray bytes(text);
    BudgetFree(text);
    return bytes;
}

bool FormulaScrapFromText(const QByteArray& bytes)
{
    if (bytes.size() > kLongestClipboardFormula)
        return false;
    // The private format ends at its NUL; whatever follows is not read.
    qsizetype end = bytes.indexOf('\0');
    QByteArray text = end < 0 ? bytes : bytes.left(end);
    if (text.trimmed().isEmpty())
        return false;
    FormulaNode* tree = ParseFormulaBuffer(text.constData(), static_cast<size_t>(text.size()));
    if (!tree)
        return false;
    SetFormulaScrap(tree);
    return true;
}

namespace {

// A name formula text spells out: a node kind's, a named symbol's, or a
// keyword of the text.
bool IsFormulaTextWord(const std::u16string& word)
{
    for (int32_t kind = kFirstTableKind; kind < kFirstTableKind + kNodeKindCount; ++kind) {
        const NodeKindEntry* entry = NodeKindEntryOf(kind);
        if (entry && entry->name && word == entry->name)
            return true;
    }
    for (const NamedSymbolEntry& symbol : NamedSymbolTable) {
        if (symbol.name && word == symbol.name)
            return true;
    }
    return word == u"vector" || word == u"matrix" || word == u"Infinity" || word == u"NaN";
}

// The text holds, outside quotes, a word of two or more letters and digits
// that formula text has no name for: it was typed, not written by Copy As
// Text.
bool HasWordOfKeys(const QString& text)
{
    const std::u16string units = text.toStdU16String();
    auto isLetter = [](char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (size_t i = 0; i < units.size();) {
        const char16_t c = units[i];
        if (c == '\'' || c == '"') {
            const size_t close = units.find(c, i + 1);
            i = close == std::u16string::npos ? units.size() : close + 1;
            continue;
        }
        if (!isLetter(c)) {
            ++i;
            continue;
        }
        // A number in scientific notation (2.5e-3) is typed, as its keys
        // make it: the grammar would read it as a plain number.
        const bool afterDigits = i > 0 && ((units[i - 1] >= '0' && units[i - 1] <= '9') || units[i - 1] == '.');
        if (afterDigits && ExponentLength(units.c_str() + i) > 0)
            return true;
        size_t end = i;
        while (end < units.size() && (isLetter(units[end]) || (units[end] >= '0' && units[end] <= '9')))
            ++end;
        if (end - i >= 2 && !IsFormulaTextWord(units.substr(i, end - i)))
            return true;
        i = end;
    }
    return false;
}

// Text from web pages and documents as a formula's keys: a space of any
// width (thin, no-break, ideographic) is a space, and the marks that show
// nothing (a soft hyphen, the zero-width characters) are left out.
QString PlainFormulaText(const QString& text)
{
    std::u32string plain;
    plain.reserve(static_cast<size_t>(text.size()));
    for (const char32_t c : text.toUcs4()) {
        if (c == 0x00AD || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF)
            continue;
        plain += QChar::category(c) == QChar::Separator_Space ? U' ' : static_cast<char32_t>(PlainCharacterOf(c));
    }
    return QString::fromUcs4(plain.data(), static_cast<qsizetype>(plain.size()));
}

bool HasEmptyBox(const FormulaNode* node)
{
    if (node->kind == KindPlaceholder)
        return true;
    if (node->kind == KindText || node->kind == KindNumber || node->kind == KindVariable)
        return false;
    for (uint32_t i = 0; i < node->childCount; ++i) {
        if (HasEmptyBox(node->children[i]))
            return true;
    }
    return false;
}

}  // namespace

bool FormulaScrapFromPlainText(const QString& text, EditorState* like, std::u16string* why)
{
    auto refuse = [why](const std::u16string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QString trimmed = PlainFormulaText(text).trimmed();
    const QByteArray bytes = trimmed.toUtf8();
    if (bytes.isEmpty() || bytes.size() > kLongestClipboardFormula)
        return false;
    if (trimmed.contains(u'\n') || trimmed.contains(u'\r'))
        return refuse(u"The text on the clipboard holds several lines: paste one formula at a time. Nothing was pasted.");
    // A command of typeset text (\frac, \alpha) is no key sequence of a
    // formula: it is named, not read as a name worth 1.
    if (const qsizetype slash = trimmed.indexOf(u'\\'); slash >= 0) {
        qsizetype end = slash + 1;
        while (end < trimmed.size() && trimmed.at(end).isLetter())
            ++end;
        return refuse(u"The text on the clipboard holds " + trimmed.mid(slash, end - slash).toStdU16String() +
                      u", which is not understood in a formula. Nothing was pasted.");
    }
    // Text as Copy As Text writes it reads back as it was written; a word
    // no formula text holds (ab, x2, alpha, arcsin) is read as keys.
    if (!HasWordOfKeys(trimmed)) {
        if (FormulaNode* tree = ParseFormulaBuffer(bytes.constData(), static_cast<size_t>(bytes.size()))) {
            SetFormulaScrap(tree);
            return true;
        }
    }
    TypedTextRefusals refused;
    FormulaNode* tree = FormulaOfTypedText(trimmed.toStdU32String(), like ? like->document : nullptr,
                                           like ? like->window : nullptr, refused);
    if (!refused.characters.empty()) {
        FreeTree(tree);
        std::u16string names;
        for (char32_t c : refused.characters)
            names += (names.empty() ? u"" : u", ") + CharacterWithCode(c);
        return refuse(u"The text on the clipboard holds " + names +
                      u", which no key types in a formula. Nothing was pasted.");
    }
    // A number cut short would be another number, rounded without a word.
    if (refused.numberCut) {
        FreeTree(tree);
        const std::string most = std::to_string(kTypedNumberUnits - 1);
        return refuse(u"The text on the clipboard holds a number longer than the " +
                      std::u16string(most.begin(), most.end()) +
                      u" characters a number in a formula keeps. Nothing was pasted.");
    }
    // Keys that leave an empty box were no formula (2*+)( is none).
    if (!tree || HasEmptyBox(tree)) {
        FreeTree(tree);
        return false;
    }
    SetFormulaScrap(tree);
    return true;
}

bool FormulaScrapFromMimeData(const QMimeData* data, EditorState* like, std::u16string* why)
{
    if (!data)
        return false;
    if (data->hasFormat(kFormulaMimeType))
        return FormulaScrapFromText(data->data(kFormulaMimeType));
    if (!MimeDataOffersText(data))
        return false;
    const QString text = MimeDataText(data);
    if (text.trimmed().isEmpty() && !data->hasText() && why) {
        *why = u"The web page text on the clipboard shows no characters to read as a formula. Nothing was pasted.";
        return false;
    }
    return FormulaScrapFromPlainText(text, like, why);
}

QImage RenderSelectionPicture(EditorState* state, int wrapWidth)
{
    if (!state || !state->current)
        return QImage();
    return DrawTree(CopyOfSelection(state), state, wrapWidth > 0 ? static_cast<float>(wrapWidth) : kNoWrapWidth);
}

QImage RenderFormulaPicture(EditorState* state)
{
    if (!state || !state->root)
        return QImage();
    return DrawTree(CopyTreeForEdit(state->root), state, kNoWrapWidth);
}

QImage RenderLinePicture(DocState* doc, int32_t index, int wrapWidth)
{
    if (!doc || index < 0 || index >= doc->Lines.count || !doc->Lines[index].formula)
        return QImage();
    EditorState* state = doc->Lines[index].formula;
    const QImage formula =
        DrawTree(CopyTreeForEdit(state->root), state, wrapWidth > 0 ? static_cast<float>(wrapWidth) : kNoWrapWidth);
    if (formula.isNull())
        return formula;
    constexpr int kMargin = 40;
    ShortRect bounds;
    SetShortRect(bounds, 0, 0, formula.height(), formula.width() + kMargin);
    OffscreenSurface* surface = NewOffscreenSurface(bounds);
    if (!surface)
        return QImage();
    QImage image;
    if (LockSurfacePixels(surface)) {
        QImage pixels(GetSurfaceBaseAddress(surface), formula.width() + kMargin, formula.height(),
                      GetSurfaceRowBytes(surface), QImage::Format_RGB32);
        pixels.fill(Qt::white);
        {
            // The swatch stands where the pane draws it, measured from the
            // picture's left edge, and centred on the picture's height: a
            // line that no pane laid out has no height of its own yet.
            PortSaver port(surface);
            if (AcquirePortDC()) {
                const int32_t centre = formula.height() / 2;
                doc->DrawLineSwatchIn(index, ShortRect{static_cast<int16_t>(centre - 8), 8,
                                                       static_cast<int16_t>(centre + 8), 24});
                ReleasePortDC();
            }
        }
        for (int y = 0; y < formula.height(); ++y)
            std::memcpy(pixels.scanLine(y) + 4 * kMargin, formula.constScanLine(y), 4 * static_cast<size_t>(formula.width()));
        image = pixels.copy();
        UnlockSurface(surface);
    }
    DisposeOffscreenSurface(surface);
    return image;
}

bool CopyFormulaToClipboard(EditorState* state)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard || !state || !state->current)
        return false;
    RunOn(state, kCopyCommand);
    QByteArray text = FormulaScrapText(true);
    if (text.isEmpty())
        return false;
    auto* data = new QMimeData;
    // NUL-terminated, as other readers of the format expect.
    data->setData(kFormulaMimeType, text + '\0');
    // Other programs paste the text Copy As Text writes.
    data->setText(QString::fromUtf8(FormulaScrapText(false)));
    PutFormulaPictureOnClipboard(state, data);
    clipboard->setMimeData(data);
    return true;
}

bool CopyFormulaAsText(EditorState* state)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard || !state || !state->current)
        return false;
    RunOn(state, kCopyCommand);
    QByteArray text = FormulaScrapText(false);
    if (text.isEmpty())
        return false;
    PutTextOnClipboard(text);
    return true;
}

void PutTextOnClipboard(const QByteArray& text)
{
    if (QClipboard* clipboard = Clipboard())
        clipboard->setText(QString::fromUtf8(text));
}

void PutFormulaPictureOnClipboard(EditorState* state, QMimeData* data)
{
    QImage picture = RenderSelectionPicture(state, 0);
    if (!picture.isNull())
        data->setImageData(picture);
}

bool PasteFormulaFromClipboard(EditorState* state)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard || !state || !state->current)
        return false;
    const QMimeData* data = clipboard->mimeData();
    if (!data || data->formats().isEmpty())
        return false;
    if (!data->hasFormat(kFormulaMimeType) && !MimeDataOffersText(data)) {
        // A picture is placed by Edit > Paste; anything else says why it is not.
        if (!data->hasImage())
            ShowMessageBox(u"The clipboard holds no text to read as a formula. Nothing was pasted.", u"Vellumor",
                           MessageBoxIcon::Information);
        return false;
    }
    // Text that is no formula pastes nothing: the scrap holds what was
    // copied before, which the user did not ask for.
    std::u16string why = u"The text on the clipboard cannot be read as a formula. Nothing was pasted.";
    if (!FormulaScrapFromMimeData(data, state, &why)) {
        ShowMessageBox(why, u"Vellumor", MessageBoxIcon::Information);
        return false;
    }
    RunOn(state, kPasteCommand);
    return true;
}

bool ClipboardCanPaste()
{
    QClipboard* clipboard = Clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && (data->hasFormat(kFormulaMimeType) || MimeDataOffersText(data));
}

bool ClipboardHasTableText()
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard)
        return false;
    QString text = clipboard->text();
    return text.contains(u'\t') || text.contains(u'\n') || text.contains(u'\r');
}

bool PasteClipboardIntoTable(DocState* doc)
{
    if (!doc->IsEditingTable() || doc->EditMode != EditTextOrCell || !ClipboardHasTableText())
        return false;
    const QString text = Clipboard()->text();
    // A computed column takes no text, and none goes into its cell either.
    doc->PasteTableText(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
    return true;
}
