// A right click in a view drawn by OpenGL opens that view's menu, as a right
// click in a 2D view does: in 3D and in 4D, through the child window the
// view draws in.
#include "support/GlDisplay.h"
#include "support/MainWindowDriver.h"
#include "support/TestFiles.h"

#include "app/CGraphView.h"
#include "document/DocState.h"
#include "graphs2d/GraphSet.h"
#include "rendering/GLChildWindow.h"
#include "rendering/GLProbe.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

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

TEST(ViewMenusGlTest, ARightClickOverAnOpenGLViewOpensItsMenu)
{
    if (std::string why = MissingGlDisplay(); !why.empty())
        GTEST_SKIP() << why;
    const struct {
        const char* name;
        const char* document;
    } views[] = {
        {"3D", "Vellumor 4;DrawGraph 1;3D.Speed 0;Expr z=xy;"},
        {"4D", "Vellumor 4;DrawGraph 1;4D.Speed1 0;4D.Speed2 0;Expr w=z^2;"},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        QTemporaryDir folder;
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(WriteTestFile(folder.path(), "view.vlf", v.document), 640, 520));
        ASSERT_TRUE(window.WaitForGraphs());
        if (!AreGLExtensionsAvailable())
            GTEST_SKIP() << "no OpenGL here";
        GLChildWindow* child = nullptr;
        ASSERT_TRUE(window.RunUntil([&] { return (child = ShownGLWindow()) != nullptr; }));
        QStringList items;
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    items.append(action->text().remove(QLatin1Char('&')));
            menu->close();
        });
        poll->start(20);
        QTest::mouseClick(child, Qt::RightButton, {}, QPoint(child->width() / 2, child->height() / 2));
        ASSERT_TRUE(window.RunUntil([&] { return !items.isEmpty(); }, 10)) << "no menu";
        EXPECT_TRUE(items.contains(QStringLiteral("Copy Graph"))) << items.join(';').toStdString();
        EXPECT_TRUE(items.contains(QStringLiteral("Reset Graph"))) << items.join(';').toStdString();
        EXPECT_TRUE(items.contains(QStringLiteral("Draw Axes"))) << items.join(';').toStdString();
    }
}

}  // namespace
