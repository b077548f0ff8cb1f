// Surfaces as a person makes them: the equation typed, Return, a click on
// the spinning surface to stop it, and the pane compared with the surface's
// silhouette, projected here from dense samples through the view's camera
// (the eye 50 units out along the rotated x axis, looking at the centre of
// the box, which is shown as [-2, 2] on every axis, with a field of view of
// 10 degrees across the pane's smaller side at the starting zoom).
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/TestFiles.h"

#include "app/C4DControls.h"
#include "app/CGraphView.h"
#include "document/DocState.h"
#include "graphmodel/A3DGraphView.h"
#include "graphmodel/A4DGraphView.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/GraphSet.h"
#include "graphs3d/AGridSurface.h"
#include "graphs3d/ASpaceCurve.h"
#include "graphs3d/AnImplicitSurface.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

constexpr double kPi = 3.141592653589793;

struct SurfaceKind {
    const char* name;
    const char* keys;
    SpaceSurface surface;
};

const SurfaceKind kSurfaces[] = {
    // An egg off the centre, narrow across y: any turn of the view, about
    // any axis, moves its outline.
    {"OffCentreEllipsoid", "(x-1)^2{R}+4y^2{R}+(z-0.5)^2{R}=1",
     [](double u, double v, double* x, double* y, double* z) {
         const double theta = 2 * kPi * u, phi = kPi * v;
         *x = 1 + std::sin(phi) * std::cos(theta);
         *y = 0.5 * std::sin(phi) * std::sin(theta);
         *z = 0.5 + std::cos(phi);
         return true;
     }},
    // Over the box's x and y, its heights not cut to the box.
    {"Saddle", "z=xy",
     [](double u, double v, double* x, double* y, double* z) {
         *x = 4 * u - 2;
         *y = 4 * v - 2;
         *z = *x * *y;
         return true;
     }},
    // u and v run over the view's ranges, 0 to 1 at first.
    {"ParametricSurface", "{C-3}2u{T}2v{T}uv",
     [](double u, double v, double* x, double* y, double* z) {
         *x = 2 * u;
         *y = 2 * v;
         *z = u * v;
         return true;
     }},
    // y = x^2 turned about the x axis, over the box's x.
    {"SurfaceOfRevolution", "Rotate(x^2{R},y=0)",
     [](double u, double v, double* x, double* y, double* z) {
         *x = 4 * u - 2;
         *y = *x * *x * std::cos(2 * kPi * v);
         *z = *x * *x * std::sin(2 * kPi * v);
         return true;
     }},
    // Cylindrical coordinates, r = f(theta, z): theta over the view's
    // range, 0 to 2 pi, z over the box; wider on one side (y > 0) and at
    // the top, so that a turn or a flip of either moves the outline.
    {"CylindricalRadius", "r=1+0.5sinθ+0.25z",
     [](double u, double v, double* x, double* y, double* z) {
         const double theta = 2 * kPi * u, r = 1 + 0.5 * std::sin(theta) + 0.25 * (4 * v - 2);
         *x = r * std::cos(theta);
         *y = r * std::sin(theta);
         *z = 4 * v - 2;
         return true;
     }},
    // z = f(r, theta): r over the view's R range, 0 to 2, theta 0 to 2 pi.
    {"CylindricalHeight", "z=sinθ+0.5r",
     [](double u, double v, double* x, double* y, double* z) {
         const double r = 2 * u, theta = 2 * kPi * v;
         *x = r * std::cos(theta);
         *y = r * std::sin(theta);
         *z = std::sin(theta) + 0.5 * r;
         return true;
     }},
    // Spherical coordinates, r = f(theta, phi), phi from the z axis down
    // over 0 to pi: an egg with its broad end up.
    {"SphericalRadius", "r=1.5+0.5cosphi",
     [](double u, double v, double* x, double* y, double* z) {
         const double theta = 2 * kPi * u, phi = kPi * v, r = 1.5 + 0.5 * std::cos(phi);
         *x = r * std::sin(phi) * std::cos(theta);
         *y = r * std::sin(phi) * std::sin(theta);
         *z = r * std::cos(phi);
         return true;
     }},
    // A curve: t over the view's range, 0 to 1; its pen three pixels wide.
    {"SpaceCurve", "{C-3}2cos3t{T}2sin3t{T}2t",
     [](double u, double v, double* x, double* y, double* z) {
         *x = 2 * std::cos(3 * u);
         *y = 2 * std::sin(3 * u);
         *z = 2 * u;
         return v == 0;
     }},
};

