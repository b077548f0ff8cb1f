#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "drawing/CoverageMask.h"
#include "drawing/DDUtils.h"
#include "drawing/DrawingPort.h"
#include "drawing/OffscreenSurface.h"
#include "evaluation/CompiledFormula.h"
#include "formula/FormulaEngine.h"
#include "graphmodel/AGraphColor.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/A2DInequality.h"
#include "graphs2d/AFunctionOf_XorY.h"
#include "graphs2d/PlotLayer.h"
#include "graphs2d/PlotTiles.h"
#include "platform/NumberText.h"
#include "support/FakeGraphServices.h"
#include "support/FormulaReader.h"
#include "support/PortFixture.h"
#include "support/StubPlot.h"
#include "support/TestApp.h"
#include "support/WaitUntil.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kPaperLine = 0xCCFFFF;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kCurve = 0xFF0000;

// A plot that draws the line y = level across its mapping, one screen
// pixel thick, straight into the port.
class LevelPlot : public StubPlot {
public:
    LevelPlot(const ViewMapping* drawMapping, double level) : StubPlot(drawMapping), level(level) {}
    void Draw() override
    {
        ++draws;
        if (!LockPortSurface())
            return;
        uint8_t* base = GetPortBaseAddress();
        const int32_t rowBytes = GetPortRowBytes();
        const int32_t row = mapping->YToPixel(level);
        // A doubled mapping puts world rows one below the pair they halve
        // into: the pen covers the row and the one above.
        // (A level off the view maps to the saturated row, where one row
        // further would overflow.)
        for (int32_t k = 0; k < mapping->pixelsPerScreenPixelY; ++k) {
            const int64_t y = int64_t{row} - k;
            if (y < mapping->rect.top || y >= mapping->rect.bottom)
                continue;
            auto* pixels = reinterpret_cast<uint32_t*>(base + y * rowBytes);
            for (int32_t x = mapping->rect.left; x < mapping->rect.right; ++x)
                pixels[x] = kCurve;
        }
        UnlockPortSurface();
    }
    double level;
    int draws = 0;
};

bool IsDark(uint32_t c)
{
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r + g + b < 3 * 160;
}

class ViewDrawing : public PortFixture {
protected:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 192;

    void SetUp() override
    {
        TestApp();
        MakePort(kWidth, kHeight, 0x808080);
        ReleasePortDC();  // the view acquires the port's context itself
        SetShortRect(view.rect, 0, 0, kHeight, kWidth);
        view.Resized();
        view.SetDefaultView();
        ResetFailureRegister();
    }

    // Centres world 0 again after the units changed.
    void Centre()
    {
        view.xMin = -(kWidth / 2) * view.unitsX / 16;
        view.yMin = -(kHeight / 2) * view.unitsY / 16;
        view.UpdateScaleAndOrigin();
    }

    // Dark pixels in the box (columns x0..x1, rows y0..y1, inclusive).
    int DarkIn(int x0, int x1, int y0, int y1)
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x)
                n += IsDark(Colour(x, y));
        }
        return n;
    }

    void Save(const char* name)
    {
        QImage image(reinterpret_cast<const uchar*>(surface_->memory), kWidth, kHeight, 4 * kWidth,
                     QImage::Format_RGB32);
        image.save(name);
    }

    A2DGraphView view;
};

