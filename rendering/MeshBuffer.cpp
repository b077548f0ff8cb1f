/*
 * Keeps one mesh's geometry either in budgeted client arrays or in two buffer objects of a GL
 * window's context, a vertex store and an element store, and moves it between the two. Each load
 * clears the mesh, records its counts, then either fills buffer objects through the Create*VBO
 * helpers or allocates client arrays and copies into them. Draw calls Sync first, which moves the
 * data to wherever the context now allows, then binds the live storage and asks the context to
 * draw. Buffer names come from a counter and free list shared by all meshes, not from GL. Every
 * mesh holding buffer objects sits on a shared list, so EvacuateWindow can pull its data back
 * before the window's context goes.
 */
#include "rendering/MeshBuffer.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/GrowArray.h"
#include "CoreUtilities/MemoryBudget.h"
#include "rendering/GLProbe.h"
#include "rendering/ViewRenderContext.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#ifndef GL_ARRAY_BUFFER
// These OpenGL enum values are defined here only when the system gl.h lacks them; the
// buffer-object calls below need them.
#define GL_ARRAY_BUFFER 0x8892
#define GL_ELEMENT_ARRAY_BUFFER 0x8893
#define GL_STATIC_DRAW 0x88E4
#define GL_READ_ONLY 0x88B8
#define GL_WRITE_ONLY 0x88B9
#endif

namespace {

// The last name handed out. NewBufferName pre-increments it, so names from the counter only grow
// and never repeat.
uint32_t NameCounter = 10000;
// Released names, reused last-in first-out before the counter moves on.
GrowArray4<uint32_t> FreeNames;
// Meshes in buffer objects, so that a rendering context about to go can
// hand their data back first.
std::vector<MeshBuffer*> BufferMeshes;

// Bytes per vertex of a three-float attribute (position, normal, colour) and of a two-float one
// (texture coordinate).
constexpr intptr_t kTriple = 3 * sizeof(float);
constexpr intptr_t kPair = 2 * sizeof(float);

// Budget memory for count elements; null, with failure 36 posted, when
// refused or too large to ask for.
template <typename T>
T* AllocArray(uint64_t count)
{
    // At least one element's worth, so a zero count still asks for a real block. For example, a
    // count of 0 floats asks for 4 bytes.
    const uint64_t bytes = std::max<uint64_t>(count * sizeof(T), sizeof(T));
    // The second test catches a product that wrapped past 64 bits: dividing the wrapped byte count
    // back gives less than count. Sizes that do not fit 32 bits are refused without asking the
    // budget.
    void* block = bytes <= std::numeric_limits<uint32_t>::max() && count <= bytes / sizeof(T)
                      ? BudgetMalloc(static_cast<uint32_t>(bytes), false)
                      : nullptr;
    if (!block)
        PostFailure(FailureOutOfMemory);
    return static_cast<T*>(block);
}

template <typename T>
void FreeArray(T*& p)
{
    // Leaves the field null, so HasColors, SetClientArrays and Draw's null tests see the array as
    // gone.
    BudgetFree(p);
    p = nullptr;
}

template <typename T>
bool CopyArray(T*& to, const T* from, uint64_t count)
{
    // The old contents go first, even when the copy then fails. A null source leaves the field
    // empty and counts as success.
    FreeArray(to);
    if (!from)
        return true;
    to = AllocArray<T>(count);
    if (to)
        std::memcpy(to, from, count * sizeof(T));
    return to != nullptr;
}

// Index i for vertex i draws each point once, in order. Callers keep n within kMaxIndexedVertices,
// so every value fits 16 bits (at most 65535).
void FillPointIndices(uint16_t* indices, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        indices[i] = static_cast<uint16_t>(i);
}

void RemoveBufferMesh(MeshBuffer* mesh)
{
    // Erase-remove drops every entry equal to mesh, so removing a mesh that is not on the list
    // does nothing.
    BufferMeshes.erase(std::remove(BufferMeshes.begin(), BufferMeshes.end(), mesh), BufferMeshes.end());
}

}  // namespace

