// The graph pane on a screen of two device pixels per logical pixel, drawn
// on a real display: the OpenGL window of a 3D view covers the view and
// shows what Copy Graph copies; a 2D view shows the range it shows at one
// device pixel per logical pixel, with lines as thick, in logical pixels.
// VL_SCALED_PNG names a folder for the screens.
#include "support/GlDisplay.h"
#include "support/MainWindowDriver.h"
#include "support/PictureFiles.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "document/DocState.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "rendering/GLProbe.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

void Keep(const QImage& image, const char* name)
{
    if (const char* shots = std::getenv("VL_SCALED_PNG"))
        image.save(QDir(QString::fromLocal8Bit(shots)).filePath(QString::fromLatin1(name) + ".png"));
}

class GraphPaneGlScaledTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::string why = MissingGlDisplay(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(folder.isValid());
    }
    bool Open(const char* text)
    {
        const QString document = QDir(folder.path()).filePath(QStringLiteral("scaled.vlf"));
        QFile file(document);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(text);
        file.close();
        return window.Start(document, 640, 480) && window.WaitForGraphs();
    }
    // Empty when the whole window is on its screen; else why the screen
    // cannot show what the test reads back from it. A screen too small
    // fails the test: a skip would pass it unseen.
    std::string OffScreen()
    {
        QWidget* frame = window.GraphWindow()->window();
        const QRect screen = frame->screen()->geometry();
        if (screen.contains(frame->frameGeometry()))
            return {};
        const qreal ratio = frame->devicePixelRatioF();
        return "the window (" + std::to_string(int(frame->frameGeometry().width() * ratio)) + "x" +
               std::to_string(int(frame->frameGeometry().height() * ratio)) +
               " device pixels) does not fit on the screen (" + std::to_string(int(screen.width() * ratio)) +
               "x" + std::to_string(int(screen.height() * ratio)) +
               "); run under xvfb-run -s \"-screen 0 1280x1024x24\"";
    }
    // The screen under the pane, the OpenGL window included, in device
    // pixels.
    QImage Screen()
    {
        QWidget* pane = window.GraphWindow();
        const QPoint at = pane->mapToGlobal(QPoint(0, 0));
        QImage shown = pane->screen()->grabWindow(0, at.x(), at.y(), pane->width(), pane->height()).toImage();
        shown.setDevicePixelRatio(1);
        return shown.convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir folder;
    MainWindowDriver window;
};

TEST_F(GraphPaneGlScaledTest, TheOpenGLWindowCoversItsViewAndShowsIt)
{
    ASSERT_TRUE(Open("Vellumor 4;DrawGraph 1;3D.Speed 0;Expr z=xy;"));
    if (std::string why = OffScreen(); !why.empty())
        FAIL() << why;
    CGraphView* pane = window.GraphWindow();
    ASSERT_EQ(pane->devicePixelRatioF(), 2.0) << "QT_SCALE_FACTOR=2 is missing from the environment";
    if (!AreGLExtensionsAvailable())
        GTEST_SKIP() << "OpenGL draws nothing here";
    auto* graphs = static_cast<GraphSet*>(window.Doc()->Graphs);
    ASSERT_NE(graphs, nullptr);
    ASSERT_TRUE(graphs->ActiveViewHasOwnWindow());
    window.Run(300);

    // The view's rectangle counts device pixels; its window, logical ones.
    ShortRect view;
    graphs->GetViewRect(view, 0);
    QWidget* container = nullptr;
    for (QWidget* child : pane->findChildren<QWidget*>())
        if (child->inherits("QWindowContainer") && child->isVisible())
            container = child;
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->geometry(),
              QRect(view.left / 2, view.top / 2, ShortRectWidth(view) / 2, ShortRectHeight(view) / 2));

    window.Frame()->RunCommand(32783);  // Edit > Copy Graph
    const QImage copied = QGuiApplication::clipboard()->image();
    const QImage shown = Screen();
    Keep(shown, "3d-screen");
    Keep(copied, "3d-copied");
    ASSERT_EQ(copied.size(), shown.size());
    EXPECT_LT(PictureDifference(copied, shown), 4.0);
    EXPECT_TRUE(window.messages.empty());
}

// Ink of the curve: the line's strong red or blue, not the grey paper.
bool IsCurve(QRgb p)
{
    const int high = std::max({qRed(p), qGreen(p), qBlue(p)}), low = std::min({qRed(p), qGreen(p), qBlue(p)});
    return high - low > 100;
}

TEST_F(GraphPaneGlScaledTest, A2DViewShowsItsRangeWithLinesAsThick)
{
    ASSERT_TRUE(Open("Vellumor 4;DrawGraph 1;Expr y=1;"));
    if (std::string why = OffScreen(); !why.empty())
        FAIL() << why;
    CGraphView* pane = window.GraphWindow();
    ASSERT_EQ(pane->devicePixelRatioF(), 2.0) << "QT_SCALE_FACTOR=2 is missing from the environment";
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    // 16 logical pixels a unit of the grid, as on a screen of one device
    // pixel per logical pixel.
    EXPECT_DOUBLE_EQ(view->screenMapping.scaleX, 2 * 16 / view->unitsX);
    EXPECT_DOUBLE_EQ(view->screenMapping.scaleY, -2 * 16 / view->unitsY);

    const QImage shown = Screen();
    Keep(shown, "2d-screen");
    // The line y = 1 across the middle column: two device pixels thick at
    // least, as a line of one logical pixel.
    const int column = shown.width() / 2;
    int thickness = 0;
    for (int y = 0; y < shown.height(); ++y)
        thickness += IsCurve(shown.pixel(column, y));
    EXPECT_GE(thickness, 2);
    EXPECT_TRUE(window.messages.empty());
}

}  // namespace