TEST_F(ViewDrawing, TheDefaultViewHasPaperAxesTicksAndLabelsWhereTheMappingSays)
{
    view.Render(nullptr, nullptr, true);
    const int row = view.screenMapping.YToPixel(0);
    const int column = view.screenMapping.XToPixel(0);
    ASSERT_EQ(row, 95);
    ASSERT_EQ(column, 128);
    EXPECT_EQ(view.XAxisRow(), row);
    EXPECT_EQ(view.YAxisColumn(), column);
    if (const char* out = std::getenv("VL_SAVE_VIEW_PNG"))
        Save(out);
    // The axes, solid.
    for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(Colour(x, row), kBlack) << x;
    for (int y = 0; y < kHeight; ++y)
        EXPECT_EQ(Colour(column, y), kBlack) << y;
    // Paper every 16 pixels, white between, away from axes and labels.
    for (int y = 0; y < 70; ++y) {
        for (int x = 150; x < kWidth; ++x) {
            const bool line = (y - row) % 16 == 0 || (x - column) % 16 == 0;
            ASSERT_EQ(Colour(x, y), line ? kPaperLine : kWhite) << x << "," << y;
        }
    }
    // Marks every unit (64 pixels), three pixels either side of the axis.
    for (int x : {0, 64, 192}) {
        EXPECT_EQ(Colour(x, row - 3), kBlack) << x;
        EXPECT_EQ(Colour(x, row + 3), kBlack) << x;
        EXPECT_NE(Colour(x, row - 4), kBlack) << x;
    }
    for (int x : {16, 32, 48, 160, 176, 208}) {
        EXPECT_NE(Colour(x, row - 3), kBlack) << x;
    }
    for (int y : {31, 159})
        EXPECT_EQ(Colour(column + 3, y), kBlack) << y;
    // Labels under the marks at 1 and -1, none for the origin.
    EXPECT_GT(DarkIn(186, 198, row + 6, row + 16), 0);
    EXPECT_GT(DarkIn(58, 70, row + 6, row + 16), 0);
    EXPECT_EQ(DarkIn(121, 127, row + 6, row + 16), 0);
    EXPECT_EQ(DarkIn(129, 135, row + 6, row + 16), 0);
    // The y label "1" ends left of the axis, on the mark's row.
    EXPECT_GT(DarkIn(110, 125, 31 - 8, 31 + 4), 0);
}

TEST_F(ViewDrawing, AfterZoomingInMarksFallEverySixteenPixelsAndLabelsEveryEighty)
{
    view.StepUnits(0);
    ASSERT_EQ(view.unitsX, 0.1);
    ASSERT_EQ(view.tickKindX, TickKind5);
    Centre();
    view.Render(nullptr, nullptr, true);
    const int row = view.XAxisRow();
    const int column = view.YAxisColumn();
    ASSERT_EQ(column, 128);
    for (int x = 0; x < kWidth; ++x) {
        const bool mark = (x - column) % 16 == 0;
        EXPECT_EQ(Colour(x, row - 3) == kBlack, mark) << x;
    }
    // Labels at 0.5 (column 208) and -0.5 (48), none at 0.2 or 0.3.
    EXPECT_GT(DarkIn(198, 218, row + 6, row + 16), 0);
    EXPECT_GT(DarkIn(38, 58, row + 6, row + 16), 0);
    EXPECT_EQ(DarkIn(150, 185, row + 6, row + 16), 0);
    // The paper keeps its 16-pixel pitch through the origin.
    EXPECT_EQ(Colour(200, row - 16 * 4), kPaperLine);
    EXPECT_EQ(Colour(200, row - 16 * 4 + 1), kWhite);
}

TEST_F(ViewDrawing, AnAxisHeldAtTheBoundIsDottedWithItsTicks)
{
    // World 0 lies left of the view: the y axis is held at left + 6.
    view.xMin = 1;
    view.UpdateScaleAndOrigin();
    view.Render(nullptr, nullptr, true);
    ASSERT_TRUE(view.YAxisHeld());
    ASSERT_FALSE(view.XAxisHeld());
    const int column = view.YAxisColumn();
    EXPECT_EQ(column, 6);
    int black = 0, other = 0;
    for (int y = 0; y < 60; ++y)
        (Colour(column, y) == kBlack ? black : other) += 1;
    EXPECT_GT(black, 15);
    EXPECT_GT(other, 15);
    // The solid x axis for comparison.
    for (int x = 10; x < kWidth; ++x)
        EXPECT_EQ(Colour(x, view.XAxisRow()), kBlack) << x;
    // Labels still read the true x values: 2 is at column 64.
    EXPECT_GT(DarkIn(56, 72, view.XAxisRow() + 6, view.XAxisRow() + 16), 0);
}

// A view far from the origin on either side holds the y axis at its edge,
// where it would run through the last label there: no label it crosses
// is drawn, whatever the label's offset from the edge. Rows of the axis'
// own ticks (dark both sides) are not looked at.
TEST_F(ViewDrawing, NoLabelIsCrossedByAnAxisHeldAtAnEdge)
{
    for (const double from : {-6.0, 1.0}) {
        for (int step = 0; step < 64; ++step) {
            view.xMin = from + step / 64.0;
            view.UpdateScaleAndOrigin();
            view.Render(nullptr, nullptr, true);
            ASSERT_TRUE(view.YAxisHeld()) << view.xMin;
            const int column = view.YAxisColumn(), row = view.XAxisRow();
            int crossed = 0;
            for (int y = row + 5; y <= row + 16; ++y) {
                if (IsDark(Colour(column - 3, y)) && IsDark(Colour(column + 3, y)))
                    continue;
                crossed += IsDark(Colour(column - 1, y)) + IsDark(Colour(column + 1, y));
            }
            EXPECT_EQ(crossed, 0) << "x from " << view.xMin;
        }
    }
}