bool WriteBufferRange(GLFunctions& gl, uint32_t target, intptr_t offset, intptr_t size, const void* data)
{
    // A zero or negative size writes nothing and reports success.
    if (size <= 0)
        return true;
    auto* mapped = static_cast<uint8_t*>(gl.MapBuffer(target, GL_WRITE_ONLY));
    // No mapping is available, so the range goes through BufferSubData. That call reports nothing
    // back, so the result is true.
    if (!mapped) {
        gl.BufferSubData(target, offset, size, data);
        return true;
    }
    std::memcpy(mapped + offset, data, static_cast<size_t>(size));
    // The whole store is mapped, so offset is added to the mapped base.
    return gl.UnmapBuffer(target);
}

void UnbindBuffers(GLFunctions& gl)
{
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

uint32_t MeshBuffer::NewBufferName()
{
    // Released names are reused before the counter grows, keeping names small and few.
    if (FreeNames.count > 0) {
        const uint32_t name = FreeNames.PopLast();
        if (FreeNames.count == 0)
            FreeNames.Clear();
        return name;
    }
    // For example, with no free names and the counter at 10000, this returns 10001.
    return ++NameCounter;
}

// Zero is never kept: the name fields use 0 for "no buffer", and binding 0 unbinds.
void MeshBuffer::ReleaseBufferName(uint32_t name)
{
    // A name the list cannot take is lost, never handed out twice.
    if (name != 0)
        FreeNames.Push(name);
}

// The walk runs from the end because each move erases the mesh from BufferMeshes. Entries not yet
// visited keep their indices.
void MeshBuffer::EvacuateWindow(GLWindow* window)
{
    // Moving a mesh takes it off the list.
    for (size_t i = BufferMeshes.size(); i-- > 0;) {
        // The size test covers the list shrinking by more than one entry during a single move.
        if (i < BufferMeshes.size() && BufferMeshes[i]->bufferWindow == window)
            BufferMeshes[i]->MoveToClientArrays();
    }
}

MeshBuffer::~MeshBuffer()
{
    // Clear releases client arrays or buffer objects, whichever the state says the mesh holds.
    Clear();
}

GLFunctions* MeshBuffer::BufferGL() const
{
    // Null once DeleteVBOs has reset bufferWindow, that is, whenever the mesh owns no buffer
    // objects.
    return bufferWindow ? bufferWindow->gl : nullptr;
}

intptr_t MeshBuffer::TailOffset() const
{
    // Byte offset of the colour or texture tail in a non-interleaved vertex store: past the
    // positions, and past the normals too for triangles. For example, 100 triangle-mesh vertices
    // give 100 * 12 * 2 = 2400.
    return static_cast<intptr_t>(vertexCount) * kTriple * (triangleMesh ? 2 : 1);
}

bool MeshBuffer::ChooseBufferObjects(bool usesGPUColorProgram) const
{
    // Buffer objects need a context that uses them and a window to hold them.
    if (!context || !context->UsesVBOs() || !context->GetVBOWindow())
        return false;
    // A mesh drawn with the GPU colour program stays in client arrays on the renderer the
    // context's check singles out.
    return !(usesGPUColorProgram && context->IsNVIDIARenderer());
}

void MeshBuffer::BecomeBufferObjects()
{
    // Joining the list lets EvacuateWindow find the mesh. DeleteVBOs and MoveToClientArrays take
    // it off again.
    state = MeshBufferObjects;
    BufferMeshes.push_back(this);
}

void MeshBuffer::Clear()
{
    // Only the storage the state names is released, so an empty mesh frees nothing.
    if (state == MeshClientArrays)
        FreeClientArrays();
    else if (state == MeshBufferObjects)
        DeleteVBOs();
    // context is kept. With the state empty, Sync and Draw do nothing until the next load.
    state = MeshEmpty;
    triangleCount = lineCount = 0;
    vertexCount = 0;
    triangleMesh = interleaved = 0;
}

void MeshBuffer::CreateVertexVBO(const float* pos, const float* nrm, const float* rgb, const float* uv)
{
    // Ties the buffers to the context's current buffer window. Sync later compares against this
    // window to detect a rebuilt context.
    bufferWindow = context->GetVBOWindow();
    bufferWindow->MakeCurrent();
    GLFunctions& gl = *bufferWindow->gl;
    const intptr_t n = vertexCount;
    const intptr_t normalBytes = nrm ? n * kTriple : 0;
    // Room is reserved for one tail only, and colours win over texture coordinates. With neither,
    // reservedTail is 0, so a later SetColors has to go through client arrays.
    reservedTail = rgb ? kTriple : uv ? kPair : 0;
    vertexBufferName = NewBufferName();
    gl.BindBuffer(GL_ARRAY_BUFFER, vertexBufferName);
    // Allocates the whole store once, with no data, then fills it section by section. For example,
    // 100 vertices with normals and colours take 1200 + 1200 + 1200 = 3600 bytes. Lines and points
    // have no normals, so their tail starts at n * 12, as TailOffset expects.
    gl.BufferData(GL_ARRAY_BUFFER, n * kTriple + normalBytes + n * reservedTail, nullptr, GL_STATIC_DRAW);
    WriteBufferRange(gl, GL_ARRAY_BUFFER, 0, n * kTriple, pos);
    if (nrm)
        WriteBufferRange(gl, GL_ARRAY_BUFFER, n * kTriple, normalBytes, nrm);
    if (rgb) {
        WriteBufferRange(gl, GL_ARRAY_BUFFER, n * kTriple + normalBytes, n * kTriple, rgb);
        bufferHasColors = 1;
    } else if (uv) {
        WriteBufferRange(gl, GL_ARRAY_BUFFER, n * kTriple + normalBytes, n * kPair, uv);
        bufferHasTexCoords = 1;
    }
    // The packed layout, which BindVBOArrays and MoveToClientArrays read with a 12-byte stride.
    interleaved = 0;
}

void MeshBuffer::CreateElementVBO(const void* indices, intptr_t bytes)
{
    // Uses the window that CreateVertexVBO chose and made current, so it must run after that call.
    GLFunctions& gl = *bufferWindow->gl;
    elementBufferName = NewBufferName();
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBufferName);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, indices, GL_STATIC_DRAW);
    // Leaves both targets unbound once the upload is done.
    UnbindBuffers(gl);
}

