/*
 * Draws a vector field (u, v) of x and y as arrows at the points of a grid spaced `spacing` pixels
 * apart, shifted by a phase taken from the mapping. The constructor and Restart compute the phase,
 * allocate the cells and start one job part; ComputeChunk evaluates each cell not yet computed and
 * raises maxMagnitude, which scales every arrow in ArrowVector, Draw, HitTest and GetStatus. A
 * cell's fields are written before its computed flag is stored with release, and readers load the
 * flag with acquire, so a reader running alongside the part sees only finished cells. A scroll
 * keeps computed cells by moving them whole grid steps, so only the strips that come into view are
 * evaluated again.
 */
#include "graphs2d/A2DVectorPlot.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "drawing/DrawingPort.h"
#include "drawing/Rasteriser.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/PointEvaluator.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/ArrowHead.h"
#include "graphs2d/GridPhase.h"
#include "graphs2d/TracedValue.h"
#include "graphs2d/ViewMapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A cell is undefined when either component is NaN; infinite components still count as defined.
bool IsUndefined(const VectorCell& c)
{
    return std::isnan(c.fieldX) || std::isnan(c.fieldY);
}

}  // namespace

int32_t A2DVectorPlot::SpacingFor(double resolution)
{
    return static_cast<int32_t>(100 - 90 * HeldGrain(resolution) + 0.5);
}

// The spacing is scaled by the line width, and one job part computes the whole grid.
A2DVectorPlot::A2DVectorPlot(CompiledFormula* u, CompiledFormula* v, double resolution, AGraphColor* color,
                             bool normalized, const ViewMapping* mapping)
    : A2DGraph(mapping), uFormula(u), vFormula(v), color(color), normalized(normalized),
      spacing(SpacingFor(resolution) * mapping->lineWidth), jobs(this, 1)
{
    for (CompiledFormula* f : {uFormula, vFormula}) {
        if (f)
            CompileFormula(f);
    }
    formulaList[0] = uFormula;
    formulaList[1] = vFormula;
    jobs.SetFormulas(formulaList, 2);
    // The phase comes before AllocateCells, which counts the columns and rows from it; the jobs
    // start only once the cells exist.
    ComputeGridPhase();
    AllocateCells();
    StartJobs();
}

A2DVectorPlot::~A2DVectorPlot()
{
    // The parts write the cells, so they are stopped before the cells are freed.
    StopJobs();
    BudgetFree(cells);
    delete uFormula;
    delete vFormula;
    delete color;
}

void A2DVectorPlot::ComputeGridPhase()
{
    const GridPhase phase = ::ComputeGridPhase(*mapping, spacing);
    phaseX = phase.x;
    phaseY = phase.y;
}

// Cell column j sits at left + spacing * (j - 1) + phaseX, so the grid reaches one step past each
// edge: width 400, phase 5 and spacing 50 give 395 / 50 + 3 = 10 columns, from left - 45 to left +
// 405.
void A2DVectorPlot::AllocateCells()
{
    const ShortRect& r = mapping->rect;
    gridColumns = std::max(0, (r.right - r.left - phaseX) / spacing + 3);
    gridRows = std::max(0, (r.bottom - r.top - phaseY) / spacing + 3);
    cells = static_cast<VectorCell*>(
        BudgetMalloc(static_cast<uint32_t>(gridColumns * gridRows) * sizeof(VectorCell), true));
    // On failure the grid has no rows or columns, so every loop over the cells does nothing.
    if (!cells) {
        PostFailure(FailureOutOfMemory);
        gridColumns = gridRows = 0;
    }
    maxMagnitude = 0;
}

void A2DVectorPlot::StartJobs()
{
    complete = false;
    if (color)
        color->ResumeFormulas();
    jobs.Start();
}

void A2DVectorPlot::StopJobs()
{
    if (color)
        color->StopFormulas();
    jobs.Stop();
}

void A2DVectorPlot::Restart()
{
    StopJobs();
    BudgetFree(cells);
    // Cleared first so that a failed allocation leaves cells null, which every other method
    // checks.
    cells = nullptr;
    // The mapping may have been zoomed: the grid keeps to the origin.
    ComputeGridPhase();
    AllocateCells();
    StartJobs();
}

