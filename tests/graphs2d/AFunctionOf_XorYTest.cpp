#include "graphs2d/AFunctionOf_XorY.h"

#include "CoreUtilities/GraphWorkerPool.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/Mutex.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "evaluation/CompiledFormula.h"
#include "formula/FormulaEngine.h"
#include "formula/NodePoolSet.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/PlotTiles.h"
#include "graphs2d/ViewMapping.h"
#include "drawing/CoverageMask.h"
#include "support/FakeGraphServices.h"
#include "support/FormulaReader.h"
#include "support/PortFixture.h"
#include "support/WaitUntil.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <cstdio>

namespace {

constexpr RgbColor kCurveInk = 0x0000FF;
constexpr RgbColor kGrey = 0xBFBFBF;

class FunctionCurve : public PortFixture {
protected:
    static void SetUpTestSuite() { StartWorkerThreads(); }

    void SetUp() override
    {
        ASSERT_TRUE(InitFormulaEngine());
        // 64 pixels a unit, world 0 at the centre of pixel (originX, originY).
        View(101, 61, 50, 30, 64);
    }

    void View(int width, int height, double originX, double originY, double scale, int factor = 1)
    {
        View(width, height, originX, originY, scale, scale, factor);
    }
    void View(int width, int height, double originX, double originY, double scaleX, double scaleY, int factor)
    {
        ShortRect r;
        SetShortRect(r, 0, 0, height, width);
        mapping.Set(r, originX, originY, scaleX, -scaleY, factor);
        mapping.doc = &doc;
    }

    // The curve of a formula in u, complete.
    std::unique_ptr<AFunctionOf_XorY> Curve(const char* text, int32_t mode, bool isYofX = true, int32_t parts = 0)
    {
        auto* colour = new AGraphColor(nullptr, &doc);
        colour->rgb = kCurveInk;
        auto curve = std::make_unique<AFunctionOf_XorY>(new CompiledFormula(ReadFormula(text), &doc), isYofX, colour,
                                                        mode, &mapping, parts);
        EXPECT_TRUE(WaitUntil([&] { return curve->IsComplete(); })) << text;
        return curve;
    }

    // Draws the curve into a fresh white port the size of the view.
    void DrawOnWhite(AFunctionOf_XorY& curve)
    {
        if (surface_)
            Fill(0xFFFFFF);
        else
            MakePort(mapping.rect.right, mapping.rect.bottom);
        curve.Draw();
    }

    // The rows of pixel column x (columns of row y for x = f(y)) in the colour.
    std::set<int> Inked(int line, RgbColor c, bool isYofX = true)
    {
        std::set<int> at;
        const int n = isYofX ? mapping.rect.bottom : mapping.rect.right;
        for (int i = 0; i < n; ++i) {
            if ((isYofX ? Colour(line, i) : Colour(i, line)) == c)
                at.insert(i);
        }
        return at;
    }

    std::set<int32_t> States(const AFunctionOf_XorY& curve)
    {
        std::set<int32_t> states;
        for (int32_t k = 0; k < curve.ColumnCount(); ++k)
            states.insert(curve.Columns()[k].state);
        return states;
    }

    struct Scene {
        double x;           // the parameter at the middle of the view
        double scale;       // pixels per unit along the parameter
        double valueScale;  // and along the value
        // Pixels from the curve's value there to the middle of the value axis.
        double valueShift = 0;
    };
    // The columns, formula by formula and view by view, y = f(x) and
    // x = f(y), where a curve with one way of settling columns switched
    // off differs from one with all of them, each reported. With
    // tighterFromEdges, a column drawn from its edges where the other curve
    // draws it from a bound holding them agrees: a proof draws a monotone
    // column from its edges however little halving tightens its bound.
    int64_t ColumnsOtherwise(const std::vector<const char*>& formulas, const std::vector<Scene>& scenes,
                             void (AFunctionOf_XorY::*off)(bool), bool tighterFromEdges = false)
    {
        int64_t differences = 0;
        for (const char* text : formulas) {
            CompiledFormula at(ReadFormula(text), &doc);
            CompileFormula(&at);
            for (bool isYofX : {true, false}) {
                for (const Scene& scene : scenes) {
                    double v = at.EvaluateAt(scene.x);
                    if (!std::isfinite(v))
                        v = 0;
                    v += scene.valueShift / scene.valueScale;
                    const double x = isYofX ? scene.x : v, y = isYofX ? v : scene.x;
                    const double sx = isYofX ? scene.scale : scene.valueScale;
                    const double sy = isYofX ? scene.valueScale : scene.scale;
                    View(301, 201, 150.3 - x * sx, 100.4 + y * sy, sx, sy, 1);
                    auto all = Curve(text, RefinedBounds, isYofX);
                    auto other = Curve(text, RefinedBounds, isYofX);
                    ((*other).*off)(false);
                    EXPECT_TRUE(WaitUntil([&] { return other->IsComplete(); }));
                    for (int32_t k = 0; k < all->ColumnCount(); ++k) {
                        const ColumnSample& a = all->Columns()[k];
                        const ColumnSample& b = other->Columns()[k];
                        // The edges are kept as floats.
                        const auto within = [](double v, double low, double high) {
                            return v >= low - std::fabs(low) * FLT_EPSILON && v <= high + std::fabs(high) * FLT_EPSILON;
                        };
                        if (tighterFromEdges && a.state == EdgeSampled && b.state == IntervalBounded &&
                            within(a.low, b.low, b.high) && within(a.high, b.low, b.high))
                            continue;
                        if (a.state != b.state || std::memcmp(&a.low, &b.low, sizeof a.low) ||
                            std::memcmp(&a.high, &b.high, sizeof a.high)) {
                            ++differences;
                            ADD_FAILURE() << text << (isYofX ? " y=f(x)" : " x=f(y)") << " at " << scene.x
                                          << " scale " << scene.scale << " shift " << scene.valueShift << " column "
                                          << k << ": " << a.state << " [" << a.low << ", " << a.high << "] against "
                                          << b.state << " [" << b.low << ", " << b.high << "]";
                        }
                    }
                }
            }
        }
        return differences;
    }