void MeshBuffer::CreateTriangleVBO(const float* pos, const float* nrm, const float* rgb, const float* uv,
                                   const int32_t* tris)
{
    CreateVertexVBO(pos, nrm, rgb, uv);
    // 12 bytes per triangle: three 32-bit indices.
    CreateElementVBO(tris, static_cast<intptr_t>(triangleCount) * 3 * sizeof(int32_t));
}

void MeshBuffer::CreateLineVBO(const float* pos, const float* rgb, const uint16_t* pairs)
{
    CreateVertexVBO(pos, nullptr, rgb, nullptr);
    // 4 bytes per line: two 16-bit indices.
    CreateElementVBO(pairs, static_cast<intptr_t>(lineCount) * 2 * sizeof(uint16_t));
}

void MeshBuffer::CreatePointVBO(const float* pos, const float* rgb)
{
    CreateVertexVBO(pos, nullptr, rgb, nullptr);
    // Points come with no index array from the caller, so a sequential one is built for the
    // element store.
    std::vector<uint16_t> indices(vertexCount);
    FillPointIndices(indices.data(), vertexCount);
    CreateElementVBO(indices.data(), static_cast<intptr_t>(vertexCount) * sizeof(uint16_t));
}

void MeshBuffer::DeleteVBOs()
{
    // The mesh leaves the evacuation list whatever happens below.
    RemoveBufferMesh(this);
    GLFunctions* gl = BufferGL();
    const bool current = bufferWindow && bufferWindow->MakeCurrent();
    const uint32_t targets[2] = {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER};
    uint32_t* names[2] = {&vertexBufferName, &elementBufferName};
    for (int i = 0; i < 2; ++i) {
        if (*names[i] == 0)
            continue;
        // Without its rendering context the buffer is gone already; its
        // name may still go round again.
        if (current) {
            gl->BindBuffer(targets[i], *names[i]);
            // The name is not deleted. A zero-size BufferData drops the store's contents before
            // the name goes back to the free list.
            gl->BufferData(targets[i], 0, nullptr, GL_STATIC_DRAW);
            gl->BindBuffer(targets[i], 0);
        }
        // Releasing the name happens even without a current context, so the name can be handed out
        // again.
        ReleaseBufferName(*names[i]);
        *names[i] = 0;
    }
    // interleaved is left as it is; Clear and MoveToClientArrays reset it.
    bufferHasColors = bufferHasTexCoords = 0;
    reservedTail = 0;
    bufferWindow = nullptr;
}

