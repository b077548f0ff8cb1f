// Drawing a 2D view: graph paper (written as pixels), the plots (at double
// size while antialiasing, halved in one copy; or, when they all draw
// masks, straight onto the screen through a halved drawing, or, when there
// are many, by the graph workers onto a layer), then axes,
// ticks and labels and the placed pictures at screen resolution so that
// text stays sharp.
#include "CoreUtilities/Clock.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/SmallNumerics.h"
#include "document/DocState.h"
#include "drawing/DDUtils.h"
#include "drawing/DrawingPort.h"
#include "drawing/HalvedDrawing.h"
#include "drawing/Rasteriser.h"
#include "drawing/TextFont.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphServices.h"
#include "graphs2d/A2DGraph.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/PanePixels.h"
#include "graphs2d/PlotLayer.h"
#include "platform/NumberText.h"
#include "platform/PortDC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kPaperRgb = 0xFFFFFF;
constexpr uint32_t kPaperLineRgb = 0xCCFFFF;
constexpr int32_t kFailureBeyondPrecision = 37;
// Enough marks for any 16-bit view at the finest spacing, with margin.
constexpr int32_t kMaxMarks = 4200;

// The tick-label font of both axes, 9 logical pixels high; made on first
// use and kept, and made again for another screen scale.
TextFont& LabelFont()
{
    static TextFont* font = nullptr;
    static float made = 0;
    const auto size = static_cast<float>(9 * PanePixelRatio());
    if (!font)
        font = new TextFont("Lucida Grande", size, false, false);
    else if (made != size)
        font->Create("Lucida Grande", size, false, false);
    made = size;
    return *font;
}

// Thin axis lines, as wide as the screen's thin lines.
void WidenPortPen()
{
    if (PortDC* dc = GetPortDC()) {
        PortPen pen = dc->Pen();
        pen.width = PaneLineWidth();
        dc->SelectPen(pen);
    }
}

void SetAxisPen(bool dotted)
{
    if (dotted)
        PortSetThinDottedPen();
    else
        PortSetThinSolidPen();
    if (PaneLineWidth() > 1)
        WidenPortPen();
}

// Non-negative remainder, so that paper lines keep their pitch left of and
// above the phase.
int32_t FloorMod(int32_t a, int32_t m)
{
    const int32_t r = a % m;
    return r < 0 ? r + m : r;
}

// Spacing of tick marks and of labels for a units value and its kind.
double MarkSpacing(TickUnits t)
{
    return t.kind == TickKind2 ? 2 * t.units : t.kind == TickKind5 ? t.units : 4 * t.units;
}

double LabelSpacing(TickUnits t)
{
    return (t.kind == TickKind5 ? 5 : 4) * t.units;
}

double FirstAtOrAbove(double min, double spacing)
{
    double first = min - std::fmod(min, spacing);
    if (first < min)
        first += spacing;
    return first;
}

int32_t WorldToPixel(double scale, double origin, double value)
{
    return static_cast<int32_t>(std::floor(scale * value + origin + 0.5));
}

// Draws the text with its left edge and baseline at the point.
void DrawLabel(const char16_t* text, TextFont& font, int h, int v)
{
    PortMoveTo(h, v);
    DrawTextAtPen(text, font, GetPortDC());
}

int LabelWidth(const char16_t* text, TextFont& font)
{
    return static_cast<int>(MeasureTextWidth(text, font));
}

// The tick values from min to max at the spacing: none beyond precision.
template <typename Visit>
void ForEachMark(double min, double max, double spacing, Visit visit)
{
    if (!(spacing > 0) || !std::isfinite(min) || !std::isfinite(max))
        return;
    const double first = FirstAtOrAbove(min, spacing);
    if (IsBeyondPrecision(first, spacing))
        return;
    for (int32_t k = 0; k < kMaxMarks; ++k) {
        // Multiplied, not summed, so that far marks do not drift; + 0.0
        // turns a minus zero into zero.
        const double m = first + k * spacing + 0.0;
        if (m > max)
            break;
        visit(m);
    }
}

}  // namespace

