/*
 * Polygonises the surface F(x, y, z) = 0 inside a box, splitting the grid's z-layers into slabs
 * that parallel jobs compute as separate parts. Each part's ComputeChunk builds its slab's
 * geometry into work arrays, evaluates formula colours per vertex, then marks itself done under
 * doneMutex. The part that finds every part done waits for the upload hold to clear, then
 * publishes by moving the work arrays into the published arrays under resultsMutex and takes the
 * hold again. The view's upload option loads the published arrays into the mesh and releases the
 * hold, while Draw shows stored snapshots until the surface is complete. Stop cancels and waits
 * for the jobs; Restart and VariableChanged call it before touching shared state.
 */
#include "graphs3d/AnImplicitSurface.h"

#include "CoreUtilities/Clock.h"
#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "CoreUtilities/MemoryBudget.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/GridEvalState.h"
#include "evaluation/GridProgramSet.h"
#include "formula/SymbolCodes.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphmodel/GraphServices.h"
#include "graphs2d/CurveCondition.h"
#include "graphs3d/AllocateTriples.h"
#include "graphs3d/ImplicitPolygoniser.h"
#include "rendering/ViewRenderContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Used whenever the mesh does not yet hold formula colours.
constexpr RgbColor kProgressGrey = 0x808080;
// 120 ticks: a slice, then a progress snapshot.
constexpr int32_t kSliceTicks = 120;

// A missing bound reads as 0.
double ReadBound(const double* p)
{
    return p ? *p : 0;
}

}  // namespace

// Example: resolution 1 gives trunc(40) = 40 cells per side; resolution 20 gives 724, clamped to
// 400; NaN, 0 or -1 fail the c >= 1 test and give 4.
int32_t ImplicitCellCount(double resolution)
{
    const double c = std::trunc(36 * resolution + 4);
    // A resolution that is not a number or out of range keeps the grid
    // within what a slab's buffers can hold.
    if (!(c >= 1))
        return 4;
    return c > 400 ? 400 : static_cast<int32_t>(c);
}

// One part on a single processor, otherwise twice the processor count, e.g. 4 processors give 8
// parts.
int32_t GetImplicitPartCount()
{
    const int32_t n = GetProcessorCount();
    return n <= 1 ? 1 : 2 * n;
}

// Layers per part are rounded up, so the last parts may get none: C = 40, P = 12 gives L = 4, part
// 3 gets layers [12, 16) and parts 10 and 11 get [40, 40), which is empty.
void ImplicitPartLayers(int32_t C, int32_t P, int32_t p, int32_t& first, int32_t& end)
{
    const int32_t L = (C + P - 1) / P;
    first = std::min(C, p * L);
    end = std::min(C, (p + 1) * L);
}

// NaN or inverted bounds count as a possible sign change, and so does a range touching zero: [0,
// 5] fails both strict tests and returns true.
bool IntervalMayChangeSign(double lo, double hi)
{
    if (std::isnan(lo) || std::isnan(hi) || lo > hi)
        return true;
    return !((lo < 0 && hi < 0) || (lo > 0 && hi > 0));
}

