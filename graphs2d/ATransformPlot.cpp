/*
 * Carries a first view's picture onto this view pixel by pixel. For each cell here, the two
 * formulas give a world point of the first view. ACellPlot's banded job computes these points
 * through ComputeCellRows and packs them with MappedCell. Draw turns each point into a pixel of
 * the first view, averages four samples of that view's picture spread toward the neighbouring
 * cells' points, and tints the cell's block of screen pixels with the result. Cells whose sampled
 * colour is white, or whose samples all fall outside the first view, leave this view's own pixels
 * unchanged.
 */
#include "graphs2d/ATransformPlot.h"

#include "CoreUtilities/GraphJob.h"
#include "drawing/DrawingPort.h"
#include "drawing/OffscreenSurface.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/GridProgramSet.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/CellBands.h"
#include "graphs2d/DomainPicture.h"

#include <cmath>

namespace {

// The map's point for a pixel; undefined where either part is.
uint64_t MappedCell(const double* v)
{
    // An undefined part becomes an infinite point, which IsFiniteMapPoint rejects at draw time.
    if (std::isnan(v[0]) || std::isnan(v[1]))
        return PackMapPoint(MapPoint{INFINITY, INFINITY});
    return PackMapPoint(MapPoint{static_cast<float>(v[0]), static_cast<float>(v[1])});
}

// The first view's picture, locked, and the screen mapping it was drawn with.
struct DomainSampler {
    const uint8_t* base;
    int32_t rowBytes;
    ShortRect rect;

    // Red, green and blue of the sample at the pixel position; false when
    // the position lay outside the view and had to be moved into it.
    bool Add(float px, float py, uint32_t sum[3]) const
    {
        // Far points are clamped before any conversion to int.
        bool inside = true;
        int32_t h, v;
        // The negated tests also send NaN to the left or top edge, so no NaN reaches the int
        // conversion.
        if (!(px >= rect.left))
            h = rect.left, inside = false;
        else if (!(px < rect.right))
            h = rect.right - 1, inside = false;
        else
            h = static_cast<int32_t>(std::floor(px));
        if (!(py >= rect.top))
            v = rect.top, inside = false;
        else if (!(py < rect.bottom))
            v = rect.bottom - 1, inside = false;
        else
            v = static_cast<int32_t>(std::floor(py));
        // Channels are read as red at bits 16 to 23, green at 8 to 15 and blue at 0 to 7.
        const uint32_t c = reinterpret_cast<const uint32_t*>(base + static_cast<ptrdiff_t>(v) * rowBytes)[h];
        sum[0] += (c >> 16) & 0xFF;
        sum[1] += (c >> 8) & 0xFF;
        sum[2] += c & 0xFF;
        return inside;
    }
};

}  // namespace

ATransformPlot::ATransformPlot(CompiledFormula* formulaX, CompiledFormula* formulaY, AGraphColor* color,
                               const ViewMapping* mapping, A2DGraphView* domainView,
                               const GrowArray<int32_t>* mappedGraphs, int32_t bands)
    : ACellPlot(color, PendingMapPoint(), mapping, bands), domainView(domainView), mappedGraphs(mappedGraphs),
      formulas{formulaX, formulaY}
{
    jobs.SetFormulas(formulas, 2);
    if (formulaX && formulaY)
        gridPrograms = LinkGridFormulas2(formulaX, formulaY);
    // Grids are kept per slider value only while the benchmark runs.
    cache.disabled = !ShellIsBenchmarkRunning();
    image.Allocate(*mapping);
    StartJobs();
}

ATransformPlot::~ATransformPlot()
{
    StopJobs();
    image.Free();
    delete gridPrograms;
    for (CompiledFormula* f : formulas)
        delete f;
}

int32_t ATransformPlot::ComputeChunk(int32_t band)
{
    if (!image.cells || !gridPrograms)
        return GraphJobNothingToDo;
    if (color)
        color->EvaluateConstantColor();
    int32_t s, e;
    BandOf(band, s, e);
    // Row-wise evaluation is used only when both formulas support it.
    const bool rows = formulas[0]->canEvaluateRows && formulas[1]->canEvaluateRows;
    if (!ComputeCellRows(image, *mapping, gridPrograms, formulas, 2, rows, s, e, jobs, &MappedCell))
        return GraphJobStopped;
    if (jobs.StopRequested())
        return GraphJobStopped;
    return jobs.FinishPart(band, mapping->doc);
}

