/*
 * Tests for A2DGraphView, the 2D graph view: its default view, zoom and fit steps, snapping of
 * ranges to ticks, the doubled drawing mapping, and how it tells its plots about changes. The
 * View2D fixture gives each view a DocState. Layout sets the rectangle and then calls Resized. Add
 * pushes a BoundedPlot built on the view's drawMapping. Because that plot reads the mapping's
 * scaleX at each Stop and Restart, the tests can tell whether plots were stopped before a mapping
 * change and restarted after it. FakeGraphServices counters check what the view reports to its
 * host.
 */
#include "graphs2d/A2DGraphView.h"

#include "document/DocState.h"
#include "drawing/OffscreenSurface.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/PanePixels.h"
#include "support/FakeGraphServices.h"
#include "support/StubPlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// NaN and infinity feed the checks that units and ranges which are not finite leave the view
// unchanged.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A plot with data bounds, that notes the drawing mapping it sees when it is
// stopped and restarted, and its resizes and pans.
class BoundedPlot : public StubPlot {
public:
    // The plot keeps the view's drawing mapping by address, so Stop and Restart record whatever
    // scale the mapping holds at the moment of the call.
    explicit BoundedPlot(const ViewMapping* drawMapping) : StubPlot(drawMapping) {}

    void Stop() override { stoppedAtScale.push_back(mapping->scaleX); }
    void Restart() override { restartedAtScale.push_back(mapping->scaleX); }
    void ViewResized() override { ++resized; }
    // Both deltas are packed into one number as dx + 100 * dy; for example, ScrollGraphs(3, -2)
    // gives 3 - 200 = -197.
    void ViewScrolled(int32_t dx, int32_t dy) override { scrolled += dx + 100 * dy; }
    void SetOption(int32_t code, double value) override { options.push_back({code, value}); }
    // Always false, so GraphHasResolution is expected to be false even for a graph that exists.
    bool HasResolution() override { return false; }
    // Reports nothing until hasBounds is set, which lets one plot serve as both a plot with data
    // bounds and one without. The order is x0, x1, y0, y1.
    bool GetDataBounds(double* x0, double* x1, double* y0, double* y1) override
    {
        if (!hasBounds)
            return false;
        *x0 = bounds[0];
        *x1 = bounds[1];
        *y0 = bounds[2];
        *y1 = bounds[3];
        return true;
    }

    bool hasBounds = false;
    double bounds[4] = {};
    std::vector<double> stoppedAtScale;
    std::vector<double> restartedAtScale;
    int resized = 0;
    int scrolled = 0;
    std::vector<std::pair<int32_t, double>> options;
};

class View2D : public testing::Test {
protected:
    // The view as the graph set lays it out: rectangle, document, Resized.
    void Layout(int top, int left, int bottom, int right)
    {
        SetShortRect(view.rect, top, left, bottom, right);
        view.Resized();
    }

    BoundedPlot* Add()
    {
        // The plot is built on view.drawMapping and handed to view.graphs; the fixture never
        // deletes it.
        auto* plot = new BoundedPlot(&view.drawMapping);
        view.graphs.Push(plot);
        return plot;
    }

    // The pixel column of the view's first x tick, as a real number.
    double FirstTickColumn()
    {
        // Tick spacing is 5 units for TickKind5 and 4 units otherwise. For example, the default
        // units of 0.25 with TickKind1 give a spacing of 1, so for xMin -3.125 the first tick is
        // -3, and its column is scaleX * -3 + originX.
        const double spacing = (view.tickKindX == TickKind5 ? 5 : 4) * view.unitsX;
        const double tick = std::ceil(view.xMin / spacing) * spacing;
        return view.screenMapping.scaleX * tick + view.screenMapping.originX;
    }

    FakeGraphServices services;
    DocState doc;
    A2DGraphView view;

