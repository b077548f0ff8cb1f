/*
 * Builds the document's RTF in memory and writes it out in one piece. A first pass over the text
 * lines gathers their font faces into a map that numbers them in the order met. The font table is
 * written in that order, and the runs refer to faces by those numbers. Each document line then
 * becomes its own group holding a paragraph, with equations and the graph pane embedded as
 * hex-encoded PNG pictures. Small writers escape characters, integers and bytes for every part.
 */
#include "app/RtfExport.h"

#include "app/CGraphView.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "editor/TextBlock.h"
#include "editor/TextBlocks.h"
#include "editor/FormulaClipboard.h"
#include "editor/TextBlockFormats.h"
#include "platform/SaveFileCommit.h"

#include <QBuffer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// One character's style as RTF sees it.
struct RunStyle {
    std::string face;
    int32_t size = 0;
    bool bold = false, italic = false, underline = false;
};

// Visits every character of the box but its final paragraph end, with its
// format.
template <typename Visit>
void ForEachCharacter(const QTextDocument& box, Visit visit)
{
    // Blocks, then each block's fragments, then each UTF-16 unit; a character outside the BMP
    // arrives as two surrogate units.
    for (QTextBlock block = box.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString text = fragment.text();
            for (QChar c : text)
                visit(c.unicode(), fragment.charFormat());
        }
        // Paragraph ends between blocks are characters of the text too.
        if (block.next().isValid())
            visit(u'\r', block.charFormat());
    }
}

RunStyle StyleOf(const QTextCharFormat& f, const QTextDocument& box)
{
    RunStyle s;
    s.face = EffectiveFace(f, box.defaultFont()).toStdString();
    // RTF sizes are half points; the boxes size their text in pixels of
    // 1/96 inch.
    s.size = static_cast<int32_t>(std::lround(EffectivePixelSize(f, box.defaultFont()) * 1.5));
    // Any weight from DemiBold up is written as bold.
    s.bold = f.fontWeight() >= QFont::DemiBold;
    s.italic = f.fontItalic();
    s.underline = f.fontUnderline();
    return s;
}

}  // namespace

void WriteRtfChar(QByteArray& out, uint16_t c)
{
    // Characters that RTF reads as syntax or layout become control words; the trailing space ends
    // the word and is not printed.
    switch (c) {
    case '\t': out += "\\tab "; return;
    // The CR LF after \par only breaks the file's lines; RTF readers ignore it.
    case '\r': out += "\\par\r\n"; return;
    case '\\': out += "\\\\"; return;
    case '{': out += "\\{"; return;
    case '}': out += "\\}"; return;
    default: break;
    }
    if (c >= 128) {
        // Beyond the 8-bit range the character itself, with a question
        // mark for readers that do not know it.
        if (c > 0xFF) {
            out += "\\u";
            WriteRtfInt(out, static_cast<int16_t>(c));
            out += '?';
            return;
        }
        // From 128 to 255 a hex byte escape: U+00E9 writes \'e9.
        out += "\\'";
        WriteRtfHexByte(out, static_cast<uint8_t>(c));
        return;
    }
    out += static_cast<char>(c);
}

void WriteRtfWideText(QByteArray& out, const char16_t* text, int64_t length)
{
    for (int64_t i = 0; text && i < length; ++i)
        WriteRtfChar(out, text[i]);
}

void WriteRtfHexByte(QByteArray& out, uint8_t b)
{
    static const char kDigits[] = "0123456789abcdef";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
}

void WriteRtfInt(QByteArray& out, int64_t n)
{
    out += QByteArray::number(static_cast<qlonglong>(n));
}

QByteArray PngOfImage(const QImage& image, bool whiteTransparent)
{
    // A null image gives an empty array, as does a failed encode below.
    if (image.isNull())
        return {};
    QImage source = image;
    if (whiteTransparent) {
        source = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < source.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(source.scanLine(y));
            for (int x = 0; x < source.width(); ++x) {
                // Only the colour bits are compared, so white of any alpha becomes fully
                // transparent black (0).
                if ((row[x] & 0xFFFFFF) == 0xFFFFFF)
                    row[x] = 0;
            }
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !source.save(&buffer, "PNG"))
        return {};
    return png;
}

