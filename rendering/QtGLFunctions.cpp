// The system's OpenGL through Qt: compatibility-profile contexts (the views
// use the fixed-function pipeline and ARB programs), child windows placed
// in the graph pane by a window container, and GL 1.1 called directly on
// the current context.
#include "CoreUtilities/SystemInfo.h"
#include "rendering/GLChildWindow.h"
#include "rendering/GLFunctions.h"
#include "rendering/GLProbe.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QSurfaceFormat>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Compatibility profile 2.1, 24-bit depth, 8-bit red, green and blue, double-buffered. A sample
// count of 0 or less becomes -1, Qt's default of no preference.
QSurfaceFormat CompatibilityFormat(int samples)
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSamples(samples > 0 ? samples : -1);
    return format;
}

// Platforms that show nothing on a screen have no OpenGL worth probing.
bool PlatformCanShowOpenGL()
{
    // Null when the application object is not a QGuiApplication, for example a core-only
    // application.
    const QString name = QGuiApplication::platformName();
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && name != QLatin1String("offscreen") &&
           name != QLatin1String("minimal");
}

// Loading the driver maps a few hundred megabytes (its compiler, its
// threads' stacks); with less address space left than this it fails inside
// the driver, which crashes rather than reports. Every view then draws in
// software.
constexpr uint64_t kOpenGLDriverBytes = uint64_t(512) << 20;

bool RoomForOpenGLDriver()
{
    // The space check runs before any context is made, so the driver is never loaded without room.
    return SystemAddressSpaceLeft() >= kOpenGLDriverBytes;
}

// Set at exit before the toolkit's per-thread context record is torn down:
// graphs freed with the document after that find their buffers gone with
// the driver and ask the toolkit nothing.
bool ContextsGone = false;

// Registered once the record exists (asking for the current context makes
// it), so that it runs before the record goes.
void NoteContextsGoAtExit()
{
    // The function-local static runs its lambda once per process, on the first window creation
    // that succeeds.
    static const bool registered = [] {
        QOpenGLContext::currentContext();
        return std::atexit([] { ContextsGone = true; }) == 0;
    }();
    (void)registered;
}

template <typename F>
F Entry(GLEntryPoint which)
{
    // Entry points come from the probe's table. A missing one is null, and each wrapper below then
    // does nothing or returns its zero or false default.
    return reinterpret_cast<F>(GetGLEntryPoint(which));
}