    // Every view points at the fixture's doc, which the drawing mapping must carry on (see the
    // drawMapping.doc checks).
    void SetUp() override { view.doc = &doc; }
};

TEST_F(View2D, DefaultViewCentresWorldZeroAt64PixelsPerUnit)
{
    // Placed away from the pane's corner: world 0 is at (200, 149) from the
    // rectangle's top-left.
    SetShortRect(view.rect, 10, 20, 310, 420);
    // A 400 by 300 rectangle at 64 pixels per unit: xMin = -200 / 64 = -3.125 and yMin = -150 / 64
    // = -2.34375.
    view.SetDefaultView();
    view.UpdateMappings();
    EXPECT_EQ(view.xMin, -3.125);
    EXPECT_EQ(view.yMin, -2.34375);
    EXPECT_EQ(view.scaleX, 64);
    EXPECT_EQ(view.scaleY, -64);
    EXPECT_EQ(view.originX, 20 + 200);
    EXPECT_EQ(view.originY, 10 + 149);
    EXPECT_EQ(view.screenMapping.XToPixel(0), 220);
    EXPECT_EQ(view.screenMapping.YToPixel(0), 159);
    EXPECT_EQ(view.screenMapping.XToPixel(view.xMin), 20);
    // yMin lands at 159 + 150 = 309, the last row above the exclusive bottom edge of 310.
    EXPECT_EQ(view.screenMapping.YToPixel(view.yMin), 309);
    EXPECT_EQ(view.tickKindX, TickKind1);
    EXPECT_EQ(view.unitsY, 0.25);

    // Odd sizes halve with truncation.
    SetShortRect(view.rect, 0, 0, 301, 401);
    // 401 and 301 halve to 200 and 150, so the minima match those of the 400 by 300 rectangle.
    view.SetDefaultView();
    EXPECT_EQ(view.xMin, -3.125);
    EXPECT_EQ(view.yMin, -2.34375);

    // The polar ranges go back to their defaults.
    view.rMax = 9;
    view.thetaMax = 1;
    // A zero-size rectangle gives minima of -2, the same values a freshly built view starts with.
    SetShortRect(view.rect, 0, 0, 0, 0);
    view.SetDefaultView();
    EXPECT_EQ(view.xMin, -2);
    EXPECT_EQ(view.yMin, -2);
    EXPECT_EQ(view.rMax, 2);
    EXPECT_EQ(view.thetaMax, 6.283185307179586);

    A2DGraphView fresh;
    EXPECT_EQ(fresh.xMin, -2);
    EXPECT_EQ(fresh.yMin, -2);
    EXPECT_EQ(fresh.tMax, 1);
    EXPECT_EQ(fresh.dragPoint.h, -32768);
}

