// Each kind of 2D graph as a person makes it: a click in the equation pane,
// the equation typed key by key, Return, and the pane compared, pixel by
// pixel, with the true curve or region rasterised here from the formula.
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"

#include "graphs2d/A2DGraphView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using Truth = std::function<PixelMask(const A2DGraphView& view, int width, int height)>;

struct GraphKind {
    const char* name;
    const char* keys;
    Truth truth;
    int tolerance = 2;  // pixels: the pen's half width and antialiasing
};

// The curve (f(t), g(t)) over [t0, t1].
Truth Curve(double t0, double t1, double (*x)(double), double (*y)(double))
{
    return [=](const A2DGraphView& view, int w, int h) {
        return TrueCurve(w, h, t0, t1, [&](double t) { return ToPane(view.screenMapping, x(t), y(t)); });
    };
}

// y = f(x) across the whole view.
Truth Graph(double (*f)(double))
{
    return [=](const A2DGraphView& view, int w, int h) {
        const ViewMapping& m = view.screenMapping;
        const double x0 = -m.originX / m.scaleX, x1 = (w - m.originX) / m.scaleX;
        return TrueCurve(w, h, x0, x1, [&](double x) { return ToPane(m, x, f(x)); });
    };
}

Truth Region(bool (*inside)(double, double))
{
    return [=](const A2DGraphView& view, int w, int h) { return TrueRegion(view.screenMapping, w, h, inside); };
}

constexpr double kTwoPi = 6.283185307179586;

const GraphKind kKinds[] = {
    {"Explicit", "y=x^2", Graph([](double x) { return x * x; })},
    {"ExplicitWithPoles", "y=tanx", Graph([](double x) { return std::tan(x); })},
    {"Polar", "r=1+cosθ",
     Curve(0, kTwoPi, [](double t) { return (1 + std::cos(t)) * std::cos(t); },
           [](double t) { return (1 + std::cos(t)) * std::sin(t); })},
    // A parametric curve runs over the view's t range, 0 to 1 at first.
    {"Parametric", "{C-2}2cost{T}2sint", Curve(0, 1, [](double t) { return 2 * std::cos(t); },
                                             [](double t) { return 2 * std::sin(t); })},
    {"Implicit", "x^2{R}+y^2{R}=4",
     Curve(0, kTwoPi, [](double t) { return 2 * std::cos(t); }, [](double t) { return 2 * std::sin(t); })},
    {"Inequality", "x^2{R}+y^2{R}<4", Region([](double x, double y) { return x * x + y * y < 4; })},
    {"InequalityBelowACurve", "y<sinx", Region([](double x, double y) { return y < std::sin(x); })},
    // A point is a dot six pixels across.
    {"Point", "{C-2}1{T}1", Curve(0, 0, [](double) { return 1.0; }, [](double) { return 1.0; }), 4},
};

class Graphs2D : public testing::TestWithParam<GraphKind> {};

TEST_P(Graphs2D, TheTypedEquationIsDrawnAsItsTrueGraph)
{
    const GraphKind& kind = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString::fromUtf8(kind.keys));
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("2d-%1").arg(kind.name));
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    const PixelMask truth = kind.truth(*view, pane.width(), pane.height());
    const PixelDifference d = ComparePane(pane, truth, kind.tolerance);
    MainWindowDriver::Keep(DifferencePicture(pane, truth, kind.tolerance), QStringLiteral("2d-%1-diff").arg(kind.name));
    std::printf("%s: %d true pixels, %d drawn, %d missing, %d spurious\n", kind.name, d.reference, d.drawn, d.missing,
                d.spurious);
    EXPECT_GT(d.reference, 0);
    EXPECT_LE(d.missing, d.reference / 200) << d;
    EXPECT_LE(d.spurious, d.drawn / 200) << d;
    EXPECT_TRUE(window.messages.empty());
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after the graph was drawn";
}

INSTANTIATE_TEST_SUITE_P(Kinds, Graphs2D, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<GraphKind>& info) { return std::string(info.param.name); });

}  // namespace
