/*
 * Checks the 3D drawing view's trackball drag, spin timing, zoom commands and frame drawing, using
 * a recording GL and a fake clock. Each fixture resets the failure register, sets the fake clock
 * to 5500 ticks and installs FakeTicks as the tick source. It then probes OpenGL with a throwaway
 * recorder and gives the view a 300 by 400 rectangle with no spin. Teardown frees the graphs,
 * releases the context, destroys GL windows and unhooks the clock. MeshGraph stands in for a real
 * graph: it draws one coloured triangle, can report fixed data bounds, and records restarts. Tests
 * move FakeNow forward between calls, so drag and spin code sees the ticks that have passed.
 */
#include "graphs3d/A3DDrawingView.h"

#include "CoreUtilities/Clock.h"
#include "CoreUtilities/FailureRegister.h"
#include "document/DocumentHooks.h"
#include "graphs3d/A3DGraph.h"
#include "rendering/GLProbe.h"
#include "rendering/MeshBuffer.h"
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
std::atomic<uint32_t> FakeNow{5000};
// Serves as the view's tick source. It reads the atomic, so a tick set by the test thread is seen
// by any thread that asks the clock.
uint32_t FakeTicks()
{
    return FakeNow;
}

// A graph of one hand-made coloured triangle, or of data bounds only.
class MeshGraph : public A3DGraph {
public:
    explicit MeshGraph(ViewRenderContext* ctx) : ctx(ctx) {}
    int32_t ComputeChunk(int32_t) override { return 5; }
    bool IsComplete() override { return true; }
    int32_t GetStatus() override { return 0; }
    void VariableChanged(uint32_t) override {}
    void SetOption(int32_t, double) override {}
    // Counts every restart, but records the view's xMax only once a test has set view. The zoom
    // test uses those records to see the box each animation step restarted with.
    void Restart() override
    {
        ++restarts;
        if (view)
            xMaxAtRestart.push_back(view->xMax);
    }
    bool Draw() override
    {
        static const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0}, n[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1},
                           rgb[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        static const int32_t tri[3] = {0, 1, 2};
        // Fills the buffer only while it is empty, so later frames draw the same mesh without
        // uploading it again; the spin-frame test relies on this.
        if (mesh.state == MeshEmpty)
            mesh.SetTriangles(xyz, n, rgb, nullptr, tri, 3, 1, false, ctx);
        ctx->SetShinyColor(0xFF0000);
        mesh.Draw();
        return true;
    }
    double GetExtent() override { return extent; }
    // Reports no data until a test sets hasData, so the view offers no range extension before
    // then. After that the bounds are x and y from -1 to 1 and z from 0 to 7.
    bool GetDataBounds(double* x0, double* x1, double* y0, double* y1, double* z0, double* z1) override
    {
        if (!hasData)
            return false;
        *x0 = -1, *x1 = 1, *y0 = -1, *y1 = 1, *z0 = 0, *z1 = 7;
        return true;
    }

    ViewRenderContext* ctx;
    MeshBuffer mesh;
    double extent = 0;
    bool hasData = false;
    int restarts = 0;
    const A3DGraphView* view = nullptr;
    std::vector<double> xMaxAtRestart;
};

class DrawingViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFailureRegister();
        FakeNow = 5500;  // half a second after the clock's base
        SetClockTickSource(&FakeTicks);
        // A local recorder used only for probing, so the fixture's gl holds only the calls made
        // while drawing.
        RecordingGL probe;
        ProbeOpenGL(probe);
        view.rect = ShortRect{0, 0, 300, 400};
        view.spinSpeed = 0;
    }
    void TearDown() override
    {
        view.FreeGraphs();
        view.Context().Release();
        DestroyAllGLWindows();
        SetClockTickSource(nullptr);
    }
    MeshGraph* AddGraph()
    {
        auto* g = new MeshGraph(&view.Context());
        view.graphs.Push(g);
        return g;
    }
    Matrix3 Rotation() const
    {
        Matrix3 m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m.m[i][j] = view.rotation[i][j];
        return m;
    }

    RecordingGL gl;
    // Built on the fixture's recorder, so every GL call the view makes is recorded in gl.
    A3DDrawingView view{new ViewRenderContext(gl)};
};

