// Keys alone through the 4D panel of the real window: Tab from the graph
// pane visits each of the panel's stops, each showing that it has the
// focus, then leaves the panel for a place that shows it too, not for a
// tool bar button that shows nothing.
#include "support/MainWindowDriver.h"

#include "app/C4DControls.h"
#include "app/CGraphView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::string Describe(const QWidget* widget)
{
    if (!widget)
        return "nothing";
    std::string name = widget->metaObject()->className();
    if (!widget->objectName().isEmpty())
        name += " " + widget->objectName().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        name += " \"" + button->text().toStdString() + "\"";
    return name;
}

TEST(FourDPanelTab, EveryStopShowsTheFocusAndTabLeavesThePanel)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("w=z^2"));
    ASSERT_TRUE(window.Draw());
    C4DControls* panel = window.GraphWindow()->FourDPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(window.RunUntil([&] { return panel->isVisible(); }));
    window.Pass();

    // Each stop as it looks without the focus.
    std::map<QWidget*, QImage> unfocused;
    for (QWidget* child : panel->findChildren<QWidget*>())
        unfocused[child] = child->grab().toImage();
    // From the graph pane, as the key that moves between the panes leaves it.
    window.GraphWindow()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window.GraphWindow(), Qt::Key_Tab);
    window.Pass();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(panel->isAncestorOf(focused)) << "Tab from the graph pane reached " << Describe(focused);

    std::vector<std::string> walk;
    for (int i = 0; i < 12 && panel->isAncestorOf(focused); ++i) {
        walk.push_back(Describe(focused));
        window.Pass();
        EXPECT_NE(focused->grab().toImage(), unfocused[focused]) << Describe(focused) << " shows no focus";
        QTest::keyClick(focused, Qt::Key_Tab);
        window.Pass();
        focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "Tab left nothing with the focus";
    }
    std::string stops;
    for (const std::string& s : walk)
        stops += s + "; ";
    EXPECT_FALSE(panel->isAncestorOf(focused)) << "Tab stays in the panel: " << stops;
    EXPECT_GE(walk.size(), 3u) << stops;
}

}  // namespace
