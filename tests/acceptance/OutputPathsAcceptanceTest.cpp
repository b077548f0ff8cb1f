// A movie of the animated slider and a printout of the document, both made
// through the window's own commands and read back from their files. The
// movie holds each step of the slider once on the way up and once on the
// way down, every frame the true curve of its step; the printout holds
// every line of the document in order, each as the pane shows it.
#include "support/FileDialogAnswer.h"
#include "support/InkMatch.h"
#include "support/MainWindowDriver.h"
#include "support/ModalAnswer.h"
#include "support/PaneComparison.h"
#include "support/PictureFiles.h"
#include "support/StoredViewMapping.h"

#include "app/CSliderDialog.h"
#include "app/CWaitDialog.h"
#include "app/PrintJob.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "editor/TextBlock.h"
#include "graphs2d/A2DGraphView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// The field's text replaced by the keys, as a person types over it.
void TypeOver(QLineEdit* field, const char* keys)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(keys));
}

class OutputPaths : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(window.Start());
    }

    // The slider's values typed into its dialog.
    bool SetSlider(const char* lowest, const char* highest, const char* steps)
    {
        WhenShown<CSliderDialog>([=](CSliderDialog* dialog) {
            TypeOver(dialog->Field(1027), lowest);
            TypeOver(dialog->Field(1030), highest);
            TypeOver(dialog->Field(1033), steps);
            QTest::keyClick(dialog->Field(1033), Qt::Key_Return);
        });
        return window.ChooseMenuItem(QStringLiteral("Graph"), QStringLiteral("Slider Values..."));
    }

    QTemporaryDir folder;
    MainWindowDriver window;
};

TEST_F(OutputPaths, AMovieHoldsEachStepOfTheSliderOnceEachWay)
{
    window.TypeEquation(QStringLiteral("y=nsinx"));
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    // The slider from 1 to 4 in 6 steps, typed into its dialog.
    const double lowest = 1, highest = 4;
    const int steps = 6;
    ASSERT_TRUE(SetSlider("1", "4", "6"));
    // New slider values take the graphs down until Return draws them again.
    window.TypeEquation(QStringLiteral("{RET}"));
    ASSERT_TRUE(window.WaitForGraphs());
    const QString movie = QDir(folder.path()).filePath(QStringLiteral("steps.avi"));
    AnswerFileDialog(movie);
    // Then the compression: the first offered, whole frames.
    WhenShown<QInputDialog>([](QInputDialog* ask) { ask->accept(); });
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("File"), QStringLiteral("Save As...")));
    ASSERT_TRUE(window.RunUntil([&] { return QFile::exists(movie) && !QApplication::activeModalWidget(); }, 60));
    window.Pass();
    EXPECT_TRUE(window.messages.empty());

    // Up from the lowest step to the highest, then down to the one above
    // the lowest: the next frame would begin the sweep again.
    const std::vector<QImage> frames = MovieFrames(movie);
    ASSERT_EQ(frames.size(), static_cast<size_t>(2 * steps));
    EXPECT_EQ(MovieFrameCount(movie), static_cast<uint32_t>(2 * steps));
    const QImage pane = window.GraphPane();
    const ViewMapping m = StoredViewMapping(*window.View2D());
    for (int i = 0; i < 2 * steps; ++i) {
        const int step = i <= steps ? i : 2 * steps - i;
        const double n = lowest + (highest - lowest) * step / steps;
        const QImage& frame = frames[static_cast<size_t>(i)];
        MainWindowDriver::Keep(frame, QStringLiteral("movie-frame-%1").arg(i));
        ASSERT_EQ(frame.size(), pane.size()) << "frame " << i;
        const double x0 = -m.originX / m.scaleX, x1 = (frame.width() - m.originX) / m.scaleX;
        const PixelMask truth = TrueCurve(frame.width(), frame.height(), x0, x1,
                                          [&](double x) { return ToPane(m, x, n * std::sin(x)); });
        const PixelDifference d = ComparePane(frame, truth, 2);
        EXPECT_GT(d.reference, 0) << "frame " << i;
        EXPECT_LE(d.missing, d.reference / 200) << "frame " << i << " (n = " << n << "): " << d;
        EXPECT_LE(d.spurious, d.drawn / 200) << "frame " << i << " (n = " << n << "): " << d;
    }
}

