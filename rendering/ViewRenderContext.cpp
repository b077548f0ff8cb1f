/*
 * Keeps the drawing state of one view, which draws either through an OpenGL child window or into
 * software buffers. ConfigureMode picks a mode with ChooseMode and keeps the present setup when
 * NeedsReconfigure finds nothing changed. Otherwise it releases everything and builds the child
 * window or, failing that, the software buffers. The material, array, texture, clip and program
 * setters branch on the mode: in software they only record pointers and values, and in the window
 * they issue GL calls. Released child windows are parked in a process-wide list and are destroyed
 * together by DestroyAllGLWindows; the camera box is copied under a mutex so ReadBox always
 * returns a whole box.
 */
#include "rendering/ViewRenderContext.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/GrowArray.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "drawing/DibImage.h"
#include "drawing/OffscreenSurface.h"
#include "graphs2d/GraphSet.h"
#include "graphmodel/GraphServices.h"
#include "rendering/GLProbe.h"
#include "rendering/GpuProgramObject.h"
#include "rendering/MeshBuffer.h"

#include <GL/gl.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#ifndef GL_VERTEX_PROGRAM_ARB
// Defined here when the GL header lacks the names of the program extension that the colour
// programs use.
#define GL_VERTEX_PROGRAM_ARB 0x8620
#define GL_FRAGMENT_PROGRAM_ARB 0x8804
#endif

namespace {

// The list owns the records it holds. A process that ends with a surface on
// screen frees the document, and with it the views, as its statics go: the
// windows they park then are never destroyed through the toolkit, which may
// be gone, but their records go with the list.
std::vector<std::unique_ptr<GLWindow>> ParkedWindows;
// A value of 1 makes ChooseMode put every view in software; it is read on each choice.
int32_t HardwareAcceleration = 0;
// SetIgnoreZBufferTest changes it only where GL extensions are available.
bool IgnoreZBufferTest = true;

// Unpacks 0xRRGGBB into GL floats multiplied by scale, with alpha always 1: 0xFF8000 at scale 1
// gives {1, 0.502, 0, 1}.
void Channels(RgbColor rgb, float scale, float (&out)[4])
{
    out[0] = ((rgb >> 16) & 0xFF) / 255.0f * scale;
    out[1] = ((rgb >> 8) & 0xFF) / 255.0f * scale;
    out[2] = (rgb & 0xFF) / 255.0f * scale;
    out[3] = 1;
}

// Translucent surfaces and plot labels send the view to software; a null document forces nothing.
bool DocForcesSoftware(const DocState* doc)
{
    return doc && (doc->hasTranslucent || doc->hasPlotLabels);
}

}  // namespace

ViewRenderContext::ViewRenderContext(GLFunctions& gl) : gl(gl) {}

ViewRenderContext::~ViewRenderContext()
{
    Release();
}

// Returns null, not an exception, when allocation fails.
ViewRenderContext* CreateRenderContext(GLFunctions& gl)
{
    return new (std::nothrow) ViewRenderContext(gl);
}

// The window becomes the parent of any GL child window, and the document is consulted when
// choosing and rebuilding a mode.
void ViewRenderContext::SetOwner(WindowHandle window, DocState* document)
{
    parent = window;
    doc = document;
}

// The rules apply in order, with later ones overriding: without GL extensions the view draws in
// software. In automatic mode the GL window is tried when the rect moved, nothing is set up yet,
// or a recheck is pending in software; otherwise the current mode stays. Other requested modes
// pass through, and then the global setting, the document or an earlier window failure can still
// force software.
int32_t ViewRenderContext::ChooseMode(const ShortRect& rect)
{
    const int32_t requested = GetRequestedMode();
    int32_t m = requested;
    if (!AreGLExtensionsAvailable()) {
        m = RenderModeSoftware;
    } else if (requested == RenderModeAutomatic) {
        const bool moved = !EqualShortRects(rect, viewRect);
        if (moved || mode == RenderModeNone || (mode == RenderModeSoftware && recheck))
            m = RenderModeGLWindow;
        else
            m = mode;
        // A recheck is used up by one automatic choice.
        recheck = false;
    }
    if (HardwareAcceleration == 1 || DocForcesSoftware(doc))
        m = RenderModeSoftware;
    // A child window that could not be made is not tried again before a
    // recheck.
    if (m == RenderModeGLWindow && glFailed)
        m = RenderModeSoftware;
    return m;
}

