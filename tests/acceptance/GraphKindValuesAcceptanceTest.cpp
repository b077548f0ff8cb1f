// Graphs checked by the values they show, not only by where they have ink:
// contour lines on the true level sets at the levels the plot is meant to
// choose, the shades of density and colour plots in the order and steps of
// the values (hue, saturation and value turned into colours by the test's
// own sectors), the pane showing such a plot once its work is settled, the
// boundary of an inequality that includes it, the shading of a surface by
// which way it faces the light, a map of the plane by where the first view
// comes back in the second, and a 4D view turned by each plane's wheel the
// way the wheel says, with a surface and with a curve. Every reference is worked out here
// from the mathematics and from the numbers the view keeps or the test
// typed, never through the view's own mapping, projection or rotation.
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"

#include "app/C4DControls.h"
#include "app/CGraphView.h"
#include "app/Slider4D.h"
#include "document/DocState.h"
#include "graphmodel/A4DGraphView.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

GraphSet* GraphSetOf(MainWindowDriver& window)
{
    return static_cast<GraphSet*>(window.Doc()->Graphs);
}

// A line of the default grain, 0.5: 14 contour levels, 24 density shades.
constexpr int kContourLevels = 14;
constexpr int kDensityShades = 24;

// Contour levels: a nice number N inside [a, b], the nice step S for n
// levels, as many steps below and above N as fit, the side with the smaller
// margin losing one while there are too many.
double NiceNumberBetween(double a, double b)
{
    const int e = static_cast<int>(std::floor(std::log10(b - a)));
    double p = std::pow(10.0, -(e + 1));
    if (std::floor(p * b) == std::ceil(p * a))
        return std::floor(p * b) / p;
    p *= 10;
    double best = std::ceil(p * a) / p;
    for (double k = std::ceil(p * a); k <= std::floor(p * b); ++k)
        if (std::abs(k / p - (a + b) / 2) < std::abs(best - (a + b) / 2))
            best = k / p;
    return best;
}

double NiceStep(double x)
{
    const double q = std::pow(10.0, -std::floor(std::log10(x)));
    const double r = std::round(x * q) / q;
    return std::abs(r - x) * q < 0.33 ? r : (std::trunc(x * q) + 0.5) / q;
}

std::vector<double> ContourLevels(double a, double b, int n)
{
    const double nice = NiceNumberBetween(a, b), step = NiceStep((b - a) / n);
    int up = static_cast<int>(std::trunc((b - nice) / step)), down = static_cast<int>(std::trunc((nice - a) / step));
    while (up + down + 1 > n)
        ((nice - a) - down * step < (b - nice) - up * step ? down : up) -= 1;
    down = std::max(down, 0);
    if (up < 0)
        down -= up;
    std::vector<double> levels;
    for (int k = 0; k < n; ++k)
        levels.push_back(k == down && nice == 0 ? 0 : nice + (k - down) * step);
    return levels;
}

struct ContourCase {
    const char* name;
    const char* keys;
    double (*f)(double x, double y);
    // The level set f = c as a curve, s running over the view's y range
    // when alongY is set, else its x range.
    bool alongY;
    void (*level)(double c, double s, double* x, double* y);
};

const ContourCase kContours[] = {
    // Parabolas x = c - y^2 opening to the left: no symmetry about the y
    // axis, and a level one step off lies a whole step away in x.
    {"Parabolas", "z=x+y^2", [](double x, double y) { return x + y * y; },
     true,
     [](double c, double s, double* x, double* y) {
         *y = s;
         *x = c - s * s;
     }},
    {"Lines", "z=x", [](double x, double) { return x; }, true,
     [](double c, double s, double* x, double* y) {
         *x = c;
         *y = s;
     }},
    {"SlantB", "z=0.5x+y", [](double x, double y) { return 0.5 * x + y; }, false,
     [](double c, double s, double* x, double* y) {
         *x = s;
         *y = c - 0.5 * s;
     }},
    // Lines x + 2y = c, slanting.
    {"Slant", "z=x+2y", [](double x, double y) { return x + 2 * y; },
     false,
     [](double c, double s, double* x, double* y) {
         *x = s;
         *y = (c - s) / 2;
     }},
};

class ContourValues : public testing::TestWithParam<ContourCase> {};