// New slider values take the graphs down until Return draws them again. A
// movie asked for meanwhile has nothing to record: it says so at once,
// rather than wait for frames that never come.
TEST_F(OutputPaths, AMovieOfGraphsNotDrawnIsRefusedAtOnce)
{
    window.TypeEquation(QStringLiteral("y=nsinx"));
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    ASSERT_TRUE(SetSlider("1", "4", "6"));
    ASSERT_FALSE(window.Doc()->DrawGraph);
    const QString movie = QDir(folder.path()).filePath(QStringLiteral("nothing.avi"));
    AnswerFileDialog(movie);
    QPointer<QTimer> compression = WhenShown<QInputDialog>([](QInputDialog* ask) { ask->accept(); });
    // A progress dialog here would wait for ever: it is noted and
    // cancelled, so that the test ends.
    bool waited = false;
    QPointer<QTimer> progress = WhenShown<CWaitDialog>([&waited](CWaitDialog* dialog) {
        waited = true;
        if (auto* cancel = dialog->findChild<QPushButton*>())
            cancel->click();
    });
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("File"), QStringLiteral("Save As...")));
    window.Pass();
    delete compression;
    delete progress;
    EXPECT_FALSE(waited) << "the movie waited for frames that never come";
    EXPECT_FALSE(QFile::exists(movie));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_TRUE(QString::fromStdU16String(window.messages[0]).contains(QStringLiteral("nothing to record")))
        << QString::fromStdU16String(window.messages[0]).toStdString();
}

// Where the print dialog sends the job, and the page's printable width in
// inches.
QString PrintedFile;
double PrintedInches = 0;

