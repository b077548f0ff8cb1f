/*
 * Carries the picture of a first view onto this view through a mesh whose nodes are the first
 * view's pixels. Each node is mapped by two formulas to the world point where it lands here.
 * StartJob copies the first view's mapping into meshMapping. A one-part job fills the grid from
 * that copy and sets done once the grid is whole. Draw restarts and briefly waits when the first
 * view has moved since the copy. It then renders that view's picture into a texture pyramid, draws
 * two textured triangles per mesh cell into a white buffer, and multiplies the non-white pixels
 * onto the port. The mesh size follows the first view's rect and the grain, so Restart frees and
 * reallocates it.
 */
#include "graphs2d/ATextureMapPlot.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/GraphJob.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/GraphOptions.h"
#include "drawing/DrawingPort.h"
#include "drawing/OffscreenSurface.h"
#include "drawing/Rasteriser.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/GridEvalState.h"
#include "evaluation/GridProgramSet.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphServices.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/CellBands.h"
#include "graphs2d/DomainPicture.h"

#include <cmath>
#include <vector>

namespace {

// How long a draw waits for the mesh of a first view that just moved.
constexpr uint32_t kMovedViewWaitMs = 166;

}  // namespace

int32_t TextureMeshSpacing(double grain)
{
    // A grain outside [0, 1] is held to it, and NaN takes the middle.
    if (!(grain >= 0 && grain <= 1))
        grain = grain > 1 ? 1 : grain < 0 ? 0 : 0.5;
    // Grain 0 gives 15 pixels between nodes and grain 1 gives 5. The cast truncates, so 0.25 gives
    // 12.
    return static_cast<int32_t>(15 - 10 * grain);
}

ATextureMapPlot::ATextureMapPlot(CompiledFormula* formulaX, CompiledFormula* formulaY, AGraphColor* color,
                                 double grain, const ViewMapping* mapping, A2DGraphView* domainView,
                                 const GrowArray<int32_t>* mappedGraphs)
    : A2DGraph(mapping), domainView(domainView), mappedGraphs(mappedGraphs), formulas{formulaX, formulaY},
      color(color), grain(grain), jobs(this, 1)
{
    jobs.SetFormulas(formulas, 2);
    if (formulaX && formulaY)
        gridPrograms = LinkGridFormulas2(formulaX, formulaY);
    AllocateMesh();
    StartJob();
}

ATextureMapPlot::~ATextureMapPlot()
{
    StopJob();
    BudgetFree(grid);
    delete gridPrograms;
    for (CompiledFormula* f : formulas)
        delete f;
    delete color;
}

void ATextureMapPlot::AllocateMesh()
{
    // With no view, or an empty one, grid stays null and ComputeChunk and Draw do nothing.
    grid = nullptr;
    meshColumns = meshRows = 0;
    const ShortRect& r = domainView ? domainView->screenMapping.rect : ShortRect{0, 0, 0, 0};
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    const int32_t g = TextureMeshSpacing(grain);
    // Nodes span the rect edge to edge. A 400-pixel-wide view at spacing 10 gives 42 columns.
    const int32_t columns = (r.right - r.left) / g + 2, rows = (r.bottom - r.top) / g + 2;
    grid = static_cast<MapPoint*>(BudgetMalloc(sizeof(MapPoint) * static_cast<size_t>(columns) * rows, false));
    // On failure the counts remain zero, so the mesh is treated as absent.
    if (!grid) {
        PostFailure(FailureOutOfMemory);
        return;
    }
    meshColumns = columns;
    meshRows = rows;
}

void ATextureMapPlot::StartJob()
{
    if (color)
        color->ResumeFormulas();
    if (domainView)
        meshMapping = domainView->screenMapping;
    done.store(0, std::memory_order_release);
    jobs.Start();
}

void ATextureMapPlot::StopJob()
{
    if (color)
        color->StopFormulas();
    jobs.Stop();
}

void ATextureMapPlot::Restart()
{
    StopJob();
    BudgetFree(grid);
    AllocateMesh();
    StartJob();
}