// The lines lie on f = c for exactly the levels chosen from the range of f
// on a 20 by 20 sampling of the view, each along its true curve, not a
// pixel beside it.
TEST_P(ContourValues, TheLinesLieOnTheTrueLevelSets)
{
    const ContourCase& kind = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString::fromUtf8(kind.keys));
    ASSERT_TRUE(window.ChooseMenuItem("Graph", "Contour Plot"));
    // The command starts the graphing: wait for the plot, then for its lines.
    ASSERT_TRUE(window.RunUntil([&] { return window.View2D() && window.View2D()->graphs.count > 0; }));
    ASSERT_TRUE(window.WaitForGraphs());
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("values-contour-%1").arg(kind.name));
    const ViewMapping m = StoredViewMapping(*view);
    // The world rectangle of the sweep, half an x unit per pixel in.
    const double h = m.unitsPerPixelX / 2;
    const double left = (m.rect.left - m.originX) * m.unitsPerPixelX - h;
    const double right = (m.rect.right - m.originX) * m.unitsPerPixelX - h;
    const double bottom = h - (m.rect.bottom - m.originY) * m.unitsPerPixelY;
    const double top = h - (m.rect.top - m.originY) * m.unitsPerPixelY;
    double low = INFINITY, high = -INFINITY;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            const double v = kind.f(left + (i + 0.5) * (right - left) / 20, bottom + (j + 0.5) * (top - bottom) / 20);
            low = std::min(low, v);
            high = std::max(high, v);
        }
    const std::vector<double> levels = ContourLevels(low, high, kContourLevels);
    const double from = kind.alongY ? bottom - 1 : left - 1, to = kind.alongY ? top + 1 : right + 1;
    PixelMask truth(pane.width(), pane.height());
    for (const double c : levels)
        truth.Add(TrueCurve(pane.width(), pane.height(), from, to, [&](double s) {
            double x, y;
            kind.level(c, s, &x, &y);
            return ToPane(m, x, y);
        }));
    truth.ClearOutside(m.rect.left, m.rect.top, m.rect.right, m.rect.bottom);
    const QRgb line = window.LineColour(0);
    // Thin lines, antialiased: a tenth of the colour is ink.
    // Where lines cross the paper's lines they darken: any purple is ink.
    const auto ink = [line](QRgb pixel) {
        return (qRed(pixel) - qGreen(pixel) > 30 && qBlue(pixel) - qGreen(pixel) > 30) ||
               LineColourAmount(pixel, line) >= 0.1;
    };
    const PixelDifference d = ComparePane(pane, truth, 2, ink);
    MainWindowDriver::Keep(DifferencePicture(pane, truth, 2, ink), QStringLiteral("values-contour-%1-diff").arg(kind.name));
    std::printf("%s: levels %g to %g step %g; %d true pixels, %d drawn, %d missing, %d spurious\n", kind.name,
                levels.front(), levels.back(), levels[1] - levels[0], d.reference, d.drawn, d.missing, d.spurious);
    EXPECT_GT(d.reference, 1000);
    EXPECT_LE(d.missing, d.reference / 100) << d;
    EXPECT_LE(d.spurious, d.drawn / 100) << d;
    const double offset = InkOffset(pane, truth, line);
    for (const double by : {-1.0, 1.0})
        EXPECT_LT(offset, InkOffset(pane, truth, line, by)) << "the lines lie a pixel off, moved by " << by;
    EXPECT_TRUE(window.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ContourValues, testing::ValuesIn(kContours),
                         [](const testing::TestParamInfo<ContourCase>& info) { return std::string(info.param.name); });

// The moment the program calls its graph work settled (no build, no work
// pending, every graph complete and not drawn in parts), read once, as the
// equation pane's marks read it: the pane already shows each kind of plot
// computed in parts on workers, lines or shades.
struct SettledPlot {
    const char* name;
    const char* keys;
    const char* command;  // a Graph menu command after the keys, or none
};

const SettledPlot kSettledPlots[] = {
    {"Contour", "z=x+y^2", "Contour Plot"},
    {"Density", "z=x", "Density Plot"},
    {"Colour", "(r,g,b)=(1,0,1)", nullptr},
    // Computed once on a worker, drawn from the finished points.
    {"FourDCurve", "(x,y,u,v)=(2cos6t,2sin6t,4t-2,2cos3t)", nullptr},
};

class SettledPlots : public testing::TestWithParam<SettledPlot> {};

TEST_P(SettledPlots, ThePaneShowsThePlotWhenTheWorkIsSettled)
{
    const SettledPlot& kind = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString::fromUtf8(kind.keys));
    if (kind.command) {
        ASSERT_TRUE(window.ChooseMenuItem("Graph", kind.command));
    } else {
        window.Type("{RET}");
    }
    DocState* doc = window.Doc();
    ASSERT_TRUE(window.RunUntil(
        [&] {
            GraphSet* graphs = GraphSetOf(window);
            return doc->GraphBuildPhase == 0 && !doc->GraphWorkPending && graphs && graphs->equationGraphs.count > 0 &&
                   graphs->AreAllComplete() && !graphs->DrawsInParts();
        },
        30));
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("values-settled-%1").arg(kind.name));
    int purple = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x)
            purple += qRed(pane.pixel(x, y)) - qGreen(pane.pixel(x, y)) > 30;
    // A thin curve covers a few hundred pixels, contour lines a few
    // thousand, shades or a colour plot nearly all.
    EXPECT_GT(purple, 200) << "the work is settled, the pane still blank";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettledPlots, testing::ValuesIn(kSettledPlots),
                         [](const testing::TestParamInfo<SettledPlot>& info) { return std::string(info.param.name); });