TEST_F(DrawingViewTest, OnePixelDragToTheRightTurnsTheFrontPointRightByTheTrackballAngle)
{
    const Matrix3 before = Rotation();
    Vec3 front;
    RotateVec3(front, before, 1, 0, 0);  // the scene point nearest the eye
    view.BeginDrag(ShortPoint{150, 200}, false, false);
    // Twenty ticks pass before the step; the speed check below reads them as 0.020 seconds, giving
    // (1/120) / 0.020 ≈ 0.417.
    FakeNow += 20;
    view.DragStep(ShortPoint{150, 201});
    Vec3 seen;
    // Undoing the new rotation on the old front point shows where it went in the old frame, so y
    // measures the move to the right on screen.
    InverseRotateVec3(seen, Rotation(), front.x, front.y, front.z);
    // Radius 0.4 x 300 = 120 pixels: one pixel is 1/120 radian.
    EXPECT_NEAR(seen.y, std::sin(1.0 / 120), 1e-4) << "moves right on screen";
    EXPECT_NEAR(seen.z, 0, 1e-9) << "turned about the screen's up axis";
    Vec3 up;
    RotateVec3(up, before, 0, 0, 1);
    // The spin axis must be the screen's up direction, which is the old rotation applied to z, in
    // either sign.
    EXPECT_NEAR(std::fabs(DotVec3(up, Vec3{view.spinAxis[0], view.spinAxis[1], view.spinAxis[2]})), 1, 1e-6);
    EXPECT_NEAR(view.spinSpeed, (1.0 / 120) / 0.020, 1e-3);
    view.EndDrag();
    EXPECT_EQ(view.dragMode, DragNone);
    EXPECT_GT(view.spinSpeed, 0) << "a flick keeps spinning";
}

TEST_F(DrawingViewTest, SpinSpeedStaysFiniteAndBoundedAndStopsWhenHeldStill)
{
    view.BeginDrag(ShortPoint{150, 200}, false, false);
    // With no ticks elapsed, a speed measured over time would divide by zero; the expectation
    // shows it clamped to kMaxSpinSpeed3D instead.
    view.DragStep(ShortPoint{150, 260});  // no time passed
    EXPECT_DOUBLE_EQ(view.spinSpeed, kMaxSpinSpeed3D);
    view.DragStep(ShortPoint{150, 260});
    // 334 ticks pass with no movement, which is past the 20-tick hold window, so the next step
    // sets the speed to zero.
    FakeNow += 334;
    view.DragStep(ShortPoint{150, 260});
    EXPECT_EQ(view.spinSpeed, 0) << "held still for more than 20 ticks";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(view.rotation[i][0] + view.rotation[i][1] + view.rotation[i][2]));
}

TEST_F(DrawingViewTest, ConstrainedDragKeepsTheAxisOfItsFirstStepAndHoldsBackSmallMoves)
{
    view.BeginDrag(ShortPoint{150, 200}, false, true);
    const Matrix3 start = Rotation();
    view.DragStep(ShortPoint{152, 202});  // 4 pixels: held back
    EXPECT_TRUE(Matrix3NearlyEqual(Rotation(), start));
    view.DragStep(ShortPoint{150, 210});  // mostly sideways: chooses the axis
    ASSERT_TRUE(view.axisChosen);
    const Vec3 axis{view.spinAxis[0], view.spinAxis[1], view.spinAxis[2]};
    const double* c = view.chosenDirection;
    // Picks the index of the chosen direction's largest component. x wins a tie with y, and z wins
    // a tie with either of them.
    const int chosen = std::fabs(c[0]) >= std::fabs(c[1]) && std::fabs(c[0]) > std::fabs(c[2]) ? 0
                       : std::fabs(c[1]) > std::fabs(c[2])                                     ? 1
                                                                                               : 2;
    EXPECT_NEAR(std::fabs((&axis.x)[chosen]), 1, 1e-9) << "a world axis";
    FakeNow += 10;
    view.DragStep(ShortPoint{190, 210});  // now mostly vertical
    EXPECT_NEAR(std::fabs((&view.spinAxis[0])[chosen]), 1, 1e-9) << "the first step's axis stays";
}

