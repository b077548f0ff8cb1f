// The 2D graph on a scaled screen (run at scale factors 1, 1.25, 1.5 and 2): the
// pane is drawn in device pixels, its grid a unit every 16 logical pixels,
// and a curve follows its formula pixel by pixel, its edges antialiased,
// instead of being drawn at the logical size and blown up in steps of
// whole logical pixels, or in hard steps of device pixels.
#include "support/MainWindowDriver.h"

#include "app/CGraphView.h"
#include "editor/COndrelView.h"
#include "graphs2d/A2DGraphView.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

TEST(DeviceResolution, TheCurveIsDrawnInDevicePixels)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(QString(), 640, 520));
    window.TypeEquation("y=sin(2x)");
    ASSERT_TRUE(window.Draw());
    const double ratio = window.GraphWindow()->devicePixelRatioF();
    SCOPED_TRACE(testing::Message() << "scale " << ratio);
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("device-resolution-%1").arg(ratio));
    const QSize logical = window.GraphWindow()->size();
    EXPECT_EQ(pane.width(), std::lround(logical.width() * ratio));
    EXPECT_EQ(pane.height(), std::lround(logical.height() * ratio));

    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    // A grid unit spans 16 logical pixels, counted in device pixels.
    EXPECT_NEAR(view->scaleX * view->unitsX, std::lround(16 * ratio), 1e-9);

    // Each device column: the rows the curve inks, against the formula's
    // row at the column's middle.
    // The line's colour is magenta: a pixel of it, whole or shaded over
    // the paper, has far less green than red (the paper and the axes do
    // not).
    const QRgb ink = window.LineColour(0);
    ASSERT_GT(qRed(ink), qGreen(ink) + 0x80);
    const ShortRect r = view->rect;
    // How much of the ink a pixel holds: 0 on the paper and its lines, 1 on
    // the line's own colour, between on an edge shaded over the paper.
    auto strength = [&](QRgb p) {
        return std::max(0, qRed(p) - qGreen(p)) / double(qRed(ink) - qGreen(ink));
    };
    std::vector<std::vector<int>> rows;
    int checked = 0, far = 0, pairsApart = 0, pairs = 0, shaded = 0;
    for (int column = r.left + 4; column < r.right - 4; ++column) {
        std::vector<int> inked;
        for (int row = r.top; row < r.bottom; ++row)
            if (qGreen(pane.pixel(column, row)) + 0x30 < qRed(pane.pixel(column, row)))
                inked.push_back(row);
        const double x = (column + 0.5 - view->originX) / view->scaleX;
        const double exact = view->originY + view->scaleY * std::sin(2 * x);
        const double slope = std::abs(2 * std::cos(2 * x) * view->scaleY / view->scaleX);
        // Where the curve is neither flat nor steep a column inks a few
        // rows around the exact one; the axes and their labels are drawn
        // over it.
        const bool nearAxes = std::abs(exact - view->originY) < 20 * ratio ||
                              std::abs(column + 0.5 - view->originX) < 8 * ratio;
        if (slope > 0.3 && slope < 3 && !nearAxes && exact > r.top + 8 && exact < r.bottom - 8) {
            ++checked;
            double nearest = 1e9;
            for (int row : inked)
                nearest = std::min(nearest, std::abs(row + 0.5 - exact));
            if (nearest > 1.5 + slope)
                ++far;
            // An antialiased edge: some pixel of the column holds part of the ink.
            shaded += std::any_of(inked.begin(), inked.end(), [&](int row) {
                const double part = strength(pane.pixel(column, row));
                return part > 0.1 && part < 0.85;
            });
            if (!rows.empty() && (column - r.left) % 2 == 1) {
                ++pairs;
                pairsApart += inked != rows.back();
            }
        }
        rows.push_back(inked);
    }
    ASSERT_GT(checked, 50);
    EXPECT_EQ(far, 0) << "columns whose ink is off the curve";
    // Blown up from logical pixels, the columns of each pair would ink the
    // same rows at a scale of 2.
    EXPECT_GT(pairsApart, pairs / 2) << pairsApart << " of " << pairs << " column pairs differ";
    EXPECT_GT(shaded, checked * 3 / 4) << shaded << " of " << checked << " columns have a shaded edge";

    // The curve's edge in 2 x 2 blocks of device pixels: a picture blown up
    // from logical pixels has every block of one colour; drawn at the
    // device's resolution few are.
    int edgeBlocks = 0, uniform = 0;
    for (int y = r.top + 8; y + 1 < r.bottom - 8; y += 2)
        for (int x = r.left + 8; x + 1 < r.right - 8; x += 2) {
            const QRgb block[4] = {pane.pixel(x, y), pane.pixel(x + 1, y), pane.pixel(x, y + 1),
                                   pane.pixel(x + 1, y + 1)};
            const bool edge = std::any_of(std::begin(block), std::end(block), [&](QRgb p) {
                const double part = strength(p);
                return part > 0.1 && part < 0.85;
            });
            if (!edge)
                continue;
            ++edgeBlocks;
            uniform += std::all_of(std::begin(block), std::end(block), [&](QRgb p) { return p == block[0]; });
        }
    ASSERT_GT(edgeBlocks, 50);
    EXPECT_LT(uniform, edgeBlocks / 4) << uniform << " of " << edgeBlocks << " blocks on the edge are of one colour";
}

