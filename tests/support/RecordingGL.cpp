/*
 * Implements the recording GL table: each overridden entry point appends its name and numeric
 * arguments to calls, and the ones that must answer do so from public fields a test sets
 * beforehand. Window calls hand out addresses from a fixed ring of ints as handles and track which
 * one is current. Buffer calls keep bytes in maps keyed by buffer name, so data that is written
 * reads back. The query helpers then search the log.
 */
#include "support/RecordingGL.h"

#include "rendering/GLProbe.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

std::vector<std::string> RecordingGL::Names() const
{
    std::vector<std::string> names;
    for (const GLCall& call : calls)
        names.push_back(call.name);
    return names;
}

int RecordingGL::Count(const std::string& name) const
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const GLCall& c) { return c.name == name; }));
}

std::vector<double> RecordingGL::Args(const std::string& name) const
{
    for (const GLCall& call : calls) {
        if (call.name == name)
            return call.args;
    }
    return {};
}

bool RecordingGL::HasSequence(const std::vector<GLCall>& expected) const
{
    // The match is greedy: each expected call is taken by the first later recorded call that fits,
    // so other calls may sit between them.
    size_t next = 0;
    for (const GLCall& call : calls) {
        if (next == expected.size())
            break;
        const GLCall& want = expected[next];
        // Expected arguments compare as a prefix: a recorded call may carry more arguments, never
        // fewer.
        if (call.name != want.name || call.args.size() < want.args.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < want.args.size(); ++i)
            same = same && std::abs(call.args[i] - want.args[i]) <= 1e-6 * std::max(1.0, std::abs(want.args[i]));
        if (same)
            ++next;
    }
    return next == expected.size();
}

bool RecordingGL::BeginProbe()
{
    Record("BeginProbe", {});
    return probeWorks;
}

void RecordingGL::EndProbe()
{
    Record("EndProbe", {});
}

bool RecordingGL::TryMultisampleFormat(int samples)
{
    Record("TryMultisampleFormat", {double(samples)});
    return grantedSamples.count(samples) > 0;
}

bool RecordingGL::CreateWindowAndContext(GLWindow& window, WindowHandle, int samples)
{
    Record("CreateWindowAndContext", {double(samples)});
    if (failWindowCreation)
        return false;
    // Tokens come from a ring of 64, so the 65th window gets the first window's address again;
    // context, window and current all point at that one token.
    int& token = windowTokens_[nextWindow_++ % 64];
    window.context = &token;
    window.window = &token;
    current = &token;
    ++windowsCreated;
    return true;
}

void RecordingGL::DestroyWindowAndContext(GLWindow& window)
{
    Record("DestroyWindowAndContext", {});
    // Only a window that still holds a context counts as destroyed, so destroying the same window
    // twice counts once.
    if (window.context) {
        ++windowsDestroyed;
        if (current == window.context)
            current = nullptr;
    }
    window.context = window.window = nullptr;
}

bool RecordingGL::MakeCurrent(GLWindow& window)
{
    if (!window.context)
        return false;
    // A switch is logged only when the context changes, so making the current window current again
    // leaves no trace.
    if (current != window.context) {
        Record("MakeCurrent", {});
        current = window.context;
    }
    return true;
}

void RecordingGL::DoneCurrent()
{
    Record("DoneCurrent", {});
    current = nullptr;
}

void RecordingGL::MoveWindow(GLWindow&, int x, int y, int width, int height)
{
    Record("MoveWindow", {double(x), double(y), double(width), double(height)});
}

void RecordingGL::SwapBuffers(GLWindow&)
{
    Record("SwapBuffers", {});
}

void RecordingGL::SetWindowViewRect(GLWindow&, const ShortRect* rect)
{
    Record("SetWindowViewRect", {rect ? double(rect->left) : -1, rect ? double(rect->top) : -1});
}

void* RecordingGL::GetProcAddress(const char* name)
{
    Record("GetProcAddress", {});
    // Every name not listed as missing gets the same dummy address; the name itself is not logged.
    static int entry;
    return missingEntryPoints.count(name) ? nullptr : &entry;
}

const char* RecordingGL::GetString(uint32_t name)
{
    // Not logged; names other than these three answer null.
    if (name == GL_EXTENSIONS)
        return extensions.c_str();
    if (name == GL_RENDERER)
        return renderer.c_str();
    if (name == GL_VERSION)
        return version.c_str();
    return nullptr;
}

uint32_t RecordingGL::GetError()
{
    Record("GetError", {});
    if (pendingErrors.empty())
        return GL_NO_ERROR;
    // Errors leave from the front, so they come out in the order they were queued.
    const uint32_t error = pendingErrors.front();
    pendingErrors.erase(pendingErrors.begin());
    return error;
}