// Tells whether ConfigureMode must tear down and rebuild; a change of mode always does.
bool ViewRenderContext::NeedsReconfigure(const ShortRect& rect, int32_t m)
{
    if (m != mode)
        return true;
    if (!EqualShortRects(rect, viewRect)) {
        if (mode == RenderModeGLWindow) {
            // BeginFrame moves the child window.
            viewRect = rect;
            return false;
        }
        // In software a new rect needs new buffers.
        return true;
    }
    if (m != RenderModeSoftware)
        return false;
    // A rebuild is due when the document's translucent flag and the presence of the heads buffer
    // disagree.
    const bool translucent = doc && doc->hasTranslucent;
    if (translucent != (heads != nullptr))
        return true;
    // A new image can come at the old address with another size or stride.
    DibImage* image = doc ? doc->graphPaneImage : nullptr;
    uint8_t* pixels = image ? reinterpret_cast<uint8_t*>(GetDibImageBits(image)) : nullptr;
    // The height is compared by magnitude, since a DIB's height is negative when its rows run top
    // down. Without an image only the address is compared.
    return pixels != targetPixels || (image && (image->header.biWidth != targetWidth ||
                                                std::abs(image->header.biHeight) != targetHeight ||
                                                GetDibImageRowBytes(image) != targetRowBytes));
}

void ViewRenderContext::Configure(const ShortRect& rect, Camera3D* cam)
{
    ConfigureMode(rect, cam);
}

// The pointer is stored outside the lock; only the box copy is guarded. A null camera marks the
// box unknown but leaves the old numbers in place.
void ViewRenderContext::SetCamera(Camera3D* cam)
{
    camera = cam;
    MutexLock hold(boxMutex);
    boxKnown = cam != nullptr;
    if (cam) {
        const double values[6] = {cam->xmin, cam->xmax, cam->ymin, cam->ymax, cam->zmin, cam->zmax};
        std::copy(values, values + 6, box);
    }
}

// Copies the box even when it is unknown; the result tells whether the numbers are valid.
bool ViewRenderContext::ReadBox(double (&out)[6])
{
    MutexLock hold(boxMutex);
    std::copy(box, box + 6, out);
    return boxKnown;
}

void ViewRenderContext::ConfigureMode(const ShortRect& rect, Camera3D* cam)
{
    // The camera is set before choosing, and set again after Release, because ClearRecord forgets
    // it.
    SetCamera(cam);
    const int32_t m = ChooseMode(rect);
    if (!NeedsReconfigure(rect, m)) {
        // With nothing to rebuild, only the GL context is made current again; in software this
        // does nothing.
        MakeCurrent();
        return;
    }
    Release();
    SetCamera(cam);
    // NeedsReconfigure compares later rects against this one.
    viewRect = rect;
    if (m == RenderModeGLWindow) {
        if (CreateGLChildWindow(*this)) {
            mode = RenderModeGLWindow;
            return;
        }
        // Without a window to draw in, the view draws in software.
        glFailed = true;
        // glFailed keeps ChooseMode away from the GL window until RequestModeRecheck, and the
        // software setup below takes over now.
        PostFailure(FailureRendering);
    }
    // If the buffers cannot be made, mode stays RenderModeNone from the release, so the next
    // ConfigureMode tries again.
    if (InitSoftwareBuffers() != 0) {
        ReleaseSoftwareBuffers();
        PostFailure(FailureOutOfMemory);
        return;
    }
    mode = RenderModeSoftware;
}

// Both surfaces are cleared after disposal, so a repeated call does not dispose of them again.
void ViewRenderContext::ReleaseSoftwareBuffers()
{
    if (background)
        DisposeOffscreenSurface(background);
    background = nullptr;
    depthBuffer.reset();
    heads.reset();
    FreeFragmentChunks(fragments);
    if (supersample)
        DisposeOffscreenSurface(supersample);
    supersample = nullptr;
}

// In the GL window the pending commands are finished and the context is released before the window
// is parked rather than destroyed. The software buffers and the record are cleared in every mode,
// which lets the destructor call this whatever the mode.
void ViewRenderContext::Release()
{
    if (mode == RenderModeGLWindow && glWindow) {
        glWindow->MakeCurrent();
        gl.Finish();
        gl.DoneCurrent();
        ParkGLWindow(glWindow);
        glWindow = nullptr;
    }
    ReleaseSoftwareBuffers();
    ClearRecord();
}