bool MeshBuffer::AllocClientArrays()
{
    // Sizes come from the mesh kind. Triangles need positions, normals and indices; lines need
    // positions and pairs; points need positions and sequential indices. Colours, texture
    // coordinates, labels and sizes are allocated later, by their setters.
    bool ok = (positions = AllocArray<float>(3ull * vertexCount)) != nullptr;
    if (ok && triangleMesh) {
        ok = (normals = AllocArray<float>(3ull * vertexCount)) != nullptr &&
             (triangles = AllocArray<int32_t>(3ull * static_cast<uint32_t>(triangleCount))) != nullptr;
    } else if (ok && lineCount != 0) {
        ok = (lines = AllocArray<uint16_t>(2ull * static_cast<uint32_t>(lineCount))) != nullptr;
    } else if (ok) {
        ok = (pointIndices = AllocArray<uint16_t>(vertexCount)) != nullptr;
    }
    // On any refusal, whatever was allocated so far is freed.
    if (!ok)
        FreeClientArrays();
    return ok;
}

void MeshBuffer::FreeClientArrays()
{
    FreeArray(positions);
    FreeArray(normals);
    FreeArray(colors);
    FreeArray(pointLabels);
    FreeArray(secondPointLabels);
    FreeArray(pointSizes);
    FreeArray(triangles);
    FreeArray(lines);
    FreeArray(texCoords);
    FreeArray(pointIndices);
}

void MeshBuffer::SetTriangles(const float* pos, const float* nrm, const float* rgb, const float* uv,
                              const int32_t* tris, uint32_t n, int32_t count, bool usesGPUColorProgram,
                              ViewRenderContext* ctx)
{
    Clear();
    context = ctx;
    // Positions and normals are required. A count of 0 may come with null triangles, but a
    // negative count is rejected. A rejected load leaves the mesh empty with its context set.
    // Triangle indices are 32 bits wide, so n is not capped.
    if (!pos || !nrm || (count > 0 && !tris) || count < 0)
        return;
    vertexCount = n;
    triangleCount = count;
    triangleMesh = 1;
    // On the buffer path, colours or texture coordinates go straight into the tail. On the client
    // path, they are copied afterwards by the setters.
    if (ChooseBufferObjects(usesGPUColorProgram)) {
        CreateTriangleVBO(pos, nrm, rgb, uv, tris);
        BecomeBufferObjects();
        return;
    }
    if (!AllocClientArrays()) {
        Clear();
        return;
    }
    // The 3ull makes the size product 64-bit.
    std::memcpy(positions, pos, 3ull * n * sizeof(float));
    std::memcpy(normals, nrm, 3ull * n * sizeof(float));
    if (count > 0)
        std::memcpy(triangles, tris, 3ull * static_cast<uint32_t>(count) * sizeof(int32_t));
    state = MeshClientArrays;
    // SetColors and SetTexCoords each drop the other, so when both are passed, the later call
    // decides what stays.
    if (rgb)
        SetColors(rgb);
    if (uv)
        SetTexCoords(uv);
}

