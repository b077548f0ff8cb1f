// Every road by which a picture of the graph pane leaves the program (Edit >
// Copy Graph, File > Print to a PDF file, Save As Web Page, a movie's frame,
// Save As RTF) gives the picture the screen shows: 2D, 3D and 4D views, each
// drawn by OpenGL and by the software renderer (Ctrl+F2), compared with the
// pane's own pixels as they are on the screen, antialiased as the screen
// is, and a 4D view's background under its panel. And movies of 3D views in
// both renderers: a spinning view records its turn, a newly opened document
// with the slider variable (whose view spins by itself) records too, and an
// animation records one slider step a frame, never the same picture twice
// in a row but where it rests at the top of its sweep. VL_PICTURES_PNG
// names a folder for the pictures.
#include "support/GlDisplay.h"
#include "support/MainWindowDriver.h"
#include "support/PictureFiles.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/COndrelDoc.h"
#include "app/CWaitDialog.h"
#include "app/MovieRecorder.h"
#include "app/PrintJob.h"
#include "document/DocState.h"
#include "graphs2d/GraphSet.h"
#include "platform/CAVIFile.h"
#include "rendering/GLProbe.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Picture {
    const char* name;
    const char* document;
    int renderMode;  // 2 OpenGL, 1 software
    // The 4D view's plain background (0xRRGGBB), which goes on under the
    // panel; -1 for none or the floor and walls.
    int64_t plain = -1;
};

// Views at rest, so that what the screen shows stays put; the slider
// variable moves the graphs by less than a pixel, so that a movie may be
// saved and each of its frames is the picture on the screen.
const char kDocument2D[] = "Vellumor 4;DrawGraph 1;SliderSteps 2;Expr y=sin(x)+n/100000;";
const char kDocument3D[] = "Vellumor 4;DrawGraph 1;SliderSteps 2;3D.Speed 0;Expr z=xy+n/100000;";
const char kDocument4D[] = "Vellumor 4;DrawGraph 1;SliderSteps 2;4D.Speed1 0;4D.Speed2 0;Expr w=z^2+n/100000;";
const char kDocument4DPlain[] = "Vellumor 4;DrawGraph 1;SliderSteps 2;4D.Speed1 0;4D.Speed2 0;BackgroundType 0;"
                                "BackgroundColor 20 40 90;Expr w=z^2+n/100000;";
constexpr int64_t kPlain4D = 0x14285A;

void PrintTo(const Picture& picture, std::ostream* out)
{
    *out << picture.name;
}

// The program on a document, in a renderer, with the file dialogs, the
// print dialog and the movie options answered.
class SavedPicturesTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::string why = MissingGlDisplay(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(folder.isValid());
        SetAviOptionsHook([](AviCompressor&) { return true; });
    }
    void TearDown() override
    {
        SetFileDialogHook(nullptr);
        SetPrintDialogHook(nullptr);
        SetAviOptionsHook(nullptr);
    }
    QString Path(const QString& name) const { return QDir(folder.path()).filePath(name); }
    // The document opened as a double click opens it, then drawn by the
    // renderer (2 OpenGL, 1 software, chosen with Ctrl+F2); false when
    // OpenGL draws nothing here.
    bool Open(const char* text, int width, int height, int renderMode)
    {
        const QString document = Path(QStringLiteral("picture.vlf"));
        QFile file(document);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
            return false;
        file.close();
        EXPECT_TRUE(window.Start(document, width, height));
        EXPECT_TRUE(window.WaitForGraphs());
        if (renderMode == 1) {
            QTest::keyClick(window.GraphWindow(), Qt::Key_F2, Qt::ControlModifier);
            EXPECT_TRUE(window.WaitForGraphs());
        } else if (!AreGLExtensionsAvailable()) {
            return false;
        }
        window.Run(300);
        return true;
    }
    // Runs a command whose file dialog answers the path.
    void SaveThrough(int32_t command, const QString& path)
    {
        SetFileDialogHook([path](bool, const QString&, const QString&) { return path; });
        window.Frame()->RunCommand(command);
        SetFileDialogHook(nullptr);
    }

    QTemporaryDir folder;
    MainWindowDriver window;
};

class PicturePathsGlTest : public SavedPicturesTest, public testing::WithParamInterface<Picture> {
protected:
    void Keep(const QImage& image, const QString& what) const
    {
        if (const char* shots = std::getenv("VL_PICTURES_PNG"))
            image.save(QDir(QString::fromLocal8Bit(shots))
                           .filePath(QString::fromLatin1(GetParam().name) + u'-' + what + QStringLiteral(".png")));
    }
};