    FakeGraphServices services;
    DocState doc;
    ViewMapping mapping;
};

// A formula in u and its closed form.
struct CurveCase {
    const char* formula;
    std::function<double(double)> exact;
};

// Every pixel of the true curve inside the view is drawn in its column, and
// nothing is drawn more than a pixel beyond the curve's range over the
// column: checked against the closed form sampled finely across each column.
// A pen pixels wide reaches as far from the columns before it and from the
// rows below.
void ExpectColumnsMatch(FunctionCurve* test, const ViewMapping& m, const std::function<double(double)>& exact,
                        const std::function<std::set<int>(int)>& inked, const char* name, int pen = 1)
{
    const double h = m.unitsPerPixelX;
    // The pixel rows of f's range over the columns [from, px].
    const auto rows = [&](int from, int px) {
        double lo = INFINITY, hi = -INFINITY;
        for (int s = 0; s <= 64 * (px - from + 1); ++s) {
            const double v = exact((from - m.originX - 0.5) * h + h * s / 64);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return std::pair{m.YToPixelClipped(hi), m.YToPixelClipped(lo)};
    };
    for (int px = m.rect.left; px < m.rect.right; ++px) {
        const auto [own, ownBottom] = rows(px, px);
        const int top = std::max<int>(m.rect.top, own);
        const int bottom = std::min<int>(m.rect.bottom - 1, ownBottom);
        std::set<int> drawn = inked(px);
        for (int row = top; row <= bottom; ++row)
            ASSERT_TRUE(drawn.count(row)) << name << ": column " << px << " misses row " << row;
        const auto [reachTop, reachBottom] = rows(px - pen + 1, px);
        for (int row : drawn)
            ASSERT_TRUE(row >= reachTop - pen && row <= reachBottom + 1)
                << name << ": column " << px << " strays to row " << row;
    }
    (void)test;
}

TEST_F(FunctionCurve, ClassifiesAndReportsByMode)
{
    struct Case {
        const char* formula;
        double originX;  // the view's pixel column of x = 0
        int32_t mode;
        double scale;
        std::set<int32_t> states;
        int32_t status;
    };
    const Case cases[] = {
        {"u", 50, 0, 64, {EdgeSampled}, MessageNone},
        {"u", 50, 1, 64, {IntervalBounded}, MessageNone},
        {"u", 50, 2, 64, {EdgeSampled}, MessageNone},
        // The pole column: column 50 straddles 0.
        {"1/u", 50, 1, 16, {IntervalBounded, Unbounded}, MessageNone},
        {"1/u", 50, 2, 16, {EdgeSampled, IntervalBounded, Unbounded}, MessageNone},
        // The view lies left of 0.
        {"sqrt(u)", 200, 0, 64, {Undefined}, MessageUndefinedInDomain},
        {"sqrt(u)", 200, 1, 64, {Undefined}, MessageUndefinedInDomain},
        {"sqrt(u)", 200, 2, 64, {Undefined}, MessageUndefinedInDomain},
        // In view only in the middle, or only across one column's span
        // from below the view to above it.
        {"1000*u", 50, 0, 64, {EdgeSampled}, MessageNone},
        {"2000*floor(u)+1000", 50, 0, 64, {EdgeSampled}, MessageNone},
        {"u^2+1000", 50, 0, 64, {EdgeSampled}, MessageCurveOutsideRegion},
        {"u^2+1000", 50, 1, 64, {IntervalBounded}, MessageCurveOutsideRegion},
        {"u^2+1000", 50, 2, 64, {EdgeSampled, IntervalBounded}, MessageCurveOutsideRegion},
        // Finite beyond the range of a float: out of view, not infinite.
        {"10^100+u", 50, 0, 64, {EdgeSampled}, MessageCurveOutsideRegion},
        {"-10^100+u", 50, 2, 64, {EdgeSampled}, MessageCurveOutsideRegion},
        // A pole in every column.
        {"tan(1000000*u)", 50, 1, 64, {Unbounded}, MessageInfiniteInDomain},
        {"tan(1000000*u)", 50, 2, 64, {Unbounded}, MessageInfiniteInDomain},
        // Infinite everywhere: no curve lies beyond the view.
        {"1/0", 50, 0, 64, {EdgeSampled}, MessageInfiniteInDomain},
        {"-1/0", 50, 1, 64, {IntervalBounded}, MessageInfiniteInDomain},
        {"1/0+u*0", 50, 2, 64, {IntervalBounded}, MessageInfiniteInDomain},
    };
    for (const Case& c : cases) {
        View(101, 61, c.originX, 30, c.scale);
        auto curve = Curve(c.formula, c.mode);
        std::set<int32_t> states = States(*curve);
        if (c.mode == 2 && std::string(c.formula) == "1/u") {
            EXPECT_TRUE(states.count(Unbounded)) << c.formula;
        } else if (std::string(c.formula) == "u^2+1000" && c.mode == 2) {
            EXPECT_FALSE(states.count(Unbounded) || states.count(Undefined));
        } else {
            EXPECT_EQ(states, c.states) << c.formula << " mode " << c.mode;
        }
        EXPECT_EQ(curve->GetStatus(), c.status) << c.formula << " mode " << c.mode;
    }
}

TEST_F(FunctionCurve, TheLineYEqualsXHasTheSameSpansInEveryMode)
{
    auto edges = Curve("u", 0);
    auto bounds = Curve("u", 1);
    auto refined = Curve("u", 2);
    ASSERT_EQ(edges->ColumnCount(), 101);
    const double h = mapping.unitsPerPixelX;
    for (int32_t k = 0; k < 101; ++k) {
        const ColumnSample& e = edges->Columns()[k];
        EXPECT_DOUBLE_EQ(e.low, (k - 50.5) * h);
        EXPECT_DOUBLE_EQ(e.high, (k - 49.5) * h);
        EXPECT_DOUBLE_EQ(edges->ColumnCenter(k), (k - 50) * h);
        for (const AFunctionOf_XorY* other : {bounds.get(), refined.get()}) {
            EXPECT_DOUBLE_EQ(other->Columns()[k].low, e.low);
            EXPECT_DOUBLE_EQ(other->Columns()[k].high, e.high);
        }
    }
}

TEST_F(FunctionCurve, DrawnPixelsFollowTheExactCurve)
{
    const CurveCase cases[] = {
        {"1000*u", [](double x) { return 1000 * x; }},
        {"sin(3*u)", [](double x) { return std::sin(3 * x); }},
        {"u^3-u", [](double x) { return x * x * x - x; }},
        {"exp(u)", [](double x) { return std::exp(x); }},
        {"1/(u-0.3)", [](double x) { return 1 / (x - 0.3); }},
    };
    // Off-centre origins, so that no pole or extremum sits on an edge.
    View(61, 41, 27.3, 19.6, 16);
    for (const CurveCase& c : cases) {
        for (int32_t mode : {0, 2}) {
            auto curve = Curve(c.formula, mode);
            DrawOnWhite(*curve);
            auto inked = [this](int px) { return Inked(px, kCurveInk); };
            if (std::string(c.formula) == "1/(u-0.3)") {
                // The pole column is skipped: it is grey in the refined mode.
                auto exact = c.exact;
                const int pole = mapping.XToPixel(0.3);
                auto away = [&, pole](int px) { return px == pole ? std::set<int>{} : inked(px); };
                ViewMapping left = mapping, right = mapping;
                left.rect.right = static_cast<int16_t>(pole);
                right.rect.left = static_cast<int16_t>(pole + 1);
                ExpectColumnsMatch(this, left, exact, away, c.formula);
                ExpectColumnsMatch(this, right, exact, away, c.formula);
            } else {
                ExpectColumnsMatch(this, mapping, c.exact, inked, c.formula);
            }
        }
    }
}

// An extremum inside a column whose value lies a small part of a pixel
// across a row's edge from the column's edge values, on either side: the
// column reaches the extremum's row, and no further.
TEST_F(FunctionCurve, AnExtremumJustAcrossARowIsDrawn)
{
    struct Extremum {
        CurveCase curve;
        double at, value;
    };
    const double third = 1 / std::sqrt(3.0);
    const Extremum cases[] = {
        {{"sin(u)", [](double x) { return std::sin(x); }}, M_PI / 2, 1},
        {{"(u-0.3)^2+0.25", [](double x) { return (x - 0.3) * (x - 0.3) + 0.25; }}, 0.3, 0.25},
        {{"2-cosh(u-0.1)", [](double x) { return 2 - std::cosh(x - 0.1); }}, 0.1, 1},
        {{"u^3-u", [](double x) { return x * x * x - x; }}, -third, 2 * third / 3},
    };
    constexpr double kScale = 64;
    // At 64 pixels a unit, f moves about 0.002 of a pixel from the
    // extremum to the column's edges.
    for (const Extremum& e : cases) {
        for (double across : {-0.0015, -0.0005, 0.0005, 0.0015}) {
            // The extremum 0.3 of a column from the middle of column 30, its
            // value `across` of a pixel from the edge of row 20.
            const double originX = 30.3 - e.at * kScale;
            const double originY = 20 - 0.5 + across + e.value * kScale;
            View(61, 41, originX, originY, kScale);
            auto curve = Curve(e.curve.formula, RefinedBounds);
            DrawOnWhite(*curve);
            ExpectColumnsMatch(this, mapping, e.curve.exact, [this](int px) { return Inked(px, kCurveInk); },
                               e.curve.formula);
        }
    }
}

// The long document's curves in its pane, each drawn as the exact curve
// with few bounds: columns about a turn of f across a row's edge, where
// halving narrows a bound wide from f's terms without end but never to
// one row, are settled once f is found in both rows, not at the finest cut.
TEST_F(FunctionCurve, TurnsAcrossARowInALongDocumentsCurvesTakeFewBounds)
{
    View(1100, 528, 256.3, 264.2, 128);
    int64_t intervals = 0;
    constexpr int kCurves = 50;
    for (int k = 0; k < kCurves; ++k) {
        const std::string text = (k % 10 ? "sin(u+" : "cos(u+") + std::to_string(k) + "/100)*u^2-sqrt(u^2+1)/(2+cos(u))";
        auto curve = Curve(text.c_str(), RefinedBounds);
        const long double c = k / 100.0L;
        const auto exact = [k, c](double x) {
            const long double u = x;
            const long double turn = k % 10 ? std::sin(u + c) : std::cos(u + c);
            return static_cast<double>(turn * u * u - std::sqrt(u * u + 1) / (2 + std::cos(u)));
        };
        DrawOnWhite(*curve);
        ExpectColumnsMatch(this, mapping, exact, [this](int px) { return Inked(px, kCurveInk); }, text.c_str());
        intervals += curve->IntervalEvaluations();
    }
    // Some 250 a curve when each such column was cut into 2,048 pieces.
    EXPECT_LT(intervals, 140 * kCurves);
}

// The columns round a smooth curve's extrema are settled by bounds of f at
// their middles and of f' over them, a few a column, where halving each
// column's bound took dozens: a long document of such curves is drawn in
// a small part of the time.
TEST_F(FunctionCurve, ColumnsRoundExtremaTakeFewBounds)
{
    // The doubled surface of a pane of a long document's curves.
    View(1100, 528, 256.3, 264.2, 128);
    for (const char* text : {"sin(u+0.37)*u^2-sqrt(u^2+1)/(2+cos(u))", "u^2*cos(2*u)", "u^3*sin(u)-u"}) {
        auto curve = Curve(text, RefinedBounds);
        EXPECT_LT(3 * curve->IntervalEvaluations(), curve->ColumnCount()) << text;
    }
}

TEST_F(FunctionCurve, ASteepLineHasNoGaps)
{
    View(101, 61, 50.4, 30.2, 64);
    for (int32_t mode : {0, 1, 2}) {
        auto curve = Curve("1000*u", mode);
        // Each column's span meets the next one's: the far edge is shared.
        for (int32_t k = 0; k + 1 < curve->ColumnCount(); ++k) {
            const ColumnSample& c = curve->Columns()[k];
            const ColumnSample& next = curve->Columns()[k + 1];
            EXPECT_LE(next.low, std::max(c.low, c.high)) << k;
            // Drawn from its edges, the span ends at f of the exact edge,
            // as a float kept in f's own pixel.
            if (c.state == EdgeSampled) {
                const double exact = 1000 * ((k - 49.9) / 64);
                EXPECT_NEAR(c.high, exact, std::fabs(exact) * 0x1p-23) << k;
                EXPECT_EQ(mapping.YToPixel(c.high), mapping.YToPixel(exact)) << k;
            }
        }
        DrawOnWhite(*curve);
        // Every row the line crosses inside the view is inked, and only in
        // the columns where the line passes through that row.
        std::set<int> rows;
        for (int px = 0; px < 101; ++px) {
            std::set<int> at = Inked(px, kCurveInk);
            rows.insert(at.begin(), at.end());
        }
        EXPECT_EQ(rows.size(), 61u) << "mode " << mode;
    }
}

TEST_F(FunctionCurve, APoleIsNotJoinedAcross)
{
    // tan has its pole inside column 50, off its centre.
    View(101, 61, 50 - 16 * (M_PI / 2 - 0.003), 30, 16);
    for (int32_t mode : {1, 2}) {
        auto curve = Curve("tan(u)", mode);
        const int pole = mapping.XToPixel(M_PI / 2);
        ASSERT_EQ(curve->Columns()[pole].state, Unbounded);
        DrawOnWhite(*curve);
        // A light grey bar from top to bottom, no curve colour in it.
        EXPECT_EQ(Inked(pole, kGrey).size(), 61u) << mode;
        EXPECT_TRUE(Inked(pole, kCurveInk).empty()) << mode;
        // Left of the pole tan rises out of the top of the view, right of it
        // comes in from the bottom, and no column joins the two.
        bool topLeft = false, bottomRight = false;
        for (int px = 0; px < 101; ++px) {
            std::set<int> at = Inked(px, kCurveInk);
            EXPECT_LT(at.size(), 61u) << px;
            topLeft = topLeft || (px < pole && at.count(0));
            bottomRight = bottomRight || (px > pole && at.count(60));
        }
        EXPECT_TRUE(topLeft && bottomRight) << mode;
        // No other column between the neighbouring poles is grey.
        for (int px = pole - 45; px < pole + 45; ++px) {
            if (px != pole) {
                EXPECT_TRUE(Inked(px, kGrey).empty()) << px;
            }
        }
    }
}

TEST_F(FunctionCurve, UndefinedStretchesAreLeftBlank)
{
    View(101, 61, 50.3, 50, 16);
    auto curve = Curve("sqrt(u)", 2);
    DrawOnWhite(*curve);
    const int zero = mapping.XToPixel(0);
    for (int px = 0; px < zero; ++px)
        EXPECT_TRUE(Inked(px, kCurveInk).empty()) << px;
    // The column holding 0 is only partly defined: drawn over the part
    // where it is, from the curve's start at 0 up to its far edge.
    EXPECT_EQ(curve->Columns()[zero].state, Undefined);
    EXPECT_TRUE(Inked(zero, kCurveInk).count(mapping.YToPixel(0)));
    EXPECT_FALSE(Inked(zero + 1, kCurveInk).empty());
}

TEST_F(FunctionCurve, XAsAFunctionOfYRunsUpTheRows)
{
    View(41, 61, 20.4, 30.3, 16);
    auto curve = Curve("u^2-1", 2, false);
    ASSERT_EQ(curve->ColumnCount(), 61);
    // Index 0 is the bottom row.
    EXPECT_DOUBLE_EQ(curve->ColumnCenter(0), -(60 - 30.3) / 16);
    DrawOnWhite(*curve);
    for (int row = 0; row < 61; ++row) {
        const double y0 = -(row - 30.3 + 0.5) / 16, y1 = -(row - 30.3 - 0.5) / 16;
        double lo = INFINITY, hi = -INFINITY;
        for (int s = 0; s <= 64; ++s) {
            const double y = y0 + (y1 - y0) * s / 64;
            lo = std::min(lo, y * y - 1);
            hi = std::max(hi, y * y - 1);
        }
        std::set<int> drawn = Inked(row, kCurveInk, false);
        for (int px = std::max(0, mapping.XToPixel(lo)); px <= std::min(40, mapping.XToPixel(hi)); ++px)
            EXPECT_TRUE(drawn.count(px)) << row << " " << px;
        for (int px : drawn)
            EXPECT_TRUE(px >= mapping.XToPixel(lo) - 1 && px <= mapping.XToPixel(hi) + 1) << row << " " << px;
    }
}

TEST_F(FunctionCurve, ScrollingRecomputesOnlyTheExposedColumns)
{
    auto curve = Curve("sin(u)+u/3", 2);
    struct Step {
        int dx;
        int32_t pending;
    };
    for (Step step : {Step{1, 1}, Step{-1, 1}, Step{7, 7}, Step{-101, 101}, Step{101, 101}, Step{0, 0}}) {
        curve->Stop();
        View(101, 61, mapping.originX + step.dx, 30, 64);
        curve->ViewScrolled(step.dx, 0);
        EXPECT_EQ(curve->PendingAtStart(), step.pending) << step.dx;
        ASSERT_TRUE(WaitUntil([&] { return curve->IsComplete(); }));
        // The same records as a curve computed afresh for the new view.
        auto fresh = Curve("sin(u)+u/3", 2);
        for (int32_t k = 0; k < 101; ++k) {
            EXPECT_EQ(curve->Columns()[k].state, fresh->Columns()[k].state) << k;
            EXPECT_DOUBLE_EQ(curve->ColumnCenter(k), fresh->ColumnCenter(k)) << k;
            EXPECT_NEAR(curve->Columns()[k].low, fresh->Columns()[k].low, 1e-12) << k;
        }
    }
}

TEST_F(FunctionCurve, ResizingKeepsTheLeftColumns)
{
    auto curve = Curve("u^2", 2);
    curve->Stop();
    View(131, 61, 50, 30, 64);
    curve->ViewResized();
    EXPECT_EQ(curve->ColumnCount(), 131);
    EXPECT_EQ(curve->PendingAtStart(), 30);
    ASSERT_TRUE(WaitUntil([&] { return curve->IsComplete(); }));
    EXPECT_DOUBLE_EQ(curve->ColumnCenter(130), 80.0 / 64);
    // A view one pixel wide has one column; none wide, none, and nothing is drawn.
    View(1, 61, 0, 30, 64);
    EXPECT_EQ(Curve("u", 2)->ColumnCount(), 1);
    View(0, 61, 0, 30, 64);
    auto empty = std::make_unique<AFunctionOf_XorY>(new CompiledFormula(ReadFormula("u"), &doc), true,
                                                    new AGraphColor(nullptr, &doc), 2, &mapping);
    EXPECT_EQ(empty->ColumnCount(), 0);
    MakePort(4, 61);  // as tall as the view, so every row can be read
    empty->Draw();
    EXPECT_TRUE(Inked(0, kCurveInk).empty());
}

TEST_F(FunctionCurve, ThePlottingModeOptionAlwaysRecomputes)
{
    auto curve = Curve("u", 2);
    for (double value : {1.5, 1.0, -3.0, 0.0}) {
        curve->SetOption(OptionPlottingMode, value);
        EXPECT_EQ(curve->PendingAtStart(), 101) << value;
        ASSERT_TRUE(WaitUntil([&] { return curve->IsComplete(); }));
    }
    EXPECT_EQ(curve->Mode(), 0);
    curve->SetOption(OptionPlottingMode, 1.5);
    EXPECT_EQ(curve->Mode(), 0);
    // The colour option reaches the colour; hidden draws nothing.
    curve->SetOption(OptionColor, kHiddenColorCode);
    ASSERT_TRUE(WaitUntil([&] { return curve->IsComplete(); }));
    DrawOnWhite(*curve);
    for (int px = 0; px < 101; ++px)
        EXPECT_TRUE(Inked(px, 0xFFFFFF).size() == 61u) << px;
}

TEST_F(FunctionCurve, OneWorkerAndManyGiveTheSameColumns)
{
    View(997, 61, 400.3, 30, 64);
    for (const char* formula : {"sin(1/u)", "sqrt(u)*ln(abs(u))", "tan(u)+floor(u)"}) {
        auto one = Curve(formula, 2, true, 1);
        auto many = Curve(formula, 2, true, 7);
        ASSERT_EQ(one->ColumnCount(), many->ColumnCount());
        for (int32_t k = 0; k < one->ColumnCount(); ++k) {
            const ColumnSample a = one->Columns()[k], b = many->Columns()[k];
            // The values bit for bit, NaN included.
            EXPECT_EQ(std::memcmp(&a, &b, 2 * sizeof(double)), 0) << formula << " column " << k;
            EXPECT_EQ(a.state, b.state) << formula << " column " << k;
        }
    }
}

// The derivative's bounds prove most columns of a smooth curve monotone
// without probing them: the records must be those the probes give (or, for
// a column the probes draw from a bound that halving does not tighten,
// its edges within that bound), formula
// by formula and view by view, smooth, steep, with poles, undefined
// stretches, jumps, extrema inside a column, flat stretches at large
// magnitude and deep zooms.
TEST_F(FunctionCurve, TheMonotoneProofLeavesEveryColumnAsTheProbesDo)
{
    const std::vector<const char*> formulas = {
        "sin(u+0.37)*u^2-sqrt(u^2+1)/(2+cos(u))",
        "sin(3*u)",
        "u^3-u",
        "exp(u)",
        "exp(20*u)",
        "atan(1000*u)",
        "exp(-u^2)",
        "1000000*u^3",
        "1/(u-0.3)",
        "tan(u)",
        "1/u^2",
        "sqrt(u)",
        "ln(u)",
        "sqrt(1-u^2)",
        "sqrt(sin(u))",
        "100000000+u*0.000000001",
        "1000000000000000+u",
        "(u+100000000)-100000000",
        "u^2",
        "(u-0.123)^2",
        "cos(u)",
        "abs(u-0.2)",
        "abs(sin(u))",
        "sqrt(u,3)",
        "u^(1/3)",
        "sin(u)-u",
        "1-cos(u)",
        "sin(1/u)",
        "u*sin(1/u)",
        "floor(u)",
        "u-floor(u)",
        "u+0.001*floor(100*u)",
        "(u+1)^2-u^2-u",
    };
    // The last four: where the rounding of (u+1)^2-u^2-u outgrows the
    // change of its value between probes, which then see it turn.
    const std::vector<Scene> scenes = {{0.013, 64, 64},     {0.41, 4, 4},         {1.3, 1e6, 1e6},
                                       {0.7, 1e12, 1e12},   {3.7, 0.01, 0.01},    {100000.2, 64, 64},
                                       {2.2, 0.1, 1e9},     {1.1, 1e3, 1e9},      {100000.3, 1e3, 1},
                                       {100000.3, 1e6, 1},  {1e7 + 0.3, 10, 1},   {1e7 + 0.3, 0.1, 10}};
    EXPECT_EQ(ColumnsOtherwise(formulas, scenes, &AFunctionOf_XorY::UseMonotoneProof, true), 0);
}

// One bound over a range of columns settles those whose values it holds in
// one pixel, most often one clipped beyond the view: the records must be
// those each column's own bound gives, for curves that leave the view,
// lie wholly beyond it on either side or just beside it, lie flat in one
// pixel, have poles, jumps and undefined stretches there.
TEST_F(FunctionCurve, RangesSettledTogetherLeaveEveryColumnAsItsOwnBoundDoes)
{
    const std::vector<const char*> formulas = {
        "10000.125*sin(u)+u^2/3.5-(u+0.25)",
        "1000*sin(u)",
        "1000000*u^3",
        "exp(20*u)",
        "tan(u)",
        "1/(u-0.3)",
        "sqrt(u)",
        "ln(u)",
        "floor(30*u)",
        "1000*(u-floor(u))",
        "sin(1/u)",
        "100000000+u*0.000000001",
        "(u+1)^2-u^2-u",
    };
    const std::vector<Scene> scenes = {{0.013, 64, 64},      {0.41, 4, 4},          {3.7, 0.01, 0.01},
                                       {0.7, 64, 64, 300},   {0.7, 64, 64, 40000},  {0.7, 4, 4, -40000},
                                       {1.3, 1e6, 1e6, 150}, {100000.3, 1e3, 1, 0}, {2.2, 0.1, 1e9, -500}};
    EXPECT_EQ(ColumnsOtherwise(formulas, scenes, &AFunctionOf_XorY::SettleRangesTogether), 0);
}

// Runs of columns are cut where the edge values turn, the columns round a
// turn settled alone and the runs beside it cut untried: the records must
// be those each column's own bound gives, for curves that turn once or
// often, in the view and beyond it, smoothly, at a kink, at a removable
// point, beside poles, jumps and the edge of the domain, flat at a turn
// and zoomed deep into one.
TEST_F(FunctionCurve, RunsCutAtTurnsLeaveEveryColumnAsItsOwnBoundDoes)
{
    const std::vector<const char*> formulas = {
        "sin(u+0.37)*u^2-sqrt(u^2+1)/(2+cos(u))",
        "cos(u+43/100)*u^2-sqrt(u^2+1)/(2+cos(u))",
        "sin(3*u)",
        "u^3-u",
        "exp(-u^2)",
        "u^2*cos(2*u)",
        "sin(40*u)*u",
        "(u-0.123)^2",
        "100000000+(u-0.2)^2",
        "abs(sin(4*u))",
        "sin(u)/u",
        "1/(u^2-0.25)",
        "tan(u)*sin(u)",
        "sqrt(1-u^2)*u",
        "floor(8*u)+sin(8*u)",
    };
    const std::vector<Scene> scenes = {{0.013, 64, 64},       {0.41, 4, 4},         {1.9, 128, 128},
                                       {2.2, 128, 128, 700},  {-0.6, 16, 16},       {0.7, 64, 64, -300},
                                       {0.8, 1e6, 1e6, 150},  {0.123, 1e4, 1e8},    {5, 0.5, 100}};
    EXPECT_EQ(ColumnsOtherwise(formulas, scenes, &AFunctionOf_XorY::SettleRangesTogether), 0);
}

// The curves of a long document turn a few times in the pane: the runs
// beside each turn are settled by bounds over runs as long as they lie
// far from it, and the columns round it by their own, over eight columns
// for each interval run where bounds over runs halved down to each turn
// took one for every seven. (The sine lines of the first ten: no column
// of theirs refines its own bound to the finest cut, which would weigh
// more than all the rest.)
TEST_F(FunctionCurve, ACurveThatTurnsTakesFewBoundsBesideItsTurns)
{
    // The doubled surface of a pane of a long document's curves.
    View(1100, 528, 256.3, 264.2, 128);
    int64_t intervals = 0, columns = 0;
    for (int k = 1; k < 10; ++k) {
        const std::string text = "sin(u+" + std::to_string(k) + "/100)*u^2-sqrt(u^2+1)/(2+cos(u))";
        // One part: the columns are cut in the same blocks on every machine.
        auto curve = Curve(text.c_str(), RefinedBounds, true, 1);
        intervals += curve->IntervalEvaluations();
        columns += curve->ColumnCount();
    }
    EXPECT_LT(8 * intervals, columns);
}

// A curve beyond the view but where it crosses it, as most of a long
// document's curves are, takes a bound for a few columns at most.
TEST_F(FunctionCurve, ACurveBeyondTheViewTakesFewBounds)
{
    View(1601, 201, 800.3, 100.4, 64);
    auto curve = Curve("100000*sin(u)", RefinedBounds);
    EXPECT_LT(4 * curve->IntervalEvaluations(), curve->ColumnCount());
}

// A smooth curve proven monotone over runs of columns takes far fewer
// bounds than it has columns: one of f and one of f' for each run, where
// each column took a bound of its own and most two more.
TEST_F(FunctionCurve, MonotoneRunsOfASmoothCurveShareTheirBounds)
{
    // x from -10 to 10, with y scaled like x.
    View(1601, 801, 800.3, 400.2, 80);
    for (const char* text : {"u^3-u", "exp(u/3)", "atan(4*u)"}) {
        auto curve = Curve(text, RefinedBounds);
        EXPECT_LT(4 * curve->IntervalEvaluations(), curve->ColumnCount()) << text;
    }
}

// Across most columns of a smooth curve the derivative's bounds settle
// that f is monotone, at the price of an interval evaluation shared by a
// run of columns, where the probes take some forty point evaluations.
TEST_F(FunctionCurve, ASmoothCurveTakesAboutOnePointEvaluationAColumn)
{
    // x from -10 to 10, with y scaled like x.
    View(1601, 801, 800.3, 400.2, 80);
    const char* text = "sin(u+0.37)*u^2-sqrt(u^2+1)/(2+cos(u))";
    auto proved = Curve(text, RefinedBounds);
    const int64_t points = proved->PointEvaluations(), intervals = proved->IntervalEvaluations();
    auto probed = Curve(text, RefinedBounds);
    probed->UseMonotoneProof(false);
    ASSERT_TRUE(WaitUntil([&] { return probed->IsComplete(); }));
    const int64_t probedPoints = probed->PointEvaluations() - points;
    const int64_t probedIntervals = probed->IntervalEvaluations() - intervals;
    const int64_t columns = proved->ColumnCount();
    // The edges, and the probes of the few columns round an extremum.
    EXPECT_LT(points, 2 * columns);
    EXPECT_LT(10 * points, probedPoints);
    // The derivative's bounds over runs of columns, and over the few
    // columns round an extremum, on top.
    EXPECT_LE(intervals, probedIntervals + columns / 4);
}

// A document may hold thousands of curves, each with a record for every
// column of the view: what a column adds is counted by the memory budget.
TEST_F(FunctionCurve, AColumnKeepsTwoValuesAndItsState)
{
    auto keptBy = [&](int width) {
        View(width, 61, width / 2.0, 30, 64);
        const double before = MemoryBudgetCount();
        auto curve = Curve("sin(u)*u^2", 2);
        return MemoryBudgetCount() - before;
    };
    // The workers keep scratch space for their largest batch, the same for
    // both widths once the first curve has made it.
    keptBy(4101);
    const double perColumn = (keptBy(8101) - keptBy(4101)) / 4000;
    EXPECT_LE(perColumn, 2 * sizeof(double) + sizeof(int32_t) + 4);
}

// The columns that the refined and the interval modes keep apart from
// their edge values move with a scroll and go with a shrinking resize, as
// the edge values do: the same records as a curve computed afresh.
TEST_F(FunctionCurve, ColumnsKeptApartFromTheirEdgesFollowScrollsAndResizes)
{
    struct Step {
        int dx;     // scrolled by, 0 for none
        int width;  // resized to, 0 for none
    };
    // Infinite ends and NaN as they are; finite ones up to the rounding of
    // a parameter that a scroll reaches another way.
    auto Close = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || a == b || std::abs(a - b) <= 1e-12 * std::max(1.0, std::abs(b));
    };
    for (int32_t mode : {1, 2}) {
        View(101, 61, 50, 30, 64);
        auto curve = Curve("sin(8*u)+1/u", mode);
        for (Step step : {Step{3, 0}, Step{-9, 0}, Step{0, 60}, Step{5, 0}, Step{0, 140}, Step{-30, 0}}) {
            curve->Stop();
            View(step.width ? step.width : curve->ColumnCount(), 61, mapping.originX + step.dx, 30, 64);
            if (step.width)
                curve->ViewResized();
            else
                curve->ViewScrolled(step.dx, 0);
            ASSERT_TRUE(WaitUntil([&] { return curve->IsComplete(); }));
            auto fresh = Curve("sin(8*u)+1/u", mode);
            ASSERT_EQ(curve->ColumnCount(), fresh->ColumnCount());
            std::set<int32_t> apart;
            for (int32_t k = 0; k < fresh->ColumnCount(); ++k) {
                const ColumnSample a = curve->Columns()[k], b = fresh->Columns()[k];
                EXPECT_EQ(a.state, b.state) << mode << " " << step.dx << " " << step.width << " " << k;
                EXPECT_TRUE(Close(a.low, b.low) && Close(a.high, b.high)) << mode << " " << k;
                apart.insert(b.state);
            }
            // The pole and the wiggles keep columns apart in both modes.
            EXPECT_TRUE(apart.count(mode == 1 ? IntervalBounded : Unbounded)) << mode;
        }
    }
}

// What a curve keeps once it is built, counted by the memory budget: its
// columns, f's tree and the programs of f and its derivative, whose tree is
// let go once compiled. A document may hold thousands of curves, so a
// regression here is one in the memory a large document takes.
TEST_F(FunctionCurve, ABuiltCurveKeepsItsColumnsAndItsProgramsOnly)
{
    const char* formula = "sin(u+0.37)*u^2-sqrt(u^2+1)/(2+cos(u))";
    auto blocks = [] {
        FlushNodePools();
        uint32_t n = 0;
        for (BlockPool& pool : CurrentNodePoolSet()->pools)
            n += pool.BlocksOutstanding();
        return n;
    };
    // The doubled surface of an 800-pixel view, 32 pixels a unit.
    View(1600, 1000, 800, 500, 32);
    Curve(formula, 2);  // the workers' scratch space, kept from then on
    auto* f = new CompiledFormula(ReadFormula(formula), &doc);
    const uint32_t treeBlocks = blocks();
    const double before = MemoryBudgetCount();
    auto curve = std::make_unique<AFunctionOf_XorY>(f, true, new AGraphColor(nullptr, &doc), 2, &mapping);
    ASSERT_TRUE(WaitUntil([&] { return curve->IsComplete(); }));
    // No derivative tree: f's own tree is all that is left in the pools.
    EXPECT_EQ(blocks(), treeBlocks);
    const double kept = MemoryBudgetCount() - before;
    // f once at each of 1,601 edges as a float and half a byte of state a
    // column (40 kB at 24 bytes a column, as they were kept before; 13 kB
    // with a double an edge), the few columns kept apart from their edges,
    // and the programs.
    EXPECT_GE(kept, 1601 * sizeof(float) + 800);
    EXPECT_LE(kept, 1601 * sizeof(float) + 800 + 4096);
}

// An edge's value is kept in less than a double, in f's own pixel: next to
// a pixel's edge, where the nearest float lies across it, and in a view far
// from 0, where a float of f itself could not tell the view's pixels apart.
// A wave 20,000 pixels above the view lies in one clipped pixel there; a
// long scroll brings it into the view, where it must show as if computed
// there, not as the pixel it was settled in.
TEST_F(FunctionCurve, ALongScrollAlongTheValuesShowsWhatWasBeyondTheClip)
{
    View(101, 61, 50, 30, 1);
    auto scrolled = Curve("20000+10*sin(8*u)", RefinedBounds);
    for (int step = 1; step <= 4; ++step) {
        View(101, 61, 50, 30 + 5000 * step, 1);
        scrolled->ViewScrolled(0, 5000);
        ASSERT_TRUE(WaitUntil([&] { return scrolled->IsComplete(); }));
    }
    auto fresh = Curve("20000+10*sin(8*u)", RefinedBounds);
    for (int32_t k = 0; k < fresh->ColumnCount(); ++k) {
        const ColumnSample& a = scrolled->Columns()[k];
        const ColumnSample& b = fresh->Columns()[k];
        EXPECT_EQ(a.state, b.state) << "column " << k;
        EXPECT_EQ(mapping.YToPixel(std::min(a.low, a.high)), mapping.YToPixel(std::min(b.low, b.high))) << k;
        EXPECT_EQ(mapping.YToPixel(std::max(a.low, a.high)), mapping.YToPixel(std::max(b.low, b.high))) << k;
    }
}

TEST_F(FunctionCurve, EdgeValuesKeepTheirPixels)
{
    struct Case {
        const char* formula;
        double centre;  // the value at the view's middle pixel, 30
        double scale;   // pixels a unit of value
        double (*f)(double u);
        bool isYofX;
        bool inView = true;
    };
    const Case cases[] = {
        // f lies 10^-12 past the edge between two pixels, at 0.5.
        {"1/2+10^(-12)+0*u", 0, 1, [](double) { return 0.5 + 1e-12; }, true},
        {"-1/2-10^(-12)+0*u", 0, 1, [](double) { return -0.5 - 1e-12; }, false},
        // A view 0.006 across around 10^7, f crossing it.
        {"10^7+u/64", 1e7, 1e4, [](double u) { return 1e7 + u / 64; }, true},
        {"10^7+u/64", 1e7, 1e4, [](double u) { return 1e7 + u / 64; }, false},
        // 20,000 pixels beyond the view, past the clip: a scroll brings it in.
        {"20000+1/2+10^(-9)+0*u", 0, 1, [](double) { return 20000.5 + 1e-9; }, true, false},
    };
    for (const Case& c : cases) {
        // x = f(y) reads its values across, on the columns.
        if (c.isYofX)
            View(101, 61, 50, 30 + c.centre * c.scale, 64, c.scale, 1);
        else
            View(61, 101, 30 - c.centre * c.scale, 50, c.scale, 64, 1);
        // The refined mode settles a range of columns in one pixel together.
        for (const int32_t mode : {EdgeSamples, RefinedBounds}) {
            SCOPED_TRACE(mode);
            auto curve = Curve(c.formula, mode, c.isYofX);
            int32_t inView = 0;
            for (int32_t k = 0; k < curve->ColumnCount(); ++k) {
                const ColumnSample& s = curve->Columns()[k];
                const double a =
                    curve->ColumnCenter(k) - (c.isYofX ? mapping.unitsPerPixelX : mapping.unitsPerPixelY) / 2;
                const double b = a + (c.isYofX ? mapping.unitsPerPixelX : mapping.unitsPerPixelY);
                const double low = std::min(c.f(a), c.f(b)), high = std::max(c.f(a), c.f(b));
                auto pixel = [&](double v) { return c.isYofX ? mapping.YToPixel(v) : mapping.XToPixel(v); };
                ASSERT_EQ(s.state, EdgeSampled) << c.formula << " column " << k;
                EXPECT_EQ(pixel(s.low), pixel(low)) << c.formula << " column " << k;
                EXPECT_EQ(pixel(s.high), pixel(high)) << c.formula << " column " << k;
                inView += pixel(low) >= 0 && pixel(low) < 61;
            }
            EXPECT_EQ(inView > 10, c.inView) << c.formula;
        }
    }
}

// Columns published a run at a time are the columns published one by one,
// and leave their neighbours as they were, the columns that share a byte
// of states with the run's ends included, whichever comes first.
TEST_F(FunctionCurve, ARunOfColumnsPublishedAtOnceIsEachPublishedAlone)
{
    constexpr int32_t kCount = 13;
    double f[kCount + 1];
    for (int32_t i = 0; i <= kCount; ++i)
        f[i] = 0.37 * i * i - 3.1 * i + 0.5;
    Mutex lockOne, lockRun;
    ColumnStore one(lockOne), runs(lockRun);
    ASSERT_TRUE(one.Allocate(kCount) && runs.Allocate(kCount));
    for (int32_t k = 0; k < kCount; ++k)
        ASSERT_TRUE(one.Publish(k, EdgeSampled, f[k], f[k + 1], nullptr, mapping, true));
    // Columns 3 and 10 published alone before the runs beside them, 9
    // after: each shares a byte of states with a run's end.
    ASSERT_TRUE(runs.Publish(3, EdgeSampled, f[3], f[4], nullptr, mapping, true));
    ASSERT_TRUE(runs.Publish(10, EdgeSampled, f[10], f[11], nullptr, mapping, true));
    runs.PublishEdgeRange(0, 2, f, mapping, true);
    runs.PublishEdgeRange(4, 8, f + 4, mapping, true);
    runs.PublishEdgeRange(11, 12, f + 11, mapping, true);
    ASSERT_TRUE(runs.Publish(9, EdgeSampled, f[9], f[10], nullptr, mapping, true));
    for (int32_t k = 0; k < kCount; ++k) {
        const ColumnSample a = one.At(k), b = runs.At(k);
        EXPECT_EQ(a.state, b.state) << k;
        EXPECT_EQ(a.low, b.low) << k;
        EXPECT_EQ(a.high, b.high) << k;
        EXPECT_EQ(a.state, EdgeSampled) << k;
    }
}

// A sealed store's walks between two values pass over its blocks of columns
// beyond one of them, and visit just the columns a look at each would:
// those whose span reaches between the two, not a number included, the
// edge a block shares with the next counted in both, and after a scroll
// the columns where they now are.
TEST_F(FunctionCurve, AWalkBetweenTwoValuesVisitsTheColumnsThatReachBetween)
{
    constexpr int32_t kCount = 160;
    // Blocks of 32 columns: below the two values but for the edge blocks 0
    // and 1 share, which lies between; above; wholly above; from above to
    // below over column 96, then below, not a number at 100 and from below
    // to above over column 110; wholly below.
    std::vector<double> f(kCount + 1);
    for (int32_t e = 0; e <= kCount; ++e)
        f[e] = e < 32 || (e > 96 && e <= 110) || e > 128 ? -1e6 : 1e6;
    f[32] = 0.25;
    f[100] = NAN;
    Mutex lock;
    ColumnStore store(lock);
    ASSERT_TRUE(store.Allocate(kCount));
    for (int32_t k = 0; k < kCount; ++k)
        ASSERT_TRUE(store.Publish(k, EdgeSampled, f[k], f[k + 1], nullptr, mapping, true));
    store.Seal();
    const auto expectWalks = [&](const char* when) {
        for (const auto& [first, end] :
             {std::pair{0, kCount}, {5, 40}, {31, 33}, {33, 64}, {60, 100}, {90, 140}, {100, 160}}) {
            std::set<int32_t> visited, looked;
            store.ForEachSpanReaching(first, end, -1, 1, [&](int32_t k, const ColumnSample&) {
                visited.insert(k);
                return true;
            });
            for (int32_t k = first; k < end; ++k) {
                const ColumnSample c = store.At(k);
                if (c.state != NotComputed && !(c.low < -1 && c.high < -1) && !(c.low > 1 && c.high > 1))
                    looked.insert(k);
            }
            EXPECT_EQ(visited, looked) << when << " [" << first << ", " << end << ")";
        }
    };
    expectWalks("sealed");
    store.Shift(40);
    expectWalks("scrolled");
    store.Seal();
    expectWalks("sealed again");
}

// The columns of a store as every reading gives them: each column's own
// look, its state alone and its edges, and what a walk over all of them
// visits, and one between two values.
struct StoreReading {
    std::vector<ColumnSample> at;
    std::vector<int32_t> states;
    std::vector<double> edges;
    std::vector<int32_t> walked, walkedBetween, walkedByStrips;

