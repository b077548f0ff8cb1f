/*
 * Turns table rows into plotted points. The constructor sizes per-row arrays from the capped row
 * count, allocating the optional ones only where a formula or a formula colour needs them, then
 * compiles and starts one worker part. ComputeChunk fills the arrays row by row and raises
 * computed after each row, so Draw reads only finished rows while the worker runs. Draw paints
 * markers straight into the surface first, then symbols and labels through the port's device
 * context, each label placed past its row's marker or symbol. A variable or colour change stops
 * the worker before anything it reads is touched, then restarts it from row zero.
 */
#include "graphs2d/AData2DPlot.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "drawing/DDUtils.h"
#include "drawing/DrawingPort.h"
#include "drawing/Rasteriser.h"
#include "drawing/TextFont.h"
#include "evaluation/CompiledFormula.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/DataRows.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/ViewMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kTextFace = "Lucida Grande";
constexpr double kDefaultFontSize = 9;
// A typed size may be anything: larger fonts are not made.
constexpr double kLargestFontSize = 1000;
constexpr int kDefaultRadius = 3;
// Arrays of more rows than this would overflow the budget's 32-bit sizes.
constexpr int32_t kMostRows = 1 << 26;

bool IsFormulaColor(int32_t kind)
{
    return kind == ColorRgbFormulas || kind == ColorHsvFormulas;
}

// An array of n elements from the budget, or null (failure 36 posted).
template <typename T>
T* Allocate(int32_t n)
{
    // A count of zero still asks for one element, so an empty table gets arrays and ComputeChunk
    // finishes at once instead of reporting nothing to do. At the cap of 2^26 rows, 8-byte
    // elements need 2^29 bytes, which still fits the 32-bit size.
    auto* block = static_cast<T*>(BudgetMalloc(static_cast<uint32_t>(std::max(n, 1)) * sizeof(T), true));
    if (!block)
        PostFailure(FailureOutOfMemory);
    return block;
}

int32_t Channel255(double c)
{
    // Truncates rather than rounds: for example, 0.5 gives 127.5, which becomes 127.
    return static_cast<int32_t>(c * 255);
}

// The text's font: the row's size when it is finite and positive.
TextFont RowFont(const double* sizes, int32_t i, int32_t pixelFactor)
{
    // Without a font-size formula, or with a NaN, infinite, zero or negative entry, the size is 9.
    // The size is capped at 1000 before it is multiplied by the line-width factor, so a size of 12
    // at factor 2 gives a 24-point font.
    double size = sizes ? sizes[i] : NAN;
    if (!(std::isfinite(size) && size > 0))
        size = kDefaultFontSize;
    return TextFont(kTextFace, static_cast<float>(std::min(size, kLargestFontSize) * pixelFactor), false, false);
}

// Draws the text with its baseline half its ascent below v, starting at h.
void DrawTextAt(const char16_t* text, const TextFont& font, int h, int v)
{
    PortSetTransparentTextBack();
    // Dropping the pen by half the ascent puts about half the glyph height above v, so the text
    // sits roughly centred on the point's pixel row.
    PortMoveTo(h, v + static_cast<int>(font.Ascent() / 2));
    DrawTextAtPen(text, font, GetPortDC());
}

}  // namespace

AData2DPlot::AData2DPlot(CompiledFormula* x, CompiledFormula* y, AGraphColor* color, CompiledFormula* condition,
                         CompiledFormula* radius, CompiledFormula* symbol, CompiledFormula* label,
                         CompiledFormula* fontSize, const ViewMapping* mapping, DocState*)
    : A2DGraph(mapping), xFormula(x), yFormula(y), conditionFormula(condition), radiusFormula(radius),
      symbolFormula(symbol), labelFormula(label), fontSizeFormula(fontSize), color(color), jobs(this, 1)
{
    // Rows past the cap are never read or drawn.
    rowCount = std::min(DataRowCount(xFormula, yFormula), kMostRows);
    xs = Allocate<double>(rowCount);
    ys = Allocate<double>(rowCount);
    // Without a formula colour, colors stays null and Draw's inkOf uses the plain colour. A failed
    // allocation of xs or ys makes ComputeChunk and Draw do nothing. A failed optional array only
    // drops its feature.
    if (color && IsFormulaColor(color->kind))
        colors = Allocate<int32_t>(rowCount);
    if (radiusFormula)
        radii = Allocate<double>(rowCount);
    if (fontSizeFormula)
        fontSizes = Allocate<double>(rowCount);
    if (symbolFormula)
        symbols = Allocate<char16_t*>(rowCount);
    if (labelFormula)
        labels = Allocate<char16_t*>(rowCount);
    // The formula list must be handed to the jobs before Start lets a worker run.
    Compile();
    Start();
}

