// Every road by which a picture of the graph pane leaves the program (Edit >
// Copy Graph, File > Print to a PDF file, Save As Web Page, a movie's frame,
// Save As RTF) gives the picture the screen shows: 2D, 3D and 4D views, each
// drawn by OpenGL and by the software renderer (Ctrl+F2), compared with the
// pane's own pixels as they are on the screen. VL_PICTURES_PNG names a
// folder for the pictures.
#include "support/GlDisplay.h"
#include "support/MainWindowDriver.h"
#include "support/PictureFiles.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/COndrelDoc.h"
#include "app/PrintJob.h"
#include "document/DocState.h"
#include "graphs2d/GraphSet.h"
#include "platform/CAVIFile.h"
#include "rendering/GLProbe.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

struct Picture {
    const char* name;
    const char* document;
    int renderMode;  // 2 OpenGL, 1 software
};

// Views at rest, so that what the screen shows stays put; the slider
// variable moves the graphs by less than a pixel, so that a movie may be
// saved and each of its frames is the picture on the screen.
const char kDocument2D[] = "Vellumor 4;DrawGraph 1;SliderSteps 2;Expr y=sin(x)+n/100000;";
const char kDocument3D[] = "Vellumor 4;DrawGraph 1;SliderSteps 2;3D.Speed 0;Expr z=xy+n/100000;";
const char kDocument4D[] = "Vellumor 4;DrawGraph 1;SliderSteps 2;4D.Speed1 0;4D.Speed2 0;Expr w=z^2+n/100000;";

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
    SetPrintDialogHook([](QPrinter& printer) {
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
    }
    EXPECT_GT(MovieFrameCount(movie), 0u);
    // The equation and the graph go on paper as they are, not through a
    // lossy compression.
    EXPECT_EQ(lossy, 0);
    EXPECT_TRUE(window.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Views, PicturePathsGlTest,
                         testing::Values(Picture{"OpenGL2D", kDocument2D, 2}, Picture{"OpenGL3D", kDocument3D, 2},
                                         Picture{"OpenGL4D", kDocument4D, 2}, Picture{"Software2D", kDocument2D, 1},
                                         Picture{"Software3D", kDocument3D, 1}, Picture{"Software4D", kDocument4D, 1}),
                         [](const testing::TestParamInfo<Picture>& info) { return std::string(info.param.name); });

}  // namespace
