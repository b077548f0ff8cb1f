// A right click in a view opens the graph pane's menu for that view: in a
// 2D view, and in 3D and 4D through the child window the view draws in.
// Its items are the pane menu's, in order, enabled for the view under the
// point, and a chosen item does what the same command does from the menu
// bar.
#include "support/GlDisplay.h"
#include "support/MainWindowDriver.h"
#include "support/ModalAnswer.h"
#include "support/TestFiles.h"

#include "app/CDialog2dRange.h"
#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "document/DocState.h"
#include "graphmodel/A3DGraphView.h"
#include "graphmodel/A4DGraphView.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "rendering/GLChildWindow.h"
#include "rendering/GLProbe.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace {

// The shown child window an OpenGL view draws in; null without one.
GLChildWindow* ShownGLWindow()
{
    for (QWindow* window : QGuiApplication::allWindows()) {
        auto* child = dynamic_cast<GLChildWindow*>(window);
        if (child && child->isExposed() && child->width() > 40 && child->height() > 40)
            return child;
    }
    return nullptr;
}

// One line of a menu as a person reads it: "-" for a separator, else the
// text, then "(off)" when disabled and "(ticked)" when check-marked.
QString Line(const QAction* action)
{
    if (action->isSeparator())
        return QStringLiteral("-");
    QString text = action->text().remove(QLatin1Char('&'));
    if (!action->isEnabled())
        text += QStringLiteral(" (off)");
    if (action->isChecked())
        text += QStringLiteral(" (ticked)");
    return text;
}

// Right-clicks the middle of the view (the OpenGL child window when the
// view draws in one, else the graph pane) and hands the menu that opens to
// use, which may click one of its items or leave it to be closed. The
// menu's lines as shown; empty when no menu opened.
QStringList RightClickView(MainWindowDriver& window, const std::function<void(QMenu*)>& use, bool openGL = true,
                           double across = 0.5)
{
    QStringList lines;
    bool done = false;
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        for (QAction* action : menu->actions())
            lines.append(Line(action));
        use(menu);
        if (menu && menu->isVisible())
            menu->close();
        done = true;
    });
    poll->start(20);
    if (GLChildWindow* child = openGL ? ShownGLWindow() : nullptr)
        QTest::mouseClick(child, Qt::RightButton, {}, QPoint(child->width() / 2, child->height() / 2));
    else {
        // Through the top-level window, which turns a right button press
        // into the menu request as the window system's press does.
        QWidget* pane = window.GraphWindow();
        const QPoint at(static_cast<int>(pane->width() * across), pane->height() / 2);
        QTest::mouseClick(pane->window()->windowHandle(), Qt::RightButton, {}, pane->mapTo(pane->window(), at));
    }
    if (!window.RunUntil([&] { return done; }, 10)) {
        poll->stop();
        poll->deleteLater();
    }
    window.Pass();
    return lines;
}

// A click on the item of the open menu with this text, as a person chooses it.
std::function<void(QMenu*)> Choose(const QString& text)
{
    return [text](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->text().remove(QLatin1Char('&')) == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        ADD_FAILURE() << "no item " << text.toStdString();
    };
}

void Leave(QMenu*) {}

struct ViewCase {
    const char* name;
    const char* document;
    bool openGL;
    // The menu as the view shows it.
    QStringList menu;
};

const ViewCase kViews[] = {
    {"2D",
     "Vellumor 4;DrawGraph 1;Expr y=x^2;",
     false,
     {"Copy Graph", "-", "Reset Graph", "Set 2D Range", "-", "Draw Axes (ticked)", "Draw Graph Paper (ticked)"}},
    {"3D",
     "Vellumor 4;DrawGraph 1;3D.Speed 0;Expr z=xy;",
     true,
     {"Copy Graph", "-", "Reset Graph", "Set 2D Range (off)", "-", "Draw Axes (ticked)", "Draw Graph Paper (ticked)"}},
    {"4D",
     "Vellumor 4;DrawGraph 1;4D.Speed1 0;4D.Speed2 0;Expr w=z^2;",
     true,
     {"Copy Graph", "-", "Reset Graph", "Set 2D Range (off)", "-", "Draw Axes (ticked)", "Draw Graph Paper (ticked)"}},
};

