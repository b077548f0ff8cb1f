/*
 * Samples a 4D parametric surface on an n by n grid of u and v in one background job, then turns
 * it into lit triangles each frame. Construction links the four coordinate formulas, plus their
 * eight u and v derivatives when all can be built, then allocates the buffers and enqueues the
 * job. ComputeChunk evaluates every point, and StorePoint normalises it into the box captured by
 * Start, keeps its scaled partials and applies the condition. MoveToConditionBound then shifts
 * left-out neighbours of shown points onto the condition's bound. Draw projects points and
 * tangents through the current projection, so a rotation needs no recomputation, and every change
 * runs Stop, rebuild, Start.
 */
#include "graphs3d/AGridSurface4D.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "evaluation/CompiledFormula.h"
#include "graphs3d/BudgetedBlock.h"
#include "evaluation/GridEvalState.h"
#include "evaluation/GridProgramSet.h"
#include "formula/SymbolCodes.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs3d/AGridSurface.h"
#include "graphs3d/GridBoundCut.h"
#include "graphs2d/CurveCondition.h"
#include "rendering/ViewRenderContext.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

int32_t KindOf(const AGraphColor* color)
{
    // A null colour counts as solid, so the buffer checks and allocation work without a colour.
    return color ? color->kind.load(std::memory_order_relaxed) : ColorSolid;
}

bool NeedsColorArray(int32_t kind)
{
    // Solid and picture colours need no per-vertex RGB array and hidden draws nothing; every other
    // kind fills the colors array.
    return kind != ColorSolid && kind != ColorPicture && kind != ColorHidden;
}

void StoreTriple(float* array, int32_t vertex, double a, double b, double c)
{
    // Vertex k's three floats sit at 3k, 3k+1 and 3k+2, so vertex 2 writes indices 6 to 8.
    array[3 * vertex] = static_cast<float>(a);
    array[3 * vertex + 1] = static_cast<float>(b);
    array[3 * vertex + 2] = static_cast<float>(c);
}

// A 4-vector's components along the eye frame's three axes.
Vec3 ProjectDirection(const Projection4D& p, const float* t)
{
    // t holds a tangent's x, y, z, w partials; each dot gives its length along one of the
    // projection's X, Y and Z axes, turning the 4D tangent into a 3D one for the normal.
    auto dot = [t](const double (&axis)[4]) {
        return t[0] * axis[0] + t[1] * axis[1] + t[2] * axis[2] + t[3] * axis[3];
    };
    return Vec3{dot(p.X), dot(p.Y), dot(p.Z)};
}

}  // namespace

AGridSurface4D::AGridSurface4D(CompiledFormula* x, CompiledFormula* y, CompiledFormula* z, CompiledFormula* w,
                               double resolution, double opacity, AGraphColor* color, CompiledFormula* condition,
                               const double* uMin, const double* uMax, const double* vMin, const double* vMax,
                               ViewRenderContext* context, const Projection4D* projection)
    : x(x), y(y), z(z), w(w), condition(condition), color(color), opacity(opacity), uMin(uMin), uMax(uMax),
      vMin(vMin), vMax(vMax), context(context), projection(projection), n(GridSurfaceSize(resolution)), job(this)
{
    // Formulas are linked before allocation and Start, since the job reads gridPrograms and
    // hasDerivatives as soon as it is enqueued.
    PrepareFormulas();
    if (color) {
        color->NormalizeBrightness();
        // Mode 1: the colour stays on the processor.
        color->BuildShader(nullptr, 1, context);
    }
    // Allocation follows the colour setup because the colour's kind decides whether colors or
    // texCoords exist and whether each grid point takes two vertices.
    AllocateBuffers();
    Start();
}

AGridSurface4D::~AGridSurface4D()
{
    // The job is stopped and awaited first, so no worker still writes buffers or evaluates
    // formulas that are freed below.
    Stop();
    FreeBuffers();
    delete gridPrograms;
    FreeDerivatives();
    delete x;
    delete y;
    delete z;
    delete w;
    delete condition;
    delete color;
}

