/*
 * Drives the polygonisation of one slab. Init fixes the steps from the whole box and allocates the
 * shared edge stores, PrepareGrids readies the corner and centre grid programs, and each RunSlice
 * walks cells x fastest, then y, then z, loading F a layer at a time and handing each cell to
 * PolygoniserCell to find, share and triangulate its vertices. The cursor i, j, k survives between
 * slices, so a slice cut short by its deadline resumes at the next cell until IsFinished answers
 * true. A refused block ends Init with a posted failure, or ends a slice with 1.
 */
#include "graphs3d/ImplicitPolygoniser.h"

#include "CoreUtilities/Clock.h"
#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/GridEvalState.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The budget counts in 32-bit sizes: a count beyond them is refused, not
// wrapped.
void* AllocateZeroed(int64_t count, size_t elementBytes)
{
    const uint64_t bytes = static_cast<uint64_t>(count) * elementBytes;
    if (count < 1 || bytes > UINT32_MAX)
        return nullptr;
    return BudgetMalloc(static_cast<uint32_t>(bytes), true);
}

// The clock wraps: compare by the signed difference.
bool IsPast(uint32_t deadline)
{
    // Example: a deadline of 0xFFFFFFF0 and a clock wrapped round to 0x10 differ by 0x20, which is
    // positive, so the deadline is past; an unsigned comparison would put it billions of
    // milliseconds away.
    return static_cast<int32_t>(ClockMilliseconds() - deadline) >= 0;
}

} // namespace

void ImplicitPolygoniser::Init(CompiledFormula* f_, CompiledFormula* fx_, CompiledFormula* fy_, CompiledFormula* fz_,
                               const ProvenCondition* condition_, const GridProgramSet* cornerPrograms_,
                               const GridProgramSet* centrePrograms_, GridEvalState* cornerState_,
                               GridEvalState* centreState_, double xMin_, double xMax_, double yMin_, double yMax_,
                               double zMin_, double zMax_, int32_t n_, int32_t layers, int32_t first, int32_t count)
{
    // Buffers from an earlier Init are released first, so re-initialising does not leak;
    // LoadLayers then allocates the layer buffers afresh.
    FreeBuffers();
    f = f_;
    fx = fx_;
    fy = fy_;
    fz = fz_;
    condition = condition_;
    cornerPrograms = cornerPrograms_;
    centrePrograms = centrePrograms_;
    cornerState = cornerState_;
    centreState = centreState_;
    xMin = xMin_;
    xMax = xMax_;
    yMin = yMin_;
    yMax = yMax_;
    zMin = zMin_;
    n = n_ > 0 ? n_ : 0;
    layers = layers > 0 ? layers : 0;
    // Example: with 40 layers, first = 30 and count = 16 give firstLayer 30 and m = 10, because
    // the slab is cut at the box's top; count = -1 gives the same 10.
    firstLayer = std::clamp(first, 0, layers);
    m = count < 0 ? layers - firstLayer : std::min(count, layers - firstLayer);
    dx = n > 0 ? (xMax - xMin) / n : 0;
    dy = n > 0 ? (yMax - yMin) / n : 0;
    // dz divides the whole box by all its layers, not by the slab's, so every slab lies on one
    // grid in z; zMax is needed only here.
    dz = layers > 0 ? (zMax_ - zMin) / layers : 0;
    const int64_t side = static_cast<int64_t>(n) + 1;
    layerStore = static_cast<SharedEdgeSlots*>(AllocateZeroed(side * side, sizeof(SharedEdgeSlots)));
    rowStore = static_cast<SharedEdgeSlots*>(AllocateZeroed(side, sizeof(SharedEdgeSlots)));
    if (!IsReady()) {
        FreeBuffers();
        PostFailure(FailureOutOfMemory);
    }
    i = j = k = 0;
    previousStore = {};
}

bool ImplicitPolygoniser::IsReady() const
{
    return layerStore && rowStore;
}

bool ImplicitPolygoniser::PrepareGrids()
{
    const int32_t top = firstLayer + m;
    // Both grids start at the box's bottom, not the slab's, so the grid layer of cell k is
    // firstLayer + k; both are prepared even when the first fails.
    const bool corners = PrepareGrid3D(xMin, yMin, zMin, dx, dy, dz, n + 1, n + 1, top + 1, cornerPrograms, cornerState);
    const bool middles = PrepareGrid3D(xMin + dx / 2, yMin + dy / 2, zMin + dz / 2, dx, dy, dz, n, n, top,
                                       centrePrograms, centreState);
    return corners && middles;
}

