#include "graphs2d/AParametricCurve.h"

#include "CoreUtilities/GraphWorkerPool.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "drawing/DDUtils.h"
#include "evaluation/CompiledFormula.h"
#include "formula/FormulaEngine.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/ViewMapping.h"
#include "platform/NumberText.h"
#include "support/FakeGraphServices.h"
#include "support/FormulaReader.h"
#include "support/PortFixture.h"
#include "support/ShownDigits.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr RgbColor kParametricInk = 0x0000FF;
constexpr double kTwoPi = 6.283185307179586;

class ParametricCurve : public PortFixture {
protected:
    static void SetUpTestSuite() { StartWorkerThreads(); }

    void SetUp() override
    {
        ASSERT_TRUE(InitFormulaEngine());
        // 32 pixels a unit, world 0 at the centre of pixel (50, 40).
        ShortRect r;
        SetShortRect(r, 0, 0, 81, 101);
        mapping.Set(r, 50, 40, 32, -32, 1);
        mapping.doc = &doc;
    }

    // The curve (x(u), y(u)) over [tMin, tMax], complete.
    std::unique_ptr<AParametricCurve> Curve(const char* x, const char* y, double grain = 0.5,
                                            int32_t kind = TraceParametric)
    {
        auto* colour = new AGraphColor(nullptr, &doc);
        colour->rgb = kParametricInk;
        auto curve = std::make_unique<AParametricCurve>(new CompiledFormula(ReadFormula(x), &doc),
                                                        new CompiledFormula(ReadFormula(y), &doc), colour, grain,
                                                        kind, &mapping, &tMin, &tMax);
        EXPECT_TRUE(WaitUntil([&] { return curve->IsComplete(); })) << x << ", " << y;
        return curve;
    }

    void DrawOnWhite(AParametricCurve& curve)
    {
        MakePort(mapping.rect.right, mapping.rect.bottom);
        ReleasePortDC();  // the curve acquires the port's context itself
        curve.Draw();
    }

    int InkNear(int h, int v, int radius = 1)
    {
        int n = 0;
        for (int y = v - radius; y <= v + radius; ++y) {
            for (int x = h - radius; x <= h + radius; ++x)
                n += Colour(x, y) == kParametricInk;
        }
        return n;
    }

    FakeGraphServices services;
    DocState doc;
    ViewMapping mapping;
    double tMin = 0, tMax = kTwoPi;
};