TEST_P(PicturePathsGlTest, EveryPathGivesThePictureOnTheScreen)
{
    const Picture& picture = GetParam();
    if (!Open(picture.document, 760, 560, picture.renderMode))
        GTEST_SKIP() << "OpenGL draws nothing here";
    auto* graphs = static_cast<GraphSet*>(window.Doc()->Graphs);
    ASSERT_NE(graphs, nullptr);
    if (std::string(picture.name).find("2D") == std::string::npos) {
        EXPECT_EQ(graphs->GetRenderMode(), picture.renderMode == 1 ? 1 : 4);
        EXPECT_EQ(graphs->ActiveViewHasOwnWindow(), picture.renderMode == 2);
    }
    // The graph area: beside the 4D view's panel, which lies over the pane.
    const ShortRect layout = window.Doc()->graphPaneRect;
    const QRect area(0, 0, ShortRectWidth(layout), ShortRectHeight(layout));
    const QImage screen = window.GraphPane().copy(area);
    Keep(screen, QStringLiteral("screen"));
    // Nothing drawn anywhere would match anything: the pane must show a
    // picture worth comparing, unlike its own mirror image.
    const QImage mirrored = screen.mirrored(false, true);
    ASSERT_GT(PictureDifference(screen, mirrored), 3.0);

    struct Road {
        const char* name;
        QImage image;
    };
    std::vector<Road> paths;

    window.Frame()->RunCommand(32783);  // Edit > Copy Graph
    paths.push_back({"copy", QGuiApplication::clipboard()->image()});

    const QString pdf = Path(QStringLiteral("printed.pdf"));
    SetPrintDialogHook([](QPagedPaintDevice& device) {
        QPrinter& printer = static_cast<QPrinter&>(device);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromLocal8Bit(qgetenv("VL_PRINTED_PDF")));
        return true;
    });
    qputenv("VL_PRINTED_PDF", pdf.toLocal8Bit());
    window.Frame()->RunCommand(57607);  // File > Print
    QImage printed;
    int lossy = 0;
    for (const PdfImage& image : PdfImages(pdf)) {
        lossy += image.lossy;
        if (image.image.height() == screen.height())
            printed = image.image;
    }
    paths.push_back({"print", printed});

    const QString page = Path(QStringLiteral("page"));
    SaveThrough(34035, page);  // File > Save As Web Page
    paths.push_back({"web page", QImage(QDir(page).filePath(QStringLiteral("graph.png")))});

    const QString movie = Path(QStringLiteral("movie.avi"));
    SaveThrough(57604, movie);  // File > Save As, a movie
    paths.push_back({"movie", FirstMovieFrame(movie)});

    const QString rtf = Path(QStringLiteral("document.rtf"));
    SaveThrough(57604, rtf);  // File > Save As, rich text
    paths.push_back({"rtf", LastRtfPicture(rtf)});

    const bool fourD = std::string(picture.name).find("4D") != std::string::npos;
    const int screenBlends = EdgeBlends(screen);
    for (const Road& path : paths) {
        SCOPED_TRACE(path.name);
        Keep(path.image, QString::fromLatin1(path.name));
        // The whole pane's picture holds the surface under the panel too.
        ASSERT_GE(path.image.width(), area.width());
        const QImage image = path.image.copy(area);
        ASSERT_EQ(image.size(), screen.size());
        // Antialiased edges and the odd pixel of a differing rasteriser
        // aside, the picture is the screen's, not its mirror image.
        const double same = PictureDifference(image, screen), flipped = PictureDifference(image, mirrored);
        EXPECT_LT(same, 4.0) << "mirror image: " << flipped;
        EXPECT_LT(same * 3, flipped);
        // Its edges are antialiased as the screen's are: nearly as many
        // pixels blend the two sides of an edge.
        const int blends = EdgeBlends(image);
        EXPECT_GE(blends * 5, screenBlends * 4) << blends << " blended edge pixels, the screen " << screenBlends;
        // A picture of the whole pane shows the view's background under the
        // 4D panel, no blank: the plain colour, or the walls that run
        // across the top 16 rows, which repeat every 16 pixels, as the
        // screen shows them at its right. (A movie's frames hold the view
        // alone.)
        if (!fourD || path.image.width() == area.width())
            continue;
        const QImage whole = path.image.convertToFormat(QImage::Format_RGB32);
        int strange = 0;
        for (int y = 0; y < (picture.plain >= 0 ? area.height() : 16); ++y) {
            for (int x = area.width(); x < whole.width(); ++x) {
                const QRgb expected = picture.plain >= 0
                                          ? static_cast<QRgb>(picture.plain)
                                          : screen.pixel(x - 16 * ((x - area.width()) / 16 + 1), y) & 0xFFFFFF;
                strange += (whole.pixel(x, y) & 0xFFFFFF) != expected;
            }
        }
        EXPECT_EQ(strange, 0) << "pixels under the panel that are not the background";
    }
    std::printf("%s: %d blended edge pixels on the screen\n", picture.name, screenBlends);
    EXPECT_GT(MovieFrameCount(movie), 0u);
    // The equation and the graph go on paper as they are, not through a
    // lossy compression.
    EXPECT_EQ(lossy, 0);
    EXPECT_TRUE(window.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Views, PicturePathsGlTest,
                         testing::Values(Picture{"OpenGL2D", kDocument2D, 2}, Picture{"OpenGL3D", kDocument3D, 2},
                                         Picture{"OpenGL4D", kDocument4D, 2},
                                         Picture{"OpenGL4DPlain", kDocument4DPlain, 2, kPlain4D},
                                         Picture{"Software2D", kDocument2D, 1}, Picture{"Software3D", kDocument3D, 1},
                                         Picture{"Software4D", kDocument4D, 1},
                                         Picture{"Software4DPlain", kDocument4DPlain, 1, kPlain4D}),
                         [](const testing::TestParamInfo<Picture>& info) { return std::string(info.param.name); });