int32_t ATextureMapPlot::ComputeChunk(int32_t part)
{
    if (!grid || meshColumns < 2 || meshRows < 2 || !gridPrograms)
        return GraphJobNothingToDo;
    if (color)
        color->EvaluateConstantColor();
    const ViewMapping& m = meshMapping;
    const ShortRect& r = m.rect;
    const double ux = m.unitsPerPixelX, uy = m.unitsPerPixelY;
    // The world coordinates of the rect's top-left corner. y is negated because pixel rows grow
    // downward. For example, rect 0..400 with originX 200 and unitsPerPixelX 0.01 gives x0 = -2,
    // and 42 columns then give dx = 4/41.
    const double x0 = (r.left - m.originX) * ux, y0 = -(r.top - m.originY) * uy;
    const double dx = ((r.right - m.originX) * ux - x0) / (meshColumns - 1);
    const double dy = (-(r.bottom - m.originY) * uy - y0) / (meshRows - 1);
    GridEvalState state;
    PrepareGrid2D(x0, y0, dx, dy, meshColumns, meshRows, gridPrograms, &state);
    for (int32_t row = 0; row < meshRows; ++row) {
        for (int32_t column = 0; column < meshColumns; ++column) {
            const double u = formulas[0]->EvaluateAtGridPoint(column, row, &state);
            const double v = formulas[1]->EvaluateAtGridPoint(column, row, &state);
            // A stop leaves the grid part-written and done at 0, so Draw treats the mesh as
            // incomplete.
            if (jobs.StopRequested())
                return GraphJobStopped;
            grid[row * meshColumns + column] = MapPoint{static_cast<float>(u), static_cast<float>(v)};
        }
    }
    if (jobs.StopRequested())
        return GraphJobStopped;
    done.store(1, std::memory_order_release);
    return jobs.FinishPart(part, mapping->doc);
}

void ATextureMapPlot::VariableChanged(uint32_t code)
{
    if (formulas[0]->DependsOn(code) || formulas[1]->DependsOn(code) || (color && color->DependsOn(code))) {
        // Running parts read the constants: they go stale only once no part runs.
        StopJob();
        InvalidateConstants(color, formulas[0], formulas[1]);
        // Restart stops the job again, then reallocates the mesh and starts afresh.
        Restart();
    }
}

void ATextureMapPlot::SetOption(int32_t code, double value)
{
    if (code == OptionColor && color) {
        color->SetColorCode(value);
    } else if (code == OptionResolution) {
        // The grain sets the node spacing and so the mesh size, which is why the mesh is
        // reallocated.
        grain = value;
        Restart();
    }
}

bool ATextureMapPlot::FirstViewMoved() const
{
    const ViewMapping& now = domainView->screenMapping;
    // Any change of origin, scale or rect makes the grid describe pixels the first view no longer
    // shows.
    return now.originX != meshMapping.originX || now.originY != meshMapping.originY ||
           now.scaleX != meshMapping.scaleX || now.scaleY != meshMapping.scaleY ||
           !EqualShortRects(now.rect, meshMapping.rect);
}

bool ATextureMapPlot::MapCorner(int32_t c, int32_t r, TexturedVertex& out) const
{
    const MapPoint p = Node(c, r);
    if (!IsFiniteMapPoint(p))
        return false;
    // Far corners are held where float pixels still mean something; the
    // clipper cuts them back to the target.
    auto held = [](double v) { return static_cast<float>(std::fmax(-1e6, std::fmin(1e6, v))); };
    out = TexturedVertex{};
    // Converts the node's mapped world point to pixels relative to this view's rect.
    out.x = held(p.x * mapping->scaleX + mapping->originX - mapping->rect.left);
    out.y = held(p.y * mapping->scaleY + mapping->originY - mapping->rect.top);
    out.s = static_cast<float>(c) / (meshColumns - 1);
    // Texture t is flipped, so row 0 gets t = 1. With 42 rows, row 0 gives 41/41.
    out.t = static_cast<float>(meshRows - r - 1) / (meshRows - 1);
    return true;
}

