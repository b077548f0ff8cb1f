// A document saved as rich text and as a web page, both through the File
// menu, read back as a reader of those formats shows them: every table cell
// in its place, the last one too, the value the window shows beside a line,
// and the graph and formulas as pictures of what the window shows.
#include "support/FileDialogAnswer.h"
#include "support/MainWindowDriver.h"

#include "document/DocState.h"
#include "document/DocumentTask.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// A formula line, a line with a value and a table of two columns, typed
// cell by cell.
const char kKeys[] = "y=x^2{C-RET}5*11{CS-t}a\n1\n2\n3>b\n1\n4\n9|";
// What the window shows beside the second line.
const QString kValue = QStringLiteral("= %1").arg(5 * 11);
// The cells row by row, as a reader lays them out.
const char* const kCells[] = {"a", "b", "1", "1", "2", "4", "3", "9"};

// The value, then each cell in order, each after the one before it.
void ExpectInOrder(const QString& text, const char* what)
{
    qsizetype at = text.indexOf(kValue);
    ASSERT_GE(at, 0) << what << ": the line's value " << kValue.toStdString() << " is missing in\n"
                     << text.toStdString();
    for (const char* cell : kCells) {
        const qsizetype found = text.indexOf(QString::fromUtf8(cell), at);
        ASSERT_GE(found, 0) << what << ": the cell " << cell << " is missing after place " << at << " in\n"
                            << text.toStdString();
        at = found + 1;
    }
}

class ExportReadBack : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(window.Start());
        window.TypeEquation(QString::fromUtf8(kKeys));
        window.Type("{RET}");
        ASSERT_TRUE(window.WaitForGraphs());
        ASSERT_TRUE(window.RunUntil([&] { return ShownValue() == kValue; })) << ShownValue().toStdString();
    }

    QString ShownValue()
    {
        char16_t text[kResultTextUnits];
        DocState* doc = window.Doc();
        return doc->Lines.count > 1 && ShownResultText(doc, doc->Lines[1], text) ? QString::fromStdU16String(text)
                                                                                 : QString();
    }

    QTemporaryDir folder;
    MainWindowDriver window;
};

TEST_F(ExportReadBack, RichTextReadsBackWithEveryCell)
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
    QTextDocument page;
    page.setHtml(QString::fromUtf8(unrtf.readAllStandardOutput()));
    ExpectInOrder(page.toPlainText(), "rich text");
}

TEST_F(ExportReadBack, AWebPageReadsBackWithEveryCellAndItsPictures)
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
    const QString html = QString::fromUtf8(file.readAll());
    QTextDocument page;
    page.setHtml(html);
    ExpectInOrder(page.toPlainText(), "web page");
    // The formula's picture and the graph's, the graph holding the curve's
    // colour.
    const QImage formula(QDir(pageFolder).filePath(QStringLiteral("formula1.png")));
    EXPECT_FALSE(formula.isNull());
    const QImage graph(QDir(pageFolder).filePath(QStringLiteral("graph.png")));
    MainWindowDriver::Keep(graph, QStringLiteral("web-graph"));
    ASSERT_FALSE(graph.isNull());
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
    EXPECT_NEAR(saved, shown, shown / 10) << "the page's graph is not the window's";
}

}  // namespace
