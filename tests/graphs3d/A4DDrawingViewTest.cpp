/*
 * Checks the 4D drawing view: grid and axis drawing, dropping segments that pass the eye's depth,
 * the axes origin, zoom codes, drag rotation and plane spinning. The fixture sets up like the 3D
 * one: fake clock at 5500, a probe on a throwaway recorder, and a 300 by 400 rectangle. It also
 * installs an axis-cross hook that copies the five projected 2D positions into the static Cross,
 * and teardown removes it. BoxGraph records the projection box's x maximum at each restart and can
 * be marked incomplete. LinesDrawn counts the line draws in the recorder.
 */
#include "graphs3d/A4DDrawingView.h"

#include "CoreUtilities/Clock.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/IncompleteGraphList.h"
#include "document/DocumentHooks.h"
#include "graphs3d/A3DDrawingView.h"
#include "graphs3d/A4DGraph.h"
#include "graphs3d/Projection4D.h"
#include "rendering/GLProbe.h"
#include "rendering/RotationKit.h"
#include "rendering/ViewRenderContext.h"
#include "support/RecordingGL.h"

#include <atomic>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Atomic: every thread reads the clock.
std::atomic<uint32_t> ViewClockNow{5000};
uint32_t ViewClockTicks()
{
    return ViewClockNow;
}

// A graph that draws nothing and remembers the box it was restarted with.
class BoxGraph : public A4DGraph {
public:
    explicit BoxGraph(const Projection4D* p) : projection(p) {}
    int32_t ComputeChunk(int32_t) override { return 5; }
    bool IsComplete() override { return complete; }
    int32_t GetStatus() override { return 0; }
    void VariableChanged(uint32_t) override {}
    void SetOption(int32_t, double) override {}
    // Reads the box through the projection pointer given at construction, so each zoom step's
    // restart records the box of that step.
    void Restart() override { xMaxAtRestart.push_back(Box4DOf(*projection).max[0]); }
    bool Draw() override { return true; }
    double GetExtent() override { return extent; }

    const Projection4D* projection;
    bool complete = true;
    double extent = 0;
    std::vector<double> xMaxAtRestart;
};

// Copies the view's rotation into a Matrix4 so the rotation kit's comparisons and products can be
// used on it.
Matrix4 ViewRotation(const A4DGraphView& view)
{
    Matrix4 m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = view.rotation[i][j];
    return m;
}

class DrawingView4D : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFailureRegister();
        ViewClockNow = 5500;
        SetClockTickSource(&ViewClockTicks);
        RecordingGL probe;
        ProbeOpenGL(probe);
        view.rect = ShortRect{0, 0, 300, 400};
        // Five positions of two values each make 10 doubles: first the origin, then the x end.
        SetAxisCrossHook([](const double (&positions)[5][2]) {
            Cross.assign(&positions[0][0], &positions[0][0] + 10);
        });
    }
    void TearDown() override
    {
        SetAxisCrossHook(nullptr);
        view.FreeGraphs();
        view.Context().Release();
        DestroyAllGLWindows();
        SetClockTickSource(nullptr);
    }
    BoxGraph* AddGraph()
    {
        auto* g = new BoxGraph(ProjectionOf(&view));
        view.graphs.Push(g);
        return g;
    }
    int LinesDrawn() const
    {
        int lines = 0;
        for (const GLCall& call : gl.calls)
            lines += call.name == "DrawElements" && call.args.size() > 1 && call.args[0] == GL_LINES;
        return lines;
    }

    static std::vector<double> Cross;
    RecordingGL gl;
    A4DDrawingView view{new ViewRenderContext(gl)};
};

// Static so the hook lambda, which captures nothing, can reach it.
std::vector<double> DrawingView4D::Cross;