    explicit StoreReading(const ColumnStore& store)
    {
        for (int32_t k = 0; k < store.Count(); ++k) {
            at.push_back(store.At(k));
            states.push_back(store.StateOf(k));
            double near, far;
            store.EdgeValues(k, near, far);
            edges.insert(edges.end(), {near, far});
        }
        const auto walk = [&](std::vector<int32_t>& into, double lowest, double highest) {
            store.ForEachSpanReaching(0, store.Count(), lowest, highest, [&](int32_t k, const ColumnSample&) {
                into.push_back(k);
                return true;
            });
            std::sort(into.begin(), into.end());
        };
        walk(walked, -INFINITY, INFINITY);
        walk(walkedBetween, -1, 3);
        // As the strips of a pane read them: a run of columns from a few
        // before each block, or from within one, to a few past it.
        for (int32_t from : {-3, 5}) {
            for (int32_t first = from; first < store.Count(); first += 32) {
                store.ForEachSpanReaching(first, first + 37, -1, 3, [&](int32_t k, const ColumnSample&) {
                    walkedByStrips.push_back(k);
                    return true;
                });
            }
        }
    }
};

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameReading(const StoreReading& a, const StoreReading& b, const std::string& when)
{
    ASSERT_EQ(a.at.size(), b.at.size()) << when;
    for (size_t k = 0; k < a.at.size(); ++k) {
        EXPECT_EQ(a.at[k].state, b.at[k].state) << when << " column " << k;
        // The same doubles, not a number included.
        EXPECT_TRUE(SameBits(a.at[k].low, b.at[k].low)) << when << " column " << k;
        EXPECT_TRUE(SameBits(a.at[k].high, b.at[k].high)) << when << " column " << k;
        EXPECT_EQ(a.states[k], b.states[k]) << when << " column " << k;
        // Only a computed column's edges are written.
        for (size_t e : {2 * k, 2 * k + 1}) {
            if (a.states[k] != NotComputed) {
                EXPECT_TRUE(SameBits(a.edges[e], b.edges[e])) << when << " edge " << e;
            }
        }
    }
    EXPECT_EQ(a.walked, b.walked) << when;
    EXPECT_EQ(a.walkedBetween, b.walkedBetween) << when;
    EXPECT_EQ(a.walkedByStrips, b.walkedByStrips) << when;
}

// A sealed store whose columns share one state reads it from the array all
// such stores share, and one whose edges pack into fewer bytes reads them
// packed: every column reads as in a store never sealed, to the bit, before
// and after scrolls, restarts and resizes, which give the store its own
// states and floats again and never write the shared states another store
// reads.
TEST_F(FunctionCurve, ASealedStoreReadsAsOneNeverSealed)
{
    struct Case {
        const char* name;
        int32_t count;
        // Publishes column k of the store, or leaves it not computed.
        std::function<void(ColumnStore&, int32_t)> publish;
        bool shares;
        // A store of few columns or of values whose bits follow no line
        // keeps its floats: packed they would take as much room.
        bool packs;
    };
    // Edges from a table of values, each column drawn from its two.
    const auto fromValues = [&](std::function<double(int32_t)> value) {
        return [&, value](ColumnStore& s, int32_t k) {
            ASSERT_TRUE(s.Publish(k, EdgeSampled, value(k), value(k + 1), nullptr, mapping, true));
        };
    };
    // Values whose bits follow no line: no block packs.
    uint64_t seed = 0x9E3779B97F4A7C15u;
    std::vector<double> noise(200);
    for (double& v : noise) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        uint32_t bits = static_cast<uint32_t>(seed >> 32);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        v = std::isfinite(f) ? f : 1.5;
    }
    const auto edges = [](double u) { return 0.37 * u * u - 3.1 * u + 0.5; };
    const auto sampled = [&](ColumnStore& s, int32_t k) {
        ASSERT_TRUE(s.Publish(k, EdgeSampled, edges(k), edges(k + 1), nullptr, mapping, true));
    };
    // Every column drawn from its edges but the one skipped.
    const auto allBut = [&](int32_t skipped) {
        return [&, skipped](ColumnStore& s, int32_t k) {
            if (k != skipped)
                sampled(s, k);
        };
    };
    const Interval bounds{-2.5, 7.25};
    const Case cases[] = {
        {"a run from the edges", 70,
         [&](ColumnStore& s, int32_t k) {
             if (k == 0) {
                 std::vector<double> f(71);
                 for (int32_t e = 0; e <= 70; ++e)
                     f[e] = edges(e);
                 s.PublishEdgeRange(0, 69, f.data(), mapping, true);
             }
         },
         true, true},
        {"an odd count", 33, sampled, true, false},
        {"one column", 1, sampled, true, false},
        {"all undefined", 40,
         [&](ColumnStore& s, int32_t k) {
             ASSERT_TRUE(s.Publish(k, Undefined, NAN, NAN, nullptr, mapping, true));
         },
         true, true},
        {"a pole among them", 40,
         [&](ColumnStore& s, int32_t k) {
             ASSERT_TRUE(s.Publish(k, k == 17 ? Unbounded : EdgeSampled, edges(k), edges(k + 1),
                                   k == 17 ? &bounds : nullptr, mapping, true));
         },
         false, false},
        {"the last of an odd count bounded", 33,
         [&](ColumnStore& s, int32_t k) {
             ASSERT_TRUE(s.Publish(k, k == 32 ? IntervalBounded : EdgeSampled, edges(k), edges(k + 1),
                                   k == 32 ? &bounds : nullptr, mapping, true));
         },
         false, false},
        {"one not computed", 40, allBut(9), false, false},
        // Past the whole words of states that are read eight bytes at a
        // time, in stores whose edges would pack once complete. Their
        // edges, given back, are what the next store's memory holds: a
        // store sealed before it is complete reads as one never sealed
        // whatever its edges held before its columns wrote them.
        {"one past the words not computed", 200, allBut(195), false, false},
        {"the odd last column not computed", 201, allBut(200), false, false},
        {"none computed", 40, [](ColumnStore&, int32_t) {}, false, false},
        {"all but one computed from the edges", 200, allBut(150), false, false},
        // Steep, crossing zero, far beyond the view and back, in whole and
        // part blocks.
        {"a steep curve", 97, fromValues([](int32_t e) { return std::pow(e - 48.3, 3) / 50; }), true, true},
        // One block of many from the greatest float below to the greatest.
        {"a jump of the floats' whole range", 320,
         fromValues([](int32_t e) { return e == 69 ? -1e300 : e == 70 ? 1e300 : 0.25 * e; }), true, true},
        {"poles and a gap between finite values", 320,
         fromValues([](int32_t e) { return e == 100 ? INFINITY : e == 101 ? -INFINITY : e == 102 ? NAN : 3 + std::sin(e / 4.0); }),
         true, true},
        {"zeros of both signs and the least floats", 130,
         fromValues([](int32_t e) { return e % 3 == 0 ? -0.0 : e % 3 == 1 ? 0.0 : (e % 2 ? 1 : -1) * 1e-44; }),
         true, true},
        {"bits that follow no line", 199, fromValues([&](int32_t e) { return noise[static_cast<size_t>(e)]; }),
         true, false},
    };
    // Another store in the state most take: what it shares stays as it is.
    Mutex otherLock;
    ColumnStore other(otherLock);
    ASSERT_TRUE(other.Allocate(64));
    for (int32_t k = 0; k < 64; ++k)
        sampled(other, k);
    other.Seal();
    ASSERT_TRUE(other.SharesStates());
    const StoreReading otherBefore(other);
    // Sealed with its blocks from column 0, and from columns a strip's
    // reading begins at, before 0 and after it.
    for (const Case& c : cases)
    for (int32_t firstRead : {0, -3, 45}) {
        SCOPED_TRACE(std::string(c.name) + ", blocks from " + std::to_string(firstRead));
        Mutex lock, ownLock;
        ColumnStore store(lock), own(ownLock);
        ASSERT_TRUE(store.Allocate(c.count) && own.Allocate(c.count));
        for (int32_t k = 0; k < c.count; ++k) {
            c.publish(store, k);
            c.publish(own, k);
        }
        const StoreReading before(store);
        store.Seal(firstRead);
        EXPECT_EQ(store.SharesStates(), c.shares);
        // Whether packing saves room depends on where the blocks fall.
        if (firstRead == 0) {
            EXPECT_EQ(store.PacksEdges(), c.packs);
        }
        ExpectSameReading(StoreReading(store), before, "sealed");
        ExpectSameReading(StoreReading(store), StoreReading(own), "sealed beside one never sealed");
        // A start computes the columns left not computed, into the store.
        for (int32_t k = 0; k < c.count; ++k) {
            if (!own.Computed(k)) {
                sampled(store, k);
                sampled(own, k);
            }
        }
        ExpectSameReading(StoreReading(store), StoreReading(own), "completed after the seal");
        for (int32_t shift : {3, -1, -c.count}) {
            ASSERT_TRUE(store.Shift(shift) && own.Shift(shift));
            EXPECT_FALSE(store.SharesStates() || store.PacksEdges());
            ExpectSameReading(StoreReading(store), StoreReading(own), "scrolled " + std::to_string(shift));
            // The columns a scroll left without a record are computed again.
            for (int32_t k = 0; k < c.count; ++k) {
                if (!own.Computed(k)) {
                    c.publish(store, k);
                    c.publish(own, k);
                }
            }
            store.Seal(firstRead);
            ExpectSameReading(StoreReading(store), StoreReading(own), "sealed again");
        }
        ASSERT_TRUE(store.Reset() && own.Reset());
        ExpectSameReading(StoreReading(store), StoreReading(own), "restarted");
        store.Seal(firstRead);
        ASSERT_TRUE(store.Allocate(c.count + 5, true) && own.Allocate(c.count + 5, true));
        ExpectSameReading(StoreReading(store), StoreReading(own), "resized");
        ExpectSameReading(StoreReading(other), otherBefore, "the other store");
    }
}

