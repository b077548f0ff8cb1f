/*
 * Drives ViewRenderContext on a RecordingGL table that logs every GL call and can be told to fail
 * window creation or report other extensions. The tests check how the mode is chosen from the
 * request, the OpenGL probe, the hardware-acceleration setting and the document's translucency and
 * label flags. They also check when Configure rebuilds the back end and what Release clears or
 * parks. Further tests cover the box and radius workers read, and whether drawing state becomes GL
 * calls or software fields. OpenGL availability is global and set by probing a separate table.
 */
#include "rendering/ViewRenderContext.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "document/DocState.h"
#include "drawing/DibImage.h"
#include "rendering/GLProbe.h"
#include "support/RecordingGL.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The two rectangles differ only in the last field. The MoveWindow call later reads them as top,
// left, bottom, right: kOtherRect is a 240 by 100 window at x 20, y 10.
constexpr ShortRect kViewRect{10, 20, 110, 220};
constexpr ShortRect kOtherRect{10, 20, 110, 260};

// An identity rotation with a box from -2 to 2 on every axis.
Camera3D DefaultCamera()
{
    return Camera3D{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, -2, 2, -2, 2, -2, 2, kDefaultZoom3D, kMinDepthRadius3D};
}

// A document with a pane image, a context on a recording table, and OpenGL
// probed (or not) on that table.
class RenderContextTest : public ::testing::Test {
protected:
    // With OpenGL probed as working and acceleration 0, an automatic context picks
    // RenderModeGLWindow on its first Configure, which most tests rely on.
    void SetUp() override
    {
        ResetFailureRegister();
        // Per the cases below, acceleration 0 and 2 both allow OpenGL and 1 forces software.
        SetHardwareAcceleration(0);
        doc.BackgroundType = 0;
        doc.graphPaneImage = NewDibImage(ShortRect{0, 0, 200, 300});
        Probe(true);
        ctx.SetOwner(nullptr, &doc);
    }
    // DestroyAllGLWindows also destroys windows parked by Release, so no test inherits one.
    void TearDown() override
    {
        ctx.Release();
        DestroyAllGLWindows();
        DisposeDibImage(doc.graphPaneImage);
        doc.graphPaneImage = nullptr;
        SetHardwareAcceleration(0);
        ResetFailureRegister();
    }
    // Probing uses its own RecordingGL, so nothing from the probe lands in gl's call log.
    void Probe(bool withGL)
    {
        RecordingGL probe;
        probe.probeWorks = withGL;
        ProbeOpenGL(probe);
    }

    DocState doc;
    RecordingGL gl;
    // Every GL call the context makes is recorded on gl.
    ViewRenderContext ctx{gl};
    Camera3D camera = DefaultCamera();
};