TEST_F(DrawingView4D, AFrameDrawsEightGridLinesEachWayAndFourAxesAndFillsTheAxisCross)
{
    AddGraph()->extent = 3;
    view.Draw(1);
    ASSERT_EQ(view.Context().GetMode(), RenderModeGLWindow);
    EXPECT_EQ(view.depthRadius, 3);
    // Eight grid lines each way make 16, and the four axes make 20 line draws in all.
    EXPECT_EQ(LinesDrawn(), 16 + 4);
    EXPECT_TRUE(gl.HasSequence({{"Clear", {}}, {"DrawElements", {GL_LINES, 2, GL_UNSIGNED_SHORT}}, {"SwapBuffers", {}}}));
    ASSERT_EQ(Cross.size(), 10u);
    // The origin is the box centre, seen at the panel's centre; the x end
    // of the default view lies off it.
    EXPECT_NEAR(Cross[0], 0, 1e-12);
    EXPECT_NEAR(Cross[1], 0, 1e-12);
    EXPECT_GT(std::hypot(Cross[2], Cross[3]), 0.5);

    gl.Clear();
    // Option 15 drops the grid, leaving the 4 axes; option 14 below then drops the axes as well.
    view.SetViewOption(15, 0);
    view.Draw(1);
    EXPECT_EQ(LinesDrawn(), 4) << "axes only";
    gl.Clear();
    view.SetViewOption(14, 0);
    view.Draw(1);
    EXPECT_EQ(LinesDrawn(), 0);
}

TEST_F(DrawingView4D, ASegmentReachingBeyondTheDepthRadiusTowardTheEyeIsNotDrawn)
{
    view.SetIdentityRotation();  // the eye on +v
    view.Draw(1);
    const double r = view.depthRadius;
    // With the eye on +v, an end at 0.9 r or far behind at -5 r is drawn, but one just past r
    // toward the eye is not.
    struct Case {
        double endV;
        int lines;
    } cases[] = {{0.9 * r, 1}, {-5 * r, 1}, {1.01 * r, 0}};
    for (const Case& c : cases) {
        gl.Clear();
        const double from[4] = {0, 0, 0, 0}, to[4] = {0.5, 0, 0, c.endV};
        view.DrawSegment4D(from, to, 0xFF0000);
        EXPECT_EQ(LinesDrawn(), c.lines) << c.endV;
    }
}

TEST_F(DrawingView4D, AxesCrossAtTheWorldZeroLimitedToTheBox)
{
    view.xMin = 1;
    view.xMax = 3;
    view.yMin = -4;
    view.yMax = 0;
    view.zMin = view.zMax = 5;  // no width, above 0
    double O[4];
    // x clamps world 0 to 1, and (1 − 2)/1 = −1. y keeps 0, and (0 + 2)/2 = 1. The flat z box
    // gives −1, and w's ±2 box gives 0.
    view.AxesOrigin(O);
    EXPECT_EQ(O[0], -1);
    EXPECT_EQ(O[1], 1);
    EXPECT_EQ(O[2], -1);
    EXPECT_EQ(O[3], 0);
    view.wMin = view.wMax = 0;  // no width at 0: nothing to limit
    view.AxesOrigin(O);
    EXPECT_EQ(O[3], 0);
}

// The zoom animation's restarts see the box they are for: graphs read the
// view's box when they start, not the copy of the last frame.
TEST_F(DrawingView4D, ZoomCodesHalveOrDoubleTheBoxAndEveryRestartSeesItsBox)
{
    BoxGraph* g = AddGraph();
    // Code 3 doubles ±2 to ±4. The restarts see 2.5 and then 3.125, each 1.25 times the one
    // before, and finally 4.
    view.Zoom(3);
    EXPECT_DOUBLE_EQ(view.xMin, -4);
    EXPECT_DOUBLE_EQ(view.wMax, 4);
    EXPECT_EQ(g->xMaxAtRestart, (std::vector<double>{2.5, 3.125, 4})) << "two animation steps, then the end";
    EXPECT_EQ(view.projection.box[1], 4) << "the projection's copy follows at once";
    // Each of these codes halves a ±2 box to ±1 in both x and w.
    for (int code : {0, 1, 2, 4, 5}) {
        view.xMin = view.yMin = view.zMin = view.wMin = -2;
        view.xMax = view.yMax = view.zMax = view.wMax = 2;
        view.Zoom(code);
        EXPECT_DOUBLE_EQ(view.xMax, 1) << code;
        EXPECT_DOUBLE_EQ(view.wMin, -1) << code;
    }
    // Code 6 brings xMax back to 2 from the halved 1.
    view.Zoom(6);
    EXPECT_EQ(view.xMax, 2);
}