TEST_F(View2D, ZoomStepsWalkTheLatticeBothWays)
{
    struct Step {
        double units;
        int32_t kind;
        double tickSpacing;
    };
    // From the default, zooming in, then zooming out from the default.
    const Step in[] = {{0.1, TickKind5, 0.5},   {0.05, TickKind2, 0.2}, {0.025, TickKind1, 0.1},
                       {0.01, TickKind5, 0.05}, {0.005, TickKind2, 0.02}};
    const Step out[] = {{0.5, TickKind2, 2}, {1, TickKind5, 5}, {2.5, TickKind1, 10}, {5, TickKind2, 20}};
    // Codes 0 and 1 zoom in: 0 changes both axes and 1 changes x alone.
    for (int code : {0, 1}) {
        view.SetDefaultView();
        for (const Step& s : in) {
            view.StepUnits(code);
            EXPECT_NEAR(view.unitsX, s.units, s.units * 1e-12) << code;
            EXPECT_EQ(view.tickKindX, s.kind) << code;
            // The tolerance is relative because units such as 0.1 and 0.05 are not exact in
            // binary.
            EXPECT_NEAR((view.tickKindX == TickKind5 ? 5 : 4) * view.unitsX, s.tickSpacing, s.units * 1e-12);
        }
        // Code 1 zooms x alone.
        EXPECT_EQ(view.unitsY, code == 0 ? view.unitsX : 0.25);
    }
    // Codes 3 and 5 zoom out: 3 changes both axes and 5 changes y alone, which the unitsX check
    // below confirms.
    for (int code : {3, 5}) {
        view.SetDefaultView();
        for (const Step& s : out) {
            view.StepUnits(code);
            EXPECT_EQ(view.unitsY, s.units) << code;
            EXPECT_EQ(view.tickKindY, s.kind) << code;
        }
        EXPECT_EQ(view.unitsX, code == 3 ? view.unitsY : 0.25);
    }
    // In then out comes back.
    view.SetDefaultView();
    view.StepUnits(0);
    view.StepUnits(3);
    EXPECT_EQ(view.unitsX, 0.25);
    EXPECT_EQ(view.tickKindX, TickKind1);

    // Other codes, and units that are not a positive number, change nothing.
    for (double units : {0.25, 0.0, -1.0, kNaN, kInf}) {
        for (int code : {-1, 6, 7, 0, 3}) {
            // 0.25 with codes 0 and 3 is a valid step that changes the axis, so it is skipped
            // here.
            if (units == 0.25 && (code == 0 || code == 3))
                continue;
            view.unitsX = units;
            view.tickKindX = TickKind2;
            view.StepUnitsX(code);
            // NaN never compares equal to itself, so a NaN unit is matched with isnan.
            EXPECT_TRUE(view.unitsX == units || (std::isnan(units) && std::isnan(view.unitsX))) << units;
            EXPECT_EQ(view.tickKindX, TickKind2);
        }
    }
}

TEST_F(View2D, FittingARangeWidensUnitsUntilItFitsThenLeavesIt)
{
    Layout(0, 0, 300, 401);
    // The units widen from 0.25 until 400 pixels of units/16 cover 20. At units 0.5 only 12.5 fit,
    // while units 1 gives 25, so the range is centred at xMin = -12.5.
    view.FitRangeX(-10, 10);
    EXPECT_EQ(view.unitsX, 1);
    EXPECT_EQ(view.tickKindX, TickKind5);
    EXPECT_EQ(view.xMin, -12.5);
    view.UpdateScaleAndOrigin();
    view.UpdateMappings();
    // Reversed bounds give the same result, and refitting after the mappings update does not move
    // the view.
    view.FitRangeX(10, -10);
    EXPECT_EQ(view.unitsX, 1);
    EXPECT_EQ(view.tickKindX, TickKind5);
    EXPECT_EQ(view.xMin, -12.5);

    // A narrower range zooms in; y fits by the height.
    view.FitRangeX(0, 1);
    EXPECT_LT(view.unitsX, 1);
    view.FitRangeY(-1, 1);
    EXPECT_GT(view.unitsY, 0);
    // The 300-pixel height spans 299 pixel steps, which must cover the requested height of 2.
    EXPECT_LE(2 - 1e-12, 299 * view.unitsY / 16);
}

// Powers of ten made by repeated multiplication are a few ulps off: the
// units must still land on the lattice, or fitting the same range again
// moves them (and the view) each time.
TEST_F(View2D, FittedUnitsStayOnTheLatticeAtEveryScale)
{
    Layout(0, 0, 300, 401);
    for (int e = -24; e <= 24; e += 3) {
        const double p = std::pow(10.0, e);
        for (const auto& r : {std::pair{-3.7, 4.1}, std::pair{0.12, 0.98}, std::pair{5.0, 61.0}}) {
            view.FitRangeX(r.first * p, r.second * p);
            const double units = view.unitsX;
            // The mantissa of 2 * units must be 1, 2 or 5, so units lie in {0.5, 1, 2.5} times a
            // power of ten. The 1e-9 nudge stops an exact power of ten from flooring to the decade
            // below.
            const double mantissa = 2 * units / std::pow(10.0, std::floor(std::log10(2 * units) + 1e-9));
            EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-12 || std::fabs(mantissa - 2) < 1e-12 ||
                        std::fabs(mantissa - 5) < 1e-12)
                << e << ": " << units;
            view.UpdateScaleAndOrigin();
            view.UpdateMappings();
            const double xMin = view.xMin;
            const int32_t kind = view.tickKindX;
            // A second fit of the same range, after the mappings are rebuilt, must reproduce
            // units, kind and xMin bit for bit.
            view.FitRangeX(r.first * p, r.second * p);
            EXPECT_EQ(view.unitsX, units) << e;
            EXPECT_EQ(view.tickKindX, kind) << e;
            EXPECT_EQ(view.xMin, xMin) << e;
        }
    }
}