TEST_F(RenderContextTest, ModeChoiceFollowsRequestProbeSettingsAndDocument)
{
    struct Case {
        int32_t requested;
        bool openGL;
        int32_t acceleration;
        bool translucent, labels;
        int32_t expected;
        const char* why;
    };
    const Case cases[] = {
        {RenderModeAutomatic, true, 0, false, false, RenderModeGLWindow, "automatic picks OpenGL when it can"},
        {RenderModeAutomatic, true, 2, false, false, RenderModeGLWindow, "OpenGL allowed"},
        {RenderModeGLWindow, true, 0, false, false, RenderModeGLWindow, "OpenGL asked for"},
        {RenderModeSoftware, true, 0, false, false, RenderModeSoftware, "software asked for"},
        {RenderModeAutomatic, false, 0, false, false, RenderModeSoftware, "no OpenGL: software"},
        {RenderModeGLWindow, false, 0, false, false, RenderModeSoftware, "no OpenGL overrides the request"},
        {RenderModeGLWindow, true, 1, false, false, RenderModeSoftware, "software-only setting"},
        {RenderModeAutomatic, true, 1, false, false, RenderModeSoftware, "software-only setting, automatic"},
        {RenderModeGLWindow, true, 0, true, false, RenderModeSoftware, "translucency needs software"},
        {RenderModeAutomatic, true, 2, false, true, RenderModeSoftware, "plot labels need software"},
    };
    // A fresh context per case, so no earlier choice or sticky software mode carries over.
    for (const Case& c : cases) {
        // The probe result is global, so it is redone for each case before the context is built.
        Probe(c.openGL);
        SetHardwareAcceleration(c.acceleration);
        doc.hasTranslucent = c.translucent;
        doc.hasPlotLabels = c.labels;
        ViewRenderContext fresh(gl);
        fresh.SetOwner(nullptr, &doc);
        fresh.SetRequestedMode(c.requested);
        // ChooseMode only reports the choice; Configure must then settle on the same mode.
        EXPECT_EQ(fresh.ChooseMode(kViewRect), c.expected) << c.why;
        fresh.Configure(kViewRect, &camera);
        EXPECT_EQ(fresh.GetMode(), c.expected) << c.why;
        EXPECT_EQ(fresh.IsOpenGL(), c.expected == RenderModeGLWindow) << c.why;
        // Software mode also counts as ready after Configure.
        EXPECT_TRUE(fresh.IsReady()) << c.why;
    }
    doc.hasTranslucent = doc.hasPlotLabels = false;
}

TEST_F(RenderContextTest, AutomaticModeKeepsSoftwareUntilRectangleChangeOrRecheck)
{
    ctx.Configure(kViewRect, &camera);
    ASSERT_EQ(ctx.GetMode(), RenderModeGLWindow);
    doc.hasTranslucent = true;
    // In automatic mode a translucent document switches to software.
    ctx.Configure(kViewRect, &camera);
    EXPECT_EQ(ctx.GetMode(), RenderModeSoftware) << "a translucent line moves the view to software";
    doc.hasTranslucent = false;
    ctx.Configure(kViewRect, &camera);
    // Once automatic mode has fallen back to software, clearing the cause is not enough on the
    // same rectangle.
    EXPECT_EQ(ctx.GetMode(), RenderModeSoftware) << "opaque again: software stays";
    // A recheck makes the next Configure choose afresh.
    ctx.RequestModeRecheck();
    ctx.Configure(kViewRect, &camera);
    EXPECT_EQ(ctx.GetMode(), RenderModeGLWindow) << "a recheck returns to OpenGL";

    ctx.SetRequestedMode(RenderModeSoftware);
    ctx.Configure(kViewRect, &camera);
    ASSERT_EQ(ctx.GetMode(), RenderModeSoftware);
    ctx.SetRequestedMode(RenderModeAutomatic);
    ctx.Configure(kViewRect, &camera);
    // Back to automatic on an unchanged rectangle keeps software.
    EXPECT_EQ(ctx.GetMode(), RenderModeSoftware);
    ctx.Configure(kOtherRect, &camera);
    // A different rectangle makes the automatic choice run again.
    EXPECT_EQ(ctx.GetMode(), RenderModeGLWindow) << "a new rectangle chooses again";
}