TEST_F(ViewDrawing, TicksBeyondPrecisionAreLeftOutAndTheFailurePosted)
{
    EXPECT_FALSE(IsBeyondPrecision(1, 0.25));
    EXPECT_FALSE(IsBeyondPrecision(0, 1e-300));
    EXPECT_EQ(TakePendingFailure(), 0);
    EXPECT_TRUE(IsBeyondPrecision(1e17, 1));
    EXPECT_EQ(TakePendingFailure(), 37);
    // Posted again once re-armed, as each graph-building run does.
    RearmFailure(37);
    EXPECT_TRUE(IsBeyondPrecision(1, 1e-16));
    EXPECT_EQ(TakePendingFailure(), 37);
    RearmFailure(37);

    view.unitsX = 1e-3;
    view.tickKindX = TickKind5;
    view.xMin = 1e15;
    view.UpdateScaleAndOrigin();
    view.Render(nullptr, nullptr, true);
    EXPECT_EQ(TakePendingFailure(), 37);
    const int row = view.XAxisRow();
    // No x marks or labels: only the (dotted) y axis crosses these rows.
    for (int x = view.YAxisColumn() + 1; x < kWidth; ++x) {
        EXPECT_NE(Colour(x, row - 3), kBlack) << x;
    }
    EXPECT_EQ(DarkIn(20, kWidth - 1, row + 4, row + 16), 0);
    // The y axis keeps its ticks.
    EXPECT_EQ(Colour(view.YAxisColumn() + 3, view.screenMapping.YToPixel(1)), kBlack);
}

// Labels of ticks spacing apart near the value read back as their own
// values, each different from its neighbour, however far from 0 the view is
// and however fine its ticks; ordinary views keep six digits.
TEST(TickLabels, ReadBackAsTheirTicksAtEveryOffsetAndSpacing)
{
    struct Case {
        double first, spacing;
    };
    const Case cases[] = {
        {1000, 0.001},       {123456, 0.1},     {-123456, 0.5},   {1234567890000, 10},
        {0.000125, 1.25e-5}, {-5e7, 12.5},      {98765.4, 0.04},  {1e15, 2},
        {-9, 1},             {0.5, 0.5},        {2e8, 1e8},       {-3e-8, 1e-8},
    };
    for (const Case& c : cases) {
        std::string previous;
        for (int k = 0; k < 8; ++k) {
            const double value = c.first + k * c.spacing;
            char16_t text[kNumberTextUnits];
            FormatDouble(text, value, TickLabelDigits(value, c.spacing));
            const std::string label(text, text + std::char_traits<char16_t>::length(text));
            const double read = std::strtod(label.c_str(), nullptr);
            EXPECT_LE(std::fabs(read - value), c.spacing * 1e-3) << label << " for " << c.first << " + " << k;
            EXPECT_NE(label, previous) << c.first << " + " << k;
            previous = label;
        }
    }
    // Where six digits tell the ticks apart, six it is.
    for (const Case& c : {Case{-9, 1}, Case{0.5, 0.5}, Case{2e8, 1e8}, Case{-3e-8, 1e-8}, Case{-7.5, 2.5}})
        EXPECT_EQ(TickLabelDigits(c.first, c.spacing), 6) << c.first;
}