void ViewRenderContext::ClearRecord()
{
    // Only the requested mode, the document, the parent window and a
    // failed child window survive a release.
    viewRect = ShortRect{0, 0, 0, 0};
    SetCamera(nullptr);
    mode = RenderModeNone;
    useBufferObjects = nvidia = recheck = false;
    for (uint32_t& name : backgroundTextures)
        name = 0;
    postPassTexture = 0;
    postPassWidth = postPassHeight = 0;
    backgroundComposed = false;
    targetPixels = nullptr;
    targetRowBytes = targetWidth = targetHeight = 0;
    bufferWidth = bufferHeight = 0;
    factor = 1;
    innerRect = ShortRect{0, 0, 0, 0};
    raster = SoftwareTarget{};
    eye = right = up = viewDirection = Vec3{0, 0, 0};
    depthScale = depthOffset = 0;
    vertexCount = 0;
    positions = normals = texCoords = colors = nullptr;
    // The colour defaults to white and the opacity to fully opaque.
    currentColor = 0xFFFFFF;
    opacity = 1;
    boundTexture = colorSource = 0;
    glFrame.reset();
    glFrameWidth = glFrameHeight = 0;
    glFrameShown = false;
}

// recheck lets automatic mode try the GL window again from software, and clearing glFailed allows
// a failed window to be tried again.
void ViewRenderContext::RequestModeRecheck()
{
    recheck = true;
    glFailed = false;
}

void ViewRenderContext::RequestRedraw()
{
    if (doc)
        doc->RequestRedraw();
}

// Null unless a GL child window is in use.
GLContextHandle ViewRenderContext::GetGLContext()
{
    return mode == RenderModeGLWindow && glWindow ? glWindow->context : nullptr;
}

void ViewRenderContext::MakeCurrent()
{
    if (mode == RenderModeGLWindow && glWindow)
        glWindow->MakeCurrent();
}

GLWindow* ViewRenderContext::GetVBOWindow()
{
    return mode == RenderModeGLWindow ? glWindow : nullptr;
}

// True only when the window's context can be made current and all four program and shader
// extensions are present.
bool ViewRenderContext::CanUseGPUPrograms()
{
    if (mode != RenderModeGLWindow || !glWindow || !glWindow->MakeCurrent())
        return false;
    for (const char* name :
         {"GL_ARB_vertex_program", "GL_ARB_fragment_program", "GL_ARB_fragment_shader", "GL_ARB_shader_objects"}) {
        if (!HasGLExtension(gl, name))
            return false;
    }
    return true;
}

// All three are zero while the box is unknown.
void ViewRenderContext::GetBoxSize(double& dx, double& dy, double& dz)
{
    dx = dy = dz = 0;
    double b[6];
    if (!ReadBox(b))
        return;
    dx = b[1] - b[0];
    dy = b[3] - b[2];
    dz = b[5] - b[4];
}

// Maps each packed x, y, z triple into the box scaled so that each side spans 4 units around its
// centre, and returns the largest distance from the centre. With x from 0 to 10, x = 10 maps to
// (10 - 5) * 0.4 = 2, so a box corner lies at sqrt(12). Null input, no points or an unknown box
// give 0.
double ViewRenderContext::GetBoundingRadius(const float* xyz, int32_t count)
{
    double b[6];
    if (!xyz || count <= 0 || !ReadBox(b))
        return 0;
    const double cx = (b[0] + b[1]) / 2, cy = (b[2] + b[3]) / 2, cz = (b[4] + b[5]) / 2;
    const double sx = 4 / (b[1] - b[0]), sy = 4 / (b[3] - b[2]), sz = 4 / (b[5] - b[4]);
    double largest = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double x = (xyz[3 * i] - cx) * sx, y = (xyz[3 * i + 1] - cy) * sy, z = (xyz[3 * i + 2] - cz) * sz;
        largest = std::max(largest, std::sqrt(x * x + y * y + z * z));
    }
    return largest;
}

// In software the colour is recorded, and colorSource 0 marks a single colour, where the colour
// and texture coordinate arrays set 1 and 2. In the window it becomes a shiny material, with
// specular and diffuse both in that colour.
void ViewRenderContext::SetShinyColor(RgbColor rgb)
{
    if (mode == RenderModeSoftware) {
        currentColor = rgb;
        colorSource = 0;
    } else if (mode == RenderModeGLWindow) {
        float c[4];
        Channels(rgb, 1, c);
        gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 32);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, c);
    }
}