TEST_F(RenderContextTest, BackEndIsRebuiltOnlyWhenSomethingChanged)
{
    ctx.Configure(kViewRect, &camera);
    // Same rectangle and settings: Configure returns without creating a window.
    ctx.Configure(kViewRect, &camera);
    EXPECT_EQ(gl.windowsCreated, 1) << "same rectangle and settings: built once";

    // A moved OpenGL view keeps its window; BeginFrame moves it.
    ctx.Configure(kOtherRect, &camera);
    // A moved view keeps its window, and viewRect updates at once; the window itself moves only at
    // BeginFrame.
    EXPECT_EQ(gl.windowsCreated, 1);
    EXPECT_TRUE(EqualShortRects(ctx.viewRect, kOtherRect));
    gl.Clear();
    ctx.BeginFrame(false);
    // kOtherRect (top 10, left 20, bottom 110, right 260) gives MoveWindow x 20, y 10, 240 wide,
    // 100 high, and a viewport of the same size at 0, 0.
    EXPECT_TRUE(gl.HasSequence({{"MoveWindow", {20, 10, 240, 100}}, {"Viewport", {0, 0, 240, 100}}}));

    // Software: a new rectangle, translucency or pane image rebuilds.
    ctx.SetRequestedMode(RenderModeSoftware);
    // Leaving OpenGL releases the window into the parked list rather than destroying it.
    ctx.Configure(kViewRect, &camera);
    ASSERT_EQ(ctx.GetMode(), RenderModeSoftware);
    EXPECT_EQ(ParkedGLWindowCount(), 1) << "the released window waits for the next redraw";
    // Pointer identity shows whether the buffers were rebuilt.
    double* depth = ctx.depthBuffer.get();
    ctx.Configure(kViewRect, &camera);
    EXPECT_EQ(ctx.depthBuffer.get(), depth) << "nothing changed: buffers kept";
    // NeedsReconfigure answers without rebuilding anything.
    EXPECT_TRUE(ctx.NeedsReconfigure(kOtherRect, RenderModeSoftware));
    doc.hasTranslucent = true;
    // Translucency swaps the depth buffer for A-buffer heads, one or the other.
    ctx.Configure(kViewRect, &camera);
    EXPECT_NE(ctx.heads, nullptr) << "translucency: the A-buffer heads replace the depth buffer";
    EXPECT_EQ(ctx.depthBuffer, nullptr);
    doc.hasTranslucent = false;

    // A pane image of another size, even at the same address, rebuilds.
    ctx.Configure(kViewRect, &camera);
    // The pane is 300 wide (NewDibImage over 0, 0, 200, 300), so 250 differs and 300 matches
    // again.
    doc.graphPaneImage->header.biWidth = 250;
    EXPECT_TRUE(ctx.NeedsReconfigure(kViewRect, RenderModeSoftware));
    doc.graphPaneImage->header.biWidth = 300;
    EXPECT_FALSE(ctx.NeedsReconfigure(kViewRect, RenderModeSoftware));

    // The parked window is the only one destroyed.
    DestroyAllGLWindows();
    EXPECT_EQ(ParkedGLWindowCount(), 0);
    EXPECT_EQ(gl.windowsDestroyed, 1);
}

TEST_F(RenderContextTest, ReleaseKeepsOnlyRequestedModeDocumentAndParent)
{
    // A request alone, before any Configure, leaves the mode at RenderModeNone.
    ctx.SetRequestedMode(RenderModeGLWindow);
    ctx.Release();
    EXPECT_EQ(ctx.GetMode(), RenderModeNone) << "release in mode 0 only clears the record";
    EXPECT_EQ(ctx.GetRequestedMode(), RenderModeGLWindow);

    ctx.Configure(kViewRect, &camera);
    ctx.SetShinyColor(0x336699);
    // After Release the request, doc and parent survive. Camera, window, GL context and fragment
    // list are reset, with lastFragment back to -1.
    ctx.Release();
    EXPECT_FALSE(ctx.IsReady());
    EXPECT_EQ(ctx.GetRequestedMode(), RenderModeGLWindow);
    EXPECT_EQ(ctx.doc, &doc);
    EXPECT_EQ(ctx.camera, nullptr);
    EXPECT_EQ(ctx.glWindow, nullptr);
    EXPECT_EQ(ctx.GetGLContext(), nullptr);
    EXPECT_EQ(ctx.fragments.lastFragment, -1);
    EXPECT_EQ(ParkedGLWindowCount(), 1);
    EXPECT_EQ(gl.windowsDestroyed, 0) << "parked, not destroyed";
}