// Every label under the x axis stands alone, centred on its tick: long
// labels do not run into each other, and in a corner where both axes are
// held a y label keeps out of the x labels' way.
TEST_F(ViewDrawing, TickLabelsNeverRunIntoEachOther)
{
    struct Case {
        const char* name;
        double unitsX, xMin, yMin;  // yMin NaN: as the default view has it
        double labelSpacing;        // in x, every 64 pixels
    };
    const double keep = std::numeric_limits<double>::quiet_NaN();
    // The corner view's top row is y = -0.8, so the label of -1 comes 13
    // rows down, beside the label of x = 1 (column 12.8).
    const Case cases[] = {
        {"a dozen digits a label", 2.5, 1234567890000, keep, 10},
        {"both axes held top left", 0.25, 0.8, -0.8 - (kHeight - 1) / 64.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.SetDefaultView();
        view.unitsX = c.unitsX;
        view.tickKindX = TickKind1;
        view.xMin = c.xMin;
        if (!std::isnan(c.yMin))
            view.yMin = c.yMin;
        view.UpdateScaleAndOrigin();
        Fill(0x808080);
        view.Render(nullptr, nullptr, true);
        const int row = view.XAxisRow();
        // Columns holding ink in the x labels' band, right of the y axis.
        std::vector<bool> ink(kWidth, false);
        for (int x = view.YAxisColumn() + 4; x < kWidth; ++x)
            ink[x] = DarkIn(x, x, row + 5, row + 17) > 0;
        // Runs of ink with gaps of at most three columns: one run a label.
        struct Run {
            int first, last;
        };
        std::vector<Run> runs;
        for (int x = 0; x < kWidth; ++x) {
            if (!ink[x])
                continue;
            if (!runs.empty() && x - runs.back().last <= 4)
                runs.back().last = x;
            else
                runs.push_back({x, x});
        }
        ASSERT_FALSE(runs.empty());
        // Each run is centred on one labelled tick and holds no other: the
        // ticks lie 64 pixels a label spacing from xMin.
        const double firstLabel = std::ceil(c.xMin / c.labelSpacing) * c.labelSpacing;
        for (const Run& run : runs) {
            int ticks = 0;
            bool centred = false;
            for (int k = 0; k < 8; ++k) {
                const double column = (firstLabel + k * c.labelSpacing - c.xMin) / c.labelSpacing * 64;
                ticks += column >= run.first && column <= run.last;
                centred = centred || std::fabs((run.first + run.last) / 2.0 - column) <= 3;
            }
            EXPECT_EQ(ticks, 1) << run.first << ".." << run.last;
            EXPECT_TRUE(centred) << run.first << ".." << run.last;
        }
        // And each is an x label alone: their digits start on one row,
        // where ink of a y label above would start higher.
        int highest = kHeight, lowest = 0;
        for (const Run& run : runs) {
            int top = row + 5;
            while (top <= row + 17 && DarkIn(run.first, run.last, top, top) == 0)
                ++top;
            highest = std::min(highest, top);
            lowest = std::max(lowest, top);
        }
        EXPECT_LE(lowest - highest, 1);
    }
}

TEST_F(ViewDrawing, PlotsDrawOverThePaperAndUnderTheAxes)
{
    auto* plot = new LevelPlot(&view.drawMapping, 1);
    view.graphs.Push(plot);
    auto* hidden = new LevelPlot(&view.drawMapping, -1);
    view.graphs.Push(hidden);
    GrowArray<int32_t> subset;
    subset.Push(0);
    view.Render(&subset, nullptr, true);
    EXPECT_EQ(plot->draws, 1);
    EXPECT_EQ(hidden->draws, 0);
    const int curveRow = view.screenMapping.YToPixel(1);
    EXPECT_EQ(Colour(50, curveRow), kCurve);
    EXPECT_EQ(Colour(view.YAxisColumn(), curveRow), kBlack);
    EXPECT_NE(Colour(50, view.screenMapping.YToPixel(-1)), kCurve);
    subset.Clear();

    // Background and axes alone.
    Fill(0x808080);
    view.Render(nullptr, nullptr, false);
    EXPECT_EQ(plot->draws, 1);
    EXPECT_NE(Colour(50, curveRow), kCurve);
}

// A view of a document that antialiases: it draws on a surface twice the
// size.
class AntialiasedViewDrawing : public ViewDrawing {
protected:
    void SetUp() override
    {
        ViewDrawing::SetUp();
        FakeGraphServices::antialias = true;
        view.doc = &doc;
        view.Resized();
        ASSERT_NE(view.supersampleSurface, nullptr);
    }
    void TearDown() override
    {
        view.doc = nullptr;
        ViewDrawing::TearDown();
    }

    FakeGraphServices services;
    DocState doc;
};

TEST_F(AntialiasedViewDrawing, PlotsDrawDoubledAndAreHalvedWithoutAMissingSurface)
{
    ASSERT_EQ(view.drawMapping.pixelsPerScreenPixelY, 2);
    auto* plot = new LevelPlot(&view.drawMapping, 1);
    view.graphs.Push(plot);
    view.Render(nullptr, nullptr, true);
    const int curveRow = view.screenMapping.YToPixel(1);
    // Two doubled rows halve into the curve's own screen row.
    EXPECT_EQ(Colour(50, curveRow), kCurve);
    EXPECT_NE(Colour(50, curveRow + 1), kCurve);
    EXPECT_EQ(Colour(50, curveRow + 16), kPaperLine);
    EXPECT_EQ(Colour(view.YAxisColumn(), 3), kBlack);

    // Without the surface drawing falls back to screen resolution.
    DisposeOffscreenSurface(view.supersampleSurface);
    view.supersampleSurface = nullptr;
    Fill(0x808080);
    view.Render(nullptr, nullptr, true);
    EXPECT_EQ(view.drawMapping.pixelsPerScreenPixelY, 1);
    EXPECT_EQ(Colour(50, curveRow), kCurve);
    EXPECT_EQ(Colour(50, curveRow + 16), kPaperLine);
}

// Draw makes a drawing of many plots a few at a time: each part draws at
// most its share, the shown surface keeps its old picture until the last
// part (when doubled), and the finished picture is the one drawn whole.
TEST_F(ViewDrawing, ADrawingOfManyPlotsIsMadeInPartsAndEndsAsTheWholeOne)
{
    FakeGraphServices services;
    DocState doc;
    view.doc = &doc;
    std::vector<LevelPlot*> plots;
    for (int i = 0; i < 11; ++i) {
        plots.push_back(new LevelPlot(&view.drawMapping, -1.4 + 0.25 * i));
        view.graphs.Push(plots.back());
    }
    auto snapshot = [&] {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(Colour(x, y));
        }
        return pixels;
    };
    auto draws = [&] {
        int n = 0;
        for (const LevelPlot* plot : plots)
            n += plot->draws;
        return n;
    };
    for (const bool antialias : {false, true}) {
        SCOPED_TRACE(antialias ? "doubled" : "screen");
        FakeGraphServices::antialias = antialias;
        view.Resized();
        view.plotsPerDrawStep = 100;
        Fill(0x808080);
        view.Draw(1);
        ASSERT_FALSE(view.DrawsInParts());
        const std::vector<uint32_t> whole = snapshot();

        Fill(0x808080);
        view.plotsPerDrawStep = 3;
        int before = draws();
        view.Draw(1);
        int parts = 1;
        EXPECT_EQ(draws() - before, 3);
        while (view.DrawsInParts()) {
            if (antialias) {
                EXPECT_EQ(Colour(50, 50), 0x808080u) << parts;
            }
            before = draws();
            view.ContinueDrawing();
            EXPECT_LE(draws() - before, 3);
            ASSERT_LT(++parts, 10);
        }
        EXPECT_EQ(parts, 4);
        EXPECT_TRUE(snapshot() == whole);
        for (const LevelPlot* plot : plots)
            EXPECT_EQ(plot->draws, antialias ? 4 : 2);
    }
    view.doc = nullptr;
}