// Looks at a store while it is sealed read its columns whole, from its own
// states and floats or the shared states and packed edges, and the store's
// own states go back once the last look has ended: a walk and a look at
// each column run beside every seal.
TEST_F(FunctionCurve, LooksAtAStoreWhileItIsSealedReadEveryColumnWhole)
{
    constexpr int32_t kCount = 200;
    std::vector<double> f(kCount + 1);
    for (int32_t e = 0; e <= kCount; ++e)
        f[e] = std::sin(e / 9.0) * 20;
    Mutex lock, ownLock;
    ColumnStore store(lock), own(ownLock);
    ASSERT_TRUE(own.Allocate(kCount));
    own.PublishEdgeRange(0, kCount - 1, f.data(), mapping, true);
    std::vector<ColumnSample> expected;
    for (int32_t k = 0; k < kCount; ++k)
        expected.push_back(own.At(k));
    const auto same = [&](int32_t k, const ColumnSample& c) {
        return c.state == expected[k].state && SameBits(c.low, expected[k].low) && SameBits(c.high, expected[k].high);
    };
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(store.Allocate(kCount));
        store.PublishEdgeRange(0, kCount - 1, f.data(), mapping, true);
        std::atomic<bool> sealed{false};
        std::atomic<int32_t> wrong{0};
        std::thread looker([&] {
            // One look after the seal at least.
            for (bool last = false; !last;) {
                last = sealed.load();
                int32_t walked = 0;
                store.ForEachSpan([&](int32_t k, const ColumnSample& c) {
                    walked += same(k, c);
                    return true;
                });
                for (int32_t k = 0; k < kCount; k += 7)
                    wrong += !same(k, store.At(k));
                wrong += walked != kCount;
            }
        });
        store.Seal();
        sealed = true;
        looker.join();
        EXPECT_EQ(wrong.load(), 0) << round;
        EXPECT_TRUE(store.SharesStates());
    }
}