TEST(DeviceResolution, AnEquationsCurveIsAsWideInLogicalPixelsAtEveryScale)
{
    // A circle drawn by the pixels that hold x^2+y^2=1: its ink over its
    // length in device pixels is its width, which on a scaled screen grows
    // with the scale as every other line's does (about half a logical pixel
    // on an unscaled one).
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(QString(), 640, 520));
    window.TypeEquation("x^2{R}+y^2{R}=1");
    ASSERT_TRUE(window.Draw());
    const double ratio = window.GraphWindow()->devicePixelRatioF();
    SCOPED_TRACE(testing::Message() << "scale " << ratio);
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("device-resolution-circle-%1").arg(ratio));
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    ASSERT_NEAR(view->scaleX, std::abs(view->scaleY), 1e-9 * view->scaleX);
    const ShortRect r = view->rect;
    ASSERT_GT(std::min(r.right - r.left, r.bottom - r.top), 2.5 * view->scaleX) << "the circle fits the view";
    const QRgb ink = window.LineColour(0);
    ASSERT_GT(qRed(ink), qGreen(ink) + 0x80);
    double inked = 0;
    for (int row = r.top; row < r.bottom; ++row)
        for (int column = r.left; column < r.right; ++column) {
            const QRgb p = pane.pixel(column, row);
            inked += std::max(0, qRed(p) - qGreen(p)) / double(qRed(ink) - qGreen(ink));
        }
    const double length = 2 * M_PI * view->scaleX;
    const double logicalWidth = inked / length / ratio;
    EXPECT_GT(logicalWidth, 0.35);
    EXPECT_LT(logicalWidth, 1.5);
}