void A2DVectorPlot::Stop()
{
    if (cells)
        StopJobs();
}

int32_t A2DVectorPlot::ComputeChunk(int32_t part)
{
    if (!cells)
        return GraphJobNothingToDo;
    if (color)
        color->EvaluateConstantColor();
    const ShortRect& r = mapping->rect;
    // k weights v by the square of the pixel aspect, so m measures the arrow in x units with y
    // taken in pixels of the same size as x's.
    const double ratio = mapping->unitsPerPixelX / mapping->unitsPerPixelY, k = ratio * ratio;
    int32_t computed = 0;
    const PointEvaluator uAt = MakePointEvaluator(uFormula), vAt = MakePointEvaluator(vFormula);
    for (int32_t i = 0; i < gridRows; ++i) {
        for (int32_t j = 0; j < gridColumns; ++j) {
            VectorCell& c = Cell(i, j);
            if (c.computed.load(std::memory_order_relaxed))
                continue;
            // Rows count upward from the bottom edge; y is negated because pixel rows grow
            // downward.
            const int32_t h = r.left + spacing * (j - 1) + phaseX;
            const int32_t v = r.bottom - spacing * (i - 1) - phaseY;
            const double x = (h - mapping->originX) * mapping->unitsPerPixelX;
            const double y = -(v - mapping->originY) * mapping->unitsPerPixelY;
            const double fu = uAt.AtUVXYZW(0, 0, x, y, 0, 0);
            const double fv = vAt.AtUVXYZW(0, 0, x, y, 0, 0);
            // Checked after the evaluation but before anything is stored, so a cell cut short
            // stays uncomputed and the next start evaluates it again.
            if (jobs.StopRequested())
                return GraphJobStopped;
            const double m = std::sqrt(fu * fu + k * fv * fv);
            // Non-finite magnitudes are ignored; the maximum only grows until AllocateCells resets
            // it.
            if (std::isfinite(m) && m > maxMagnitude.load(std::memory_order_relaxed))
                maxMagnitude.store(m, std::memory_order_relaxed);
            c.x = x;
            c.y = y;
            c.fieldX = fu;
            c.fieldY = fv;
            c.computed.store(1, std::memory_order_release);
            ++computed;
        }
    }
    computedByLastStart = computed;
    complete = true;
    return jobs.FinishPart(part, mapping->doc);
}

WorldPoint A2DVectorPlot::ArrowVector(double u, double v) const
{
    // Scales field values so that the largest magnitude spans one grid step; a zero or non-finite
    // maximum makes the scale non-finite and gives a zero arrow.
    const double a = spacing * mapping->unitsPerPixelX / maxMagnitude.load(std::memory_order_relaxed);
    if (!std::isfinite(a))
        return {0, 0};
    const double e = a * u, f = a * v;
    const double w = std::sqrt(e * e + f * f);
    // A zero-length arrow has no direction and is returned as it is.
    if (!std::isfinite(1 / w))
        return {e, f};
    const double g = std::min(mapping->unitsPerPixelX, mapping->unitsPerPixelY);
    // Every arrow gets the same length, the spacing less 8 pixels, along its own direction.
    if (normalized)
        return {e / w * g * (spacing - 8), f / w * g * (spacing - 8)};
    // Shortened, so that the head does not touch the next cell's tail.
    const double m = std::min(w, 6.0);
    return {e - e / w * g * m, f - f / w * g * m};
}