// The brightest pixel of each column of the view: paper white under the
// plot's tint wherever the column crosses no grid line lengthways.
std::vector<QRgb> ColumnColours(const QImage& pane, const ViewMapping& m)
{
    std::vector<QRgb> out;
    for (int x = m.rect.left; x < m.rect.right; ++x) {
        QRgb best = 0;
        for (int y = m.rect.top; y < m.rect.bottom; ++y) {
            const QRgb p = pane.pixel(x, y);
            if (qRed(p) + qGreen(p) + qBlue(p) > qRed(best) + qGreen(best) + qBlue(best))
                best = p;
        }
        out.push_back(best);
    }
    return out;
}

bool Near(QRgb seen, int r, int g, int b, int by)
{
    return std::abs(qRed(seen) - r) <= by && std::abs(qGreen(seen) - g) <= by && std::abs(qBlue(seen) - b) <= by;
}

// z = x as a density plot: the range is measured from the view's left
// column to its right one; each cell takes the shade of its value's place
// in it, 240 places in 24 shades from 0.26 of the colour up to the colour
// itself, the darkest for the lowest values. Tinting over white paper
// leaves the shade as it is.
TEST(DensityValues, ShadesStepUpWithTheValue)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("z=x"));
    ASSERT_TRUE(window.ChooseMenuItem("Graph", "Density Plot"));
    ASSERT_TRUE(window.RunUntil([&] { return window.View2D() && window.View2D()->graphs.count > 0; }));
    ASSERT_TRUE(window.WaitForGraphs());
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("values-density"));
    const ViewMapping m = StoredViewMapping(*view);
    const double low = (m.rect.left - m.originX) / m.scaleX, high = (m.rect.right - 1 - m.originX) / m.scaleX;
    const auto shade = [&](double column) {
        const double x = (column - m.originX) / m.scaleX;
        const double place = std::clamp(std::trunc((x - low) * 240 / (high - low)), 0.0, 239.0);
        return static_cast<int>(place) / (240 / kDensityShades);
    };
    const std::vector<QRgb> seen = ColumnColours(pane, m);
    // The full colour, where the values are highest.
    const QRgb full = seen[seen.size() - 3];
    int checked = 0, wrong = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        const int x = m.rect.left + static_cast<int>(i);
        const int s = shade(x);
        // Half a pixel either way may fall in the next shade: not checked.
        if (shade(x - 1) != s || shade(x + 1) != s)
            continue;
        const double t = 0.26 + 0.74 * s / (kDensityShades - 1);
        ++checked;
        if (!Near(seen[i], int(qRed(full) * t), int(qGreen(full) * t), int(qBlue(full) * t), 3) && ++wrong <= 5)
            std::cout << "column " << x << " (x = " << (x - m.originX) / m.scaleX << ") shows "
                          << std::hex << seen[i] << ", shade " << std::dec << s << " of " << std::hex << full << std::dec << "\n";
    }
    std::printf("density: %d columns checked, %d wrong\n", checked, wrong);
    EXPECT_GT(checked, int(seen.size()) * 3 / 4);
    // A column on a grid line is tinted over the line's colour.
    EXPECT_LE(wrong, checked / 10);
    EXPECT_TRUE(window.messages.empty());
}

// A colour plot's three formulas, here of x alone, as red, green and blue
// or as hue, saturation and value.
struct ColourCase {
    const char* name;
    const char* keys;
    bool hsv;
    double (*component[3])(double x);
};

const ColourCase kColours[] = {
    // (r, g, b) = (x/16 + 1/2, 1/2, 1/2 - x/16).
    {"Rgb", "(r,g,b)=(0.0625x+0.5,0.5,0.5-0.0625x)", false,
     {[](double x) { return 0.0625 * x + 0.5; }, [](double) { return 0.5; },
      [](double x) { return 0.5 - 0.0625 * x; }}},
    // The hue runs past [0, 1] across the view and through all six sectors;
    // saturation and value rise and fall with x at other rates.
    {"Hsv", "(h,s,v)=(0.1x+0.5,0.6+0.04x,0.9-0.03x)", true,
     {[](double x) { return 0.1 * x + 0.5; }, [](double x) { return 0.6 + 0.04 * x; },
      [](double x) { return 0.9 - 0.03 * x; }}},
};

// Hue in turns, its whole turns left out, through the chroma v s: six
// sectors of sixty degrees, each with one channel at v, one at v - v s and
// one between.
void HueToRgb(double h, double s, double v, double rgb[3])
{
    const double sector = (h - std::floor(h)) * 6, chroma = v * s;
    const double between = chroma * (1 - std::abs(std::fmod(sector, 2.0) - 1)), low = v - chroma;
    const double table[6][3] = {{chroma, between, 0}, {between, chroma, 0}, {0, chroma, between},
                                {0, between, chroma}, {between, 0, chroma}, {chroma, 0, between}};
    const int k = std::min(5, static_cast<int>(sector));
    for (int i = 0; i < 3; ++i)
        rgb[i] = low + table[k][i];
}

