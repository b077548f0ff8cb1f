// Under a dark desktop palette (light text on dark fields) the panes keep
// their white paper, and what is drawn on it stays readable: a typed
// equation and the 2D view's axis numbers are drawn in dark ink.
#include "support/MainWindowDriver.h"

#include "editor/COndrelView.h"

#include <QApplication>
#include <QPalette>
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

}  // namespace
