/*
 * Samples three formulas over an n x n grid of (u, v) in one worker job, keeps the finite points
 * that the proven condition shows, moves hidden neighbours of shown points onto the condition's
 * bound, then derives normals, triangles and the extent. The constructor prepares formulas,
 * allocates buffers and starts the job; the interface thread later copies the finished arrays into
 * the mesh through the upload option and draws only that mesh. Every change of formulas, colour,
 * mode or size first calls Stop, which waits for the worker, and then rebuilds and restarts, so
 * the worker and the interface thread never touch the buffers at the same time. The free helpers
 * do the per-point colouring, quad triangulation, fallback normals and status.
 */
#include "graphs3d/AGridSurface.h"

#include "CoreUtilities/Clock.h"
#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "CoreUtilities/MemoryBudget.h"
#include "drawing/DrawingPort.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/GridEvalState.h"
#include "evaluation/GridProgramSet.h"
#include "formula/SymbolCodes.h"
#include "graphs2d/CurveCondition.h"
#include "graphs3d/BudgetedBlock.h"
#include "graphs3d/GridBoundCut.h"
#include "graphs3d/ProvenCondition.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "rendering/ViewRenderContext.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A grid larger than this is a resolution no line holds; it would only
// exhaust memory.
constexpr int32_t kMaxGridSize = 2048;

bool Finite3(double a, double b, double c)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

// vertex is a vertex index, not a grid index: with two copies, point g's vertices are 2g and 2g +
// 1. The doubles are narrowed to float.
void StoreTriple(float* array, int32_t vertex, double a, double b, double c)
{
    array[3 * vertex] = static_cast<float>(a);
    array[3 * vertex + 1] = static_cast<float>(b);
    array[3 * vertex + 2] = static_cast<float>(c);
}

// Full saturation and value; callers pass the hue as a fraction, 0 up to 1.
void StoreHue(float* colors, int32_t vertex, double hue)
{
    double r, g, b;
    HsvToRgb(hue, 1, 1, r, g, b);
    StoreTriple(colors, vertex, r, g, b);
}

// ResetBuffers zeroes every normal, so a zero normal means that no analytic normal was stored for
// the point.
bool IsZeroNormal(const float* n)
{
    return n[0] == 0 && n[1] == 0 && n[2] == 0;
}

}  // namespace

// Clamped to 5..2048. For example, resolution 1 gives trunc(79) = 79, a non-finite one is taken as
// 0.5 and gives 42, and -1 gives -69, which becomes 5.
int32_t GridSurfaceSize(double resolution)
{
    if (!std::isfinite(resolution))
        resolution = 0.5;
    const double n = std::trunc(74 * resolution + 5);
    return n < 5 ? 5 : n > kMaxGridSize ? kMaxGridSize : static_cast<int32_t>(n);
}

int32_t QuadTriangles(const uint8_t* defined, int32_t n, int32_t a, int32_t b, int32_t* out)
{
    // The corners' flat indices: one step in iv is +1 and one step in iu is +n.
    const int32_t p00 = a * n + b, p01 = p00 + 1, p10 = p00 + n, p11 = p10 + 1;
    const bool d00 = defined[p00], d01 = defined[p01], d10 = defined[p10], d11 = defined[p11];
    const int32_t count = d00 + d01 + d10 + d11;
    if (count < 3)
        return 0;
    if (count == 4) {
        // Both triangles share the diagonal p00–p11.
        const int32_t t[6] = {p00, p11, p01, p00, p10, p11};
        std::memcpy(out, t, sizeof t);
        return 2;
    }
    const int32_t one[4][3] = {{p01, p10, p11}, {p00, p10, p11}, {p00, p11, p01}, {p00, p10, p01}};
    // The first missing corner picks the row listing the other three. For example, with only d10
    // false, missing = 2 gives {p00, p11, p01}.
    const int32_t missing = !d00 ? 0 : !d01 ? 1 : !d10 ? 2 : 3;
    std::memcpy(out, one[missing], sizeof one[0]);
    return 1;
}