TEST(ViewMenusGlTest, ARightClickInEachKindOfViewOpensThePaneMenuForThatView)
{
    if (std::string why = MissingGlDisplay(); !why.empty())
        GTEST_SKIP() << why;
    for (const ViewCase& v : kViews) {
        SCOPED_TRACE(v.name);
        QTemporaryDir folder;
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(WriteTestFile(folder.path(), "view.vlf", v.document), 640, 520));
        ASSERT_TRUE(window.WaitForGraphs());
        if (v.openGL) {
            if (!AreGLExtensionsAvailable())
                GTEST_SKIP() << "no OpenGL here";
            ASSERT_TRUE(window.RunUntil([] { return ShownGLWindow() != nullptr; }));
        }
        const QStringList shown = RightClickView(
            window,
            [&](QMenu*) {
                MainWindowDriver::Keep(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                       QStringLiteral("view-menu-%1").arg(QLatin1String(v.name)));
            },
            v.openGL);
        EXPECT_EQ(shown.join(u'|').toStdString(), v.menu.join(u'|').toStdString());
    }
}

// Draw Axes and Draw Graph Paper chosen in a 3D or 4D view's menu turn the
// view's axes and the room's paper background over; Reset Graph brings a
// zoomed box back to [-2, 2] on every axis.
TEST(ViewMenusGlTest, ItemsChosenInAnOpenGLViewsMenuActOnThatView)
{
    if (std::string why = MissingGlDisplay(); !why.empty())
        GTEST_SKIP() << why;
    for (const ViewCase& v : kViews) {
        if (!v.openGL)
            continue;
        SCOPED_TRACE(v.name);
        QTemporaryDir folder;
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(WriteTestFile(folder.path(), "view.vlf", v.document), 640, 520));
        ASSERT_TRUE(window.WaitForGraphs());
        if (!AreGLExtensionsAvailable())
            GTEST_SKIP() << "no OpenGL here";
        ASSERT_TRUE(window.RunUntil([] { return ShownGLWindow() != nullptr; }));
        auto* graphs = dynamic_cast<GraphSet*>(window.Doc()->Graphs);
        ASSERT_NE(graphs, nullptr);
        A3DGraphView* view3D = graphs->views3D[0];
        A4DGraphView* view4D = graphs->view4D;
        const bool is3D = graphs->active == view3D;
        ASSERT_TRUE(is3D || graphs->active == view4D);
        auto axesShown = [&] { return is3D ? view3D->showAxes != 0 : view4D->showAxes != 0; };
        // The box's x and last axis's bounds.
        auto box = [&] {
            return is3D ? std::array<double, 4>{view3D->xMin, view3D->xMax, view3D->zMin, view3D->zMax}
                        : std::array<double, 4>{view4D->xMin, view4D->xMax, view4D->wMin, view4D->wMax};
        };

        ASSERT_TRUE(axesShown());
        // The 4D panel's own check box follows the view's axes.
        auto panelBoxAgrees = [&] {
            for (QCheckBox* box : window.Frame()->findChildren<QCheckBox*>()) {
                if (box->isVisible() && box->text().remove(QLatin1Char('&')) == QStringLiteral("Show axes"))
                    return box->isChecked() == axesShown();
            }
            return is3D;
        };
        RightClickView(window, Choose(QStringLiteral("Draw Axes")));
        EXPECT_FALSE(axesShown());
        EXPECT_TRUE(panelBoxAgrees());
        EXPECT_EQ(RightClickView(window, Leave).value(5).toStdString(), "Draw Axes");
        RightClickView(window, Choose(QStringLiteral("Draw Axes")));
        EXPECT_TRUE(axesShown());
        EXPECT_TRUE(panelBoxAgrees());

        // The room starts on its paper: the item takes it away, and the tick with it.
        ASSERT_TRUE(window.Doc()->HasPaperBackground());
        EXPECT_EQ(RightClickView(window, Leave).value(6).toStdString(), "Draw Graph Paper (ticked)");
        RightClickView(window, Choose(QStringLiteral("Draw Graph Paper")));
        EXPECT_FALSE(window.Doc()->HasPaperBackground());
        EXPECT_EQ(RightClickView(window, Leave).value(6).toStdString(), "Draw Graph Paper");

        // Zoom In halves the box about its centre, the origin.
        ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Graph"), QStringLiteral("Zoom In")));
        ASSERT_TRUE(window.WaitForGraphs());
        EXPECT_EQ(box(), (std::array<double, 4>{-1, 1, -1, 1}));
        RightClickView(window, Choose(QStringLiteral("Reset Graph")));
        ASSERT_TRUE(window.WaitForGraphs());
        EXPECT_EQ(box(), (std::array<double, 4>{-2, 2, -2, 2}));
    }
}