TEST_F(View2D, DegenerateAndNonFiniteRangesLeaveTheAxis)
{
    Layout(0, 0, 300, 401);
    const double before[3] = {view.unitsX, static_cast<double>(view.tickKindX), view.xMin};
    // These ranges are empty, NaN or infinite, or their width overflows: 1e308 - (-1e308) is
    // infinity.
    const double ranges[][2] = {{3, 3},     {0, 0},     {kNaN, 1},         {1, kNaN},        {-kInf, 1},
                                {1, kInf},  {kInf, kInf}, {-1e308, 1e308}, {-kInf, kInf}};
    for (const auto& r : ranges) {
        view.FitRangeX(r[0], r[1]);
        view.FitRangeY(r[0], r[1]);
        EXPECT_EQ(view.unitsX, before[0]) << r[0] << " " << r[1];
        EXPECT_EQ(view.tickKindX, before[1]);
        EXPECT_EQ(view.xMin, before[2]);
        // SetRanges is given the same bad values, swapped on y, and must still leave finite minima
        // and unchanged units.
        view.SetRanges(r[0], r[1], r[1], r[0]);
        EXPECT_TRUE(std::isfinite(view.xMin) && std::isfinite(view.yMin));
        EXPECT_EQ(view.unitsX, before[0]);
    }

    // Ranges at the ends of the double range still end, on a usable scale.
    for (const auto& r : {std::pair{1e-320, 3e-320}, std::pair{-1e300, 1e300}, std::pair{1.0, 1.0 + 1e-15}}) {
        view.SetDefaultView();
        view.UpdateMappings();
        view.FitRangeX(r.first, r.second);
        EXPECT_TRUE(view.unitsX > 0 && std::isfinite(view.unitsX)) << r.first;
        EXPECT_TRUE(std::isfinite(view.xMin)) << r.first;
    }

    // A tick kind from outside {1, 2, 5} widens as kind 1 and lands on the lattice.
    view.SetDefaultView();
    view.UpdateMappings();
    // Kind 3 is outside the lattice kinds, yet the fit reaches the same units 1 with TickKind5 as
    // a default view fitting -10 to 10.
    view.tickKindX = 3;
    view.FitRangeX(-10, 10);
    EXPECT_EQ(view.unitsX, 1);
    EXPECT_EQ(view.tickKindX, TickKind5);
}

