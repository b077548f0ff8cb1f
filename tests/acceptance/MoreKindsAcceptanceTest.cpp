// The kinds of graph beyond curves, regions and surfaces, made as a person
// makes them (keys typed into the equation pane, a table filled in cell by
// cell, Return) and checked against what the test computes itself: solution
// curves against closed forms or its own Runge-Kutta run, an arrow and data
// points against their true places, a complex map against the preimage of
// each pixel, the arrows of a vector field and the strokes of a slope field
// or a complex dz/dt against the field's direction where they are, a flow
// in space, the arrows of a field in space and surfaces in four dimensions
// against their projections through the camera a new view starts at, worked
// out here; a 2D view's mapping is worked out from the numbers it keeps.
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"

#include "app/CMainFrame.h"
#include "app/CGraphView.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "graphmodel/A3DGraphView.h"
#include "graphmodel/A4DGraphView.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "graphs3d/AStartOnLattice.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace more_kinds_acceptance {

constexpr double kPi = 3.141592653589793;

GraphSet* Graphs(MainWindowDriver& window)
{
    return static_cast<GraphSet*>(window.Doc()->Graphs);
}

// A point of the plane as x + iy, and the rate at which a solution moves
// through it.
using Point = std::complex<double>;
using Rate = std::function<Point(Point)>;

// The solution through p0, integrated here by classical Runge-Kutta in
// steps of 1/1000 both ways for 20 units, until it runs far out of the view.
std::vector<Point> RungeKutta(const Rate& f, Point p0)
{
    constexpr double kStep = 1e-3, kSpan = 20;
    std::vector<Point> back, ahead;
    for (const double h : {-kStep, kStep}) {
        auto& out = h < 0 ? back : ahead;
        Point p = p0;
        for (int i = 0; i < kSpan / kStep && std::abs(p) < 100; ++i) {
            out.push_back(p);
            const Point k1 = f(p), k2 = f(p + h / 2 * k1), k3 = f(p + h / 2 * k2), k4 = f(p + h * k3);
            p += h / 6 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
        }
    }
    std::vector<Point> all(back.rbegin(), back.rend());
    all.insert(all.end(), ahead.begin(), ahead.end());
    return all;
}

using Truth = std::function<PixelMask(GraphSet& graphs, int width, int height)>;

// The first view's mapping, from the numbers it keeps.
ViewMapping First(GraphSet& graphs)
{
    return StoredViewMapping(*graphs.views2D[0]);
}

// y = f(x) across the view.
Truth Solution(double (*f)(double))
{
    return [=](GraphSet& graphs, int w, int h) {
        const ViewMapping m = First(graphs);
        const double x0 = -m.originX / m.scaleX, x1 = (w - m.originX) / m.scaleX;
        return TrueCurve(w, h, x0, x1, [&](double x) { return ToPane(m, x, f(x)); });
    };
}

Truth RungeKuttaSolution(Rate f, Point p0)
{
    return [=](GraphSet& graphs, int w, int h) {
        const std::vector<Point> points = RungeKutta(f, p0);
        const ViewMapping m = First(graphs);
        return TrueCurve(w, h, 0, double(points.size() - 1), [&](double t) {
            const Point p = points[static_cast<size_t>(std::lround(t))];
            return ToPane(m, p.real(), p.imag());
        }, static_cast<int>(points.size() - 1));
    };
}

// dy/dx = f(x, y): a solution runs at one unit of x a unit of time.
Truth RungeKuttaSolution(double (*f)(double x, double y), double x0, double y0)
{
    return RungeKuttaSolution([=](Point p) { return Point(1, f(p.real(), p.imag())); }, Point(x0, y0));
}

// The circle of the radius about the origin.
Truth Circle(double radius)
{
    return [=](GraphSet& graphs, int w, int h) {
        const ViewMapping m = First(graphs);
        return TrueCurve(w, h, 0, 2 * kPi,
                         [&](double t) { return ToPane(m, radius * std::cos(t), radius * std::sin(t)); });
    };
}

// Dots or straight pieces through the points, in order.
Truth Polyline(std::vector<std::pair<double, double>> points)
{
    return [=](GraphSet& graphs, int w, int h) {
        const ViewMapping m = First(graphs);
        const size_t last = points.size() - 1;
        return TrueCurve(w, h, 0, double(last), [&](double t) {
            const size_t i = std::min(static_cast<size_t>(t), last), j = std::min(i + 1, last);
            const double f = t - i;
            return ToPane(m, points[i].first + f * (points[j].first - points[i].first),
                          points[i].second + f * (points[j].second - points[i].second));
        }, static_cast<int>(std::max<size_t>(last, 1)) * 4000);
    };
}