class ColourPlotValues : public testing::TestWithParam<ColourCase> {};

// Each component is scaled by the range it takes on 20 columns from the
// view's left column to its right one, a range that holds [0, 1] at least;
// every component but a hue is then held to [0, 1] (a hue keeps its turns),
// an HSV colour turned into red, green and blue, and each taken to 255 and
// truncated.
TEST_P(ColourPlotValues, EachComponentFollowsItsFormula)
{
    const ColourCase& kind = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString::fromUtf8(kind.keys));
    ASSERT_TRUE(window.Draw());
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("values-colour-%1").arg(kind.name));
    const ViewMapping m = StoredViewMapping(*view);
    const std::vector<QRgb> seen = ColumnColours(pane, m);
    double low[3] = {0, 0, 0}, high[3] = {1, 1, 1};
    const double x0 = (m.rect.left - m.originX) / m.scaleX, x1 = (m.rect.right - 1 - m.originX) / m.scaleX;
    for (int i = 0; i < 20; ++i)
        for (int k = 0; k < 3; ++k) {
            const double value = kind.component[k](x0 + i * (x1 - x0) / 19);
            low[k] = std::min(low[k], value), high[k] = std::max(high[k], value);
        }
    int wrong = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        const double x = (m.rect.left + double(i) - m.originX) / m.scaleX;
        double c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = (kind.component[k](x) - low[k]) / (high[k] - low[k]);
            if (!(kind.hsv && k == 0))
                c[k] = std::clamp(c[k], 0.0, 1.0);
        }
        if (kind.hsv) {
            const double hsv[3] = {c[0], c[1], c[2]};
            HueToRgb(hsv[0], hsv[1], hsv[2], c);
        }
        const int r = int(255 * c[0]), g = int(255 * c[1]), b = int(255 * c[2]);
        if (!Near(seen[i], r, g, b, 1) && ++wrong <= 5)
            std::cout << "at x = " << x << " the colour is " << std::hex << seen[i] << std::dec << ", not " << r
                      << " " << g << " " << b << "\n";
    }
    std::printf("%s colour plot: x from %g to %g, %zu columns, %d wrong\n", kind.name, x0, x1, seen.size(), wrong);
    // Only the column of the y axis has no paper to show the plot over.
    EXPECT_LE(wrong, int(seen.size()) / 50);
    EXPECT_TRUE(window.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ColourPlotValues, testing::ValuesIn(kColours),
                         [](const testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

// (x, y) = (x' - y'/2, y' + x'^2/4) states the first view's plane in the
// primed coordinates of the second view. The lines y = 1 and x = 1 are
// pulled back into the second view as curves of their own, the parabola
// y' = 1 - x'^2/4 and the line x' = 1 + y'/2, across the whole view. What
// has no formula in x and y to pull back, the first view's axes and a
// parametric segment from (1, -1.5) to (2, 1.5), shows in the second view
// through the transform's plot: each pixel there takes the first view's
// colour at the pixel's image, wherever that lies in the first view.
enum class Across { X, Y, T };

struct PreimageCurve {
    Across across;  // what s runs over: the second view's x' or y', or t in [0, 1]
    // The second view's point for s, h half a pixel of the first view in
    // its units.
    void (*at)(double s, double h, double* x, double* y);
};

struct Preimage {
    const char* name;
    int line;  // the document line whose colour draws it
    std::vector<PreimageCurve> curves;
    bool onlyWhereSeen;  // drawn only where its image lies in the first view
};

// The plot samples the first view's picture at the corner of each pixel of
// the second view: what it shows lies where the image is half a pixel right
// of and below the first view's lines.
const Preimage kPreimages[] = {
    {"Parabola", 1,
     {{Across::X,
       [](double s, double, double* x, double* y) {
           *x = s;
           *y = 1 - s * s / 4;
       }}},
     false},
    {"Line", 2,
     {{Across::Y,
       [](double s, double, double* x, double* y) {
           *x = 1 + s / 2;
           *y = s;
       }}},
     false},
    // y = 0 and x = 0, moved by h.
    {"Axes", 0,
     {{Across::X,
       [](double s, double h, double* x, double* y) {
           *x = s;
           *y = -h - s * s / 4;
       }},
      {Across::Y,
       [](double s, double h, double* x, double* y) {
           *x = h + s / 2;
           *y = s;
       }}},
     true},
    // The image (1 + t + h, 3t - 1.5 - h): x' - y'/2 = 1 + t + h and
    // y' + x'^2/4 = 3t - 1.5 - h give x'^2/4 + 2x' = 0.5 + 5t + h, whose
    // root in the view is x' = -4 + sqrt(18 + 20t + 4h).
    {"Segment", 3,
     {{Across::T,
       [](double t, double h, double* x, double* y) {
           *x = -4 + std::sqrt(18 + 20 * t + 4 * h);
           *y = 2 * (*x - 1 - t - h);
       }}},
     true},
};

void TransformOfThePlane(double x, double y, double* tx, double* ty)
{
    *tx = x - y / 2;
    *ty = y + x * x / 4;
}

TEST(TransformPlotValues, TheFirstViewComesBackAlongItsPreimages)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(
        QStringLiteral("(x,y)=(x'-0.5y',y'+0.25x'^2{R}){C-RET}y=1{C-RET}x=1{C-RET}{C-2}1+t{T}3t-1.5"));
    ASSERT_TRUE(window.Draw(4));
    GraphSet* graphs = GraphSetOf(window);
    ASSERT_NE(graphs->views2D[1], nullptr) << "no second view";
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("values-transform"));
    const ViewMapping first = StoredViewMapping(*graphs->views2D[0]);
    const ViewMapping second = StoredViewMapping(*graphs->views2D[1]);
    // The second view alone: the first view shows the lines themselves.
    QImage shown(pane.size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    for (int y = second.rect.top; y < second.rect.bottom; ++y)
        for (int x = second.rect.left; x < second.rect.right; ++x)
            shown.setPixel(x, y, pane.pixel(x, y));
    const double h = first.unitsPerPixelX / 2;
    for (const Preimage& kind : kPreimages) {
        SCOPED_TRACE(kind.name);
        const QRgb line = window.LineColour(kind.line);
        // Less than that, the pale edges of the axes' bent numbers may pass.
        const auto ink = [line](QRgb pixel) { return LineColourAmount(pixel, line) >= 0.4; };
        PixelMask all(pane.width(), pane.height());
        for (const PreimageCurve& curve : kind.curves) {
            const double ends[3][2] = {
                {(second.rect.left - second.originX) / second.scaleX, (second.rect.right - second.originX) / second.scaleX},
                {(second.rect.bottom - second.originY) / second.scaleY, (second.rect.top - second.originY) / second.scaleY},
                {0, 1}};
            const auto& range = ends[static_cast<int>(curve.across)];
            PixelMask truth = TrueCurve(pane.width(), pane.height(), range[0], range[1], [&](double s) {
                double x, y, tx, ty;
                curve.at(s, h, &x, &y);
                TransformOfThePlane(x, y, &tx, &ty);
                const PanePoint image = ToPane(first, tx, ty);
                // Two pixels in from the first view's edges, where its
                // picture ends.
                if (kind.onlyWhereSeen && (image.x < first.rect.left + 2 || image.x > first.rect.right - 3 ||
                                           image.y < first.rect.top + 2 || image.y > first.rect.bottom - 3))
                    return PanePoint{-1e9, -1e9};
                // Its four samples, towards the next pixel right and the
                // next below, 0.9 of the way, centre 0.45 of a pixel on.
                const PanePoint at = ToPane(second, x, y), shift = kind.onlyWhereSeen ? PanePoint{0.45, 0.45} : PanePoint{0, 0};
                return PanePoint{at.x - shift.x, at.y - shift.y};
            });
            truth.ClearOutside(second.rect.left + 2, second.rect.top + 2, second.rect.right - 2,
                               second.rect.bottom - 2);
            const double offset = InkOffset(shown, truth, line);
            std::printf("%s: ink %.2f px off\n", kind.name, offset);
            for (const double by : {-1.0, 1.0})
                EXPECT_LT(offset, InkOffset(shown, truth, line, by))
                    << "the preimage lies a pixel off, moved by " << by;
            all.Add(truth);
        }
        const PixelDifference d = ComparePane(shown, all, 2, ink);
        MainWindowDriver::Keep(DifferencePicture(shown, all, 2, ink),
                               QStringLiteral("values-transform-%1-diff").arg(kind.name));
        std::printf("%s: %d true pixels, %d drawn, %d missing, %d spurious\n", kind.name, d.reference, d.drawn,
                    d.missing, d.spurious);
        EXPECT_GT(d.reference, 150);
        EXPECT_LE(d.missing, d.reference / 50) << d;
        // The axes' numbers come back too, bent, beside them.
        EXPECT_LE(d.spurious, kind.line == 0 ? d.drawn / 10 : d.drawn / 50) << d;
    }
    EXPECT_TRUE(window.messages.empty());
}

// An inequality that includes its boundary draws it as a dark grey curve;
// a strict one draws none.
struct Boundary {
    const char* name;
    const char* keys;
    bool drawn;
    // The boundary over t in [0, 1], the view's x running from x0 to x1.
    void (*curve)(double t, double x0, double x1, double* x, double* y);
};

void Circle(double t, double, double, double* x, double* y)
{
    *x = 2 * std::cos(2 * kPi * t);
    *y = 2 * std::sin(2 * kPi * t);
}

void Slope(double t, double x0, double x1, double* x, double* y)
{
    *x = x0 + t * (x1 - x0);
    *y = 0.5 * *x - 1;
}

const Boundary kBoundaries[] = {
    {"AtMost", "x^2{R}+y^2{R}<=4", true, Circle},
    {"Below", "x^2{R}+y^2{R}<4", false, Circle},
    {"AtLeast", "y>=0.5x-1", true, Slope},
    {"Above", "y>0.5x-1", false, Slope},
};

// The boundary's dark grey, over the shading where it covers a fifth of
// the pixel, over the paper where it covers half: the shading, the paper
// and their antialiased edge are all lighter.
bool IsBoundaryGrey(QRgb p)
{
    return std::max({qRed(p), qGreen(p), qBlue(p)}) < 180;
}

class InequalityBoundaries : public testing::TestWithParam<Boundary> {};

TEST_P(InequalityBoundaries, OnlyAnInclusiveInequalityDrawsItsBoundary)
{
    const Boundary& kind = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString::fromUtf8(kind.keys));
    ASSERT_TRUE(window.Draw(1));
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("values-boundary-%1").arg(kind.name));
    const ViewMapping m = StoredViewMapping(*view);
    const double x0 = (m.rect.left - 2 - m.originX) / m.scaleX, x1 = (m.rect.right + 2 - m.originX) / m.scaleX;
    PixelMask truth = TrueCurve(pane.width(), pane.height(), 0, 1, [&](double t) {
        double x, y;
        kind.curve(t, x0, x1, &x, &y);
        return ToPane(m, x, y);
    });
    // The axes and their labels are dark too: pixels near them are left out.
    const PanePoint origin = ToPane(m, 0, 0);
    const auto nearAxes = [&](int x, int y) { return std::abs(x - origin.x) < 18 || std::abs(y - origin.y) < 18; };
    int onCurve = 0, grey = 0, greyAway = 0;
    for (int y = m.rect.top + 2; y < m.rect.bottom - 2; ++y)
        for (int x = m.rect.left + 2; x < m.rect.right - 2; ++x) {
            if (nearAxes(x, y))
                continue;
            const bool isGrey = IsBoundaryGrey(pane.pixel(x, y));
            if (truth.DistanceToCurve(x, y) <= 0.5f) {
                ++onCurve;
                bool seen = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        seen = seen || IsBoundaryGrey(pane.pixel(x + dx, y + dy));
                grey += seen;
            } else if (isGrey && !(truth.DistanceToCurve(x, y) <= 2.5f)) {
                ++greyAway;
            }
        }
    std::printf("%s: %d pixels on the boundary, %d of them grey; %d grey pixels away from it\n", kind.name, onCurve,
                grey, greyAway);
    ASSERT_GT(onCurve, 200);
    if (kind.drawn) {
        EXPECT_GE(grey, onCurve * 95 / 100) << "the boundary is not drawn";
    } else {
        EXPECT_LE(grey, onCurve / 100) << "a strict inequality drew its boundary";
    }
    EXPECT_LE(greyAway, 20) << "grey ink away from the boundary";
    EXPECT_TRUE(window.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, InequalityBoundaries, testing::ValuesIn(kBoundaries),
                         [](const testing::TestParamInfo<Boundary>& info) { return std::string(info.param.name); });

