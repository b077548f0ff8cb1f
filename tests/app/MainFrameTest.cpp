#include "app/CMainFrame.h"
#include "app/CMathPaneSlider.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "app/CommandTable.h"
#include "app/DemoPlayer.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "CoreUtilities/SystemInfo.h"
#include "document/DocState.h"
#include "app/CVLSplitterWnd.h"
#include "editor/COndrelView.h"
#include "editor/EquationViewServices.h"
#include "formula/EditorState.h"
#include "platform/MessageBox.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QWindow>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QSplitterHandle>
#include <QPaintEvent>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// The threads of this process that bear the name, as a debugger lists them.
int ThreadsNamed(const std::string& name)
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        count += std::getline(comm, line) && line == name;
    }
    return count;
}

// One application object per process, so start-up, the frame, the splitter
// and exit run in one fixture against a private settings folder.
class MainFrameTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        settingsDir = new QTemporaryDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir->path());
        static int argc = 1;
        static char name[] = "vellumor";
        static char* argv[] = {name, nullptr};
        app = new COndrelApp(argc, argv);
        SetMessageBoxHook([](const std::u16string& text, const std::u16string&, MessageBoxIcon,
                             MessageBoxButtons) {
            shown.push_back(text);
            return true;
        });
    }
    static void TearDownTestSuite()
    {
        SetMessageBoxHook(nullptr);
        delete app;
        delete settingsDir;
    }
    static QSettings Settings() { return QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")); }
    // Lets the event loop run until the frame is on screen.
    static bool WaitShown(QWidget* w)
    {
        QElapsedTimer t;
        t.start();
        while (!w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed()) {
            if (t.elapsed() > 5000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QCoreApplication::processEvents();
        return true;
    }
    // Runs the idle work as the timer would, until it reports nothing more.
    static void RunIdleWork(CMainFrame* frame)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            QCoreApplication::processEvents();
            if (!frame->OnIdleWork() && !frame->IsDividerAnimationRunning())
                return;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }

    static inline QTemporaryDir* settingsDir = nullptr;
    static inline COndrelApp* app = nullptr;
    static inline std::vector<std::u16string> shown;
};

TEST_F(MainFrameTest, AFailedStepEndsStartUpWithItsMessageAndExitsCleanly)
{
    struct Case {
        StartupStep step;
        const char16_t* message;  // nullptr: the step fails silently
    } cases[] = {
        {StartupStep::DocumentState, nullptr},
        {StartupStep::Preferences, nullptr},
        {StartupStep::FormulaEngine, nullptr},
        {StartupStep::Cursors, nullptr},
        {StartupStep::WorkerThreads, nullptr},
        {StartupStep::MainFrame,
         u"Could not launch application.\nTry closing other programs to increase available memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        shown.clear();
        COndrelApp::SetStartupStepHook([&](StartupStep s) { return s != c.step; });
        EXPECT_FALSE(app->InitInstance());
        EXPECT_EQ(app->ExitInstance(7), 7);
        EXPECT_EQ(app->MainFrame(), nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible());
        std::vector<std::u16string> expected;
        if (c.message)
            expected.push_back(c.message);
        EXPECT_EQ(shown, expected);
    }
    COndrelApp::SetStartupStepHook(nullptr);
}

TEST_F(MainFrameTest, FrameOpensAtItsStoredPlaceAndStoresItAgain)
{
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    {
        QSettings s = Settings();
        s.clear();
        s.setValue("FrameSizeX", 600);
        s.setValue("FrameSizeY", 450);
        s.setValue("FramePosX", area.left() + 30);
        s.setValue("FramePosY", area.top() + 40);
        s.setValue("EqnPaneSize", 90);
    }
    ASSERT_TRUE(app->InitInstance());
    // Nothing is written before the first paint, which need not wait for
    // the disk.
    EXPECT_EQ(Settings().value("FramePosX").toInt(), area.left() + 30);
    CMainFrame* frame = app->MainFrame();
    ASSERT_TRUE(WaitShown(frame));
    EXPECT_EQ(frame->size(), QSize(600, 450));
    EXPECT_EQ(frame->pos(), QPoint(area.left() + 30, area.top() + 40));
    EXPECT_EQ(frame->Splitter()->FirstPaneExtent(), 90);
    // Then the next window opens 15 pixels further right and down.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Settings().value("FramePosX").toInt() == area.left() + 45; }));
    EXPECT_EQ(Settings().value("FramePosY").toInt(), area.top() + 55);

    frame->move(area.left() + 20, area.top() + 25);
    frame->resize(560, 420);
    QCoreApplication::processEvents();
    int extent = frame->Splitter()->FirstPaneExtent();
    app->ExitInstance(0);
    QSettings s = Settings();
    EXPECT_EQ(s.value("FrameSizeX").toInt(), 560);
    EXPECT_EQ(s.value("FrameSizeY").toInt(), 420);
    EXPECT_EQ(s.value("FramePosX").toInt(), area.left() + 20);
    EXPECT_EQ(s.value("FramePosY").toInt(), area.top() + 25);
    EXPECT_EQ(s.value("EqnPaneSize").toInt(), extent);

    // A position on no screen (a monitor since removed) is not used.
    s.setValue("FramePosX", 5000);
    s.setValue("FramePosY", 5000);
    s.sync();
    ASSERT_TRUE(app->InitInstance());
    frame = app->MainFrame();
    ASSERT_TRUE(WaitShown(frame));
    EXPECT_TRUE(area.intersects(frame->geometry())) << frame->geometry().x() << "," << frame->geometry().y();

    // A document's window rectangle from a monitor since detached lands on
    // this one; one as large as the work area maximises the frame.
    frame->RestoreWindowRect(QRect(area.right() + 2000, area.top() + 10, 560, 420));
    EXPECT_TRUE(area.contains(frame->frameGeometry())) << frame->frameGeometry().x();
    EXPECT_EQ(frame->size(), QSize(560, 420));
    frame->RestoreWindowRect(QRect(-5000, -5000, 9000, 9000));
    EXPECT_TRUE(frame->isMaximized());
    app->ExitInstance(0);
}

TEST_F(MainFrameTest, SplitterTurnsAndRevealsACollapsedPane)
{
    Settings().clear();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->MainFrame();
    ASSERT_TRUE(WaitShown(frame));
    CVLSplitterWnd* splitter = frame->Splitter();

    // Turning keeps the equation pane's extent: 150 high becomes 150 wide.
    splitter->SetFirstPaneExtent(150);
    frame->ApplyPaneLayout(true);
    EXPECT_TRUE(splitter->IsSideBySide());
    EXPECT_EQ(splitter->FirstPaneExtent(), 150);
    EXPECT_EQ(frame->EquationView()->width(), 150);
    frame->ApplyPaneLayout(false);
    EXPECT_FALSE(splitter->IsSideBySide());
    EXPECT_EQ(frame->EquationView()->height(), 150);

    // A collapsed equation pane slides open to about a third, in steps of 15.
    EXPECT_TRUE(splitter->CollapseFirstPane(false));
    EXPECT_FALSE(splitter->CollapseFirstPane(false));
    EXPECT_FALSE(frame->IsMathPaneShown());
    int shared = splitter->SharedExtent();
    frame->RequestPaneRefresh(nullptr);
    RunIdleWork(frame);
    EXPECT_TRUE(frame->IsMathPaneShown());
    EXPECT_GE(splitter->FirstPaneExtent(), shared / 3);
    EXPECT_LE(splitter->FirstPaneExtent(), shared / 3 + 2 * 15);

    // A collapsed graph pane likewise, the divider moving back by 20.
    EXPECT_TRUE(splitter->CollapseSecondPane(false));
    EXPECT_FALSE(frame->IsGraphPaneShown());
    frame->RequestPaneRefresh(nullptr);
    RunIdleWork(frame);
    EXPECT_TRUE(frame->IsGraphPaneShown());
    EXPECT_LE(splitter->FirstPaneExtent(), shared / 3);
    EXPECT_GE(splitter->FirstPaneExtent(), shared / 3 - 2 * 20);

    // Both panes shown: nothing to reveal.
    frame->RequestPaneRefresh(nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->IsDividerAnimationRunning());
    app->ExitInstance(0);
}

// Stacked panes: lines typed past the equation pane's bottom make it grow,
// up to half the frame.
TEST_F(MainFrameTest, EquationPaneGrowsWithItsLines)
{
    Settings().clear();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->MainFrame();
    ASSERT_TRUE(WaitShown(frame));
    CVLSplitterWnd* splitter = frame->Splitter();
    ASSERT_FALSE(splitter->IsSideBySide());
    splitter->SetFirstPaneExtent(40);
    QCoreApplication::processEvents();
    COndrelView* view = frame->EquationView();
    view->setFocus();
    QTest::keyClicks(view, QStringLiteral("(1,2,3)"));
    for (int i = 0; i < 5; ++i) {
        view->repaint();
        QCoreApplication::processEvents();
    }
    const int grown = splitter->FirstPaneExtent();
    EXPECT_GT(grown, 60);
    EXPECT_LE(grown, splitter->SharedExtent() / 2);
    if (const char* folder = std::getenv("VL_SCREENSHOTS")) {
        frame->grab().save(QString::fromUtf8(folder) + QStringLiteral("/equation-pane-grown.png"));
        const char* lines[] = {"y=|x|", "(1,2)"};
        for (const char* keys : lines) {
            QTest::keyClick(view, Qt::Key_Backspace, Qt::ControlModifier);
            QTest::keyClicks(view, QString::fromLatin1(keys));
            view->repaint();
            QCoreApplication::processEvents();
            view->grab().save(QString::fromUtf8(folder) + QStringLiteral("/typed-%1.png").arg(keys == lines[0] ? "bars" : "point"));
        }
    }
    app->ExitInstance(0);
}

// Side by side: a pane too narrow for its lines widens until the widest
// shows whole, at the turn and as lines grow, up to half the frame or the
// least width a wrapped formula needs; beyond that the formula wraps inside
// it. (A short line keeps the extent turned from the stacked layout:
// SplitterTurnsAndRevealsACollapsedPane.)
TEST_F(MainFrameTest, SideBySidePaneWidensToShowItsLines)
{
    Settings().clear();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->MainFrame();
    // As narrow as the frame goes: half of it is too narrow for wrapped lines.
    frame->resize(540, 600);
    ASSERT_TRUE(WaitShown(frame));
    CVLSplitterWnd* splitter = frame->Splitter();
    COndrelView* view = frame->EquationView();
    auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            view->repaint();
            QCoreApplication::processEvents();
        }
    };
    // The first formula as laid out: its widest display line's right edge
    // in the view, and its number of display lines.
    auto formula = [&] {
        EditorState* state = GetDocState()->Lines[0].formula;
        return std::make_pair(state->originH + static_cast<int>(state->widestLine), state->lineCount);
    };
    view->setFocus();
    QTest::keyClicks(view, QStringLiteral("y=sin(x)+cos(x)"));
    settle();
    const int needed = view->WidestLine();
    ASSERT_GT(needed, 200);
    ASSERT_LT(needed, LeastPaneWidthForWrapping());

    splitter->SetFirstPaneExtent(150);
    frame->ApplyPaneLayout(true);
    EXPECT_EQ(splitter->FirstPaneExtent(), needed) << "widened at the turn";
    settle();
    EXPECT_LE(formula().first, view->width());
    EXPECT_EQ(formula().second, 1);

    // A divider the user drags narrower stays until a line needs more.
    frame->ApplyPaneLayout(false);
    splitter->SetFirstPaneExtent(needed + 100);
    frame->ApplyPaneLayout(true);
    ASSERT_EQ(splitter->FirstPaneExtent(), needed + 100);
    QSplitterHandle* bar = splitter->handle(1);
    const QPoint middle = bar->rect().center(), to = middle - QPoint(250, 0);
    QTest::mousePress(bar, Qt::LeftButton, {}, middle);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), bar->mapToGlobal(QPointF(to)), Qt::LeftButton, Qt::LeftButton,
                     {});
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
    settle();
    EXPECT_EQ(splitter->FirstPaneExtent(), needed - 150);
    QTest::keyClicks(view, QStringLiteral("+tan(x)+sin(2x)+cos(3x)+tan(4x)+sin(5x)+cos(6x)"));
    settle();
    const int widest = LeastPaneWidthForWrapping();
    ASSERT_GT(widest, splitter->SharedExtent() / 2);
    EXPECT_EQ(splitter->FirstPaneExtent(), widest);
    EXPECT_GT(view->WidestLine(), widest);
    EXPECT_LE(formula().first, view->width());
    EXPECT_GT(formula().second, 1);
    if (const char* folder = std::getenv("VL_SCREENSHOTS"))
        frame->grab().save(QString::fromUtf8(folder) + QStringLiteral("/side-by-side-wrapped.png"));
    app->ExitInstance(0);
}