void WriteRtfPicture(QByteArray& out, const QImage& picture)
{
    const QByteArray png = PngOfImage(picture, false);
    if (png.isEmpty())
        return;
    // picw and pich carry the size in pixels; the PNG bytes follow as hex.
    out += "{\\pict\\pngblip\\picw";
    WriteRtfInt(out, picture.width());
    out += "\\pich";
    WriteRtfInt(out, picture.height());
    out += ' ';
    // Two hex digits per PNG byte, reserved at once so the loop does not grow the array step by
    // step.
    out.reserve(out.size() + 2 * png.size() + 1);
    for (char b : png)
        WriteRtfHexByte(out, static_cast<uint8_t>(b));
    out += '}';
}

QImage WebPageEquationImage(DocState* doc, int32_t line)
{
    return RenderLinePicture(doc, line, 0);
}

QImage WriteLineImage(DocState* doc, int32_t line)
{
    return WebPageEquationImage(doc, line);
}

std::u16string ShownLineValue(DocState* doc, int32_t line)
{
    char16_t text[kResultTextUnits];
    // A null document, a line out of range or no shown result all give an empty value.
    if (!doc || line < 0 || line >= doc->Lines.count || !ShownResultText(doc, doc->Lines[line], text))
        return {};
    return text;
}

QImage WebPageLineImage(EditorState* state)
{
    return RenderFormulaPicture(state);
}

QImage WebPageGraphImage(CGraphView* graphView, int which)
{
    // No graph view gives a null image, which WriteRtfPicture then skips.
    if (!graphView)
        return QImage();
    PictureHandle picture = graphView->MakeDIB(which);
    QImage image = PictureToImage(picture);
    FreeGlobalHandle(picture);
    return image;
}

void AddRtfFont(const std::string& face, RtfFontMap& fonts, uint8_t charset)
{
    // The index is the count of faces already held, so indices run 0, 1, 2 without gaps; emplace
    // leaves a face already present with its first index.
    const int32_t index = static_cast<int32_t>(fonts.size());
    fonts.emplace(face, RtfFont{index, charset});
}

void CollectRtfFonts(const QTextDocument& box, RtfFontMap& fonts)
{
    std::string previous;
    bool first = true;
    ForEachCharacter(box, [&](char16_t, const QTextCharFormat& format) {
        const std::string face = StyleOf(format, box).face;
        // Only a change of face tries an insert; a face met again later is still kept once by
        // AddRtfFont.
        if (first || face != previous)
            AddRtfFont(face, fonts, 0);
        first = false;
        previous = face;
    });
}

void WriteRtfTextRuns(QByteArray& out, const QTextDocument& box, const RtfFontMap& fonts)
{
    // A fresh style has an empty face, size 0 and no emphasis, so the first character writes \f
    // and \fs and turns on any emphasis it has.
    RunStyle current;
    ForEachCharacter(box, [&](char16_t c, const QTextCharFormat& format) {
        const RunStyle s = StyleOf(format, box);
        if (s.face != current.face) {
            const auto it = fonts.find(s.face);
            out += "\\f";
            // A face absent from the map falls back to font 0.
            WriteRtfInt(out, it != fonts.end() ? it->second.index : 0);
            out += ' ';
        }
        if (s.size != current.size) {
            out += "\\fs";
            WriteRtfInt(out, s.size);
            out += ' ';
        }
        if (s.bold != current.bold)
            out += s.bold ? "\\b " : "\\b0 ";
        if (s.italic != current.italic)
            out += s.italic ? "\\i " : "\\i0 ";
        if (s.underline != current.underline)
            out += s.underline ? "\\ul " : "\\ul0 ";
        WriteRtfChar(out, c);
        current = s;
    });
}