TEST_F(RenderContextTest, FailedChildWindowFallsBackToSoftwareUntilRecheck)
{
    // Window creation on gl now fails, so the first Configure cannot build OpenGL.
    gl.failWindowCreation = true;
    ctx.Configure(kViewRect, &camera);
    EXPECT_EQ(ctx.GetMode(), RenderModeSoftware) << "the view still draws";
    // The failure is registered once as FailureRendering and taken here, so teardown starts clean.
    EXPECT_EQ(TakePendingFailure(), FailureRendering);
    gl.Clear();
    // A new rectangle would normally trigger a new choice, but after a failure no window is tried.
    ctx.Configure(kOtherRect, &camera);
    EXPECT_EQ(ctx.GetMode(), RenderModeSoftware);
    EXPECT_EQ(gl.Count("CreateWindowAndContext"), 0) << "not tried again every frame";
    gl.failWindowCreation = false;
    // Only a recheck tries OpenGL again.
    ctx.RequestModeRecheck();
    ctx.Configure(kOtherRect, &camera);
    EXPECT_EQ(ctx.GetMode(), RenderModeGLWindow);
}

TEST_F(RenderContextTest, BoxSizeAndBoundingRadiusUseTheNormalisedBox)
{
    // The box is 8 by 2 by 4, centred at (4, 0, 12).
    camera.xmin = 0, camera.xmax = 8;
    camera.ymin = -1, camera.ymax = 1;
    camera.zmin = 10, camera.zmax = 14;
    ctx.Configure(kViewRect, &camera);
    double dx, dy, dz;
    ctx.GetBoxSize(dx, dy, dz);
    EXPECT_EQ(dx, 8);
    EXPECT_EQ(dy, 2);
    EXPECT_EQ(dz, 4);
    // A count of zero gives 0, even with a null array.
    EXPECT_EQ(ctx.GetBoundingRadius(nullptr, 0), 0);
    // Each axis is scaled by 4 / width about the box centre (4, 0, 12).
    const float points[] = {4, 0, 12, 8, 0, 12, 4, 1, 14};
    // (4,0,12) is the centre and gives 0. (8,0,12) is 4 out in x, and 4 * 4/8 = 2. With the third
    // point (4,1,14), y gives 1 * 4/2 = 2 and z gives 2 * 4/4 = 2, so the radius is √(4+4) = √8.
    EXPECT_DOUBLE_EQ(ctx.GetBoundingRadius(points, 2), 2);
    EXPECT_DOUBLE_EQ(ctx.GetBoundingRadius(points, 3), std::sqrt(8.0));
    // The workers read the box the last frame published, not the camera
    // block the interface thread goes on rewriting.
    camera.xmax = 16;
    // The changed camera is not seen until Configure publishes it.
    ctx.GetBoxSize(dx, dy, dz);
    EXPECT_EQ(dx, 8);
    ctx.Configure(kViewRect, &camera);
    ctx.GetBoxSize(dx, dy, dz);
    EXPECT_EQ(dx, 16);
}

