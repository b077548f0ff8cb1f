// A GL function table that draws nothing and records every call with its
// numeric arguments, with a window system whose answers a test sets.
#pragma once

#include "rendering/GLFunctions.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// One logged entry point: its name and its numeric arguments widened to double; pointer arguments
// and program texts are not kept.
struct GLCall {
    std::string name;
    std::vector<double> args;
};

class RecordingGL : public GLFunctions {
public:
    // The log in call order, public so a test may read it or empty it directly.
    std::vector<GLCall> calls;

    // What the window system and the driver answer.
    bool probeWorks = true;
    // Sample counts that TryMultisampleFormat grants; with the default of 4 and 2, a request for 8
    // fails.
    std::set<int> grantedSamples = {4, 2};
    // Entry point names for which GetProcAddress answers null.
    std::set<std::string> missingEntryPoints;
    // When set, CreateWindowAndContext fails after logging and leaves the window untouched.
    bool failWindowCreation = false;
    // What GetString answers for GL_EXTENSIONS.
    std::string extensions = "GL_ARB_vertex_buffer_object GL_ARB_vertex_program GL_ARB_fragment_program "
                             "GL_ARB_fragment_shader GL_ARB_shader_objects";
    // Returned as is by WindowSystemExtensions; null by default.
    const char* windowSystemExtensions = nullptr;
    // What GetString answers for GL_RENDERER and for GL_VERSION.
    std::string renderer = "Recording renderer";
    std::string version = "2.1 Recording";
    // What IsTexture answers.
    bool texturesValid = true;
    // The counts of windows made and of windows destroyed while they still held a context.
    int windowsCreated = 0;
    int windowsDestroyed = 0;
    // The context last made current; null after DoneCurrent or after the current window is
    // destroyed. CurrentContext answers it.
    void* current = nullptr;

    // Names of the calls in order; how often one was made; the arguments of
    // the first (empty when never made).
    std::vector<std::string> Names() const;
    int Count(const std::string& name) const;
    std::vector<double> Args(const std::string& name) const;
    // True when calls with these names and arguments appear in this order
    // (others may come between).
    bool HasSequence(const std::vector<GLCall>& expected) const;
    // Empties the log only; the overload Clear(mask) is the GL call and is itself logged.
    void Clear() { calls.clear(); }

    bool BeginProbe() override;
    void EndProbe() override;
    // Logs the requested count and answers whether grantedSamples holds it.
    bool TryMultisampleFormat(int samples) override;
    // The parent handle is neither logged nor used.
    bool CreateWindowAndContext(GLWindow& window, WindowHandle parent, int samples) override;
    void DestroyWindowAndContext(GLWindow& window) override;
    bool MakeCurrent(GLWindow& window) override;
    void DoneCurrent() override;
    // The position and size are logged, but no window is moved.
    void MoveWindow(GLWindow& window, int x, int y, int width, int height) override;
    void SwapBuffers(GLWindow& window) override;
    // A null rect is logged as -1, -1; otherwise its left and then its top are logged.
    void SetWindowViewRect(GLWindow& window, const ShortRect* rect) override;
    const char* WindowSystemExtensions() override { return windowSystemExtensions; }
    void* GetProcAddress(const char* name) override;