TEST_F(FunctionCurve, AntialiasedDrawingFillsTwoPixelColumns)
{
    // The doubled drawing mapping: two drawing pixels to a screen pixel.
    View(40, 40, 20, 20, 32, 2);
    auto curve = Curve("u", 0);
    DrawOnWhite(*curve);
    // y = x passes through the centre; each column's span is two pixels
    // wide and reaches one pixel further than the single-pixel drawing.
    for (int px = 2; px < 38; ++px) {
        std::set<int> at = Inked(px, kCurveInk);
        EXPECT_FALSE(at.empty()) << px;
        const int row = mapping.YToPixel(mapping.unitsPerPixelX * (px - 20));
        EXPECT_TRUE(at.count(row)) << px;
    }
}

// Columns whose values lie beyond the view at one end are passed over by
// the antialiased drawing: the columns that cross the view, from beyond one
// end to beyond the other included, still ink every row of the exact curve.
TEST_F(FunctionCurve, AntialiasedCurvesLeavingTheViewInkEveryRowTheyCross)
{
    const CurveCase cases[] = {
        {"1000000*u", [](double x) { return 1e6 * x; }},
        {"exp(4*u)", [](double x) { return std::exp(4 * x); }},
        {"-exp(4*u)", [](double x) { return -std::exp(4 * x); }},
        {"40*u^3-u", [](double x) { return 40 * x * x * x - x; }},
    };
    // The doubled drawing mapping, the origin off every pixel's centre.
    View(122, 82, 61.3, 40.6, 32, 2);
    for (const CurveCase& c : cases) {
        for (int32_t mode : {0, 2}) {
            SCOPED_TRACE(mode);
            auto curve = Curve(c.formula, mode);
            DrawOnWhite(*curve);
            ExpectColumnsMatch(this, mapping, c.exact, [this](int px) { return Inked(px, kCurveInk); }, c.formula,
                               mapping.lineWidth);
        }
    }
}