TEST_F(DrawingViewTest, ZoomDragStopsAtItsLimits)
{
    struct Case {
        int16_t dv;
        double zoom;
    };
    // A 200-pixel drag hits kMaxZoom3D and a -1000-pixel drag hits kMinZoom3D. A 10-pixel drag
    // adds 0.3, which is 0.03 per pixel between the limits.
    for (const Case& c : {Case{200, kMaxZoom3D}, Case{-1000, kMinZoom3D}, Case{10, kDefaultZoom3D + 0.3}}) {
        view.zoom = kDefaultZoom3D;
        view.spinSpeed = 0.8;
        view.BeginDrag(ShortPoint{100, 100}, true, false);
        view.DragStep(ShortPoint{int16_t(100 + c.dv), 100});
        EXPECT_NEAR(view.zoom, c.zoom, 1e-12) << c.dv;
        EXPECT_EQ(view.spinSpeed, 0.8) << "a zoom drag leaves the spin alone";
        view.EndDrag();
    }
}

TEST_F(DrawingViewTest, SpinStepsAreSmoothedCappedAndSkippedWithoutGraphs)
{
    view.spinSpeed = 1;
    view.AdvanceSpin();
    // With no graphs the step returns before starting the spin clock, so spinClock stays 0.
    EXPECT_EQ(view.spinClock, 0u) << "an empty view neither spins nor keeps time";
    AddGraph();
    view.AdvanceSpin();  // starts the clock, turns nothing
    EXPECT_EQ(view.lastSpinStep, 0);
    FakeNow += 100;
    view.AdvanceSpin();
    // The first measured step is taken as it is: speed 1 over 100 ticks gives 0.1.
    EXPECT_NEAR(view.lastSpinStep, 0.1, 1e-12);
    FakeNow += 200;  // a slow frame: the step rises slowly
    view.AdvanceSpin();
    // A longer frame of 0.2 moves the step only 1% of the way: 0.99 × 0.1 + 0.01 × 0.2 = 0.101.
    EXPECT_NEAR(view.lastSpinStep, 0.99 * 0.1 + 0.01 * 0.2, 1e-12);
    FakeNow += 10;  // a fast one: it falls faster
    view.AdvanceSpin();
    // A shorter frame of 0.01 moves it 20% of the way: 0.8 × 0.101 + 0.2 × 0.01 = 0.0828.
    EXPECT_NEAR(view.lastSpinStep, 0.8 * 0.101 + 0.2 * 0.01, 1e-12);
    // With lastSpinStep back at 0, speed 100 over 0.1 seconds asks for 10 radians. The cap cuts
    // that to π/9.
    view.lastSpinStep = 0;
    view.spinSpeed = 100;
    FakeNow += 100;
    view.AdvanceSpin();
    EXPECT_NEAR(view.lastSpinStep, M_PI / 9, 1e-12) << "never more than 20 degrees a frame";

    // While a movie is written each frame turns by the speed itself, however
    // long the frame took: neither smoothed nor capped.
    GetDocumentHooks().isMovieRecording = [] { return true; };
    for (double gap : {1000.0, 10.0}) {
        view.spinSpeed = 0.5;
        FakeNow += gap;
        view.AdvanceSpin();
        EXPECT_EQ(view.lastSpinStep, 0.5) << gap;
    }
    // Teardown does not restore document hooks, so the recording hook is cleared here.
    GetDocumentHooks().isMovieRecording = nullptr;
}

TEST_F(DrawingViewTest, ZoomCommandsScaleTheBoxAboutItsCentreAndDataWidensIt)
{
    MeshGraph* g = AddGraph();
    g->view = &view;
    // Code 3 doubles the default ±2 box to ±4. The restarts saw xMax 2.5 and then 3.125, each 1.25
    // times the one before, and finally 4.
    view.Zoom(3);
    EXPECT_DOUBLE_EQ(view.xMin, -4);
    EXPECT_DOUBLE_EQ(view.zMax, 4);
    EXPECT_EQ(g->xMaxAtRestart, (std::vector<double>{2.5, 3.125, 4})) << "two animation frames, then the end";
    // Code 0 halves the box back to ±2.
    view.Zoom(0);
    EXPECT_DOUBLE_EQ(view.yMax, 2);
    view.showAxes = 0;
    view.tMax = 9;
    // Code 6 leaves the axes flag and tMax alone. Code 7, below, turns the axes on and sets tMax
    // to 1.
    view.Zoom(6);
    EXPECT_EQ(view.showAxes, 0);
    EXPECT_EQ(view.tMax, 9);
    view.Zoom(7);
    EXPECT_EQ(view.showAxes, 1);
    EXPECT_EQ(view.tMax, 1);

    // Only the restart caused by the extension should be counted.
    g->restarts = 0;
    EXPECT_FALSE(view.CanExtendRangesToData());
    g->hasData = true;
    EXPECT_TRUE(view.CanExtendRangesToData());
    // The box grows to take in the data, so zMax becomes 7, while zMin keeps -2 because the data's
    // 0 already lies inside. The graph restarts once, and after that no extension is offered.
    view.ExtendRangesToData();
    EXPECT_EQ(view.zMax, 7);
    EXPECT_EQ(view.zMin, -2);
    EXPECT_EQ(g->restarts, 1);
    EXPECT_FALSE(view.CanExtendRangesToData());
}

