// Graph > Show All Data in the real main window: the item is offered while a
// graph reaches out of the view, as the menu opens, although the states that
// keys and idle ticks refresh leave it alone (it would walk every graph on
// every key); chosen, it brings the data into view and is greyed.
#include "support/MainWindowDriver.h"

#include "app/CMainFrame.h"
#include "app/CommandTable.h"
#include "graphs2d/A2DGraphView.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

constexpr int32_t kShowAllData = 34049;

// The item's state as the Graph menu shows it once opened.
bool OfferedByTheMenu(MainWindowDriver& window)
{
    for (QAction* top : window.Frame()->menuBar()->actions()) {
        if (top->menu() && top->text() == QStringLiteral("&Graph"))
            emit top->menu()->aboutToShow();
    }
    return window.Frame()->CommandAction(kShowAllData)->isEnabled();
}

TEST(ShowAllData, TheMenuOffersItWhileAGraphReachesOutOfTheView)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    // The points of the table, (20, 50) far out of view.
    window.TypeEquation(QStringLiteral("(x,y){CS-t}x>y\t1\t1\t20\t50\t-1\t-0.5|"));
    ASSERT_TRUE(window.Draw(1));
    // Keys and idle ticks refresh the other states meanwhile.
    window.Type(QStringLiteral("{S-L}"));
    window.Run(300);
    ASSERT_TRUE(OfferedByTheMenu(window));
    // The menu open, a key's refresh leaves the item as the menu showed it.
    window.Type(QStringLiteral("{S-R}"));
    EXPECT_TRUE(window.Frame()->CommandAction(kShowAllData)->isEnabled());

    const double unitsBefore = window.View2D()->unitsY;
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Graph"), QStringLiteral("Show All Data")));
    ASSERT_TRUE(window.WaitForGraphs(60));
    EXPECT_GT(window.View2D()->unitsY, 5 * unitsBefore);
    EXPECT_FALSE(OfferedByTheMenu(window));
}

// Only a menu or a run asks such a state, so no key may reach the command.
TEST(ShowAllData, NoKeyReachesACommandWhoseStateWalksTheGraphs)
{
    for (int32_t i = 0; i < AcceleratorCount(); ++i) {
        const CommandEntry* entry = FindCommand(AcceleratorAt(i).id);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(CommandReadsGraphData(*entry)) << AcceleratorAt(i).keys;
    }
    EXPECT_TRUE(CommandReadsGraphData(*FindCommand(kShowAllData)));
}

}  // namespace