void ComputeNeighbourNormals(const float* positions, float* normals, const uint8_t* defined, int32_t n, int32_t copies)
{
    // Copies of a point share a position, so the first copy's position stands for the point.
    auto at = [&](int32_t g) { return positions + 3 * g * copies; };
    for (int32_t iu = 0; iu < n; ++iu) {
        for (int32_t iv = 0; iv < n; ++iv) {
            const int32_t g = iu * n + iv;
            // Only defined points that still have no normal are filled, so analytic normals that
            // succeeded stay.
            if (!defined[g] || !IsZeroNormal(normals + 3 * g * copies))
                continue;
            const int32_t iu2 = iu < n - 1 ? iu + 1 : iu - 1;
            const int32_t iv2 = iv < n - 1 ? iv + 1 : iv - 1;
            // Each backward step on the last row or column turns the sign. For example, iu < n - 1
            // and iv = n - 1 gives s = -1, and a point on both last lines gets +1 back.
            double s = iu < n - 1 ? 1 : -1;
            const int32_t diagonal = iu2 * n + iv2;
            const float* p = at(g);
            const float* a = p;
            // An undefined neighbour leaves a at p, a zero step, so the cross product is zero and
            // the normal stays unset.
            if (defined[iu2 * n + iv])
                a = at(iu2 * n + iv);
            if (a[0] == p[0] && a[1] == p[1] && a[2] == p[2] && defined[diagonal])
                a = at(diagonal);
            const float* b = p;
            if (defined[iu * n + iv2])
                b = at(iu * n + iv2);
            if (b[0] == p[0] && b[1] == p[1] && b[2] == p[2] && defined[diagonal])
                b = at(diagonal);
            if (iv2 == iv - 1)
                s = -s;
            const double ax = double(a[0]) - p[0], ay = double(a[1]) - p[1], az = double(a[2]) - p[2];
            const double bx = double(b[0]) - p[0], by = double(b[1]) - p[1], bz = double(b[2]) - p[2];
            const double nx = s * (ay * bz - az * by), ny = s * (az * bx - ax * bz), nz = s * (ax * by - ay * bx);
            // An overflowing product leaves the normal zero rather than storing inf or NaN.
            if (!Finite3(nx, ny, nz))
                continue;
            for (int32_t k = 0; k < copies; ++k)
                StoreTriple(normals, g * copies + k, nx, ny, nz);
        }
    }
}

// With no colour, the colour evaluators keep their defaults.
GridPointEvaluators MakeGridPointEvaluators(CompiledFormula* condition, const AGraphColor* color)
{
    GridPointEvaluators at;
    at.condition = MakePointEvaluator(condition);
    if (color)
        at.color = color->MakeEvaluators();
    return at;
}

void StoreGridPointColor(const AGraphColor* color, const GraphColorEvaluators& colorAt, float* colors,
                         float* texCoords, const GridPoint& p, double u, double v, double x, double y, double z,
                         double w)
{
    // The first copy's vertex of the point; pattern kinds also write vertex + 1.
    const int32_t vertex = (p.iu * p.n + p.iv) * p.copies;
    switch (color ? color->kind.load(std::memory_order_relaxed) : ColorSolid) {
    // Hue (iu + 1)/n, so with n = 5 the last row, iu = 4, reaches 1.
    case ColorRowGradient: StoreHue(colors, vertex, double(p.iu + 1) / p.n); break;
    case ColorColumnGradient: StoreHue(colors, vertex, double(p.iv) / p.n); break;
    case ColorRgbFormulas:
    case ColorHsvFormulas: {
        double r = 0, g = 0, b = 0;
        color->EvaluateFormulas(colorAt, u, v, x, y, z, w, r, g, b);
        StoreTriple(colors, vertex, r, g, b);
        break;
    }
    case ColorCheckerboard:
    case ColorRowStripes:
    case ColorColumnStripes:
        // Copy 0 is dark grey and copy 1 is white; BuildGridTriangles picks one copy per quad,
        // which makes the cells of the pattern.
        StoreTriple(colors, vertex, 0.3, 0.3, 0.3);
        StoreTriple(colors, vertex + 1, 1, 1, 1);
        break;
    case ColorRowBands:
        // Copy 0 holds the previous band's hue. For example, iu = 7 gives copy 0 hue 0 and copy 1
        // hue 1/6. Quad row a uses copy 1 at iu = a and copy 0 at iu = a + 1, and both give hue (a
        // % 6)/6, so each band of quads is one hue.
        StoreHue(colors, vertex, ((p.iu + 5) % 6) / 6.0);
        StoreHue(colors, vertex + 1, (p.iu % 6) / 6.0);
        break;
    case ColorColumnBands:
        StoreHue(colors, vertex, ((p.iv + 5) % 6) / 6.0);
        StoreHue(colors, vertex + 1, (p.iv % 6) / 6.0);
        break;
    case ColorPicture: {
        const int32_t g = p.iu * p.n + p.iv;
        // u runs 0 to 1 along the rows, and v is flipped so that iv = 0 maps to the texture's top
        // coordinate 1. These are written per grid point because a picture has one copy.
        texCoords[2 * g] = static_cast<float>(double(p.iu) / (p.n - 1));
        texCoords[2 * g + 1] = static_cast<float>(1 - double(p.iv) / (p.n - 1));
        break;
    }
    default: break;
    }
}