class Graphs3D : public testing::TestWithParam<SurfaceKind> {};

TEST_P(Graphs3D, TheStoppedSurfaceFillsItsProjectedSilhouette)
{
    const SurfaceKind& kind = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString::fromUtf8(kind.keys));
    window.Type("{RET}");
    auto* graphs = static_cast<GraphSet*>(window.Doc()->Graphs);
    ASSERT_NE(graphs, nullptr);
    ASSERT_TRUE(window.StopTheSpin());
    const QImage shown = window.GraphPane();
    MainWindowDriver::Keep(shown, QStringLiteral("3d-%1").arg(kind.name));
    // The camera the test works out, not the view's own: a view that
    // starts wrong draws wrong.
    const SpaceCamera camera = CameraOf(StartingSpaceView(), shown.width(), shown.height());
    const PixelMask truth = Silhouette(camera, shown.width(), shown.height(), kind.surface);
    const PixelDifference d = ComparePane(shown, truth, 2, IsPurple);
    std::printf("%s: %d true pixels, %d drawn, %d missing, %d spurious\n", kind.name, d.reference, d.drawn, d.missing,
                d.spurious);
    // Lit from the front, a surface's darkest folds can be too dark to tell
    // from black: those count as missing, so a few are allowed, though
    // fewer than a grid step cut off an edge leaves out.
    EXPECT_LE(d.missing, d.reference / 500 + 5) << d;
    EXPECT_LE(d.spurious, d.drawn / 200) << d;
    EXPECT_TRUE(window.messages.empty());
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after the surface stopped";
}

INSTANTIATE_TEST_SUITE_P(Kinds, Graphs3D, testing::ValuesIn(kSurfaces),
                         [](const testing::TestParamInfo<SurfaceKind>& info) { return std::string(info.param.name); });

// A new view in space starts where the program is meant to start it: the
// box, the zoom and the eye's height above the xy plane (the spin turns
// only about z, so the rotation's z row stays while it turns). A new 4D
// view does not spin: all of its rotation is checked.
TEST(SpaceViews, NewViewsStartAtTheirStartingViews)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("z=xy"));
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    auto* graphs = static_cast<GraphSet*>(window.Doc()->Graphs);
    const A3DGraphView* view = graphs->views3D[0];
    ASSERT_NE(view, nullptr);
    const SpaceView start = StartingSpaceView();
    const double box[3][2] = {{view->xMin, view->xMax}, {view->yMin, view->yMax}, {view->zMin, view->zMax}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(view->rotation[2][i], start.rotation[2][i], 1e-9) << "column " << i;
        EXPECT_EQ(box[i][0], start.box[i][0]);
        EXPECT_EQ(box[i][1], start.box[i][1]);
    }
    EXPECT_NEAR(view->zoom, start.zoom, 1e-12);
    // And the turn about z: once it has turned, the program's own reset
    // (Reset Graph) puts back the whole starting rotation, seen before the
    // next frame turns it on.
    ASSERT_TRUE(window.RunUntil([&] { return graphs->IsSpinning(); }, 30));
    graphs->Zoom(6, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(view->rotation[i][j], start.rotation[i][j], 1e-9) << i << ", " << j;
    ASSERT_TRUE(window.WaitForGraphs());

    window.Stop();
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("(x,y,u,v)=(cos t,sin t,cos 2t,sin 2t)"));
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    const A4DGraphView* view4 = static_cast<GraphSet*>(window.Doc()->Graphs)->view4D;
    ASSERT_NE(view4, nullptr);
    const FourView start4 = StartingFourView();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(view4->rotation[i][j], start4.rotation[i][j], 1e-9) << i << ", " << j;
    EXPECT_NEAR(view4->zoom, start4.zoom, 1e-12);
    EXPECT_EQ(view4->xMin, -2);
    EXPECT_EQ(view4->wMax, 2);
}