uint32_t RecordingGL::GenTexture()
{
    Record("GenTexture", {});
    return nextTexture_++;
}

void RecordingGL::ReadPixels(int x, int y, int width, int height, uint32_t format, uint32_t type, void* pixels)
{
    Record("ReadPixels", {double(x), double(y), double(width), double(height), double(format), double(type)});
    // Writes width * height 32-bit words whatever format and type say. The value depends on row
    // and column inside the block, not on x and y: row 2, column 5 gives 0xFF000205.
    auto* out = static_cast<uint32_t*>(pixels);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column)
            out[row * width + column] = 0xFF000000u | uint32_t(row) << 8 | uint32_t(column);
    }
}

int RecordingGL::GetProgramiv(uint32_t, uint32_t name)
{
    // Any other name answers 12.
    return name == GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB ? programUnderNativeLimits : 12;
}

int RecordingGL::GetIntegerv(uint32_t name)
{
    return name == GL_PROGRAM_ERROR_POSITION_ARB ? programErrorPosition : 0;
}

namespace {

std::vector<uint8_t>* Bound(RecordingGL& gl, uint32_t target)
{
    auto b = gl.boundBuffers.find(target);
    // An unbound target, or one bound to 0, has no store; for any other name operator[] makes an
    // empty store on first use.
    if (b == gl.boundBuffers.end() || b->second == 0)
        return nullptr;
    return &gl.buffers[b->second];
}

}  // namespace

void RecordingGL::BindBuffer(uint32_t target, uint32_t buffer)
{
    Record("BindBuffer", {double(target), double(buffer)});
    boundBuffers[target] = buffer;
}

void RecordingGL::BufferData(uint32_t target, intptr_t size, const void* data, uint32_t usage)
{
    Record("BufferData", {double(target), double(size), double(usage)});
    if (std::vector<uint8_t>* store = Bound(*this, target)) {
        // The store is first set to size zeroed bytes, so with null data it still holds size
        // bytes, all zero.
        store->assign(size_t(size), 0);
        if (data)
            std::memcpy(store->data(), data, size_t(size));
    }
}

void RecordingGL::BufferSubData(uint32_t target, intptr_t offset, intptr_t size, const void* data)
{
    Record("BufferSubData", {double(target), double(offset), double(size)});
    std::vector<uint8_t>* store = Bound(*this, target);
    // A write that falls outside the store is dropped, leaving only its log entry.
    if (store && offset >= 0 && size >= 0 && size_t(offset + size) <= store->size())
        std::memcpy(store->data() + offset, data, size_t(size));
}

void RecordingGL::GetBufferSubData(uint32_t target, intptr_t offset, intptr_t size, void* data)
{
    Record("GetBufferSubData", {double(target), double(offset), double(size)});
    std::vector<uint8_t>* store = Bound(*this, target);
    if (store && offset >= 0 && size >= 0 && size_t(offset + size) <= store->size())
        std::memcpy(data, store->data() + offset, size_t(size));
}

void* RecordingGL::MapBuffer(uint32_t target, uint32_t access)
{
    Record("MapBuffer", {double(target), double(access)});
    std::vector<uint8_t>* store = Bound(*this, target);
    // The pointer is the vector's own storage, so it stays usable only until BufferData resizes
    // the store.
    return failMap || !store ? nullptr : store->data();
}

bool RecordingGL::UnmapBuffer(uint32_t target)
{
    Record("UnmapBuffer", {double(target)});
    // Neither the binding nor any mapping plays a part; only failUnmap decides.
    return !failUnmap;
}

void RecordingGL::DrawElements(uint32_t mode, int count, uint32_t type, const void* indices)
{
    Record("DrawElements", {double(mode), double(count), double(type)});
    const uint8_t* base = static_cast<const uint8_t*>(indices);
    // With a buffer bound to this target, indices is an offset into that buffer's store rather
    // than a pointer.
    if (std::vector<uint8_t>* store = Bound(*this, 0x8893))
        base = store->data() + reinterpret_cast<uintptr_t>(indices);
    lastIndices.clear();
    for (int i = 0; base && i < count; ++i) {
        // Any type other than GL_UNSIGNED_INT is read as 16-bit indices.
        if (type == GL_UNSIGNED_INT)
            lastIndices.push_back(reinterpret_cast<const uint32_t*>(base)[i]);
        else
            lastIndices.push_back(reinterpret_cast<const uint16_t*>(base)[i]);
    }
}
