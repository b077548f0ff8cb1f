/*
 * Tests how the open document is exported as RTF and as a web page, from single escaped characters
 * and HTML helpers up to whole files checked byte by byte. The fixture writes the given text to a
 * fresh temporary folder as doc.vlf and opens it through COndrelDoc, so each test starts from a
 * known document. The web-page writer is driven through a callback that receives each file's name
 * and bytes in order, and the callback's return value decides whether writing goes on. A fault
 * injector makes the nth write under a folder fail, so the full-disk test can fail every write in
 * turn. The last test reads an RTF file back through unrtf when that program is installed.
 */
#include "app/COndrelDoc.h"
#include "app/RtfExport.h"
#include "app/WebPageExport.h"
#include "document/DocState.h"
#include "formula/FormulaEngine.h"
#include "platform/CAVIFile.h"
#include "platform/MessageBox.h"
#include "support/FailingWrites.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each test gets its own temporary folder and its own COndrelDoc; TestApp() is called before
// anything else.
class DocumentExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // Because the value is static, InitFormulaEngine runs only in the first SetUp of the
        // process, and later tests reuse its stored result.
        static const bool engine = InitFormulaEngine();
        ASSERT_TRUE(engine);
        SetMessageBoxHook([](const std::u16string&, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
            return true;
        });
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }

    // The file is closed before OnOpenDocument, so the document reads all of the written text.
    void Open(const QByteArray& text)
    {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("doc.vlf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ASSERT_TRUE(doc.OnOpenDocument(path));
    }

    QTemporaryDir folder;
    COndrelDoc doc;
};

TEST(RtfTextTest, CharactersAreEscaped)
{
    const std::pair<char16_t, const char*> cases[] = {
        {u'a', "a"},      {u'\t', "\\tab "}, {u'\r', "\\par\r\n"}, {u'\\', "\\\\"},
        {u'{', "\\{"},    {u'}', "\\}"},     {u'\u00e9', "\\'e9"},   {u'\u00ff', "\\'ff"},
        // Beyond 8 bits the character itself, never its low byte.
        {u'\u4e2d', "\\u20013?"}, {u'\u2212', "\\u8722?"}, {u'\uffe9', "\\u-23?"},
    };
    for (const auto& [c, expected] : cases) {
        QByteArray out;
        WriteRtfChar(out, c);
        EXPECT_EQ(out, QByteArray(expected)) << static_cast<int>(c);
    }
}

// Faces are listed once, by first appearance; runs write a change of face,
// size or style before the character that has it.
TEST(RtfTextTest, TextBlocksBecomeStyledRuns)
{
    TestApp();
    QTextDocument first, second;
    QTextCursor a(&first);
    QTextCharFormat plain;
    // A pixel size of 16 shows up as \fs24 in the expected output; \fs counts half-points, so this
    // is 12 points.
    plain.setFontFamilies({QStringLiteral("Serif")});
    plain.setProperty(QTextFormat::FontPixelSize, 16);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    a.insertText(QStringLiteral("x{"), plain);
    a.insertText(QStringLiteral("y"), bold);
    QTextCursor b(&second);
    QTextCharFormat mono = plain;
    mono.setFontFamilies({QStringLiteral("Mono")});
    b.insertText(QStringLiteral("p"), mono);
    b.insertText(QStringLiteral("q"), plain);

    // The face map is shared by both documents. Serif is met first, in the first document, and
    // gets index 0; Mono gets index 1 even though the second document starts with it.
    RtfFontMap fonts;
    CollectRtfFonts(first, fonts);
    CollectRtfFonts(second, fonts);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts["Serif"].index, 0);
    EXPECT_EQ(fonts["Mono"].index, 1);

    QByteArray out;
    WriteRtfTextRuns(out, first, fonts);
    // The brace in "x{" is escaped inside the run, and \b comes just before "y", the first bold
    // character.
    EXPECT_EQ(out, QByteArray("\\f0 \\fs24 x\\{\\b y"));
    out.clear();
    WriteRtfTextRuns(out, second, fonts);
    // Each call begins with no face or size assumed, so \f1 \fs24 is written again. "q" changes
    // only the face back to Serif, so only \f0 is written for it.
    EXPECT_EQ(out, QByteArray("\\f1 \\fs24 p\\f0 q"));
}