// The per-part arrays are value-initialised, so every pointer and flag starts empty; Start comes
// last because the jobs read all of it.
AnImplicitSurface::AnImplicitSurface(CompiledFormula* f_, double resolution_, double opacity_, AGraphColor* color_,
                                     CompiledFormula* condition_, int32_t mode_, const double* xMin_,
                                     const double* xMax_, const double* yMin_, const double* yMax_,
                                     const double* zMin_, const double* zMax_, ViewRenderContext* renderContext_)
    : f(f_), condition(condition_), resolution(resolution_), color(color_), renderContext(renderContext_),
      opacity(opacity_), xMin(xMin_), xMax(xMax_), yMin(yMin_), yMax(yMax_), zMin(zMin_), zMax(zMax_),
      mode(mode_), partCount(GetImplicitPartCount())
{
    const int32_t P = partCount;
    workVertices.reset(new MeshVertexArray[P]());
    workTriangles.reset(new MeshTriangleArray[P]());
    workColors.reset(new float*[P]());
    publishedVertices.reset(new MeshVertexArray[P]());
    publishedTriangles.reset(new MeshTriangleArray[P]());
    publishedColors.reset(new float*[P]());
    snapshotVertices.reset(new MeshVertexArray[P]());
    snapshotTriangles.reset(new MeshTriangleArray[P]());
    snapshotStored.reset(new uint8_t[P]());
    done.reset(new std::atomic<uint8_t>[P]());
    computed.reset(new std::atomic<uint8_t>[P]());
    jobs = NewGraphJobs(this, P);
    PrepareFormulas();
    if (color) {
        color->NormalizeBrightness();
        color->BuildShader(nullptr, mode, renderContext);
    }
    provenCondition.Prepare(condition, &stopRequested);
    Start();
}

// Stop first so no job reads the arrays being freed; this surface owns and deletes the formulas,
// colour and linked programs.
AnImplicitSurface::~AnImplicitSurface()
{
    Stop();
    {
        MutexLock hold(resultsMutex);
        FreePublished();
        for (int32_t p = 0; p < partCount; ++p) {
            FreeWork(p);
            FreeSnapshot(p);
        }
    }
    DeleteGraphJobs(jobs);
    delete f;
    delete fx;
    delete fy;
    delete fz;
    delete condition;
    delete color;
    delete cornerPrograms;
}

void AnImplicitSurface::PrepareFormulas()
{
    // centrePrograms only aliases cornerPrograms, so just the latter is deleted.
    delete cornerPrograms;
    cornerPrograms = LinkGridFormula(f);
    centrePrograms = cornerPrograms;
    if (f->IsDifferentiable()) {
        delete fx;
        delete fy;
        delete fz;
        fx = f->MakeDerivative(CodeX);
        fy = f->MakeDerivative(CodeY);
        fz = f->MakeDerivative(CodeZ);
        CompileFormulas4(f, fx, fy, fz);
    } else {
        CompileFormula(f);
    }
    if (condition)
        CompileFormula(condition);
}

bool AnImplicitSurface::IsFormulaColor() const
{
    // No colour object counts as a solid colour.
    const int32_t k = color ? color->kind.load() : ColorSolid;
    return k == ColorRgbFormulas || k == ColorHsvFormulas;
}

bool AnImplicitSurface::HoldsGPUProgram() const
{
    return color && color->kind == ColorGpuProgram;
}

bool AnImplicitSurface::UsesGPUColorProgram()
{
    return HoldsGPUProgram();
}

bool AnImplicitSurface::UsesHSVColorProgram()
{
    return HoldsGPUProgram() && color->savedKind == ColorHsvFormulas;
}

double AnImplicitSurface::GetExtent()
{
    return std::sqrt(12.0);
}

int32_t AnImplicitSurface::CellCount() const
{
    return ImplicitCellCount(resolution.load());
}

void AnImplicitSurface::Start()
{
    // done is cleared before the jobs are queued so IsComplete stays false until they finish
    // again; computed is left alone, so parts keep their geometry.
    stopRequested = 0;
    ResumeFormulas(color, f, fx, fy, fz, condition);
    for (int32_t p = 0; p < partCount; ++p)
        done[p] = 0;
    EnqueueGraphJobs(jobs, partCount);
}

void AnImplicitSurface::Stop()
{
    stopRequested = 1;
    // A worker waiting to publish must not hold up the wait for the jobs;
    // one that publishes meanwhile takes the hold again, given back below.
    ReleaseUploadHold();
    StopFormulas(color, f, fx, fy, fz, condition);
    CancelGraphJobs(this);
    for (int32_t p = 0; p < partCount; ++p)
        WaitForGraphJob(&jobs[p]);
    // Clears any hold a worker took while the jobs were being waited for.
    ReleaseUploadHold();
}