void AGridSurface4D::FreeDerivatives()
{
    // Each slot is nulled after deletion, so a later call or PrepareFormulas never deletes the
    // same formula twice.
    for (CompiledFormula*& f : derivatives) {
        delete f;
        f = nullptr;
    }
}

void AGridSurface4D::PrepareFormulas()
{
    // Earlier links and derivatives are dropped first, so the method can run again on a prepared
    // surface.
    hasDerivatives = false;
    delete gridPrograms;
    gridPrograms = nullptr;
    FreeDerivatives();
    CompiledFormula* const xyzw[4] = {x, y, z, w};
    // r and theta are worked out from x and y inside the program: a
    // derivative by u or v cannot see through them.
    bool symbolic = !z->DependsOn(CodeR) && !z->DependsOn(CodeTheta);
    for (CompiledFormula* f : xyzw)
        symbolic = symbolic && f->IsDifferentiable();
    if (symbolic) {
        bool all = true;
        // Slot k holds coordinate k % 4 differentiated by u for k < 4 and by v after that: slot 5
        // is y by v, the order StorePoint and partials expect.
        for (int32_t k = 0; k < 8; ++k) {
            derivatives[k] = xyzw[k % 4]->MakeDerivative(k < 4 ? CodeU : CodeV);
            all = all && derivatives[k];
        }
        // One missing derivative drops all eight and falls back to the four-formula program; the
        // partials then stay zero.
        if (all) {
            CompiledFormula* const twelve[12] = {x, y, z, w, derivatives[0], derivatives[1],
                                                 derivatives[2], derivatives[3], derivatives[4], derivatives[5],
                                                 derivatives[6], derivatives[7]};
            gridPrograms = LinkGridFormulas12(twelve);
            hasDerivatives = true;
        } else {
            FreeDerivatives();
        }
    }
    if (!hasDerivatives)
        gridPrograms = LinkGridFormulas4(x, y, z, w);
    // The search for the condition's bound evaluates the surface between
    // the grid's points.
    if (condition) {
        CompileFormula(condition);
        // The coordinates and any derivatives are also compiled for single-point evaluation, which
        // the bound search uses between grid points; empty derivative slots are skipped.
        for (CompiledFormula* f : {x, y, z, w, derivatives[0], derivatives[1], derivatives[2], derivatives[3], derivatives[4], derivatives[5], derivatives[6], derivatives[7]})
            if (f)
                CompileFormula(f);
    }
}

void AGridSurface4D::FormulaList(CompiledFormula* (&list)[13]) const
{
    CompiledFormula* const all[13] = {x, y, z, w, condition, derivatives[0], derivatives[1],
                                      derivatives[2], derivatives[3], derivatives[4], derivatives[5],
                                      derivatives[6], derivatives[7]};
    // Fixed order: x, y, z, w, condition, then the eight derivatives, with null slots copied as
    // they are.
    std::memcpy(list, all, sizeof all);
}

void AGridSurface4D::Start()
{
    // complete is cleared before the job is queued, so Draw and GetExtent see nothing of the
    // previous run.
    complete.store(0, std::memory_order_release);
    stopRequested.store(0, std::memory_order_relaxed);
    // The box is taken here, on the user-interface thread: a zoom that
    // restarts the surface is computed with its new box, and the workers
    // never read the view.
    if (projection)
        box = Box4DOf(*projection);
    // The condition gets the stop flag so that its proving can be cut short by Stop.
    provenCondition.Prepare(condition, &stopRequested);
    CompiledFormula* list[13];
    FormulaList(list);
    ResumeFormulas13(color, list);
    // Enqueued last, once the box, condition and formulas are ready for the worker.
    EnqueueGraphJob(&job);
}

void AGridSurface4D::Stop()
{
    // The flag is raised before cancelling, so a chunk already running leaves its loops at the
    // next check.
    stopRequested.store(1, std::memory_order_relaxed);
    CompiledFormula* list[13];
    FormulaList(list);
    StopFormulas13(color, list);
    CancelGraphJobs(this);
    // Returns only once the worker is finished, which lets callers free or resize the buffers
    // afterwards.
    WaitForGraphJob(&job);
}