TEST_F(MainFrameTest, DividerDragIsLiveAndTracked)
{
    QWidget top;
    top.resize(300, 400);
    CVLSplitterWnd splitter(&top);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.resize(300, 400);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    splitter.ApplyStoredPaneSize(100);
    EXPECT_EQ(splitter.FirstPaneExtent(), 100);

    int steps = 0;
    bool trackedDuringDrag = false;
    splitter.SetDragStepHandler([&] {
        ++steps;
        trackedDuringDrag = splitter.IsTracking();
    });
    QSplitterHandle* bar = splitter.handle(1);
    QPoint middle = bar->rect().center();
    QTest::mousePress(bar, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(splitter.IsTracking());
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(0, 40)), bar->mapToGlobal(QPointF(middle + QPoint(0, 40))),
                     Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, middle + QPoint(0, 40));
    EXPECT_FALSE(splitter.IsTracking());
    // The panes followed the divider while it moved, not only at the release.
    EXPECT_GE(steps, 1);
    EXPECT_TRUE(trackedDuringDrag);
    EXPECT_EQ(splitter.FirstPaneExtent(), 140);

    // Turning exchanges the first pane's width and height.
    splitter.SetSideBySide();
    EXPECT_EQ(splitter.FirstPaneExtent(), 140);
}

