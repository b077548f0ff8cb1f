// Keyboard users reach every command of the graph bar through the menus:
// the bar's buttons take no Tab focus, as tool bars' do, so each button,
// the slider and each item of a view's pop-up is a menu item, under a menu
// that a key opens.
#include "support/MainWindowDriver.h"

#include "app/CMainFrame.h"
#include "app/CNewGraphBar.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

// What each control of the bar is called (its tip, else its text), and the
// command of the menu item that does what it does.
const std::map<QString, int32_t> kMenuItemOf = {
    {QStringLiteral("Zoom out"), 32794},
    {QStringLiteral("Zoom in"), 32793},
    {QStringLiteral("Change Resolution"), 34060},
    {QStringLiteral("Change Parameter Range"), 32787},  // Slider Values...
    {QStringLiteral("Drag Slider to Change Parameter Value"), 32787},
    {QStringLiteral("Play"), 32788},  // Animate Graph
    {QStringLiteral("Stop animation"), 32788},
    {QStringLiteral("Graph"), 32795},      // Draw Graph
    {QStringLiteral("Stop Demo"), 32825},  // a demonstration chosen again stops it
    {QStringLiteral("Show axes"), 32863},
    {QStringLiteral("Show graph paper"), 32864},
    // A view's pop-up menu.
    {QStringLiteral("Reset graph"), 32786},
    {QStringLiteral("Set Range..."), 32865},
    {QStringLiteral("Copy Other Range"), 34061},
    {QStringLiteral("Copy Graph"), 32783},
    {QStringLiteral("Save as Movie..."), 57604},  // Save As offers a movie
    {QStringLiteral("Draw Axes"), 32863},
    {QStringLiteral("Draw Graph Paper"), 32864},
};

QString NameOf(const QWidget* control)
{
    if (!control->toolTip().isEmpty())
        return control->toolTip();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    return {};
}

// The commands of the menu bar's items, each under a menu with a key.
std::set<int32_t> MenuBarCommands(QMenuBar* bar)
{
    std::set<int32_t> ids;
    for (QAction* top : bar->actions()) {
        if (!top->menu() || !top->text().contains(u'&'))
            continue;
        for (QAction* item : top->menu()->actions())
            if (item->data().toInt() != 0)
                ids.insert(item->data().toInt());
    }
    return ids;
}

TEST(ToolbarMenuItems, EveryControlOfTheGraphBarIsAMenuItem)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    CNewGraphBar* bar = window.Frame()->GraphBar();
    ASSERT_NE(bar, nullptr);
    // The per-view row is made when two views first show.
    bar->SetTwoRows(true);
    const std::set<int32_t> menuItems = MenuBarCommands(window.Frame()->menuBar());

    std::set<QString> seen;
    auto check = [&](const QString& name, const char* kind) {
        SCOPED_TRACE(testing::Message() << kind << " \"" << name.toStdString() << "\"");
        const auto item = kMenuItemOf.find(name);
        ASSERT_NE(item, kMenuItemOf.end()) << "a control no menu item stands for";
        EXPECT_TRUE(menuItems.count(item->second)) << "command " << item->second << " is in no menu";
        seen.insert(name);
    };
    for (QWidget* control : bar->findChildren<QWidget*>()) {
        // The tool bar's own overflow button is no command.
        const bool pops = control->inherits("CMenuBitmapButton") || control->parentWidget() == bar;
        if (pops || !(qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractSlider*>(control)))
            continue;
        check(NameOf(control), control->metaObject()->className());
        EXPECT_EQ(control->focusPolicy(), Qt::NoFocus) << "a Tab stop that shows no focus";
    }
    for (int32_t view = 0; view < 2; ++view) {
        const std::unique_ptr<QMenu> menu(bar->BuildViewMenu(view, nullptr));
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                check(action->text(), "view menu item");
    }
    // Every name of the table is still on the bar (the play button's tip
    // while it animates aside).
    for (const auto& [name, id] : kMenuItemOf) {
        if (name != QStringLiteral("Stop animation")) {
            EXPECT_TRUE(seen.count(name)) << name.toStdString() << " is no longer on the bar";
        }
    }
}

}  // namespace