int32_t BuildGridTriangles(const AGraphColor* color, const uint8_t* defined, int32_t n, int32_t copies,
                           int32_t* triangles)
{
    const int32_t kind = color ? color->kind.load(std::memory_order_relaxed) : ColorSolid;
    // These kinds use grid indices directly as vertices (one copy). Other kinds that are not
    // patterns get no triangles and a count of 0.
    const bool plain = kind == ColorSolid || kind == ColorPicture || kind == ColorGpuProgram ||
                       (color && color->IsPerPointColor());
    const bool pattern = copies == 2 && color && color->IsTexturePattern();
    if (!plain && !pattern)
        return 0;
    int32_t count = 0;
    int32_t* out = triangles;
    for (int32_t a = 0; a < n - 1; ++a) {
        for (int32_t b = 0; b < n - 1; ++b) {
            int32_t t[6];
            const int32_t made = QuadTriangles(defined, n, a, b, t);
            for (int32_t k = 0; k < 3 * made; ++k) {
                int32_t vertex = t[k];
                if (pattern) {
                    const int32_t iu = t[k] / n, iv = t[k] % n;
                    int32_t copy = 0;
                    switch (kind) {
                    // Every corner of a quad takes the same copy, so the whole cell takes that
                    // copy's colour. For example, quad (1, 2) has odd a + b and uses the white
                    // copy.
                    case ColorCheckerboard: copy = (a + b) % 2; break;
                    case ColorRowStripes: copy = a % 2; break;
                    case ColorColumnStripes: copy = b % 2; break;
                    case ColorRowBands: copy = iu == a; break;
                    default: copy = iv == b; break;
                    }
                    // Matches the vertex layout g * copies + copy.
                    vertex = t[k] * 2 + copy;
                }
                *out++ = vertex;
            }
            count += made;
        }
    }
    return count;
}

AGridSurface::AGridSurface(CompiledFormula* x, CompiledFormula* y, CompiledFormula* z, double resolution,
                           double opacity, AGraphColor* color, CompiledFormula* condition, int32_t mode,
                           const double* uMin, const double* uMax, const double* vMin, const double* vMax,
                           ViewRenderContext* context)
    : x(x), y(y), z(z), condition(condition), color(color), opacity(opacity), uMin(uMin), uMax(uMax), vMin(vMin),
      vMax(vMax), context(context), n(GridSurfaceSize(resolution)), mode(mode), job(this)
{
    // Armed so that the first finished computation is uploaded.
    meshPending.Arm();
    if (color)
        color->NormalizeBrightness();
    // Brightness is normalised before PrepareFormulas builds the colour shader. AllocateBuffers
    // needs n and the colour kind, and Start must come last because the job reads the programs and
    // the buffers.
    PrepareFormulas();
    AllocateBuffers();
    Start();
}