int32_t TickLabelDigits(double value, double spacing)
{
    constexpr int32_t kFewest = 6, kMost = 17;
    if (!(spacing > 0) || !std::isfinite(spacing) || !std::isfinite(value) || value == 0)
        return kFewest;
    // The decimal place of the spacing's last digit: 12.5 ends in the
    // tenths. Spacings are a few digits long; four places down is plenty.
    int32_t place = static_cast<int32_t>(std::floor(std::log10(spacing)));
    for (int32_t tries = 0; tries < 4; ++tries) {
        const double digits = spacing / std::pow(10.0, place);
        if (std::fabs(digits - std::round(digits)) <= 1e-6 * digits)
            break;
        --place;
    }
    const int32_t lead = static_cast<int32_t>(std::floor(std::log10(std::fabs(value))));
    return std::clamp(lead - place + 1, kFewest, kMost);
}

bool IsBeyondPrecision(double value, double step)
{
    if (StepBeyondPrecision(value, step)) {
        PostFailure(kFailureBeyondPrecision);
        return true;
    }
    return false;
}

void DrawGraphPaperPattern(const ShortRect& r, int32_t phaseX, int32_t phaseY, int32_t pitch, int32_t lineWidth)
{
    if (!LockPortSurface())
        return;
    ShortRect bounds;
    GetPortBounds(bounds);
    ShortRect area = r;
    if (!IntersectShortRects(r, bounds, area)) {
        UnlockPortSurface();
        return;
    }
    uint8_t* base = GetPortBaseAddress();
    const int32_t rowBytes = GetPortRowBytes();
    // Two kinds of row only: a ruled row, and a row crossed by the column
    // lines. The second is made once and copied down the area.
    const int32_t width = area.right - area.left;
    uint32_t* crossed = nullptr;
    for (int32_t row = area.top; row < area.bottom; ++row) {
        auto* pixels = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(row) * rowBytes) + area.left;
        const int32_t dr = FloorMod(row - phaseY, pitch);
        if (dr < lineWidth) {
            std::fill_n(pixels, width, kPaperLineRgb);
        } else if (crossed) {
            std::memcpy(pixels, crossed, static_cast<size_t>(width) * sizeof(uint32_t));
        } else {
            for (int32_t column = area.left; column < area.right; ++column) {
                const int32_t dc = FloorMod(column - phaseX, pitch);
                pixels[column - area.left] = dc < lineWidth ? kPaperLineRgb : kPaperRgb;
            }
            crossed = pixels;
        }
    }
    UnlockPortSurface();
}

int32_t A2DGraphView::XAxisRow() const
{
    return std::clamp(screenMapping.YToPixelClipped(0), rect.top + PaneDevicePixels(6),
                      rect.bottom - PaneDevicePixels(18));
}

int32_t A2DGraphView::YAxisColumn() const
{
    return std::clamp(screenMapping.XToPixelClipped(0), rect.left + PaneDevicePixels(6),
                      rect.right - PaneDevicePixels(7));
}

bool A2DGraphView::XAxisHeld() const
{
    return XAxisRow() != screenMapping.YToPixelClipped(0);
}

bool A2DGraphView::YAxisHeld() const
{
    return YAxisColumn() != screenMapping.XToPixelClipped(0);
}

void A2DGraphView::GraphPaperPhases(int32_t& phaseX, int32_t& phaseY) const
{
    const int32_t pitch = PaneDevicePixels(16);
    phaseX = screenMapping.XToPixel(xMin - std::fmod(xMin, unitsX)) % pitch;
    phaseY = screenMapping.YToPixel(yMin - std::fmod(yMin, unitsY)) % pitch;
}