void MeshBuffer::SetTrianglesFromChunks(int32_t slabCount, const MeshVertexArray* vertices,
                                        const MeshTriangleArray* slabTriangles, const float* rgb,
                                        bool usesGPUColorProgram, ViewRenderContext* ctx)
{
    Clear();
    context = ctx;
    uint64_t n = 0, t = 0;
    // Slab counts are summed in 64 bits so the limit test below sees the true totals.
    for (int32_t s = 0; s < slabCount; ++s) {
        n += static_cast<uint32_t>(vertices[s].count);
        t += static_cast<uint32_t>(slabTriangles[s].count);
    }
    // Totals beyond these limits are refused as out of memory before any count is stored.
    if (n > std::numeric_limits<uint32_t>::max() / 8 || t > std::numeric_limits<int32_t>::max() / 12) {
        PostFailure(FailureOutOfMemory);
        return;
    }
    vertexCount = static_cast<uint32_t>(n);
    triangleCount = static_cast<int32_t>(t);
    triangleMesh = 1;
    if (ChooseBufferObjects(usesGPUColorProgram)) {
        // With no vertices, the buffer path leaves the mesh empty rather than creating zero-sized
        // stores.
        if (n == 0) {
            Clear();
            return;
        }
        bufferWindow = context->GetVBOWindow();
        bufferWindow->MakeCurrent();
        GLFunctions& gl = *bufferWindow->gl;
        // Whole MeshVertex records are stored one after another, interleaved, unlike the packed
        // layout of CreateVertexVBO.
        const intptr_t vertexBytes = static_cast<intptr_t>(n) * sizeof(MeshVertex);
        reservedTail = rgb ? kTriple : 0;
        vertexBufferName = NewBufferName();
        gl.BindBuffer(GL_ARRAY_BUFFER, vertexBufferName);
        // The store holds the interleaved records plus a colour tail when colours are given.
        gl.BufferData(GL_ARRAY_BUFFER, vertexBytes + static_cast<intptr_t>(n) * reservedTail, nullptr,
                      GL_STATIC_DRAW);
        elementBufferName = NewBufferName();
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBufferName);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<intptr_t>(t) * sizeof(MeshTriangle), nullptr,
                      GL_STATIC_DRAW);
        interleaved = 1;
        // The mesh joins the list before the stores are filled, so the Clear after a failed fill
        // goes through DeleteVBOs and frees both names.
        BecomeBufferObjects();
        // Straight from the slabs into the mapped stores; where mapping
        // fails the slabs go through one slab-sized copy each.
        bool kept = true;
        // The whole vertex store is mapped once for every slab.
        auto* mapped = static_cast<MeshVertex*>(gl.MapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY));
        intptr_t at = 0;
        for (int32_t s = 0; s < slabCount; ++s) {
            for (int32_t i = 0; i < vertices[s].count; ++i, ++at) {
                if (mapped)
                    mapped[at] = *vertices[s].At(i);
                else
                    gl.BufferSubData(GL_ARRAY_BUFFER, at * sizeof(MeshVertex), sizeof(MeshVertex),
                                     vertices[s].At(i));
            }
        }
        // kept turns false if unmapping reports the store's contents lost.
        kept = !mapped || gl.UnmapBuffer(GL_ARRAY_BUFFER);
        if (rgb) {
            kept = WriteBufferRange(gl, GL_ARRAY_BUFFER, vertexBytes, static_cast<intptr_t>(n) * kTriple, rgb) && kept;
            bufferHasColors = 1;
        }
        // The element store is mapped on its own; its writes fall back the same way.
        auto* mappedTriangles = static_cast<MeshTriangle*>(gl.MapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY));
        int32_t offset = 0;
        at = 0;
        for (int32_t s = 0; s < slabCount; ++s) {
            for (int32_t i = 0; i < slabTriangles[s].count; ++i, ++at) {
                // A copy is shifted, leaving the slab's own triangle untouched.
                MeshTriangle tri = *slabTriangles[s].At(i);
                for (int32_t& v : tri.v)
                    v += offset;
                if (mappedTriangles)
                    mappedTriangles[at] = tri;
                else
                    gl.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, at * sizeof(MeshTriangle), sizeof(MeshTriangle), &tri);
            }
            // Rebasing example: if slab 0 has 4 vertices, slab 1's vertex 0 becomes index 4.
            offset += vertices[s].count;
        }
        kept = (!mappedTriangles || gl.UnmapBuffer(GL_ELEMENT_ARRAY_BUFFER)) && kept;
        UnbindBuffers(gl);
        // A store the driver lost holds nothing worth drawing.
        if (!kept)
            Clear();
        return;
    }
    if (!AllocClientArrays()) {
        Clear();
        return;
    }
    // at and tat are running vertex and triangle indices across all slabs.
    uint32_t at = 0, tat = 0;
    int32_t offset = 0;
    for (int32_t s = 0; s < slabCount; ++s) {
        for (int32_t i = 0; i < vertices[s].count; ++i, ++at) {
            const MeshVertex& v = *vertices[s].At(i);
            std::memcpy(positions + 3 * at, v.position, sizeof v.position);
            std::memcpy(normals + 3 * at, v.normal, sizeof v.normal);
        }
        for (int32_t i = 0; i < slabTriangles[s].count; ++i, ++tat) {
            const MeshTriangle& tri = *slabTriangles[s].At(i);
            // Each triangle is rebased by the vertices of earlier slabs, as on the buffer path.
            for (int k = 0; k < 3; ++k)
                triangles[3 * tat + k] = tri.v[k] + offset;
        }
        offset += vertices[s].count;
    }
    state = MeshClientArrays;
    if (rgb)
        SetColors(rgb);
}