    const char* GetString(uint32_t name) override;
    uint32_t GetError() override;
    void Enable(uint32_t cap) override { Record("Enable", {double(cap)}); }
    void CullFace(uint32_t m) override { Record("CullFace", {double(m)}); }
    void Disable(uint32_t cap) override { Record("Disable", {double(cap)}); }
    void EnableClientState(uint32_t a) override { Record("EnableClientState", {double(a)}); }
    void DisableClientState(uint32_t a) override { Record("DisableClientState", {double(a)}); }
    void Materialf(uint32_t face, uint32_t name, float value) override
    {
        Record("Materialf", {double(face), double(name), value});
    }
    void Materialfv(uint32_t face, uint32_t name, const float* v) override
    {
        // Four values are read from v, as in every vector call here.
        Record("Materialfv", {double(face), double(name), v[0], v[1], v[2], v[3]});
    }
    void ColorMaterial(uint32_t face, uint32_t mode) override { Record("ColorMaterial", {double(face), double(mode)}); }
    void VertexPointer(int size, uint32_t type, int stride, const void*) override
    {
        // The array pointer is not logged, so tests see only size, type and stride.
        Record("VertexPointer", {double(size), double(type), double(stride)});
    }
    void NormalPointer(uint32_t type, int stride, const void*) override
    {
        Record("NormalPointer", {double(type), double(stride)});
    }
    void ColorPointer(int size, uint32_t type, int stride, const void*) override
    {
        Record("ColorPointer", {double(size), double(type), double(stride)});
    }
    void TexCoordPointer(int size, uint32_t type, int stride, const void*) override
    {
        Record("TexCoordPointer", {double(size), double(type), double(stride)});
    }
    // Binding leaves no state; only the log shows which texture was bound.
    void BindTexture(uint32_t target, uint32_t texture) override { Record("BindTexture", {double(target), double(texture)}); }
    uint32_t GenTexture() override;
    void TexParameteri(uint32_t target, uint32_t name, int value) override
    {
        Record("TexParameteri", {double(target), double(name), double(value)});
    }
    void PixelStorei(uint32_t name, int value) override { Record("PixelStorei", {double(name), double(value)}); }
    void TexImage2D(uint32_t target, int level, int internalFormat, int width, int height, int border,
                    uint32_t format, uint32_t type, const void*) override
    {
        // The pixel pointer is ignored; only the sizes and formats reach the log.
        Record("TexImage2D", {double(target), double(level), double(internalFormat), double(width), double(height),
                              double(border), double(format), double(type)});
    }
    // The plane's four equation terms are logged after the plane enum.
    void ClipPlane(uint32_t plane, const double* e) override { Record("ClipPlane", {double(plane), e[0], e[1], e[2], e[3]}); }
    void Viewport(int x, int y, int w, int h) override { Record("Viewport", {double(x), double(y), double(w), double(h)}); }
    // Floats are widened to double: 0.1f logs as about 0.100000001, which HasSequence still
    // matches against 0.1 because the gap is far below 1e-6.
    void ClearColor(float r, float g, float b, float a) override { Record("ClearColor", {r, g, b, a}); }
    void Clear(uint32_t mask) override { Record("Clear", {double(mask)}); }
    void MatrixMode(uint32_t mode) override { Record("MatrixMode", {double(mode)}); }
    void LoadIdentity() override { Record("LoadIdentity", {}); }
    void LookAt(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy,
                double uz) override
    {
        Record("LookAt", {ex, ey, ez, cx, cy, cz, ux, uy, uz});
    }
    void Perspective(double fovy, double aspect, double zNear, double zFar) override
    {
        Record("Perspective", {fovy, aspect, zNear, zFar});
    }
    void Scaled(double x, double y, double z) override { Record("Scaled", {x, y, z}); }
    void Translated(double x, double y, double z) override { Record("Translated", {x, y, z}); }
    void Color4f(float r, float g, float b, float a) override { Record("Color4f", {r, g, b, a}); }
    // Logged as 1 or 0.
    void DepthMask(bool write) override { Record("DepthMask", {double(write)}); }
    void ShadeModel(uint32_t mode) override { Record("ShadeModel", {double(mode)}); }
    // Begin and End are logged in place, so HasSequence can check which vertex calls fall between
    // them.
    void Begin(uint32_t mode) override { Record("Begin", {double(mode)}); }
    void End() override { Record("End", {}); }
    void TexCoord2d(double s, double t) override { Record("TexCoord2d", {s, t}); }
    void Vertex2d(double x, double y) override { Record("Vertex2d", {x, y}); }
    void Vertex3d(double x, double y, double z) override { Record("Vertex3d", {x, y, z}); }
    void Finish() override { Record("Finish", {}); }
    // Fills pixel (x, y) with 0xFF000000 | y << 8 | x (y counted from the bottom).
    void ReadPixels(int x, int y, int width, int height, uint32_t format, uint32_t type, void* pixels) override;
    void LightModeli(uint32_t name, int value) override { Record("LightModeli", {double(name), double(value)}); }
    void LightModelfv(uint32_t name, const float* v) override
    {
        Record("LightModelfv", {double(name), v[0], v[1], v[2], v[3]});
    }
    void Lightfv(uint32_t light, uint32_t name, const float* v) override
    {
        Record("Lightfv", {double(light), double(name), v[0], v[1], v[2], v[3]});
    }
    void Hint(uint32_t target, uint32_t mode) override { Record("Hint", {double(target), double(mode)}); }
    void PointSize(float size) override { Record("PointSize", {size}); }
    // Answers texturesValid for every name, including names never made or already deleted.
    bool IsTexture(uint32_t texture) override
    {
        Record("IsTexture", {double(texture)});
        return texturesValid;
    }
    // Deleting is only logged; afterwards IsTexture still answers texturesValid.
    void DeleteTexture(uint32_t texture) override { Record("DeleteTexture", {double(texture)}); }
    void BlendFunc(uint32_t s, uint32_t d) override { Record("BlendFunc", {double(s), double(d)}); }
    void ReadBuffer(uint32_t buffer) override { Record("ReadBuffer", {double(buffer)}); }
    void CopyTexSubImage2D(uint32_t target, int level, int xo, int yo, int x, int y, int w, int h) override
    {
        Record("CopyTexSubImage2D", {double(target), double(level), double(xo), double(yo), double(x), double(y),
                                     double(w), double(h)});
    }
    // No matrix stack is kept, so a push without a matching pop goes unnoticed.
    void PushMatrix() override { Record("PushMatrix", {}); }
    void PopMatrix() override { Record("PopMatrix", {}); }
    void ProgramLocalParameter4d(uint32_t target, uint32_t index, double x, double y, double z, double w) override
    {
        Record("ProgramLocalParameter4d", {double(target), double(index), x, y, z, w});
    }
    void ProgramLocalParameter4dv(uint32_t target, uint32_t index, const double* v) override
    {
        Record("ProgramLocalParameter4dv", {double(target), double(index), v[0], v[1], v[2], v[3]});
    }