AGridSurface::~AGridSurface()
{
    // Stop first, so no worker still reads the formulas or writes the buffers that are freed
    // below.
    Stop();
    FreeBuffers();
    delete gridPrograms;
    FreeDerivatives();
    delete x;
    delete y;
    delete z;
    delete condition;
    delete color;
}

void AGridSurface::FreeDerivatives()
{
    for (CompiledFormula*& f : partials) {
        delete f;
        f = nullptr;
    }
}

void AGridSurface::PrepareFormulas()
{
    // Runs only while no job is running: the constructor and SetOption call it before Start.
    hasDerivatives = false;
    delete gridPrograms;
    gridPrograms = nullptr;
    FreeDerivatives();
    // r and theta are worked out from x and y inside the program: a
    // derivative by u or v cannot see through them.
    const bool symbolic = mode != 0 && x && y && z && x->IsDifferentiable() && y->IsDifferentiable() &&
                          z->IsDifferentiable() && !z->DependsOn(CodeR) && !z->DependsOn(CodeTheta);
    if (symbolic) {
        CompiledFormula* const xyz[3] = {x, y, z};
        bool all = true;
        for (int32_t k = 0; k < 6; ++k) {
            // k % 3 picks the coordinate and k < 3 picks u. For example, k = 4 is dy/dv.
            partials[k] = xyz[k % 3]->MakeDerivative(k < 3 ? CodeU : CodeV);
            all = all && partials[k];
        }
        if (all) {
            CompiledFormula* const nine[9] = {x, y, z, partials[0], partials[1], partials[2],
                                              partials[3], partials[4], partials[5]};
            gridPrograms = LinkGridFormulas9(nine);
            hasDerivatives = true;
        } else {
            // A single failed derivative drops them all, and the grid falls back to neighbour
            // normals.
            FreeDerivatives();
        }
    }
    if (!hasDerivatives)
        gridPrograms = LinkGridFormulas3(x, y, z);
    // The search for the condition's bound evaluates the surface between
    // the grid's points.
    if (condition) {
        // The bound search evaluates these formulas pointwise at (u, v) off the grid, so they need
        // compiling as well as the linked grid programs.
        CompileFormula(condition);
        for (CompiledFormula* f : {x, y, z, partials[0], partials[1], partials[2], partials[3], partials[4], partials[5]})
            if (f)
                CompileFormula(f);
    }
    // The proof decides the condition at the points; a colour program
    // only colours what it keeps.
    if (color)
        color->BuildShader(nullptr, mode, context);
}

void AGridSurface::FormulaList(CompiledFormula* (&list)[13]) const
{
    CompiledFormula* const all[13] = {x, y, z, condition, partials[0], partials[1], partials[2],
                                      partials[3], partials[4], partials[5], nullptr, nullptr, nullptr};
    std::memcpy(list, all, sizeof all);
}

void AGridSurface::Start()
{
    // Cleared before the job is queued, so a result from the last run is not taken as the new one.
    complete.store(0, std::memory_order_release);
    // Without this reset, a request left by the last Stop would end the new job at its first
    // check.
    stopRequested.store(0, std::memory_order_relaxed);
    provenCondition.Prepare(condition, &stopRequested);
    CompiledFormula* list[13];
    FormulaList(list);
    ResumeFormulas13(color, list);
    EnqueueGraphJob(&job);
}

void AGridSurface::Stop()
{
    // The flag comes first, so a running chunk returns at its next check. Queued jobs are then
    // cancelled, and the wait ends only once no worker holds the buffers.
    stopRequested.store(1, std::memory_order_relaxed);
    CompiledFormula* list[13];
    FormulaList(list);
    StopFormulas13(color, list);
    CancelGraphJobs(this);
    WaitForGraphJob(&job);
}

void AGridSurface::Restart()
{
    Stop();
    // Clears the last run's defined flags and normals while no worker runs.
    ResetBuffers();
    Start();
}