Truth Dots(std::vector<std::pair<double, double>> points)
{
    return [=](GraphSet& graphs, int w, int h) {
        PixelMask all(w, h);
        for (const auto& p : points)
            all.Add(Polyline({p})(graphs, w, h));
        return all;
    };
}

struct Kind {
    const char* name;
    const char* keys;
    Truth truth;
    int tolerance = 2;                         // the pen's half width and antialiasing
    bool (*ink)(QRgb) = IsInk;                 // which pixels are the graph's
    int rows = 1;                              // graphs made: one a statement, one for a map
};

const Kind kKinds[] = {
    // y = x - 1 + 2 e^-x is the solution through (0, 1).
    {"SlopeThroughAStartPoint", "(dy)/dx{R}=x-y,(x,y)=(0,1)",
     Solution([](double x) { return x - 1 + 2 * std::exp(-x); })},
    {"NonlinearSlopeThroughAStartPoint", "(dy)/dx{R}=y^2{R}-x,(x,y)=(0,0.5)",
     RungeKuttaSolution([](double x, double y) { return y * y - x; }, 0, 0.5)},
    // The flow of (y, -x) from (2, 0) turns on the circle of radius 2.
    {"FlowThroughAStartPoint", "{CS-d}{S-T}t{R}(x,y)=(y,-x),(x,y)=(2,0)", Circle(2)},
    // A complex dz/dt is the flow of its real and imaginary parts: iz turns
    // z about the origin; z^2 - 1 carries i along the upper half of the
    // unit circle, out of 1 and into -1, where the solution ends.
    {"ComplexFlowThroughAStartPoint", "(dz)/dt{R}=iz,(x,y)=(2,0)", Circle(2)},
    {"NonlinearComplexFlow", "(dz)/dt{R}=z^2{R}-1,(x,y)=(0,1)",
     RungeKuttaSolution([](Point z) { return z * z - 1.0; }, Point(0, 1))},
    // d/dx takes the defined parameter for a constant: the line y = 4x, in
    // red (the pane also marks the value of a on the axis).
    {"DerivativeOfADefinedParameter", "a=2{C-RET}y={CS-d}ax^2",
     Solution([](double x) { return 4 * x; }), 2, IsRed},
    // Its head is a triangle five pixels wide.
    {"Arrow", "(1,1),(4,2)", Polyline({{1, 1}, {4, 2}}), 3},
    // Columns named a and b, typed down the columns; each row a dot six
    // pixels across, all well inside the view that the table leaves.
    {"DataFromATable", "(a,b){CS-t}a\n1\n2\n3\n-1>b\n1\n1.5\n0.5\n-0.5|",
     Dots({{1, 1}, {2, 1.5}, {3, 0.5}, {-1, -0.5}}), 4},
    // Columns named x and y, typed row by row.
    {"DataFromXYColumns", "(x,y){CS-t}x>y\t1\t1\t2\t1.5\t3\t0.5\t-1\t-0.5|",
     Dots({{1, 1}, {2, 1.5}, {3, 0.5}, {-1, -0.5}}), 4},
    // z' = z^2 carries the first view's picture into the second: a pixel w
    // there is shaded when its square root in the right half plane lies in
    // the disc |z - 1| < 1 (the other root never does), a cardioid.
    {"ComplexMap", "z'=z^2{C-RET}(x-1)^2{R}+y^2{R}<1",
     [](GraphSet& graphs, int w, int h) {
         PixelMask all = InView(First(graphs), TrueRegion(First(graphs), w, h, [](double x, double y) {
                                    return (x - 1) * (x - 1) + y * y < 1;
                                }));
         const ViewMapping image = StoredViewMapping(*graphs.views2D[1]);
         all.Add(InView(image, TrueRegion(image, w, h, [](double x, double y) {
                             return std::abs(std::sqrt(std::complex<double>(x, y)) - 1.0) < 1;
                         })));
         return all;
     },
     2, IsRed, 2},
    // The same map over a disc off the real axis: its image lies above the
    // axis and below it unevenly, so that a map taken through the
    // conjugate shows.
    {"ComplexMapOffTheAxis", "z'=z^2{C-RET}(x-1)^2{R}+(y-0.5)^2{R}<0.6",
     [](GraphSet& graphs, int w, int h) {
         PixelMask all = InView(First(graphs), TrueRegion(First(graphs), w, h, [](double x, double y) {
                                    return (x - 1) * (x - 1) + (y - 0.5) * (y - 0.5) < 0.6;
                                }));
         const ViewMapping image = StoredViewMapping(*graphs.views2D[1]);
         // The disc lies in the right half plane: of the two square roots
         // only the principal one can fall in it.
         all.Add(InView(image, TrueRegion(image, w, h, [](double x, double y) {
                             return std::norm(std::sqrt(std::complex<double>(x, y)) - std::complex<double>(1, 0.5)) <
                                    0.6;
                         })));
         return all;
     },
     2, IsRed, 2},
};