void MeshBuffer::SetLines(const float* pos, const uint16_t* pairs, const float* rgb, uint32_t n, int32_t count,
                          ViewRenderContext* ctx)
{
    Clear();
    context = ctx;
    // A line mesh with nothing to draw, or too many vertices for 16-bit pairs, stays empty.
    if (!pos || !pairs || count <= 0 || n > kMaxIndexedVertices)
        return;
    vertexCount = n;
    lineCount = count;
    // The GPU colour program test does not apply to lines, so false is passed.
    if (ChooseBufferObjects(false)) {
        CreateLineVBO(pos, rgb, pairs);
        BecomeBufferObjects();
        return;
    }
    if (!AllocClientArrays()) {
        Clear();
        return;
    }
    std::memcpy(positions, pos, 3ull * n * sizeof(float));
    std::memcpy(lines, pairs, 2ull * static_cast<uint32_t>(count) * sizeof(uint16_t));
    state = MeshClientArrays;
    if (rgb)
        SetColors(rgb);
}

void MeshBuffer::SetPoints(const float* pos, const float* rgb, const PointLabel* labels,
                           const PointLabel* secondLabels, const float* sizes, uint32_t n, ViewRenderContext* ctx)
{
    Clear();
    context = ctx;
    // Points need at least one vertex, and no more than 16-bit indices can reach.
    if (!pos || n == 0 || n > kMaxIndexedVertices)
        return;
    vertexCount = n;
    if (ChooseBufferObjects(false)) {
        CreatePointVBO(pos, rgb);
        BecomeBufferObjects();
        return;
    }
    if (!AllocClientArrays()) {
        Clear();
        return;
    }
    std::memcpy(positions, pos, 3ull * n * sizeof(float));
    FillPointIndices(pointIndices, n);
    state = MeshClientArrays;
    // Each setter takes null, leaving that array empty.
    SetColors(rgb);
    SetPointLabels(labels);
    SetSecondPointLabels(secondLabels);
    SetPointSizes(sizes);
}

void MeshBuffer::SetColors(const float* rgb)
{
    SetVertexTail(rgb, 3);
}

void MeshBuffer::SetTexCoords(const float* uv)
{
    SetVertexTail(uv, 2);
}

void MeshBuffer::SetVertexTail(const float* data, int components)
{
    // Three components mean colours; anything else means texture coordinates.
    const bool color = components == 3;
    float*& mine = color ? colors : texCoords;
    float*& other = color ? texCoords : colors;
    uint8_t& bufferHasMine = color ? bufferHasColors : bufferHasTexCoords;
    uint8_t& bufferHasOther = color ? bufferHasTexCoords : bufferHasColors;
    // In client arrays, the other array is dropped and this one replaced. Null data leaves both
    // empty.
    if (state == MeshClientArrays) {
        FreeArray(other);
        CopyArray(mine, data, uint64_t(components) * vertexCount);
        return;
    }
    // An empty mesh ignores the call.
    if (state != MeshBufferObjects)
        return;
    // Null data on buffer objects only clears the flag. The bytes stay in the store but are no
    // longer bound.
    if (!data) {
        bufferHasMine = 0;
        return;
    }
    // The data fit only where the load reserved room for them; else the
    // mesh takes them in client memory and goes back to buffer objects,
    // with room, at its next draw.
    const intptr_t bytes = components * static_cast<intptr_t>(sizeof(float));
    // For example, a mesh loaded with texture coordinates has reservedTail 8, while colours need
    // 12. It moves to client arrays, and at the next Draw, Sync rebuilds its buffers with a
    // 12-byte tail.
    if (reservedTail < bytes) {
        MoveToClientArrays();
        // If the move left the mesh empty, the data is dropped.
        if (state == MeshClientArrays)
            SetVertexTail(data, components);
        return;
    }
    GLFunctions& gl = *bufferWindow->gl;
    bufferWindow->MakeCurrent();
    gl.BindBuffer(GL_ARRAY_BUFFER, vertexBufferName);
    // Only the vertex store is bound, and the tail is written at its packed offset.
    WriteBufferRange(gl, GL_ARRAY_BUFFER, TailOffset(), static_cast<intptr_t>(vertexCount) * bytes, data);
    bufferHasMine = 1;
    // Clearing the other flag makes BindVBOArrays bind only this tail.
    bufferHasOther = 0;
    UnbindBuffers(gl);
}