bool AGridSurface::HasBuffers() const
{
    if (!positions || !normals || !triangles || !defined)
        return false;
    // Must match the kinds for which AllocateBuffers allocates colours or texture coordinates.
    const int32_t kind = color ? color->kind.load() : ColorSolid;
    if (kind == ColorPicture)
        return texCoords != nullptr;
    const bool needsColors = kind != ColorSolid && kind != ColorGpuProgram && kind != ColorHidden;
    return !needsColors || colors;
}

void AGridSurface::ResetBuffers()
{
    if (!HasBuffers())
        return;
    // Positions and colours are left as they are: only points whose defined flag is set are read.
    std::memset(normals, 0, sizeof(float) * 3 * copies * n * n);
    std::memset(defined, 0, static_cast<size_t>(n) * n);
    triangleCount = 0;
    analyticNormalsValid = true;
    complete.store(0, std::memory_order_release);
    meshPending.Arm();
}

void AGridSurface::AllocateBuffers()
{
    const int32_t kind = color ? color->kind.load() : ColorSolid;
    // copies must be set before the sizes below are computed, and HasBuffers and the triangle
    // builder rely on it.
    copies = color && color->IsTexturePattern() ? 2 : 1;
    const int64_t points = static_cast<int64_t>(n) * n, vertices = points * copies;
    positions = BudgetedBlock<float>(3 * vertices);
    normals = BudgetedBlock<float>(3 * vertices);
    // Two triangles for each of (n - 1)^2 quads. For example, n = 5 gives 3 * 8 * 4 = 96 ints.
    triangles = BudgetedBlock<int32_t>(3 * static_cast<int64_t>(2 * n - 2) * (n - 1));
    defined = BudgetedBlock<uint8_t>(points);
    bool refused = !positions || !normals || !triangles || !defined;
    if (kind != ColorSolid && kind != ColorPicture && kind != ColorGpuProgram && kind != ColorHidden) {
        colors = BudgetedBlock<float>(3 * vertices);
        refused = refused || !colors;
    }
    if (kind == ColorPicture) {
        texCoords = BudgetedBlock<float>(2 * points);
        refused = refused || !texCoords;
    }
    if (refused)
        PostFailure(FailureOutOfMemory);
    // After a refusal everything is freed, so ComputeChunk has nothing to do and Draw draws
    // nothing.
    if (!HasBuffers())
        FreeBuffers();
    // Does nothing when the buffers were freed.
    ResetBuffers();
}

void AGridSurface::FreeBuffers()
{
    ReleaseBlock(positions);
    ReleaseBlock(normals);
    ReleaseBlock(triangles);
    ReleaseBlock(defined);
    ReleaseBlock(colors);
    ReleaseBlock(texCoords);
}

