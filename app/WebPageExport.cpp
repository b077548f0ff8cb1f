/*
 * Turns the open document into a folder holding a web page. SaveAsWebPage picks a folder name, and
 * WriteWebPage builds that folder under a hidden partial name and renames it into place.
 * WriteWebPageHtml walks the document's lines in order, appending XHTML to one in-memory buffer.
 * Each picture and the document text go out through the writer as soon as they are made, and
 * index.html and .htaccess go last, so the first failing writer call stops the walk and the
 * partial folder is removed. Text boxes become font runs, equations and formula headers become PNG
 * images, and tables become HTML tables of escaped text.
 */
#include "app/WebPageExport.h"

#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "app/RtfExport.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "document/DocumentWriter.h"
#include "editor/TextBlock.h"
#include "editor/TextBlocks.h"
#include "editor/TextBlockFormats.h"
#include "formula/EditorState.h"
#include "formula/LinearFormulaText.h"
#include "platform/MessageBox.h"
#include "platform/SaveFileCommit.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>

#include <string>

namespace {

QByteArray Crlf(const char* text)
{
    // Appends CR LF to a literal line of markup, e.g. Crlf("</p>") gives the four bytes of "</p>"
    // followed by CR and LF.
    return QByteArray(text) + "\r\n";
}

QByteArray LinearText(EditorState* state)
{
    // A missing state or root yields empty bytes, so WriteHtmlImage frames the picture and, with
    // no alt text given, writes no alt attribute.
    if (!state || !state->root)
        return {};
    char* text = FormulaToText(state->root, false);
    QByteArray bytes(text ? text : "");
    // The text from FormulaToText is released with BudgetFree once copied into the byte array; a
    // null result gives empty bytes.
    BudgetFree(text);
    return bytes;
}

// The maker's address in the closing paragraph.
constexpr char kMakerAddress[] = "https://www.kestrane.com/";

}  // namespace

// Continuation bytes 0x80 to 0xBF and the leads 0xC0, 0xC1 and 0xF5 to 0xFF fall to 1 and false;
// e.g. 0x41 gives 1 and true, 0xE2 gives 3 and true, 0xC1 gives 1 and false.
bool Utf8SequenceLength(uint8_t lead, int32_t* length)
{
    *length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                               : lead >= 0xF0 && lead <= 0xF4                      ? 4
                                                                                                   : 1;
    return lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4);
}

int32_t HtmlFontSize(int32_t points)
{
    // Each threshold reached adds one to size 1: 10 points gives 1, 12 gives 2, 30 gives 6, and
    // anything from 40 up gives 7.
    static const int32_t kFrom[] = {11, 13, 16, 22, 30, 40};
    int32_t size = 1;
    for (int32_t from : kFrom)
        size += points >= from ? 1 : 0;
    return size;
}