    // Buffer objects keep their bytes, so what is written can be read back;
    // with failMap set MapBuffer answers null, with failUnmap UnmapBuffer
    // reports the store lost.
    void BindBuffer(uint32_t target, uint32_t buffer) override;
    void BufferData(uint32_t target, intptr_t size, const void* data, uint32_t usage) override;
    void BufferSubData(uint32_t target, intptr_t offset, intptr_t size, const void* data) override;
    void GetBufferSubData(uint32_t target, intptr_t offset, intptr_t size, void* data) override;
    void* MapBuffer(uint32_t target, uint32_t access) override;
    bool UnmapBuffer(uint32_t target) override;
    void DrawElements(uint32_t mode, int count, uint32_t type, const void* indices) override;
    void Fogi(uint32_t name, int value) override { Record("Fogi", {double(name), double(value)}); }
    void Fogf(uint32_t name, float value) override { Record("Fogf", {double(name), value}); }
    void Fogfv(uint32_t name, const float* v) override { Record("Fogfv", {double(name), v[0], v[1], v[2], v[3]}); }
    // Stores keyed by buffer name; BufferData, BufferSubData, GetBufferSubData and MapBuffer work
    // on the store bound to their target.
    std::map<uint32_t, std::vector<uint8_t>> buffers;
    // Maps each target to its bound buffer name; 0 or no entry means nothing is bound.
    std::map<uint32_t, uint32_t> boundBuffers;
    bool failMap = false;
    bool failUnmap = false;
    // The indices of the last DrawElements, read from the pointer or the
    // bound element buffer.
    std::vector<uint32_t> lastIndices;

    // Errors GetError hands out, first to last.
    std::vector<uint32_t> pendingErrors;

    // ARB programs: names handed out from 1; what the driver answers after a
    // program text (error position, native limits).
    uint32_t nextProgram = 1;
    // What GetIntegerv answers for the program error position; -1 by default.
    int programErrorPosition = -1;
    // What GetProgramiv answers for the native-limits query; 1 by default.
    int programUnderNativeLimits = 1;
    uint32_t GenProgram() override
    {
        Record("GenProgram", {});
        // Names count up from nextProgram, so a test may set that field to choose the next name.
        return nextProgram++;
    }
    void BindProgram(uint32_t target, uint32_t program) override { Record("BindProgram", {double(target), double(program)}); }
    // Only the length is logged, not the program text.
    void ProgramString(uint32_t target, uint32_t format, int length, const char*) override
    {
        Record("ProgramString", {double(target), double(format), double(length)});
    }
    int GetProgramiv(uint32_t target, uint32_t name) override;
    // Not logged; true for every name handed out so far, and DeleteProgram does not change that.
    bool IsProgram(uint32_t program) override { return program > 0 && program < nextProgram; }
    void DeleteProgram(uint32_t program) override { Record("DeleteProgram", {double(program)}); }
    int GetIntegerv(uint32_t name) override;
    void* CurrentContext() override { return current; }

private:
    // Every logging entry point goes through here; the name is copied into a std::string.
    void Record(const char* name, std::vector<double> args) { calls.push_back(GLCall{name, std::move(args)}); }
    // Texture names start at 1 and only grow; a deleted name is never handed out again.
    uint32_t nextTexture_ = 1;
    // The number of windows made so far; taken modulo 64 to pick a token.
    int nextWindow_ = 0;
    // Ints used only for their addresses, which serve as window and context handles.
    int windowTokens_[64] = {};
};