TEST_F(DocumentExportTest, EquationsBecomePictureParagraphs)
{
    Open("Vellumor 4;\rExpr x^2;\rExpr y=sin(x);\r");
    const QByteArray rtf = DocumentRtfText(GetDocState(), nullptr);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi{\\fonttbl}{\\colortbl \\red0\\green0\\blue0;}{\\pard\\plain\\sb40\\sa120 "));
    EXPECT_TRUE(rtf.endsWith("\\par}\r\n}"));
    // Each of the two Expr lines becomes one picture paragraph.
    EXPECT_EQ(rtf.count("{\\pict\\pngblip\\picw"), 2);
    // The picture data is lowercase hexadecimal throughout.
    const qsizetype data = rtf.indexOf(' ', rtf.indexOf("\\pich")) + 1;
    const qsizetype end = rtf.indexOf('}', data);
    ASSERT_GT(end, data);
    for (char c : rtf.mid(data, end - data))
        ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
    // The first eight bytes of the picture data, written as hex, must match this fixed prefix.
    EXPECT_TRUE(rtf.mid(data, 16) == "89504e470d0a1a0a");

    const QString path = QDir(folder.path()).filePath(QStringLiteral("doc.rtf"));
    // Saving with format 2 must write exactly the bytes that DocumentRtfText returned.
    ASSERT_TRUE(doc.SaveToPath(path, 2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), rtf);
}

// The page's files in order, its images linked by name, the title escaped;
// a picture that cannot be written ends the export with nothing after it.
TEST_F(DocumentExportTest, TheWebPageWritesItsFilesInOrder)
{
    Open("Vellumor 4;\rExpr x^2;\rExpr y=sin(x);\r");
    std::vector<std::pair<QString, QByteArray>> files;
    // The collector keeps every file and returns true, so the writer goes on to the end.
    auto collect = [&](const QString& name, const QByteArray& bytes) {
        files.emplace_back(name, bytes);
        return true;
    };
    ASSERT_TRUE(WriteWebPageHtml(GetDocState(), nullptr, QStringLiteral("a<b - Vellumor"), collect));
    std::vector<QString> names;
    for (const auto& f : files)
        names.push_back(f.first);
    // Expected order: the formula pictures in line order, then the document copy, then the page,
    // then .htaccess.
    EXPECT_EQ(names, (std::vector<QString>{"formula1.png", "formula2.png", "graph.vlf", "index.html", ".htaccess"}));
    const QByteArray& page = files[3].second;
    // The title's "<" must appear as &lt;.
    EXPECT_TRUE(page.contains("<title>a&lt;b - Vellumor</title>"));
    EXPECT_TRUE(page.contains("<img src=\"formula2.png\""));
    EXPECT_TRUE(page.contains("alt=\"y=sin(x)\""));
    EXPECT_FALSE(page.contains("<hr />"));
    EXPECT_TRUE(page.endsWith("</body>\r\n</html>"));
    EXPECT_EQ(files[4].second, QByteArray("AddType application/x-vellumor vlf\n"));
    EXPECT_TRUE(files[2].second.startsWith("Vellumor"));
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(files[0].second, "PNG"));
    // White is transparent in formula pictures.
    EXPECT_TRUE(picture.hasAlphaChannel());

    files.clear();
    // Returning false for formula2.png makes the writer stop at once: two files are recorded and
    // the call returns false.
    auto failSecond = [&](const QString& name, const QByteArray& bytes) {
        files.emplace_back(name, bytes);
        return name != QStringLiteral("formula2.png");
    };
    EXPECT_FALSE(WriteWebPageHtml(GetDocState(), nullptr, QString(), failSecond));
    EXPECT_EQ(files.size(), 2u);
}