int32_t AGridSurface::ComputeChunk(int32_t)
{
    // The whole grid is done in one call; part is ignored.
    if (!HasBuffers())
        return GraphJobNothingToDo;
    const double u0 = *uMin, v0 = *vMin;
    // Divided by n - 1, so the last point lands on the upper bound, and n is at least 5. For
    // example, u from 0 to 1 with n = 5 gives du = 0.25.
    const double du = (*uMax - u0) / (n - 1), dv = (*vMax - v0) / (n - 1);
    GridEvalState state;
    PrepareGrid2D(u0, v0, du, dv, n, n, gridPrograms, &state);
    CompiledFormula* const all[9] = {x, y, z, partials[0], partials[1], partials[2],
                                     partials[3], partials[4], partials[5]};
    const int32_t formulaCount = hasDerivatives ? 9 : 3;
    const bool rows = x->canEvaluateRows && y->canEvaluateRows && z->canEvaluateRows;
    // Row values, formula by formula; point evaluation uses the first
    // column only.
    std::unique_ptr<double[]> values(new (std::nothrow) double[static_cast<size_t>(formulaCount) * n]);
    if (!values)
        return GraphJobNothingToDo;
    // The condition is decided by provenCondition, so its evaluator is not built here.
    const GridPointEvaluators at = MakeGridPointEvaluators(nullptr, color);
    // The defined points the condition leaves out, for its bound to be
    // sought beside them.
    std::unique_ptr<uint8_t[]> leftOut(condition ? new (std::nothrow) uint8_t[static_cast<size_t>(n) * n]() : nullptr);
    for (int32_t iv = 0; iv < n; ++iv) {
        if (rows) {
            for (int32_t f = 0; f < formulaCount; ++f)
                all[f]->EvaluateRow(iv, &state, values.get() + static_cast<size_t>(f) * n);
        }
        for (int32_t iu = 0; iu < n; ++iu) {
            double p[9];
            if (rows) {
                for (int32_t f = 0; f < formulaCount; ++f)
                    p[f] = values[static_cast<size_t>(f) * n + iu];
            } else {
                for (int32_t f = 0; f < 3; ++f)
                    p[f] = all[f]->EvaluateAtGridPoint(iu, iv, &state);
                // In pointwise mode the stop request is checked at every point; in row mode it is
                // checked once per row.
                if (stopRequested.load(std::memory_order_relaxed))
                    return GraphJobStopped;
                for (int32_t f = 3; f < formulaCount; ++f)
                    p[f] = all[f]->EvaluateAtGridPoint(iu, iv, &state);
            }
            const int32_t g = iu * n + iv;
            // The flat index is iu n + iv, while the loops run iv outermost.
            defined[g] = Finite3(p[0], p[1], p[2]);
            if (!defined[g])
                continue;
            // Stored before the condition check; a normal for a point that ends up hidden is never
            // read.
            if (hasDerivatives)
                StoreAnalyticNormal(g, p + 3);
            const double u = u0 + iu * du, v = v0 + iv * dv;
            // Overwrites the finiteness flag with the proof's verdict.
            defined[g] = provenCondition.Shows(u, v, p[0], p[1], p[2]);
            if (defined[g])
                StoreGridPoint(at, iu, iv, p[0], p[1], p[2], u, v);
            else if (leftOut)
                leftOut[g] = 1;
        }
        if (rows && stopRequested.load(std::memory_order_relaxed))
            return GraphJobStopped;
    }
    if (stopRequested.load(std::memory_order_relaxed))
        return GraphJobStopped;
    // false means a stop arrived during the search.
    if (leftOut && !MoveToConditionBound(at, GridSteps{n, u0, v0, du, dv}, leftOut.get()))
        return GraphJobStopped;
    if (!hasDerivatives)
        analyticNormalsValid = false;
    // Fills only zero normals: every point without derivatives, or the points whose analytic
    // normal failed.
    if (!analyticNormalsValid)
        ComputeNeighbourNormals(positions, normals, defined, n, copies);
    BuildTriangles();
    ComputeExtent();
    // The release pairs with the acquire in IsComplete, so the upload sees every array written
    // above.
    complete.store(1, std::memory_order_release);
    if (context)
        context->RequestRedraw();
    return GraphJobDone;
}

void AGridSurface::StoreAnalyticNormal(int32_t g, const double* d)
{
    const double xu = d[0], yu = d[1], zu = d[2], xv = d[3], yv = d[4], zv = d[5];
    // u tangent × v tangent. For example, x = u, y = v, z = 0 gives (0, 0, 1).
    const double nx = yu * zv - zu * yv, ny = zu * xv - xu * zv, nz = xu * yv - yu * xv;
    if (!Finite3(nx, ny, nz) || (nx == 0 && ny == 0 && nz == 0)) {
        // The normal stays zero, and ComputeChunk's fallback to neighbour normals fills it.
        analyticNormalsValid = false;
        return;
    }
    for (int32_t k = 0; k < copies; ++k)
        StoreTriple(normals, g * copies + k, nx, ny, nz);
}

void AGridSurface::StoreGridPoint(const GridPointEvaluators& at, int32_t iu, int32_t iv, double px, double py,
                                  double pz, double u, double v)
{
    const int32_t g = iu * n + iv;
    // w is always 0 for a grid surface.
    StoreGridPointColor(color, at.color, colors, texCoords, GridPoint{iu, iv, n, copies}, u, v, px, py, pz, 0);
    for (int32_t k = 0; k < copies; ++k)
        StoreTriple(positions, g * copies + k, px, py, pz);
}