void ATransformPlot::VariableChanged(uint32_t code)
{
    const bool cells = formulas[0]->DependsOn(code) || formulas[1]->DependsOn(code);
    if (!cells && !(color && color->DependsOn(code)))
        return;
    // Running parts read the constants: they go stale only once no part runs.
    StopJobs();
    InvalidateConstants(color, formulas[0], formulas[1]);
    // Without cells there is nothing to recompute, so the plot stays stopped.
    if (!image.cells)
        return;
    // A change reaching only the colour leaves the cells as computed and just restarts.
    if (cells)
        CellsDependOn(code);
    else
        Restart();
}

void ATransformPlot::SetOption(int32_t code, double value)
{
    if (code == OptionColor && color)
        color->SetColorCode(value);
}

void ATransformPlot::Draw()
{
    if (!image.cells || IsDomainPictureEmpty(domainView, mappedGraphs, color))
        return;
    // Only a complete image is stored in the cache.
    if (IsComplete())
        cache.Store(image.cells, image.Bytes());
    OffscreenSurface* picture = RenderDomainPicture(domainView, mappedGraphs, color);
    if (!picture)
        return;
    ShortRect bounds;
    int32_t stride = 0;
    uint32_t* port = LockCellPort(bounds, stride);
    if (!port) {
        DisposeDomainPicture(picture);
        return;
    }
    const ViewMapping& first = domainView->screenMapping;
    // The first view's mapping is used as it is now, not as it was when the cells were computed.
    const float sx = static_cast<float>(first.scaleX), sy = static_cast<float>(first.scaleY);
    const float ox = static_cast<float>(first.originX), oy = static_cast<float>(first.originY);
    const DomainSampler sampler{GetSurfaceBaseAddress(picture), GetSurfaceRowBytes(picture), domainView->rect};
    static const float kSteps[4][2] = {{0, 0}, {0.9f, 0}, {0, 0.9f}, {0.9f, 0.9f}};

    const int32_t f = mapping->pixelsPerScreenPixelX;
    const int32_t portWidth = bounds.right - bounds.left, portHeight = bounds.bottom - bounds.top;
    const int32_t left = mapping->rect.left - bounds.left, top = mapping->rect.top - bounds.top;
    const int32_t w = image.width, h = image.height;
    for (int32_t j = 0; j < h; ++j) {
        for (int32_t i = 0; i < w; ++i) {
            const MapPoint p = PointAt(i, j);
            if (!IsFiniteMapPoint(p))
                continue;
            // The mapped point in the first view's pixels. rx, ry and dx, dy are the steps to the
            // right and lower neighbours. They stay 0 at an edge or undefined neighbour, so the
            // four samples then coincide.
            const float px = p.x * sx + ox, py = p.y * sy + oy;
            float rx = 0, ry = 0, dx = 0, dy = 0;
            if (i + 1 < w) {
                const MapPoint q = PointAt(i + 1, j);
                if (IsFiniteMapPoint(q))
                    rx = (q.x - p.x) * sx, ry = (q.y - p.y) * sy;
            }
            if (j + 1 < h) {
                const MapPoint q = PointAt(i, j + 1);
                if (IsFiniteMapPoint(q))
                    dx = (q.x - p.x) * sx, dy = (q.y - p.y) * sy;
            }
            uint32_t sum[3] = {0, 0, 0};
            bool anyInside = false;
            // The four samples lie at 0 and 0.9 of each step and roughly cover the area this cell
            // maps to.
            for (const auto& step : kSteps)
                anyInside |= sampler.Add(px + step[0] * rx + step[1] * dx, py + step[0] * ry + step[1] * dy, sum);
            if (!anyInside)
                continue;
            // Each sum of four samples is divided by four. For example, red sums of 1020 average
            // to 255.
            const RgbColor c = (sum[0] >> 2) << 16 | (sum[1] >> 2) << 8 | (sum[2] >> 2);
            // White is the paper between the lines: the second view's own
            // pixels stay.
            if (c == 0xFFFFFF)
                continue;
            // Each cell covers an f by f block of screen pixels, placed at i·f, j·f from the
            // view's corner within the port.
            TintCellBlock(port, stride, portWidth, portHeight, left + i * f, top + j * f, f, c);
        }
    }
    UnlockCellPort();
    DisposeDomainPicture(picture);
}
