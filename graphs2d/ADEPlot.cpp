/*
 * Draws solution curves of a differential equation. Either slopeFormula gives dy/dx, or, with
 * dyFormula, the two formulas give the x and y rates of a system. Curves are traced a pixel at a
 * time with Runge-Kutta steps, in x where the slope is shallow and in y where it is steep. In grid
 * mode the one job part seeds curves on a pixel lattice and skips seeds an earlier curve already
 * passed; otherwise it starts from startXFormula and startYFormula. Curves from each seed, forward
 * and backward, go into curves under jobs.lock, which Draw and CopyCurve also hold.
 */
#include "graphs2d/ADEPlot.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "drawing/DDUtils.h"
#include "drawing/DrawingPort.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/PointEvaluator.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/GridPhase.h"
#include "graphs2d/PanePixels.h"
#include "graphs2d/SolutionCurve.h"
#include "graphs2d/ViewMapping.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Points of a curve that circles inside the view.
constexpr int32_t kStartPointLimit = 4000;
// Grid seeds get the lower limit because many curves share the view; SolveFrom raises either limit
// to the length needed to cross the view.
constexpr int32_t kGridPointLimit = 1000;

// Zero and NaN keep the previous sign, so a flat or undefined step does not reverse the direction.
int32_t SignOf(double v, int32_t unchanged)
{
    return v > 0 ? 1 : v < 0 ? -1 : unchanged;
}

}  // namespace

// The formula runs from 200 pixels at grain 0 down to 50 at grain 1. Adding 0.5 before truncating
// rounds, so a grain of 0.5 gives 125.
int32_t ADEPlot::SpacingFor(double resolution)
{
    return static_cast<int32_t>(200 - 150 * HeldGrain(resolution) + 0.5);
}

ADEPlot::ADEPlot(CompiledFormula* slope, CompiledFormula* dy, CompiledFormula* startX, CompiledFormula* startY,
                 AGraphColor* color, double resolution, const ViewMapping* mapping)
    : A2DGraph(mapping), slopeFormula(slope), dyFormula(dy), startXFormula(startX), startYFormula(startY),
      color(color), spacing(SpacingFor(resolution) * mapping->lineWidth), jobs(this, 1)
{
    // Occupancy is allocated only in grid mode; elsewhere OccupancyAt finds none and returns null.
    if (IsGridMode())
        AllocateOccupancy();
    // Only non-null formulas go into formulaList, packed from index 0, with n as their count.
    int32_t n = 0;
    for (CompiledFormula* f : {slopeFormula, dyFormula, startXFormula, startYFormula}) {
        if (f) {
            CompileFormula(f);
            formulaList[n++] = f;
        }
    }
    jobs.SetFormulas(formulaList, n);
    StartJobs();
}

ADEPlot::~ADEPlot()
{
    StopJobs();
    FreeCurves();
    delete slopeFormula;
    delete dyFormula;
    delete startXFormula;
    delete startYFormula;
    delete color;
    BudgetFree(occupancy);
}

// Seeds reach one spacing past each side of the view, hence the +3. Counters sit at half the
// spacing, twice as many each way, hence 4 * columns * rows bytes. Example: width 500, phaseX 20
// and spacing 100 give 480 / 100 + 3 = 7 seed columns and 14 counter columns.
void ADEPlot::AllocateOccupancy()
{
    BudgetFree(occupancy);
    const GridPhase phase = ComputeGridPhase(*mapping, spacing);
    phaseX = phase.x;
    phaseY = phase.y;
    const ShortRect& r = mapping->rect;
    gridColumns = std::max(0, (r.right - r.left - phaseX) / spacing + 3);
    gridRows = std::max(0, (r.bottom - r.top - phaseY) / spacing + 3);
    occupancy = static_cast<std::atomic<uint8_t>*>(BudgetMalloc(static_cast<uint32_t>(4 * gridColumns * gridRows), true));
    if (!occupancy) {
        // With no occupancy, ComputeChunk returns before seeding, and zero rows and columns leave
        // the seed loop empty.
        PostFailure(FailureOutOfMemory);
        gridColumns = gridRows = 0;
    }
}

void ADEPlot::FreeCurves()
{
    MutexLock hold(jobs.lock);
    for (int32_t i = 0; i < curves.count; ++i)
        delete curves.storage[i];
    curves.Clear();
}