void A2DGraphView::DrawGraphPaper()
{
    if (!showGraphPaper) {
        if (AcquirePortDC()) {
            PortEraseRect(rect);
            ReleasePortDC();
        }
        return;
    }
    int32_t phaseX, phaseY;
    GraphPaperPhases(phaseX, phaseY);
    DrawGraphPaperPattern(rect, phaseX, phaseY, PaneDevicePixels(16), PaneLineWidth());
}

void A2DGraphView::DrawGraphPaperDoubled()
{
    ShortRect doubled;
    SetShortRect(doubled, 0, 0, 2 * ShortRectHeight(rect), 2 * ShortRectWidth(rect));
    if (!showGraphPaper) {
        if (AcquirePortDC()) {
            PortEraseRect(doubled);
            ReleasePortDC();
        }
        return;
    }
    int32_t phaseX, phaseY;
    GraphPaperPhases(phaseX, phaseY);
    // The screen's paper, each pixel a 2 x 2 block.
    const int32_t pitch = 2 * PaneDevicePixels(16);
    DrawGraphPaperPattern(doubled, ((phaseX - rect.left) * 2) % pitch, ((phaseY - rect.top) * 2) % pitch, pitch,
                          2 * PaneLineWidth());
}

void A2DGraphView::DrawXAxis()
{
    const int32_t row = XAxisRow();
    SetAxisPen(XAxisHeld());
    PortMoveTo(rect.left, row);
    PortLineToIncludingEnd(rect.right - 1, row);
    SetAxisPen(false);
}

void A2DGraphView::DrawYAxis()
{
    const int32_t column = YAxisColumn();
    SetAxisPen(YAxisHeld());
    PortMoveTo(column, rect.top);
    PortLineToIncludingEnd(column, rect.bottom - 1);
    SetAxisPen(false);
}

void A2DGraphView::DrawXTicks()
{
    const ViewMapping& m = screenMapping;
    const int32_t row = XAxisRow();
    SetAxisPen(XAxisHeld());
    const double maxX = (rect.right - 1 - m.originX) * m.unitsPerPixelX;
    const int32_t tick = PaneDevicePixels(3);
    ForEachMark(xMin, maxX, MarkSpacing(TickUnitsOf(unitsX, tickKindX)), [&](double x) {
        const int32_t px = WorldToPixel(m.scaleX, m.originX, x);
        PortMoveTo(px, row - tick);
        PortLineToIncludingEnd(px, row + tick);
    });
    SetAxisPen(false);
}

void A2DGraphView::DrawYTicks()
{
    const ViewMapping& m = screenMapping;
    const int32_t column = YAxisColumn();
    SetAxisPen(YAxisHeld());
    const double maxY = -(rect.top - m.originY) * m.unitsPerPixelY;
    const int32_t tick = PaneDevicePixels(3);
    ForEachMark(yMin, maxY, MarkSpacing(TickUnitsOf(unitsY, tickKindY)), [&](double y) {
        const int32_t py = WorldToPixel(m.scaleY, m.originY, y);
        PortMoveTo(column - tick, py);
        PortLineToIncludingEnd(column + tick, py);
    });
    SetAxisPen(false);
}

void A2DGraphView::DrawXTickLabels()
{
    const ViewMapping& m = screenMapping;
    const int32_t row = XAxisRow();
    const int32_t column = YAxisColumn();
    TextFont& font = LabelFont();
    const double maxX = (rect.right - 1 - m.originX) * m.unitsPerPixelX;
    const double spacing = LabelSpacing(TickUnitsOf(unitsX, tickKindX));
    // Right end of the last label drawn: long labels would run into each
    // other, so one that would touch its left neighbour is left out.
    int32_t lastRight = INT32_MIN / 2;
    xLabelBoxes.clear();
    ForEachMark(xMin, maxX, spacing, [&](double x) {
        const int32_t px = WorldToPixel(m.scaleX, m.originX, x);
        char16_t text[kNumberTextUnits];
        FormatDouble(text, x, TickLabelDigits(x, spacing));
        // A label the edge would cut reads as another number, and so does
        // one the y axis crosses (held at an edge of a view far from the
        // origin, it runs through the last label there): left out.
        const int32_t width = LabelWidth(text, font);
        const int32_t left = px - width / 2;
        const int32_t baseline = row + PaneDevicePixels(16);
        const int32_t clear = PaneDevicePixels(2);
        const bool crossed = column >= left - clear && column < left + width + clear;
        if (crossed || std::abs(px - column) < PaneDevicePixels(4) || !LabelFits(left, width, baseline, text, font) ||
            left < lastRight + PaneDevicePixels(6))
            return;
        DrawLabel(text, font, left, baseline);
        lastRight = left + width;
        xLabelBoxes.push_back(LabelBox(left, width, baseline, text, font));
    });
}