class QtGLFunctions final : public GLFunctions {
public:
    // The probe's surface and context stay in members until EndProbe, so entry-point lookups
    // during the probe find a current context.
    bool BeginProbe() override
    {
        if (!PlatformCanShowOpenGL() || !RoomForOpenGLDriver())
            return false;
        probeSurface_ = std::make_unique<QOffscreenSurface>();
        probeSurface_->setFormat(CompatibilityFormat(0));
        probeSurface_->create();
        probeContext_ = std::make_unique<QOpenGLContext>();
        probeContext_->setFormat(CompatibilityFormat(0));
        // Any failure goes through EndProbe, which releases what was made.
        if (!probeSurface_->isValid() || !probeContext_->create() || !probeContext_->makeCurrent(probeSurface_.get())) {
            EndProbe();
            return false;
        }
        return true;
    }
    void EndProbe() override
    {
        if (probeContext_)
            probeContext_->doneCurrent();
        probeContext_.reset();
        probeSurface_.reset();
    }
    // A throwaway surface and context try the sample count. Both are destroyed when the method
    // returns.
    bool TryMultisampleFormat(int samples) override
    {
        QOffscreenSurface surface;
        surface.setFormat(CompatibilityFormat(samples));
        surface.create();
        QOpenGLContext context;
        context.setFormat(CompatibilityFormat(samples));
        // The format Qt reports must grant at least the requested samples; fewer counts as
        // refused.
        bool granted = surface.isValid() && context.create() && context.format().samples() >= samples;
        // The probe's own context stays current for the entry points.
        if (probeContext_ && probeSurface_)
            probeContext_->makeCurrent(probeSurface_.get());
        return granted;
    }
    // The child starts 1 by 1 at the origin; MoveWindow later places it over its view.
    bool CreateWindowAndContext(GLWindow& window, WindowHandle parent, int samples) override
    {
        auto* child = new GLChildWindow(parent);
        child->setFormat(CompatibilityFormat(samples));
        child->setGeometry(0, 0, 1, 1);
        // The container widget embeds the QWindow in the parent pane and becomes its owner.
        QWidget* container = QWidget::createWindowContainer(child, parent);
        container->setGeometry(0, 0, 1, 1);
        container->setFocusPolicy(Qt::NoFocus);
        container->show();
        child->create();
        auto* context = new QOpenGLContext;
        context->setFormat(child->format());
        window.window = child;
        window.container = container;
        // On failure, window and container stay set but the context is null. MakeCurrent then
        // returns false, and DestroyWindowAndContext still deletes the container.
        if (!context->create() || !context->makeCurrent(child)) {
            delete context;
            return false;
        }
        window.context = context;
        // Registration waits until a context exists, so the per-thread record is already there.
        NoteContextsGoAtExit();
        return true;
    }
    void DestroyWindowAndContext(GLWindow& window) override
    {
        auto* context = static_cast<QOpenGLContext*>(window.context);
        if (context) {
            // After exit, Qt's current-context record is no longer touched.
            if (!ContextsGone && QOpenGLContext::currentContext() == context)
                context->doneCurrent();
            delete context;
        }
        // The container owns the child window.
        delete window.container;
        // All three handles are nulled, so later calls on this window see nothing to use.
        window.context = window.window = nullptr;
        window.container = nullptr;
    }
    bool MakeCurrent(GLWindow& window) override
    {
        auto* context = static_cast<QOpenGLContext*>(window.context);
        auto* child = static_cast<QWindow*>(window.window);
        // After exit this is always false, so MeshBuffer::DeleteVBOs skips its GL calls.
        if (!context || !child || ContextsGone)
            return false;
        // A context already current on this window is not made current again.
        if (QOpenGLContext::currentContext() == context && context->surface() == child)
            return true;
        return context->makeCurrent(child);
    }
    void DoneCurrent() override
    {
        if (ContextsGone)
            return;
        if (QOpenGLContext* current = QOpenGLContext::currentContext())
            current->doneCurrent();
    }
    void MoveWindow(GLWindow& window, int x, int y, int width, int height) override
    {
        if (!window.container)
            return;
        // The view's rectangle counts device pixels, the window's geometry
        // logical ones: on a scaled screen the window would cover more than
        // its view.
        QWidget* pane = window.container->parentWidget();
        // For example, at ratio 2, a view at x 100 and width 200 becomes logical x 50, with right
        // edge qRound(300 / 2) - 1 = 149: width 100.
        const qreal ratio = pane ? pane->devicePixelRatioF() : 1.0;
        const QRect place(QPoint(qRound(x / ratio), qRound(y / ratio)),
                          QPoint(qRound((x + width) / ratio) - 1, qRound((y + height) / ratio) - 1));
        const bool resized = window.container->size() != place.size();
        window.container->setGeometry(place);
        // Mesa's software driver learns a window's new size only at a buffer
        // swap; until then the frame would be drawn into the old size.
        auto* context = static_cast<QOpenGLContext*>(window.context);
        // The swap happens only when this context is current, so no other window's frame is
        // touched.
        if (resized && context && QOpenGLContext::currentContext() == context)
            context->swapBuffers(static_cast<QWindow*>(window.window));
    }
    void SwapBuffers(GLWindow& window) override
    {
        auto* context = static_cast<QOpenGLContext*>(window.context);
        if (context && window.window)
            context->swapBuffers(static_cast<QWindow*>(window.window));
    }
    void SetWindowViewRect(GLWindow& window, const ShortRect* rect) override
    {
        if (window.window)
            static_cast<GLChildWindow*>(window.window)->SetViewRect(rect);
    }
    // This back-end has no window-system extension string.
    const char* WindowSystemExtensions() override { return nullptr; }
    void* GetProcAddress(const char* name) override
    {
        QOpenGLContext* current = QOpenGLContext::currentContext();
        // Null when no context is current on this thread.
        return current ? reinterpret_cast<void*>(current->getProcAddress(name)) : nullptr;
    }