void AnImplicitSurface::ReleaseUploadHold()
{
    // Wakes a worker in ComputeChunk waiting for the previous publication to be loaded.
    MutexLock hold(uploadMutex);
    uploadHold = false;
    uploadFree.Broadcast();
}

bool AnImplicitSurface::IsUploadHeld()
{
    MutexLock hold(uploadMutex);
    return uploadHold;
}

bool AnImplicitSurface::IsMeshPending()
{
    MutexLock hold(resultsMutex);
    return meshPending != 0;
}

bool AnImplicitSurface::IsColorPending()
{
    MutexLock hold(resultsMutex);
    return colorPending != 0;
}

bool AnImplicitSurface::AllPartsDone() const
{
    for (int32_t p = 0; p < partCount; ++p) {
        if (!done[p])
            return false;
    }
    return true;
}

bool AnImplicitSurface::IsComplete()
{
    // A part marks itself done before the publishing part has published, so all parts done is not
    // enough on its own.
    return AllPartsDone() && published;
}

int32_t AnImplicitSurface::GetStatus()
{
    // Example: no triangles drawn and F keeps one sign over all space gives
    // MessageNotSatisfiedAnywhere, tested before the in-box case.
    if (!IsComplete())
        return MessageNone;
    const bool drawn = CountPublishedTriangles() > 0;
    const int32_t status = drawn                  ? MessageNone
                           : noSignChangeAnywhere ? MessageNotSatisfiedAnywhere
                           : noSignChangeInBox    ? MessageNotSatisfiedForRanges
                                                  : MessageNoSurfaceForRanges;
    return OpenConditionStatus(status, drawn, provenCondition.OpenPoints());
}

void AnImplicitSurface::GetBox(double (&box)[6]) const
{
    // Reversed bounds are ordered: xMin = 3, xMax = -1 give box[0] = -1 and box[3] = 3; minima go
    // in 0..2 and maxima in 3..5.
    const double* const sides[3][2] = {{xMin, xMax}, {yMin, yMax}, {zMin, zMax}};
    for (int32_t i = 0; i < 3; ++i) {
        const double a = ReadBound(sides[i][0]), b = ReadBound(sides[i][1]);
        box[i] = std::min(a, b);
        box[i + 3] = std::max(a, b);
    }
}

bool AnImplicitSurface::SurfaceFormulasUse(uint32_t code) const
{
    return f->DependsOn(code) || (condition && condition->DependsOn(code));
}

int64_t AnImplicitSurface::CountPublishedTriangles() const
{
    // Summed in 64 bits, so many parts' counts cannot overflow the total.
    int64_t n = 0;
    for (int32_t p = 0; p < partCount; ++p)
        n += publishedTriangles[p].count;
    return n;
}

int64_t AnImplicitSurface::CountPublishedVertices() const
{
    int64_t n = 0;
    for (int32_t p = 0; p < partCount; ++p)
        n += publishedVertices[p].count;
    return n;
}

void AnImplicitSurface::FreeWork(int32_t p)
{
    workVertices[p].Clear();
    workTriangles[p].Clear();
    BudgetFree(workColors[p]);
    workColors[p] = nullptr;
}

void AnImplicitSurface::FreeSnapshot(int32_t p)
{
    snapshotVertices[p].Clear();
    snapshotTriangles[p].Clear();
    snapshotStored[p] = 0;
}

void AnImplicitSurface::FreePublishedColors()
{
    for (int32_t p = 0; p < partCount; ++p) {
        BudgetFree(publishedColors[p]);
        publishedColors[p] = nullptr;
    }
    BudgetFree(combinedColors);
    combinedColors = nullptr;
}

void AnImplicitSurface::FreePublished()
{
    for (int32_t p = 0; p < partCount; ++p) {
        publishedVertices[p].Clear();
        publishedTriangles[p].Clear();
    }
    FreePublishedColors();
}