class MoreKinds : public testing::TestWithParam<Kind> {};

TEST_P(MoreKinds, TheTypedGraphIsDrawnWhereTheTestPutsIt)
{
    const Kind& kind = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString::fromUtf8(kind.keys));
    ASSERT_TRUE(window.Draw(kind.rows));
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("kinds-%1").arg(kind.name));
    GraphSet* graphs = Graphs(window);
    ASSERT_NE(graphs, nullptr);
    ASSERT_NE(graphs->views2D[0], nullptr);
    const PixelMask truth = kind.truth(*graphs, pane.width(), pane.height());
    const PixelDifference d = ComparePane(pane, truth, kind.tolerance, kind.ink);
    MainWindowDriver::Keep(DifferencePicture(pane, truth, kind.tolerance, kind.ink),
                           QStringLiteral("kinds-%1-diff").arg(kind.name));
    std::printf("%s: %d true pixels, %d drawn, %d missing, %d spurious\n", kind.name, d.reference, d.drawn,
                d.missing, d.spurious);
    EXPECT_GT(d.reference, 0);
    EXPECT_LE(d.missing, d.reference / 200) << d;
    EXPECT_LE(d.spurious, d.drawn / 200) << d;
    EXPECT_TRUE(window.messages.empty());
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after the graph was drawn";
}

INSTANTIATE_TEST_SUITE_P(Kinds, MoreKinds, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// Without a start point a slope equation, or a system such as a complex
// dz/dt, fills the view with solution curves: wherever a stretch of curve
// stands alone, it runs along the field's direction at that place (either
// way: a stroke shows no direction); and every quarter of the view has some.
struct DirectionField {
    const char* name;
    const char* keys;
    // The field's vector at (x, y), which sets the curve's direction there.
    void (*vector)(double x, double y, double* dx, double* dy);
};

const DirectionField kDirectionFields[] = {
    {"Slope", "(dy)/dx{R}=x-y",
     [](double x, double y, double* dx, double* dy) {
         *dx = 1;
         *dy = x - y;
     }},
    {"ComplexRate", "(dz)/dt{R}=z^2{R}-1",
     [](double x, double y, double* dx, double* dy) {
         const Point f = Point(x, y) * Point(x, y) - 1.0;
         *dx = f.real();
         *dy = f.imag();
     }},
};

class DirectionFields : public testing::TestWithParam<DirectionField> {};

TEST_P(DirectionFields, EveryStrokeRunsAlongTheFieldWhereItIs)
{
    const DirectionField& field = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString::fromUtf8(field.keys));
    ASSERT_TRUE(window.Draw());
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("kinds-strokes-%1").arg(field.name));
    const ViewMapping m = StoredViewMapping(*window.View2D());
    const int w = pane.width(), h = pane.height();
    constexpr int kRadius = 5;
    int checked = 0, wrong = 0, quarters[4] = {};
    for (int y = kRadius; y < h - kRadius; ++y)
        for (int x = kRadius; x < w - kRadius; ++x) {
            if (!IsInk(pane.pixel(x, y)))
                continue;
            ++quarters[(x < w / 2 ? 0 : 1) + (y < h / 2 ? 0 : 2)];
            // The curve's direction here: the long axis of the ink around.
            double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
            for (int dy = -kRadius; dy <= kRadius; ++dy)
                for (int dx = -kRadius; dx <= kRadius; ++dx)
                    if (dx * dx + dy * dy <= kRadius * kRadius && IsInk(pane.pixel(x + dx, y + dy))) {
                        ++n;
                        sx += dx;
                        sy += dy;
                        sxx += dx * dx;
                        sxy += dx * dy;
                        syy += dy * dy;
                    }
            sxx = sxx / n - (sx / n) * (sx / n);
            syy = syy / n - (sy / n) * (sy / n);
            sxy = sxy / n - (sx / n) * (sy / n);
            const double spread = std::sqrt((sxx - syy) * (sxx - syy) + 4 * sxy * sxy);
            const double wide = (sxx + syy + spread) / 2, narrow = (sxx + syy - spread) / 2;
            // Curves that meet or cross, or a stub at a curve's end.
            if (n < 8 || narrow > 1 || wide < 4)
                continue;
            ++checked;
            const double seen = 0.5 * std::atan2(2 * sxy, sxx - syy);
            double fx, fy;
            field.vector((x + 0.5 - m.originX) / m.scaleX, (y + 0.5 - m.originY) / m.scaleY, &fx, &fy);
            const double along = std::atan2(m.scaleY * fy, m.scaleX * fx);
            const double off = std::abs(std::remainder(seen - along, kPi));
            wrong += off > 10 * kPi / 180;
        }
    std::printf("%s: %d places checked, %d off the field; ink by quarter %d %d %d %d\n", field.name, checked, wrong,
                quarters[0], quarters[1], quarters[2], quarters[3]);
    EXPECT_GT(checked, 1000);
    EXPECT_LE(wrong, checked / 50);
    for (const int ink : quarters)
        EXPECT_GT(ink, 100) << "a quarter of the view has no curves";
    EXPECT_TRUE(window.messages.empty());
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after the field was drawn";
}