TEST_F(View2D, SnappingPutsTicksOnWholePixelsAndIsIdempotent)
{
    Layout(0, 0, 300, 401);
    const double ranges[][4] = {{-10, 10, -5, 5}, {0.1, 0.7, -0.33, 2.9}, {-1234.5, 987.25, 1e-3, 2e-3},
                                {3, 17, -100, -1}};
    for (const auto& r : ranges) {
        view.SetRanges(r[0], r[1], r[2], r[3]);
        const double column = FirstTickColumn();
        // After SetRanges the first x tick falls on a whole pixel column, to within 1e-6.
        EXPECT_NEAR(column, std::round(column), 1e-6) << r[0];
        // The requested range is shown.
        EXPECT_LE(view.xMin, std::min(r[0], r[1]) + view.unitsX / 16);
        EXPECT_GE(view.xMin + 400 * view.unitsX / 16, std::max(r[0], r[1]) - view.unitsX / 16);
        const double xMin = view.xMin, yMin = view.yMin, units = view.unitsX;
        // Snapping an already snapped view changes nothing, and neither does repeating SetRanges.
        view.SnapRangesToTicks();
        EXPECT_EQ(view.xMin, xMin);
        EXPECT_EQ(view.yMin, yMin);
        view.SetRanges(r[0], r[1], r[2], r[3]);
        EXPECT_EQ(view.xMin, xMin) << r[0];
        EXPECT_EQ(view.yMin, yMin) << r[2];
        EXPECT_EQ(view.unitsX, units);
    }
    // Eight is as many as the SetRanges calls above, two for each of the four ranges.
    EXPECT_EQ(FakeGraphServices::workPending.load(), 8);
    EXPECT_EQ(FakeGraphServices::cursorUpdates.load(), 8);
}

TEST_F(View2D, SetRangesStopsThePlotsBeforeTheMappingChanges)
{
    Layout(0, 0, 300, 401);
    BoundedPlot* plot = Add();
    // Drops any earlier stops so that only the SetRanges call is counted.
    plot->stoppedAtScale.clear();
    view.SetRanges(-10, 10, -10, 10);
    ASSERT_EQ(plot->stoppedAtScale.size(), 1u);
    // The plot is stopped at the old scale of 64 and restarted at 16 (units 1), so the stop comes
    // before the mapping changes.
    EXPECT_EQ(plot->stoppedAtScale[0], 64);
    ASSERT_EQ(plot->restartedAtScale.size(), 1u);
    EXPECT_EQ(plot->restartedAtScale[0], 16);
}

TEST_F(View2D, FittingToDataWidensToEveryPlotsBounds)
{
    Layout(0, 0, 300, 401);
    BoundedPlot* inside = Add();
    Add();  // no data bounds
    EXPECT_FALSE(view.CanExtendRangesToData());
    inside->hasBounds = true;
    const double in[4] = {-1, 1, -1, 1};
    std::copy(in, in + 4, inside->bounds);
    // The bounds -1..1 already lie inside the default view, and the plot without bounds is
    // ignored, so there is nothing to extend.
    EXPECT_FALSE(view.CanExtendRangesToData());

    BoundedPlot* outside = Add();
    outside->hasBounds = true;
    const double out[4] = {0, 40, -2, 3};
    std::copy(out, out + 4, outside->bounds);
    EXPECT_TRUE(view.CanExtendRangesToData());
    view.ExtendRangesToData();
    // Extending keeps what was already shown and widens the view to reach x = 40.
    EXPECT_LE(view.xMin, -3.125);
    EXPECT_GE(view.xMin + 400 * view.unitsX / 16, 40);
    EXPECT_FALSE(view.CanExtendRangesToData());
}