int32_t AnImplicitSurface::ComputeChunk(int32_t p)
{
    // Both tests in every part: the box may have changed since the last run.
    double box[6];
    GetBox(box);
    constexpr double inf = std::numeric_limits<double>::infinity();
    const Interval anywhere = f->EvaluateOverBoxXYZ(-inf, inf, -inf, inf, -inf, inf);
    noSignChangeAnywhere = !IntervalMayChangeSign(anywhere.lo, anywhere.hi);
    const Interval inBox = f->EvaluateOverBoxXYZ(box[0], box[3], box[1], box[4], box[2], box[5]);
    noSignChangeInBox = !IntervalMayChangeSign(inBox.lo, inBox.hi);

    // Set only after a finished pass, so a colour-only rerun keeps this part's geometry; Restart
    // clears it.
    if (!computed[p]) {
        const int32_t r = ComputeGeometry(p);
        if (r != GraphJobDone)
            return r;
    }
    if (IsFormulaColor()) {
        const int32_t r = ComputeColors(p);
        if (r != GraphJobDone)
            return r;
    }

    // The done flags are set and checked under doneMutex, so the part setting the last flag is the
    // one that finds every part done and publishes.
    MutexLock hold(doneMutex);
    done[p] = 1;
    computed[p] = 1;
    if (AllPartsDone()) {
        {
            // The previous publication must be loaded (or the surface
            // stopped) before this one replaces it.
            MutexLock upload(uploadMutex);
            // Stop clears the hold and broadcasts, so this wait cannot outlast a stop.
            while (uploadHold)
                uploadFree.Wait(uploadMutex);
        }
        {
            MutexLock results(resultsMutex);
            Publish();
        }
        if (renderContext)
            renderContext->RequestRedraw();
    }
    return GraphJobDone;
}

int32_t AnImplicitSurface::ComputeGeometry(int32_t p)
{
    // Clearing the work arrays first means a rerun never appends to an earlier pass's mesh.
    const int32_t C = CellCount();
    int32_t first = 0, end = 0;
    ImplicitPartLayers(C, partCount, p, first, end);
    FreeWork(p);
    if (first >= end)
        return GraphJobDone;
    // Part 0 alone counts passes, so each pass is counted once.
    if (p == 0)
        geometryPasses++;
    double box[6];
    GetBox(box);
    const double x0 = box[0], x1 = box[3], y0 = box[1], y1 = box[4], z0 = box[2], z1 = box[5];
    // Example: C = 40 and z from -2 to 2 give dz = 0.1; layerZ(40) returns z1 itself rather than a
    // sum with rounding error.
    const double dz = (z1 - z0) / C;
    auto layerZ = [&](int32_t k) { return k >= C ? z1 : z0 + k * dz; };
    cellsTotal += int64_t(end - first) * C * C;
    int32_t k = first;
    while (k < end) {
        // A layer over which F keeps one sign has no vertex, not even on its
        // faces: runs of such layers are skipped, and a run of the others is
        // polygonised on its own (runs never touch, so they weld alike).
        const Interval range = f->EvaluateOverBoxXYZ(x0, x1, y0, y1, layerZ(k), layerZ(k + 1));
        if (!IntervalMayChangeSign(range.lo, range.hi)) {
            cellsSkipped += int64_t(C) * C;
            ++k;
            continue;
        }
        // Extends the run over following layers of this slab that may change sign, stopping at the
        // first that cannot or at the slab's end.
        int32_t runEnd = k + 1;
        while (runEnd < end) {
            const Interval next = f->EvaluateOverBoxXYZ(x0, x1, y0, y1, layerZ(runEnd), layerZ(runEnd + 1));
            if (!IntervalMayChangeSign(next.lo, next.hi))
                break;
            ++runEnd;
        }
        GridEvalState corners, centres;
        ImplicitPolygoniser polygoniser;
        polygoniser.Init(f, fx, fy, fz, condition ? &provenCondition : nullptr, cornerPrograms, centrePrograms, &corners, &centres, x0, x1,
                         y0, y1, z0, z1, C, C, k, runEnd - k);
        // A polygoniser that cannot start leaves this part not done.
        if (!polygoniser.IsReady())
            return GraphJobNothingToDo;
        if (!polygoniser.PrepareGrids()) {
            FreeWork(p);
            PostFailure(FailureOutOfMemory);
            return GraphJobNothingToDo;
        }
        while (!polygoniser.IsFinished()) {
            // Each slice runs for kSliceTicks, converted to milliseconds, before control returns
            // for the stop check and a snapshot.
            const uint32_t deadline = ClockMilliseconds() + static_cast<uint32_t>(TicksToMilliseconds(kSliceTicks));
            if (polygoniser.RunSlice(&workVertices[p], &workTriangles[p], deadline) != 0) {
                FreeWork(p);
                PostFailure(FailureOutOfMemory);
                return GraphJobNothingToDo;
            }
            if (stopRequested)
                return GraphJobStopped;
            if (!polygoniser.IsFinished() && !ShellIsBenchmarkRunning())
                StoreSnapshot(p);
        }
        if (stopRequested)
            return GraphJobStopped;
        k = runEnd;
        // Between runs the next snapshot shows the finished ones.
        if (k < end && !ShellIsBenchmarkRunning())
            StoreSnapshot(p);
    }
    return GraphJobDone;
}