ShortRect A2DGraphView::LabelBox(int32_t left, int32_t width, int32_t baseline, const char16_t* text,
                                 TextFont& font) const
{
    ShortRect box;
    const int32_t top = baseline - static_cast<int32_t>(std::ceil(FontAscentOf(text, font)));
    SetShortRect(box, top, left, baseline + PaneDevicePixels(3), left + width);
    return box;
}

bool A2DGraphView::LabelFits(int32_t left, int32_t width, int32_t baseline, const char16_t* text,
                             TextFont& font) const
{
    const int32_t top = LabelBox(left, width, baseline, text, font).top;
    return left >= rect.left && left + width <= rect.right && top >= rect.top && baseline < rect.bottom;
}

void A2DGraphView::DrawYTickLabels()
{
    const ViewMapping& m = screenMapping;
    const int32_t row = XAxisRow();
    const int32_t column = YAxisColumn();
    const bool heldAtTop = XAxisHeld() && row == rect.top + PaneDevicePixels(6);
    TextFont& font = LabelFont();
    const double maxY = -(rect.top - m.originY) * m.unitsPerPixelY;
    const double spacing = LabelSpacing(TickUnitsOf(unitsY, tickKindY));
    ForEachMark(yMin, maxY, spacing, [&](double y) {
        const int32_t py = WorldToPixel(m.scaleY, m.originY, y);
        if (std::abs(py - row) < PaneDevicePixels(5) || (heldAtTop && py < row))
            return;
        char16_t text[kNumberTextUnits];
        FormatDouble(text, y, TickLabelDigits(y, spacing));
        const int32_t width = LabelWidth(text, font);
        int32_t left = column - PaneDevicePixels(3) - width;
        if (left < rect.left + 1)
            left = column + PaneDevicePixels(6);
        const int32_t baseline = py + PaneDevicePixels(4);
        if (!LabelFits(left, width, baseline, text, font))
            return;
        // Clear of the x labels, with a pixel or two between.
        ShortRect box = LabelBox(left, width, baseline, text, font), common;
        InsetShortRect(box, -PaneDevicePixels(2), -PaneDevicePixels(2));
        for (const ShortRect& other : xLabelBoxes) {
            if (IntersectShortRects(box, other, common))
                return;
        }
        DrawLabel(text, font, left, baseline);
    });
}

void A2DGraphView::DrawAxes(const AGraphColor* color)
{
    ClipPortToRect(rect);
    PortPenNormal();
    PortSetDefaultColors();
    if (color)
        PortSetForeColor(color->rgb.load());
    PortSetTransparentTextBack();
    SetAxisPen(false);
    DrawXAxis();
    DrawXTicks();
    DrawXTickLabels();
    DrawYAxis();
    DrawYTicks();
    DrawYTickLabels();
}

void A2DGraphView::DrawPlots(const GrowArray<int32_t>* subset)
{
    if (!subset) {
        for (int32_t i = 0; i < graphs.count; ++i)
            Plot(i)->Draw();
        return;
    }
    for (int32_t i : *subset) {
        if (i >= 0 && i < graphs.count)
            Plot(i)->Draw();
    }
}

