// The trace overlay of a 2D view: the cross-hair through the traced pixel,
// the marker around it, the traced vector, and the readout box of values in
// the view's top-left corner.
#include "CoreUtilities/MemoryBudget.h"
#include "document/ProvenValueText.h"
#include "drawing/DDUtils.h"
#include "drawing/DrawingPort.h"
#include "drawing/Rasteriser.h"
#include "drawing/TextFont.h"
#include "formula/ResultText.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/CurveNumerics.h"
#include "graphs2d/SolutionCurve.h"
#include "numerics/RealLibrary.h"
#include "platform/NumberText.h"
#include "platform/PortDC.h"

#include <algorithm>
#include <cmath>

namespace {

// The cross-hair colour away from the axes; a segment lying exactly on an axis row or column is
// drawn in kOnAxisRgb with step 1 instead of this colour with step 3.
constexpr RgbColor kCrossHairRgb = 0x3F3F3F;
constexpr RgbColor kOnAxisRgb = 0xFFFFFF;
// The alpha that BlendSurfaceInto uses to lay the highlight fill over the marker rectangle.
constexpr int32_t kMarkerAlpha = 64;

TextFont& ReadoutFont()
{
    // The font is created on first use and never freed, so the returned reference stays valid for
    // every later readout.
    static TextFont* font = new TextFont("Arial", 10, false, false);
    return *font;
}

// The curves of the last solution-curve trace, in the traced colour.
void DrawTracedSolutionCurves(const ViewMapping& mapping, RgbColor colour)
{
    PortSetForeColor(colour);
    // Both slots are asked; a slot that yields null is skipped.
    for (int32_t slot = 0; slot < 2; ++slot) {
        if (const SolutionCurve* curve = TracedSolutionCurve(slot))
            DrawSolutionCurve(*curve, mapping);
    }
    // The port's default colours are restored so that later drawing does not take the traced
    // colour.
    PortSetDefaultColors();
}

// Writes "label low ... high" into line, for example "x: 1.5" followed by " ... 2.5". If either
// bound is NaN, only the label and a single NaN are written.
void IntervalLine(char16_t* line, const char16_t* label, double low, double high)
{
    if (std::isnan(low) || std::isnan(high)) {
        FormatNumberWithPrefix(line, kReadoutLineUnits, label, NAN);
        return;
    }
    char16_t upper[kReadoutLineUnits];
    FormatNumberWithPrefix(line, kReadoutLineUnits, label, low);
    FormatNumberWithPrefix(upper, kReadoutLineUnits, u" ... ", high);
    size_t n = 0;
    // The end of the lower bound's text, where the upper part is appended.
    while (line[n])
        ++n;
    // Copying stops one unit short of kReadoutLineUnits so the terminator still fits, which means
    // a long upper part is cut short.
    for (size_t i = 0; upper[i] && n + 1 < kReadoutLineUnits; ++i)
        line[n++] = upper[i];
    line[n] = 0;
}

// A value as a line's value is written where it was proven at the traced
// point, else with the digits its enclosure backs (none known: as it stands).
void ProvenLine(char16_t* line, const char16_t* label, double value, const ProvenNumber& proven,
                Interval enclosure = Interval{NAN, NAN})
{
    // When WriteProvenValue writes nothing, the value is written with the enclosure's backing.
    if (!WriteProvenValue(proven, label, line, kReadoutLineUnits, nullptr))
        FormatEnclosedValue(value, enclosure, label, line, kReadoutLineUnits);
}

// The theta label is U+03B8 and a colon, no space.
constexpr const char16_t* kThetaLabel = u"\u03B8:";

}  // namespace