void AnImplicitSurface::StoreSnapshot(int32_t p)
{
    // The copies are made before snapshotMutex is taken, keeping the lock short; a failed copy
    // leaves the part marked as having no snapshot.
    MeshVertexArray v = {};
    MeshTriangleArray t = {};
    const bool copied = workVertices[p].CopyTo(v) && workTriangles[p].CopyTo(t);
    if (!copied) {
        v.Clear();
        t.Clear();
    }
    MutexLock hold(snapshotMutex);
    FreeSnapshot(p);
    snapshotVertices[p] = v;
    snapshotTriangles[p] = t;
    snapshotStored[p] = copied ? 1 : 0;
    snapshotChanged = 1;
}

int32_t AnImplicitSurface::ComputeColors(int32_t p)
{
    // Part 0 alone counts colour passes.
    if (p == 0)
        colorPasses++;
    // A colour-only run reads the published geometry, which only the
    // last part's publication replaces (after every part has finished).
    const MeshVertexArray& vertices = geometryChanged ? workVertices[p] : publishedVertices[p];
    BudgetFree(workColors[p]);
    workColors[p] = nullptr;
    const int32_t n = vertices.count;
    if (n == 0)
        return GraphJobDone;
    // Without memory this part gets no colours and stays not done.
    float* rgb = AllocateTriples(n, false);
    if (!rgb)
        return GraphJobNothingToDo;
    const GraphColorEvaluators colorAt = color->MakeEvaluators();
    for (int32_t i = 0; i < n; ++i) {
        const MeshVertex& v = *vertices.At(i);
        double r = 0, g = 0, b = 0;
        // The colour formulas see only the vertex position; the other inputs are passed as zero.
        color->EvaluateFormulas(colorAt, 0, 0, v.position[0], v.position[1], v.position[2], 0, r, g, b);
        rgb[3 * i] = float(r), rgb[3 * i + 1] = float(g), rgb[3 * i + 2] = float(b);
        if (stopRequested) {
            BudgetFree(rgb);
            return GraphJobStopped;
        }
    }
    workColors[p] = rgb;
    return GraphJobDone;
}