AData2DPlot::~AData2DPlot()
{
    // Stopping first ensures no worker is still writing the arrays or texts that are freed below.
    StopComputation();
    FreeTexts();
    for (CompiledFormula* f : {xFormula, yFormula, conditionFormula, radiusFormula, symbolFormula, labelFormula,
                               fontSizeFormula})
        delete f;
    delete color;
    for (void* block : {static_cast<void*>(xs), static_cast<void*>(ys), static_cast<void*>(colors),
                        static_cast<void*>(radii), static_cast<void*>(fontSizes), static_cast<void*>(symbols),
                        static_cast<void*>(labels)})
        BudgetFree(block);
}

void AData2DPlot::Compile()
{
    // The text formulas are read from their trees, never run.
    for (CompiledFormula* f : {xFormula, yFormula, conditionFormula, radiusFormula, fontSizeFormula}) {
        if (f)
            CompileFormula(f);
    }
    if (color)
        color->BuildShader(nullptr, 0, nullptr);
    // The symbol and label formulas are left out because they are never run. The list always holds
    // eight entries, with null for absent formulas and for the colour's channels when there is no
    // colour.
    CompiledFormula* const list[] = {xFormula,        yFormula,
                                     conditionFormula, radiusFormula,
                                     fontSizeFormula,  color ? color->red : nullptr,
                                     color ? color->green : nullptr, color ? color->blue : nullptr};
    std::copy(std::begin(list), std::end(list), formulaList);
    jobs.SetFormulas(formulaList, 8);
}

void AData2DPlot::Start()
{
    // Resetting to zero makes IsComplete false and makes Draw show no rows until the worker
    // rewrites them, even though the arrays still hold the earlier values.
    computed.store(0, std::memory_order_release);
    if (color)
        color->ResumeFormulas();
    jobs.Start();
}

void AData2DPlot::StopComputation()
{
    if (color)
        color->StopFormulas();
    jobs.Stop();
}

void AData2DPlot::FreeTexts()
{
    for (char16_t** texts : {symbols, labels}) {
        // The null test sits in the loop condition, so an absent array is skipped as a whole.
        for (int32_t i = 0; texts && i < rowCount; ++i) {
            std::free(texts[i]);
            texts[i] = nullptr;
        }
    }
}

bool AData2DPlot::DependsOn(uint32_t code) const
{
    for (const CompiledFormula* f : {xFormula, yFormula, conditionFormula, radiusFormula, symbolFormula,
                                     labelFormula, fontSizeFormula}) {
        if (f && f->DependsOn(code))
            return true;
    }
    return false;
}

int32_t AData2DPlot::ComputeChunk(int32_t part)
{
    if (!xs || !ys)
        return GraphJobNothingToDo;
    DataRowFormulas formulas;
    formulas.x = xFormula;
    formulas.y = yFormula;
    formulas.condition = conditionFormula;
    // These formulas are passed only when their array exists, so a refused allocation also saves
    // their evaluation.
    formulas.radius = radii ? radiusFormula : nullptr;
    formulas.fontSize = fontSizes ? fontSizeFormula : nullptr;
    formulas.color = colors ? color : nullptr;
    formulas.slots = FindDataSlotColumns(xFormula->doc);
    const DataRowEvaluators at = MakeDataRowEvaluators(formulas);
    // ReadDataRow and CopyDataRowText count rows from 1, while the arrays count from 0. Row r
    // fills index r−1, and computed then holds r, the number of finished rows.
    for (int32_t r = 1; r <= rowCount; ++r) {
        const int32_t i = r - 1;
        const DataRow row = ReadDataRow(formulas, at, r);
        // Texts of an earlier run lie beyond what Draw reads.
        if (symbols) {
            std::free(symbols[i]);
            symbols[i] = row.kept ? CopyDataRowText(symbolFormula, r) : nullptr;
        }
        if (labels) {
            std::free(labels[i]);
            labels[i] = row.kept ? CopyDataRowText(labelFormula, r) : nullptr;
        }
        // A row the condition leaves out gets NaN coordinates, which Draw's drawn() and
        // GetDataBounds skip.
        xs[i] = row.kept ? row.x : NAN;
        ys[i] = row.kept ? row.y : NAN;
        if (radii)
            radii[i] = row.radius;
        if (fontSizes)
            fontSizes[i] = row.fontSize;
        if (colors && row.hasColor)
            colors[i] = (Channel255(row.red) << 16) | (Channel255(row.green) << 8) | Channel255(row.blue);
        // A stopped run returns before computed counts this row and without FinishPart, so
        // IsComplete stays false until the next Start.
        if (jobs.StopRequested())
            return GraphJobStopped;
        computed.store(r, std::memory_order_release);
    }
    return jobs.FinishPart(part, mapping->doc);
}

void AData2DPlot::VariableChanged(uint32_t code)
{
    // The colour's formulas are among the ones the worker runs, so a change to them also restarts
    // it.
    if (DependsOn(code) || (color && color->DependsOn(code))) {
        // Running parts read the constants: they go stale only once no part runs.
        StopComputation();
        InvalidateConstants(color, xFormula, yFormula, fontSizeFormula);
        Start();
    }
}