INSTANTIATE_TEST_SUITE_P(Kinds, DirectionFields, testing::ValuesIn(kDirectionFields),
                         [](const testing::TestParamInfo<DirectionField>& info) { return std::string(info.param.name); });

// One arrow as the picture shows it: where it starts, which way it points
// (the head's mass lies at its end) and how long it is, in pane pixels.
struct SeenArrow {
    double tailX, tailY, dirX, dirY, length;
};

// Every arrow that stands alone: its own patch of ink, thin, long enough to
// have a direction, clear of the pane's edges and of the axes and their
// labels, which are drawn over it.
std::vector<SeenArrow> ArrowsIn(const QImage& pane, const ViewMapping& m)
{
    // The line's colour, purple, even where antialiasing pales the thin
    // shaft (the graph paper is cyan, the axes grey).
    auto isInk = [&](int x, int y) {
        const QRgb p = pane.pixel(x, y);
        return qGreen(p) + 40 < std::min(qRed(p), qBlue(p));
    };
    const int w = pane.width(), h = pane.height();
    std::vector<int> label(size_t(w) * h, 0);
    std::vector<SeenArrow> arrows;
    int next = 0;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (label[size_t(y0) * w + x0] || !isInk(x0, y0))
                continue;
            std::vector<QPoint> patch{{x0, y0}};
            label[size_t(y0) * w + x0] = ++next;
            for (size_t i = 0; i < patch.size(); ++i)
                // A step of the thin shaft can leave a gap of a pixel.
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int x = patch[i].x() + dx, y = patch[i].y() + dy;
                        if (x >= 0 && y >= 0 && x < w && y < h && !label[size_t(y) * w + x] && isInk(x, y)) {
                            label[size_t(y) * w + x] = next;
                            patch.emplace_back(x, y);
                        }
                    }
            double cx = 0, cy = 0;
            int left = w, right = 0, top = h, bottom = 0;
            for (const QPoint& p : patch) {
                cx += p.x() + 0.5;
                cy += p.y() + 0.5;
                left = std::min(left, p.x());
                right = std::max(right, p.x());
                top = std::min(top, p.y());
                bottom = std::max(bottom, p.y());
            }
            cx /= patch.size();
            cy /= patch.size();
            constexpr int kAxisMargin = 24;
            if (patch.size() < 12 || left < 3 || top < 3 || right > w - 4 || bottom > h - 4 ||
                (left - kAxisMargin < m.originX && m.originX < right + kAxisMargin) ||
                (top - kAxisMargin < m.originY && m.originY < bottom + kAxisMargin))
                continue;
            double sxx = 0, sxy = 0, syy = 0;
            for (const QPoint& p : patch) {
                const double dx = p.x() + 0.5 - cx, dy = p.y() + 0.5 - cy;
                sxx += dx * dx;
                sxy += dx * dy;
                syy += dy * dy;
            }
            const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
            const double ux = std::cos(angle), uy = std::sin(angle);
            double low = 0, high = 0, across = 0;
            for (const QPoint& p : patch) {
                const double dx = p.x() + 0.5 - cx, dy = p.y() + 0.5 - cy;
                const double along = dx * ux + dy * uy;
                low = std::min(low, along);
                high = std::max(high, along);
                across += std::pow(-dx * uy + dy * ux, 2);
            }
            // Two arrows run together, or a blot: no single direction.
            if (std::sqrt(across / patch.size()) > 2.5 || high - low < 10)
                continue;
            // The head, a triangle as wide as it is long, holds more ink
            // than the same length of shaft at the other end.
            int nearLow = 0, nearHigh = 0;
            for (const QPoint& p : patch) {
                const double along = (p.x() + 0.5 - cx) * ux + (p.y() + 0.5 - cy) * uy;
                nearLow += along < low + 5;
                nearHigh += along > high - 5;
            }
            if (nearLow == nearHigh)
                continue;
            const bool headAtHigh = nearHigh > nearLow;
            const double s = headAtHigh ? 1 : -1, tail = headAtHigh ? low : high;
            arrows.push_back({cx + tail * ux, cy + tail * uy, s * ux, s * uy, high - low});
        }
    return arrows;
}