void AnImplicitSurface::Publish()
{
    // Ownership moves from work to published, and the work slots are emptied so FreeWork cannot
    // free what is now published.
    if (geometryChanged) {
        FreePublished();
        for (int32_t p = 0; p < partCount; ++p) {
            publishedVertices[p] = workVertices[p];
            publishedTriangles[p] = workTriangles[p];
            publishedColors[p] = workColors[p];
            workVertices[p] = {};
            workTriangles[p] = {};
            workColors[p] = nullptr;
        }
        geometryChanged = 0;
        meshPending = 1;
        colorPending = 1;
        // Colours computed in this pass were moved together with the geometry, so no separate
        // colour publication is left.
        colorsChanged = 0;
    } else if (colorsChanged) {
        FreePublishedColors();
        for (int32_t p = 0; p < partCount; ++p) {
            publishedColors[p] = workColors[p];
            workColors[p] = nullptr;
        }
        colorPending = 1;
        colorsChanged = 0;
    }
    // Builds nothing when combinedColors already exists; only a cleared array is rebuilt.
    BuildColorArray();
    // The hold is taken before the publication shows as complete: whoever
    // sees it complete sees it held until it is loaded.
    {
        MutexLock upload(uploadMutex);
        uploadHold = true;
    }
    published = 1;
}

void AnImplicitSurface::BuildColorArray()
{
    // Example: two parts with 3 and 2 vertices give 15 floats, the second part's block starting at
    // float 9; a part without colours fills its block with 0.5 grey.
    if (!IsFormulaColor() || combinedColors)
        return;
    const int64_t n = CountPublishedVertices();
    if (n == 0)
        return;
    combinedColors = AllocateTriples(n, false);
    if (!combinedColors)
        return;
    int64_t at = 0;
    for (int32_t p = 0; p < partCount; ++p) {
        const int32_t count = publishedVertices[p].count;
        if (publishedColors[p])
            std::copy(publishedColors[p], publishedColors[p] + 3 * int64_t(count), combinedColors + 3 * at);
        else
            std::fill(combinedColors + 3 * at, combinedColors + 3 * (at + count), 0.5f);
        at += count;
    }
}

void AnImplicitSurface::Restart()
{
    // Stop before freeing so no job holds the work arrays; resultsMutex is taken before
    // snapshotMutex, the same order as GatherSnapshots.
    Stop();
    {
        MutexLock hold(resultsMutex);
        BudgetFree(combinedColors);
        combinedColors = nullptr;
        for (int32_t p = 0; p < partCount; ++p) {
            FreeWork(p);
            done[p] = 0;
            computed[p] = 0;
        }
        MutexLock snapshots(snapshotMutex);
        for (int32_t p = 0; p < partCount; ++p)
            FreeSnapshot(p);
    }
    // Both flags are set so the next Publish replaces geometry and colours.
    geometryChanged = 1;
    colorsChanged = 1;
    published = 0;
    provenCondition.Prepare(condition, &stopRequested);
    Start();
}

bool AnImplicitSurface::FormulaDependsOn(CompiledFormula* formula, uint32_t code) const
{
    return formula && formula->DependsOn(code);
}

void AnImplicitSurface::VariableChanged(uint32_t code)
{
    // A colour the GPU program computes is never read by the parts, so only in that case do the
    // jobs keep running while the colour's constants are refreshed.
    const bool conditionChanged = FormulaDependsOn(condition, code);
    const bool colorUses = color && color->DependsOn(code);
    if (FormulaDependsOn(f, code) || conditionChanged || (colorUses && !HoldsGPUProgram())) {
        // Running parts read the constants: they go stale only once no part runs.
        Stop();
        InvalidateConstants(color, f, fx, fy, fz, condition);
    } else if (colorUses) {
        // The parts read no colour the GPU program computes.
        InvalidateConstants(color);
    }
    // The condition is proven at every vertex again.
    if (FormulaDependsOn(f, code) || conditionChanged) {
        Restart();
    } else if (colorUses) {
        if (HoldsGPUProgram()) {
            if (renderContext)
                renderContext->RequestRedraw();
        } else {
            // Colours only: every part keeps its geometry.
            colorsChanged = 1;
            // Restart is skipped: computed stays set, so each part only recomputes colours and
            // Publish takes the colour-only branch.
            published = 0;
            Start();
        }
    }
}