// A straight line y = 0.2 x + 0.3 typed as a function, as a relation and as
// a polar curve (r = 0.3 / (sin θ - 0.2 cos θ)): the ink of the columns it
// crosses away from the axes, in logical pixels a logical column, against
// the pen one logical pixel across at every scale. A square pen swept along
// a line of slope s inks 1 + s a column, a round one sqrt(1 + s^2); the
// relation inks the pixels the line passes through, 1 + s a column, each
// half a logical pixel (its pixels are those of a drawing twice the size).
// Antialiasing spreads the ink a little: 15 % either way. Where the line
// meets pixel corners (y = 0.2 x + 0.3 at a whole number of pixels a unit)
// the two pixels diagonal at each corner both hold a point of it: at
// scales 1 and 2 the relation's ink is more by the fifth of the columns
// whose rows it crosses there. A line that meets no corner, of slope
// 0.2137, keeps its ink within 5 % at every scale.
// The ink's sum stays the same when a wider pen draws fainter, so the spread
// of the ink across the line is measured too: the standard deviation of a
// column's ink about its middle, that of a band as tall as the pen's line
// (a pen of whole pixels of the drawing twice the size, at least a logical
// pixel: 1.2 logical pixels at scale 1.25) blurred by one device pixel,
// sqrt((h^2 + d^2) / 12), within a tenth above and a fifth below.
TEST(DeviceResolution, EveryCurveIsOneLogicalPixelWideAtEveryScale)
{
    const struct {
        const char* name;
        const char* keys;
        double width;  // logical pixels of ink a logical column
        bool pen;      // drawn by the pen (the relation by its pixels)
        double slope = 0.2, offset = 0.3;
        double within = 0.15;  // of the width
        // The spread against the pen's: the relation's pixels are the
        // aligned line's, one cell across where it meets no corner.
        bool spreadChecked = true;
    } kinds[] = {
        {"function", "y=0.2x+0.3", 1.2, true},
        {"polar", "r=0.3/(sinθ-0.2cosθ", std::sqrt(1.04), true},
        {"relation", "y-0.2x=0.3", 0.6, false},
        {"unaligned", "y-0.2137x=0.3311", 0.5 * 1.2137, false, 0.2137, 0.3311, 0.05, false},
    };
    for (const auto& kind : kinds) {
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(QString(), 640, 520));
        window.TypeEquation(QString::fromUtf8(kind.keys));
        ASSERT_TRUE(window.Draw());
        const double ratio = window.GraphWindow()->devicePixelRatioF();
        SCOPED_TRACE(testing::Message() << kind.name << " at scale " << ratio);
        const QImage pane = window.GraphPane();
        MainWindowDriver::Keep(pane, QStringLiteral("device-resolution-width-%1-%2").arg(kind.name).arg(ratio));
        A2DGraphView* view = window.View2D();
        ASSERT_NE(view, nullptr);
        const QRgb ink = window.LineColour(0);
        ASSERT_GT(qRed(ink), qGreen(ink) + 0x80);
        const ShortRect r = view->rect;
        double inked = 0, spread = 0;
        int columns = 0;
        for (int column = r.left + 4; column < r.right - 4; ++column) {
            const double x = (column + 0.5 - view->originX) / view->scaleX;
            const double row = view->originY + view->scaleY * (kind.slope * x + kind.offset);
            // Away from the axes drawn over it and the pane's edges.
            if (std::abs(column + 0.5 - view->originX) < 8 * ratio || std::abs(row - view->originY) < 8 * ratio ||
                row < r.top + 8 || row > r.bottom - 8)
                continue;
            ++columns;
            double sum = 0, first = 0, second = 0;
            for (int y = static_cast<int>(row) - 6; y <= static_cast<int>(row) + 6; ++y) {
                const QRgb p = pane.pixel(column, y);
                const double part = std::max(0, qRed(p) - qGreen(p)) / double(qRed(ink) - qGreen(ink));
                sum += part;
                first += part * (y + 0.5);
                second += part * (y + 0.5) * (y + 0.5);
            }
            inked += sum;
            if (sum > 0)
                spread += second / sum - (first / sum) * (first / sum);
        }
        ASSERT_GT(columns, 100);
        // Device pixels of ink a device column, in logical pixels.
        const double width = inked / columns / ratio;
        // How far the ink spreads across the line, in logical pixels: a
        // wider pen with fainter ink keeps the ink's sum but not its spread.
        const double deviation = std::sqrt(spread / columns) / ratio;
        std::printf("%-9s at scale %.2f: %.3f logical pixels a column, spread %.3f\n", kind.name, ratio, width,
                    deviation);
        EXPECT_NEAR(width, kind.width, kind.within * kind.width);
        if (!kind.spreadChecked)
            continue;
        const double pen = kind.pen ? std::ceil(2 * ratio - 1e-9) / (2 * ratio) : 1;
        const double band = kind.width * pen, device = 1 / ratio;
        const double expected = std::sqrt((band * band + device * device) / 12);
        EXPECT_LT(deviation, 1.1 * expected) << "the line is wider than its pen";
        EXPECT_GT(deviation, 0.8 * expected) << "the line is narrower than its pen";
    }
}

}  // namespace

namespace {

// The equation pane, its formulas and the range panel's text under them,
// is drawn at the device's resolution too: a picture of the window's units
// stretched to the screen has each logical pixel's device pixels all of one
// colour, where glyphs drawn at the device's resolution shade their edges
// pixel by device pixel.
TEST(DeviceResolution, TheEquationPaneIsDrawnInDevicePixels)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(QString(), 640, 520));
    window.TypeEquation("y=a x");
    ASSERT_TRUE(window.Draw());
    const qreal ratio = window.EquationWindow()->devicePixelRatioF();
    SCOPED_TRACE(testing::Message() << "scale " << ratio);
    const QImage pane = window.EquationWindow()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    MainWindowDriver::Keep(pane, QStringLiteral("device-resolution-equations-%1").arg(ratio));
    const QSize logical = window.EquationWindow()->size();
    EXPECT_EQ(pane.width(), static_cast<int>(std::ceil(logical.width() * ratio)));
    EXPECT_EQ(pane.height(), static_cast<int>(std::ceil(logical.height() * ratio)));
    if (ratio == 1)
        return;
    // Device pixels that differ from the first device pixel of their
    // logical pixel, among those that are not the paper's white.
    int inked = 0, finer = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x) {
            const QRgb p = pane.pixel(x, y);
            if (p == qRgb(255, 255, 255))
                continue;
            ++inked;
            const int firstX = static_cast<int>(std::ceil(std::floor(x / ratio) * ratio));
            const int firstY = static_cast<int>(std::ceil(std::floor(y / ratio) * ratio));
            finer += pane.pixel(std::min(firstX, pane.width() - 1), std::min(firstY, pane.height() - 1)) != p;
        }
    ASSERT_GT(inked, 200);
    EXPECT_GT(finer, inked / 10) << finer << " of " << inked << " inked pixels differ within their logical pixel";
}

}  // namespace