int32_t A2DVectorPlot::GetStatus()
{
    if (!complete)
        return MessageNone;
    if (gridRows == 0 || !cells)
        return MessageUndefinedInRegion;
    const ShortRect& r = mapping->rect;
    // The view's edges in world units, taken half a pixel out from the rect's pixel edges.
    const double xlo = (r.left - mapping->originX - 0.5) * mapping->unitsPerPixelX;
    const double xhi = (r.right - mapping->originX - 0.5) * mapping->unitsPerPixelX;
    const double ylo = -(r.bottom - mapping->originY - 0.5) * mapping->unitsPerPixelY;
    const double yhi = -(r.top - mapping->originY - 0.5) * mapping->unitsPerPixelY;
    const double a = spacing * mapping->unitsPerPixelX / maxMagnitude.load(std::memory_order_relaxed);
    // The plot counts as undefined in the view unless some computed, defined arrow's segment meets
    // it; a cell whose field is infinite counts as a point at its tail.
    for (int32_t n = 0; n < gridRows * gridColumns; ++n) {
        const VectorCell& c = cells[n];
        if (!c.computed.load(std::memory_order_acquire) || IsUndefined(c))
            continue;
        // Defined cells exist but no finite scale does, so no arrow can be placed and the view is
        // not reported undefined.
        if (!std::isfinite(a))
            return MessageNone;
        const bool infinite = !std::isfinite(c.fieldX * c.fieldX + c.fieldY * c.fieldY);
        const WorldPoint tail{c.x, c.y};
        const WorldPoint head = infinite ? tail : WorldPoint{c.x + a * c.fieldX, c.y + a * c.fieldY};
        if (SegmentMeetsBox(tail, head, xlo, xhi, ylo, yhi))
            return MessageNone;
    }
    return MessageUndefinedInRegion;
}

void A2DVectorPlot::VariableChanged(uint32_t code)
{
    if ((uFormula && uFormula->DependsOn(code)) || (vFormula && vFormula->DependsOn(code)) ||
        (color && color->DependsOn(code))) {
        // Running parts read the constants: they go stale only once no part runs.
        StopJobs();
        InvalidateConstants(color, uFormula, vFormula);
        Restart();
    }
}

void A2DVectorPlot::SetOption(int32_t code, double value)
{
    if (code == OptionColor && color) {
        color->SetColorCode(value);
    } else if (code == OptionResolution) {
        StopJobs();
        // A new spacing changes the grid's size, which Restart reallocates.
        spacing = SpacingFor(value) * mapping->lineWidth;
        Restart();
    } else if (code == OptionVectorLength) {
        StopJobs();
        normalized = value != 0;
        Restart();
    }
}

void A2DVectorPlot::Draw()
{
    if (!color || color->IsHidden() || !cells || !LockPortSurface())
        return;
    const RgbColor rgb = color->rgb.load(std::memory_order_relaxed);
    for (int32_t n = 0; n < gridRows * gridColumns; ++n) {
        const VectorCell& c = cells[n];
        if (!c.computed.load(std::memory_order_acquire) || IsUndefined(c))
            continue;
        // Arrows with infinite components cannot be scaled and are not drawn.
        if (!std::isfinite(c.fieldX * c.fieldX + c.fieldY * c.fieldY))
            continue;
        const WorldPoint a = ArrowVector(c.fieldX, c.fieldY);
        // ShortPoint takes the row first, then the column.
        const ShortPoint tail{SaturateToShort(mapping->YToPixelClipped(c.y)),
                              SaturateToShort(mapping->XToPixelClipped(c.x))};
        const ShortPoint head{SaturateToShort(mapping->YToPixelClipped(c.y + a.y)),
                              SaturateToShort(mapping->XToPixelClipped(c.x + a.x))};
        DrawTintedLine(mapping->rect, tail, head, rgb);
        DrawArrowHeadAt(c.x, c.y, a.x, a.y, *mapping, rgb);
    }
    UnlockPortSurface();
}