// The palette comes back with the program's activation only while it is
// meant to show; sleep stops a demonstration; closing offers to save a changed
// document, except during a demonstration.
TEST_F(MainFrameTest, ActivationSleepAndCloseFollowTheUsersIntent)
{
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->MainFrame();
    ASSERT_TRUE(WaitShown(frame));
    // The program's icon follows the first paint.
    EXPECT_TRUE(QTest::qWaitFor([] { return !qApp->windowIcon().isNull(); }));
    frame->OnShowKeypad();
    ASSERT_TRUE(frame->IsKeyPaletteShown());
    // Another program's turn leaves it where it is: hidden, it would end a
    // move of it that the window manager began.
    frame->OnActivateApp(false);
    EXPECT_TRUE(frame->IsKeyPaletteShown());
    frame->OnActivateApp(true);
    EXPECT_TRUE(frame->IsKeyPaletteShown());
    frame->HideKeyPalette();
    frame->OnActivateApp(true);
    EXPECT_FALSE(frame->IsKeyPaletteShown()) << "a hidden palette stays hidden";

    StartDemo(DemoSingle, 3);
    frame->OnPowerBroadcast(false);
    EXPECT_TRUE(IsDemoRunning()) << "waking stops nothing";
    frame->OnPowerBroadcast(true);
    EXPECT_FALSE(IsDemoRunning());
    frame->OnPowerBroadcast(true);  // no demonstration: animation and spin stop
    EXPECT_FALSE(GetDocState()->IsAnimating());

    std::vector<std::u16string> asked;
    MessageBoxAnswer answer = MessageBoxAnswer::Cancel;
    SetMessageChoiceHook([&](const std::u16string& text) {
        asked.push_back(text);
        return answer;
    });
    COndrelDoc* document = app->Document();
    document->SetModifiedFlag(true);
    EXPECT_FALSE(frame->CloseFrame());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], u"Save changes to Untitled?");
    answer = MessageBoxAnswer::No;
    EXPECT_TRUE(frame->CloseFrame());
    asked.clear();
    StartDemo(DemoSingle, 3);
    document->SetModifiedFlag(true);
    EXPECT_TRUE(frame->CloseFrame());
    EXPECT_TRUE(asked.empty()) << "a demonstration's document is never offered for saving";
    StartDemo(0, 0);
    document->SetModifiedFlag(false);
    SetMessageChoiceHook(nullptr);
    app->ExitInstance(0);
}