void AGridSurface4D::Restart()
{
    Stop();
    // Buffer sizes stay; only partials, defined flags and the radius are cleared, since points are
    // rewritten wherever defined is set again.
    ResetBuffers();
    Start();
}

bool AGridSurface4D::HasBuffers() const
{
    if (!points || !partials || !defined || !positions || !normals || !triangles)
        return false;
    const int32_t kind = KindOf(color);
    // A picture colour needs texture coordinates instead of a colour array.
    if (kind == ColorPicture)
        return texCoords != nullptr;
    return !NeedsColorArray(kind) || colors;
}

void AGridSurface4D::ResetBuffers()
{
    if (!HasBuffers())
        return;
    // Partials are zeroed because StorePoint skips them when derivatives are missing or
    // non-finite, while ProjectVertices reads them for every point.
    std::memset(partials, 0, sizeof(float) * 8 * n * n);
    std::memset(defined, 0, static_cast<size_t>(n) * n);
    maxSquaredRadius = 0;
    complete.store(0, std::memory_order_release);
}

void AGridSurface4D::AllocateBuffers()
{
    const int32_t kind = KindOf(color);
    // Two-colour patterns need every grid point twice, so the vertex arrays hold copies times n
    // squared vertices.
    copies = color && color->IsTexturePattern() ? 2 : 1;
    const int64_t grid = static_cast<int64_t>(n) * n, vertices = grid * copies;
    points = BudgetedBlock<double>(4 * grid);
    partials = BudgetedBlock<float>(8 * grid);
    defined = BudgetedBlock<uint8_t>(grid);
    positions = BudgetedBlock<float>(3 * vertices);
    normals = BudgetedBlock<float>(3 * vertices);
    // Two triangles per grid cell over (n-1) squared cells, three indices each: n = 3 gives 24
    // ints, or eight triangles.
    triangles = BudgetedBlock<int32_t>(3 * static_cast<int64_t>(2 * n - 2) * (n - 1));
    bool refused = !points || !partials || !defined || !positions || !normals || !triangles;
    if (NeedsColorArray(kind)) {
        colors = BudgetedBlock<float>(3 * vertices);
        refused = refused || !colors;
    }
    if (kind == ColorPicture) {
        texCoords = BudgetedBlock<float>(2 * grid);
        refused = refused || !texCoords;
    }
    // Any refused block reports the out-of-memory failure once.
    if (refused)
        PostFailure(FailureOutOfMemory);
    // A partial allocation is freed entirely, so the surface holds all its blocks or none and
    // ComputeChunk and Draw then do nothing.
    if (!HasBuffers())
        FreeBuffers();
    // Zeroes fresh blocks; it returns at once if they were just freed.
    ResetBuffers();
}

void AGridSurface4D::FreeBuffers()
{
    ReleaseBlock(points);
    ReleaseBlock(partials);
    ReleaseBlock(defined);
    ReleaseBlock(positions);
    ReleaseBlock(normals);
    ReleaseBlock(colors);
    ReleaseBlock(texCoords);
    ReleaseBlock(triangles);
    // Reset so that no freed triangle array is drawn from.
    triangleCount = 0;
}