// A surface whose condition after the comma fails, or that the proof can
// neither prove nor refute (sinh(asinh(2)) >= 2), draws nothing, through the
// processor and the system's OpenGL alike, and its line says why.
TEST(SpaceViews, ASurfaceOnAConditionThatFailsOrIsOpenDrawsNothing)
{
    const struct {
        const char* keys;
        int32_t status;
    } cases[] = {
        {"z=xy,sin(π{R}>0", MessageUndefinedInDomain},
        {"z=xy,sinh(asinh(2{R}{R}≥2", MessageConditionUndecided},
        // Open at every point: sinh(asinh x) and x are equal.
        {"z=xy,sinh(asinh(x{R}{R}≥x", MessageConditionUndecided},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        MainWindowDriver window;
        ASSERT_TRUE(window.Start());
        window.TypeEquation(QString::fromUtf8(c.keys));
        window.Type("{RET}");
        ASSERT_TRUE(window.WaitForGraphs());
        EXPECT_TRUE(window.RunUntil([&] { return window.Doc()->Lines[0].status == c.status; }))
            << window.Doc()->Lines[0].status;
        const QImage shown = window.GraphPane();
        MainWindowDriver::Keep(shown, QStringLiteral("3d-condition-%1").arg(c.status));
        EXPECT_EQ(CountInk(shown, IsPurple), 0);
    }
}

// Where a condition of x holds, by the mathematics: everywhere, on x > 0
// (either way at x = 0), or nowhere.
enum class Holds { Everywhere, WhereXIsPositive, Nowhere };

bool HoldsAt(Holds where, double x)
{
    return where == Holds::Everywhere || (where == Holds::WhereXIsPositive && x > 0);
}

// A point a graph has drawn or left out where the condition failed.
struct SpacePointShown {
    double x;
    bool shown;
};

struct ConditionKind {
    const char* name;
    const char* statement;
    // The points of the graph the test can place itself, shown or not: a
    // grid surface's points from its parameters' grid and x(u, v), a
    // curve's from t, an implicit surface's vertices (all shown).
    std::function<std::vector<SpacePointShown>(const A3DGraphView& view, AGraph* graph)> points;
};

// The grid surface's points: x(u, v) at the grid the view's ranges give,
// or, where shown, the x it is drawn at (a point beside the condition's
// bound is drawn on the bound).
std::vector<SpacePointShown> GridPoints(AGraph* graph, const double* range, double (*x)(double u))
{
    std::vector<SpacePointShown> out;
    auto* surface = dynamic_cast<AGridSurface*>(graph);
    if (!surface)
        return out;
    const int32_t n = surface->GridSize();
    for (int32_t iu = 0; iu < n; ++iu)
        for (int32_t iv = 0; iv < n; ++iv) {
            const int32_t g = iu * n + iv;
            const bool shown = surface->Defined()[g] != 0;
            out.push_back({shown ? surface->Positions()[3 * g * surface->Copies()]
                                 : x(range[0] + iu * ((range[1] - range[0]) / (n - 1))),
                           shown});
        }
    return out;
}

const ConditionKind kConditionKinds[] = {
    {"Surface", "z=x*y/4",
     [](const A3DGraphView& view, AGraph* graph) {
         const double range[2] = {view.xMin, view.xMax};
         return GridPoints(graph, range, [](double u) { return u; });
     }},
    {"ParametricSurface", "vector(x,y,z)=vector(4*u-2,4*v-2,u*v)",
     [](const A3DGraphView& view, AGraph* graph) {
         const double range[2] = {view.uMin, view.uMax};
         return GridPoints(graph, range, [](double u) { return 4 * u - 2; });
     }},
    {"SpaceCurve", "vector(x,y,z)=vector(4*t-2,cos(4*t),t),radius=0.2",
     [](const A3DGraphView& view, AGraph* graph) {
         std::vector<SpacePointShown> out;
         if (auto* curve = dynamic_cast<ASpaceCurve*>(graph)) {
             const int32_t n = curve->SampleCount();
             const double dt = (view.tMax - view.tMin) / (n - 1);
             for (int32_t i = 0; i < n; ++i)
                 out.push_back({4 * (i * dt + view.tMin) - 2, !std::isnan(curve->Points()[3 * i])});
         }
         return out;
     }},
    {"ImplicitSurface", "x^2+y^2+z^2=4",
     [](const A3DGraphView&, AGraph* graph) {
         std::vector<SpacePointShown> out;
         if (auto* surface = dynamic_cast<AnImplicitSurface*>(graph)) {
             for (int32_t p = 0; p < surface->PartCount(); ++p) {
                 const MeshVertexArray& vertices = surface->PublishedVertices(p);
                 const MeshTriangleArray& triangles = surface->PublishedTriangles(p);
                 std::vector<bool> used(vertices.count);
                 for (int32_t t = 0; t < triangles.count; ++t)
                     for (int32_t corner : triangles.At(t)->v)
                         used[corner] = true;
                 for (int32_t i = 0; i < vertices.count; ++i)
                     if (used[i])
                         out.push_back({vertices.At(i)->position[0], true});
             }
         }
         return out;
     }},
};

