// A surface coloured by formulas, drawn by OpenGL on a real display over
// each 3D background: the surface shows in its own colours over the room as
// over plain black. VL_SURFACE_PNG names a folder for the pictures.
#include "support/LoopRest.h"
#include "support/PictureFiles.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "app/ShellServices.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "platform/MessageBox.h"
#include "rendering/GLProbe.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

void RunFor(int milliseconds, const std::function<bool()>& until = nullptr)
{
    TurnLoop(milliseconds, TimerProc, until);
}

TEST(ColourFormulaSurfaceGlTest, HsvSurfaceShowsOverEveryBackground)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    std::vector<std::u16string> boxes;
    SetMessageBoxHook([&](const std::u16string& text, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
        boxes.push_back(text);
        return true;
    });
    static int argc = 1;
    static char name[] = "vellumor";
    static char* argv[] = {name, nullptr};
    auto* app = new COndrelApp(argc, argv);
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->MainFrame();
    frame->setGeometry(20, 40, 640, 600);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    RunFor(300);
    ASSERT_TRUE(AreGLExtensionsAvailable());

    QTemporaryDir folder;
    int hued[2] = {0, 0};
    const struct {
        const char* name;
        const char* background;
    } cases[] = {{"black", "BackgroundType 0;"}, {"room", ""}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString path = QDir(folder.path()).filePath(QString::fromLatin1(cases[i].name) + ".vlf");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("Vellumor 4;DrawGraph 1;") + cases[i].background +
                       "Expr z=sin(x)*cos(y),vector(h,s,v)=vector(0.3*z+0.5,1,1);");
        }
        ASSERT_TRUE(app->OpenDocumentFile(path));
        RunFor(10000, [] {
            DocState* doc = GetDocState();
            return doc->DrawGraph && doc->Graphs && doc->Graphs->AreAllComplete() && !doc->GraphWorkPending &&
                doc->GraphBuildPhase == 0;
        });
        RunFor(1000);
        ASSERT_TRUE(GetDocState()->Graphs->AreAllComplete());
        EXPECT_EQ(GetDocState()->BackgroundType, i == 0 ? 0 : 1);
        ASSERT_EQ(GetDocState()->Lines.count, 1);
        EXPECT_EQ(GetDocState()->Lines[0].status, 0);
        // The screen, for OpenGL draws into a window of its own. A loaded
        // machine may show the finished surface some frames later: the
        // screen is looked at until it shows enough of it, or time is up.
        CGraphView* pane = frame->GraphView();
        const int enough = i == 0 ? 5000 : hued[0] / 2;
        QImage image;
        RunFor(15000, [&] {
            RunFor(200);
            const QPoint corner = pane->mapToGlobal(QPoint(0, 0));
            image = pane->screen()->grabWindow(0, corner.x(), corner.y(), pane->width(), pane->height()).toImage();
            hued[i] = HuedPixels(image);
            return hued[i] > enough;
        });
        if (const char* shots = std::getenv("VL_SURFACE_PNG"))
            image.save(QDir(QString::fromLocal8Bit(shots)).filePath(QString::fromLatin1(cases[i].name) + ".png"));
    }
    EXPECT_GT(hued[0], 5000);
    // The room hides a little of the surface behind its floor, no more.
    EXPECT_GT(hued[1], hued[0] / 2);
    EXPECT_TRUE(boxes.empty());
    app->ExitInstance(0);
    delete app;
    SetMessageBoxHook(nullptr);
}

}  // namespace