int32_t AGridSurface4D::ComputeChunk(int32_t)
{
    // Without buffers the job ends at once and complete stays clear.
    if (!HasBuffers())
        return GraphJobNothingToDo;
    const double u0 = *uMin, v0 = *vMin;
    // The n points span each range inclusively: u from 0 to 1 with n = 5 gives du = 0.25, so iu =
    // 4 lands on 1.
    const double du = (*uMax - u0) / (n - 1), dv = (*vMax - v0) / (n - 1);
    GridEvalState state;
    PrepareGrid2D(u0, v0, du, dv, n, n, gridPrograms, &state);
    CompiledFormula* const all[12] = {x, y, z, w, derivatives[0], derivatives[1], derivatives[2], derivatives[3],
                                      derivatives[4], derivatives[5], derivatives[6], derivatives[7]};
    const int32_t count = hasDerivatives ? 12 : 4;
    // Rows are evaluated in one go only when every linked formula supports it; otherwise each
    // point is evaluated on its own.
    bool rows = true;
    for (int32_t f = 0; f < count; ++f)
        rows = rows && all[f]->canEvaluateRows;
    // Row values are laid out formula by formula: formula f at column iu sits at f * n + iu.
    std::unique_ptr<double[]> values(new (std::nothrow) double[static_cast<size_t>(count) * n]);
    if (!values)
        return GraphJobNothingToDo;
    // Reset here because StorePoint only ever raises it.
    maxSquaredRadius = 0;
    const GridPointEvaluators at = MakeGridPointEvaluators(nullptr, color);
    // The defined points the condition leaves out, for its bound to be
    // sought beside them.
    std::unique_ptr<uint8_t[]> leftOut(condition ? new (std::nothrow) uint8_t[static_cast<size_t>(n) * n]() : nullptr);
    for (int32_t iv = 0; iv < n; ++iv) {
        if (rows) {
            for (int32_t f = 0; f < count; ++f)
                all[f]->EvaluateRow(iv, &state, values.get() + static_cast<size_t>(f) * n);
        }
        for (int32_t iu = 0; iu < n; ++iu) {
            // Zero-filled so that slots 4 to 11 are harmless when only the four coordinates run.
            double p[12] = {};
            for (int32_t f = 0; f < count; ++f)
                p[f] = rows ? values[static_cast<size_t>(f) * n + iu] : all[f]->EvaluateAtGridPoint(iu, iv, &state);
            const bool out = StorePoint(at, iu, iv, p, u0 + iu * du, v0 + iv * dv, false);
            // Indexed like defined, g = iu * n + iv.
            if (leftOut)
                leftOut[iu * n + iv] = out;
            // Checked at every point so a stop does not wait for a whole row.
            if (stopRequested.load(std::memory_order_relaxed))
                return GraphJobStopped;
        }
    }
    if (stopRequested.load(std::memory_order_relaxed))
        return GraphJobStopped;
    // Skipped when there is no condition or its flag array could not be allocated; a stop during
    // the search leaves complete clear.
    if (leftOut && !MoveToConditionBound(at, GridSteps{n, u0, v0, du, dv}, leftOut.get()))
        return GraphJobStopped;
    // The release store publishes every array written above to the acquire load in IsComplete.
    complete.store(1, std::memory_order_release);
    if (context)
        context->RequestRedraw();
    return GraphJobDone;
}

bool AGridSurface4D::StorePoint(const GridPointEvaluators& at, int32_t iu, int32_t iv, const double* p, double u,
                                double v, bool proven)
{
    // The grid index runs over v fastest: g = iu * n + iv, so n = 10, iu = 2, iv = 3 gives 23.
    const int32_t g = iu * n + iv;
    // Cleared first so every early return leaves the point undefined.
    defined[g] = 0;
    const double value[4] = {p[0], p[1], p[2], p[3]};
    for (double c : value) {
        // A non-finite coordinate makes the point undefined, not left out, so the answer is false.
        if (!std::isfinite(c))
            return false;
    }
    if (hasDerivatives) {
        bool finite = true;
        for (int32_t k = 4; k < 12; ++k)
            finite = finite && std::isfinite(p[k]);
        if (finite) {
            // Normalised units: each coordinate is stretched by its axis's
            // own factor.
            double scales[4];
            Box4DScales(box, scales);
            for (int32_t k = 0; k < 8; ++k)
                partials[8 * g + k] = static_cast<float>(p[4 + k] * scales[k % 4]);
        }
    }
    // Points placed on the bound arrive with proven set and skip the test; a defined point the
    // condition hides answers true for the bound search.
    if (!proven && !provenCondition.Shows(u, v, p[0], p[1], p[2], p[3]))
        return true;
    StoreGridPointColor(color, at.color, colors, texCoords, GridPoint{iu, iv, n, copies}, u, v, p[0], p[1], p[2],
                        p[3]);
    double normalised[4];
    // A point the box normalisation rejects is undefined, not left out.
    if (!NormalizeTo4DBox(box, value, normalised))
        return false;
    const double squared = normalised[0] * normalised[0] + normalised[1] * normalised[1] +
                           normalised[2] * normalised[2] + normalised[3] * normalised[3];
    if (squared > maxSquaredRadius)
        maxSquaredRadius = squared;
    std::memcpy(points + 4 * g, normalised, sizeof normalised);
    defined[g] = 1;
    return false;
}