TEST_F(ViewDrawing, ATraceShowsCrossHairMarkerAndReadout)
{
    view.trace.kind = TracePoint;
    view.trace.x = 1;
    view.trace.y = 1;
    view.Render(nullptr, nullptr, true);
    const int h = view.screenMapping.XToPixel(1), v = view.screenMapping.YToPixel(1);
    ASSERT_EQ(h, 192);
    ASSERT_EQ(v, 31);
    if (const char* out = std::getenv("VL_SAVE_TRACE_PNG"))
        Save(out);
    // The marker's frame: 9 x 9 around the traced pixel.
    for (int k = -4; k <= 4; ++k) {
        EXPECT_EQ(Colour(h - 4, v + k), kBlack) << k;
        EXPECT_EQ(Colour(h + 4, v + k), kBlack) << k;
    }
    // The cross-hair: every third pixel, broken around the marker.
    int hair = 0;
    for (int y = 40; y < 88; ++y)
        hair += Colour(h, y) == 0x3F3F3F;
    EXPECT_EQ(hair, 16);
    // The readout box in the top-left corner holds text.
    EXPECT_GT(DarkIn(0, 40, 0, 33), 0);

    // A dragged point shows no overlay.
    Fill(0x808080);
    view.trace.kind = TraceDraggablePoint;
    view.Render(nullptr, nullptr, true);
    EXPECT_NE(Colour(h - 4, v), kBlack);
}

