/*
 * Plots one arrow from (x1, y1) to (x2, y2), each coordinate given by its own compiled formula,
 * and owns those formulas and the colour, deleting them on destruction. The constructor compiles
 * the formulas that are present, hands all four to a single-part job runner and starts it.
 * ComputeChunk evaluates each formula once at 0 and evaluates the constant colour. It marks the
 * plot computed only if no stop was requested. Draw then draws a line and a head at (x2, y2) from
 * those stored values. VariableChanged stops the job, invalidates the constants and restarts it.
 */
#include "graphs2d/AnArrowPlot.h"

#include "drawing/DrawingPort.h"
#include "drawing/Rasteriser.h"
#include "evaluation/CompiledFormula.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/ArrowHead.h"
#include "graphs2d/ViewMapping.h"

#include <cmath>

AnArrowPlot::AnArrowPlot(CompiledFormula* x1, CompiledFormula* y1, CompiledFormula* x2, CompiledFormula* y2,
                         AGraphColor* color, const ViewMapping* mapping)
    : A2DGraph(mapping), formulas{x1, y1, x2, y2}, color(color), jobs(this, 1)
{
    for (CompiledFormula* f : formulas) {
        if (f)
            CompileFormula(f);
    }
    jobs.SetFormulas(formulas, 4);
    Start();
}

AnArrowPlot::~AnArrowPlot()
{
    // Stopping comes before the deletes, so that no running part reads a formula after it is
    // freed.
    StopComputation();
    for (CompiledFormula* f : formulas)
        delete f;
    delete color;
}

void AnArrowPlot::Start()
{
    // Draw shows nothing from here until a part completes without being stopped.
    computed = false;
    if (color)
        color->ResumeFormulas();
    jobs.Start();
}

void AnArrowPlot::StopComputation()
{
    if (color)
        color->StopFormulas();
    jobs.Stop();
}

int32_t AnArrowPlot::ComputeChunk(int32_t part)
{
    double* values[] = {&x1, &y1, &x2, &y2};
    for (int32_t i = 0; i < 4; ++i)
        *values[i] = formulas[i] ? formulas[i]->EvaluateAt(0) : NAN;
    if (color)
        color->EvaluateConstantColor();
    // When stopped, the part returns before computed is set, so the values just written are never
    // drawn.
    if (jobs.StopRequested())
        return GraphJobStopped;
    computed = true;
    return jobs.FinishPart(part, mapping->doc);
}

void AnArrowPlot::VariableChanged(uint32_t)
{
    StopComputation();
    // Only now: running parts read the constants.
    InvalidateConstants(color, formulas[0], formulas[1], formulas[2], formulas[3]);
    Start();
}

void AnArrowPlot::SetOption(int32_t code, double value)
{
    // The colour is applied when drawing: the values stay.
    if (code == OptionColor && color)
        color->SetColorCode(value);
}

void AnArrowPlot::Draw()
{
    if (!color || color->IsHidden() || !computed)
        return;
    for (double v : {x1, y1, x2, y2}) {
        if (!std::isfinite(v))
            return;
    }
    // When the surface cannot be locked, the arrow is not drawn in this call.
    if (!LockPortSurface())
        return;
    const RgbColor rgb = color->rgb.load(std::memory_order_relaxed);
    auto pixel = [&](double x, double y) {
        // ShortPoint takes the row (from y) first, then the column (from x).
        return ShortPoint{static_cast<int16_t>(mapping->YToPixelClipped(y)),
                          static_cast<int16_t>(mapping->XToPixelClipped(x))};
    };
    DrawTintedLine(mapping->rect, pixel(x1, y1), pixel(x2, y2), rgb);
    DrawArrowHeadAt(x1, y1, x2 - x1, y2 - y1, *mapping, rgb);
    UnlockPortSurface();
}