bool AGridSurface4D::MoveToConditionBound(const GridPointEvaluators& at, const GridSteps& grid, const uint8_t* leftOut)
{
    const int32_t count = hasDerivatives ? 12 : 4;
    CompiledFormula* const all[12] = {x, y, z, w, derivatives[0], derivatives[1], derivatives[2], derivatives[3],
                                      derivatives[4], derivatives[5], derivatives[6], derivatives[7]};
    PointEvaluator formulas[12];
    for (int32_t f = 0; f < count; ++f)
        formulas[f] = MakePointEvaluator(all[f]);
    // Only the four coordinates must be finite; non-finite partials are left to StorePoint, which
    // then does not store them.
    const auto point = [&](double u, double v, double* p, int32_t values) {
        bool finite = true;
        for (int32_t f = 0; f < values; ++f) {
            p[f] = formulas[f].AtUVXYZW(u, v, 0, 0, 0, 0);
            finite = finite && (f >= 4 || std::isfinite(p[f]));
        }
        return finite;
    };
    // Tells the bound search whether the condition holds at a parameter point, false wherever the
    // coordinates are undefined.
    const auto provenAt = [&](double u, double v) {
        double p[4];
        return point(u, v, p, 4) && provenCondition.ProvenAt(u, v, p[0], p[1], p[2], p[3]);
    };
    const auto place = [&](int32_t g, double u, double v) {
        double p[12] = {};
        if (point(u, v, p, count))
            StorePoint(at, g / n, g % n, p, u, v, true);
    };
    // The shown points as the grid left them: a moved one is no start.
    std::unique_ptr<uint8_t[]> shown(new (std::nothrow) uint8_t[static_cast<size_t>(n) * n]);
    // Without memory for the copy the left-out points stay as they are; answering true lets the
    // surface still complete.
    if (!shown)
        return true;
    std::memcpy(shown.get(), defined, static_cast<size_t>(n) * n);
    // MoveToBound watches stopRequested as well and answers false once it is raised.
    return MoveToBound(grid, shown.get(), leftOut, provenAt, place, stopRequested);
}

int32_t AGridSurface4D::GetStatus()
{
    const int32_t status = GridStatus(IsComplete(), defined, n * n);
    // Until complete only the grid status counts; the condition's open points are weighed
    // afterwards.
    if (!IsComplete())
        return status;
    return OpenConditionStatus(status, status == MessageNone, provenCondition.OpenPoints());
}

double AGridSurface4D::GetExtent()
{
    // Read only after complete's acquire load: a normalised point (0.6, 0, 0.8, 0) gives a squared
    // norm of 1 and an extent of 1.
    return IsComplete() ? std::sqrt(maxSquaredRadius) : 0;
}

void AGridSurface4D::VariableChanged(uint32_t code)
{
    CompiledFormula* list[13];
    FormulaList(list);
    // The derivatives are made from x, y, z and w, so testing those four covers them too.
    const bool uses = x->DependsOn(code) || y->DependsOn(code) || z->DependsOn(code) || w->DependsOn(code) ||
                      (color && color->DependsOn(code)) || (condition && condition->DependsOn(code));
    if (uses) {
        // Running parts read the constants: they go stale only once no part runs.
        Stop();
        // Restart stops again, clears the buffers and computes with the fresh constants.
        InvalidateConstants13(color, list);
        Restart();
    }
}