struct Field {
    const char* name;
    const char* keys;
    double (*u)(double x, double y);
    double (*v)(double x, double y);
};

const Field kFields[] = {
    {"Rotation", "(dx,dy)=(y,-x)", [](double, double y) { return y; }, [](double x, double) { return -x; }},
    {"Waves", "(dx,dy)=(1,sinx)", [](double, double) { return 1.0; }, [](double x, double) { return std::sin(x); }},
};

class VectorFields : public testing::TestWithParam<Field> {};

TEST_P(VectorFields, EachArrowPointsAlongTheFieldWhereItStarts)
{
    const Field& field = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString::fromUtf8(field.keys));
    ASSERT_TRUE(window.Draw());
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("kinds-field-%1").arg(field.name));
    const ViewMapping m = StoredViewMapping(*window.View2D());
    const std::vector<SeenArrow> arrows = ArrowsIn(pane, m);
    int wrong = 0;
    std::vector<double> perUnit;  // pixels of arrow per unit of the field's size
    for (const SeenArrow& a : arrows) {
        const double x = (a.tailX - m.originX) / m.scaleX, y = (a.tailY - m.originY) / m.scaleY;
        const double ex = m.scaleX * field.u(x, y), ey = m.scaleY * field.v(x, y);
        perUnit.push_back(a.length / std::hypot(ex, ey));
        const double off = std::abs(std::remainder(std::atan2(a.dirY, a.dirX) - std::atan2(ey, ex), 2 * kPi));
        // A drawn line of length l is off its true angle by up to about
        // atan(1.5 / l) from the pixel grid alone.
        const double allowed = std::max(8 * kPi / 180, std::atan(3 / a.length));
        if (off > allowed && ++wrong <= 5)
            ADD_FAILURE() << "the arrow at (" << a.tailX << ", " << a.tailY << ") points " << off * 180 / kPi
                          << " degrees off the field (" << field.u(x, y) << ", " << field.v(x, y) << ")";
    }
    // Lengths in proportion to the field's size, but for a pixel or two.
    std::sort(perUnit.begin(), perUnit.end());
    const double low = perUnit.empty() ? 0 : perUnit.front(), high = perUnit.empty() ? 0 : perUnit.back();
    std::printf("%s: %zu arrows checked, %d wrong, %.3g to %.3g pixels per unit\n", field.name, arrows.size(), wrong,
                low, high);
    EXPECT_GE(arrows.size(), 15u) << "too few arrows stand alone to be read";
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(high, 1.3 * low) << "arrow lengths are not in proportion to the field";
    EXPECT_TRUE(window.messages.empty());
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after the field was drawn";
}

INSTANTIATE_TEST_SUITE_P(Kinds, VectorFields, testing::ValuesIn(kFields),
                         [](const testing::TestParamInfo<Field>& info) { return std::string(info.param.name); });