// A 2D view beside a 3D view: each half's menu is its own view's, Set 2D
// Range chosen over the 2D half sets that view's range, and Draw Axes chosen
// over the 3D half hides that view's axes alone; afterwards the commands
// address both views again.
TEST(ViewMenusGlTest, EachHalfOfASplitPaneHasItsOwnViewsMenu)
{
    if (std::string why = MissingGlDisplay(); !why.empty())
        GTEST_SKIP() << why;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(QString(), 800, 520));
    window.TypeEquation(QStringLiteral("y=x^2{C-RET}z'=x'y'"));
    ASSERT_TRUE(window.Draw(2));
    auto* graphs = dynamic_cast<GraphSet*>(window.Doc()->Graphs);
    ASSERT_NE(graphs, nullptr);
    ASSERT_EQ(graphs->active, graphs->views2D[0]);
    ASSERT_EQ(graphs->second, graphs->views3D[1]);
    if (!AreGLExtensionsAvailable())
        GTEST_SKIP() << "no OpenGL here";
    ASSERT_TRUE(window.RunUntil([] { return ShownGLWindow() != nullptr; }));

    EXPECT_EQ(RightClickView(window, Leave, false, 0.25).value(3).toStdString(), "Set 2D Range");
    EXPECT_EQ(RightClickView(window, Leave).value(3).toStdString(), "Set 2D Range (off)");

    // Set 2D Range from the 2D half's menu: its dialog, and the 2D view's
    // left edge where it was typed; the 3D view's box stays.
    bool answered = false;
    WhenShown<CDialog2dRange>([](CDialog2dRange* dialog) {
        dialog->Field(CDialog2dRange::Left)->setText(QStringLiteral("-3"));
        dialog->Field(CDialog2dRange::Right)->setText(QStringLiteral("3"));
        dialog->accept();
    }, &answered);
    RightClickView(window, Choose(QStringLiteral("Set 2D Range")), false, 0.25);
    ASSERT_TRUE(window.RunUntil([&] { return answered && !QApplication::activeModalWidget(); }));
    EXPECT_NEAR(graphs->views2D[0]->xMin, -3, 1e-9);
    EXPECT_EQ(graphs->views3D[1]->xMin, -2);
    EXPECT_EQ(graphs->views3D[1]->xMax, 2);

    RightClickView(window, Choose(QStringLiteral("Draw Axes")));
    EXPECT_EQ(graphs->views3D[1]->showAxes, 0);
    EXPECT_EQ(graphs->views2D[0]->showAxes, 1);
    EXPECT_EQ(window.Frame()->ContextView(), 2);
}

}  // namespace