// Takes ownership. A null curve from a failed SolveFrom is ignored, and a curve finished after a
// stop request, or one Push refuses, is deleted.
void ADEPlot::AddCurve(SolutionCurve* curve)
{
    if (!curve)
        return;
    if (jobs.StopRequested()) {
        delete curve;
        return;
    }
    MutexLock hold(jobs.lock);
    if (curves.Push(curve) != 0) {
        PostFailure(FailureOutOfMemory);
        delete curve;
    }
}

int32_t ADEPlot::CurveCount()
{
    MutexLock hold(jobs.lock);
    return curves.count;
}

// Returns false for an index out of range or when into refuses a point; into may then hold part of
// the curve.
bool ADEPlot::CopyCurve(int32_t i, SolutionCurve* into)
{
    MutexLock hold(jobs.lock);
    if (i < 0 || i >= curves.count)
        return false;
    const SolutionCurve& c = *curves.storage[i];
    for (int32_t k = 0; k < c.count; ++k) {
        if (into->Push(c.PointAt(k)) != 0)
            return false;
    }
    return true;
}

// Maps a pixel to its nearest counter at half-spacing resolution, with rows counted up from the
// bottom. Example: spacing 100, phaseX 0, left 0 and px 130 give (50 + 260) / 100 = 3. Indices
// outside the buffer give null.
std::atomic<uint8_t>* ADEPlot::OccupancyAt(int32_t px, int32_t py)
{
    if (!occupancy)
        return nullptr;
    const ShortRect& r = mapping->rect;
    const int64_t c = (spacing / 2 + 2 * (int64_t{px} - phaseX - r.left)) / spacing;
    const int64_t row = (spacing / 2 + 2 * (int64_t{r.bottom} - phaseY - py)) / spacing;
    const int64_t index = c + 2 * int64_t{gridColumns} * row;
    if (index < 0 || index >= 4 * int64_t{gridColumns} * gridRows)
        return nullptr;
    return occupancy + index;
}

void ADEPlot::StartJobs()
{
    // complete is cleared before the part starts and set again only when a part finishes.
    complete = false;
    if (color)
        color->ResumeFormulas();
    jobs.Start();
}

void ADEPlot::StopJobs()
{
    if (color)
        color->StopFormulas();
    jobs.Stop();
}

// Occupancy is reallocated with the phase and size of the current view, and solved = false makes
// the next part solve again.
void ADEPlot::Restart()
{
    StopJobs();
    FreeCurves();
    if (IsGridMode())
        AllocateOccupancy();
    solved = false;
    StartJobs();
}

// For one equation the slope is slopeFormula and both signs are 1. For a system the slope is dy/dx
// = b / a, and sx, sy are the signs of the rates. Both rates under a thousandth of a pixel size
// count as a stationary point and give a NaN slope, which ends the curve. Example: a = 0 and b = 2
// give an infinite slope; that is steep, so the step is in y with dx = h / inf = 0.
ADEPlot::SlopeAt ADEPlot::Slope(const PointEvaluator& slopeAt, const PointEvaluator& dyAt, double x, double y) const
{
    if (!dyFormula)
        return {slopeAt.AtXY(x, y), 1, 1};
    const double a = slopeAt.AtXY(x, y);
    const double b = dyAt.AtXY(x, y);
    if (std::fabs(a) < 0.001 * std::fabs(mapping->unitsPerPixelX) &&
        std::fabs(b) < 0.001 * std::fabs(mapping->unitsPerPixelY))
        return {NAN, 1, 1};
    return {b / a, a >= 0 ? 1 : -1, b >= 0 ? 1 : -1};
}

