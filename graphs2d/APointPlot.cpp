/*
 * Draws one point at (x, y), either as a symbol text centred on it or as a picture or disc, with
 * an optional label to its right. A one-part job runs ComputeChunk, which evaluates the formulas
 * outside any lock and then publishes the position, texts and size together under jobs.lock. Draw,
 * HitTest and SetOption read or write those same fields under that lock. A drag writes pointX and
 * pointY through SetOption, and the next computation replaces them.
 */
#include "graphs2d/APointPlot.h"

#include "drawing/DDUtils.h"
#include "drawing/DrawingPort.h"
#include "drawing/Rasteriser.h"
#include "drawing/TextFont.h"
#include "evaluation/CompiledFormula.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/ViewMapping.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kTextFace = "Lucida Grande";
// A typed size may be anything: larger fonts are not made.
constexpr double kLargestTextSize = 1000.0;

// Draws the text with its baseline half its ascent below v, starting at h.
void DrawTextAt(const char16_t* text, const TextFont& font, int h, int v)
{
    PortSetTransparentTextBack();
    PortMoveTo(h, v + static_cast<int>(font.Ascent() / 2));
    DrawTextAtPen(text, font, GetPortDC());
}

}  // namespace

APointPlot::APointPlot(CompiledFormula* x, CompiledFormula* y, CompiledFormula* symbol, CompiledFormula* label,
                       CompiledFormula* size, AGraphColor* color, bool draggable, const ViewMapping* mapping)
    : A2DGraph(mapping), xFormula(x), yFormula(y), symbolFormula(symbol), labelFormula(label), sizeFormula(size),
      color(color), draggable(draggable), jobs(this, 1)
{
    // The texts are read from the trees, never run.
    for (CompiledFormula* f : {xFormula, yFormula, sizeFormula}) {
        if (f)
            CompileFormula(f);
    }
    // Only the three formulas that ComputeChunk evaluates go to the job; the symbol and label
    // formulas are read as text.
    formulaList[0] = xFormula;
    formulaList[1] = yFormula;
    formulaList[2] = sizeFormula;
    jobs.SetFormulas(formulaList, 3);
    StartJobs();
}

APointPlot::~APointPlot()
{
    // The job is stopped before the formulas are deleted, because a running part evaluates them.
    StopJobs();
    delete xFormula;
    delete yFormula;
    delete symbolFormula;
    delete labelFormula;
    delete sizeFormula;
    delete color;
}

void APointPlot::StartJobs()
{
    computed = false;
    if (color)
        color->ResumeFormulas();
    jobs.Start();
}

void APointPlot::StopJobs()
{
    if (color)
        color->StopFormulas();
    jobs.Stop();
}

int32_t APointPlot::ComputeChunk(int32_t part)
{
    // A missing formula gives NaN, and Draw then skips the point because it is not finite.
    const double x = xFormula ? xFormula->EvaluateAt(0) : NAN;
    const double y = yFormula ? yFormula->EvaluateAt(0) : NAN;
    if (color)
        color->EvaluateConstantColor();
    // The size formula receives the point's x and y as its x and y inputs, so a size may depend on
    // where the point lies.
    const double v = sizeFormula ? sizeFormula->EvaluateAtUVXYZW(0, 0, x, y, 0, 0) : NAN;
    // On a stop nothing is published, so the previous point, texts and size remain.
    if (jobs.StopRequested())
        return GraphJobStopped;
    {
        MutexLock hold(jobs.lock);
        pointX = x;
        pointY = y;
        if (symbolFormula)
            symbolText = symbolFormula->TextAtRow(1);
        if (labelFormula)
            labelText = labelFormula->TextAtRow(1);
        // Zero, negative and undefined sizes keep the size there was.
        if (std::isfinite(v) && v > 0)
            size = v;
        computed = true;
    }
    return jobs.FinishPart(part, mapping->doc);
}