int32_t TraceReadoutLines(const TraceInfo& trace, char16_t lines[kReadoutLines][kReadoutLineUnits])
{
    int32_t count = 2;
    if (trace.kind == TraceIntervalPoint) {
        IntervalLine(lines[0], u"x: ", trace.xLow, trace.xHigh);
        IntervalLine(lines[1], u"y: ", trace.yLow, trace.yHigh);
    } else {
        ProvenLine(lines[0], u"x: ", trace.x, trace.xProven, trace.xEnclosure);
        // A y of zero is written as 0, never as minus zero.
        ProvenLine(lines[1], u"y: ", trace.y == 0 ? 0.0 : trace.y, trace.yProven, trace.yEnclosure);
    }
    // Radius and angle are worked out for every kind but used only by the polar cases. Rounding
    // them to 13 significant digits drops the last digits of the sqrt and Atan2Positive results.
    const double radius = RoundToSignificantDigits(std::sqrt(trace.x * trace.x + trace.y * trace.y), 13);
    const double angle = RoundToSignificantDigits(Atan2Positive(trace.y, trace.x), 13);
    // The traced parameter is exact: it is written as it stands.
    const ProvenNumber given;
    switch (trace.kind) {
    case TraceParametric:
        ProvenLine(lines[count++], u"t: ", trace.t, given);
        break;
    case TraceContourLevel:
        // The level the point was found on: the user's own value, exact.
        ProvenLine(lines[count++], u"value: ", trace.t, given);
        break;
    case TraceDensityValue:
        // The point's own value, where it was proven as a line's is.
        ProvenLine(lines[count++], u"value: ", trace.t, trace.valueProven, trace.valueEnclosure);
        break;
    // lines[count] is written by one of two calls, so count is advanced once, after both.
    case TraceComplexValue:
        if (!WriteProvenValue(trace.valueProven, u"value: ", lines[count], kReadoutLineUnits, nullptr))
            FormatComplexText(lines[count], kReadoutLineUnits, u"value: ", trace.value);
        ++count;
        break;
    case TracePolarRFromPoint:
        ProvenLine(lines[count++], u"r: ", radius, trace.rProven);
        ProvenLine(lines[count++], kThetaLabel, trace.t, given);
        break;
    case TracePolarAngleFromPoint:
        ProvenLine(lines[count++], u"r: ", trace.t, given);
        ProvenLine(lines[count++], kThetaLabel, angle, trace.thetaProven);
        break;
    case TracePolarBothFromPoint:
        ProvenLine(lines[count++], u"r: ", radius, trace.rProven);
        ProvenLine(lines[count++], kThetaLabel, angle, trace.thetaProven);
        ProvenLine(lines[count++], u"t: ", trace.t, given);
        break;
    case TraceVector:
        ProvenLine(lines[count++], u"x component: ", trace.componentX, trace.componentXProven,
                   trace.componentXEnclosure);
        ProvenLine(lines[count++], u"y component: ", trace.componentY, trace.componentYProven,
                   trace.componentYEnclosure);
        break;
    default:
        break;
    }
    return count;
}

// Builds a 9 by 9 pixel square around the traced pixel: for h = 100, columns 96 to 104 (right edge
// 105, exclusive). An interval point's square instead spans its x and y bounds plus the same
// margins, with yHigh at the top. The result is clipped to the view, and a marker wholly outside
// the view comes back as the empty rect 0,0,0,0.
ShortRect A2DGraphView::GetTraceMarkerRect() const
{
    const ViewMapping& m = screenMapping;
    ShortRect marker;
    if (trace.kind == TraceIntervalPoint)
        SetShortRect(marker, m.YToPixelChecked(trace.yHigh) - 4, m.XToPixelChecked(trace.xLow) - 4,
                     m.YToPixelChecked(trace.yLow) + 5, m.XToPixelChecked(trace.xHigh) + 5);
    else {
        const int32_t h = m.XToPixelChecked(trace.x), v = m.YToPixelChecked(trace.y);
        SetShortRect(marker, v - 4, h - 4, v + 5, h + 5);
    }
    ShortRect out;
    if (!IntersectShortRects(marker, rect, out))
        SetShortRect(out, 0, 0, 0, 0);
    return out;
}

void A2DGraphView::DrawTraceCrossHair(const ShortRect& marker)
{
    if (!LockPortSurface())
        return;
    const ViewMapping& m = screenMapping;
    // For an interval point the centre is the midpoint of the clipped marker, not of the interval.
    const int32_t h = trace.kind == TraceIntervalPoint ? (marker.left + marker.right) / 2 : m.XToPixelChecked(trace.x);
    const int32_t v = trace.kind == TraceIntervalPoint ? (marker.top + marker.bottom) / 2 : m.YToPixelChecked(trace.y);
    // A non-empty marker splits each line into two segments, leaving a gap around the marker.
    const bool broken = !IsShortRectEmpty(marker);
    auto segment = [&](bool vertical, int32_t from, int32_t to) {
        // A segment is empty when the marker touches the view's edge, for example when marker.top
        // equals rect.top.
        if (from > to)
            return;
        const bool onAxis = vertical ? h == YAxisColumn() : v == XAxisRow();
        const RgbColor colour = onAxis ? kOnAxisRgb : kCrossHairRgb;
        const int step = onAxis ? 1 : 3;
        if (vertical)
            DrawTintedVerticalLine(rect, ShortPoint{static_cast<int16_t>(from), static_cast<int16_t>(h)},
                                   ShortPoint{static_cast<int16_t>(to), static_cast<int16_t>(h)}, colour, step);
        else
            DrawTintedHorizontalLine(rect, ShortPoint{static_cast<int16_t>(v), static_cast<int16_t>(from)},
                                     ShortPoint{static_cast<int16_t>(v), static_cast<int16_t>(to)}, colour, step);
    };
    // The vertical line is drawn only if its column lies inside the view, and the same holds for
    // the horizontal line and its row.
    if (h >= rect.left && h < rect.right) {
        segment(true, rect.top, broken ? marker.top - 1 : rect.bottom - 1);
        if (broken)
            segment(true, marker.bottom, rect.bottom - 1);
    }
    if (v >= rect.top && v < rect.bottom) {
        segment(false, rect.left, broken ? marker.left - 1 : rect.right - 1);
        if (broken)
            segment(false, marker.right, rect.right - 1);
    }
    UnlockPortSurface();
}