void ImplicitPolygoniser::EvaluateLayer(GridEvalState* state, int32_t layer, int32_t side, double* out)
{
    if (f->canEvaluateRows) {
        f->EvaluateRow(layer, state, out);
        return;
    }
    for (int32_t row = 0; row < side; ++row) {
        for (int32_t column = 0; column < side; ++column)
            out[column + side * row] = f->EvaluateAtGridPoint3D(column, row, layer, state);
        // A stop leaves the rest of the layer unwritten; RunSlice checks for the stop before it
        // reads any cell's values.
        if (f->IsStopRequested())
            return;
    }
}

bool ImplicitPolygoniser::LoadLayers()
{
    const int64_t side = static_cast<int64_t>(n) + 1;
    if (!layerK) {
        layerK = static_cast<double*>(AllocateZeroed(side * side, sizeof(double)));
        layerK1 = static_cast<double*>(AllocateZeroed(side * side, sizeof(double)));
        centres = static_cast<double*>(AllocateZeroed(static_cast<int64_t>(n) * n, sizeof(double)));
        if (!layerK || !layerK1 || !centres)
            return false;
    }
    // The layer above the last cells is the bottom of the next ones.
    const int32_t layer = firstLayer + k;
    // Example: at k = 0 both corner layers are evaluated; at k = 3 the swap turns layer 3,
    // evaluated as the top of k = 2, into the bottom, so only layer 4 and the centres are
    // evaluated.
    if (k == 0)
        EvaluateLayer(cornerState, layer, n + 1, layerK);
    else
        std::swap(layerK, layerK1);
    EvaluateLayer(cornerState, layer + 1, n + 1, layerK1);
    EvaluateLayer(centreState, layer, n, centres);
    return true;
}

int32_t ImplicitPolygoniser::RunSlice(MeshVertexArray* vertices, MeshTriangleArray* triangles, uint32_t deadline)
{
    if (!IsReady())
        return 1;
    const SharedEdgeStores stores = {layerStore, rowStore, &previousStore};
    const int32_t side = n + 1;
    PolygoniserCell cell;
    cell.dx = dx;
    cell.dy = dy;
    cell.dz = dz;
    cell.gridX = xMin;
    cell.gridY = yMin;
    cell.gridZ = zMin;
    cell.n = n;
    cell.m = m;
    cell.f = f;
    cell.fx = fx;
    cell.fy = fy;
    cell.fz = fz;
    cell.condition = condition;
    int32_t visited = 0;
    for (; k < m; ++k) {
        if (j == n)
            j = 0;
        for (; j < n; ++j) {
            if (i == n)
                i = 0;
            for (; i < n;) {
                if (i == 0 && j == 0 && !LoadLayers())
                    return 1;
                cell.i = i;
                cell.j = j;
                cell.k = k;
                cell.layer = firstLayer + k;
                cell.normalsOk = 1;
                if (f->IsStopRequested())
                    return 0;
                // Corners 0 to 3 are (i, j), (i, j + 1), (i + 1, j + 1) and (i + 1, j) on the
                // lower layer, 4 to 7 the same points above, and 8 the centre, in the cell's point
                // order.
                const int32_t below = i + side * j;
                cell.values[0] = layerK[below];
                cell.values[1] = layerK[below + side];
                cell.values[2] = layerK[below + side + 1];
                cell.values[3] = layerK[below + 1];
                cell.values[4] = layerK1[below];
                cell.values[5] = layerK1[below + side];
                cell.values[6] = layerK1[below + side + 1];
                cell.values[7] = layerK1[below + 1];
                cell.values[8] = centres[i + n * j];
                if (cell.FindEdgeVertices(stores, vertices) != 0)
                    return 1;
                // Returning here, before the shared edges are stored and before i advances, leaves
                // this cell as the next one to visit.
                if (f->IsStopRequested())
                    return 0;
                cell.StoreSharedEdges(stores);
                if (triangles && cell.EmitTriangles(triangles, vertices) != 0)
                    return 1;
                ++i;
                ++visited;
                // The clock is read only every 32 cells, so a slice visits at least 32 cells
                // unless the slab or a stop ends it first. The return skips the loops' own steps,
                // so a cursor at a row's end is carried on here. For example, with n = 4, after
                // cell (3, 3) i is 4, j becomes 4 and k advances, and the next slice resets i and
                // j to 0 and loads the next layers.
                if (visited % 32 == 0 && IsPast(deadline)) {
                    if (i == n && ++j == n)
                        ++k;
                    return 0;
                }
            }
        }
    }
    i = j = n;
    return 0;
}

bool ImplicitPolygoniser::IsFinished() const
{
    return k >= m;
}

void ImplicitPolygoniser::FreeBuffers()
{
    for (void* block : {static_cast<void*>(layerStore), static_cast<void*>(rowStore), static_cast<void*>(layerK),
                        static_cast<void*>(layerK1), static_cast<void*>(centres)})
        BudgetFree(block);
    layerStore = rowStore = nullptr;
    layerK = layerK1 = centres = nullptr;
}