    // Calls from here on go straight to GL 1.1 on whatever context is current.
    const char* GetString(uint32_t name) override { return reinterpret_cast<const char*>(glGetString(name)); }
    uint32_t GetError() override { return glGetError(); }
    void Enable(uint32_t cap) override { glEnable(cap); }
    void CullFace(uint32_t mode) override { glCullFace(mode); }
    void Disable(uint32_t cap) override { glDisable(cap); }
    void EnableClientState(uint32_t array) override { glEnableClientState(array); }
    void DisableClientState(uint32_t array) override { glDisableClientState(array); }
    void Materialf(uint32_t face, uint32_t name, float value) override { glMaterialf(face, name, value); }
    void Materialfv(uint32_t face, uint32_t name, const float* values) override { glMaterialfv(face, name, values); }
    void ColorMaterial(uint32_t face, uint32_t mode) override { glColorMaterial(face, mode); }
    void VertexPointer(int size, uint32_t type, int stride, const void* data) override
    {
        glVertexPointer(size, type, stride, data);
    }
    void NormalPointer(uint32_t type, int stride, const void* data) override { glNormalPointer(type, stride, data); }
    void ColorPointer(int size, uint32_t type, int stride, const void* data) override
    {
        glColorPointer(size, type, stride, data);
    }
    void TexCoordPointer(int size, uint32_t type, int stride, const void* data) override
    {
        glTexCoordPointer(size, type, stride, data);
    }
    void BindTexture(uint32_t target, uint32_t texture) override { glBindTexture(target, texture); }
    uint32_t GenTexture() override
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        return name;
    }
    void TexParameteri(uint32_t target, uint32_t name, int value) override { glTexParameteri(target, name, value); }
    void PixelStorei(uint32_t name, int value) override { glPixelStorei(name, value); }
    void TexImage2D(uint32_t target, int level, int internalFormat, int width, int height, int border,
                    uint32_t format, uint32_t type, const void* pixels) override
    {
        glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    }
    void ClipPlane(uint32_t plane, const double* equation) override { glClipPlane(plane, equation); }
    void Viewport(int x, int y, int width, int height) override { glViewport(x, y, width, height); }
    void ClearColor(float r, float g, float b, float a) override { glClearColor(r, g, b, a); }
    void Clear(uint32_t mask) override { glClear(mask); }
    void MatrixMode(uint32_t mode) override { glMatrixMode(mode); }
    void LoadIdentity() override { glLoadIdentity(); }
    // The viewing and projection matrices of the GL utility library, to the
    // same precision (the camera in single precision, the projection in
    // double), made here so that a start need not map that library.
    void LookAt(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy,
                double uz) override
    {
        // forward points from the eye to the centre.
        float forward[3] = {static_cast<float>(cx - ex), static_cast<float>(cy - ey), static_cast<float>(cz - ez)};
        float up[3] = {static_cast<float>(ux), static_cast<float>(uy), static_cast<float>(uz)};
        float side[3];
        auto normalize = [](float v[3]) {
            const float length = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
            if (length == 0)
                return;
            for (int i = 0; i < 3; ++i)
                v[i] /= length;
        };
        auto cross = [](const float a[3], const float b[3], float out[3]) {
            out[0] = a[1] * b[2] - a[2] * b[1];
            out[1] = a[2] * b[0] - a[0] * b[2];
            out[2] = a[0] * b[1] - a[1] * b[0];
        };
        normalize(forward);
        // side is forward × up. Up is then remade as side × forward, so the three are orthogonal.
        // A zero-length vector is left unnormalised.
        cross(forward, up, side);
        normalize(side);
        cross(side, forward, up);
        // Column-major: the rows of the rotation are side, up and -forward.
        const GLfloat m[16] = {side[0], up[0], -forward[0], 0, side[1], up[1], -forward[1], 0,
                               side[2], up[2], -forward[2], 0, 0,       0,     0,           1};
        glMultMatrixf(m);
        // Post-multiplied, so vertices are moved by minus the eye before the rotation applies.
        glTranslated(-ex, -ey, -ez);
    }
    void Perspective(double fovy, double aspect, double zNear, double zFar) override
    {
        // Half the field of view, in radians. For example, fovy 90 gives π/4 and a cotangent of 1.
        const double radians = fovy / 2 * 3.14159265358979323846 / 180;
        const double deltaZ = zFar - zNear;
        const double sine = std::sin(radians);
        // Degenerate input leaves the current matrix untouched.
        if (deltaZ == 0 || sine == 0 || aspect == 0)
            return;
        const double cotangent = std::cos(radians) / sine;
        // Column-major. For example, near 1 and far 3 give deltaZ 2, -(3 + 1) / 2 = -2 in the
        // third column, and -2 * 1 * 3 / 2 = -3 in the fourth.
        const GLdouble m[16] = {cotangent / aspect, 0, 0, 0, 0, cotangent, 0, 0,
                                0, 0, -(zFar + zNear) / deltaZ, -1, 0, 0, -2 * zNear * zFar / deltaZ, 0};
        glMultMatrixd(m);
    }
    void Scaled(double x, double y, double z) override { glScaled(x, y, z); }
    void Translated(double x, double y, double z) override { glTranslated(x, y, z); }
    void Color4f(float r, float g, float b, float a) override { glColor4f(r, g, b, a); }
    void DepthMask(bool write) override { glDepthMask(write ? GL_TRUE : GL_FALSE); }
    void ShadeModel(uint32_t mode) override { glShadeModel(mode); }
    void Begin(uint32_t mode) override { glBegin(mode); }
    void End() override { glEnd(); }
    void TexCoord2d(double s, double t) override { glTexCoord2d(s, t); }
    void Vertex2d(double x, double y) override { glVertex2d(x, y); }
    void Vertex3d(double x, double y, double z) override { glVertex3d(x, y, z); }
    void Finish() override { glFinish(); }
    void ReadPixels(int x, int y, int width, int height, uint32_t format, uint32_t type, void* pixels) override
    {
        // Falls back to a plain read wherever no resolve took place.
        if (!ReadResolvedPixels(x, y, width, height, format, type, pixels))
            glReadPixels(x, y, width, height, format, type, pixels);
    }
    void LightModeli(uint32_t name, int value) override { glLightModeli(name, value); }
    void LightModelfv(uint32_t name, const float* values) override { glLightModelfv(name, values); }
    void Lightfv(uint32_t light, uint32_t name, const float* values) override { glLightfv(light, name, values); }
    void Hint(uint32_t target, uint32_t mode) override { glHint(target, mode); }
    void PointSize(float size) override { glPointSize(size); }
    bool IsTexture(uint32_t texture) override { return glIsTexture(texture) == GL_TRUE; }
    void DeleteTexture(uint32_t texture) override { glDeleteTextures(1, &texture); }
    void BlendFunc(uint32_t source, uint32_t destination) override { glBlendFunc(source, destination); }
    void ReadBuffer(uint32_t buffer) override { glReadBuffer(buffer); }
    void CopyTexSubImage2D(uint32_t target, int level, int xOffset, int yOffset, int x, int y, int width,
                           int height) override
    {
        glCopyTexSubImage2D(target, level, xOffset, yOffset, x, y, width, height);
    }
    void PushMatrix() override { glPushMatrix(); }
    void PopMatrix() override { glPopMatrix(); }
    void ProgramLocalParameter4d(uint32_t target, uint32_t index, double x, double y, double z, double w) override
    {
        // Program entry points may be missing; the call is then skipped.
        if (auto f = Entry<PFNGLPROGRAMLOCALPARAMETER4DARBPROC>(EntryProgramLocalParameter4d))
            f(target, index, x, y, z, w);
    }
    void ProgramLocalParameter4dv(uint32_t target, uint32_t index, const double* values) override
    {
        if (auto f = Entry<PFNGLPROGRAMLOCALPARAMETER4DVARBPROC>(EntryProgramLocalParameter4dv))
            f(target, index, values);
    }
    void BindBuffer(uint32_t target, uint32_t buffer) override
    {
        if (auto f = Entry<PFNGLBINDBUFFERPROC>(EntryBindBuffer))
            f(target, buffer);
    }
    void BufferData(uint32_t target, intptr_t size, const void* data, uint32_t usage) override
    {
        if (auto f = Entry<PFNGLBUFFERDATAPROC>(EntryBufferData))
            f(target, size, data, usage);
    }
    void BufferSubData(uint32_t target, intptr_t offset, intptr_t size, const void* data) override
    {
        if (auto f = Entry<PFNGLBUFFERSUBDATAPROC>(EntryBufferSubData))
            f(target, offset, size, data);
    }
    void GetBufferSubData(uint32_t target, intptr_t offset, intptr_t size, void* data) override
    {
        if (auto f = Entry<PFNGLGETBUFFERSUBDATAPROC>(EntryGetBufferSubData))
            f(target, offset, size, data);
    }
    void* MapBuffer(uint32_t target, uint32_t access) override
    {
        auto f = Entry<PFNGLMAPBUFFERPROC>(EntryMapBuffer);
        // No entry point means no mapping, and callers fall back to sub-data writes.
        return f ? f(target, access) : nullptr;
    }
    bool UnmapBuffer(uint32_t target) override
    {
        auto f = Entry<PFNGLUNMAPBUFFERPROC>(EntryUnmapBuffer);
        // A missing entry point reports the store as lost.
        return f && f(target) == GL_TRUE;
    }
    void DrawElements(uint32_t mode, int count, uint32_t type, const void* indices) override
    {
        glDrawElements(mode, count, type, indices);
    }
    void Fogi(uint32_t name, int value) override { glFogi(name, value); }
    void Fogf(uint32_t name, float value) override { glFogf(name, value); }
    void Fogfv(uint32_t name, const float* values) override { glFogfv(name, values); }

    uint32_t GenProgram() override
    {
        GLuint name = 0;
        if (auto f = Entry<PFNGLGENPROGRAMSARBPROC>(EntryGenPrograms))
            f(1, &name);
        return name;
    }
    void BindProgram(uint32_t target, uint32_t program) override
    {
        if (auto f = Entry<PFNGLBINDPROGRAMARBPROC>(EntryBindProgram))
            f(target, program);
    }
    void ProgramString(uint32_t target, uint32_t format, int length, const char* text) override
    {
        if (auto f = Entry<PFNGLPROGRAMSTRINGARBPROC>(EntryProgramString))
            f(target, format, length, text);
    }
    int GetProgramiv(uint32_t target, uint32_t name) override
    {
        GLint value = 0;
        if (auto f = Entry<PFNGLGETPROGRAMIVARBPROC>(EntryGetProgramiv))
            f(target, name, &value);
        return value;
    }
    bool IsProgram(uint32_t program) override
    {
        auto f = Entry<PFNGLISPROGRAMARBPROC>(EntryIsProgram);
        // Any nonzero GLboolean counts as a program.
        return f && f(program);
    }
    void DeleteProgram(uint32_t program) override
    {
        if (auto f = Entry<PFNGLDELETEPROGRAMSARBPROC>(EntryDeletePrograms))
            f(1, &program);
    }
    int GetIntegerv(uint32_t name) override
    {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
    // Callers compare this pointer only for identity.
    void* CurrentContext() override { return QOpenGLContext::currentContext(); }

private:
    // A multisampled frame read straight from the window gives some drivers'
    // first sample of each pixel, an aliased picture where the screen shows
    // the samples' mean: it is blitted into a plain framebuffer first, which
    // averages them as the screen does. False where there is nothing to
    // resolve or no framebuffer objects, for the plain read.
    bool ReadResolvedPixels(int x, int y, int width, int height, uint32_t format, uint32_t type, void* pixels)
    {
        QOpenGLContext* context = QOpenGLContext::currentContext();
        GLint sampleBuffers = 0, readFramebuffer = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        // Nothing is resolved when the frame is not multisampled, a framebuffer is already bound
        // for reading, the area is empty, or framebuffer objects are missing (neither GL 3 nor the
        // ARB extension).
        if (!context || sampleBuffers == 0 || readFramebuffer != 0 || width <= 0 || height <= 0 ||
            !(context->format().majorVersion() >= 3 || context->hasExtension("GL_ARB_framebuffer_object")))
            return false;
        QOpenGLExtraFunctions* f = context->extraFunctions();
        GLuint colour = 0, framebuffer = 0;
        f->glGenRenderbuffers(1, &colour);
        f->glBindRenderbuffer(GL_RENDERBUFFER, colour);
        // The resolve target is exactly the size of the area read.
        f->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        f->glGenFramebuffers(1, &framebuffer);
        f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        f->glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        bool read = false;
        if (f->glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            // Earlier errors are drained so the test after the blit reports only the blit's.
            while (glGetError() != GL_NO_ERROR) {
            }
            // Copies the area from the current read framebuffer to (0, 0) of the single-sample
            // target, resolving the samples.
            f->glBlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            if (glGetError() == GL_NO_ERROR) {
                // Reads back from the resolved copy at its origin.
                f->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
                glReadPixels(0, 0, width, height, format, type, pixels);
                read = glGetError() == GL_NO_ERROR;
            }
        }
        // Binding GL_FRAMEBUFFER to 0 restores the default for both draw and read.
        f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        f->glBindRenderbuffer(GL_RENDERBUFFER, 0);
        f->glDeleteFramebuffers(1, &framebuffer);
        f->glDeleteRenderbuffers(1, &colour);
        return read;
    }

    std::unique_ptr<QOffscreenSurface> probeSurface_;
    std::unique_ptr<QOpenGLContext> probeContext_;
};

}  // namespace

GLFunctions& SystemGLFunctions()
{
    // One table per process, built on the first call.
    static QtGLFunctions table;
    return table;
}