// d is the sign of the step along the axis being stepped. xSign and ySign record which way the
// curve last moved along each axis, so a switch between x-stepping and y-stepping keeps going the
// same way. Returns null after an out-of-memory failure.
SolutionCurve* ADEPlot::SolveFrom(double x0, double y0, int32_t direction, bool onWorker)
{
    auto* curve = new (std::nothrow) SolutionCurve;
    if (!curve) {
        PostFailure(FailureOutOfMemory);
        return nullptr;
    }
    const double hx = mapping->unitsPerPixelX, hy = mapping->unitsPerPixelY;
    double x = x0, y = y0;
    const PointEvaluator slopeAt = MakePointEvaluator(slopeFormula);
    const PointEvaluator dyAt = MakePointEvaluator(dyFormula);
    auto slopeHere = [&](double sx, double sy) { return Slope(slopeAt, dyAt, sx, sy); };
    const SlopeAt first = slopeHere(x, y);
    int32_t xSign = 1, ySign = 1;
    // A slope that is NaN counts as steep: its step is NaN and ends the curve.
    auto shallow = [](double m) { return std::fabs(m) <= 1; };
    // For one equation sx = sy = 1, so d starts as direction itself.
    int32_t d = (shallow(first.slope) ? first.sx : first.sy) * direction;
    double previous = first.slope;
    // A curve that crosses a large (or doubled) view needs a step per pixel
    // of the way: the limit only stops curves that circle.
    const int32_t crossing = 2 * (ShortRectWidth(mapping->rect) + ShortRectHeight(mapping->rect));
    // Example: a 400 by 300 view gives crossing = 1400, so a grid curve may reach 1400 points and
    // a start-point curve 4000.
    const int32_t limit = std::max(IsGridMode() ? kGridPointLimit : kStartPointLimit, crossing);
    // A stop request cuts the loop short only when onWorker is set; other callers run until the
    // curve ends.
    while (mapping->ContainsWorldPoint(x, y) && !(onWorker && jobs.StopRequested())) {
        // Each visited pixel bumps its counter, which saturates at 255. Relaxed order is used
        // because the counts only decide which grid seeds are skipped.
        if (std::atomic<uint8_t>* counter = OccupancyAt(mapping->XToPixelChecked(x), mapping->YToPixelChecked(y))) {
            const uint8_t n = counter->load(std::memory_order_relaxed);
            if (n < 255)
                counter->store(n + 1, std::memory_order_relaxed);
        }
        if (curve->Push(WorldPoint{x, y}) != 0) {
            PostFailure(FailureOutOfMemory);
            delete curve;
            return nullptr;
        }
        const SlopeAt here = slopeHere(x, y);
        const double l = here.slope;
        double dx, dy;
        if (shallow(l)) {
            // Coming from the steep regime, the x direction is taken from the sign of the last x
            // step, so the curve does not turn back.
            if (!shallow(previous))
                d = xSign;
            // A system's flow turned against the way the curve runs: it
            // stepped over a stationary point, and going on would follow
            // another solution backwards.
            if (dyFormula && here.sx * direction != d)
                break;
            // One pixel in x, with dy from the Runge-Kutta weights 1, 2, 2, 1. The steep branch
            // below mirrors this, integrating dx over one pixel of y with dx/dy = 1 / slope.
            const double h = d * hx;
            const double k1 = l * h;
            const double k2 = slopeHere(x + h / 2, y + k1 / 2).slope * h;
            const double k3 = slopeHere(x + h / 2, y + k2 / 2).slope * h;
            const double k4 = slopeHere(x + h, y + k3).slope * h;
            dy = (k1 + 2 * k2 + 2 * k3 + k4) / 6;
            dx = h;
            // The step left the shallow regime: the curve ends at the next test.
            if (std::fabs(dx) * 1.5 < std::fabs(dy))
                dy = NAN;
            ySign = SignOf(dy, ySign);
        } else {
            if (shallow(previous))
                d = ySign;
            if (dyFormula && here.sy * direction != d)
                break;
            const double h = d * hy;
            const double k1 = h / l;
            const double k2 = h / slopeHere(x + k1 / 2, y + h / 2).slope;
            const double k3 = h / slopeHere(x + k2 / 2, y + h / 2).slope;
            const double k4 = h / slopeHere(x + k3, y + h).slope;
            dx = (k1 + 2 * k2 + 2 * k3 + k4) / 6;
            dy = h;
            if (std::fabs(dy) * 1.5 < std::fabs(dx))
                dx = NAN;
            xSign = SignOf(dx, xSign);
        }
        x += dx;
        y += dy;
        previous = l;
        // Checked after the step, so the point that step reached is not stored.
        if (curve->count >= limit)
            break;
    }
    return curve;
}