struct Movie {
    const char* name;
    const char* document;
    int renderMode;  // 2 OpenGL, 1 software
    bool spins;      // the view turns while recording
};

void PrintTo(const Movie& movie, std::ostream* out)
{
    *out << movie.name;
}

const char kSpin[] = "Vellumor 4;DrawGraph 1;Expr z=xy;";
const char kSpinningSlider[] = "Vellumor 4;DrawGraph 1;SliderSteps 30;Expr z=xy+n/10;";
const char kSlider[] = "Vellumor 4;DrawGraph 1;3D.Speed 0;SliderSteps 30;Expr z=sin(x+n/3);";

class MovieFramesGlTest : public SavedPicturesTest, public testing::WithParamInterface<Movie> {};

TEST_P(MovieFramesGlTest, EveryFrameIsOneStep)
{
    const Movie& movie = GetParam();
    if (!Open(movie.document, 560, 420, movie.renderMode))
        GTEST_SKIP() << "OpenGL draws nothing here";
    auto* graphs = static_cast<GraphSet*>(window.Doc()->Graphs);
    ASSERT_NE(graphs, nullptr);
    EXPECT_EQ(graphs->IsSpinning(), movie.spins);
    EXPECT_TRUE(CanSaveMovie());

    // A movie that records nothing would wait for ever: the person gives up
    // after a while, as they would.
    bool cancelled = false;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CWaitDialog*>(w))
                if (auto* cancel = dialog->findChild<QPushButton*>()) {
                    cancelled = true;
                    cancel->click();
                }
    });
    giveUp.start(120000);
    const QString path = Path(QStringLiteral("movie.avi"));
    SaveThrough(57604, path);  // File > Save As
    giveUp.stop();
    EXPECT_FALSE(cancelled);

    const std::vector<QByteArray> frames = MovieFrameBytes(path);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(MovieFrameCount(path), frames.size());
    if (!movie.spins) {
        EXPECT_EQ(frames.size(), 60u);  // 30 steps there and back
    }
    // The same picture twice in a row only where the animation rests at the
    // top of its sweep.
    std::vector<size_t> repeats;
    for (size_t i = 1; i < frames.size(); ++i)
        if (frames[i] == frames[i - 1])
            repeats.push_back(i);
    EXPECT_LE(repeats.size(), movie.spins ? 0u : 1u) << "first repeat at frame " << (repeats.empty() ? 0 : repeats[0]);
    EXPECT_TRUE(window.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Movies, MovieFramesGlTest,
                         testing::Values(Movie{"OpenGLSpin", kSpin, 2, true}, Movie{"SoftwareSpin", kSpin, 1, true},
                                         Movie{"OpenGLSpinningSlider", kSpinningSlider, 2, true},
                                         Movie{"SoftwareSpinningSlider", kSpinningSlider, 1, true},
                                         Movie{"OpenGLSlider", kSlider, 2, false},
                                         Movie{"SoftwareSlider", kSlider, 1, false}),
                         [](const testing::TestParamInfo<Movie>& info) { return std::string(info.param.name); });

}  // namespace