// The flow of (-y, x, 1/5) from (1, 0, 0) is the helix (cos t, sin t, t/5),
// followed forward only, for 2,000 steps each 1/200 of the box's widest
// side long (the line may leave the box shown: it stops only three box
// widths out).
TEST(SpaceFlow, TheFlowFromAStartPointIsTheProjectedHelix)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("{CS-d}{S-T}t{R}(x,y,z)=(-y,x,0.2),(x,y,z)=(1,0,0)"));
    window.Type("{RET}");
    ASSERT_TRUE(window.StopTheSpin());
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("kinds-SpaceFlow"));
    const A3DGraphView* view = Graphs(window)->views3D[0];
    ASSERT_NE(view, nullptr);
    // The stopped view stands at the start, its box [-2, 2] on every axis.
    const SpaceView start = StartingSpaceView();
    const SpaceCamera camera = CameraOf(start, pane.width(), pane.height());
    const double step = 0.005 * (start.box[0][1] - start.box[0][0]);
    const double end = 2000 * step / std::sqrt(1 + 0.2 * 0.2);
    const PixelMask truth = TrueCurve(pane.width(), pane.height(), 0, end, [&](double t) {
        return ProjectThrough(camera, std::cos(t), std::sin(t), t / 5);
    });
    const PixelDifference d = ComparePane(pane, truth, 2, IsPurple);
    MainWindowDriver::Keep(DifferencePicture(pane, truth, 2, IsPurple), QStringLiteral("kinds-SpaceFlow-diff"));
    std::printf("SpaceFlow: %d true pixels, %d drawn, %d missing, %d spurious\n", d.reference, d.drawn, d.missing,
                d.spurious);
    EXPECT_LE(d.missing, d.reference / 100) << d;
    EXPECT_LE(d.spurious, d.drawn / 100) << d;
    EXPECT_TRUE(window.messages.empty());
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after the flow was drawn";
}

// A field in space drawn as arrows on a lattice filling the box: n points
// along each side (a condition keeps some), each arrow from its point along
// the field, all scaled so that the longest spans half the lattice spacing.
// Line arrows, their narrow heads within three pixels of the shaft.
struct SpaceField {
    const char* name;
    const char* keys;
    void (*field)(double x, double y, double z, double out[3]);
    bool topLayer;  // the condition z > 1.8 keeps the top layer only
};

void Rising(double, double, double, double out[3])
{
    out[0] = out[1] = 0;
    out[2] = 1;
}

void Turning(double x, double y, double, double out[3])
{
    out[0] = -y;
    out[1] = x;
    out[2] = 0;
}

const SpaceField kSpaceFields[] = {
    // One layer, its arrows apart: each head can be told from its base.
    {"Rising", "(dx,dy,dz)=(0,0,1),z>1.8", Rising, true},
    {"Turning", "(dx,dy,dz)=(-y,x,0),z>1.8", Turning, true},
    {"TurningEverywhere", "(dx,dy,dz)=(-y,x,0)", Turning, false},
};

// An arrow as the pane shows it.
struct SeenArrow3D {
    PanePoint base, tip;
};

// Calls visit(x, y, along) for every pixel within reach of the shaft,
// along its fraction of the way from base to tip (clamped to [0, 1]).
void AroundShaft(const SeenArrow3D& a, int width, int height, int reach,
                 const std::function<void(int x, int y, double along)>& visit)
{
    const double dx = a.tip.x - a.base.x, dy = a.tip.y - a.base.y, length = std::hypot(dx, dy);
    const int left = static_cast<int>(std::floor(std::min(a.base.x, a.tip.x))) - reach;
    const int right = static_cast<int>(std::ceil(std::max(a.base.x, a.tip.x))) + reach;
    const int top = static_cast<int>(std::floor(std::min(a.base.y, a.tip.y))) - reach;
    const int bottom = static_cast<int>(std::ceil(std::max(a.base.y, a.tip.y))) + reach;
    for (int y = std::max(top, 0); y <= std::min(bottom, height - 1); ++y)
        for (int x = std::max(left, 0); x <= std::min(right, width - 1); ++x) {
            const double px = x + 0.5 - a.base.x, py = y + 0.5 - a.base.y;
            const double along = length > 0 ? (px * dx + py * dy) / (length * length) : 0;
            const double nearest = std::clamp(along, 0.0, 1.0);
            if (std::hypot(px - nearest * dx, py - nearest * dy) <= reach)
                visit(x, y, nearest);
        }
}