void AGridSurface4D::RecomputeForColor(double code)
{
    // The worker reads the colour's kind and formulas and writes the
    // colour arrays: it stops before any of them changes.
    Stop();
    // Buffers are rebuilt because the new kind can change copies and whether colors or texCoords
    // are needed.
    FreeBuffers();
    color->SetColorCode(code);
    color->NormalizeBrightness();
    color->BuildShader(nullptr, 1, context);
    AllocateBuffers();
    Start();
    WaitBrieflyForCompletion(*this);
}

void AGridSurface4D::SetOption(int32_t code, double value)
{
    switch (code) {
    case OptionColor:
        if (!color)
            return;
        // One solid colour to another: the frame reads the colour itself.
        if (color->kind == ColorSolid && value >= 1 && value <= 8) {
            color->SetColorCode(value);
            color->NormalizeBrightness();
            return;
        }
        RecomputeForColor(value);
        return;
    // Read at the next Draw; nothing is recomputed.
    case OptionOpacity: opacity = value; return;
    case OptionResolution:
        Stop();
        FreeBuffers();
        // n changes only while no worker runs and no buffers exist, since every array's size
        // depends on it.
        n = GridSurfaceSize(value);
        AllocateBuffers();
        Start();
        return;
    default: return;
    }
}

void AGridSurface4D::ProjectVertices()
{
    for (int32_t g = 0; g < n * n; ++g) {
        const double(&P)[4] = *reinterpret_cast<const double(*)[4]>(points + 4 * g);
        Vec3 position{0, 0, 0};
        double depth;
        // Undefined points get a zero position instead of a projection of stale coordinates.
        if (defined[g])
            Project4DPoint(*projection, P, position, depth);
        const Vec3 tu = ProjectDirection(*projection, partials + 8 * g);
        const Vec3 tv = ProjectDirection(*projection, partials + 8 * g + 4);
        // The cross product tu × tv of the projected tangents, rebuilt each frame so the normal
        // follows the 4D rotation.
        Vec3 normal{tu.y * tv.z - tu.z * tv.y, tu.z * tv.x - tu.x * tv.z, tu.x * tv.y - tu.y * tv.x};
        NormalizeVec3(normal, normal);
        // Zero partials, from missing or non-finite derivatives, give a zero cross product; any
        // non-finite result becomes a zero normal.
        if (!std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z))
            normal = Vec3{0, 0, 0};
        for (int32_t k = 0; k < copies; ++k) {
            // Both copies of a grid point share its position and normal, at vertex g * copies + k.
            StoreTriple(positions, g * copies + k, position.x, position.y, position.z);
            StoreTriple(normals, g * copies + k, normal.x, normal.y, normal.z);
        }
    }
}

bool AGridSurface4D::Draw()
{
    // Answers true even when nothing is drawn.
    if (!color || !context || !projection || color->kind == ColorHidden || !IsComplete() || !HasBuffers())
        return true;
    ProjectVertices();
    // Triangles are rebuilt each frame from the defined flags.
    triangleCount = BuildGridTriangles(color, defined, n, copies, triangles);
    const int32_t kind = color->kind;
    bool solid = kind == ColorSolid;
    // A picture whose texture cannot be made is drawn as solid with a fixed rgb.
    if (kind == ColorPicture && !color->EnsureImageTexture()) {
        color->rgb = 0x808080;
        solid = true;
    }
    if (solid) {
        context->SetShinyColor(color->rgb);
    } else if (kind == ColorPicture) {
        context->BindTexture(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(color->texture)));
        context->SetTexCoordArray(texCoords);
    } else {
        context->SetColorArray(colors);
    }
    context->SetOpacity(static_cast<float>(opacity));
    // The vertex count copies * n * n matches the layout g * copies + k used by ProjectVertices.
    context->SetVertexArray(positions, copies * n * n);
    context->SetNormalArray(normals);
    context->DrawTriangles(triangles, triangleCount);
    // The arrays enabled above are disabled again, so that later draws do not pick them up.
    context->DisableNormalArray();
    if (!solid) {
        if (kind == ColorPicture)
            context->DisableTexCoordArray();
        else
            context->DisableColorArray();
    }
    return true;
}
