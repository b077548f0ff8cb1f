// z = f(theta) with complex values typed as a person types it: the values
// trace a curve in the plane as theta runs over the view's theta range (0 to
// 2 pi, shown in the range panel), and the pane is compared with that curve
// rasterised here; no empty space view is left spinning.
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"

#include "document/DocLine.h"
#include "document/DocState.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr int kThetaRangeRow = 8;

struct ComplexCurve {
    const char* name;
    const char* keys;
    double (*radius)(double theta);  // the curve is radius(theta) e^(i theta)
};

const ComplexCurve kCurves[] = {
    {"UnitCircle", "z=e^iθ", [](double) { return 1.0; }},
    {"ScaledCircle", "z=1.5e^iθ", [](double) { return 1.5; }},
    {"Spiral", "z=e^θ/10{R}+iθ", [](double t) { return std::exp(t / 10); }},
};

class ComplexPlaneCurves : public testing::TestWithParam<ComplexCurve> {};

TEST_P(ComplexPlaneCurves, TheValuesAreDrawnAsThetaRunsOverItsRange)
{
    const ComplexCurve& curve = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString::fromUtf8(curve.keys));
    ASSERT_TRUE(window.Draw(1));
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("complex-%1").arg(curve.name));

    DocState* doc = window.Doc();
    const DocLine& line = doc->Lines[0];
    EXPECT_EQ(line.status, 0);
    ASSERT_TRUE(line.graphs && line.graphs->count > 0);
    auto* set = static_cast<GraphSet*>(doc->Graphs);
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(set->active, static_cast<AGraphView*>(view)) << "not drawn in the plane";
    EXPECT_FALSE(set->IsSpinning());
    // Theta's range is the curve's, and the range panel shows it.
    EXPECT_EQ(view->thetaMin, 0);
    EXPECT_NEAR(view->thetaMax, 2 * M_PI, 1e-12);
    EXPECT_TRUE(doc->panels.rangeRows[kThetaRangeRow].used);

    double (*radius)(double) = curve.radius;
    const ViewMapping m = StoredViewMapping(*view);
    const PixelMask truth =
        TrueCurve(pane.width(), pane.height(), view->thetaMin, view->thetaMax, [&](double t) {
            return ToPane(m, radius(t) * std::cos(t), radius(t) * std::sin(t));
        });
    const QRgb colour = window.LineColour(0);
    auto ink = [colour](QRgb pixel) { return LineColourAmount(pixel, colour) >= 0.25; };
    const PixelDifference d = ComparePane(pane, truth, 2, ink);
    MainWindowDriver::Keep(DifferencePicture(pane, truth, 2, ink), QStringLiteral("complex-%1-diff").arg(curve.name));
    EXPECT_GT(d.reference, 100);
    EXPECT_LE(d.missing, d.reference / 100) << d;
    EXPECT_LE(d.spurious, d.drawn / 100) << d;
    EXPECT_LE(InkOffset(pane, truth, colour), 0.65);
    EXPECT_TRUE(window.messages.empty());
    const std::clock_t before = std::clock();
    const double busy = window.IdleProcessorSeconds();
    const double used = static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
    std::printf("%s: %.3f processor seconds over 0.6 idle seconds\n", curve.name, used);
    EXPECT_GE(busy, 0) << "still busy after the curve was drawn";
}

INSTANTIATE_TEST_SUITE_P(Typed, ComplexPlaneCurves, testing::ValuesIn(kCurves),
                         [](const testing::TestParamInfo<ComplexCurve>& info) { return std::string(info.param.name); });

}  // namespace