// Every export onto a disk that fills up at any of its writes leaves nothing
// behind (the web page is a folder that takes its name only when whole) and
// names the cause as a document save does; with room again it is written.
TEST_F(DocumentExportTest, ExportsOntoAFullDiskLeaveNothingAndSayWhy)
{
    Open("Vellumor 4;\rExpr x^2;\rExpr y=sin(x);\rTable\r\tx\t1\t2\r\ty\t3\t4\rEndOfTable;\r");
    std::vector<QString> shown;
    SetMessageBoxHook([&](const std::u16string& text, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
        shown.push_back(QString::fromStdU16String(text));
        return true;
    });
    // A separate temporary folder is used, so the emptiness check sees only what the export left
    // behind.
    QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    const QString page = QDir(disk.path()).filePath(QStringLiteral("page"));
    const QString rtf = QDir(disk.path()).filePath(QStringLiteral("doc.rtf"));
    const QString movie = QDir(disk.path()).filePath(QStringLiteral("movie.avi"));
    const struct {
        const char* what;
        std::function<bool()> write;
        QString made;
    } exports[] = {
        // Save As Web Page shows the cause the page's writer answers.
        {"web page",
         [&] {
             // WriteWebPage returns an empty string on success. Otherwise the lambda builds the
             // message itself, in the same form a document save uses.
             const QString cause = WriteWebPage(GetDocState(), nullptr, QString(), page);
             if (!cause.isEmpty())
                 shown.push_back(QStringLiteral("File could not be saved: ") + cause);
             return cause.isEmpty();
         },
         page},
        {"rtf", [&] { return doc.SaveToPath(rtf, 2); }, rtf},
        {"movie",
         [&] {
             // The hook picks FullFrames without asking, and it is removed again after the movie
             // is written.
             SetAviOptionsHook([](AviCompressor& choice) {
                 choice = AviCompressor::FullFrames;
                 return true;
             });
             // A 64 × 48 frame at 4 bytes per pixel is 12288 bytes, all set to 0x80. Frames 0, 5,
             // 10 and 15 are passed true as the last WriteFrame argument.
             DibHeader format = MakeDibHeader32(64, 48);
             format.biSizeImage = 64 * 48 * 4;
             const std::vector<uint8_t> frame(format.biSizeImage, 0x80);
             bool written = false;
             {
                 // The inner scope destroys the file object before QFile::exists checks the
                 // result.
                 CAVIFile file(movie.toStdString(), 30);
                 written = file.CreateStream(format);
                 for (int i = 0; i < 20 && written; ++i)
                     written = file.WriteFrame(format, frame.data(), i % 5 == 0);
                 file.Close();
             }
             SetAviOptionsHook(nullptr);
             return written && QFile::exists(movie);
         },
         movie},
    };
    // A disk that fills mid-write stores part of that write and refuses the rest.
    for (const auto& e : exports)
        for (const DiskFault fault : {DiskFault::Full, DiskFault::PartFull})
        for (int failing = 1;; ++failing) {
            SCOPED_TRACE(std::string(e.what) + (fault == DiskFault::Full ? " full" : " part full") +
                         " at write " + std::to_string(failing));
            shown.clear();
            FailWritesUnder(disk.path(), failing, fault);
            const bool written = e.write();
            // The count of watched writes is read before StopFailingWrites is called.
            const int writes = WatchedWrites();
            StopFailingWrites();
            // For example, an export of 5 writes with failing set to 6 never hits the fault and
            // must succeed. e.made is removed both as a folder and as a file, because the web page
            // makes a folder and the other exports make files.
            if (writes < failing) {
                // Every write came before the failing one: the export is whole.
                EXPECT_TRUE(written);
                EXPECT_TRUE(QFileInfo::exists(e.made));
                EXPECT_TRUE(shown.empty());
                QDir(e.made).removeRecursively();
                QFile::remove(e.made);
                break;
            }
            EXPECT_FALSE(written);
            // Hidden entries are listed too, so a leftover .htaccess or temporary file would still
            // fail the check.
            EXPECT_TRUE(QDir(disk.path())
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                            .isEmpty());
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], QStringLiteral("File could not be saved: the disk is full"));
        }
}

// Tables: header texts or header formula pictures, then the rows.
TEST_F(DocumentExportTest, TablesBecomeTabbedTextAndHtmlTables)
{
    // The table's first row is plain header text, and its second row has a formula header.
    Open("Vellumor 4;\rExpr x^2;\rExpr y;\rTable\r\tx\t1\t2\r\t=y_i=x_i^2\t\t\rEndOfTable;\r");
    const QByteArray rtf = DocumentRtfText(GetDocState(), nullptr);
    // The plain header "x" is followed by a tab and then the formula header's picture.
    EXPECT_TRUE(rtf.contains("{\\pard\\plain\\sb40\\sa120 x\\tab {\\pict\\pngblip"));
    EXPECT_TRUE(rtf.contains("1\t"));
    std::vector<QString> names;
    QByteArray page;
    ASSERT_TRUE(WriteWebPageHtml(GetDocState(), nullptr, QString(), [&](const QString& name, const QByteArray& bytes) {
        names.push_back(name);
        if (name == QStringLiteral("index.html"))
            page = bytes;
        return true;
    }));
    // After formula1.png and formula2.png, the table on the document's third line names its first
    // formula picture table3formula1.png.
    EXPECT_EQ(names[2], QStringLiteral("table3formula1.png"));
    EXPECT_TRUE(page.contains("<tr><th>x</th><th><img src=\"table3formula1.png\""));
    EXPECT_TRUE(page.contains("<tr><td>1</td><td>"));
}