// The line's purple, paled by antialiasing and fading to grey towards the
// far side of the box: never the green axes, the cyan paper or the walls,
// whose greys are paler than any the fading reaches.
bool IsArrowInk(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    const bool grey = std::abs(r - g) < 8 && std::abs(b - g) < 8;
    return std::min(r, b) - g > 8 || (grey && qGray(pixel) < 200);
}

// The purple of the line, in amounts: antialiased edges count less.
int PurpleAmount(QRgb pixel)
{
    return std::max(0, std::min(qRed(pixel), qBlue(pixel)) - qGreen(pixel));
}

class SpaceFields : public testing::TestWithParam<SpaceField> {};

TEST_P(SpaceFields, EachArrowRunsFromItsLatticePointAlongTheField)
{
    const SpaceField& field = GetParam();
    MainWindowDriver window;
    // A large pane, for arrows long enough to show their heads.
    ASSERT_TRUE(window.Start(QString(), 1280, 1024));
    window.TypeEquation(QString::fromUtf8(field.keys));
    window.Type("{RET}");
    ASSERT_TRUE(window.StopTheSpin());
    const QImage pane = window.GraphPane();
    const int w = pane.width(), h = pane.height();
    MainWindowDriver::Keep(pane, QStringLiteral("kinds-space-field-%1").arg(field.name));
    const A3DGraphView* view = Graphs(window)->views3D[0];
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->graphs.count, 1);
    // The lattice's size follows the line's resolution.
    const auto* lattice = dynamic_cast<const AStartOnLattice*>(view->graphs[0]);
    ASSERT_NE(lattice, nullptr);
    const int n = lattice->Count();
    ASSERT_GE(n, 4);
    const SpaceView start = StartingSpaceView();
    const SpaceCamera camera = CameraOf(start, w, h);
    const double low[3] = {start.box[0][0], start.box[1][0], start.box[2][0]};
    const double high[3] = {start.box[0][1], start.box[1][1], start.box[2][1]};
    std::vector<std::array<double, 6>> arrows;  // base, then the field there
    double longest = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                std::array<double, 6> a{};
                const int at[3] = {i, j, k};
                for (int c = 0; c < 3; ++c)
                    a[c] = low[c] + at[c] * (high[c] - low[c]) / (n - 1);
                if (field.topLayer && a[2] <= 1.8)
                    continue;
                field.field(a[0], a[1], a[2], &a[3]);
                longest = std::max(longest, std::hypot(a[3], a[4], a[5]));
                arrows.push_back(a);
            }
    const double spacing = std::min({high[0] - low[0], high[1] - low[1], high[2] - low[2]}) / (n - 1);
    const double scale = spacing / 2 / longest;
    std::vector<SeenArrow3D> seen;
    PixelMask truth(w, h);
    for (const auto& a : arrows) {
        if (std::hypot(a[3], a[4], a[5]) == 0)
            continue;  // no direction, no arrow
        const SeenArrow3D s{ProjectThrough(camera, a[0], a[1], a[2]),
                            ProjectThrough(camera, a[0] + scale * a[3], a[1] + scale * a[4], a[2] + scale * a[5])};
        seen.push_back(s);
        truth.Add(TrueCurve(w, h, 0, 1, [&](double t) {
                return PanePoint{s.base.x + t * (s.tip.x - s.base.x), s.base.y + t * (s.tip.y - s.base.y)};
            }, 1));
    }
    const PixelDifference d = ComparePane(pane, truth, 3, IsArrowInk);
    MainWindowDriver::Keep(DifferencePicture(pane, truth, 3, IsArrowInk),
                           QStringLiteral("kinds-space-field-%1-diff").arg(field.name));
    std::printf("%s: %zu arrows on a lattice of %d, %d true pixels, %d drawn, %d missing, %d spurious\n", field.name,
                seen.size(), n, d.reference, d.drawn, d.missing, d.spurious);
    EXPECT_LE(d.missing, d.reference / 100) << d;
    EXPECT_LE(d.spurious, d.drawn / 100) << d;

    // The head: of an arrow clear of the others by five pixels, more ink
    // along the half of the shaft at the tip than along the half at the base.
    if (field.topLayer) {
        std::vector<int> owner(size_t(w) * h, 0);
        for (size_t i = 0; i < seen.size(); ++i)
            AroundShaft(seen[i], w, h, 5, [&](int x, int y, double) {
                int& o = owner[size_t(y) * w + x];
                o = o == 0 ? int(i) + 1 : -1;
            });
        int clear = 0, headAtTip = 0;
        for (size_t i = 0; i < seen.size(); ++i) {
            const SeenArrow3D& s = seen[i];
            bool alone = std::hypot(s.tip.x - s.base.x, s.tip.y - s.base.y) >= 8;
            AroundShaft(s, w, h, 5, [&](int x, int y, double) { alone = alone && owner[size_t(y) * w + x] == int(i) + 1; });
            if (!alone)
                continue;
            int atTip = 0, atBase = 0;
            AroundShaft(s, w, h, 3, [&](int x, int y, double along) {
                (along > 0.5 ? atTip : atBase) += PurpleAmount(pane.pixel(x, y));
            });
            ++clear;
            headAtTip += atTip > atBase;
        }
        std::printf("%s: %d arrows clear, %d with the head at the tip\n", field.name, clear, headAtTip);
        EXPECT_GE(clear, 20) << "too few arrows stand clear to be read";
        EXPECT_GE(headAtTip, clear * 9 / 10);
    }
    EXPECT_TRUE(window.messages.empty());
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after the field was drawn";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpaceFields, testing::ValuesIn(kSpaceFields),
                         [](const testing::TestParamInfo<SpaceField>& info) { return std::string(info.param.name); });