void ViewRenderContext::SetFlatColor(RgbColor rgb)
{
    if (mode == RenderModeSoftware) {
        currentColor = rgb;
        colorSource = 0;
    } else if (mode == RenderModeGLWindow) {
        const float black[4] = {0, 0, 0, 1};
        float ambient[4];
        // The global ambient of 0.2 then gives the colour itself.
        Channels(rgb, 1 / 0.2f, ambient);
        // With no specular or diffuse, only ambient light shows the colour.
        gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    }
}

// Only the software path records opacity; the window ignores it.
void ViewRenderContext::SetOpacity(float value)
{
    if (mode == RenderModeSoftware)
        opacity = value;
}

// The vertex count is recorded only in software.
void ViewRenderContext::SetVertexArray(const float* xyz, int32_t count)
{
    if (mode == RenderModeSoftware) {
        positions = xyz;
        vertexCount = count;
    } else if (mode == RenderModeGLWindow) {
        gl.VertexPointer(3, GL_FLOAT, 0, xyz);
    }
}

void ViewRenderContext::SetNormalArray(const float* xyz)
{
    if (mode == RenderModeSoftware) {
        normals = xyz;
    } else if (mode == RenderModeGLWindow) {
        gl.EnableClientState(GL_NORMAL_ARRAY);
        gl.NormalPointer(GL_FLOAT, 0, xyz);
    }
}

void ViewRenderContext::SetColorArray(const float* rgb)
{
    if (mode == RenderModeSoftware) {
        colors = rgb;
        colorSource = 1;
    } else if (mode == RenderModeGLWindow) {
        // EnableColorArrayMaterial.
        const float white[4] = {1, 1, 1, 1};
        gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 32);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
        // Colour material lets the array's colours set ambient and diffuse per vertex.
        gl.Enable(GL_COLOR_MATERIAL);
        gl.ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        gl.EnableClientState(GL_COLOR_ARRAY);
        gl.ColorPointer(3, GL_FLOAT, 0, rgb);
    }
}

void ViewRenderContext::SetTexCoordArray(const float* uv)
{
    if (mode == RenderModeSoftware) {
        texCoords = uv;
        colorSource = 2;
    } else if (mode == RenderModeGLWindow) {
        // EnableTextureMaterial.
        const float white[4] = {1, 1, 1, 1};
        gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 32);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.TexCoordPointer(2, GL_FLOAT, 0, uv);
    }
}

// Software only records the texture name.
void ViewRenderContext::BindTexture(uint32_t texture)
{
    if (mode == RenderModeSoftware) {
        boundTexture = texture;
    } else if (mode == RenderModeGLWindow) {
        gl.Enable(GL_TEXTURE_2D);
        gl.BindTexture(GL_TEXTURE_2D, texture);
    }
}