void AnImplicitSurface::SetOption(int32_t code, double value)
{
    switch (code) {
    case OptionPlottingMode:
        // Any other value keeps the old mode but still rebuilds the shader and restarts.
        if (value == 0 || value == 1 || value == 2)
            mode = static_cast<int32_t>(value);
        Stop();
        if (color)
            color->BuildShader(nullptr, mode, renderContext);
        mesh.SetColors(nullptr);
        PrepareFormulas();
        Restart();
        return;
    case OptionUploadProgress: {
        MutexLock hold(resultsMutex);
        // A full mesh upload includes the combined colours, so the colour flag is cleared with it;
        // releasing the hold lets a waiting part publish.
        if (meshPending) {
            mesh.SetTrianglesFromChunks(partCount, publishedVertices.get(), publishedTriangles.get(), combinedColors,
                                        HoldsGPUProgram(), renderContext);
            meshPending = 0;
            colorPending = 0;
            ReleaseUploadHold();
        } else if (colorPending) {
            // Colours are loaded only when they come from formulas.
            if (IsFormulaColor())
                mesh.SetColors(combinedColors);
            colorPending = 0;
            ReleaseUploadHold();
        }
        return;
    }
    case OptionColor:
        if (color) {
            color->SetColorCode(value);
            color->NormalizeBrightness();
        }
        return;
    case OptionOpacity:
        opacity = value;
        return;
    case OptionResolution:
        // A new resolution changes the cell count, so geometry is computed from scratch.
        resolution = value;
        Restart();
        return;
    default:
        return;
    }
}

// Done parts show their finished work arrays and others their last snapshot; parts with neither
// are left out and the rest are packed to the front of the arrays passed on.
void AnImplicitSurface::GatherSnapshots()
{
    // Publication moves a done part's work arrays away: it must not run
    // while they are read here.
    MutexLock results(resultsMutex);
    MutexLock hold(snapshotMutex);
    if (!snapshotChanged)
        return;
    const int32_t P = partCount;
    std::unique_ptr<MeshVertexArray[]> v(new MeshVertexArray[P]());
    std::unique_ptr<MeshTriangleArray[]> t(new MeshTriangleArray[P]());
    int32_t n = 0;
    for (int32_t p = 0; p < P; ++p) {
        if (done[p]) {
            v[n] = workVertices[p];
            t[n++] = workTriangles[p];
        } else if (snapshotStored[p]) {
            v[n] = snapshotVertices[p];
            t[n++] = snapshotTriangles[p];
        }
    }
    // Shallow views of arrays this surface still owns: never cleared here.
    if (n > 0)
        mesh.SetTrianglesFromChunks(n, v.get(), t.get(), nullptr, HoldsGPUProgram(), renderContext);
    snapshotChanged = 0;
}

bool AnImplicitSurface::Draw()
{
    // A hidden surface is not drawn but its mesh is still synced.
    if (color && color->IsHidden()) {
        if (mesh.state != MeshEmpty)
            mesh.Sync();
        return true;
    }
    const bool complete = IsComplete();
    if (!complete)
        GatherSnapshots();
    if (mesh.state == MeshEmpty || !renderContext)
        return true;
    // Grey until the mesh holds the formula colours: the colour array the
    // upload reads is the workers' while they publish.
    const int32_t kind = color ? color->kind.load() : ColorSolid;
    // A solid colour is always shown; formula colours appear only once complete and loaded into
    // the mesh.
    if (color && kind == ColorSolid)
        renderContext->SetShinyColor(color->rgb.load());
    else if (!complete || !IsFormulaColor() || !mesh.HasColors())
        renderContext->SetShinyColor(kProgressGrey);
    renderContext->SetOpacity(static_cast<float>(opacity));
    return DrawMesh();
}

bool AnImplicitSurface::DrawMesh()
{
    // A GPU colour program computes vertex colours at draw time, so it takes its own draw path.
    if (HoldsGPUProgram())
        DrawWithColorProgram(color, renderContext, mesh, mode);
    else
        mesh.Draw();
    return true;
}