// A surface (s, t) -> point over the unit square, in a new view: its box
// [-2, 2] on every axis, u and v from 0 to 1.
using Surface4D = void (*)(double s, double t, double point[4]);

struct FourDSurface {
    const char* name;
    const char* keys;
    Surface4D surface;
};

const FourDSurface kFourD[] = {
    // z = x + iy over the box's x and y; w = z^2 not cut to the box.
    {"ComplexSquare", "w=z^2",
     [](double s, double t, double p[4]) {
         p[0] = 4 * s - 2;
         p[1] = 4 * t - 2;
         p[2] = p[0] * p[0] - p[1] * p[1];
         p[3] = 2 * p[0] * p[1];
     }},
    // u and v over the view's ranges, 0 to 1 at first.
    {"ParametricSurface", "(x,y,u,v)=(2u,2v,u^2{R}-v^2{R},2uv)",
     [](double s, double t, double p[4]) {
         const double u = s, v = t;
         p[0] = 2 * u;
         p[1] = 2 * v;
         p[2] = u * u - v * v;
         p[3] = 2 * u * v;
     }},
};

class FourDSurfaces : public testing::TestWithParam<FourDSurface> {};

// A surface in four dimensions, projected to the pane through the view's
// rotation and camera: it fills its true silhouette.
TEST_P(FourDSurfaces, TheSurfaceFillsItsProjectedSilhouette)
{
    const FourDSurface& surface = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString::fromUtf8(surface.keys));
    ASSERT_TRUE(window.Draw());
    GraphSet* graphs = Graphs(window);
    ASSERT_NE(graphs, nullptr);
    if (graphs->IsSpinning()) {
        ASSERT_TRUE(window.StopTheSpin());
    }
    ASSERT_TRUE(graphs->Shows4DView());
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("kinds-4D-%1").arg(surface.name));
    // Projected through the rotation a new view starts at, as worked out
    // here, into the view's rectangle.
    const ShortRect& r = graphs->view4D->rect;
    const PixelMask truth =
        Silhouette4D(StartingFourView(), {r.left, r.top, r.right, r.bottom}, pane.width(), pane.height(), surface.surface);
    const PixelDifference d = ComparePane(pane, truth, 2, IsPurple);
    MainWindowDriver::Keep(DifferencePicture(pane, truth, 2, IsPurple), QStringLiteral("kinds-4D-%1-diff").arg(surface.name));
    std::printf("%s: %d true pixels, %d drawn, %d missing, %d spurious\n", surface.name, d.reference, d.drawn,
                d.missing, d.spurious);
    EXPECT_GT(d.reference, 500);
    // The grey grid in front of the surface hides some of it.
    EXPECT_LE(d.missing, d.reference / 50) << d;
    EXPECT_LE(d.spurious, d.drawn / 200) << d;
    EXPECT_TRUE(window.messages.empty());
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after the surface was drawn";
}

INSTANTIATE_TEST_SUITE_P(Kinds, FourDSurfaces, testing::ValuesIn(kFourD),
                         [](const testing::TestParamInfo<FourDSurface>& info) { return std::string(info.param.name); });

}  // namespace more_kinds_acceptance