// The light comes from the left, above and in front of the eye, (-1, 1, 1)
// in the eye's frame; both sides of a surface are lit, each from its own
// side. Of two planes through the same point, the one that turns its
// face more towards the light is the brighter there, and by about the
// difference in the cosines.
struct TiltPair {
    const char* name;
    const char* keys[2];
    double normal[2][3];  // each plane's normal, either way round
    double at[3];         // a point of both planes
};

const TiltPair kTilts[] = {
    {"AboutY", {"z=x", "z=-x"}, {{-1, 0, 1}, {1, 0, 1}}, {0, 0.8, 0}},
    {"AboutX", {"z=y", "z=-y"}, {{0, -1, 1}, {0, 1, 1}}, {0.8, 0, 0}},
    {"Diagonal", {"z=x-y", "z=y-x"}, {{-1, 1, 1}, {1, -1, 1}}, {0.5, 0.5, 0}},
};

// The cosine between the light and the side of the plane facing the eye.
double LitCosine(const SpaceCamera& camera, const double normal[3], const double at[3])
{
    double light[3], n[3], toEye[3];
    for (int i = 0; i < 3; ++i) {
        light[i] = -camera.right[i] + camera.up[i] - camera.forward[i];
        toEye[i] = camera.eye[i] - at[i];
        n[i] = normal[i];
    }
    const double facing = n[0] * toEye[0] + n[1] * toEye[1] + n[2] * toEye[2];
    const double length = std::hypot(n[0], n[1], n[2]) * std::hypot(light[0], light[1], light[2]);
    const double c = (n[0] * light[0] + n[1] * light[1] + n[2] * light[2]) / length;
    return std::max(0.0, facing < 0 ? -c : c);
}