TEST_F(DrawingViewTest, AFrameDrawsTheGraphsMeshWithColoursThenTheGreenAxes)
{
    MeshGraph* g = AddGraph();
    g->extent = 3;
    view.Draw(1);
    ASSERT_EQ(view.Context().GetMode(), RenderModeGLWindow);
    // The depth radius follows the graph's extent of 3.
    EXPECT_EQ(view.depthRadius, 3);
    // Expected order: clear, the mesh drawn with its colour array, the axes' material, their six
    // line indices under fog, fog off, their heads as six triangle indices, and the swap.
    EXPECT_TRUE(gl.HasSequence({{"Clear", {}},
                                {"EnableClientState", {GL_COLOR_ARRAY}},
                                {"DrawElements", {GL_TRIANGLES, 3, GL_UNSIGNED_INT}},
                                {"Materialfv", {GL_FRONT_AND_BACK, GL_AMBIENT, 0, 5, 0}},
                                {"Enable", {GL_FOG}},
                                {"DrawElements", {GL_LINES, 6, GL_UNSIGNED_SHORT}},
                                {"Disable", {GL_FOG}},
                                {"DrawElements", {GL_TRIANGLES, 6, GL_UNSIGNED_INT}},
                                {"SwapBuffers", {}}}));
    // The axes' extent: the x arrow tip at 2.2 on the box's own scale.
    view.showAxes = 1;
    EXPECT_NEAR(view.GetAxesExtent(), 2.2, 1e-6);
}

// Turning frames of a finished mesh only draw: nothing is uploaded again and
// nothing read back; a copy of the picture has the view draw its frame once
// more, kept that time.
TEST_F(DrawingViewTest, SpinFramesUploadAndReadBackNothingUntilACopyAsks)
{
    AddGraph();
    view.spinSpeed = 1;
    view.Draw(1);
    ASSERT_EQ(view.Context().GetMode(), RenderModeGLWindow);
    // The first frame uploaded the mesh; clearing the recorder leaves only the spin frames to
    // count.
    gl.Clear();
    for (int frame = 0; frame < 5; ++frame) {
        FakeNow += 20;
        view.Draw(1);
    }
    EXPECT_EQ(gl.Count("SwapBuffers"), 5);
    EXPECT_EQ(gl.Count("DrawElements"), 5 * 3) << "the mesh, then the axes' lines and heads";
    for (const char* name : {"BufferData", "BufferSubData", "TexImage2D", "ReadPixels", "Finish"})
        EXPECT_EQ(gl.Count(name), 0) << name;

    // No copy had been asked for, so nothing was kept, and this failed call is what asks for the
    // next frame.
    EXPECT_FALSE(view.Context().CopyFrameToPicture()) << "the frame shown was not kept";
    gl.Clear();
    // The asked-for frame is finished and read back over the whole 400 by 300 rectangle before the
    // swap.
    view.Draw(1);
    EXPECT_TRUE(gl.HasSequence({{"Finish", {}}, {"ReadPixels", {0, 0, 400, 300}}, {"SwapBuffers", {}}}));
    EXPECT_TRUE(view.Context().CopyFrameToPicture());
    view.Draw(1);
    // The frame drawn after the copy was taken reads nothing back.
    EXPECT_EQ(gl.Count("ReadPixels"), 1) << "only the frame asked for";
    EXPECT_FALSE(view.Context().CopyFrameToPicture());

    // A movie takes every frame as it is drawn.
    DocumentHooks& hooks = GetDocumentHooks();
    // Saved so the hook can be put back at the end.
    const auto recording = hooks.isMovieRecording;
    hooks.isMovieRecording = [] { return true; };
    gl.Clear();
    view.Draw(1);
    EXPECT_TRUE(view.Context().CopyFrameToPicture());
    view.Draw(1);
    EXPECT_TRUE(view.Context().CopyFrameToPicture());
    EXPECT_EQ(gl.Count("ReadPixels"), 2);
    hooks.isMovieRecording = recording;
}

}  // namespace