bool A2DGraphView::DrawsHalved(const GrowArray<int32_t>* subset, bool inParts) const
{
    // Drawn whole in one step (a halved drawing does not outlast it), by
    // plots that all draw masks.
    if (inParts && !subset && graphs.count > std::max(plotsPerDrawStep, 1))
        return false;
    auto drawsMasks = [this](int32_t i) { return i < 0 || i >= graphs.count || Plot(i)->DrawsOnlyMasks(); };
    if (subset)
        return std::all_of(subset->begin(), subset->end(), drawsMasks);
    for (int32_t i = 0; i < graphs.count; ++i) {
        if (!drawsMasks(i))
            return false;
    }
    return true;
}

bool A2DGraphView::Render(const GrowArray<int32_t>* subset, const AGraphColor* color, bool drawGraphs)
{
    if (StartDrawing(subset, color, drawGraphs, false))
        FinishDrawing(color, drawGraphs);
    return true;
}

void A2DGraphView::Draw(uint8_t flag)
{
    if (StartDrawing(nullptr, nullptr, flag != 0, true) && !DrawsInParts())
        FinishDrawing(nullptr, flag != 0);
}

bool A2DGraphView::ComposesOnWorkers() const
{
    if (graphs.count <= std::max(plotsPerDrawStep, 1) || drawMapping.pixelsPerScreenPixelX != 2)
        return false;
    for (int32_t i = 0; i < graphs.count; ++i) {
        if (!Plot(i)->DrawsOnSurfaces())
            return false;
    }
    return true;
}

bool A2DGraphView::StartComposing()
{
    if (!plotLayer)
        plotLayer = new (std::nothrow) PlotLayer;
    if (!plotLayer)
        return false;
    std::vector<A2DGraph*> plots;
    try {
        plots.reserve(static_cast<size_t>(graphs.count));
        for (int32_t i = 0; i < graphs.count; ++i)
            plots.push_back(Plot(i));
    } catch (const std::bad_alloc&) {
        return false;
    }
    composing = plotLayer->Start(rect, std::move(plots), drawMapping);
    return composing;
}

void A2DGraphView::ContinueDrawing()
{
    if (!DrawsInParts())
        return;
    if (CheckMemoryBudget() || !AcquirePortDC()) {
        nextPlot = -1;
        if (composing)
            plotLayer->Stop();
        composing = false;
        return;
    }
    ReleasePortDC();
    if (composing) {
        // A plot that changed stopped the layer: drawn again from its paper.
        if (plotLayer->WasStopped()) {
            Draw(1);
            return;
        }
        if (!plotLayer->IsDone())
            return;
        composing = false;
        plotLayer->Place();
        FinishDrawing(nullptr, true);
        return;
    }
    DrawNextPlots();
    if (!DrawsInParts())
        FinishDrawing(nullptr, true);
}