void ATextureMapPlot::Draw()
{
    if (!grid || !domainView || IsDomainPictureEmpty(domainView, mappedGraphs, color))
        return;
    if (FirstViewMoved()) {
        Restart();
        // The draw waits up to kMovedViewWaitMs for the new mesh. If the mesh is still incomplete,
        // nothing is drawn this time.
        WaitForGraphsUntil(kMovedViewWaitMs, [this] { return IsComplete(); });
    }
    if (!IsComplete() || meshColumns < 2 || meshRows < 2)
        return;
    const int32_t width = mapping->rect.right - mapping->rect.left, height = mapping->rect.bottom - mapping->rect.top;
    if (width <= 0 || height <= 0)
        return;
    OffscreenSurface* picture = RenderDomainPicture(domainView, mappedGraphs, color);
    if (!picture)
        return;
    TexturePyramid pyramid;
    std::vector<uint32_t> pixels;
    if (AllocateTexturePyramid(pyramid)) {
        FillTexturePyramid(pyramid, GetSurfaceBaseAddress(picture), GetSurfaceRowBytes(picture), domainView->rect);
        // The buffer starts white because white pixels are skipped when compositing, which leaves
        // whatever was beneath them.
        pixels.assign(static_cast<size_t>(width) * height, 0xFFFFFFFFu);
    }
    // The picture is no longer needed once copied into the pyramid.
    DisposeDomainPicture(picture);
    if (!pyramid.block)
        return;

    const TextureTarget target{pixels.data(), width, height, width};
    // Corners run clockwise: (c, r), (c + 1, r), (c + 1, r + 1), (c, r + 1). The quad is split
    // along the 0–2 diagonal.
    for (int32_t r = 0; r + 1 < meshRows; ++r) {
        for (int32_t c = 0; c + 1 < meshColumns; ++c) {
            TexturedVertex v[4];
            const bool ok[4] = {MapCorner(c, r, v[0]), MapCorner(c + 1, r, v[1]), MapCorner(c + 1, r + 1, v[2]),
                                MapCorner(c, r + 1, v[3])};
            const int32_t good = ok[0] + ok[1] + ok[2] + ok[3];
            if (good == 4) {
                DrawTexturedTriangle(target, pyramid, v[0], v[1], v[2]);
                DrawTexturedTriangle(target, pyramid, v[0], v[3], v[2]);
            } else if (good == 3) {
                if (!ok[0])
                    DrawTexturedTriangle(target, pyramid, v[1], v[2], v[3]);
                else if (!ok[2])
                    DrawTexturedTriangle(target, pyramid, v[0], v[1], v[3]);
                else if (!ok[3])
                    DrawTexturedTriangle(target, pyramid, v[0], v[1], v[2]);
                else
                    DrawTexturedTriangle(target, pyramid, v[0], v[2], v[3]);
            }
        }
    }
    FreeTexturePyramid(pyramid);

    // The carried picture over the view, multiplied with what is beneath so
    // that the second view's own paper and axes show; white leaves it.
    ShortRect bounds;
    int32_t stride = 0;
    uint32_t* port = LockCellPort(bounds, stride);
    if (!port)
        return;
    const int32_t left = mapping->rect.left - bounds.left, top = mapping->rect.top - bounds.top;
    const int32_t portWidth = bounds.right - bounds.left, portHeight = bounds.bottom - bounds.top;
    for (int32_t y = 0; y < height; ++y) {
        if (top + y < 0 || top + y >= portHeight)
            continue;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = pixels[static_cast<size_t>(y) * width + x];
            // The alpha byte is ignored. Buffer pixels that fall outside the port are skipped as
            // well.
            if ((c & 0xFFFFFF) == 0xFFFFFF || left + x < 0 || left + x >= portWidth)
                continue;
            uint32_t& pixel = port[static_cast<size_t>(top + y) * stride + left + x];
            pixel = TintColorByPixel(c & 0xFFFFFF, pixel);
        }
    }
    UnlockCellPort();
}
