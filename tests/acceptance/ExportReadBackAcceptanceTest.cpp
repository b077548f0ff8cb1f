// A document saved as rich text and as a web page, both through the File
// menu, read back as a reader of those formats shows them: every line in
// its order, each formula as a picture of what the pane shows, the value
// the window shows beside a line, the words of a text block, every table
// cell in its place, the last one too, and the graph as a picture of what
// the window shows.
#include "support/FileDialogAnswer.h"
#include "support/InkMatch.h"
#include "support/MainWindowDriver.h"

#include "document/DocLine.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "editor/TextBlock.h"
#include "editor/EditorStateLife.h"
#include "formula/EditorState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Three formula lines, two with a value, and a table of two columns typed
// cell by cell; then a text block put in after the first line.
const char kKeys[] = "y=x^2{C-RET}5*11{C-RET}2^10{R}-1{CS-t}a\n1\n2\n3>b\n1\n4\n9|";
const char kWords[] = "Squares below";

// The document's lines as typed, and what a reader must find of each, in
// order: a formula's picture and the value the window shows beside it, the
// words of a text block, the cells of a table row by row.
struct TypedLine {
    int kind;
    std::vector<std::string> texts;
};
const TypedLine kLines[] = {
    {DocLineEquation, {}},
    {DocLineText, {"Squares below"}},
    {DocLineEquation, {"= " + std::to_string(5 * 11)}},
    {DocLineEquation, {"= " + std::to_string((1 << 10) - 1)}},
    {DocLineTable, {"a", "b", "1", "1", "2", "4", "3", "9"}},
};

// A page as a reader lays it out: its text, with U+FFFC where a picture
// stands, and the pictures in their order.
struct ReadPage {
    QString text;
    std::vector<QImage> pictures;
};

ReadPage ReadHtml(const QString& html, const QString& pictureFolder)
{
    QTextDocument document;
    document.setHtml(html);
    ReadPage page{document.toPlainText(), {}};
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i)
                    page.pictures.push_back(
                        QImage(QDir(pictureFolder).filePath(it.fragment().charFormat().toImageFormat().name())));
    return page;
}

