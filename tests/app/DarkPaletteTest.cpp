// Under a dark desktop palette (light text on dark fields) the panes keep
// their white paper, and what is drawn on it stays readable: a typed
// equation and the 2D view's axis numbers are drawn in dark ink.
#include "support/MainWindowDriver.h"

#include "app/CMainFrame.h"
#include "app/CNewGraphBar.h"
#include "app/ProgramButtons.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Pixels dark enough to read on white.
int DarkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 90;
    return n;
}

// Dark pixels away from the axes' lines and ticks: the numbers' ink.
int NumberPixels(const QImage& image)
{
    std::vector<int> rows(image.height()), columns(image.width());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 90) {
                ++rows[y];
                ++columns[x];
            }
    const int axisRow = static_cast<int>(std::max_element(rows.begin(), rows.end()) - rows.begin());
    const int axisColumn = static_cast<int>(std::max_element(columns.begin(), columns.end()) - columns.begin());
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 90 && std::abs(y - axisRow) > 4 && std::abs(x - axisColumn) > 4;
    return n;
}

TEST(DarkPaletteTest, EquationsAndAxisNumbersStayReadable)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Base, QColor(0x20, 0x20, 0x20));
        dark.setColor(group, QPalette::Window, QColor(0x30, 0x30, 0x30));
        dark.setColor(group, QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
        dark.setColor(group, QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    }
    QApplication::setPalette(dark);
    window.TypeEquation(QStringLiteral("y=x^2"));
    window.Type(QStringLiteral("{RET}"));
    ASSERT_TRUE(window.WaitForGraphs());
    window.Run(200);

    COndrelView* equations = window.EquationWindow();
    const QImage typed = equations->grab().toImage();
    MainWindowDriver::Keep(typed, QStringLiteral("dark-palette-equation"));
    const QImage graph = window.GraphPane();
    MainWindowDriver::Keep(graph, QStringLiteral("dark-palette-graph"));
    QApplication::setPalette(light);

    // The paper is white: most of each pane is light.
    EXPECT_LT(DarkPixels(typed), typed.width() * typed.height() / 4);
    EXPECT_LT(DarkPixels(graph), graph.width() * graph.height() / 4);
    // The equation's characters and the axis numbers are dark on it.
    EXPECT_GT(DarkPixels(typed), 40);
    EXPECT_GT(NumberPixels(graph), 100);
    EXPECT_TRUE(window.messages.empty());
}

QPalette DarkPalette()
{
    QPalette dark = QApplication::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button, QPalette::Midlight,
                                         QPalette::Light, QPalette::Dark, QPalette::Mid})
            dark.setColor(group, role, QColor(0x30, 0x30, 0x30));
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            dark.setColor(group, role, QColor(0xF0, 0xF0, 0xF0));
    }
    return dark;
}

// Under a dark palette the tool bar's pictures stand on the bar's own
// colour, with no white tile around them, and a text block is written on
// the equation pane's white paper in dark ink, as the formulas are: it drew
// a dark band across the pane.
TEST(DarkPaletteTest, TheToolBarPicturesAndTextBlocksFollowThePalette)
{
    QTemporaryDir folder;
    const QString path = WriteTestFile(folder.path(), "dark.vlf",
                                       "Vellumor 4;\rExpr y=x^2;\rText \"some words in a block\";\rExpr 2+3;\r");
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    const QPalette light = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    window.Run(300);
    MainWindowDriver::Keep(window.Frame()->grab().toImage(), QStringLiteral("dark-palette-window"));

    const QList<COurEdit*> blocks = window.EquationWindow()->findChildren<COurEdit*>();
    ASSERT_EQ(blocks.size(), 1);
    const QImage block = blocks.front()->grab().toImage();
    const int area = block.width() * block.height();
    EXPECT_LT(DarkPixels(block), area / 4) << "the block is not on white paper";
    EXPECT_GT(DarkPixels(block), 40) << "the block's words are not in dark ink";

    int pictures = 0;
    for (COdXPStyleButton* button : window.Frame()->GraphBar()->findChildren<COdXPStyleButton*>()) {
        if (button->icon().isNull() || !button->isVisible())
            continue;
        ++pictures;
        // The picture's outer ring of pixels, where the button shows
        // through; a magnifier's lens inside it is white.
        const QImage shown = button->grab().toImage();
        const QSize size = button->iconSize() * shown.devicePixelRatio();
        const QRect ring(QPoint((shown.width() - size.width()) / 2, (shown.height() - size.height()) / 2), size);
        int white = 0, all = 0;
        for (int y = ring.top(); y <= ring.bottom(); ++y)
            for (int x = ring.left(); x <= ring.right(); ++x) {
                if (y != ring.top() && y != ring.bottom() && x != ring.left() && x != ring.right())
                    continue;
                ++all;
                white += qGray(shown.pixel(x, y)) > 230;
            }
        EXPECT_LT(white, all / 4) << button->toolTip().toStdString() << " stands on a white tile";
    }
    EXPECT_GE(pictures, 3);
    QApplication::setPalette(light);
}

}  // namespace
