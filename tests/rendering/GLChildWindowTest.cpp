#include "rendering/GLChildWindow.h"

#include "document/DocState.h"
#include "drawing/DibImage.h"
#include "rendering/GLProbe.h"
#include "rendering/ViewRenderContext.h"
#include "support/TestApp.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A graph pane that notes the device pixels mouse events reach it at (the
// pixel a position lies in, as the graph pane takes it) and which keys.
class RecordingPane : public QWidget {
public:
    std::vector<QPoint> presses;
    std::vector<int> keys;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
    void mousePressEvent(QMouseEvent* e) override
    {
        const QPointF device = e->position() * devicePixelRatioF();
        presses.emplace_back(static_cast<int>(std::floor(device.x())), static_cast<int>(std::floor(device.y())));
    }
    void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
};

void Press(GLChildWindow& child, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&child, &press);
}

// Set in the runs the test below makes of this program under a fractional
// QT_SCALE_FACTOR.
const char* const kScaleVariable = "VL_CHILD_WINDOW_SCALE";

TEST(GLChildWindow, MouseReachesThePaneInPaneCoordinatesAndKeysPassOn)
{
    TestApp();
    RecordingPane pane;
    GLChildWindow child(&pane);
    const ShortRect view{20, 300, 220, 500};
    child.SetViewRect(&view);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 5), QPointF(10, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&child, &press);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(&child, &key);
    ASSERT_EQ(pane.presses.size(), 1u);
    EXPECT_EQ(pane.presses[0], QPoint(310, 25));
    EXPECT_EQ(pane.keys, std::vector<int>{Qt::Key_Left});

    // Before the first frame there is no rectangle: positions pass unchanged.
    child.SetViewRect(nullptr);
    QCoreApplication::sendEvent(&child, &press);
    EXPECT_EQ(pane.presses.back(), QPoint(10, 5));
}

// A menu or dialog closed over a view at rest exposes the child window: the
// pane draws again, or the closed window's image would stay.
TEST(GLChildWindow, AnExposureRepaintsThePane)
{
    TestApp();
    RecordingPane pane;
    pane.resize(200, 100);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QCoreApplication::processEvents();
    const int before = pane.paints;
    GLChildWindow child(&pane);
    QExposeEvent expose(QRegion(0, 0, 50, 50));
    QCoreApplication::sendEvent(&child, &expose);
    QCoreApplication::processEvents();
    EXPECT_GT(pane.paints, before);
}

// Run under a scale factor: a position anywhere in a device pixel of the
// window, the first and last of the view included, reaches the pane in the
// view's pixel under it, never its neighbour nor past the view's edge.
TEST(GLChildWindow, PositionsReachThePaneInTheirDevicePixel)
{
    const QByteArray scale = qgetenv(kScaleVariable);
    if (scale.isEmpty())
        GTEST_SKIP() << "run under a scale factor by PositionsLandInTheirDevicePixelsAtFractionalScales";
    TestApp();
    RecordingPane pane;
    const qreal ratio = pane.devicePixelRatioF();
    ASSERT_EQ(ratio, scale.toDouble());
    GLChildWindow child(&pane);
    const ShortRect view{21, 301, 122, 458};
    child.SetViewRect(&view);
    const int width = view.right - view.left, height = view.bottom - view.top;
    // Every logical position a click can have, and places inside pixels.
    for (int x = 0; x * ratio < width; ++x) {
        const int y = x % static_cast<int>(std::ceil(height / ratio));
        Press(child, QPointF(x, y));
        ASSERT_EQ(pane.presses.back(), QPoint(view.left + static_cast<int>(std::floor(x * ratio)),
                                              view.top + static_cast<int>(std::floor(y * ratio))))
            << "logical " << x << ", " << y;
    }
    for (int k : {0, 1, 2, width - 2, width - 1}) {
        for (double within : {0.0, 0.25, 0.5, 0.75, 0.99}) {
            Press(child, QPointF((k + within) / ratio, (k % height + within) / ratio));
            ASSERT_EQ(pane.presses.back(), QPoint(view.left + k, view.top + k % height)) << k << " + " << within;
        }
    }
}

TEST(GLChildWindow, PositionsLandInTheirDevicePixelsAtFractionalScales)
{
    if (!qgetenv(kScaleVariable).isEmpty())
        GTEST_SKIP() << "the run inside";
    TestApp();
    for (const char* scale : {"1.25", "1.5"}) {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        environment.insert(QString::fromLatin1(kScaleVariable), QString::fromLatin1(scale));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=GLChildWindow.PositionsReachThePaneInTheirDevicePixel")});
        ASSERT_TRUE(run.waitForFinished(120000)) << scale;
        const QString output = QString::fromLocal8Bit(run.readAll());
        EXPECT_EQ(run.exitCode(), 0) << scale << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << scale << "\n" << output.toStdString();
    }
}

TEST(GLChildWindow, PanePointsWrapLikeSixteenBitWords)
{
    const ShortRect view{32000, 32000, 32100, 32100};
    const ShortPoint p = PanePointOfChildPoint(&view, 1000, 10);
    EXPECT_EQ(p.h, static_cast<int16_t>(33000));
    EXPECT_EQ(p.v, 32010);
}

// A suite of its own: the suites above leave their application, and with it
// the display, until they end, and a real window made here would outlive it.
TEST(NoDisplay, EveryViewDrawsInSoftware)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "no application, no display";
    ProbeOpenGL();
    EXPECT_FALSE(AreGLExtensionsAvailable());
    DocState doc;
    doc.graphPaneImage = NewDibImage(ShortRect{0, 0, 40, 40});
    ViewRenderContext ctx;
    ctx.SetOwner(nullptr, &doc);
    ctx.SetRequestedMode(RenderModeGLWindow);
    ctx.Configure(ShortRect{0, 0, 40, 40}, nullptr);
    EXPECT_EQ(ctx.GetMode(), RenderModeSoftware);
    EXPECT_EQ(ctx.BeginFrame(false), 0);
    ctx.Release();
    DisposeDibImage(doc.graphPaneImage);
}

}  // namespace