class SurfaceLighting : public testing::TestWithParam<TiltPair> {};

TEST_P(SurfaceLighting, ThePlaneFacingTheLightIsTheBrighter)
{
    const TiltPair& pair = GetParam();
    double brightness[2], cosine[2];
    for (int k = 0; k < 2; ++k) {
        MainWindowDriver window;
        ASSERT_TRUE(window.Start());
        window.TypeEquation(QString::fromUtf8(pair.keys[k]));
        window.Type("{RET}");
        ASSERT_TRUE(window.StopTheSpin());
        const QImage pane = window.GraphPane();
        MainWindowDriver::Keep(pane, QStringLiteral("values-lit-%1-%2").arg(pair.name).arg(k));
        const SpaceCamera camera = CameraOf(StartingSpaceView(), pane.width(), pane.height());
        cosine[k] = LitCosine(camera, pair.normal[k], pair.at);
        const PanePoint p = ProjectThrough(camera, pair.at[0], pair.at[1], pair.at[2]);
        // The line's purple, however dark the shading makes it, around the
        // point; an axis through it is green.
        double sum = 0;
        int n = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const QRgb c = pane.pixel(int(p.x) + dx, int(p.y) + dy);
                if (qRed(c) - qGreen(c) > 10 && qBlue(c) - qGreen(c) > 10) {
                    sum += qRed(c) + qGreen(c) + qBlue(c);
                    ++n;
                }
            }
        ASSERT_GE(n, 40) << pair.keys[k] << ": no surface at the point";
        brightness[k] = sum / n / 3;
    }
    std::printf("%s: %s lit %.1f (cosine %.2f), %s lit %.1f (cosine %.2f)\n", pair.name, pair.keys[0], brightness[0],
                cosine[0], pair.keys[1], brightness[1], cosine[1]);
    ASSERT_GT(std::abs(cosine[0] - cosine[1]), 0.2) << "the pair does not tell the light's side";
    const int brighter = cosine[0] > cosine[1] ? 0 : 1;
    // The light's diffuse part is 0.6 of the colour: a difference in the
    // cosines of d makes at least a third of 0.6 d of the colour's level.
    EXPECT_GT(brightness[brighter] - brightness[1 - brighter],
              0.2 * std::abs(cosine[0] - cosine[1]) * std::max(brightness[0], brightness[1]))
        << pair.keys[brighter] << " should be lit the more";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SurfaceLighting, testing::ValuesIn(kTilts),
                         [](const testing::TestParamInfo<TiltPair>& info) { return std::string(info.param.name); });