class ExportReadBack : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(window.Start());
        window.TypeEquation(QString::fromUtf8(kKeys));
        // The table's keys end in the first line; the text block goes in
        // after it.
        ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Text"), QStringLiteral("New Text Block")));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(kWords));
        window.TypeEquation(QStringLiteral("{RET}"));
        ASSERT_TRUE(window.WaitForGraphs());
        DocState* doc = window.Doc();
        ASSERT_EQ(doc->Lines.count, static_cast<int32_t>(std::size(kLines)));
        for (int32_t i = 0; i < doc->Lines.count; ++i) {
            ASSERT_EQ(doc->Lines[i].kind, kLines[i].kind) << "line " << i;
            if (kLines[i].kind == DocLineEquation && !kLines[i].texts.empty()) {
                ASSERT_TRUE(window.RunUntil([&] { return ShownValue(i) == QString::fromStdString(kLines[i].texts[0]); }))
                    << "line " << i << " shows " << ShownValue(i).toStdString();
            }
        }
        // The caret goes into the text block, out of the formulas' way.
        QTest::mouseClick(doc->Lines[1].textBox->box->viewport(), Qt::LeftButton);
        window.Pass();
        pane = window.EquationWindow()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        MainWindowDriver::Keep(pane, QStringLiteral("export-pane"));
    }

    QString ShownValue(int32_t line)
    {
        char16_t text[kResultTextUnits];
        DocState* doc = window.Doc();
        return ShownResultText(doc, doc->Lines[line], text) ? QString::fromStdU16String(text) : QString();
    }

    // Every line in order: a formula's picture, the pane's picture of that
    // formula, then its value before the next picture; the words and cells
    // each after what came before; then the graph's picture.
    void ExpectEveryLine(const ReadPage& page, const char* what)
    {
        SCOPED_TRACE(what);
        DocState* doc = window.Doc();
        qsizetype at = 0;
        size_t picture = 0;
        const QChar mark(0xFFFC);
        for (int32_t i = 0; i < doc->Lines.count; ++i) {
            const TypedLine& line = kLines[i];
            qsizetype end = page.text.size();
            if (line.kind == DocLineEquation) {
                const qsizetype found = page.text.indexOf(mark, at);
                ASSERT_GE(found, 0) << "no picture for line " << i << " after place " << at << " in\n"
                                    << page.text.toStdString();
                ASSERT_LT(picture, page.pictures.size());
                ExpectPaneFormula(page.pictures[picture], i);
                ++picture;
                at = found + 1;
                // A value stands beside its own formula, before the next.
                const qsizetype next = page.text.indexOf(mark, at);
                end = next < 0 ? end : next;
            }
            for (const std::string& text : line.texts) {
                const qsizetype found = page.text.indexOf(QString::fromStdString(text), at);
                ASSERT_TRUE(found >= 0 && found < end) << "line " << i << ": " << text << " is missing after place "
                                                       << at << " in\n" << page.text.toStdString();
                at = found + static_cast<qsizetype>(text.size());
            }
        }
        // The graph's picture comes last.
        ASSERT_EQ(page.pictures.size(), picture + 1) << "the formulas' and the graph's pictures";
        ASSERT_GE(page.text.indexOf(mark, at), 0) << "no graph's picture after the last line";
        ExpectPaneGraph(page.pictures.back());
    }

    // The graph's picture holds the curve's colour as the window does.
    void ExpectPaneGraph(const QImage& graph)
    {
        MainWindowDriver::Keep(graph, QStringLiteral("export-graph"));
        ASSERT_FALSE(graph.isNull()) << "the graph's picture cannot be read";
        const QRgb line = window.LineColour(0) & 0xFFFFFF;
        const auto curvePixels = [line](const QImage& image) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    count += (image.pixel(x, y) & 0xFFFFFF) == line;
            return count;
        };
        const int shown = curvePixels(window.GraphPane()), saved = curvePixels(graph);
        EXPECT_GE(shown, 100) << "no curve in the window";
        EXPECT_NEAR(saved, shown, shown / 10) << "the graph's picture is not the window's";
    }

    // A formula's picture holds the ink the pane shows of that line, and
    // nothing more: it is found where the pane shows the formula.
    void ExpectPaneFormula(const QImage& picture, int32_t line)
    {
        ASSERT_FALSE(picture.isNull()) << "line " << line << ": the picture cannot be read";
        MainWindowDriver::Keep(picture, QStringLiteral("export-line%1").arg(line));
        const EditorState* formula = window.Doc()->Lines[line].formula;
        // The pane's formula lies somewhere in the picture: offsets that put
        // its left edge anywhere from the picture's left to its right.
        const int x = formula->originH, y = formula->originV;
        const QRect offsets(QPoint(x - picture.width(), y - picture.height()),
                            QPoint(x + GetFormulaBoxWidth(formula), y + GetFormulaBoxHeight(formula)));
        // The picture's own swatch is left out: the pane places its swatch
        // at its own distance from the formula.
        int swatchEnd = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.alpha() > 128 && c.hsvSaturation() > 150)
                    swatchEnd = std::max(swatchEnd, x + 4);
            }
        const InkPlacement placed = FindInk(picture.copy(swatchEnd, 0, picture.width() - swatchEnd, picture.height()),
                                            pane, offsets);
        EXPECT_GE(placed.ink, 20) << "line " << line << ": the picture holds no formula";
        EXPECT_GE(placed.covered, 0.95) << "line " << line << ": " << placed;
        EXPECT_LE(placed.extra, 0.05) << "line " << line << ": " << placed;
    }

    QTemporaryDir folder;
    MainWindowDriver window;
    QImage pane;
};