// Antialiased drawing tints each pixel a curve covers once: on white, a
// pixel is white or the ink, never a tint of a tint, however
// often the curve crosses a row, in whatever order its columns are visited
// (columns bounded by intervals come after the others), and the ink is
// where the curve is.
TEST_F(FunctionCurve, AntialiasedDrawingTintsEachPixelOnce)
{
    const struct {
        const char* formula;
        std::function<double(double)> exact;
    } curves[] = {
        {"3*sin(30*u)", [](double x) { return 3 * std::sin(30 * x); }},
        {"u*sin(1/u)*4", [](double x) { return x * std::sin(1 / x) * 4; }},
        {"sin(u)*u^2", [](double x) { return std::sin(x) * x * x; }},
    };
    // x from -10 to 10 over 800 drawing pixels, y from -7.5 to 7.5.
    View(800, 600, 400, 300, 40, 2);
    for (const auto& c : curves) {
        SCOPED_TRACE(c.formula);
        auto curve = Curve(c.formula, RefinedBounds);
        DrawOnWhite(*curve);
        int inked = 0;
        for (int y = 0; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                const uint32_t p = At(x, y) & 0xFFFFFF;
                ASSERT_TRUE(p == 0xFFFFFF || p == kCurveInk) << x << ", " << y << ": " << std::hex << p;
                inked += p == kCurveInk;
            }
        }
        // Every pixel column whose centre's value is in sight is inked at
        // the row of that value or next to it.
        for (int x = 1; x < 799; x += 7) {
            const double v = c.exact((x - 400) / 40.0);
            const double row = 300 - v * 40;
            if (!std::isfinite(v) || row < 2 || row > 597 || std::abs(v) > 1e3)
                continue;
            const int r = static_cast<int>(std::floor(row + 0.5));
            bool near = false;
            for (int dy = -2; dy <= 2; ++dy)
                near |= (At(x, r + dy) & 0xFFFFFF) == kCurveInk;
            EXPECT_TRUE(near) << x;
        }
        EXPECT_GT(inked, 800);
    }
}

// The graph workers draw a curve onto surfaces of strips of the view, by
// tiles, as the pane's picture is made: each strip comes out as the port's
// drawing of the whole curve there, pixel for pixel, over a paper of many
// shades, so that a pixel tinted twice where the boxes of neighbouring
// columns overlap, or one lost at a strip's or a tile's edge, shows; rows
// a tile is not asked to draw stay paper.
TEST_F(FunctionCurve, ACurveDrawnOnSurfacesByStripsIsThePortsDrawing)
{
    const struct {
        const char* formula;
        bool isYofX;
    } curves[] = {
        {"40*sin(6*u)", true}, {"floor(3*u)", true}, {"tan(2*u)", true},
        {"sqrt(u)", true},     {"u^2/4", true},      {"40*sin(6*u)", false},
        {"floor(3*u)", false},
    };
    constexpr int kWidth = 230, kHeight = 150;
    View(kWidth, kHeight, 111.5, 70.25, 24, 2);
    const auto paper = [](int x, int y) { return static_cast<uint32_t>(((x * 7 + y * 13) % 23) * 0x0A0B09 + 0x202020); };
    const int tiles = (kWidth + kPlotTileColumns - 1) / kPlotTileColumns;
    for (const auto& c : curves) {
        SCOPED_TRACE(std::string(c.formula) + (c.isYofX ? " of x" : " of y"));
        auto curve = Curve(c.formula, RefinedBounds, c.isYofX);
        MakePort(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                At(x, y) = paper(x, y);
        }
        curve->Draw();
        // Every row of every tile, then only the middle rows.
        for (const bool someRows : {false, true}) {
            SCOPED_TRACE(someRows ? "some rows" : "every row");
            std::vector<TileRows> draw(static_cast<size_t>(tiles)), reach(static_cast<size_t>(tiles));
            for (TileRows& rows : draw)
                rows.Add(kHeight / 3, 2 * kHeight / 3);
            int differ = 0;
            // Strips of one tile, then of three.
            for (const int per : {1, 3}) {
                for (int left = 0; left < kWidth; left += per * kPlotTileColumns) {
                    const int right = std::min(kWidth, left + per * kPlotTileColumns);
                    std::vector<uint32_t> strip(static_cast<size_t>((right - left) * kHeight));
                    for (int y = 0; y < kHeight; ++y) {
                        for (int x = left; x < right; ++x)
                            strip[static_cast<size_t>(y * (right - left) + x - left)] = paper(x, y);
                    }
                    MaskSurface surface;
                    surface.base = reinterpret_cast<uint8_t*>(strip.data());
                    surface.rowBytes = (right - left) * 4;
                    SetShortRect(surface.bounds, 0, left, kHeight, right);
                    curve->DrawOn(surface, PlotTiles{someRows ? draw.data() : nullptr, reach.data()});
                    for (int y = 0; y < kHeight; ++y) {
                        const bool drawn = !someRows || (y >= kHeight / 3 && y < 2 * kHeight / 3);
                        for (int x = left; x < right; ++x) {
                            const uint32_t want = drawn ? Colour(x, y) : paper(x, y) & 0xFFFFFF;
                            differ += (strip[static_cast<size_t>(y * (right - left) + x - left)] & 0xFFFFFF) != want;
                        }
                    }
                }
            }
            EXPECT_EQ(differ, 0);
        }
        int inked = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                inked += Colour(x, y) != (paper(x, y) & 0xFFFFFF);
        }
        EXPECT_GT(inked, 2 * kWidth / 3);
    }
}

// The graph workers draw a complete curve's strips at once, reading its
// columns and their list of bounds side by side: each of several threads
// drawing every strip comes out as the port's drawing, whatever the others
// read meanwhile.
TEST_F(FunctionCurve, StripsDrawnAtOnceOnManyThreadsAreThePortsDrawing)
{
    constexpr int kWidth = 230, kHeight = 150, kThreads = 4;
    View(kWidth, kHeight, 111.5, 70.25, 24, 2);
    for (const char* formula : {"tan(2*u)", "40*sin(6*u)", "floor(3*u)"}) {
        SCOPED_TRACE(formula);
        auto curve = Curve(formula, RefinedBounds);
        DrawOnWhite(*curve);
        std::vector<std::vector<uint32_t>> pictures(kThreads, std::vector<uint32_t>(kWidth * kHeight, 0xFFFFFF));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int left = 0; left < kWidth; left += kPlotTileColumns) {
                    MaskSurface strip;
                    strip.base = reinterpret_cast<uint8_t*>(pictures[t].data() + left);
                    strip.rowBytes = kWidth * 4;
                    SetShortRect(strip.bounds, 0, left, kHeight, std::min(kWidth, left + kPlotTileColumns));
                    curve->DrawOn(strip, PlotTiles{});
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t) {
            int differ = 0;
            for (int i = 0; i < kWidth * kHeight; ++i)
                differ += (pictures[t][static_cast<size_t>(i)] & 0xFFFFFF) != Colour(i % kWidth, i / kWidth);
            EXPECT_EQ(differ, 0) << "thread " << t;
        }
    }
}

// What a curve's antialiased drawing covers, from its columns by the
// test's own arithmetic: each span's ends taken to pixels along the value
// axis (rounded, held to the clip at 16383), the box from the smaller to
// the larger and the pen's width f across from the column's own pixel
// line, reaching f - 1 rows up (y = f(x)) or f - 1 columns right (x = f(y));
// a jump's two pieces run from the edge values. Bit 1 for the curve's
// boxes, bit 2 for the poles', pixel by pixel over the view.
std::vector<uint8_t> ExpectedCoverage(const AFunctionOf_XorY& curve, const ViewMapping& m)
{
    // The coverage of the view's own pixels, the first at its top-left.
    const int left = m.rect.left, top = m.rect.top, f = m.lineWidth;
    const int width = m.rect.right - left, height = m.rect.bottom - top;
    const bool y = curve.IsYofX();
    const double scale = y ? m.scaleY : m.scaleX, origin = y ? m.originY : m.originX;
    const auto pixel = [&](double v) {
        return static_cast<int>(std::clamp(std::floor(scale * v + origin + 0.5), -16383.0, 16383.0));
    };
    std::vector<uint8_t> cover(static_cast<size_t>(width * height), 0);
    const auto mark = [&](int boxTop, int boxLeft, int boxBottom, int boxRight, uint8_t bit) {
        for (int r = std::max(boxTop - top, 0); r < std::min(boxBottom - top, height); ++r) {
            for (int c = std::max(boxLeft - left, 0); c < std::min(boxRight - left, width); ++c)
                cover[static_cast<size_t>(r * width + c)] |= bit;
        }
    };
    const ColumnStore& columns = curve.Columns();
    for (int k = 0; k < columns.Count(); ++k) {
        const ColumnSample c = columns[k];
        if (c.state == NotComputed || std::isnan(c.low) || std::isnan(c.high))
            continue;
        std::vector<std::pair<double, double>> pieces{{c.low, c.high}};
        if (c.state == Jumped) {
            double near, far;
            columns.EdgeValues(k, near, far);
            pieces = {{std::fmin(near, c.low), std::fmax(near, c.low)}, {std::fmin(far, c.high), std::fmax(far, c.high)}};
        }
        const uint8_t bit = c.state == Unbounded ? 2 : 1;
        for (const auto& [low, high] : pieces) {
            const int lo = std::min(pixel(low), pixel(high)), hi = std::max(pixel(low), pixel(high));
            if (y)
                mark(lo - f + 1, left + k, hi + 1, left + k + f, bit);
            else
                mark(m.rect.bottom - 1 - k, lo, m.rect.bottom - k + f - 1, hi + f, bit);
        }
    }
    return cover;
}