// In software the disable calls leave the recorded pointers and colorSource untouched.
void ViewRenderContext::DisableTexCoordArray()
{
    if (mode == RenderModeGLWindow) {
        gl.Disable(GL_TEXTURE_2D);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

void ViewRenderContext::DisableColorArray()
{
    if (mode == RenderModeGLWindow) {
        gl.Disable(GL_COLOR_MATERIAL);
        gl.DisableClientState(GL_COLOR_ARRAY);
    }
}

void ViewRenderContext::DisableNormalArray()
{
    if (mode == RenderModeGLWindow)
        gl.DisableClientState(GL_NORMAL_ARRAY);
}

// Only clip plane 1 is used, and only in the window.
void ViewRenderContext::SetClipPlane(double a, double b, double c, double d)
{
    if (mode == RenderModeGLWindow) {
        const double equation[4] = {a, b, c, d};
        gl.Enable(GL_CLIP_PLANE1);
        gl.ClipPlane(GL_CLIP_PLANE1, equation);
    }
}

void ViewRenderContext::DisableClipPlane()
{
    if (mode == RenderModeGLWindow)
        gl.Disable(GL_CLIP_PLANE1);
}

// Returns false before touching GL when not in a window or when a program is missing. Otherwise
// lighting goes off, the program targets and face culling go on and both programs are bound, so
// the GL state has changed even when the result is false.
bool ViewRenderContext::BindColorPrograms(GpuProgram* fragment, GpuProgram* vertex)
{
    if (mode != RenderModeGLWindow || !fragment || !vertex || !glWindow || !glWindow->MakeCurrent())
        return false;
    gl.Disable(GL_LIGHTING);
    gl.Enable(GL_VERTEX_PROGRAM_ARB);
    gl.Enable(GL_FRAGMENT_PROGRAM_ARB);
    BindGpuProgram(gl, *vertex);
    BindGpuProgram(gl, *fragment);
    // Local parameter 0 of the vertex program starts at (1, 0, 0, 0); FlipColorProgramSide turns
    // it to -1 for the second pass.
    gl.ProgramLocalParameter4d(GL_VERTEX_PROGRAM_ARB, 0, 1, 0, 0, 0);
    gl.Enable(GL_CULL_FACE);
    return vertex->IsUsable() && fragment->IsUsable();
}

void ViewRenderContext::FlipColorProgramSide()
{
    if (mode != RenderModeGLWindow)
        return;
    gl.ProgramLocalParameter4d(GL_VERTEX_PROGRAM_ARB, 0, -1, 0, 0, 0);
    // The second pass draws the back faces only.
    gl.CullFace(GL_FRONT);
}

void ViewRenderContext::UnbindColorPrograms()
{
    if (mode != RenderModeGLWindow)
        return;
    gl.Enable(GL_LIGHTING);
    gl.Disable(GL_VERTEX_PROGRAM_ARB);
    gl.Disable(GL_FRAGMENT_PROGRAM_ARB);
    gl.Disable(GL_CULL_FACE);
    // Culling returns to back faces, so the next BindColorPrograms culls back faces again.
    gl.CullFace(GL_BACK);
}

void ViewRenderContext::SetFragmentProgramParameter(int32_t index, const double (&values)[4])
{
    // Negative indices are ignored.
    if (mode == RenderModeGLWindow && index >= 0)
        gl.ProgramLocalParameter4dv(GL_FRAGMENT_PROGRAM_ARB, static_cast<uint32_t>(index), values);
}

// On success the context holds the window in glWindow until Release parks it.
bool CreateGLChildWindow(ViewRenderContext& ctx)
{
    auto* window = new (std::nothrow) GLWindow;
    if (!window)
        return false;
    window->gl = &ctx.gl;
    if (!ctx.gl.CreateWindowAndContext(*window, ctx.parent, GetGLWindowSamples())) {
        // The partly made window and context are destroyed before the record is deleted.
        ctx.gl.DestroyWindowAndContext(*window);
        delete window;
        return false;
    }
    ctx.glWindow = window;
    ctx.nvidia = IsNVIDIARendererString(ctx.gl);
    // The pass lays the converted frame over the background by the frame's
    // alpha; a frame without alpha would cover the background with black.
    ctx.hsvPostPass = !ctx.nvidia && ctx.gl.GetIntegerv(GL_ALPHA_BITS) > 0;
    ctx.useBufferObjects = ShouldUseVBOs(ctx.gl);
    SetupLighting(ctx.gl);
    ctx.gl.PointSize(1.5f);
    return true;
}

// The list takes ownership of the window; a null window is ignored.
void ParkGLWindow(GLWindow* window)
{
    if (window)
        ParkedWindows.emplace_back(window);
}

void DestroyAllGLWindows()
{
    for (const std::unique_ptr<GLWindow>& window : ParkedWindows) {
        // Meshes still in the window's buffers take their data back first.
        MeshBuffer::EvacuateWindow(window.get());
        // A record without GL functions is only freed, and the clear below deletes every record.
        if (window->gl)
            window->gl->DestroyWindowAndContext(*window);
    }
    ParkedWindows.clear();
}

int32_t ParkedGLWindowCount()
{
    return static_cast<int32_t>(ParkedWindows.size());
}

int32_t GetHardwareAcceleration()
{
    return HardwareAcceleration;
}

void SetHardwareAcceleration(int32_t value)
{
    HardwareAcceleration = value;
}

bool GetIgnoreZBufferTest()
{
    return IgnoreZBufferTest;
}

void SetIgnoreZBufferTest(bool value)
{
    // Without GL extensions the setting stays as it is.
    if (AreGLExtensionsAvailable())
        IgnoreZBufferTest = value;
}

// Releases the graphs' render resources, puts a graph set back into automatic mode, and regraphs
// if the pane is shown; otherwise only the pane is redrawn.
void RestartRenderingAndRegraph(DocState* doc)
{
    if (!doc || !doc->Graphs)
        return;
    doc->Graphs->ReleaseRenderResources();
    if (auto* graphs = dynamic_cast<GraphSet*>(doc->Graphs))
        graphs->SetRenderMode(RenderModeAutomatic);
    if (doc->IsGraphPaneShown()) {
        // Read before Recompute, so an animation that was running is started again afterwards.
        const bool animating = doc->IsAnimating();
        doc->Recompute();
        doc->BeginGraphing();
        if (animating)
            doc->StartAnimation();
    } else {
        ShellRedrawGraphPane(doc);
    }
}