std::vector<std::u16string> Readout(const TraceInfo& trace)
{
    char16_t lines[kReadoutLines][kReadoutLineUnits];
    const int32_t count = TraceReadoutLines(trace, lines);
    return std::vector<std::u16string>(lines, lines + count);
}

TEST(TraceReadout, LinesByKind)
{
    TraceInfo trace;
    trace.kind = TracePoint;
    trace.x = 1.5;
    trace.y = -0.0;
    EXPECT_EQ(Readout(trace), (std::vector<std::u16string>{u"x: 1.5", u"y: 0"}));
    // Nor when the plot enclosed it there.
    trace.yEnclosure = Interval{-0.0, -0.0};
    EXPECT_EQ(Readout(trace)[1], u"y: 0");
    trace.yEnclosure = Interval{NAN, NAN};

    trace.kind = TraceParametric;
    trace.t = 2;
    EXPECT_EQ(Readout(trace)[2], u"t: 2");

    trace.kind = TracePolarRFromPoint;
    trace.x = 3;
    trace.y = 4;
    EXPECT_EQ(Readout(trace), (std::vector<std::u16string>{u"x: 3", u"y: 4", u"r: 5", u"\u03B8:2"}));

    trace.kind = TraceVector;
    trace.componentX = 1;
    trace.componentY = -1;
    EXPECT_EQ(Readout(trace)[3], u"y component: -1");

    trace.kind = TraceIntervalPoint;
    trace.xLow = 1;
    trace.xHigh = std::numeric_limits<double>::quiet_NaN();
    trace.yLow = -1;
    trace.yHigh = 2;
    EXPECT_EQ(Readout(trace), (std::vector<std::u16string>{u"x: not a number", u"y: -1 ... 2"}));
}

}  // namespace

// Paper with nothing on it is drawn once at screen resolution, not twice the
// size and halved, and looks the same pixel for pixel, wherever the paper's
// lines fall.
TEST_F(AntialiasedViewDrawing, PaperAloneIsDrawnOnceAndLooksAsHalved)
{
    auto portPixels = [this] {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(Colour(x, y));
        }
        return pixels;
    };
    for (const double shift : {0.0, 0.3, 0.55}) {
        view.xMin += shift * view.unitsX;
        view.yMin -= shift * view.unitsY;
        view.UpdateScaleAndOrigin();
        const uint32_t untouched = 0x123456;
        ASSERT_TRUE(LockSurface(view.supersampleSurface));
        *reinterpret_cast<uint32_t*>(GetSurfaceBaseAddress(view.supersampleSurface)) = untouched;
        UnlockSurface(view.supersampleSurface);
        Fill(0x808080);
        view.Render(nullptr, nullptr, true);
        ASSERT_TRUE(LockSurface(view.supersampleSurface));
        EXPECT_EQ(*reinterpret_cast<uint32_t*>(GetSurfaceBaseAddress(view.supersampleSurface)), untouched)
            << "the paper alone was drawn doubled";
        UnlockSurface(view.supersampleSurface);
        const std::vector<uint32_t> once = portPixels();

        // A plot that draws nothing on screen takes the doubled road.
        auto* plot = new LevelPlot(&view.drawMapping, 1e9);
        view.graphs.Push(plot);
        Fill(0x808080);
        view.Render(nullptr, nullptr, true);
        EXPECT_EQ(plot->draws, 1);
        EXPECT_TRUE(portPixels() == once) << "shifted by " << shift;
        DeleteGraphs(view.graphs);
    }
}