bool A2DGraphView::StartDrawing(const GrowArray<int32_t>* subset, const AGraphColor* color, bool drawGraphs,
                                bool inParts)
{
    nextPlot = -1;
    if (composing)
        plotLayer->Stop();
    composing = false;
    if (CheckMemoryBudget() || rect.left == rect.right || rect.top == rect.bottom || !AcquirePortDC())
        return false;
    const uint64_t now = ClockMicroseconds();
    if (doc)
        doc->RecordFrameTime(static_cast<double>(now - static_cast<uint64_t>(lastFrameMicros)) * 1e-6);
    lastFrameMicros = static_cast<int64_t>(now);

    ClipPortToRect(rect);
    PortPenNormal();
    PortSetDefaultColors();
    PortSetWhiteBackColor();
    UpdateMappings();
    ReleasePortDC();

    const bool plain = color && color->IsHidden();
    if (drawGraphs && inParts && !subset && !plain && ComposesOnWorkers()) {
        drawnDoubled = drawnHalved = false;
        DrawGraphPaper();
        if (StartComposing())
            return true;
    }
    // Paper alone, drawn twice the size and halved, comes out pixel for
    // pixel as drawn at once (its lines fall on whole pixel pairs): with
    // nothing to plot it is drawn at once.
    const bool paperAlone = !drawGraphs || graphs.count == 0;
    drawnDoubled = !paperAlone && drawMapping.pixelsPerScreenPixelX == 2;
    // Plots that draw only masks go straight onto the screen over paper
    // drawn at once, through a halved drawing that gives the same pixels.
    drawnHalved = drawnDoubled && DrawsHalved(subset, inParts) && BeginHalvedDrawing(rect);
    if (drawnHalved)
        drawnDoubled = false;
    if (drawnDoubled) {
        ShortRect doubled;
        SetShortRect(doubled, 0, 0, 2 * ShortRectHeight(rect), 2 * ShortRectWidth(rect));
        PortSaver port(supersampleSurface);
        if (AcquirePortDC()) {
            ClipPortToRect(doubled);
            PortPenNormal();
            PortSetDefaultColors();
            PortSetWhiteBackColor();
            PortSetPenSize(drawMapping.lineWidth);
            if (plain)
                PortEraseRect(doubled);
            ReleasePortDC();
        }
        if (!plain)
            DrawGraphPaperDoubled();
    } else if (plain) {
        if (AcquirePortDC()) {
            ClipPortToRect(rect);
            PortEraseRect(rect);
            ReleasePortDC();
        }
    } else {
        DrawGraphPaper();
    }
    if (drawGraphs && (subset || !inParts)) {
        PortSaver port(drawnDoubled ? supersampleSurface : CurrentPort);
        DrawPlots(subset);
    } else if (drawGraphs) {
        nextPlot = 0;
        DrawNextPlots();
    }
    return true;
}

void A2DGraphView::DrawNextPlots()
{
    const bool doubled = drawnDoubled;
    PortSaver port(doubled ? supersampleSurface : CurrentPort);
    // A later part draws with the port as the first left it, whatever was
    // drawn in between.
    if (nextPlot > 0 && AcquirePortDC()) {
        ShortRect clip = rect;
        if (doubled)
            SetShortRect(clip, 0, 0, 2 * ShortRectHeight(rect), 2 * ShortRectWidth(rect));
        ClipPortToRect(clip);
        PortPenNormal();
        PortSetDefaultColors();
        PortSetWhiteBackColor();
        if (doubled)
            PortSetPenSize(drawMapping.lineWidth);
        ReleasePortDC();
    }
    const int32_t end = std::min(graphs.count, nextPlot + std::max(plotsPerDrawStep, 1));
    for (int32_t i = nextPlot; i < end; ++i)
        Plot(i)->Draw();
    nextPlot = end < graphs.count ? end : -1;
}

void A2DGraphView::FinishDrawing(const AGraphColor* color, bool drawGraphs)
{
    if (drawnDoubled) {
        ShortRect doubled;
        SetShortRect(doubled, 0, 0, 2 * ShortRectHeight(rect), 2 * ShortRectWidth(rect));
        CopySurfaceToPort(supersampleSurface, doubled, rect);
    } else if (drawnHalved) {
        EndHalvedDrawing();
        drawnHalved = false;
    }
    const bool plain = color && color->IsHidden();
    if (!plain && showAxes && AcquirePortDC()) {
        DrawAxes(color);
        ReleasePortDC();
    }
    if (drawGraphs) {
        for (const PlacedPicture& placed : pictures.entries) {
            ShortRect bounds;
            GetPictureBounds(placed.picture, bounds);
            // Clipped first: a corner far outside the pane stays far outside
            // it without the pixel arithmetic overflowing.
            const int32_t h = screenMapping.XToPixelClipped(placed.x);
            const int32_t v = screenMapping.YToPixelClipped(placed.y) - ShortRectHeight(bounds);
            DrawPictureScaled(placed.picture, h, v, rect, 1);
        }
        DrawTraceOverlay();
    }
    if (AcquirePortDC()) {
        if (PortDC* dc = GetPortDC())
            dc->SelectClipRegion(nullptr);
        ReleasePortDC();
    }
}