void A2DGraphView::DrawTraceMarker(const ShortRect& marker)
{
    ShortRect size;
    // The offscreen surface has the marker's size with its origin at 0,0, and is blended at the
    // marker's top-left corner.
    SetShortRect(size, 0, 0, ShortRectHeight(marker), ShortRectWidth(marker));
    if (OffscreenSurface* fill = NewOffscreenSurface(size)) {
        if (LockSurface(fill)) {
            auto* pixels = reinterpret_cast<uint32_t*>(GetSurfaceBaseAddress(fill));
            const int32_t count = ShortRectWidth(marker) * ShortRectHeight(marker);
            // The top byte of the highlight colour is masked off before the fill.
            FillPixelRun(pixels, count, GetHighlightColor() & 0xFFFFFF);
            UnlockSurface(fill);
        }
        BlendSurfaceInto(fill, ShortPoint{0, 0},
                         ShortPoint{static_cast<int16_t>(size.bottom), static_cast<int16_t>(size.right)}, CurrentPort,
                         ShortPoint{marker.top, marker.left}, kMarkerAlpha);
        DisposeOffscreenSurface(fill);
    }
    PortSetDefaultColors();
    // The frame is drawn even when no offscreen surface could be made.
    PortFrameRect(marker);
}

void A2DGraphView::DrawTraceVector()
{
    const double ax = trace.arrowX, ay = trace.arrowY;
    const double cx = trace.componentX, cy = trace.componentY;
    // Returns early when a component is NaN, or when the squared length of the components or of
    // the arrow overflows.
    if (std::isnan(cx) || std::isnan(cy) || !std::isfinite(cx * cx + cy * cy) || !std::isfinite(ax * ax + ay * ay))
        return;
    WorldPoint from{trace.x, trace.y};
    WorldPoint to{trace.x + ax, trace.y + ay};
    // The arrow is clipped to a circle around its start whose radius is 16383 pixel widths in
    // world units, so its endpoints fit the int16_t pixel coordinates below.
    ClipSegmentToCircle(WorldPoint{trace.x, trace.y}, 16383 * screenMapping.unitsPerPixelX, &from, &to);
    if (!LockPortSurface())
        return;
    const ViewMapping& m = screenMapping;
    auto pixel = [&](const WorldPoint& p) {
        return ShortPoint{static_cast<int16_t>(m.YToPixelClipped(p.y)), static_cast<int16_t>(m.XToPixelClipped(p.x))};
    };
    // The pen is not set: the traced colour is passed straight to the tinted line.
    DrawTintedLine(rect, pixel(from), pixel(to), static_cast<RgbColor>(trace.color));
    UnlockPortSurface();
}

void A2DGraphView::DrawTraceReadout()
{
    char16_t lines[kReadoutLines][kReadoutLineUnits];
    const int32_t count = TraceReadoutLines(trace, lines);
    TextFont& font = ReadoutFont();
    int widest = 0;
    for (int32_t i = 0; i < count; ++i)
        widest = std::max(widest, static_cast<int>(MeasureTextWidth(lines[i], font)));
    PortPenNormal();
    PortSetDefaultColors();
    PortSetTransparentTextBack();
    ShortRect box;
    // Each line is 15 pixels tall, plus 3 pixels below, and the box adds 8 pixels to the widest
    // line. For 3 lines the box is 48 pixels tall, with text baselines at 14, 29 and 44 from the
    // view's top.
    SetShortRect(box, rect.top, rect.left, rect.top + 15 * count + 3, rect.left + widest + 8);
    PortEraseRect(box);
    for (int32_t i = 0; i < count; ++i) {
        // The text starts 4 pixels in, half of the box's extra width.
        PortMoveTo(rect.left + 4, rect.top + 14 + 15 * i);
        DrawTextAtPen(lines[i], font, GetPortDC());
    }
}

void A2DGraphView::DrawTraceOverlay()
{
    // Nothing is drawn when CheckMemoryBudget returns true, or for the TraceNothing and
    // TraceDraggablePoint kinds.
    if (CheckMemoryBudget() || trace.kind == TraceNothing || trace.kind == TraceDraggablePoint)
        return;
    if (!AcquirePortDC())
        return;
    // The marker is worked out while the DC is held. The DC is then released because the
    // cross-hair locks the port surface itself.
    const ShortRect marker = GetTraceMarkerRect();
    ReleasePortDC();
    DrawTraceCrossHair(marker);
    if (!AcquirePortDC())
        return;
    // Everything after this point is clipped to the view. The readout is drawn last so that it
    // covers the cross-hair and marker in the corner.
    ClipPortToRect(rect);
    if (trace.kind == TraceVector)
        DrawTraceVector();
    if (trace.kind == TraceSolutionCurves)
        DrawTracedSolutionCurves(screenMapping, static_cast<RgbColor>(trace.color));
    if (!IsShortRectEmpty(marker))
        DrawTraceMarker(marker);
    DrawTraceReadout();
    // The clip region is cleared before the DC is released, so later drawing is not confined to
    // the view.
    if (PortDC* dc = GetPortDC())
        dc->SelectClipRegion(nullptr);
    ReleasePortDC();
}
