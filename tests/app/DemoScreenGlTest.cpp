// Demonstrations on a real display: the Curves tour draws its first curve
// with the demo dialog beside the frame, and the Basics tour moves the
// real pointer through its gestures. VL_DEMO_PNG names a folder to which
// the screen is saved at each step.
#include "app/CDemoDialog.h"
#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "app/DemoPlayer.h"
#include "app/ShellServices.h"
#include "document/DocState.h"
#include "platform/MessageBox.h"
#include "support/GlDisplay.h"
#include "support/LoopRest.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Every wait in the test goes through TurnLoop with TimerProc, so the demo player keeps advancing
// while the test waits; when no `until` test is given, nullptr is passed on.
void RunDemoFor(int milliseconds, const std::function<bool()>& until = nullptr)
{
    TurnLoop(milliseconds, TimerProc, until);
}

// grabWindow(0) takes the whole primary screen. With VL_DEMO_PNG unset, no file is written, so
// ordinary runs take no pictures. A failed save is ignored.
void Shot(const char* name)
{
    if (const char* folder = std::getenv("VL_DEMO_PNG"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(QString::fromLocal8Bit(folder)).filePath(
            QString::fromLatin1(name) + QStringLiteral(".png")));
}

// A pixel counts when its strongest and weakest channels differ by more than 80. For example,
// (200, 50, 50) has a spread of 150 and counts, while white, black and any grey such as (128, 128,
// 128) have a spread of 0 and do not.
int ColouredPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80;
        }
    return n;
}

// The example documents the build puts beside the program, beside the test.
bool CopyExamples(const QDir& from, const QDir& to)
{
    // mkpath also creates any missing parent folders; if it fails, nothing is copied.
    if (!QDir().mkpath(to.path()))
        return false;
    // Folders are copied by recursion. A file already present at the target is left as it is, and
    // the first failed copy stops the whole walk with false.
    for (const QFileInfo& entry : from.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to.filePath(entry.fileName());
        if (entry.isDir() ? !CopyExamples(QDir(entry.filePath()), QDir(target))
                          : !QFile::exists(target) && !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

TEST(DemoScreenGlTest, ToursDrawAndMoveThePointer)
{
    // Without a usable GL display the test is skipped, and the returned text gives the reason.
    if (const std::string why = MissingGlDisplay(); !why.empty())
        GTEST_SKIP() << why;
    QTemporaryDir settings;
    // Settings go to a throwaway folder, so the run neither reads nor changes the user's own
    // settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // Every message box is answered true at once, so no modal box can stall the event loop during
    // the tours.
    SetMessageBoxHook([](const std::u16string&, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
        return true;
    });
    // These are static so the arguments outlive the application object that receives pointers to
    // them.
    static int argc = 1;
    static char name[] = "vellumor";
    static char* argv[] = {name, nullptr};
    auto* app = new COndrelApp(argc, argv);
    const QDir examples(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Examples")));
    // The test remembers whether it created the Examples folder, and removes that folder at the
    // end only if it did.
    const bool madeExamples = !examples.exists();
    ASSERT_TRUE(CopyExamples(QDir(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../resources/Examples")), examples));
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->MainFrame();
    // With the frame at x 20 and 640 wide, its right edge is near x 659; the demo dialog must open
    // at or beyond that edge.
    frame->setGeometry(20, 40, 640, 600);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    frame->activateWindow();
    RunDemoFor(300);

    ASSERT_TRUE(frame->RunCommand(32822));
    RunDemoFor(6000, [] { return GetDocState()->DrawGraph && GetDemoPlayerState().lineDone; });
    // The extra half second lets the last drawing reach the screen before the shot and the pixel
    // count.
    RunDemoFor(500);
    Shot("curves");
    // More than 100 strongly coloured pixels shows that a curve was drawn, not only grey or black
    // axes.
    EXPECT_GT(ColouredPixels(frame->GraphView()->grab().toImage()), 100);
    ASSERT_NE(frame->DemoDialog(), nullptr);
    EXPECT_TRUE(frame->DemoDialog()->isVisible());
    EXPECT_GE(frame->DemoDialog()->geometry().left(), frame->geometry().right());

    frame->DemoDialog()->SetSpeedPosition(8);
    ASSERT_TRUE(frame->RunCommand(32821));
    frame->activateWindow();
    const QPoint before = QCursor::pos();
    int shots = 0;
    bool moved = false;
    QElapsedTimer t;
    t.start();
    // The loop runs at most six rounds of 1.5 seconds. The `shots < 6` test keeps `names[shots]`
    // inside the six-entry table, and the 20-second limit bounds each round's overrun.
    while (t.elapsed() < 20000 && shots < 6) {
        RunDemoFor(1500);
        // Once the pointer has left its starting place, moved stays true even if the pointer later
        // returns there.
        moved = moved || QCursor::pos() != before;
        const char* names[] = {"basics1", "basics2", "basics3", "basics4", "basics5", "basics6"};
        Shot(names[shots++]);
    }
    EXPECT_TRUE(moved) << "the gestures move the real pointer";
    // The examples tour opens the documents beside the program.
    frame->DemoDialog()->SetSpeedPosition(10);
    ASSERT_TRUE(frame->RunCommand(34039));
    RunDemoFor(8000, [] { return GetDemoPlayerState().currentType > ScriptCount + 1; });
    RunDemoFor(3000, [] { return GetDemoPlayerState().lineDone; });
    Shot("examples");
    EXPECT_GT(GetDocState()->Lines.count, 0);
    // The short wait after StopDemo lets the stop take effect before IsDemoRunning is checked.
    frame->StopDemo();
    RunDemoFor(200);
    Shot("stopped");
    EXPECT_FALSE(IsDemoRunning());
    // ExitInstance runs before the object is deleted. The message box hook is cleared last,
    // because the shutdown may still show a box.
    app->ExitInstance(0);
    delete app;
    if (madeExamples)
        QDir(examples).removeRecursively();
    SetMessageBoxHook(nullptr);
}

}  // namespace