bool AGridSurface::MoveToConditionBound(const GridPointEvaluators& at, const GridSteps& grid, const uint8_t* leftOut)
{
    const PointEvaluator xyz[3] = {MakePointEvaluator(x), MakePointEvaluator(y), MakePointEvaluator(z)};
    PointEvaluator slopes[6];
    for (int32_t k = 0; hasDerivatives && k < 6; ++k)
        slopes[k] = MakePointEvaluator(partials[k]);
    // Evaluates x, y, z at (u, v) with the other inputs zero; a non-finite result counts as no
    // point.
    const auto point = [&](double u, double v, double* p) {
        for (int32_t k = 0; k < 3; ++k)
            p[k] = xyz[k].AtUVXYZW(u, v, 0, 0, 0, 0);
        return Finite3(p[0], p[1], p[2]);
    };
    const auto provenAt = [&](double u, double v) {
        double p[3];
        return point(u, v, p) && provenCondition.ProvenAt(u, v, p[0], p[1], p[2]);
    };
    const auto place = [&](int32_t g, double u, double v) {
        double p[3];
        // A non-finite position leaves the slot as it was.
        if (!point(u, v, p))
            return;
        if (hasDerivatives) {
            double d[6];
            for (int32_t k = 0; k < 6; ++k)
                d[k] = slopes[k].AtUVXYZW(u, v, 0, 0, 0, 0);
            StoreAnalyticNormal(g, d);
        }
        defined[g] = 1;
        StoreGridPoint(at, g / n, g % n, p[0], p[1], p[2], u, v);
    };
    // The shown points as the grid left them: a moved one is no start.
    std::unique_ptr<uint8_t[]> shown(new (std::nothrow) uint8_t[static_cast<size_t>(n) * n]);
    if (!shown)
        return true;
    std::memcpy(shown.get(), defined, static_cast<size_t>(n) * n);
    return MoveToBound(grid, shown.get(), leftOut, provenAt, place, stopRequested);
}

void AGridSurface::BuildTriangles()
{
    triangleCount = BuildGridTriangles(color, defined, n, copies, triangles);
}

void AGridSurface::ComputeExtent()
{
    // Without a context or memory the extent is 0.
    std::unique_ptr<float[]> points(context ? new (std::nothrow) float[3 * static_cast<size_t>(n) * n] : nullptr);
    if (!points) {
        extent = 0;
        return;
    }
    int32_t count = 0;
    for (int32_t g = 0; g < n * n; ++g) {
        // Packs the first copy of each defined point, so count is the number of defined points.
        if (defined[g])
            std::memcpy(points.get() + 3 * count++, positions + 3 * g * copies, 3 * sizeof(float));
    }
    extent = context->GetBoundingRadius(points.get(), count);
}

int32_t GridStatus(bool complete, const uint8_t* defined, int32_t points)
{
    if (!complete || !defined)
        return MessageNone;
    for (int32_t g = 0; g < points; ++g) {
        // One defined point is enough for no message.
        if (defined[g])
            return MessageNone;
    }
    return MessageUndefinedOrInfiniteForRanges;
}

void WaitBrieflyForCompletion(AGraph& graph)
{
    // Checks completion repeatedly until it holds or the limit, given in ticks, passes.
    WaitForGraphsUntil(static_cast<uint32_t>(TicksToMilliseconds(60)), [&graph] { return graph.IsComplete(); });
}

int32_t AGridSurface::GetStatus()
{
    if (!IsComplete())
        return MessageNone;
    // The grid's status is combined with whether any triangle exists and with the points the proof
    // left open.
    return OpenConditionStatus(GridStatus(true, defined, n * n), triangleCount > 0, provenCondition.OpenPoints());
}

bool AGridSurface::UsesGPUColorProgram()
{
    return color && color->fragmentProgram != nullptr;
}

bool AGridSurface::UsesHSVColorProgram()
{
    return UsesGPUColorProgram() && color->savedKind == ColorHsvFormulas;
}