// Curves and relations draw only masks: their view draws them straight onto
// the screen instead of on the double-size surface, and the picture is the
// doubled one to the bit, whether the plots meet or not, over paper or a
// plain background. The doubled road is taken here by adding a plot that
// draws nothing in sight but does not draw masks.
TEST_F(AntialiasedViewDrawing, CurvesAndRelationsDrawnStraightLookAsHalved)
{
    StartWorkerThreads();
    ASSERT_TRUE(InitFormulaEngine());
    struct Plot {
        const char* formula;
        // For a relation, its left minus right side; else a curve.
        const char* boundary;
        // A curve's y = f(x) (else x = f(y)); a relation's being an equation.
        bool yOfXOrEquation;
        RgbColor rgb;
    };
    struct Case {
        const char* name;
        std::vector<Plot> plots;
        bool paper;
        bool plain;
    };
    const Plot wave{"sin(3*u)*u^2", nullptr, true, 0xCE00CE};
    const Plot diagonal{"u", nullptr, true, 0x0000FF};
    const Plot poles{"tan(2*u)", nullptr, true, 0x00A000};
    const Plot sideways{"u^2-1", nullptr, false, 0xFF6000};
    const Plot halfDefined{"sqrt(u)", nullptr, true, 0x000000};
    const Plot implicit{"x^2+y^3=x*y", "x^2+y^3-x*y", true, 0x3366CC};
    const Plot below{"y<sin(2*x)", "y-sin(2*x)", false, 0xFFC000};
    const Plot disc{"x^2+y^2<2", "x^2+y^2-2", false, 0x808080};
    const Case cases[] = {
        {"one curve", {wave}, true, false},
        {"curves that cross, a pole, x = f(y)", {wave, diagonal, poles, sideways, halfDefined}, true, false},
        {"an implicit curve", {implicit}, true, false},
        {"curves over regions", {below, disc, wave, implicit, diagonal}, true, false},
        {"no paper", {wave, poles, implicit}, false, false},
        {"plots alone on a plain background", {wave, disc, sideways}, true, true},
    };
    AGraphColor hidden(nullptr, &doc);
    hidden.kind = ColorHidden;
    auto pixels = [this] {
        ShortRect bounds = GetSurfaceBounds(surface_);
        const auto* first = surface_->memory;
        return std::vector<uint32_t>(first, first + ShortRectWidth(bounds) * ShortRectHeight(bounds));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.showGraphPaper = c.paper ? 1 : 0;
        for (const Plot& p : c.plots) {
            auto* colour = new AGraphColor(nullptr, &doc);
            colour->rgb = p.rgb;
            auto* formula = new CompiledFormula(ReadFormula(p.formula), &doc);
            if (p.boundary) {
                view.graphs.Push(new A2DInequality(formula, new CompiledFormula(ReadFormula(p.boundary), &doc),
                                                   colour, ClassifiedBoundary, p.yOfXOrEquation, &view.drawMapping, 0));
            } else {
                view.graphs.Push(new AFunctionOf_XorY(formula, p.yOfXOrEquation, colour, RefinedBounds, &view.drawMapping, 0));
            }
        }
        for (int32_t i = 0; i < view.graphs.count; ++i)
            ASSERT_TRUE(WaitUntil([&] { return view.Plot(i)->IsComplete(); }, 30)) << i;
        auto draw = [&] {
            Fill(0x808080);
            if (c.plain)
                view.Render(nullptr, &hidden, true);
            else
                view.Draw(1);
        };
        const uint32_t untouched = 0x123456;
        ASSERT_TRUE(LockSurface(view.supersampleSurface));
        *reinterpret_cast<uint32_t*>(GetSurfaceBaseAddress(view.supersampleSurface)) = untouched;
        UnlockSurface(view.supersampleSurface);
        draw();
        ASSERT_TRUE(LockSurface(view.supersampleSurface));
        EXPECT_EQ(*reinterpret_cast<uint32_t*>(GetSurfaceBaseAddress(view.supersampleSurface)), untouched)
            << "drawn on the doubled surface";
        UnlockSurface(view.supersampleSurface);
        const std::vector<uint32_t> straight = pixels();

        view.graphs.Push(new LevelPlot(&view.drawMapping, 1e9));
        draw();
        const std::vector<uint32_t> halved = pixels();
        ASSERT_EQ(straight.size(), halved.size());
        int differing = 0, first = -1;
        for (size_t k = 0; k < halved.size(); ++k) {
            if (straight[k] != halved[k] && differing++ == 0)
                first = static_cast<int>(k);
        }
        EXPECT_EQ(differing, 0) << "first at column " << first % kWidth << ", row " << first / kWidth << ": "
                                << std::hex << straight[first] << " against " << halved[first];
        DeleteGraphs(view.graphs);
    }
}