// An equation's picture shows the line's colour swatch in its left margin
// and keeps white space after the formula's last letter.
TEST_F(DocumentExportTest, EquationPicturesCarryTheSwatchAndRoomOnTheRight)
{
    Open("Vellumor 4;\rExpr y=x;\rExpr y=2*x;\r");
    for (int32_t line : {0, 1}) {
        // x = 16 at half the height falls in the left margin where the line's swatch is drawn. The
        // right-most column must be white on every row.
        const QImage picture = WriteLineImage(GetDocState(), line);
        ASSERT_FALSE(picture.isNull());
        const int middle = picture.height() / 2;
        const QColor swatch = picture.pixelColor(16, middle);
        EXPECT_NE(swatch, QColor(Qt::white)) << line;
        for (int y = 0; y < picture.height(); ++y)
            ASSERT_EQ(picture.pixelColor(picture.width() - 1, y), QColor(Qt::white)) << line << " row " << y;
    }
}

// Cells beyond ASCII are escaped, so that an RTF reader shows them as typed.
TEST_F(DocumentExportTest, TableCellsReadBackThroughAnRtfReader)
{
    // One cell holds a letter within 8 bits. The other holds two characters beyond 8 bits,
    // followed by braces.
    Open("Vellumor 4;\rTable\r\tcity\tS\xC3\xA3o Paulo\t\xE6\x9D\xB1\xE4\xBA\xAC {x}\rEndOfTable;\r");
    const QByteArray rtf = DocumentRtfText(GetDocState(), nullptr);
    EXPECT_TRUE(rtf.contains("S\\'e3o Paulo\\par\r\n")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\u26481?\\u20140? \\{x\\}")) << rtf.constData();
    // Reading each byte as signed char makes any byte of 0x80 or more negative, so one high byte
    // fails the test.
    for (char c : rtf)
        ASSERT_GE(static_cast<signed char>(c), 0) << "RTF is 7-bit text";

    // The escaping checks above run before this point, so they still run on machines without
    // unrtf.
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (reader.isEmpty())
        GTEST_SKIP() << "no unrtf on this machine";
    const QString path = QDir(folder.path()).filePath(QStringLiteral("cities.rtf"));
    ASSERT_TRUE(doc.SaveToPath(path, 2));
    QProcess unrtf;
    // Its HTML output names every character it understood; its plain text
    // would be 8-bit.
    unrtf.start(reader, {QStringLiteral("--html"), path});
    ASSERT_TRUE(unrtf.waitForFinished(60000));
    QTextDocument page;
    // QTextDocument parses unrtf's HTML, so character entities come back as the characters
    // themselves before comparing.
    page.setHtml(QString::fromUtf8(unrtf.readAllStandardOutput()));
    const QString text = page.toPlainText();
    EXPECT_TRUE(text.contains(QString::fromUtf8("S\xC3\xA3o Paulo"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("\xE6\x9D\xB1\xE4\xBA\xAC {x}"))) << text.toStdString();
}

TEST(WebPageTextTest, EscapesSizesAndSequenceLengths)
{
    // A carriage return becomes <br />, while the double quote passes through unchanged.
    EXPECT_EQ(HtmlEscape("a&b<c>d\re\""), QByteArray("a&amp;b&lt;c&gt;d<br />e\""));
    // These pairs test the edges of each band: 10→1, 11–12→2, 13→3, 16–21→4, 22→5, 30–39→6, 40→7.
    const std::pair<int32_t, int32_t> sizes[] = {{10, 1}, {11, 2}, {12, 2}, {13, 3}, {16, 4},
                                                 {21, 4}, {22, 5}, {30, 6}, {39, 6}, {40, 7}};
    for (const auto& [points, size] : sizes)
        EXPECT_EQ(HtmlFontSize(points), size) << points;
    const struct {
        uint8_t lead;
        int32_t length;
        bool ok;
    } leads[] = {{0x00, 1, true},  {0x7F, 1, true},  {0x80, 1, false}, {0xC1, 1, false}, {0xC2, 2, true},
                 {0xDF, 2, true},  {0xE0, 3, true},  {0xEF, 3, true},  {0xF0, 4, true},  {0xF4, 4, true},
                 {0xF5, 1, false}, {0xFF, 1, false}};
    for (const auto& l : leads) {
        int32_t length = 0;
        EXPECT_EQ(Utf8SequenceLength(l.lead, &length), l.ok) << int(l.lead);
        EXPECT_EQ(length, l.length) << int(l.lead);
    }
}

}  // namespace