void A2DVectorPlot::ViewScrolled(int32_t dx, int32_t dy)
{
    if (!cells)
        return;
    StopJobs();
    // phaseY counts upward, so a downward scroll lowers it.
    phaseX += dx;
    phaseY -= dy;
    // Whole cells the grid moved by, columns right and rows up.
    int32_t cx = 0, cy = 0;
    // Brings each phase into (-spacing, spacing), counting whole grid steps: spacing 50, phaseX 30
    // and dx 45 give 75, then phaseX 25 and cx 1.
    while (phaseX >= spacing)
        phaseX -= spacing, ++cx;
    while (phaseX <= -spacing)
        phaseX += spacing, --cx;
    while (phaseY >= spacing)
        phaseY -= spacing, ++cy;
    while (phaseY <= -spacing)
        phaseY += spacing, --cy;
    auto move = [&](VectorCell& to, VectorCell& from) {
        to.x = from.x;
        to.y = from.y;
        to.fieldX = from.fieldX;
        to.fieldY = from.fieldY;
        to.computed.store(from.computed.load(std::memory_order_relaxed), std::memory_order_relaxed);
    };
    // Along each of the lines, index k takes the cell of k - by; the cells
    // that came into view are cleared. cell(line, k) is the cell.
    auto shift = [&](int32_t lines, int32_t length, int32_t by, auto cell) {
        for (int32_t line = 0; line < lines; ++line) {
            for (int32_t n = 0; n < length; ++n) {
                // When the shift is positive the line is walked from its far end, so each source
                // cell is read before it is overwritten.
                const int32_t k = by > 0 ? length - 1 - n : n;
                const int32_t from = k - by;
                if (from >= 0 && from < length)
                    move(cell(line, k), cell(line, from));
                else
                    cell(line, k).computed.store(0, std::memory_order_relaxed);
            }
        }
    };
    shift(gridRows, gridColumns, cx, [&](int32_t i, int32_t j) -> VectorCell& { return Cell(i, j); });
    // Rows are shifted by cy along each column in the same way, rows counting upward as in
    // ComputeChunk.
    shift(gridColumns, gridRows, cy, [&](int32_t j, int32_t i) -> VectorCell& { return Cell(i, j); });
    StartJobs();
}

bool A2DVectorPlot::HitTest(double x, double y)
{
    if (!cells || !color || color->IsHidden())
        return false;
    const double upx = mapping->unitsPerPixelX;
    // y is scaled by the pixel aspect, so distances are measured in x units per screen pixel.
    const double r = upx / mapping->unitsPerPixelY;
    double a = spacing * upx / maxMagnitude.load(std::memory_order_relaxed);
    // Without a finite scale the segments are measured at scale 1.
    if (!std::isfinite(a))
        a = 1;
    for (int32_t n = 0; n < gridRows * gridColumns; ++n) {
        const VectorCell& c = cells[n];
        if (!c.computed.load(std::memory_order_acquire) || IsUndefined(c))
            continue;
        const bool infinite = !std::isfinite(c.fieldX * c.fieldX + c.fieldY * c.fieldY);
        const WorldPoint tail{c.x, r * c.y};
        const WorldPoint head = infinite ? tail : WorldPoint{c.x + a * c.fieldX, r * (c.y + a * c.fieldY)};
        // 16 * upx * upx is the square of 4 pixels in x units: a hit within 4 pixels of an arrow.
        if (PointSegmentDistanceSquared({x, r * y}, tail, head) < 16 * upx * upx)
            return true;
    }
    return false;
}

TraceInfo A2DVectorPlot::Trace(double x, double y)
{
    TraceInfo readout;
    if (!cells)
        return readout;
    // Traced from the formulas at the point itself, not from the grid; the arrow uses the scale of
    // the cells computed so far.
    const double u = uFormula ? uFormula->EvaluateAtUVXYZW(0, 0, x, y, 0, 0) : NAN;
    const double v = vFormula ? vFormula->EvaluateAtUVXYZW(0, 0, x, y, 0, 0) : NAN;
    const WorldPoint a = ArrowVector(u, v);
    readout.kind = TraceVector;
    readout.x = x;
    readout.y = y;
    readout.componentX = u;
    readout.componentY = v;
    ProveTracedValueXY(uFormula, x, y, &readout.componentXProven, &readout.componentXEnclosure);
    ProveTracedValueXY(vFormula, x, y, &readout.componentYProven, &readout.componentYEnclosure);
    readout.arrowX = a.x;
    readout.arrowY = a.y;
    readout.color = static_cast<int32_t>(color ? color->rgb.load(std::memory_order_relaxed) : 0);
    return readout;
}