void MeshBuffer::SetPointLabels(const PointLabel* labels)
{
    // On buffer objects, labels are not kept.
    if (state == MeshClientArrays)
        CopyArray(pointLabels, labels, vertexCount);
}

void MeshBuffer::SetSecondPointLabels(const PointLabel* labels)
{
    if (state == MeshClientArrays)
        CopyArray(secondPointLabels, labels, vertexCount);
}

void MeshBuffer::SetPointSizes(const float* sizes)
{
    if (state == MeshClientArrays)
        CopyArray(pointSizes, sizes, vertexCount);
}

// CreateVertexVBO reserves a tail for whatever colours or texture coordinates the client arrays
// hold now.
void MeshBuffer::MoveToVBO()
{
    // Point labels and sizes stay behind: only the software path draws them.
    if (triangleMesh)
        CreateTriangleVBO(positions, normals, colors, texCoords, triangles);
    else if (lineCount != 0)
        CreateLineVBO(positions, colors, lines);
    else
        CreatePointVBO(positions, colors);
    // The client arrays are freed only after the upload, since they are its source.
    FreeClientArrays();
    BecomeBufferObjects();
}

void MeshBuffer::MoveToClientArrays()
{
    // Off the list first, so EvacuateWindow's walk finds the mesh gone even when the move fails.
    RemoveBufferMesh(this);
    // Without a usable window or client memory, nothing can be read back: the buffers go and the
    // mesh ends empty.
    if (!bufferWindow || !bufferWindow->MakeCurrent() || !AllocClientArrays()) {
        DeleteVBOs();
        state = MeshEmpty;
        return;
    }
    GLFunctions& gl = *bufferWindow->gl;
    const intptr_t n = vertexCount;
    gl.BindBuffer(GL_ARRAY_BUFFER, vertexBufferName);
    if (interleaved) {
        std::vector<MeshVertex> all(vertexCount);
        // Interleaved stores are read back as whole records, then split into positions and
        // normals.
        gl.GetBufferSubData(GL_ARRAY_BUFFER, 0, n * static_cast<intptr_t>(sizeof(MeshVertex)), all.data());
        for (uint32_t i = 0; i < vertexCount; ++i) {
            std::memcpy(positions + 3 * i, all[i].position, sizeof all[i].position);
            std::memcpy(normals + 3 * i, all[i].normal, sizeof all[i].normal);
        }
    } else {
        gl.GetBufferSubData(GL_ARRAY_BUFFER, 0, n * kTriple, positions);
        if (triangleMesh)
            gl.GetBufferSubData(GL_ARRAY_BUFFER, n * kTriple, n * kTriple, normals);
    }
    bool ok = true;
    // ok chains the two tail allocations. A refused colour block skips the texture coordinates and
    // empties the mesh below.
    if (bufferHasColors && (ok = (colors = AllocArray<float>(3ull * vertexCount)) != nullptr))
        gl.GetBufferSubData(GL_ARRAY_BUFFER, TailOffset(), n * kTriple, colors);
    if (bufferHasTexCoords && ok && (ok = (texCoords = AllocArray<float>(2ull * vertexCount)) != nullptr))
        gl.GetBufferSubData(GL_ARRAY_BUFFER, TailOffset(), n * kPair, texCoords);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBufferName);
    // Reads back 12 bytes per triangle or 4 per line. Points rebuild their indices instead of
    // reading them.
    if (triangleMesh)
        gl.GetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<intptr_t>(triangleCount) * 12, triangles);
    else if (lineCount != 0)
        gl.GetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<intptr_t>(lineCount) * 4, lines);
    else
        FillPointIndices(pointIndices, vertexCount);
    UnbindBuffers(gl);
    // Buffers are deleted only after everything is read. This also resets bufferWindow.
    DeleteVBOs();
    interleaved = 0;
    // A refused tail allocation drops the whole mesh, not just the tail.
    state = ok ? MeshClientArrays : MeshEmpty;
    if (!ok)
        FreeClientArrays();
    // Making the buffer window current may have replaced another window's context; the view's
    // context is restored.
    if (context)
        context->MakeCurrentIfChildWindow();
}

