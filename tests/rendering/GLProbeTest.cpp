/*
 * Checks the OpenGL capability probe against a RecordingGL that logs each call and lets each case
 * set the extension lists, renderer name, granted sample counts, missing entry points and whether
 * the probe context works. The first tests call the helpers that match extension words and choose
 * vendor and buffer-object use. Later ones run ProbeOpenGL or DeferOpenGLProbe and read the
 * process-wide outcome through GetGLWindowSamples, AreGLExtensionsAvailable and GetProbeCount. The
 * last two build ViewRenderContexts after a probe and check that they reuse its outcome.
 */
#include "rendering/GLProbe.h"

#include "document/DocState.h"
#include "drawing/DibImage.h"
#include "rendering/ViewRenderContext.h"
#include "support/RecordingGL.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(GLProbe, ExtensionNamesMatchWholeWordsOnly)
{
    struct Case {
        const char* list;
        const char* name;
        bool expected;
    };
    // A name matches only as a whole space-separated word. A prefix ("GL_ARB_vertex_buffer" inside
    // "..._object") fails, and so does a word with extra letters on either side. An empty name, a
    // name containing a space and a null list never match.
    const Case cases[] = {
        {"GL_ARB_vertex_buffer_object", "GL_ARB_vertex_buffer", false},
        {"GL_ARB_vertex_buffer_object GL_ARB_vertex_buffer", "GL_ARB_vertex_buffer", true},
        {"XGL_ARB_multisample GL_ARB_multisample_x", "GL_ARB_multisample", false},
        {"GL_A GL_ARB_multisample", "GL_ARB_multisample", true},
        {"GL_ARB_multisample GL_B", "GL_ARB_multisample", true},
        {"GL_ARB_multisample", "", false},
        {"GL_ARB multisample", "GL_ARB multisample", false},
        {nullptr, "GL_ARB_multisample", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListHasExtension(c.list, c.name), c.expected) << (c.list ? c.list : "(none)") << " / " << c.name;

    // HasGLExtension searches both the GL list and the window-system list; "GL_ONLY" fails because
    // it is only a prefix of a word in each.
    RecordingGL gl;
    gl.extensions = "GL_ONLY_IN_GL";
    gl.windowSystemExtensions = "GLX_ONLY_IN_WINDOW_SYSTEM";
    EXPECT_TRUE(HasGLExtension(gl, "GL_ONLY_IN_GL"));
    EXPECT_TRUE(HasGLExtension(gl, "GLX_ONLY_IN_WINDOW_SYSTEM"));
    EXPECT_FALSE(HasGLExtension(gl, "GL_ONLY"));
}

TEST(GLProbe, RendererNamesDecideVendorAndBufferObjects)
{
    struct Case {
        const char* renderer;
        bool nvidia, vbos;
    };
    // "nVidia GeForce" and "NV30" count as NVIDIA but "Nouveau" does not; of these renderers only
    // "ATI Radeon 9800 Pro" is refused buffer objects.
    const Case cases[] = {
        {"nVidia GeForce", true, true},
        {"NV30", true, true},
        {"Nouveau", false, true},
        {"ATI Radeon 9800 Pro", false, false},
        {"ATI Radeon 9600", false, true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false, true},
    };
    RecordingGL gl;
    for (const Case& c : cases) {
        gl.renderer = c.renderer;
        EXPECT_EQ(IsNVIDIARendererString(gl), c.nvidia) << c.renderer;
        EXPECT_EQ(ShouldUseVBOs(gl), c.vbos) << c.renderer;
    }
    // Even an NVIDIA renderer needs a buffer-object extension in the list, so a list holding only
    // the vertex-program extension turns buffer objects off.
    gl.extensions = "GL_ARB_vertex_program";
    gl.renderer = "NV30";
    EXPECT_FALSE(ShouldUseVBOs(gl)) << "no buffer-object extension";
}

TEST(GLProbe, ProbeChoosesSamplesAndNeedsEveryEntryPoint)
{
    struct Case {
        std::set<int> granted;
        std::string missing;
        bool probeWorks;
        int samples;
        bool available;
    };
    // The probe prefers 4 samples to 2 and reports 0 when none is granted, which still leaves
    // extensions available. A missing entry point or a failing probe context makes them
    // unavailable, and a failing probe also reports 0 samples.
    const Case cases[] = {
        {{4, 2}, "", true, 4, true},
        {{2}, "", true, 2, true},
        {{}, "", true, 0, true},
        {{4}, "glProgramStringARB", true, 4, false},
        {{4}, "glProgramLocalParameter4dARB", true, 4, false},
        {{4}, "", false, 0, false},
    };
    for (const Case& c : cases) {
        RecordingGL gl;
        gl.grantedSamples = c.granted;
        if (!c.missing.empty())
            gl.missingEntryPoints.insert(c.missing);
        gl.probeWorks = c.probeWorks;
        ProbeOpenGL(gl);
        EXPECT_EQ(GetGLWindowSamples(), c.samples);
        EXPECT_EQ(AreGLExtensionsAvailable(), c.available) << c.missing;
        EXPECT_EQ(gl.Count("EndProbe"), c.probeWorks ? 1 : 0) << "the probe's context lives only while it runs";
    }
    // Entry points resolve in order and stop at the first missing one.
    RecordingGL gl;
    // With EntryBindBuffer missing, GetProcAddress runs for every entry up to and including it. If
    // its index were 3, that would be 4 lookups, and its slot stays null.
    gl.missingEntryPoints.insert(kGLEntryPointNames[EntryBindBuffer]);
    ProbeOpenGL(gl);
    EXPECT_EQ(gl.Count("GetProcAddress"), EntryBindBuffer + 1);
    EXPECT_EQ(GetGLEntryPoint(EntryBindBuffer), nullptr);
}

// A deferred probe runs once, on the first question about its outcome,
// whichever question that is; a probe run directly ends the wait.
TEST(GLProbe, DeferredProbeRunsOnceOnTheFirstQuestion)
{
    // Each lambda asks one public question about the outcome, and the loop checks that each one
    // alone starts the deferred probe.
    const std::function<void()> questions[] = {
        [] { (void)AreGLExtensionsAvailable(); },
        [] { (void)GetGLWindowSamples(); },
        [] { (void)GetGLRendererName(); },
        [] { (void)GetGLVersionText(); },
        [] { (void)GetGLEntryPoint(EntryBindBuffer); },
    };
    for (const auto& ask : questions) {
        RecordingGL gl;
        gl.grantedSamples = {2};
        // The probe count is process-wide, so each round reads a baseline first and checks against
        // it.
        const int probes = GetProbeCount();
        DeferOpenGLProbe(gl);
        // Deferring only marks the probe as pending: nothing is counted and no probe context is
        // begun.
        EXPECT_TRUE(IsOpenGLProbePending());
        EXPECT_EQ(GetProbeCount(), probes);
        EXPECT_EQ(gl.Count("BeginProbe"), 0);
        ask();
        EXPECT_FALSE(IsOpenGLProbePending());
        EXPECT_EQ(GetProbeCount(), probes + 1);
        EXPECT_EQ(GetGLWindowSamples(), 2);
        EXPECT_TRUE(AreGLExtensionsAvailable());
        EXPECT_EQ(gl.Count("BeginProbe"), 1);
    }
    // A direct probe settles the outcome and clears the pending mark, so RunPendingOpenGLProbe has
    // nothing left to run and the deferred GL never sees BeginProbe.
    RecordingGL deferred, direct;
    DeferOpenGLProbe(deferred);
    ProbeOpenGL(direct);
    EXPECT_FALSE(IsOpenGLProbePending());
    RunPendingOpenGLProbe();
    EXPECT_EQ(deferred.Count("BeginProbe"), 0);
    EXPECT_EQ(direct.Count("BeginProbe"), 1);
}

TEST(GLProbe, ContextsUseTheProbeOutcomeWithoutProbingAgain)
{
    RecordingGL probe;
    probe.grantedSamples = {2};
    ProbeOpenGL(probe);
    const int probes = GetProbeCount();
    DocState doc;
    doc.graphPaneImage = NewDibImage(ShortRect{0, 0, 50, 50});
    RecordingGL gl;
    Camera3D camera{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, -2, 2, -2, 2, -2, 2, kDefaultZoom3D, kMinDepthRadius3D};
    {
        ViewRenderContext first(gl), second(gl);
        // Two contexts on one GL, each configured for three frames, must all take their pixel
        // format from the probe.
        for (ViewRenderContext* ctx : {&first, &second}) {
            ctx->SetOwner(nullptr, &doc);
            for (int frame = 0; frame < 3; ++frame)
                ctx->Configure(ShortRect{0, 0, 50, 50}, &camera);
        }
        EXPECT_EQ(gl.Args("CreateWindowAndContext"), std::vector<double>{2}) << "the probe's 2-sample format";
    }
    // Configuring contexts never probes again: the count is unchanged and the contexts' GL never
    // saw BeginProbe.
    EXPECT_EQ(GetProbeCount(), probes);
    EXPECT_EQ(gl.Count("BeginProbe"), 0);
    // The windows outlive the contexts' scope, so they are destroyed before the image they draw
    // into is freed.
    DestroyAllGLWindows();
    DisposeDibImage(doc.graphPaneImage);
}

TEST(GLProbe, FreshChildWindowIsLitAndDrainsErrors)
{
    RecordingGL probe;
    ProbeOpenGL(probe);
    DocState doc;
    doc.graphPaneImage = NewDibImage(ShortRect{0, 0, 50, 50});
    RecordingGL gl;
    gl.renderer = "NVIDIA";
    // The filter hint is unknown to some drivers; its error must not stay queued.
    gl.pendingErrors = {GL_INVALID_ENUM, GL_INVALID_ENUM};
    ViewRenderContext ctx(gl);
    ctx.SetOwner(nullptr, &doc);
    ctx.Configure(ShortRect{0, 0, 50, 50}, nullptr);
    ASSERT_TRUE(ctx.IsOpenGL());
    EXPECT_TRUE(ctx.IsNVIDIARenderer());
    EXPECT_TRUE(ctx.UsesVBOs());
    EXPECT_EQ(ctx.GetVBOWindow(), ctx.glWindow);
    // A fresh window gets smooth shading, lighting, normalisation, depth testing and two-sided
    // lighting with ambient 0.2. Light 0's direction (-1, 1, 1, 0) is set after LoadIdentity, so
    // it is taken in eye space.
    EXPECT_TRUE(gl.HasSequence({
        {"ShadeModel", {GL_SMOOTH}},
        {"Enable", {GL_LIGHTING}},
        {"Enable", {GL_NORMALIZE}},
        {"Enable", {GL_DEPTH_TEST}},
        {"LightModeli", {GL_LIGHT_MODEL_TWO_SIDE, 1}},
        {"LightModelfv", {GL_LIGHT_MODEL_AMBIENT, 0.2, 0.2, 0.2, 1}},
        {"LoadIdentity", {}},
        {"Lightfv", {GL_LIGHT0, GL_DIFFUSE, 0.6, 0.6, 0.6, 1}},
        {"Lightfv", {GL_LIGHT0, GL_SPECULAR, 0.2, 0.2, 0.2, 1}},
        {"Lightfv", {GL_LIGHT0, GL_POSITION, -1, 1, 1, 0}},
        {"Enable", {GL_LIGHT0}},
        {"EnableClientState", {GL_VERTEX_ARRAY}},
        {"PointSize", {1.5}},
    }));
    // Both queued errors are drained, not only the first.
    EXPECT_TRUE(gl.pendingErrors.empty());
    ctx.Release();
    DestroyAllGLWindows();
    DisposeDibImage(doc.graphPaneImage);
}

}  // namespace