TEST_F(ExportReadBack, RichTextReadsBackWithEveryLine)
{
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (reader.isEmpty())
        GTEST_SKIP() << "no rich text reader on this machine";
    const QString path = QDir(folder.path()).filePath(QStringLiteral("table.rtf"));
    AnswerFileDialog(path);
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("File"), QStringLiteral("Save As...")));
    ASSERT_TRUE(window.RunUntil([&] { return QFile::exists(path); }));
    window.Pass();
    EXPECT_TRUE(window.messages.empty());
    QProcess unrtf;
    // The reader writes the pictures it finds where it runs.
    unrtf.setWorkingDirectory(folder.path());
    unrtf.start(reader, {QStringLiteral("--html"), path});
    ASSERT_TRUE(unrtf.waitForFinished(60000));
    ExpectEveryLine(ReadHtml(QString::fromUtf8(unrtf.readAllStandardOutput()), folder.path()), "rich text");
}

TEST_F(ExportReadBack, AWebPageReadsBackWithEveryLineAndItsPictures)
{
    const QString pageFolder = QDir(folder.path()).filePath(QStringLiteral("page"));
    AnswerFileDialog(pageFolder);
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("File"), QStringLiteral("Save As Web Page...")));
    const QString index = QDir(pageFolder).filePath(QStringLiteral("index.html"));
    ASSERT_TRUE(window.RunUntil([&] { return QFile::exists(index); }));
    window.Pass();
    EXPECT_TRUE(window.messages.empty());
    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ExpectEveryLine(ReadHtml(QString::fromUtf8(file.readAll()), pageFolder), "web page");
}

}  // namespace

// A text block typed with its styles turned on and off from the Text menu
// (bold, italic, both, underlined) reads back from the rich text with each
// word in its own style, and the plain words plain.
TEST(RichTextStyles, EachWordOfATextBlockKeepsItsStyle)
{
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (reader.isEmpty())
        GTEST_SKIP() << "no rich text reader on this machine";
    QTemporaryDir folder;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Text"), QStringLiteral("New Text Block")));
    struct Word {
        const char* text;
        bool bold, italic, underline;
    };
    const Word words[] = {{"plainfirst", false, false, false}, {"heavyword", true, false, false},
                          {"slantedword", false, true, false}, {"bothword", true, true, false},
                          {"linedword", false, false, true},   {"plainlast", false, false, false}};
    bool bold = false, italic = false, underline = false;
    for (const Word& w : words) {
        // The menu toggles a style for what is typed next.
        if (w.bold != bold) {
            ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Text"), QStringLiteral("Bold")));
        }
        if (w.italic != italic) {
            ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Text"), QStringLiteral("Italic")));
        }
        if (w.underline != underline) {
            ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Text"), QStringLiteral("Underline")));
        }
        bold = w.bold;
        italic = w.italic;
        underline = w.underline;
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(w.text) + QLatin1Char(' '));
        window.Pass();
    }
    const QString path = QDir(folder.path()).filePath(QStringLiteral("styles.rtf"));
    AnswerFileDialog(path);
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("File"), QStringLiteral("Save As...")));
    ASSERT_TRUE(window.RunUntil([&] { return QFile::exists(path); }));
    window.Pass();
    EXPECT_TRUE(window.messages.empty());
    QProcess unrtf;
    unrtf.setWorkingDirectory(folder.path());
    unrtf.start(reader, {QStringLiteral("--html"), path});
    ASSERT_TRUE(unrtf.waitForFinished(60000));
    QTextDocument read;
    read.setHtml(QString::fromUtf8(unrtf.readAllStandardOutput()));
    for (const Word& w : words) {
        SCOPED_TRACE(w.text);
        bool found = false;
        for (QTextBlock block = read.begin(); block.isValid() && !found; block = block.next())
            for (auto it = block.begin(); !it.atEnd() && !found; ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.text().contains(QLatin1String(w.text)))
                    continue;
                found = true;
                const QTextCharFormat format = fragment.charFormat();
                EXPECT_EQ(format.fontWeight() >= QFont::Bold, w.bold) << "weight " << format.fontWeight();
                EXPECT_EQ(format.fontItalic(), w.italic);
                EXPECT_EQ(format.fontUnderline(), w.underline);
            }
        EXPECT_TRUE(found) << "the word is not in the rich text:\n" << read.toPlainText().toStdString();
    }
}