TEST_F(View2D, TheDrawingMappingDoublesOntoASurfaceThatOnlyGrows)
{
    FakeGraphServices::antialias = true;
    Layout(5, 7, 205, 307);
    ASSERT_NE(view.supersampleSurface, nullptr);
    // A 300 by 200 view, doubled, needs a 600 by 400 surface.
    EXPECT_EQ(view.supersampleWidth, 600);
    EXPECT_EQ(view.supersampleHeight, 400);
    const ShortRect bounds = GetSurfaceBounds(view.supersampleSurface);
    EXPECT_EQ(bounds.right, 600);
    EXPECT_EQ(bounds.bottom, 400);

    const ViewMapping& d = view.drawMapping;
    EXPECT_EQ(d.rect.top, 0);
    EXPECT_EQ(d.rect.left, 0);
    EXPECT_EQ(d.rect.bottom, 400);
    EXPECT_EQ(d.rect.right, 600);
    EXPECT_EQ(d.scaleX, 2 * view.screenMapping.scaleX);
    EXPECT_EQ(d.pixelsPerScreenPixelX, 2);
    EXPECT_EQ(d.doc, &doc);
    EXPECT_EQ(d.XToPixel(view.xMin), 0);
    // The surface's bottom row is 399, while on screen yMin sits at 204, inside the exclusive
    // bottom edge of 205.
    EXPECT_EQ(d.YToPixel(view.yMin), 399);
    EXPECT_EQ(view.screenMapping.YToPixel(view.yMin), 204);
    // The drawing mapping doubles each offset from the rectangle's left edge of 7.
    EXPECT_EQ(d.XToPixel(1), 2 * (view.screenMapping.XToPixel(1) - 7));

    // Shrinking keeps the surface; growing either way makes a larger one.
    OffscreenSurface* first = view.supersampleSurface;
    Layout(0, 0, 100, 200);
    EXPECT_EQ(view.supersampleSurface, first);
    EXPECT_EQ(view.supersampleWidth, 600);
    // The smaller view uses 400 columns of the kept 600-column surface.
    EXPECT_EQ(view.drawMapping.rect.right, 400);
    Layout(0, 0, 200, 301);
    EXPECT_EQ(view.supersampleWidth, 602);
    EXPECT_EQ(view.supersampleHeight, 400);
    Layout(0, 0, 100, 100);
    // Each dimension grows on its own: the height rises to 500 while the width stays at 602.
    Layout(0, 0, 250, 100);
    EXPECT_EQ(view.supersampleWidth, 602);
    EXPECT_EQ(view.supersampleHeight, 500);

    // Without antialiasing, or without a surface large enough, the plots
    // draw at screen resolution.
    FakeGraphServices::antialias = false;
    Layout(0, 0, 250, 100);
    EXPECT_EQ(view.drawMapping.pixelsPerScreenPixelX, 1);
    EXPECT_EQ(view.drawMapping.originX, view.screenMapping.originX);
    EXPECT_EQ(view.drawMapping.doc, &doc);
    FakeGraphServices::antialias = true;
    // A 20000-pixel-wide view leaves the surface at 602 and draws at screen resolution instead.
    Layout(0, 0, 100, 20000);
    EXPECT_EQ(view.supersampleWidth, 602);
    EXPECT_EQ(view.drawMapping.pixelsPerScreenPixelX, 1);
    EXPECT_EQ(view.drawMapping.rect.right, 20000);
}

// Doubling and line width are apart: on a screen scaled by 1.5 or more the
// lines are as thick as its thin lines (2 pixels), and the doubled surface
// antialiases them at every scale, a logical pixel wide in its half pixels
// rounded up (3 at 1.25 and 1.5).
TEST_F(View2D, AScaledScreenThickensLinesAndStillDoubles)
{
    const struct {
        double ratio;
        bool antialias;
        int32_t pixelsPerScreenPixel, lineWidth;
    } cases[] = {
        {2, true, 2, 4},
        {1.5, true, 2, 3},
        {1.5, false, 1, 2},
        {1.25, true, 2, 3},
        {1, true, 2, 2},
        {2, false, 1, 2},
        {1, false, 1, 1},
    };
    for (const auto& c : cases) {
        // The pane ratio persists across cases and is set back to 1 at the end, so later tests run
        // unscaled.
        SetPanePixelRatio(c.ratio);
        FakeGraphServices::antialias = c.antialias;
        Layout(0, 0, 250, 100);
        EXPECT_EQ(view.drawMapping.pixelsPerScreenPixelX, c.pixelsPerScreenPixel) << c.ratio;
        EXPECT_EQ(view.drawMapping.pixelsPerScreenPixelY, c.pixelsPerScreenPixel) << c.ratio;
        EXPECT_EQ(view.drawMapping.lineWidth, c.lineWidth) << c.ratio;
    }
    SetPanePixelRatio(1);
}