TEST_F(ParametricCurve, SampleCountFollowsTheGrainHeldToItsRange)
{
    const struct {
        double grain;
        int32_t count;
    } cases[] = {
        {0, 200}, {0.5, 600}, {1, 1000}, {-0.249, 200}, {-5, 200}, {7, 1000}, {std::nan(""), 600},
        {std::numeric_limits<double>::infinity(), 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AParametricCurve::SampleCountFor(c.grain), c.count) << c.grain;
    // Construction and the resolution option take the same counts, and the
    // last sample always stands for tMax.
    auto curve = Curve("u", "0", -1);
    EXPECT_EQ(curve->SampleCount(), 200);
    EXPECT_EQ(curve->Samples()[199].x, kTwoPi);
    curve->SetOption(OptionResolution, 3);
    ASSERT_TRUE(WaitUntil([&] { return curve->IsComplete(); }));
    EXPECT_EQ(curve->SampleCount(), 1000);
    EXPECT_EQ(curve->ComputedCount(), 1000);
    EXPECT_EQ(curve->Samples()[999].x, kTwoPi);
    EXPECT_DOUBLE_EQ(curve->Samples()[500].x, kTwoPi * 500 / 999);
}

TEST_F(ParametricCurve, ACircleClosesAndIsDrawnOnItsPixels)
{
    auto circle = Curve("cos(u)", "sin(u)");
    const WorldPoint* s = circle->Samples();
    const int32_t n = circle->SampleCount();
    EXPECT_NEAR(s[0].x, s[n - 1].x, 1e-15);
    EXPECT_NEAR(s[0].y, s[n - 1].y, 1e-15);
    EXPECT_EQ(circle->GetStatus(), MessageNone);
    DrawOnWhite(*circle);
    for (double a = 0; a < kTwoPi; a += 0.1)
        EXPECT_GT(InkNear(mapping.XToPixel(std::cos(a)), mapping.YToPixel(std::sin(a))), 0) << a;
    // Nothing inside, and the closing segment left no gap at (1, 0).
    EXPECT_EQ(InkNear(50, 40, 20), 0);
    EXPECT_GT(InkNear(82, 40, 0), 0);
}

TEST_F(ParametricCurve, AnUndefinedOrInfiniteSampleBreaksTheLine)
{
    // 201 samples over [-1, 1]: sample 100 lies exactly at 0, where 1/u is
    // infinite; the branches must not be joined through the view.
    tMin = -1;
    tMax = 1;
    auto curve = Curve("u", "1/u", 1.0 / 800);
    ASSERT_EQ(curve->SampleCount(), 201);
    EXPECT_TRUE(std::isinf(curve->Samples()[100].y));
    DrawOnWhite(*curve);
    for (int v = 0; v < 81; ++v)
        EXPECT_NE(Colour(50, v), kParametricInk) << v;
    // The branches themselves are drawn.
    EXPECT_GT(InkNear(mapping.XToPixel(0.9), mapping.YToPixel(1 / 0.9)), 0);
    EXPECT_GT(InkNear(mapping.XToPixel(-0.9), mapping.YToPixel(-1 / 0.9)), 0);
}

// Curves whose parameter range runs past the end of their domain, against
// the mathematics: every pixel of the true curve, out to the end of its
// domain, has ink within a pixel, and no ink lies more than a pixel and a
// half from it. Pixels come from the view's stored origin and scale by the
// test's own arithmetic.
TEST_F(ParametricCurve, ACurveRunsToTheEndsOfItsDomain)
{
    const double quarter = kTwoPi / 8;
    const struct {
        const char* x;
        const char* y;
        double tMin, tMax;
        // The curve over its domain [d0, d1].
        double d0, d1;
        std::function<WorldPoint(double)> exact;
    } cases[] = {
        {"u", "sqrt(1-u^2)", -2, 2, -1, 1, [](double t) { return WorldPoint{t, std::sqrt(std::max(0.0, 1 - t * t))}; }},
        // The lemniscate r = sqrt(cos 2u) in polar form: it reaches the
        // origin at u = +-pi/4.
        {"sqrt(cos(2*u))*cos(u)", "sqrt(cos(2*u))*sin(u)", -1.3, 1.1, -quarter, quarter,
         [](double t) {
             const double r = std::sqrt(std::max(0.0, std::cos(2 * t)));
             return WorldPoint{r * std::cos(t), r * std::sin(t)};
         }},
    };
    for (const auto& c : cases) {
        tMin = c.tMin;
        tMax = c.tMax;
        // The coarsest sampling, so that the last samples fall pixels
        // short of the ends.
        auto curve = Curve(c.x, c.y, 0);
        DrawOnWhite(*curve);
        auto pixelOf = [&](WorldPoint p) {
            return std::pair<int, int>{static_cast<int>(std::floor(p.x * mapping.scaleX + mapping.originX + 0.5)),
                                       static_cast<int>(std::floor(p.y * mapping.scaleY + mapping.originY + 0.5))};
        };
        constexpr int kPoints = 20000;
        std::vector<std::pair<int, int>> truePixels;
        for (int i = 0; i <= kPoints; ++i)
            truePixels.push_back(pixelOf(c.exact(c.d0 + (c.d1 - c.d0) * i / kPoints)));
        int missing = 0, spurious = 0;
        for (auto [h, v] : truePixels)
            missing += InkNear(h, v) == 0;
        for (int v = 0; v < mapping.rect.bottom; ++v) {
            for (int h = 0; h < mapping.rect.right; ++h) {
                if (Colour(h, v) != kParametricInk)
                    continue;
                bool near = false;
                for (auto [th, tv] : truePixels)
                    near = near || (std::abs(th - h) <= 1 && std::abs(tv - v) <= 1);
                spurious += !near;
            }
        }
        std::printf("%-24s %-24s missing %d spurious %d\n", c.x, c.y, missing, spurious);
        EXPECT_EQ(missing, 0) << c.x << ", " << c.y;
        EXPECT_EQ(spurious, 0) << c.x << ", " << c.y;
    }
}

// Curves that pass through infinity (a pole of a coordinate, a polar curve
// whose radius is infinite) or jump between two samples, against the
// mathematics in long double: no chord joins the two sides (an asymptote
// or a step drawn as curve), and every pixel of the curve away from the
// break has ink within a pixel.
TEST_F(ParametricCurve, ACurveIsBrokenWhereItPassesThroughInfinityOrJumps)
{
    using L = long double;
    const L pi = 3.141592653589793238462643383279502884L;
    const struct {
        const char* x;
        const char* y;
        double tMin, tMax;
        std::function<void(L, L*, L*)> exact;
        std::vector<L> breaks;
    } cases[] = {
        {"u", "1/u", -3, 3.01, [](L t, L* x, L* y) { *x = t; *y = 1 / t; }, {0}},
        {"tan(u)", "u-1.5", 0.3, 2.9, [](L t, L* x, L* y) { *x = std::tan(t); *y = t - 1.5L; }, {pi / 2}},
        // The polar curves r = 1/cos(2u), a hyperbola with the asymptotes
        // y = x and y = -x, and r = 1/(u - 1), whose asymptote runs
        // through the origin.
        {"cos(u)/cos(2*u)", "sin(u)/cos(2*u)", 0, kTwoPi,
         [](L t, L* x, L* y) {
             *x = std::cos(t) / std::cos(2 * t);
             *y = std::sin(t) / std::cos(2 * t);
         },
         {pi / 4, 3 * pi / 4, 5 * pi / 4, 7 * pi / 4}},
        {"cos(u)/(u-1)", "sin(u)/(u-1)", 0, 6,
         [](L t, L* x, L* y) {
             *x = std::cos(t) / (t - 1);
             *y = std::sin(t) / (t - 1);
         },
         {1}},
        {"u", "floor(2*u)/2", -1.5, 1.5, [](L t, L* x, L* y) { *x = t; *y = std::floor(2 * t) / 2; },
         {-1.5L, -1, -0.5L, 0, 0.5L, 1, 1.5L}},
        {"sgn(u-1/3)", "u", -1.2, 1.2,
         [](L t, L* x, L* y) {
             *x = t > 1.0L / 3 ? 1 : -1;
             *y = t;
         },
         {1.0L / 3}},
        // A branch's pieces, and a polar radius of them: r = 1 up to u = 2,
        // then 2.
        {"u+1", "branch(if(u,u<0.4),u-1)", -1.2, 1.2,
         [](L t, L* x, L* y) {
             *x = t + 1;
             *y = t < 0.4L ? t : t - 1;
         },
         {0.4L}},
        {"branch(if(1,u<2),2)*cos(u)", "branch(if(1,u<2),2)*sin(u)", 0, 3,
         [](L t, L* x, L* y) {
             const L r = t < 2 ? 1 : 2;
             *x = r * std::cos(t);
             *y = r * std::sin(t);
         },
         {2}},
    };
    const int width = mapping.rect.right, height = mapping.rect.bottom;
    for (const auto& c : cases) {
        tMin = c.tMin;
        tMax = c.tMax;
        auto curve = Curve(c.x, c.y);
        DrawOnWhite(*curve);
        const L step = (static_cast<L>(c.tMax) - c.tMin) / (curve->SampleCount() - 1);
        // Pixels within one of the curve (may be inked), and pixels of the
        // curve two samples or more from a break (must have ink near).
        std::vector<char> near(static_cast<size_t>(width) * height), must(near.size());
        constexpr int kPoints = 200000;
        for (int i = 0; i <= kPoints; ++i) {
            const L t = c.tMin + (static_cast<L>(c.tMax) - c.tMin) * i / kPoints;
            L distance = INFINITY;
            for (L b : c.breaks)
                distance = std::min(distance, std::fabs(t - b));
            if (distance < 1e-12L)
                continue;
            L x, y;
            c.exact(t, &x, &y);
            const L h = std::floor(x * mapping.scaleX + mapping.originX + 0.5L);
            const L v = std::floor(y * mapping.scaleY + mapping.originY + 0.5L);
            if (!(h > -2 && h < width + 2 && v > -2 && v < height + 2))
                continue;
            for (int dv = -1; dv <= 1; ++dv) {
                for (int dh = -1; dh <= 1; ++dh) {
                    const int ph = static_cast<int>(h) + dh, pv = static_cast<int>(v) + dv;
                    if (ph >= 0 && pv >= 0 && ph < width && pv < height)
                        near[static_cast<size_t>(pv) * width + ph] = 1;
                }
            }
            if (distance > 2 * step && h >= 1 && v >= 1 && h < width - 1 && v < height - 1)
                must[static_cast<size_t>(v) * width + static_cast<size_t>(h)] = 1;
        }
        int missing = 0, spurious = 0;
        for (int v = 0; v < height; ++v) {
            for (int h = 0; h < width; ++h) {
                const size_t i = static_cast<size_t>(v) * width + h;
                spurious += Colour(h, v) == kParametricInk && !near[i];
                missing += must[i] && InkNear(h, v) == 0;
            }
        }
        std::printf("%-16s %-16s missing %d spurious %d\n", c.x, c.y, missing, spurious);
        EXPECT_EQ(missing, 0) << c.x << ", " << c.y;
        EXPECT_EQ(spurious, 0) << c.x << ", " << c.y;
    }
}

TEST_F(ParametricCurve, StatusTellsOutsideFromUndefined)
{
    EXPECT_EQ(Curve("u+100", "u")->GetStatus(), MessageCurveOutsideRegion);
    EXPECT_EQ(Curve("sqrt(~1-u^2)", "u")->GetStatus(), MessageUndefinedOrInfiniteInRegion);
    EXPECT_EQ(Curve("cos(u)", "sin(u)")->GetStatus(), MessageNone);
}

TEST_F(ParametricCurve, TraceSnapsToAxisCrossingsAndEnds)
{
    // From the start at t = -1 the trace walks to the crossing of the x
    // axis at t = pi and snaps onto y = 0.
    tMin = -1;
    tMax = kTwoPi - 1;
    auto circle = Curve("cos(u)", "sin(u)", 0.5, TracePolarRFromPoint);
    // The trace starts where the graph was hit.
    ASSERT_TRUE(circle->HitTest(-1.0, 0.05));
    TraceInfo at = circle->Trace(-1.0, 0.05);
    EXPECT_EQ(at.kind, TracePolarRFromPoint);
    EXPECT_EQ(at.snapped, 1);
    EXPECT_EQ(at.y, 0);
    EXPECT_NEAR(at.x, -1, 1e-12);
    EXPECT_NEAR(at.t, M_PI, 1e-9);
    EXPECT_EQ(circle->LastTraceT(), at.t);
    // Away from axes, ends and tangents the readout stays on the curve.
    ASSERT_TRUE(circle->HitTest(std::cos(2.2), std::sin(2.2)));
    at = circle->Trace(std::cos(2.2) * 1.02, std::sin(2.2) * 1.02);
    EXPECT_EQ(at.snapped, 0);
    EXPECT_NEAR(at.t, 2.2, 0.01);
    EXPECT_NEAR(std::hypot(at.x, at.y), 1, 1e-12);

    // The upper half circle: near either end the readout goes to the end.
    tMin = 0;
    tMax = M_PI / 2;
    auto quarter = Curve("cos(u)", "sin(u)");
    ASSERT_TRUE(quarter->HitTest(0.99, 0.1));
    at = quarter->Trace(0.98, 0.12);
    EXPECT_EQ(at.snapped, 1);
    EXPECT_EQ(at.t, 0);
    ASSERT_TRUE(quarter->HitTest(0.05, 0.99));
    at = quarter->Trace(0.05, 0.99);
    EXPECT_EQ(at.snapped, 1);
    EXPECT_EQ(at.t, M_PI / 2);
}

TEST_F(ParametricCurve, TraceSnapsToTheEdgeOfTheDomain)
{
    // x = sqrt(u) is undefined below 0: a trace near the origin stops at
    // the domain's edge, t = 0.
    tMin = -1;
    tMax = 1;
    auto curve = Curve("sqrt(u)", "u");
    curve->HitTest(0.5, 0.25);
    TraceInfo at = curve->Trace(0.02, 0.0);
    EXPECT_EQ(at.snapped, 1);
    EXPECT_NEAR(at.t, 0, 1e-12);
    EXPECT_EQ(at.x, 0);
}

TEST_F(ParametricCurve, HitsWithinFourPixelsAndRemembersWhere)
{
    auto circle = Curve("cos(u)", "sin(u)");
    const double px = mapping.unitsPerPixelX;
    EXPECT_TRUE(circle->HitTest(0, 1 + 3 * px));
    EXPECT_NEAR(circle->LastTraceT(), M_PI / 2, 0.15);
    EXPECT_FALSE(circle->HitTest(0, 1 + 6 * px));
    EXPECT_FALSE(circle->HitTest(0, 0));
    circle->SetOption(OptionColor, kHiddenColorCode);
    EXPECT_FALSE(circle->HitTest(0, 1));
    EXPECT_EQ(circle->Trace(0, 1).kind, TraceNothing);
}

TEST_F(ParametricCurve, NearestPointLiesOnTheCurve)
{
    auto circle = Curve("cos(u)", "sin(u)");
    NearestPointResult r = circle->NearestPoint(0.72, 0.7, 0.1, -100, 100);
    ASSERT_EQ(r.found, 1);
    EXPECT_NEAR(std::hypot(r.nearest.x, r.nearest.y), 1, 1e-12);
    EXPECT_NEAR(r.nearest.t, std::atan2(0.7, 0.72), 1e-3);
    EXPECT_LE(r.before.t, r.nearest.t + 0.07);
    EXPECT_GE(r.after.t, r.nearest.t - 0.07);
    // A range the circle is not in finds nothing.
    EXPECT_EQ(circle->NearestPoint(0.7, 0.7, 0.1, 10, 20).found, 0);
}

TEST_F(ParametricCurve, RestartRecomputesOnlyWhenTheRangeChanged)
{
    auto circle = Curve("cos(u)", "sin(u)");
    // The first build asks for its redraw just after its last sample shows.
    ASSERT_TRUE(WaitUntil([] { return FakeGraphServices::redraws.load() > 0; }));
    const int redraws = FakeGraphServices::redraws;
    circle->Restart();
    ASSERT_TRUE(WaitUntil([&] { return circle->IsComplete(); }));
    EXPECT_EQ(FakeGraphServices::redraws, redraws);
    // The view's range changed behind the curve (a default view, a copied
    // range): the samples follow it.
    tMax = M_PI;
    circle->Restart();
    ASSERT_TRUE(WaitUntil([&] { return circle->IsComplete(); }));
    const WorldPoint last = circle->Samples()[circle->SampleCount() - 1];
    EXPECT_NEAR(last.x, -1, 1e-15);
    EXPECT_NEAR(circle->ParameterOf(circle->SampleCount() - 1), M_PI, 0);
}

TEST_F(ParametricCurve, VariablesTheCurveDoesNotUseLeaveItAlone)
{
    auto curve = Curve("a*cos(u)", "sin(u)");
    const int redraws = FakeGraphServices::redraws;
    curve->VariableChanged('b');
    EXPECT_EQ(curve->ComputedCount(), curve->SampleCount());
    curve->VariableChanged('a');
    // The worker asks for the redraw just after it marks the curve complete.
    ASSERT_TRUE(WaitUntil([&] { return curve->IsComplete() && FakeGraphServices::redraws > redraws; }));
    EXPECT_GT(FakeGraphServices::redraws, redraws);
}

// A traced point's coordinates are proven as a line's value is and show
// every digit the document asks for, all true: y = (1 - cos u)/u^2 near
// u = 1e-6 loses a third of a double's digits to cancellation. The truth at
// the traced parameter is worked out here in 50-digit arithmetic.
TEST_F(ParametricCurve, ATracedPointShowsEveryDigitItsProofBacks)
{
    tMin = 1e-7;
    tMax = 2e-6;
    auto curve = Curve("u", "(1-cos(u))/u^2");
    ASSERT_TRUE(curve->HitTest(1e-6, 0.5));
    const int32_t shown = DisplayDigits;
    for (int32_t digits : {6, 14, 17}) {
        doc.SignificantDigits = static_cast<int16_t>(digits);
        DisplayDigits = digits;
        const TraceInfo at = curve->Trace(1e-6, 0.5);
        ASSERT_EQ(at.kind, TraceParametric);
        const ExactReal t(at.t);
        const ExactReal truth[2] = {t, (1 - cos(t)) / (t * t)};
        char16_t lines[kReadoutLines][kReadoutLineUnits] = {};
        TraceReadoutLines(at, lines);
        for (int i = 0; i < 2; ++i) {
            const std::u16string line = lines[i];
            const std::string text(line.begin(), line.end());
            EXPECT_EQ(JudgeDigits(text.substr(3), truth[i], digits, digits), "") << text << " at " << digits << " digits";
        }
    }
    DisplayDigits = shown;
}

}  // namespace