// Pixels whose colour does not match the coverage: none where nothing
// covers, and one colour for each kind of cover, the three apart.
int CoverageMismatches(const std::vector<uint8_t>& cover, const std::function<uint32_t(int)>& colour)
{
    uint32_t seen[4] = {0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    int wrong = 0;
    for (size_t i = 0; i < cover.size(); ++i) {
        const uint32_t c = colour(static_cast<int>(i)) & 0xFFFFFF;
        if (seen[cover[i]] == 0xFFFFFFFF && std::find(seen, seen + 4, c) == seen + 4)
            seen[cover[i]] = c;
        wrong += c != seen[cover[i]];
    }
    return wrong;
}

// Each tile's rows noted as reached are exactly the rows the coverage has
// in the tile's columns.
void ExpectReachedRows(const std::vector<uint8_t>& cover, const std::vector<TileRows>& reach, int width, int height)
{
    for (size_t t = 0; t < reach.size(); ++t) {
        TileRows want;
        for (int i = 0; i < width * height; ++i) {
            if (cover[static_cast<size_t>(i)] && i % width / kPlotTileColumns == static_cast<int>(t))
                want.Add(i / width, i / width + 1);
        }
        EXPECT_TRUE(reach[t].Empty() == want.Empty() &&
                    (want.Empty() || (reach[t].top == want.top && reach[t].bottom == want.bottom)))
            << "tile " << t;
    }
}

// The antialiased drawing covers exactly the boxes of a curve's columns,
// each pixel tinted once, on the port and by strips onto the workers'
// surfaces (of a tile, of three, and thin ones of a few columns that start
// and end inside tiles and inside the blocks of packed edges), and notes for
// each tile exactly the rows they reach: over curves smooth and steep, with
// poles, jumps and parts undefined, partly, wholly and far beyond the view
// or just beyond its ends, of x and of y, at both scale factors and pen
// widths, whatever of a column is passed over unread.
TEST_F(FunctionCurve, AntialiasedDrawingCoversItsColumnsBoxes)
{
    const char* const formulas[] = {"3*sin(u)", "40*sin(6*u)", "tan(2*u)", "1/u",      "floor(3*u)",
                                    "2*sqrt(4-u^2)", "ln(u)", "3*u^2-2", "u^2+30", "-u^2-30",
                                    "u*1e6", "exp(u)-1",
                                    // Lines that pass slowly by the pixels just beyond each end of the
                                    // value axis, where a box first misses the view.
                                    "u/40-3.75", "u/40+3.86", "u/40+4.97", "u/40-5.15",
                                    // Steps of 3, 4 and 5 pixels: a pen 2, 3 or 4 wide leaves one
                                    // pixel apart the runs either side of each step.
                                    "floor(16*u/3)*3/16", "floor(4*u)/4", "floor(16*u/5)*5/16"};
    const struct {
        int factor, line;
        double originX, originY;
    } views[] = {{1, 2, 80.5, 60.25}, {2, 2, 80, 60}, {2, 4, 80.25, -150}, {1, 3, 400, 59.5}};
    constexpr int kWidth = 160, kHeight = 120;
    const int tiles = (kWidth + kPlotTileColumns - 1) / kPlotTileColumns;
    for (const auto& v : views) {
        ShortRect r;
        SetShortRect(r, 0, 0, kHeight, kWidth);
        mapping.Set(r, v.originX, v.originY, 16, -16, v.factor, v.line);
        for (const char* formula : formulas) {
            for (const bool isYofX : {true, false}) {
                SCOPED_TRACE(std::string(formula) + (isYofX ? " of x" : " of y") + " at factor " +
                             std::to_string(v.factor) + ", pen " + std::to_string(v.line) + ", origin " +
                             std::to_string(v.originX) + ", " + std::to_string(v.originY));
                auto curve = Curve(formula, RefinedBounds, isYofX);
                const std::vector<uint8_t> cover = ExpectedCoverage(*curve, mapping);
                DrawOnWhite(*curve);
                EXPECT_EQ(CoverageMismatches(cover, [&](int i) { return Colour(i % kWidth, i / kWidth); }), 0);
                for (const int wide : {kPlotTileColumns, 3 * kPlotTileColumns, 7}) {
                    SCOPED_TRACE("strips " + std::to_string(wide) + " wide");
                    std::vector<uint32_t> picture(static_cast<size_t>(kWidth * kHeight), 0xFFFFFF);
                    std::vector<TileRows> reach(static_cast<size_t>(tiles));
                    for (int left = 0; left < kWidth; left += wide) {
                        MaskSurface strip;
                        strip.base = reinterpret_cast<uint8_t*>(picture.data() + left);
                        strip.rowBytes = kWidth * 4;
                        SetShortRect(strip.bounds, 0, left, kHeight, std::min(kWidth, left + wide));
                        curve->DrawOn(strip, PlotTiles{nullptr, reach.data()});
                    }
                    EXPECT_EQ(CoverageMismatches(cover, [&](int i) { return picture[static_cast<size_t>(i)]; }), 0);
                    ExpectReachedRows(cover, reach, kWidth, kHeight);
                }
            }
        }
    }
}

// A worker draws the strips of curve after curve whose views differ each
// from the one before in one of what places its columns' pixels: where the
// pane lies along the columns, its length along them, the axis the curve
// runs along, the origin. Each curve's boxes lie where its own view puts
// its columns, whatever view the worker drew before.
TEST_F(FunctionCurve, EachViewDrawsItsColumnsWhereItPutsThem)
{
    const struct {
        int top, left, height, width;
        double originX, originY;
        bool isYofX;
    } views[] = {{0, 0, 64, 96, 48, 32, true},   {0, 24, 64, 96, 48, 32, true},   {0, 24, 64, 72, 48, 32, true},
                 {0, 24, 64, 72, 48, 32, false}, {8, 24, 64, 72, 48, 32, false},  {8, 24, 56, 72, 48, 32, false},
                 {8, 24, 56, 72, 40.5, 28, false}, {8, 24, 56, 72, 40.5, 28, true}, {0, 0, 64, 96, 48, 32, true}};
    for (const auto& v : views) {
        SCOPED_TRACE("pane at " + std::to_string(v.left) + ", " + std::to_string(v.top) + ", " +
                     std::to_string(v.width) + " by " + std::to_string(v.height) + (v.isYofX ? ", of x" : ", of y"));
        ShortRect r;
        SetShortRect(r, v.top, v.left, v.top + v.height, v.left + v.width);
        mapping.Set(r, v.originX, v.originY, 16, -16, 2);
        mapping.doc = &doc;
        auto curve = Curve("u^2/2-1+sin(3*u)", RefinedBounds, v.isYofX);
        const std::vector<uint8_t> cover = ExpectedCoverage(*curve, mapping);
        ASSERT_NE(std::count(cover.begin(), cover.end(), 1), 0);
        std::vector<uint32_t> picture(static_cast<size_t>(v.width * v.height), 0xFFFFFF);
        std::vector<TileRows> reach(static_cast<size_t>((v.width + kPlotTileColumns - 1) / kPlotTileColumns));
        for (int left = v.left; left < v.left + v.width; left += kPlotTileColumns) {
            MaskSurface strip;
            strip.base = reinterpret_cast<uint8_t*>(picture.data() + (left - v.left));
            strip.rowBytes = v.width * 4;
            const int right = std::min(v.left + v.width, left + kPlotTileColumns);
            SetShortRect(strip.bounds, v.top, left, v.top + v.height, right);
            curve->DrawOn(strip, PlotTiles{nullptr, reach.data()});
        }
        EXPECT_EQ(CoverageMismatches(cover, [&](int i) { return picture[static_cast<size_t>(i)]; }), 0);
    }
}

// A view of a curve near the edges of its function's good behaviour: the
// formula in u, the exact function (NaN outside its domain), the points
// where the sampling is split and their values (domain ends, removable
// points), the view's centre in world units and its zoom against 64 pixels
// a unit; jumps are the points where the function jumps, whose two sides'
// ranges are pixels apart.
struct EdgeView {
    const char* formula;
    std::function<long double(long double)> exact;
    std::vector<std::pair<long double, long double>> singular;
    double centreX, centreY, zoom;
    bool isYofX = true;
    std::vector<long double> jumps = {};
};

// The pixels a view of the curve must ink and may not, from the mathematics
// alone: each pixel line's parameter interval comes from the view's stored
// origin and units per pixel by the test's own arithmetic, f is sampled
// across it in long double, split at the singular points that lie in it,
// and the range found is turned into pixels the same way. Counts the
// pixels the range reaches that are left blank (missing) and the pixels
// inked more than a pixel beyond it (spurious).
struct EdgeCount {
    int missing = 0, spurious = 0;
};

EdgeCount CountAgainstReference(const EdgeView& v, const ViewMapping& m, const std::function<std::set<int>(int)>& inked)
{
    EdgeCount count;
    const bool y = v.isYofX;
    const int lines = y ? m.rect.right : m.rect.bottom;
    const int across = y ? m.rect.bottom : m.rect.right;
    const long double upp = y ? m.unitsPerPixelX : m.unitsPerPixelY;
    auto valuePixel = [&](long double value) -> long double {
        // The value axis: rows grow downwards, columns rightwards.
        const long double p = y ? std::floor(-value / (long double)m.unitsPerPixelY + m.originY + 0.5L)
                                : std::floor(value / (long double)m.unitsPerPixelX + m.originX + 0.5L);
        return std::clamp<long double>(p, -1e9L, 1e9L);
    };
    for (int line = 0; line < lines; ++line) {
        // Pixel line p covers the parameter from (p - origin - 1/2) to
        // (p - origin + 1/2) units per pixel; rows count down the world's y.
        const long double o = y ? m.originX : m.originY;
        const long double a = y ? (line - o - 0.5L) * upp : -(line - o + 0.5L) * upp;
        const long double b = y ? (line - o + 0.5L) * upp : -(line - o - 0.5L) * upp;
        // The line's range piece by piece between the jumps inside it.
        std::vector<long double> cuts{a};
        for (long double at : v.jumps) {
            if (a < at && at < b)
                cuts.push_back(at);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.push_back(b);
        std::vector<std::pair<long double, long double>> spans;
        constexpr int kSamples = 2000;
        for (size_t piece = 0; piece + 1 < cuts.size(); ++piece) {
            const long double p = cuts[piece], q = cuts[piece + 1];
            long double lo = INFINITY, hi = -INFINITY;
            auto take = [&](long double value) {
                if (std::isnan(value))
                    return;
                lo = std::min(lo, value);
                hi = std::max(hi, value);
            };
            // A jump's own point is left out: its value is one point.
            const long double keep = (b - a) * 1e-9L;
            for (int s = 0; s <= kSamples; ++s) {
                const long double t = p + (q - p) * s / kSamples;
                if ((piece > 0 && t - p < keep) || (piece + 2 < cuts.size() && q - t < keep))
                    continue;
                take(v.exact(t));
            }
            for (auto [at, value] : v.singular) {
                if (p <= at && at <= q)
                    take(value);
            }
            if (lo <= hi)
                spans.emplace_back(valuePixel(lo), valuePixel(hi));
        }
        std::set<int> drawn = inked(line);
        if (spans.empty()) {
            count.spurious += static_cast<int>(drawn.size());
            continue;
        }
        for (auto [p0, p1] : spans) {
            const int first = static_cast<int>(std::max<long double>(0, std::min(p0, p1)));
            const int last = static_cast<int>(std::min<long double>(across - 1, std::max(p0, p1)));
            for (int p = first; p <= last; ++p)
                count.missing += !drawn.count(p);
        }
        for (int p : drawn) {
            bool near = false;
            for (auto [p0, p1] : spans)
                near = near || (p >= std::min(p0, p1) - 1 && p <= std::max(p0, p1) + 1);
            count.spurious += !near;
        }
    }
    return count;
}

class CurveEdges : public FunctionCurve {
protected:
    // Views a table of cases, prints the table of counts and expects none.
    void Check(const std::vector<EdgeView>& views)
    {
        std::printf("%-22s %-14s %-8s %8s %9s %6s\n", "formula", "centre", "zoom", "missing", "spurious", "grey");
        for (const EdgeView& v : views) {
            const int w = 101, h = 61;
            const double scale = 64 * v.zoom;
            // The value axis a little off the pixel grid, so that no value
            // at a column edge falls on the edge between two pixels.
            const double offX = v.isYofX ? 0 : 0.29, offY = v.isYofX ? 0.29 : 0;
            View(w, h, w / 2 - v.centreX * scale + offX, h / 2 + v.centreY * scale + offY, scale);
            auto curve = Curve(v.formula, 2, v.isYofX);
            DrawOnWhite(*curve);
            const EdgeCount c =
                CountAgainstReference(v, mapping, [&](int line) { return Inked(line, kCurveInk, v.isYofX); });
            int grey = 0;
            for (int line = 0; line < (v.isYofX ? w : h); ++line)
                grey += static_cast<int>(Inked(line, kGrey, v.isYofX).size());
            char centre[40];
            std::snprintf(centre, sizeof centre, "(%g,%g)", v.centreX, v.centreY);
            std::printf("%-22s %-14s %-8g %8d %9d %6d\n", v.formula, centre, v.zoom, c.missing, c.spurious, grey);
            EXPECT_EQ(c.missing, 0) << v.formula << " at " << centre << " zoom " << v.zoom;
            EXPECT_EQ(c.spurious, 0) << v.formula << " at " << centre << " zoom " << v.zoom;
            EXPECT_EQ(grey, 0) << v.formula << " at " << centre << " zoom " << v.zoom;
        }
    }
};

long double Semicircle(long double t)
{
    return t * t <= 1 ? std::sqrt(1 - t * t) : NAN;
}

TEST_F(CurveEdges, ACurveReachesEveryEndOfItsDomain)
{
    const std::vector<std::pair<long double, long double>> ends = {{-1, 0}, {1, 0}};
    std::vector<EdgeView> views;
    for (bool isYofX : {true, false}) {
        views.push_back({"sqrt(1-u^2)", Semicircle, ends, 0.013, 0.017, 1, isYofX});
        // Both ends in the view.
        views.push_back({"sqrt(1-u^2)", Semicircle, ends, 0.013, 0.417, 0.5, isYofX});
        // A quarter pixel off the domain's end, so that no pixel edge
        // meets it.
        const double end = 1 - 4e-9;
        views.push_back({"sqrt(1-u^2)", Semicircle, ends, isYofX ? end : 0, isYofX ? 0 : end, 1e6, isYofX});
        views.push_back({"sqrt(1-u^2)", Semicircle, ends, 0.013, 0.017, 1e-6, isYofX});
    }
    views.push_back({"sqrt(u)", [](long double t) { return t >= 0 ? std::sqrt(t) : NAN; }, {{0, 0}}, 0.01, 0.02, 1});
    views.push_back({"ln(u)+1", [](long double t) { return t > 0 ? std::log(t) + 1 : NAN; }, {}, 0.01, 0.02, 1});
    Check(views);
}

TEST_F(CurveEdges, ColumnsNearARemovablePointFollowTheCurve)
{
    auto sinc = [](long double t) { return t == 0 ? NAN : std::sin(t) / t; };
    auto line = [](long double t) { return t == 1 ? NAN : (t * t - 1) / (t - 1); };
    // The cancelled form, exact in long double.
    auto growth = [](long double t) { return t == 0 ? NAN : std::expm1(t) / t; };
    std::vector<EdgeView> views;
    for (double zoom : {1e-8, 1e-4, 1.0, 1e2, 1e4, 1e5, 1e6, 1e8}) {
        views.push_back({"sin(u)/u", sinc, {{0, 1}}, 0, 1, zoom});
        // Near 1 the double value of u^2 - 1 is rounded by up to 2^-53, a
        // pixel's worth of (u^2-1)/(u-1) from zoom 1e7 on: no evaluation in
        // doubles can place the curve closer there.
        if (zoom <= 1e6)
            views.push_back({"(u^2-1)/(u-1)", line, {{1, 2}}, 1, 2, zoom});
        // Inside a column, where the values nearest the point cancel most
        // and even the column's edges are a pixel out at zoom 1e6.
        if (zoom >= 1 && zoom <= 1e6)
            views.push_back({"(exp(u)-1)/u", growth, {{0, 1}}, 0.37 / (64 * zoom), 1, zoom});
        views.push_back({"sin(u)/u", sinc, {{0, 1}}, 1, 0, zoom, false});
        // The removable point inside a column, not on its edge.
        views.push_back({"sin(u)/u", sinc, {{0, 1}}, 0.3 / (64 * zoom), 1, zoom});
    }
    Check(views);
}

TEST_F(CurveEdges, OverflowIsNoPole)
{
    auto grows = [](long double t) { return std::exp(t * t * t); };
    auto both = [](long double t) { return std::exp(t * t * t * t); };
    Check({{"exp(u^3)", grows, {}, 0, 0, 1e-6},
           {"exp(u^4)", both, {}, 0, 0, 1e-6},
           {"exp(u^3)", grows, {}, 0.4, 0.2, 1}});
}

// A removable point anywhere in the view, at its centre, inside a column,
// at a column's edge, a third of the way out and near the view's edge, at
// every zoom, in both orientations: the curve is the cancelled form's, the
// point's column included, checked against that form in long double.
TEST_F(CurveEdges, ARemovablePointAnywhereInTheViewLeavesNoGap)
{
    const struct {
        const char* formula;
        std::function<long double(long double)> cancelled;
        long double at;
    } kinds[] = {
        {"(u^2-1)/(u-1)", [](long double t) { return t + 1; }, 1},
        // u^3 near 8 is rounded by up to 2^-50: three pixels' worth of the
        // quotient a column from the point at zoom 1e6.
        {"(u^3-8)/(u-2)", [](long double t) { return t * t + 2 * t + 4; }, 2},
        {"sin(u)/u", [](long double t) { return t == 0 ? 1 : std::sin(t) / t; }, 0},
        {"(exp(u)-1)/u", [](long double t) { return t == 0 ? 1 : std::expm1(t) / t; }, 0},
        {"u/u", [](long double) { return 1.0L; }, 0},
    };
    std::vector<EdgeView> views;
    for (const auto& k : kinds) {
        const long double limit = k.cancelled(k.at);
        for (double zoom : {1.0, 1e2, 1e4, 1e6}) {
            // Columns from the view's centre to the point: a whole number
            // puts it at a column's middle, .49 a hundredth of a column
            // from its edge, .499999 closer still.
            for (double off : {0.0, 0.37, 0.499999, 2.49, 17.0, 47.37}) {
                const double along = static_cast<double>(k.at) + off / (64 * zoom);
                for (bool isYofX : {true, false}) {
                    views.push_back({k.formula, k.cancelled, {{k.at, limit}}, isYofX ? along : (double)limit,
                                     isYofX ? (double)limit : along, zoom, isYofX});
                }
            }
        }
    }
    Check(views);
}

// Step functions whatever their argument's form (scaled, shifted, a
// reciprocal, a decimal period), with jumps at the view's centre and off
// it, in both orientations: every jump is left open, each side drawn over
// its own range alone, against the function in long double split at its
// jumps.
TEST_F(CurveEdges, JumpsAreNeverJoined)
{
    using L = long double;
    auto sgn = [](L t) { return t > 0 ? 1.0L : t < 0 ? -1.0L : 0.0L; };
    // Multiples of step from -n to n.
    auto every = [](L step, int n) {
        std::vector<L> at;
        for (int k = -n; k <= n; ++k)
            at.push_back(k * step);
        return at;
    };
    const struct {
        const char* formula;
        std::function<L(L)> exact;
        std::vector<L> jumps;
        double centre, value, zoom;
    } kinds[] = {
        {"sgn(u)", sgn, {0}, 0, 0, 1},
        {"sgn(u)", sgn, {0}, 0.3 / 64, 0, 1},
        {"sgn(u-1/3)", [&](L t) { return sgn(t - 1.0L / 3); }, {1.0L / 3}, 0.3, 0, 1},
        {"floor(3*u)", [](L t) { return std::floor(3 * t); }, every(1.0L / 3, 6), 0, 0, 1},
        {"floor(3*u)", [](L t) { return std::floor(3 * t); }, every(1.0L / 3, 6), 2.0 / 3, 2, 4},
        {"floor(u/0.1)*0.1", [](L t) { return std::floor(t * 10) / 10; }, every(0.1L, 20), 0, 0, 4},
        {"ceil(-u/0.1)", [](L t) { return std::ceil(-t * 10); }, every(0.1L, 20), 0.05, -0.5, 2},
        // A sawtooth's pieces run on past their edge values to the top and
        // the bottom of each jump.
        {"mod(u,0.1)", [](L t) { return t - std::floor(t * 10) / 10; }, every(0.1L, 20), 0, 0, 4},
        {"mod(u,0.1)", [](L t) { return t - std::floor(t * 10) / 10; }, every(0.1L, 20), 0.03, 0.05, 16},
        {"mod(-3*u,0.25)", [](L t) { return -3 * t - std::floor(-12 * t) / 4; }, every(1.0L / 12, 40), 0.1, 0.1, 8},
        {"floor(1/u)", [](L t) { return std::floor(1 / t); }, {0.2L, 0.25L, 1.0L / 3, 0.5L}, 0.4, 3.5, 4},
        {"2*sgn(3*u+1)", [&](L t) { return 2 * sgn(3 * t + 1); }, {-1.0L / 3}, -1.0 / 3, 0, 1},
        // Pieces of a branch, away from the axes, and in a user-free
        // composition with a continuous function around them.
        {"branch(if(0,u<1),1)", [](L t) { return t < 1 ? 0.0L : 1.0L; }, {1}, 1, 0.5, 1},
        {"branch(if(u,u<0.3),if(2-u,u<1.6),u^2)",
         [](L t) { return t < 0.3L ? t : t < 1.6L ? 2 - t : t * t; }, {0.3L, 1.6L}, 0.9, 1.2, 1},
        {"sin(branch(if(u,u<0.5),u+1))", [](L t) { return std::sin(t < 0.5L ? t : t + 1); }, {0.5L}, 0.5, 0.7, 2},
    };
    std::vector<EdgeView> views;
    for (const auto& k : kinds) {
        for (bool isYofX : {true, false}) {
            views.push_back({k.formula, k.exact, {}, isYofX ? k.centre : k.value, isYofX ? k.value : k.centre, k.zoom,
                             isYofX, k.jumps});
        }
    }
    Check(views);
}

// Not a check: writes a picture of a few curves for a person to look at
// when VL_CURVE_PICTURE names a file.
TEST_F(FunctionCurve, PictureOfSomeCurves)
{
    const char* path = std::getenv("VL_CURVE_PICTURE");
    if (!path)
        GTEST_SKIP() << "set VL_CURVE_PICTURE to a .png path to write the picture";
    View(480, 320, 240.5, 160.5, 40);
    MakePort(480, 320);
    const std::pair<const char*, RgbColor> curves[] = {
        {"sin(u)", 0xCE00CE}, {"1/u", 0x0000FF}, {"sqrt(u)", 0x00A000}, {"tan(u)", 0xFF6000}, {"1000*u", 0x000000}};
    for (auto [text, rgb] : curves) {
        auto colour = new AGraphColor(nullptr, &doc);
        colour->rgb = rgb;
        AFunctionOf_XorY curve(new CompiledFormula(ReadFormula(text), &doc), true, colour, 2, &mapping);
        ASSERT_TRUE(WaitUntil([&] { return curve.IsComplete(); }));
        curve.Draw();
    }
    QImage image(480, 320, QImage::Format_RGB32);
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 480; ++x)
            image.setPixel(x, y, At(x, y) | 0xFF000000u);
    EXPECT_TRUE(image.save(path, "PNG"));
}

}  // namespace