class SpaceConditions : public testing::TestWithParam<ConditionKind> {};

// A condition of x decided at every point a space graph draws: a point
// is shown where the condition is proven true, and nowhere else. sinh(asinh
// x) >= x holds everywhere, but its sides are equal, which the ball
// arithmetic can neither prove nor refute: nothing is drawn and the line
// says the condition could not be decided. sinh(asinh x) >= min(x, 0) is
// proven where x > 0 and as open where x < 0: drawn on x > 0, and the line
// says it could not be decided at some points. (x + 1)^2 >= x^2 + 2x + 1
// holds exactly and (x + 1)^2 < x^2 + 2x + 1 fails exactly, though the
// doubles of its sides differ here and there: drawn whole, and not at all.
TEST_P(SpaceConditions, APointIsShownWhereTheConditionIsProvenTrue)
{
    const ConditionKind& kind = GetParam();
    // x^2 + y^2 + z^2 = 4 meets 0 < x only in its half, which the plain
    // surface's vertices count.
    const struct {
        const char* name;
        const char* condition;
        Holds where;
        int32_t status;  // -1: the graph's own of an empty picture
    } cases[] = {
        {"OpenEverywhere", "geq(sinh(asinh(x)),x)", Holds::Nowhere, MessageConditionUndecided},
        {"OpenWhereXIsNegative", "geq(sinh(asinh(x)),min(x,0))", Holds::WhereXIsPositive,
         MessageConditionUndecidedInPart},
        {"HoldsExactly", "geq((x+1)^2,x^2+2*x+1)", Holds::Everywhere, MessageNone},
        {"FailsExactly", "(x+1)^2<x^2+2*x+1", Holds::Nowhere, -1},
        {"None", nullptr, Holds::Everywhere, MessageNone},
    };
    // Shown points of the graph without a condition: where each case must
    // show them.
    std::vector<SpacePointShown> plain;
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            if ((pass == 0) != (c.condition == nullptr))
                continue;
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            QTemporaryDir folder;
            MainWindowDriver window;
            const std::string statement = std::string(kind.statement) + (c.condition ? std::string(",") + c.condition : "");
            const QString path = WriteTestFile(folder.path(), "condition.vlf",
                                               QByteArray("Vellumor 4;DrawGraph 1;3D.Speed 0;Expr ") +
                                                   statement.c_str() + ";");
            ASSERT_TRUE(window.Start(path));
            ASSERT_TRUE(window.WaitForGraphs(120));
            DocState* doc = window.Doc();
            ASSERT_TRUE(window.RunUntil([&] { return doc->Lines[0].status != MessageNone || c.status == MessageNone; }));
            window.Pass();
            const int32_t status = doc->Lines[0].status;
            const A3DGraphView* view = static_cast<GraphSet*>(doc->Graphs)->views3D[0];
            ASSERT_NE(view, nullptr);
            ASSERT_EQ(view->graphs.count, 1);
            const std::vector<SpacePointShown> points = kind.points(*view, view->graphs[0]);
            if (!c.condition) {
                plain = points;
                ASSERT_GT(plain.size(), 100u);
                continue;
            }
            // Shown exactly where it holds; x = 0 either way.
            int shownWrongly = 0, shown = 0;
            for (const SpacePointShown& p : points) {
                shown += p.shown;
                shownWrongly += p.shown && !HoldsAt(c.where, p.x) && p.x != 0;
            }
            // The plain graph's points where the condition holds must be
            // shown; those at x = 0 may be.
            int owed = 0, mayBe = 0, missing = 0;
            for (const SpacePointShown& p : plain) {
                owed += p.shown && HoldsAt(c.where, p.x);
                mayBe += p.shown && !HoldsAt(c.where, p.x) && p.x == 0;
            }
            // A grid or a curve tells of each of its points whether it is
            // shown; an implicit surface's vertices are those of the plain
            // one that are shown.
            if (points.size() == plain.size() && kind.name != std::string("ImplicitSurface")) {
                for (size_t i = 0; i < points.size(); ++i)
                    missing += plain[i].shown && HoldsAt(c.where, plain[i].x) && !points[i].shown;
            } else {
                EXPECT_GE(shown, owed);
                EXPECT_LE(shown, owed + mayBe);
            }
            std::printf("%s %s: %zu points, %d shown, %d owed, %d shown wrongly, %d missing\n", kind.name, c.name,
                        points.size(), shown, owed, shownWrongly, missing);
            // The proof decides x = 0 itself: a point there may show.
            const int32_t expected = c.status == MessageConditionUndecided && shown > 0 && mayBe > 0
                                         ? MessageConditionUndecidedInPart
                                         : c.status;
            if (expected >= 0)
                EXPECT_EQ(status, expected);
            else
                EXPECT_TRUE(status != MessageNone && status != MessageConditionUndecided &&
                            status != MessageConditionUndecidedInPart)
                    << status;
            EXPECT_EQ(shownWrongly, 0);
            EXPECT_EQ(missing, 0);
            if (c.where == Holds::Nowhere) {
                const QImage pane = window.GraphPane();
                MainWindowDriver::Keep(pane, QStringLiteral("3d-condition-%1-%2").arg(kind.name, c.name));
                EXPECT_EQ(CountInk(pane, IsPurple), 0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpaceConditions, testing::ValuesIn(kConditionKinds),
                         [](const testing::TestParamInfo<ConditionKind>& info) { return std::string(info.param.name); });

// A condition of the coordinates drawn where the mathematics says it
// holds, by whichever renderer draws the pane: the surface's pixels against
// its silhouette worked out here over the part where the condition holds.
// Two hold everywhere though their sides differ in doubles and in the
// floats of a colour program; the others end at a bound that falls between
// grid points, in x, in theta of a cylindrical surface, in phi of a
// spherical one, in z of an implicit one between its cells' corners, and in
// v of a surface of the 4D view.
struct ConditionPicture {
    const char* name;
    const char* keys;
    // (s, t) over the unit square to the surface where its condition holds
    // (w unused in a space view).
    void (*surface)(double s, double t, double point[4]);
};

// z = x y over the box's x and y.
void WholeSaddle(double s, double t, double p[4])
{
    p[0] = 4 * s - 2;
    p[1] = 4 * t - 2;
    p[2] = p[0] * p[1];
}

const ConditionPicture kConditionPictures[] = {
    {"HoldsThoughItsFloatsDiffer", "z=xy,y*sqrt(3{R}^2{R}≥3y", WholeSaddle},
    {"HoldsThoughItsSquaresRound", "z=xy,(y+0.1)^2{R}≥y^2{R}+0.2y+0.01", WholeSaddle},
    // 0.3 lies between the grid's points of x.
    {"EndsAtABoundInX", "z=xy,x≤0.3",
     [](double s, double t, double p[4]) {
         p[0] = 2.3 * s - 2;
         p[1] = 4 * t - 2;
         p[2] = p[0] * p[1];
     }},
    // r over 0 to 2, theta up to three quarters of a turn.
    {"EndsAtABoundInTheta", "z=r/2{R},θ≤3π/2",
     [](double s, double t, double p[4]) {
         const double r = 2 * s, theta = 1.5 * kPi * t;
         p[0] = r * std::cos(theta);
         p[1] = r * std::sin(theta);
         p[2] = r / 2;
     }},
    // The top of an egg in spherical coordinates: phi, from the z axis
    // down, up to a third of pi.
    {"EndsAtABoundInPhi", "r=1.5+0.5cosphi,phi≤π/3",
     [](double s, double t, double p[4]) {
         const double theta = 2 * kPi * s, phi = kPi / 3 * t, r = 1.5 + 0.5 * std::cos(phi);
         p[0] = r * std::sin(phi) * std::cos(theta);
         p[1] = r * std::sin(phi) * std::sin(theta);
         p[2] = r * std::cos(phi);
     }},
    // An implicit sphere above a plane that meets its cells between their
    // corners.
    {"ImplicitEndsAtABoundInZ", "x^2{R}+y^2{R}+z^2{R}=4,z≥0.55",
     [](double s, double t, double p[4]) {
         const double theta = 2 * kPi * s, z = 0.55 + 1.45 * t, rho = std::sqrt(std::max(0.0, 4 - z * z));
         p[0] = rho * std::cos(theta);
         p[1] = rho * std::sin(theta);
         p[2] = z;
     }},
    // u and v over 0 to 1, x and y across the box; the condition holds
    // everywhere.
    {"FourDHoldsThoughItsSquaresRound", "(x,y,u,v)=(4u-2,4v-2,u^2{R}-v^2{R},2uv),(v+0.1)^2{R}≥v^2{R}+0.2v+0.01",
     [](double s, double t, double p[4]) {
         p[0] = 4 * s - 2;
         p[1] = 4 * t - 2;
         p[2] = s * s - t * t;
         p[3] = 2 * s * t;
     }},
    // Across the box's x and y, the parameter v up to 0.7, between the
    // grid's points.
    {"FourDEndsAtABoundInV", "(x,y,u,v)=(4u-2,4v-2,u^2{R}-v^2{R},2uv),v≤0.7",
     [](double s, double t, double p[4]) {
         const double v = 0.7 * t;
         p[0] = 4 * s - 2;
         p[1] = 4 * v - 2;
         p[2] = s * s - v * v;
         p[3] = 2 * s * v;
     }},
};

class ConditionPictures : public testing::TestWithParam<ConditionPicture> {};

TEST_P(ConditionPictures, TheSurfaceIsDrawnWhereItsConditionHolds)
{
    const ConditionPicture& kind = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString::fromUtf8(kind.keys));
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    auto* graphs = static_cast<GraphSet*>(window.Doc()->Graphs);
    ASSERT_NE(graphs, nullptr);
    const bool fourD = graphs->Shows4DView();
    if (!fourD)
        ASSERT_TRUE(window.StopTheSpin());
    ASSERT_TRUE(window.WaitForGraphs());
    EXPECT_EQ(window.Doc()->Lines[0].status, MessageNone);
    const QImage shown = window.GraphPane();
    const int w = shown.width(), h = shown.height();
    const ShortRect r = fourD ? graphs->view4D->rect : ShortRect{};
    const PixelMask truth =
        fourD ? Silhouette4D(StartingFourView(), {r.left, r.top, r.right, r.bottom}, w, h, kind.surface)
              : Silhouette(CameraOf(StartingSpaceView(), w, h), w, h,
                           [&](double s, double t, double* x, double* y, double* z) {
                               double p[4] = {};
                               kind.surface(s, t, p);
                               *x = p[0], *y = p[1], *z = p[2];
                               return true;
                           });
    MainWindowDriver::Keep(shown, QStringLiteral("3d-condition-picture-%1").arg(kind.name));
    MainWindowDriver::Keep(DifferencePicture(shown, truth, 2, IsPurple),
                           QStringLiteral("3d-condition-picture-%1-diff").arg(kind.name));
    const PixelDifference d = ComparePane(shown, truth, 2, IsPurple);
    std::printf("%s: %d true pixels, %d drawn, %d missing, %d spurious\n", kind.name, d.reference, d.drawn, d.missing,
                d.spurious);
    EXPECT_GT(d.reference, 500);
    // As for the surfaces without a condition: a few of the darkest folds,
    // and the grey grid in front of a 4D surface, read as missing.
    EXPECT_LE(d.missing, d.reference / (fourD ? 50 : 500) + 5) << d;
    EXPECT_LE(d.spurious, d.drawn / 200) << d;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConditionPictures, testing::ValuesIn(kConditionPictures),
                         [](const testing::TestParamInfo<ConditionPicture>& info) { return std::string(info.param.name); });

// A 4D curve typed either way a person types a 4-vector of t graphs in the
// 4D view, with no message, and its colour shows in the pane.
TEST(Graphs4D, ATypedCurveOfTShowsInThe4DView)
{
    const char* const typings[] = {"(x,y,u,v)=(cos t,sin t,cos 2t,sin 2t)", "{C-4}={C-4}cost{T}sint{T}cos2t{T}sin2t"};
    for (const char* keys : typings) {
        SCOPED_TRACE(keys);
        MainWindowDriver window;
        ASSERT_TRUE(window.Start());
        window.TypeEquation(QString::fromUtf8(keys));
        window.Type("{RET}");
        ASSERT_TRUE(window.WaitForGraphs());
        EXPECT_TRUE(window.messages.empty());
        const C4DControls* panel = window.GraphWindow()->FourDPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        // The curve is drawn in the line's magenta; nothing else in the view is.
        const QImage shown = window.GraphPane();
        MainWindowDriver::Keep(shown, QStringLiteral("4d-curve"));
        int curve = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                curve += c.red() > 120 && c.blue() > 120 && c.green() < 80;
            }
        EXPECT_GE(curve, 20);
    }
}

}  // namespace