bool AGridSurface::GeometryDependsOn(uint32_t code) const
{
    // The partials are built from x, y and z, so checking these covers them.
    return x->DependsOn(code) || y->DependsOn(code) || z->DependsOn(code) ||
           (condition && condition->DependsOn(code));
}

void AGridSurface::VariableChanged(uint32_t code)
{
    CompiledFormula* list[13];
    FormulaList(list);
    const bool colorUses = color && color->DependsOn(code);
    // Colours computed on the CPU are in the buffers, so they need a recompute. Colours the GPU
    // program computes need only fresh constants and a redraw.
    if (GeometryDependsOn(code) || (colorUses && !UsesGPUColorProgram())) {
        // Running parts read the constants: they go stale only once no part runs.
        Stop();
        InvalidateConstants13(color, list);
        Restart();
    } else if (colorUses) {
        // The parts read no colour the GPU program computes: it reads the
        // value itself.
        InvalidateConstants(color);
        if (context)
            context->RequestRedraw();
    }
}

void AGridSurface::SetOption(int32_t code, double value)
{
    switch (code) {
    case OptionPlottingMode:
        // Any other value keeps the mode, but everything is still rebuilt.
        if (value == 0 || value == 1 || value == 2)
            mode = static_cast<int32_t>(value);
        Stop();
        // Drops the mesh's reference to the colour array before FreeBuffers releases it.
        mesh.SetColors(nullptr);
        PrepareFormulas();
        FreeBuffers();
        AllocateBuffers();
        Start();
        return;
    case OptionUploadMesh:
        // TakeIfComplete lets each finished computation be uploaded once. The vertex count is
        // copies n².
        if (HasBuffers() && meshPending.TakeIfComplete(IsComplete()))
            mesh.SetTriangles(positions, normals, colors, texCoords, triangles,
                              static_cast<uint32_t>(copies) * n * n, triangleCount, UsesGPUColorProgram(), context);
        return;
    case OptionColor: {
        if (!color)
            return;
        // A solid colour code from 1 to 8 needs no per-vertex arrays, so only the shader changes
        // and nothing is recomputed.
        if (color->kind == ColorSolid && value >= 1 && value <= 8) {
            color->SetColorCode(value);
            color->NormalizeBrightness();
            color->BuildShader(nullptr, mode, context);
            return;
        }
        // The new kind may need other arrays or another copy count, so the buffers are rebuilt
        // while stopped.
        Stop();
        FreeBuffers();
        color->SetColorCode(value);
        color->NormalizeBrightness();
        color->BuildShader(nullptr, mode, context);
        AllocateBuffers();
        Start();
        // Uploads at once if the computation finished within the wait, so the new colours show
        // without waiting for a later upload.
        WaitBrieflyForCompletion(*this);
        if (IsComplete())
            SetOption(OptionUploadMesh, 0);
        return;
    }
    case OptionOpacity: opacity = value; return;
    case OptionResolution:
        Stop();
        FreeBuffers();
        // n changes only between FreeBuffers and AllocateBuffers, because every buffer size
        // depends on it.
        n = GridSurfaceSize(value);
        AllocateBuffers();
        Start();
        return;
    default: return;
    }
}

bool AGridSurface::Draw()
{
    // Nothing is drawn until a mesh has been uploaded. Draw always returns true.
    if (mesh.state == MeshEmpty || !HasBuffers() || !context || !color)
        return true;
    const int32_t kind = color->kind;
    if (kind == ColorHidden) {
        // A hidden surface only syncs its mesh and draws nothing.
        mesh.Sync();
        return true;
    }
    bool solid = kind == ColorSolid;
    if (kind == ColorPicture && !color->EnsureImageTexture()) {
        // A picture without a usable texture falls back to solid grey, and this rgb stays in the
        // colour.
        color->rgb = 0x808080;
        solid = true;
    }
    if (solid)
        context->SetShinyColor(color->rgb);
    else if (kind == ColorPicture)
        context->BindTexture(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(color->texture)));
    context->SetOpacity(static_cast<float>(opacity));
    if (UsesGPUColorProgram())
        DrawWithColorProgram(color, context, mesh, mode);
    else
        mesh.Draw();
    return true;
}