void APointPlot::VariableChanged(uint32_t)
{
    // Every variable recomputes the point: dragging moves it by one.
    StopJobs();
    // Only now: running parts read the constants.
    InvalidateConstants(color, xFormula, yFormula, sizeFormula);
    StartJobs();
}

void APointPlot::SetOption(int32_t code, double value)
{
    // Codes other than colour and the two coordinates are ignored.
    if (code == OptionColor && color) {
        color->SetColorCode(value);
    } else if (code == OptionPointX || code == OptionPointY) {
        // The dragged position shows until the next computation.
        MutexLock hold(jobs.lock);
        (code == OptionPointX ? pointX : pointY) = value;
    }
}

bool APointPlot::HitTest(double x, double y)
{
    if (!draggable || !color || color->IsHidden())
        return false;
    double px, py;
    {
        MutexLock hold(jobs.lock);
        px = mapping->XToPixelChecked(pointX);
        py = mapping->YToPixelChecked(pointY);
    }
    const double dx = mapping->XToPixelChecked(x) - px, dy = mapping->YToPixelChecked(y) - py;
    const double f = mapping->lineWidth;
    // A hit lies within four line widths of the point in pixels, because 16·f² is the square of
    // 4f. With lineWidth 2, a click up to 8 pixels away counts.
    return dx * dx + dy * dy <= 16 * f * f;
}

TraceInfo APointPlot::Trace(double x, double y)
{
    TraceInfo readout;
    // A non-draggable point returns the default readout. A draggable one echoes the query
    // position, not the point's own.
    if (draggable) {
        readout.kind = TraceDraggablePoint;
        readout.x = x;
        readout.y = y;
    }
    return readout;
}

void APointPlot::Draw()
{
    // Nothing is drawn before the first computation has published a point.
    if (!color || color->IsHidden() || !computed)
        return;
    double x, y, textSize;
    const char16_t *symbol, *label;
    {
        // The values are copied under the lock, and drawing then proceeds without it.
        MutexLock hold(jobs.lock);
        x = pointX;
        y = pointY;
        textSize = size;
        symbol = symbolText;
        label = labelText;
    }
    if (!std::isfinite(x) || !std::isfinite(y) || !AcquirePortDC())
        return;
    ClipPortToRect(mapping->rect);
    const int px = mapping->XToPixelClipped(x), py = mapping->YToPixelClipped(y);
    const int f = mapping->lineWidth;
    const RgbColor rgb = color->rgb.load(std::memory_order_relaxed);
    // The text size is scaled by the line width and capped. For example, size 12 at lineWidth 2
    // gives a 24-point font.
    const float fontSize = static_cast<float>(f * std::min(textSize, kLargestTextSize));
    PortSetForeColor(rgb);
    int h;
    if (symbolFormula && symbol) {
        TextFont font(kTextFace, fontSize, false, false);
        const int w = static_cast<int>(MeasureTextWidth(symbol, font));
        DrawTextAt(symbol, font, px - w / 2, py);
        // h is the label's offset from px. For a symbol of width w, the label starts w/2 + 4
        // pixels past the symbol's right edge.
        h = w;
    } else {
        // The surface is written directly: no device context meanwhile. A
        // picture colour whose picture never came draws the dot.
        ReleasePortDC();
        if (color->kind == ColorPicture && color->picture) {
            color->DrawImageScaled(px, py, mapping->rect, f);
            h = color->GetImageWidth() * f / 2;
        } else {
            FillTintedDisc(mapping->rect, px, py, 3 * f, rgb);
            // For the disc, the label starts 4 pixels beyond its radius of 3f.
            h = 3 * f;
        }
        // The context must be reacquired before the label is drawn; if that fails, the label is
        // dropped.
        if (!AcquirePortDC())
            return;
        ClipPortToRect(mapping->rect);
        PortSetForeColor(rgb);
    }
    if (labelFormula && label) {
        TextFont font(kTextFace, fontSize, false, false);
        DrawTextAt(label, font, px + h + 4, py);
    }
    ReleasePortDC();
}