// The wheels of the 4D panel from the top: xy, xu, yu, xv, yv, uv, with x,
// y, u, v the coordinates 0 to 3.
constexpr int kWheelPlanes[6][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}};

// The wheel of the row dragged with Shift (a turn, no spin) by some pixels
// to the right, and the test's view turned as the wheel says: half a degree
// a pixel, rotation <- P x rotation with P the turn in the wheel's plane
// (p, q), so that rows p and q mix.
void TurnWheel(MainWindowDriver& window, int row, int pixels, FourView& turned)
{
    Slider4D* wheel = window.GraphWindow()->FourDPanel()->SliderAt(row);
    QTest::mousePress(wheel, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(20 + pixels, 5), wheel->mapToGlobal(QPointF(20 + pixels, 5)),
                     Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(wheel, &move);
    QTest::mouseRelease(wheel, Qt::LeftButton, Qt::ShiftModifier, QPoint(20 + pixels, 5));
    const double theta = pixels * kPi / 360, c = std::cos(theta), s = std::sin(theta);
    const int p = kWheelPlanes[row][0], q = kWheelPlanes[row][1];
    for (int j = 0; j < 4; ++j) {
        const double a = turned.rotation[p][j], b = turned.rotation[q][j];
        turned.rotation[p][j] = c * a + s * b;
        turned.rotation[q][j] = -s * a + c * b;
    }
}

// The keys typed into a new window and drawn: its 4D view, shown with its
// panel, or null.
const A4DGraphView* DrawIn4D(MainWindowDriver& window, const QString& keys)
{
    if (!window.Start())
        return nullptr;
    window.TypeEquation(keys);
    if (!window.Draw() || !GraphSetOf(window)->Shows4DView() || !window.GraphWindow()->FourDPanel())
        return nullptr;
    return GraphSetOf(window)->view4D;
}

// Each wheel of the 4D panel, dragged with Shift, turns its plane by half a
// degree a pixel: the picture is the surface projected through the
// starting rotation turned here, plane after plane.
TEST(FourDWheels, EachWheelTurnsItsPlaneItsOwnWay)
{
    MainWindowDriver window;
    const A4DGraphView* shown = DrawIn4D(window, QStringLiteral("(x,y,u,v)=(2u,2v,u^2{R}-v^2{R},2uv)"));
    ASSERT_NE(shown, nullptr);
    const A4DGraphView& view = *shown;
    FourView turned = StartingFourView();
    constexpr int kPixels = 50;  // 25 degrees
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        TurnWheel(window, row, kPixels, turned);
        ASSERT_TRUE(window.WaitForGraphs());
        const QImage pane = window.GraphPane();
        MainWindowDriver::Keep(pane, QStringLiteral("values-4d-wheel-%1").arg(row));
        PixelMask truth(pane.width(), pane.height());
        const ShortRect& r = view.rect;
        constexpr int kSteps = 600;
        for (int i = 0; i <= kSteps; ++i)
            for (int k = 0; k <= kSteps; ++k) {
                const double u = double(i) / kSteps, v = double(k) / kSteps;
                const double point[4] = {2 * u, 2 * v, u * u - v * v, 2 * u * v};
                const PanePoint at = Project4D(turned, r.left, r.top, r.right - r.left, r.bottom - r.top, point);
                truth.Set(int(std::floor(at.x)), int(std::floor(at.y)));
            }
        const PixelDifference d = ComparePane(pane, truth, 2, IsPurple);
        MainWindowDriver::Keep(DifferencePicture(pane, truth, 2, IsPurple), QStringLiteral("values-4d-wheel-%1-diff").arg(row));
        std::printf("wheel %d: %d true pixels, %d drawn, %d missing, %d spurious\n", row, d.reference, d.drawn,
                    d.missing, d.spurious);
        EXPECT_GT(d.reference, 500);
        EXPECT_LE(d.missing, d.reference / 50) << d;
        EXPECT_LE(d.spurious, d.drawn / 100) << d;
    }
    EXPECT_FALSE(GraphSetOf(window)->IsSpinning());
    EXPECT_TRUE(window.messages.empty());
}