void WriteRtfTable(QByteArray& out, DocState* doc, int32_t line)
{
    const DocLine* table = &doc->Lines[line];
    // The header row: each column's header is a formula picture or its text, and every header, the
    // last too, is followed by a tab.
    const int32_t columns = GetTableColumnCount(table);
    for (int32_t c = 0; c < columns; ++c) {
        const char16_t* header = nullptr;
        if (EditorState* formula = GetTableColumnHeader(table, c, &header))
            WriteRtfPicture(out, WebPageLineImage(formula));
        else if (header)
            WriteRtfWideText(out, header, std::char_traits<char16_t>::length(header));
        WriteRtfChar(out, '\t');
    }
    WriteRtfChar(out, '\r');
    // The rows cell by cell between plain tabs, escaped as the headers are: raw
    // UTF-8 bytes would read as one Latin character each ("SÃ£o Paulo").
    const int32_t rows = GetTableRowCount(table);
    // Data rows start at 1, so row 0 is not written by this loop; a tab goes between cells, none
    // after the last.
    for (int32_t r = 1; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            if (c > 0)
                out += '\t';
            if (const char16_t* cell = GetTableCellText(table, r, c))
                WriteRtfWideText(out, cell, std::char_traits<char16_t>::length(cell));
        }
        WriteRtfChar(out, '\r');
    }
    // A further paragraph end leaves an empty paragraph after the table.
    WriteRtfChar(out, '\r');
}

QByteArray DocumentRtfText(DocState* doc, CGraphView* graphView)
{
    RtfFontMap fonts;
    // First pass over the text lines, so the font table precedes every run that refers to it.
    for (int32_t i = 0; i < doc->Lines.count; ++i) {
        if (doc->Lines[i].kind == DocLineText && doc->Lines[i].textBox)
            CollectRtfFonts(*BorrowedBlockText(doc->Lines[i].textBox).get(), fonts);
    }
    QByteArray out = "{\\rtf1\\ansi{\\fonttbl";
    // The map is ordered by face bytes; placing each face at its number writes the table in the
    // order the faces were met.
    std::vector<const std::pair<const std::string, RtfFont>*> byIndex(fonts.size());
    for (const auto& entry : fonts)
        byIndex[entry.second.index] = &entry;
    for (const auto* entry : byIndex) {
        out += "{\\f";
        WriteRtfInt(out, entry->second.index);
        out += "\\fcharset";
        WriteRtfInt(out, entry->second.charset);
        out += "\\fnil ";
        out += QByteArray::fromStdString(entry->first);
        out += ";}";
    }
    out += "}{\\colortbl \\red0\\green0\\blue0;}";
    for (int32_t i = 0; i < doc->Lines.count; ++i) {
        // Each line is its own group: \pard and \plain reset the style, with 40 twips (2 points)
        // before and 120 (6 points) after.
        out += "{\\pard\\plain\\sb40\\sa120 ";
        switch (doc->Lines[i].kind) {
        case DocLineEquation: {
            WriteRtfPicture(out, WriteLineImage(doc, i));
            // The value beside the formula, as the window shows it.
            const std::u16string value = ShownLineValue(doc, i);
            if (!value.empty()) {
                WriteRtfChar(out, '\t');
                WriteRtfWideText(out, value.data(), static_cast<int64_t>(value.size()));
            }
            break;
        }
        case DocLineText:
            if (doc->Lines[i].textBox)
                WriteRtfTextRuns(out, *BorrowedBlockText(doc->Lines[i].textBox).get(), fonts);
            break;
        case DocLineTable: WriteRtfTable(out, doc, i); break;
        default: break;
        }
        // Closes the line's paragraph and group; a line of another kind still leaves an empty
        // paragraph.
        out += "\\par}\r\n";
    }
    if (doc->IsGraphPaneShown()) {
        out += "{\\pard\\plain\\qc\\sb40\\sa120 ";
        // 2 asks for both views of the graph pane.
        WriteRtfPicture(out, WebPageGraphImage(graphView, 2));
        out += "\\par}\r\n";
    }
    out += '}';
    return out;
}

QString WriteDocumentRtf(DocState* doc, CGraphView* graphView, const QString& path)
{
    return SaveWholeFile(path, DocumentRtfText(doc, graphView));
}