void AData2DPlot::SetOption(int32_t code, double value)
{
    // Only the colour option applies; any other code is ignored.
    if (code != OptionColor || !color)
        return;
    StopComputation();
    color->SetColorCode(value);
    Start();
}

void AData2DPlot::Draw()
{
    if (!color || color->IsHidden() || !xs || !ys)
        return;
    // The count is read once with acquire ordering, so every row below n is fully written, and
    // both passes use the same n for halfSize.
    const int32_t n = computed.load(std::memory_order_acquire);
    const ShortRect clip = mapping->rect;
    const int32_t f = mapping->lineWidth;
    const RgbColor plain = color->rgb.load(std::memory_order_relaxed);
    const bool picture = color->kind == ColorPicture && color->picture;
    // A marker may be as large as the view, never larger: a radius from a
    // table can be anything.
    const double largest = std::hypot(clip.right - clip.left, clip.bottom - clip.top) + 1;
    auto inkOf = [&](int32_t i) { return colors && IsFormulaColor(color->kind) ? RgbColor(colors[i]) : plain; };
    auto drawn = [&](int32_t i) { return std::isfinite(xs[i]) && std::isfinite(ys[i]); };

    // 1. Markers, written straight into the surface; each row's half-size
    // places its label.
    auto halfSize = std::make_unique<int[]>(static_cast<size_t>(std::max(n, 1)));
    for (int32_t i = 0; i < n; ++i) {
        // A non-empty symbol replaces the marker. make_unique value-initialises, so such a row's
        // halfSize stays 0, and the text pass then uses the symbol's width instead.
        if (!drawn(i) || (symbols && symbols[i] && *symbols[i]))
            continue;
        const int h = mapping->XToPixelClipped(xs[i]), v = mapping->YToPixelClipped(ys[i]);
        // The radius is in world units and is scaled by scaleX. For example, radius 0.5 at scaleX
        // 40 gives 20 pixels. A non-finite or non-positive radius falls back to 3 pixels times the
        // line width.
        const double r = radii ? radii[i] * mapping->scaleX : NAN;
        const bool sized = std::isfinite(r) && r > 0;
        const int radius = sized ? static_cast<int>(std::min(r, largest)) : kDefaultRadius * f;
        if (picture) {
            if (sized) {
                color->DrawImageFitted(h, v, clip, 2.0 * std::min(r, largest));
                halfSize[i] = radius;
            } else {
                // An unsized picture is drawn at the line-width scale, and its half-size is half
                // the scaled image width.
                color->DrawImageScaled(h, v, clip, f);
                halfSize[i] = color->GetImageWidth() * f / 2;
            }
        } else {
            FillTintedDisc(clip, h, v, radius, inkOf(i));
            halfSize[i] = radius;
        }
    }

    // 2. Symbols and labels, through the port's device context.
    if ((!symbols && !labels) || !AcquirePortDC())
        return;
    ClipPortToRect(clip);
    for (int32_t i = 0; i < n; ++i) {
        if (!drawn(i))
            continue;
        const int h = mapping->XToPixelClipped(xs[i]), v = mapping->YToPixelClipped(ys[i]);
        const char16_t* symbol = symbols ? symbols[i] : nullptr;
        const char16_t* label = labels ? labels[i] : nullptr;
        if ((!symbol || !*symbol) && (!label || !*label))
            continue;
        const TextFont font = RowFont(fontSizes, i, f);
        PortSetForeColor(inkOf(i));
        // The label starts at h + half + 2. After a symbol, half is its full width w. The symbol
        // spans h − w/2 to h + w/2, so with w = 10 at h = 100 it covers 95 to 105 and the label
        // starts at 112.
        int half = halfSize[i];
        if (symbol && *symbol) {
            const int w = static_cast<int>(MeasureTextWidth(symbol, font));
            DrawTextAt(symbol, font, h - w / 2, v);
            half = w;
        }
        if (label && *label)
            DrawTextAt(label, font, h + half + 2, v);
    }
    ReleasePortDC();
}

bool AData2DPlot::GetDataBounds(double* xMin, double* xMax, double* yMin, double* yMax)
{
    // Bounds are given only once every row is computed. When no row has finite coordinates, the
    // outputs are left untouched and false is returned.
    if (!IsComplete() || !xs || !ys)
        return false;
    bool any = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (int32_t i = 0; i < rowCount; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            continue;
        // The first finite point seeds all four bounds, so the zero starting values never enter
        // the result.
        if (!any) {
            x0 = x1 = xs[i];
            y0 = y1 = ys[i];
            any = true;
        }
        x0 = std::min(x0, xs[i]);
        x1 = std::max(x1, xs[i]);
        y0 = std::min(y0, ys[i]);
        y1 = std::max(y1, ys[i]);
    }
    if (any) {
        *xMin = x0;
        *xMax = x1;
        *yMin = y0;
        *yMax = y1;
    }
    return any;
}