void MeshBuffer::Sync()
{
    // An empty mesh, or one with no context, has nothing to move.
    if (state == MeshEmpty || !context)
        return;
    // The context no longer uses buffer objects, or has no window for them.
    if (!context->UsesVBOs() || !context->GetVBOWindow()) {
        if (state == MeshBufferObjects)
            MoveToClientArrays();
        return;
    }
    if (state == MeshClientArrays) {
        // On that renderer, client arrays stay put at every draw, whatever program is used.
        if (!context->IsNVIDIARenderer())
            MoveToVBO();
    } else if (bufferWindow != context->GetVBOWindow()) {
        // The context was rebuilt: the data goes over to its new window.
        MoveToClientArrays();
        if (state == MeshClientArrays)
            MoveToVBO();
    }
}

void MeshBuffer::SetClientArrays()
{
    // Hands the context client-memory pointers; only arrays that exist are set.
    context->SetVertexArray(positions, static_cast<int32_t>(vertexCount));
    if (normals)
        context->SetNormalArray(normals);
    if (colors)
        context->SetColorArray(colors);
    if (texCoords)
        context->SetTexCoordArray(texCoords);
}

void MeshBuffer::BindVBOArrays()
{
    GLFunctions& gl = *bufferWindow->gl;
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBufferName);
    gl.BindBuffer(GL_ARRAY_BUFFER, vertexBufferName);
    // The stride is 24 in interleaved stores (position then normal per record) and 12 in packed
    // ones.
    const int stride = interleaved ? 24 : 12;
    gl.VertexPointer(3, GL_FLOAT, stride, nullptr);
    if (triangleMesh) {
        gl.EnableClientState(GL_NORMAL_ARRAY);
        // Normals sit 12 bytes into each interleaved record, or after all positions when packed.
        // For example, 100 packed vertices put them at byte 1200.
        gl.NormalPointer(GL_FLOAT, stride,
                         reinterpret_cast<const void*>(interleaved ? 12 : static_cast<intptr_t>(vertexCount) * kTriple));
    }
    // With a buffer bound the array addresses are offsets into it.
    const auto* tail = reinterpret_cast<const float*>(TailOffset());
    // Only one tail is bound; the flags never both hold after a tail write.
    if (bufferHasColors)
        context->SetColorArray(tail);
    else if (bufferHasTexCoords)
        context->SetTexCoordArray(tail);
}

void MeshBuffer::DisableArrays()
{
    // Turns off the arrays that binding turned on; the vertex array is left enabled.
    if (bufferHasTexCoords || texCoords)
        context->DisableTexCoordArray();
    if (HasColors())
        context->DisableColorArray();
    if (triangleMesh)
        context->DisableNormalArray();
}

void MeshBuffer::Draw()
{
    // Sync runs first so the storage used below matches what the context allows now.
    Sync();
    if (state == MeshEmpty || !context)
        return;
    const bool buffered = state == MeshBufferObjects;
    if (buffered)
        BindVBOArrays();
    else
        SetClientArrays();
    // With buffers bound, null index pointers mean offset 0 into the element store. A line draw's
    // last argument is true when no per-vertex colours are loaded. Labels and sizes reach only the
    // client-array point draw.
    if (triangleMesh)
        context->DrawTriangles(buffered ? nullptr : triangles, triangleCount);
    else if (lineCount != 0)
        context->DrawLines(buffered ? nullptr : lines, lineCount, !(buffered ? bufferHasColors : colors != nullptr));
    else if (buffered)
        context->DrawPoints(nullptr, nullptr, nullptr, nullptr, static_cast<int32_t>(vertexCount));
    else
        context->DrawPoints(pointIndices, pointLabels, secondPointLabels, pointSizes, static_cast<int32_t>(vertexCount));
    // Buffers are unbound so later client-array draws are not read as offsets.
    if (buffered)
        UnbindBuffers(*bufferWindow->gl);
    DisableArrays();
}
