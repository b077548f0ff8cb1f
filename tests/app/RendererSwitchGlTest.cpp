// Surfaces coloured by formulas survive a change of renderer: Ctrl+F2 to the
// software renderer and Ctrl+F1 back to OpenGL each keep showing them in
// their colours. VL_RENDERER_PNG names a folder for the screens.
#include "support/GlDisplay.h"
#include "support/MainWindowDriver.h"
#include "support/PictureFiles.h"

#include "app/CGraphView.h"
#include "document/DocState.h"
#include "graphs2d/GraphSet.h"
#include "rendering/GLProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(RendererSwitchGlTest, ColouredSurfacesStayThroughEverySwitch)
{
    if (std::string why = MissingGlDisplay(); !why.empty())
        GTEST_SKIP() << why;
    QTemporaryDir folder;
    const QString document = QDir(folder.path()).filePath(QStringLiteral("colours.vlf"));
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Vellumor 4;DrawGraph 1;BackgroundType 0;3D.Speed 0;3D.Axes 0;"
                   "Expr z=sin(x)*cos(y),vector(h,s,v)=vector(0.3*z+0.5,1,1);"
                   "Expr x^2+y^2+(z-1)^2=0.5,vector(h,s,v)=vector(0.5*x+0.5,1,1);");
    }
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(document, 640, 560));
    ASSERT_TRUE(window.WaitForGraphs());
    if (!AreGLExtensionsAvailable())
        GTEST_SKIP() << "OpenGL draws nothing here";
    auto* graphs = static_cast<GraphSet*>(window.Doc()->Graphs);
    ASSERT_NE(graphs, nullptr);

    const struct {
        const char* name;
        Qt::Key key;  // with Ctrl; none for the first look
        int mode;
    } steps[] = {{"opengl", Qt::Key_unknown, 4}, {"software", Qt::Key_F2, 1}, {"opengl-again", Qt::Key_F1, 2},
                 {"software-again", Qt::Key_F2, 1}};
    int first = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.key != Qt::Key_unknown)
            QTest::keyClick(window.GraphWindow(), step.key, Qt::ControlModifier);
        ASSERT_TRUE(window.WaitForGraphs());
        EXPECT_EQ(graphs->GetRenderMode(), step.mode);
        // The screen, looked at until it shows the surfaces or time is up: a
        // loaded machine may show the finished picture some frames later.
        QImage shown;
        int hued = 0;
        window.RunUntil(
            [&] {
                window.Run(100);
                shown = window.GraphPane();
                hued = HuedPixels(shown);
                return first > 0 && hued > first * 3 / 4;
            },
            first > 0 ? 15 : 3);
        if (const char* shots = std::getenv("VL_RENDERER_PNG"))
            shown.save(QDir(QString::fromLocal8Bit(shots)).filePath(QString::fromLatin1(step.name) + ".png"));
        if (first == 0) {
            first = hued;
            ASSERT_GT(first, 2000);
        }
        EXPECT_GT(hued, first * 3 / 4);
    }
    EXPECT_TRUE(window.messages.empty());
}

}  // namespace