QByteArray HtmlEscape(const QByteArray& text)
{
    QByteArray out;
    // Works byte by byte on UTF-8. The four bytes it replaces are ASCII, and UTF-8 never uses
    // ASCII values inside a multibyte sequence, so other characters pass through intact.
    for (char c : text) {
        switch (c) {
        case '\r': out += "<br />"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

void WriteHtmlText(QByteArray& out, const QByteArray& bytes)
{
    out += HtmlEscape(bytes);
}

void WriteHtmlWideText(QByteArray& out, const char16_t* text, int64_t length)
{
    // A null pointer writes nothing; the length counts UTF-16 code units, which are converted to
    // UTF-8 before escaping.
    if (text)
        WriteHtmlText(out, QString::fromUtf16(text, static_cast<qsizetype>(length)).toUtf8());
}

bool WriteHtmlImage(QByteArray& out, const QImage& picture, const QString& name, const QByteArray& altText,
                    const QByteArray& formulaText, const QByteArray& title, bool whiteTransparent,
                    const WebPageWriter& writer)
{
    // The PNG is written before any markup is appended, so on failure out is left unchanged.
    const QByteArray png = PngOfImage(picture, whiteTransparent);
    if (png.isEmpty() || !writer(name, png))
        return false;
    out += "<img src=\"" + name.toUtf8() + "\" width=\"" + QByteArray::number(picture.width()) + "\" height=\"" +
           QByteArray::number(picture.height()) + "\"";
    // Pictures of formulas blend into the page; others are framed.
    if (formulaText.isEmpty())
        out += " border=\"1\"";
    // The formula's linear text takes precedence over altText when both are given.
    if (!altText.isEmpty() || !formulaText.isEmpty()) {
        out += " alt=\"";
        // The alt text sits inside quotes: a quote of the formula's text must
        // not end it.
        QByteArray alt = formulaText.isEmpty() ? altText : formulaText;
        WriteHtmlText(out, alt.replace('"', "&quot;"));
        out += '"';
    }
    if (!title.isEmpty())
        out += " title=\"" + title + "\"";
    out += " />";
    return true;
}

void WriteHtmlTextBlock(QByteArray& out, const QTextDocument& box)
{
    out += "<p align=\"left\">";
    // Collects consecutive fragments with the same face, size, bold, italic and underline, so each
    // change of format opens one font element and alike neighbours share it.
    struct Run {
        QByteArray face;
        int32_t size = 0;
        bool bold = false, italic = false, underline = false;
        QByteArray text;
    } run;
    auto flush = [&] {
        // A run with an empty face emits nothing and its text is dropped; the closing tags come in
        // reverse order so they nest.
        if (!run.face.isEmpty()) {
            out += "<font face=\"" + run.face + "\" size=\"" + QByteArray::number(run.size) + "\">";
            out += run.bold ? "<b>" : "";
            out += run.italic ? "<i>" : "";
            out += run.underline ? "<u>" : "";
            WriteHtmlText(out, run.text);
            out += run.underline ? "</u>" : "";
            out += run.italic ? "</i>" : "";
            out += run.bold ? "</b>" : "";
            out += "</font>";
        }
        run.text.clear();
    };
    // Blocks are joined by a CR, which HtmlEscape turns into <br />. A run continues across a
    // block boundary when the formats match, and no CR follows the last block.
    for (QTextBlock block = box.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            const QByteArray face = EffectiveFace(f, box.defaultFont()).toUtf8();
            // Whole points of text sized in pixels of 1/96 inch.
            const int32_t size = HtmlFontSize(EffectivePixelSize(f, box.defaultFont()) * 3 / 4);
            // DemiBold and heavier count as bold.
            const bool bold = f.fontWeight() >= QFont::DemiBold;
            if (face != run.face || size != run.size || bold != run.bold || f.fontItalic() != run.italic ||
                f.fontUnderline() != run.underline) {
                flush();
                run.face = face;
                run.size = size;
                run.bold = bold;
                run.italic = f.fontItalic();
                run.underline = f.fontUnderline();
            }
            run.text += fragment.text().toUtf8();
        }
        if (block.next().isValid())
            run.text += '\r';
    }
    // The last run is emitted only here, after the loop.
    flush();
    out += Crlf("</p>");
}

bool WriteWebPageHtml(DocState* doc, CGraphView* graphView, const QString& title, const WebPageWriter& writer)
{
    QByteArray out;
    out += Crlf("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">");
    out += Crlf("<html xmlns=\"http://www.w3.org/1999/xhtml\">");
    out += Crlf("<head>");
    out += Crlf("<meta name=\"GENERATOR\" content=\"Vellumor\" />");
    out += Crlf("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />");
    // At most 255 bytes of the title, cut between characters.
    QString shortTitle = title;
    // Chops one UTF-16 unit at a time until the UTF-8 form fits; 300 ASCII characters become 255,
    // and 100 three-byte characters become 85.
    while (shortTitle.toUtf8().size() > 255)
        shortTitle.chop(1);
    out += "<title>" + HtmlEscape(shortTitle.toUtf8()) + "</title>";
    out += Crlf("");
    out += Crlf("</head>");
    out += Crlf("");
    out += "<body bgcolor=\"#FFFFFF\">";
    out += Crlf("");
    for (int32_t i = 0; i < doc->Lines.count; ++i) {
        DocLine& line = doc->Lines[i];
        switch (line.kind) {
        case DocLineEquation:
            out += "<p align=\"left\">";
            // Picture names count lines from one, so the equation at index 4 becomes formula5.png;
            // white is made transparent.
            if (!WriteHtmlImage(out, WebPageEquationImage(doc, i), QStringLiteral("formula%1.png").arg(i + 1), {},
                                LinearText(line.formula), {}, true, writer))
                return false;
            // The line's shown value, if any, follows the picture after two no-break spaces.
            if (const std::u16string value = ShownLineValue(doc, i); !value.empty()) {
                out += "&#160;&#160;";
                WriteHtmlWideText(out, value.data(), static_cast<int64_t>(value.size()));
            }
            out += Crlf("</p>");
            break;
        case DocLineText:
            if (line.textBox)
                WriteHtmlTextBlock(out, *BorrowedBlockText(line.textBox).get());
            break;
        case DocLineTable: {
            out += Crlf("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">");
            out += "<tr>";
            const int32_t columns = GetTableColumnCount(&line);
            for (int32_t c = 0; c < columns; ++c) {
                out += "<th>";
                const char16_t* header = nullptr;
                // A formula header takes precedence over a text header. Its picture name counts
                // the line from one and the column from zero, e.g. line index 2, column 0 gives
                // table3formula0.png.
                if (EditorState* formula = GetTableColumnHeader(&line, c, &header)) {
                    if (!WriteHtmlImage(out, WebPageLineImage(formula), QStringLiteral("table%1formula%2.png").arg(i + 1).arg(c),
                                        {}, LinearText(formula), {}, true, writer))
                        return false;
                } else if (header) {
                    WriteHtmlWideText(out, header, std::char_traits<char16_t>::length(header));
                }
                out += "</th>";
            }
            out += Crlf("</tr>");
            // Body rows are read from row 1 on, each with the header's column count; a null cell
            // stays empty.
            for (int32_t r = 1; r < GetTableRowCount(&line); ++r) {
                out += "<tr>";
                for (int32_t c = 0; c < columns; ++c) {
                    out += "<td>";
                    if (const char16_t* cell = GetTableCellText(&line, r, c))
                        WriteHtmlWideText(out, cell, std::char_traits<char16_t>::length(cell));
                    out += "</td>";
                }
                out += Crlf("</tr>");
            }
            out += Crlf("</table>");
            break;
        }
        default: break;
        }
    }
    int32_t length = 0;
    // graph.vlf is written whether or not the graph pane is shown, since the closing paragraph
    // links to it either way; a null text fails the page.
    char* text = WriteDocumentText(doc, &length);
    const bool written = text && writer(QStringLiteral("graph.vlf"), QByteArray(text, length));
    BudgetFree(text);
    if (!written)
        return false;
    if (doc->IsGraphPaneShown()) {
        out += Crlf("<hr />");
        out += Crlf("<p align=\"center\">");
        out += "<a href=\"graph.vlf\" type=\"application/x-vellumor\">";
        // Unlike the formula pictures, the graph keeps white opaque and, having no formula text,
        // gets a border and the given alt text.
        if (!WriteHtmlImage(out, WebPageGraphImage(graphView, 2), QStringLiteral("graph.png"), "Graph of the formula",
                            {}, "Click this graph to open a live version in Vellumor", false, writer))
            return false;
        out += Crlf("</a>");
        out += Crlf("</p>");
    }
    out += "<p align=\"center\">This file was created by Vellumor 4.0.<br />Visit <a href=\"";
    out += kMakerAddress;
    out += "\">Kestrane</a> to download the helper application to view and edit <a href=\"graph.vlf\" "
           "type=\"application/x-vellumor\">these equations</a> live.</p>";
    out += Crlf("");
    out += Crlf("</body>");
    out += "</html>";
    // The && stops at the first failure, so .htaccess is written only after index.html.
    return writer(QStringLiteral("index.html"), out) &&
           writer(QStringLiteral(".htaccess"), "AddType application/x-vellumor vlf\n");
}

bool WebPageFileWriter(const QString& name, const QByteArray& bytes, const QString& folder, QString* cause)
{
    *cause = SaveWholeFile(QDir(folder).filePath(name), bytes);
    return cause->isEmpty();
}

QString WriteWebPage(DocState* doc, CGraphView* graphView, const QString& title, const QString& folder)
{
    // The files go into a new folder beside the page's, which takes the
    // page's name only once the page is whole: a failure leaves nothing.
    const QFileInfo target(folder);
    const QDir parent = target.absoluteDir();
    QString partial;
    // Tries .Name.partial0 to .Name.partial99 beside the target. mkdir fails on an existing name,
    // so /docs/Notes with .Notes.partial0 present gets /docs/.Notes.partial1.
    for (int i = 0; i < 100 && partial.isEmpty(); ++i) {
        const QString name = QStringLiteral(".%1.partial%2").arg(target.fileName()).arg(i);
        if (parent.mkdir(name))
            partial = parent.filePath(name);
    }
    if (partial.isEmpty())
        return QStringLiteral("the folder could not be made in %1").arg(QDir::toNativeSeparators(parent.path()));
    QString cause;
    // cause holds the reason from the last writer call; WriteWebPageHtml stops at the first false,
    // so that call is the one that failed.
    const bool whole = WriteWebPageHtml(doc, graphView, title, [&](const QString& name, const QByteArray& bytes) {
        return WebPageFileWriter(name, bytes, partial, &cause);
    });
    // A failed rename is reported as the target existing when it now exists, and otherwise as a
    // rename failure.
    if (whole && !QDir().rename(partial, target.absoluteFilePath()))
        cause = QFileInfo::exists(folder) ? QStringLiteral("%1 already exists").arg(QDir::toNativeSeparators(folder))
                                          : QStringLiteral("the folder could not be renamed");
    else if (!whole && cause.isEmpty())
        cause = QStringLiteral("a picture of the page could not be made");
    // Any failure, the rename included, deletes the partial folder and everything in it.
    if (!cause.isEmpty())
        QDir(partial).removeRecursively();
    return cause;
}

void SaveAsWebPage()
{
    COndrelApp* app = GetApp();
    // With no application or no document, nothing is done.
    if (!app || !app->Document())
        return;
    const QString chosen = ChooseDocumentFile(true, QStringLiteral("HTML files (*.html *.htm)"),
                                              ProposedSaveName(app->Document()->PathName(), QStringLiteral(".html")),
                                              QStringLiteral("Save As Web Page"));
    if (chosen.isEmpty())
        return;
    // The page is a folder of files: "Name.html" names the folder "Name",
    // which holds the page as index.html.
    QString folder = chosen;
    // Only the first matching ending is removed, ignoring case: Report.HTML gives Report and
    // a.htm.html gives a.htm, while a name that is only the ending is kept whole.
    for (const QLatin1String ending : {QLatin1String(".html"), QLatin1String(".htm")}) {
        if (folder.endsWith(ending, Qt::CaseInsensitive) && folder.size() > ending.size()) {
            folder.chop(ending.size());
            break;
        }
    }
    // The page never mixes with what a folder of that name already holds.
    if (QFileInfo::exists(folder)) {
        ShowMessageBox(QStringLiteral("%1 already exists. Choose a new name for the web page's folder.")
                           .arg(QDir::toNativeSeparators(folder))
                           .toStdU16String(),
                       u"Vellumor", MessageBoxIcon::Warning);
        return;
    }
    // The window title without Qt's [*] placeholder for the modified marker, or empty when there
    // is no main frame.
    const QString title = app->MainFrame() ? app->MainFrame()->windowTitle().remove(QStringLiteral("[*]")) : QString();
    const QString failure = WriteWebPage(GetDocState(), app->Document()->graphView, title, folder);
    if (!failure.isEmpty())
        ShowMessageBox(QStringLiteral("File could not be saved: %1").arg(failure).toStdU16String(), u"Vellumor",
                       MessageBoxIcon::Error);
}