TEST_F(OutputPaths, APrintoutHoldsEveryLineInOrderAsThePaneShowsIt)
{
    window.Stop();
    ASSERT_TRUE(window.Start(QString(), 800, 1000));
    window.TypeEquation(QString::fromUtf8("y=x^2{C-RET}5*11{C-RET}2^10{R}-1{C-RET}3/4{CS-t}a\n1\n2\n3>b\n1\n4\n9|"));
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Text"), QStringLiteral("New Text Block")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Squares below"));
    window.TypeEquation(QStringLiteral("{RET}"));
    ASSERT_TRUE(window.WaitForGraphs());
    PrintedFile = QDir(folder.path()).filePath(QStringLiteral("printed.pdf"));
    SetPrintDialogHook([](QPagedPaintDevice& device) {
        QPrinter& printer = static_cast<QPrinter&>(device);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(PrintedFile);
        printer.setPageSize(QPageSize(QPageSize::A4));
        PrintedInches = printer.pageLayout().paintRect(QPageLayout::Inch).width();
        return true;
    });
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("File"), QStringLiteral("Print...")));
    SetPrintDialogHook(nullptr);
    ASSERT_TRUE(QFile::exists(PrintedFile));
    EXPECT_TRUE(window.messages.empty());
    COndrelView* view = window.EquationWindow();
    // The caret goes into the text block, out of the formulas' way.
    QTest::mouseClick(window.Doc()->Lines[1].textBox->box->viewport(), Qt::LeftButton);
    window.Pass();
    // The pane as shown, without its scroll bar.
    const QImage pane = view->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(0, 0, view->width() - 20,
                                                                                          view->height());
    MainWindowDriver::Keep(pane, QStringLiteral("print-pane"));

    // The equation pages are pictures, the graph's page the last one.
    const std::vector<PdfImage> images = PdfImages(PrintedFile);
    ASSERT_GE(images.size(), 2u);
    // Each page drawn finer than the screen by a whole factor: the page's
    // printable width as the screen would show it.
    const double pageWidth = PrintedInches * view->logicalDpiX();
    QImage pages;
    for (size_t i = 0; i + 1 < images.size(); ++i) {
        const QImage& page = images[i].image;
        ASSERT_FALSE(page.isNull());
        const int fine = static_cast<int>(std::lround(page.width() / pageWidth));
        ASSERT_GE(fine, 1);
        const QImage shown = page.scaled(page.width() / fine, page.height() / fine, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
        QImage both(std::max(pages.width(), shown.width()), pages.height() + shown.height(), QImage::Format_RGB32);
        both.fill(Qt::white);
        for (int y = 0; y < pages.height(); ++y)
            std::memcpy(both.scanLine(y), pages.constScanLine(y), 4 * static_cast<size_t>(pages.width()));
        for (int y = 0; y < shown.height(); ++y)
            std::memcpy(both.scanLine(pages.height() + y), shown.convertToFormat(QImage::Format_RGB32).constScanLine(y),
                        4 * static_cast<size_t>(shown.width()));
        pages = both;
    }
    MainWindowDriver::Keep(pages, QStringLiteral("print-pages"));

    // Every band of ink the pane shows is on paper, in the pane's order and
    // at the pane's distance from the first: a line left out, moved or
    // printed twice shows.
    // Text blocks are set as text, not as pictures: their bands are
    // left out here and their words read from the file's text.
    QRect textBlock;
    for (int32_t i = 0; i < window.Doc()->Lines.count; ++i)
        if (const TextBlock* block = window.Doc()->Lines[i].textBox)
            textBlock = textBlock.united(block->place);
    ASSERT_FALSE(textBlock.isEmpty());
    std::vector<QRect> bands;
    for (const QRect& band : InkBands(pane))
        if (!band.intersects(textBlock))
            bands.push_back(band.adjusted(-2, -2, 2, 2));
    // At least a band for each formula and each row of the table.
    ASSERT_GE(bands.size(), 8u);
    int firstPrinted = 0;
    QImage covered = pages.copy();
    for (size_t k = 0; k < bands.size(); ++k) {
        const QRect& band = bands[k];
        const int expected = firstPrinted + band.top() - bands[0].top();
        // The first line heads the first page, as it heads the pane.
        const QRect offsets = k == 0 ? QRect(band.left() - 20, 0, 41, band.top() + 100)
                                     : QRect(band.left() - 20, expected - 8, 41, 17);
        const InkPlacement placed = FindInk(pane.copy(band), pages, offsets);
        if (k == 0)
            firstPrinted = placed.at.y();
        EXPECT_GE(placed.covered, 0.9) << "band " << k << " of the pane: " << placed;
        EXPECT_LE(placed.extra, 0.1) << "band " << k << " of the pane: " << placed;
        EXPECT_NEAR(placed.at.y(), k == 0 ? firstPrinted : expected, 3) << "band " << k << " of the pane: " << placed;
        QPainter blank(&covered);
        blank.fillRect(QRect(placed.at, band.size()), Qt::white);
    }
    // Nothing on paper that the pane does not show.
    int stray = 0;
    for (const QRect& band : InkBands(covered))
        stray += band.width() * band.height();
    EXPECT_EQ(stray, 0) << "ink on paper that the pane does not show";
    MainWindowDriver::Keep(covered, QStringLiteral("print-stray"));

    // The text block's words are set as text, after the formulas' picture.
    const QString text = PdfText(PrintedFile).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Squares below"))) << text.toStdString();

    // The graph's page is the pane's picture.
    const QImage graph = images.back().image;
    MainWindowDriver::Keep(graph, QStringLiteral("print-graph"));
    EXPECT_LT(PictureDifference(graph, window.GraphPane()), 1.0);
}

}  // namespace