namespace {

// A plot the workers draw onto the view's picture, which holds each part
// until let go or the picture is stopped: the picture is under way for as
// long as a test needs.
class HeldPlot : public StubPlot {
public:
    using StubPlot::StubPlot;
    bool DrawsOnSurfaces() const override { return true; }
    void DrawOn(const MaskSurface&, const PlotTiles&) override
    {
        ++drawn;
        while (held.load() && !(layer.load() && layer.load()->WasStopped()))
            std::this_thread::yield();
    }
    static inline std::atomic<bool> held{false};
    static inline std::atomic<const PlotLayer*> layer{nullptr};
    std::atomic<int> drawn{0};
};

}  // namespace

// A curve made while the workers draw the view's picture (a long document's
// curves are made a batch at a time while the first are shown) leaves that
// picture alone: it is in no picture yet, and stopping the picture would
// start it again for every new curve.
TEST_F(AntialiasedViewDrawing, ANewCurveLeavesThePictureUnderWay)
{
    StartWorkerThreads();
    ASSERT_TRUE(InitFormulaEngine());
    view.plotsPerDrawStep = 1;
    auto* first = new HeldPlot(&view.drawMapping);
    view.graphs.Push(first);
    view.graphs.Push(new HeldPlot(&view.drawMapping));
    HeldPlot::held = true;
    view.Draw(1);
    ASSERT_TRUE(view.DrawsOnWorkers());
    HeldPlot::layer = view.plotLayer;
    ASSERT_TRUE(WaitUntil([&] { return first->drawn.load() > 0; }, 30));

    auto* colour = new AGraphColor(nullptr, &doc);
    auto* made = new AFunctionOf_XorY(new CompiledFormula(ReadFormula("sin(u)"), &doc), true, colour, RefinedBounds,
                                      &view.drawMapping, 0);
    EXPECT_FALSE(view.plotLayer->WasStopped());
    HeldPlot::held = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            view.ContinueDrawing();
            return !view.DrawsInParts();
        },
        30));
    HeldPlot::layer = nullptr;
    delete made;
    DeleteGraphs(view.graphs);
}

namespace {

// A plot still computing when the view's picture starts (its stamp 0 to
// the start's look) and complete by the time the workers draw it.
class LateStampPlot : public StubPlot {
public:
    using StubPlot::StubPlot;
    bool DrawsOnSurfaces() const override { return true; }
    void DrawOn(const MaskSurface& surface, const PlotTiles& tiles) override
    {
        ++drawn;
        // Within its strip, as a plot notes its rows: the workers draw the
        // strips side by side, and each notes only the tiles of its own.
        if (tiles.reach)
            tiles.reach[surface.bounds.left / kPlotTileColumns].Add(0, 2);
    }
    uint64_t DrawingStamp() const override { return looks++ == 0 ? 0 : 7; }
    mutable std::atomic<int> looks{0};
    std::atomic<int> drawn{0};
};

}  // namespace

// The picture keeps a plot that was complete when drawn, even though it was
// still computing when the picture started: drawn again over the same
// paper, the picture draws nothing. The first, once whole, wakes the
// interface thread to place it.
TEST_F(AntialiasedViewDrawing, APlotCompleteWhenDrawnIsKeptInThePicture)
{
    StartWorkerThreads();
    view.plotsPerDrawStep = 1;
    auto* late = new LateStampPlot(&view.drawMapping);
    view.graphs.Push(late);
    view.graphs.Push(new LateStampPlot(&view.drawMapping));
    const auto drawWhole = [&] {
        view.Draw(1);
        EXPECT_TRUE(view.DrawsOnWorkers());
        return WaitUntil(
            [&] {
                view.ContinueDrawing();
                return !view.DrawsInParts();
            },
            30);
    };
    // The workers' last part wakes the interface thread to place the
    // picture, asking for no other redraw.
    view.Draw(1);
    ASSERT_TRUE(view.DrawsOnWorkers());
    const int redraws = FakeGraphServices::redraws.load();
    EXPECT_TRUE(WaitUntil([] { return FakeGraphServices::wakes.load() > 0; }, 30));
    EXPECT_EQ(FakeGraphServices::redraws.load(), redraws);
    ASSERT_TRUE(WaitUntil(
        [&] {
            view.ContinueDrawing();
            return !view.DrawsInParts();
        },
        30));
    const int drawn = late->drawn.load();
    EXPECT_GT(drawn, 0);
    ASSERT_TRUE(drawWhole());
    EXPECT_TRUE(view.plotLayer->DrawsChangesOnly());
    EXPECT_EQ(late->drawn.load(), drawn);
    DeleteGraphs(view.graphs);
}