// A curve in four dimensions, t over the view's T range (0 to 1 at first):
// the pane shows it where the test projects it through the starting 4D
// rotation, and again through that rotation turned by the uv and xv wheels,
// each point on its line, not a pixel beside it.
TEST(FourDCurveValues, TheCurveLiesOnItsProjection)
{
    MainWindowDriver window;
    const A4DGraphView* shown = DrawIn4D(window, QStringLiteral("(x,y,u,v)=(2cos6t,2sin6t,4t-2,2cos3t)"));
    ASSERT_NE(shown, nullptr);
    const A4DGraphView& view = *shown;
    C4DControls* panel = window.GraphWindow()->FourDPanel();
    // The xy grid hides the stretches of curve behind it: off, as a person
    // turns it off.
    for (QCheckBox* box : panel->findChildren<QCheckBox*>())
        if (box->text() == QStringLiteral("Show xy grid"))
            QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_FALSE(panel->ShowsGrid());
    ASSERT_TRUE(window.WaitForGraphs());
    FourView turned = StartingFourView();
    // The starting rotation, then 30 degrees in uv and -20 in xv.
    const int turns[3][2] = {{0, 0}, {5, 60}, {3, -40}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn[0]);
        if (turn[1] != 0) {
            TurnWheel(window, turn[0], turn[1], turned);
            ASSERT_TRUE(window.WaitForGraphs());
        }
        const QImage pane = window.GraphPane();
        MainWindowDriver::Keep(pane, QStringLiteral("values-4d-curve-%1").arg(turn[0]));
        const ShortRect& r = view.rect;
        const PixelMask truth = TrueCurve(pane.width(), pane.height(), 0, 1, [&](double t) {
            const double point[4] = {2 * std::cos(6 * t), 2 * std::sin(6 * t), 4 * t - 2, 2 * std::cos(3 * t)};
            // Pixel (x, y) spans x to x + 1 in the projection; its centre is
            // the curve's pixel (x, y).
            const PanePoint at = Project4D(turned, r.left, r.top, r.right - r.left, r.bottom - r.top, point);
            return PanePoint{at.x - 0.5, at.y - 0.5};
        });
        const PixelDifference d = ComparePane(pane, truth, 2, IsPurple);
        MainWindowDriver::Keep(DifferencePicture(pane, truth, 2, IsPurple),
                               QStringLiteral("values-4d-curve-%1-diff").arg(turn[0]));
        // The line's own colour, for how much of it each pixel near the
        // curve holds.
        const QRgb line = CommonestInk(pane, [&](int x, int y) { return truth.DistanceToCurve(x, y) <= 1; });
        const double offset = InkOffset(pane, truth, line);
        std::printf("curve after wheel %d: %d true pixels, %d drawn, %d missing, %d spurious; ink %.2f px off\n",
                    turn[0], d.reference, d.drawn, d.missing, d.spurious, offset);
        EXPECT_GT(d.reference, 300);
        // The far stretches are drawn darker, some pixels too dark for a
        // purple where the axes cross them.
        EXPECT_LE(d.missing, d.reference / 25) << d;
        EXPECT_LE(d.spurious, d.drawn / 100) << d;
        for (const double by : {-1.0, 1.0})
            EXPECT_LT(offset, InkOffset(pane, truth, line, by)) << "the curve lies a pixel off, moved by " << by;
    }
    EXPECT_TRUE(window.messages.empty());
}

}  // namespace