TEST_F(View2D, ResizingStopsThenTellsEveryPlotAndKeepsTheBottomLeft)
{
    Layout(0, 0, 300, 400);
    BoundedPlot* plot = Add();
    const double xMin = view.xMin, yMin = view.yMin;
    // Going from 400 by 300 to 500 by 200 keeps xMin and yMin, and yMin maps to the new bottom
    // row, 199.
    Layout(0, 0, 200, 500);
    EXPECT_EQ(plot->stoppedAtScale.size(), 1u);
    EXPECT_EQ(plot->resized, 1);
    EXPECT_EQ(view.xMin, xMin);
    EXPECT_EQ(view.yMin, yMin);
    EXPECT_EQ(view.screenMapping.YToPixel(yMin), 199);
    view.StopGraphs();
    view.ScrollGraphs(3, -2);
    EXPECT_EQ(plot->stoppedAtScale.size(), 2u);
    // The second stop comes from StopGraphs, and 3 + 100 * -2 = -197 is the packed scroll.
    EXPECT_EQ(plot->scrolled, 3 - 200);
}

TEST_F(View2D, GraphAndViewOptions)
{
    BoundedPlot* plot = Add();
    view.trace.kind = TracePoint;
    view.SetGraphOption(OptionColor, 999, 0);
    EXPECT_EQ(FakeGraphServices::modified.load(), 0);  // a picture arriving
    EXPECT_EQ(FakeGraphServices::paneInvalidated.load(), 1);
    // Setting the resolution clears the trace.
    view.SetGraphOption(OptionResolution, 0.5, 0);
    EXPECT_EQ(view.trace.kind, TraceNothing);
    view.SetGraphOption(OptionColor, 3, 5);  // no graph 5: only the bookkeeping
    EXPECT_EQ(FakeGraphServices::modified.load(), 2);
    EXPECT_EQ(FakeGraphServices::paneInvalidated.load(), 2);
    // Graph 5 does not exist, so only two options reach the plot, although the modified count
    // still rises to 2.
    ASSERT_EQ(plot->options.size(), 2u);
    EXPECT_EQ(plot->options[1].first, OptionResolution);
    EXPECT_FALSE(view.GraphHasResolution(-1));
    EXPECT_FALSE(view.GraphHasResolution(0));
    EXPECT_FALSE(view.GraphHasResolution(1));

    for (int code : {5, 6, 7})
        view.SetViewOption(code);
    EXPECT_EQ(FakeGraphServices::modified.load(), 2);
    view.SetViewOption(ViewOptionToggleAxes);
    // Axes start shown and graph paper starts on, as the checks after the first toggle show.
    EXPECT_EQ(view.showAxes, 0);
    EXPECT_EQ(view.showGraphPaper, 1);
    view.SetViewOption(ViewOptionToggleGraphPaper);
    view.SetViewOption(ViewOptionToggleAxes);
    EXPECT_EQ(view.showAxes, 1);
    EXPECT_EQ(view.showGraphPaper, 0);
    // Each of the three toggles marks the document as modified once: 2 + 3 = 5.
    EXPECT_EQ(FakeGraphServices::modified.load(), 5);
    EXPECT_FALSE(view.IsSpinning());
    EXPECT_FALSE(view.HasOwnWindow());
}

TEST_F(View2D, PicturesAreOwnedByTheList)
{
    ShortRect r;
    SetShortRect(r, 0, 0, 2, 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(view.pictures.Push({NewPictureHandle(r), 1.0 * i, 2.0}), 0);
    view.pictures.RemoveAt(1);
    ASSERT_EQ(view.pictures.entries.count, 2);
    // After removing index 1, the entry pushed third (x = 2) has moved down to index 1.
    EXPECT_EQ(view.pictures.entries[1].x, 2);
    // The rest go with the view (address-sanitizer builds see any leak).
}

}  // namespace