// Seeds are pixels one spacing apart, offset by the phase and starting one spacing outside the
// view. A seed is skipped when it lies outside the world view, has no counter, or a curve has
// already marked it. The first point of each solve marks the counter at its seed, so rerunning the
// loop after a stop skips seeds already solved.
int32_t ADEPlot::ComputeChunk(int32_t part)
{
    if (IsGridMode() && !occupancy)
        return GraphJobNothingToDo;
    if (color)
        color->EvaluateConstantColor();
    // StartJobs does not clear solved, so a colour-only restart keeps the curves and skips
    // solving.
    if (!solved && IsGridMode()) {
        const ShortRect& r = mapping->rect;
        for (int32_t i = 0; i < gridRows; ++i) {
            for (int32_t j = 0; j < gridColumns; ++j) {
                const int32_t h = r.left + spacing * (j - 1) + phaseX;
                const int32_t v = r.bottom - spacing * (i - 1) - phaseY;
                const double x = (h - mapping->originX) * mapping->unitsPerPixelX;
                const double y = -(v - mapping->originY) * mapping->unitsPerPixelY;
                std::atomic<uint8_t>* counter = OccupancyAt(h, v);
                if (!mapping->ContainsWorldPoint(x, y) || !counter || counter->load(std::memory_order_relaxed) != 0)
                    continue;
                AddCurve(SolveFrom(x, y, +1, true));
                AddCurve(SolveFrom(x, y, -1, true));
                if (jobs.StopRequested())
                    return GraphJobStopped;
            }
        }
    } else if (!solved) {
        // A computation stopped half-way left what it had; start again.
        FreeCurves();
        const double x = startXFormula->EvaluateAt(0), y = startYFormula->EvaluateAt(0);
        AddCurve(SolveFrom(x, y, +1, true));
        AddCurve(SolveFrom(x, y, -1, true));
    }
    if (jobs.StopRequested())
        return GraphJobStopped;
    // Reached only without a stop request, so a stopped solve runs again in the next part.
    solved = true;
    complete = true;
    return jobs.FinishPart(part, mapping->doc);
}

void ADEPlot::VariableChanged(uint32_t code)
{
    // A change that touches only the colour keeps the curves: StartJobs leaves solved set, so the
    // next part just evaluates the colour and finishes.
    bool curves = false;
    for (CompiledFormula* f : {slopeFormula, dyFormula, startXFormula, startYFormula})
        curves = curves || (f && f->DependsOn(code));
    if (!curves && !(color && color->DependsOn(code)))
        return;
    // Running parts read the constants: they go stale only once no part runs.
    StopJobs();
    InvalidateConstants(color, slopeFormula, dyFormula, startXFormula, startYFormula);
    if (curves)
        Restart();
    else
        StartJobs();  // the curves stay: the colour is evaluated again and they are redrawn
}

void ADEPlot::SetOption(int32_t code, double value)
{
    if (code == OptionColor && color) {
        color->SetColorCode(value);
    } else if (code == OptionResolution && IsGridMode()) {
        StopJobs();
        spacing = SpacingFor(value) * mapping->lineWidth;
        Restart();
    }
}

// Pen and ink are set once for all curves; the lock keeps the worker from appending while the list
// is walked.
void ADEPlot::Draw()
{
    if (!color || color->IsHidden() || !AcquirePortDC())
        return;
    ClipPortToRect(mapping->rect);
    PortSetPenSize(mapping->lineWidth);
    PortSetForeColor(
        PaneCurveInk(color->rgb.load(std::memory_order_relaxed), mapping->pixelsPerScreenPixelX, mapping->lineWidth));
    {
        MutexLock hold(jobs.lock);
        for (int32_t i = 0; i < curves.count; ++i)
            DrawSolutionCurve(*curves.storage[i], *mapping);
    }
    PortPenNormal();
    ReleasePortDC();
}

bool ADEPlot::HitTest(double, double)
{
    // The curves fill the view: all of it counts as the plot.
    return color && !color->IsHidden();
}

// Solves new curves through the pointer instead of reading the stored ones.
TraceInfo ADEPlot::Trace(double x, double y)
{
    TraceInfo readout;
    readout.kind = TraceSolutionCurves;
    readout.x = x;
    readout.y = y;
    readout.color = static_cast<int32_t>(color ? color->rgb.load(std::memory_order_relaxed) : 0);
    readout.forwardCurve = SolveFrom(x, y, +1);
    // A system is traced forward in time only.
    readout.backwardCurve = dyFormula ? nullptr : SolveFrom(x, y, -1);
    return readout;
}