TEST_F(DrawingView4D, AFlickLeavesADoubleSpinAndHoldingStillStopsIt)
{
    AddGraph();
    view.BeginDrag(ShortPoint{150, 200}, false, false);
    EXPECT_EQ(view.dragMode, Drag4DRotate);
    const Matrix4 before = ViewRotation(view);
    ViewClockNow += 20;
    view.DragStep(ShortPoint{150, 206});
    EXPECT_FALSE(Matrix4NearlyEqual(ViewRotation(view), before));
    EXPECT_TRUE(view.IsSpinning());
    // The flick's step is capped at the 3D limit.
    EXPECT_LE(view.spinStep1, kMaxSpinSpeed3D);
    Matrix4 check = ViewRotation(view);
    Matrix4 transposed = check;
    // R × Rᵀ must be the identity if R is still orthonormal after the drag.
    Transpose4(transposed);
    Matrix4 product;
    MultiplyMatrix4(check, transposed, product);
    Matrix4 identity;
    SetIdentity4(identity);
    EXPECT_TRUE(Matrix4NearlyEqual(product, identity)) << "still a rotation";
    view.DragStep(ShortPoint{150, 206});
    // 334 still ticks exceed the 20-tick hold window, so the spin stops.
    ViewClockNow += 334;
    view.DragStep(ShortPoint{150, 206});
    EXPECT_FALSE(view.IsSpinning()) << "held still for more than 20 ticks";
    view.EndDrag();
    EXPECT_EQ(view.dragMode, Drag4DNone);

    // Ctrl zooms and leaves the rotation alone.
    view.BeginDrag(ShortPoint{100, 100}, true, false);
    view.DragStep(ShortPoint{110, 100});
    EXPECT_NEAR(view.zoom, kDefaultZoom3D + 0.3, 1e-12);
}

TEST_F(DrawingView4D, ASpinTurnsItsPlaneWhileEveryGraphIsCompleteAndPausesOtherwise)
{
    BoxGraph* g = AddGraph();
    view.SetIdentityRotation();
    // Code 32 picks the xy plane, and 90 half-degrees per second is π/4.
    view.RotatePlane(32, 90);  // xy at pi/4 per second
    view.AdvanceSpin();        // starts the clock
    ViewClockNow += 100;
    view.AdvanceSpin();
    // 100 ticks at π/4 per second turn xy by π/40, and z is left alone.
    EXPECT_NEAR(view.rotation[0][0], std::cos(M_PI / 40), 1e-9);
    EXPECT_NEAR(view.rotation[0][1], std::sin(M_PI / 40), 1e-9);
    EXPECT_NEAR(view.rotation[2][2], 1, 1e-12);
    g->complete = false;
    // A graph computes again only once work is queued for it, which lists
    // it with its view.
    NoteGraphMayBeIncomplete(g);
    const Matrix4 paused = ViewRotation(view);
    ViewClockNow += 100;
    view.AdvanceSpin();
    EXPECT_TRUE(Matrix4NearlyEqual(ViewRotation(view), paused)) << "waits while a graph computes";
    g->complete = true;
    // With the smoothed steps cleared, speed 100 over 0.1 seconds asks for 10 radians; the cap
    // holds it to 20 degrees.
    view.lastSpinStep1 = view.lastSpinStep2 = 0;
    view.spinStep1 = view.spinStep2 = 100;
    ViewClockNow += 100;
    view.AdvanceSpin();
    EXPECT_NEAR(view.lastSpinStep1, 0.3490658503988659, 1e-12) << "never more than 20 degrees a frame";

    // While a movie is written each frame turns by the speeds themselves.
    GetDocumentHooks().isMovieRecording = [] { return true; };
    view.spinStep1 = 0.5;
    view.spinStep2 = -0.25;
    ViewClockNow += 1000;
    view.AdvanceSpin();
    EXPECT_EQ(view.lastSpinStep1, 0.5);
    EXPECT_EQ(view.lastSpinStep2, -0.25);
    // Cleared here because teardown does not restore document hooks.
    GetDocumentHooks().isMovieRecording = nullptr;
}

}  // namespace