// A start paints each part of the window once; after that, with nothing
// changed, only the caret's blink paints (the command states, the icon and
// the stored place that follow the first paint show nothing new).
TEST_F(MainFrameTest, AStartPaintsItsWindowOnce)
{
    struct Paints : QObject {
        std::map<QObject*, std::vector<QRect>> areas;
        bool eventFilter(QObject* receiver, QEvent* event) override
        {
            // The window system's exposures of the window are not paints of
            // its widgets: the toolkit shows them from what was painted.
            if (event->type() == QEvent::Paint && receiver->isWidgetType())
                areas[receiver].push_back(static_cast<QPaintEvent*>(event)->region().boundingRect());
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->MainFrame();
    ASSERT_TRUE(WaitShown(frame));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    qApp->removeEventFilter(&paints);
    ASSERT_FALSE(paints.areas[frame].empty()) << "the window never painted";
    COndrelView* pane = frame->EquationView();
    const QRect caret = pane->CaretRect().adjusted(-1, -1, 1, 1);
    for (const auto& [receiver, areas] : paints.areas) {
        const std::string name = receiver->metaObject()->className();
        for (size_t i = 1; i < areas.size(); ++i) {
            const QRect& a = areas[i];
            EXPECT_TRUE(receiver == pane && caret.contains(a))
                << name << " painted again: " << a.x() << "," << a.y() << " " << a.width() << "x"
                << a.height();
        }
    }
    app->ExitInstance(0);
}

// The menu bar's titles are there from the start, the commands' actions
// and the menus' items come after the first paint; a key before it reaches
// its command, and a menu opened before it (or after) shows all its items.
TEST_F(MainFrameTest, MenusShowAllTheirItemsWhenOpenedBeforeOrAfterTheFirstPaint)
{
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->MainFrame();
    const QList<QAction*> titles = frame->menuBar()->actions();
    ASSERT_EQ(titles.size(), MenuCount());
    // Items and separators each menu lists.
    std::vector<int> listed;
    for (int32_t i = 0; i < MenuCount(); ++i) {
        int n = 0;
        for (const int32_t* id = MenuAt(i).items; *id >= 0; ++id)
            n += *id == 0 || FindCommand(*id);
        listed.push_back(n);
    }
    // A key's shortcut check before the window has painted finds every
    // key's command.
    QKeyEvent check(QEvent::ShortcutOverride, Qt::Key_O, Qt::ControlModifier);
    QCoreApplication::sendEvent(frame, &check);
    for (int32_t i = 0; i < AcceleratorCount(); ++i) {
        const AcceleratorEntry& a = AcceleratorAt(i);
        const QKeySequence keys(QString::fromLatin1(a.keys), QKeySequence::PortableText);
        bool held = false;
        for (QAction* action : frame->actions())
            held |= action->shortcuts().contains(keys);
        EXPECT_TRUE(held) << a.keys << " reaches no command before the first paint";
    }
    // The Edit menu opened first, as Alt+E before the paint would.
    QMenu* edit = titles[1]->menu();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->isEmpty()) << "the items were made before the first paint";
    edit->popup(frame->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(static_cast<int>(edit->actions().size()), listed[1]);
    edit->hide();
    ASSERT_TRUE(WaitShown(frame));
    for (int32_t i = 0; i < MenuCount(); ++i) {
        QMenu* menu = titles[i]->menu();
        ASSERT_TRUE(menu) << MenuAt(i).title;
        menu->popup(frame->mapToGlobal(QPoint(0, 0)));
        // The examples' one item stands for the examples found, none here.
        if (i != 6) {
            EXPECT_EQ(static_cast<int>(menu->actions().size()), listed[i]) << MenuAt(i).title;
        }
        menu->hide();
    }
    app->ExitInstance(0);
}

// The first paint waits for no thread that nothing uses yet; the workers
// start once the window is on screen.
TEST_F(MainFrameTest, TheWorkersStartOnceTheWindowIsOnScreen)
{
    ASSERT_TRUE(app->InitInstance());
    for (const char* name : {"GraphWorker", "SingleJob", "DocumentTask"})
        EXPECT_EQ(ThreadsNamed(name), 0) << name;
    // The toolkit's pool makes one thread at most for the first paint.
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 1);
    ASSERT_TRUE(WaitShown(app->MainFrame()));
    // Each thread names itself once it runs.
    const auto allNamed = [] {
        return ThreadsNamed("GraphWorker") == GetProcessorCount() && ThreadsNamed("SingleJob") == 1 &&
               ThreadsNamed("DocumentTask") == 1;
    };
    QElapsedTimer t;
    t.start();
    while (!allNamed() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ThreadsNamed("GraphWorker"), GetProcessorCount());
    EXPECT_EQ(ThreadsNamed("SingleJob"), 1);
    EXPECT_EQ(ThreadsNamed("DocumentTask"), 1);
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), std::clamp(SystemProcessorCount(), 1, 8));
    app->ExitInstance(0);
}

TEST_F(MainFrameTest, MathPaneSliderMovesItsPositionBeforeItsRange)
{
    QWidget parent;
    CMathPaneSlider slider(QRect(0, 0, 120, 20), &parent);
    EXPECT_EQ(slider.maximum(), 200);
    slider.setValue(150);
    std::vector<std::pair<int, int>> seen;  // (value, maximum) at each value change
    QObject::connect(&slider, &QSlider::valueChanged, [&](int v) { seen.emplace_back(v, slider.maximum()); });
    slider.SetRangeMax(100);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(100, 200));
    EXPECT_EQ(slider.maximum(), 100);
    EXPECT_EQ(slider.Steps(), 100);
    slider.SetRangeMax(150);
    EXPECT_EQ(slider.value(), 100);
}

}  // namespace