TEST_F(RenderContextTest, DrawingStateGoesToOpenGLOrToTheSoftwareRecord)
{
    // The values are never read; only the pointers and strides reach GL or the fields.
    const float xyz[6] = {}, uv[4] = {};
    ctx.Configure(kViewRect, &camera);
    ASSERT_TRUE(ctx.IsOpenGL());
    gl.Clear();
    // 0xFF8000 becomes 1, 128/255, 0 for both specular and ambient-diffuse, with shininess 32.
    ctx.SetShinyColor(0xFF8000);
    // 0x336699 over 51 gives ambient (1, 2, 3); times the global 0.2 that is 0.2, 0.4, 0.6, i.e.
    // 0x33/255, 0x66/255, 0x99/255.
    ctx.SetFlatColor(0x336699);
    ctx.SetColorArray(xyz);
    ctx.SetTexCoordArray(uv);
    ctx.SetClipPlane(1, 2, 3, 4);
    EXPECT_TRUE(gl.HasSequence({
        {"Materialf", {GL_FRONT_AND_BACK, GL_SHININESS, 32}},
        {"Materialfv", {GL_FRONT_AND_BACK, GL_SPECULAR, 1, 128 / 255.0, 0, 1}},
        {"Materialfv", {GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, 1, 128 / 255.0, 0, 1}},
        // Flat: the global ambient of 0.2 times the ambient gives the colour.
        {"Materialfv", {GL_FRONT_AND_BACK, GL_AMBIENT, 0x33 / 51.0, 0x66 / 51.0, 0x99 / 51.0, 1}},
        {"Enable", {GL_COLOR_MATERIAL}},
        {"ColorMaterial", {GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE}},
        {"ColorPointer", {3, GL_FLOAT, 0}},
        {"EnableClientState", {GL_TEXTURE_COORD_ARRAY}},
        {"TexCoordPointer", {2, GL_FLOAT, 0}},
        {"Enable", {GL_CLIP_PLANE1}},
        {"ClipPlane", {GL_CLIP_PLANE1, 1, 2, 3, 4}},
    }));
    GpuProgram* none = nullptr;
    // Null programs make it return false.
    EXPECT_FALSE(ctx.BindColorPrograms(none, none)) << "no program object yet: colours stay on the processor";

    // In software mode the same setters only fill fields on the context.
    ctx.SetRequestedMode(RenderModeSoftware);
    ctx.Configure(kViewRect, &camera);
    gl.Clear();
    ctx.SetShinyColor(0x123456);
    ctx.SetOpacity(0.5f);
    ctx.SetVertexArray(xyz, 2);
    ctx.SetColorArray(xyz);
    ctx.SetClipPlane(1, 2, 3, 4);
    EXPECT_EQ(ctx.currentColor, 0x123456u);
    EXPECT_EQ(ctx.opacity, 0.5f);
    EXPECT_EQ(ctx.vertexCount, 2);
    EXPECT_EQ(ctx.colors, xyz);
    // colorSource follows the last array set: 1 after a colour array, 2 after texture coordinates.
    EXPECT_EQ(ctx.colorSource, 1u);
    ctx.SetTexCoordArray(uv);
    EXPECT_EQ(ctx.colorSource, 2u);
    EXPECT_TRUE(gl.calls.empty()) << "software mode makes no GL call";

    // After Release the mode is RenderModeNone and the setters change nothing.
    ctx.Release();
    ctx.SetShinyColor(0xFFFFFF);
    ctx.SetVertexArray(xyz, 2);
    EXPECT_EQ(ctx.vertexCount, 0) << "mode 0 ignores drawing state";
    EXPECT_TRUE(gl.calls.empty());
}

TEST_F(RenderContextTest, GpuProgramsNeedOpenGLAndAllFourExtensions)
{
    // No GL until Configure.
    EXPECT_FALSE(ctx.CanUseGPUPrograms()) << "mode 0";
    ctx.Configure(kViewRect, &camera);
    // The recording table's default extensions include all four.
    EXPECT_TRUE(ctx.CanUseGPUPrograms());
    // Three of the four is not enough.
    gl.extensions = "GL_ARB_vertex_program GL_ARB_fragment_program GL_ARB_shader_objects";
    EXPECT_FALSE(ctx.CanUseGPUPrograms());
}

TEST_F(RenderContextTest, IgnoreZBufferFlagChangesOnlyWithOpenGL)
{
    // With OpenGL unavailable the flag keeps its value; only after a working probe can it be
    // cleared. The test ends with it set, as it began.
    SetIgnoreZBufferTest(true);
    Probe(false);
    SetIgnoreZBufferTest(false);
    EXPECT_TRUE(GetIgnoreZBufferTest());
    Probe(true);
    SetIgnoreZBufferTest(false);
    EXPECT_FALSE(GetIgnoreZBufferTest());
    SetIgnoreZBufferTest(true);
}

}  // namespace
