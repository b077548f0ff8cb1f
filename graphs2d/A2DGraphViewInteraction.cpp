// How a 2D view answers the user: zoom steps with a short animation, panning
// by keys or by dragging (scrolling on by itself at the edges), the zoom
// box, dragging placed pictures, and the choice of what a press does.
#include "document/DocState.h"
#include "drawing/DrawingPort.h"
#include "drawing/OffscreenSurface.h"
#include "drawing/Rasteriser.h"
#include "graphmodel/GraphServices.h"
#include "graphs2d/A2DGraph.h"
#include "graphs2d/A2DGraphView.h"

#include <algorithm>
#include <cmath>

namespace {

// Five steps of a fifth each: frames at 0.2, 0.4, 0.6 and 0.8 of the way, then the target itself.
constexpr int32_t kZoomFrames = 5;
constexpr int32_t kAutoScrollMax = 20;
constexpr RgbColor kZoomBoxRgb = 0x3F3F3F;
// The lowest short, set as both coordinates of the zoom box's fixed corner once a box ends.
constexpr int16_t kNoPoint = -32768;

// What a zoom animates between: every field the range state is made of.
struct RangeState {
    double tMin, tMax, rMin, rMax, thetaMin, thetaMax;
    double unitsX, unitsY, originX, originY, scaleX, scaleY, xMin, yMin;
    int32_t tickKindX, tickKindY;
};

// Aggregate initialisation fills the fields in declaration order, so this list must follow
// RangeState field by field; a field moved in the struct silently takes another's value here.
RangeState SaveRanges(const A2DGraphView& v)
{
    return {v.tMin,   v.tMax,   v.rMin,    v.rMax,    v.thetaMin, v.thetaMax, v.unitsX,    v.unitsY,
            v.originX, v.originY, v.scaleX, v.scaleY, v.xMin,     v.yMin,     v.tickKindX, v.tickKindY};
}

// Sets the fields only; callers must call UpdateMappings afterwards for the restored ranges to
// reach the mappings used for drawing.
void RestoreRanges(A2DGraphView& v, const RangeState& s)
{
    v.tMin = s.tMin, v.tMax = s.tMax, v.rMin = s.rMin, v.rMax = s.rMax;
    v.thetaMin = s.thetaMin, v.thetaMax = s.thetaMax;
    v.unitsX = s.unitsX, v.unitsY = s.unitsY, v.originX = s.originX, v.originY = s.originY;
    v.scaleX = s.scaleX, v.scaleY = s.scaleY, v.xMin = s.xMin, v.yMin = s.yMin;
    v.tickKindX = s.tickKindX, v.tickKindY = s.tickKindY;
}

// Straight-line blend: f = 0 gives a, f = 1 gives b; a = 2, b = 4, f = 0.4 gives 2.8.
double Between(double a, double b, double f)
{
    return a + f * (b - a);
}

// Takes the vertical coordinate first, the same order as the point's fields, and passes both
// through SaturateToShort before narrowing.
ShortPoint Point(int32_t v, int32_t h)
{
    return ShortPoint{SaturateToShort(v), SaturateToShort(h)};
}

// A quarter of the distance beyond the view, at most 20 pixels.
int32_t AutoScrollStep(int32_t outside)
{
    // Distances under 4 pixels give 0, so scrolling starts only once the pointer is 4 pixels out;
    // 10 pixels gives 2, and 100 or more gives 20.
    return std::min(outside / 4, kAutoScrollMax);
}

}  // namespace

// Codes 6 and 7 reset the view; 0 to 5 step the units and animate towards the result; anything
// else returns before drawing anything.
void A2DGraphView::Zoom(int32_t code)
{
    // Code 7 leaves the document's modified state as it is.
    if (code != 7)
        ShellSetDocModified(true);
    if (code == 6 || code == 7) {
        StopGraphs();
        SetDefaultView();
        if (code == 7) {
            // The scale and origin are worked out again from the new minimums before the mappings
            // take them up.
            xMin = yMin = -2;
            UpdateScaleAndOrigin();
        }
        UpdateMappings();
        RestartAllGraphs();
        if (code == 7) {
            pictures.FreeAll();
            tMin = 0;
            tMax = 1;
            showAxes = showGraphPaper = 1;
        }
        return;
    }
    if (code < 0 || code > 5)
        return;
    DocSetGraphWorkPending(doc);
    // Taken before anything changes, so the animation starts from the ranges as last drawn.
    const RangeState start = SaveRanges(*this);
    const ViewMapping& m = screenMapping;
    StopGraphs();
    // A trace with a non-finite point cannot anchor the zoom, so it is treated as no trace at all.
    const bool usable = trace.kind != TraceNothing && std::isfinite(trace.x) && std::isfinite(trace.y);
    if (!usable) {
        // The axes' crossing as drawn keeps its pixel.
        trace.kind = TraceNothing;
        const int32_t column = YAxisColumn(), row = XAxisRow();
        // m refers to screenMapping itself, so the crossing's world point must be read here,
        // before UpdateMappings changes the mapping; pixel rows are negated into y.
        const double wx = (column - m.originX) * m.unitsPerPixelX;
        const double wy = -(row - m.originY) * m.unitsPerPixelY;
        StepUnits(code);
        UpdateScaleAndOrigin();
        UpdateMappings();
        // Puts the crossing at the same offset from the view's left and bottom edges at the new
        // scale: a column 100 pixels right of the left edge at a scale of 50 gives xMin = wx - 2.
        xMin = wx - (column - rect.left) / scaleX;
        yMin = wy + (rect.bottom - row - 1) / scaleY;
    } else if (IsTracePixelInView()) {
        // The trace point keeps its pixel.
        const int32_t h = m.XToPixelClipped(trace.x) - rect.left;
        // Counted up from the bottom row of the view, matching how yMin is set from it below.
        const int32_t v = rect.bottom - m.YToPixelClipped(trace.y) - 1;
        StepUnits(code);
        UpdateScaleAndOrigin();
        UpdateMappings();
        xMin = trace.x - h / scaleX;
        yMin = trace.y + v / scaleY;
    } else {
        // A trace out of sight comes to the middle, at the same units.
        const int32_t h = m.XToPixelClipped(trace.x), v = m.YToPixelClipped(trace.y);
        // Only an axis on which the trace's pixel is outside the view is recentred; the integer
        // middle of a view from 0 to 400 is 200, so xMin = trace.x - 200 / scaleX.
        if (h < rect.left || h >= rect.right)
            xMin = trace.x - ((rect.left + rect.right) / 2 - rect.left) / scaleX;
        if (v < rect.top || v >= rect.bottom)
            yMin = trace.y + (rect.bottom - (rect.top + rect.bottom) / 2 - 1) / scaleY;
    }
    SnapRangesToTicks();
    UpdateScaleAndOrigin();
    UpdateMappings();
    // Taken after snapping, so the last frame lands on the snapped ranges.
    const RangeState target = SaveRanges(*this);
    // Four frames on the way, ticks and paper at the start's spacing.
    for (int32_t i = 1; i < kZoomFrames; ++i) {
        const double f = static_cast<double>(i) / kZoomFrames;
        StopGraphs();
        // Each frame begins from the start's units and tick kinds; only the scale, origin and
        // minimums are blended.
        RestoreRanges(*this, start);
        scaleX = Between(start.scaleX, target.scaleX, f);
        scaleY = Between(start.scaleY, target.scaleY, f);
        originX = Between(start.originX, target.originX, f);
        originY = Between(start.originY, target.originY, f);
        xMin = Between(start.xMin, target.xMin, f);
        yMin = Between(start.yMin, target.yMin, f);
        UpdateMappings();
        RestartAllGraphs();
        // Each frame waits for the plots to finish before the pane is redrawn, so the whole
        // animation runs before Zoom returns.
        WaitForGraphs();
        ShellRedrawGraphPane(doc);
    }
    StopGraphs();
    // Only now do the target's units and tick kinds take effect.
    RestoreRanges(*this, target);
    UpdateMappings();
    RestartAllGraphs();
    WaitForGraphs();
    if (trace.kind == TraceIntervalPoint || trace.kind == TraceVector) {
        // Their readouts depend on the pixel size.
        jobKind = JobRetrace;
        RunSingleJob(this);
    }
    ShellRedrawGraphPane(doc);
}

void A2DGraphView::Scroll(int32_t dx, int32_t dy)
{
    // Each scroll unit moves the view 3 pixels; dx = 2 pans by 6.
    Pan(3 * dx, 3 * dy);
}

void A2DGraphView::Pan(int32_t dx, int32_t dy)
{
    const bool hasGraphs = graphs.count > 0;
    if (hasGraphs)
        StopGraphs();
    const double x0 = xMin, y0 = yMin;
    const ViewMapping& d = drawMapping;
    // The old xMin's pixel under the drawing mapping, rounded as WorldToPixel rounds; d refers to
    // drawMapping, so the same expression after UpdateMappings gives the new pixel.
    const double p0x = std::floor(d.scaleX * x0 + d.originX + 0.5);
    const double p0y = std::floor(d.scaleY * y0 + d.originY + 0.5);
    // Positive dx raises xMin by dx pixels' worth of world units at the current scale.
    xMin += dx / scaleX;
    yMin += dy / scaleY;
    SnapRangesToTicks();
    UpdateScaleAndOrigin();
    UpdateMappings();
    if (hasGraphs) {
        // The plots shift by the whole-pixel move of the drawing mapping.
        const double p1x = std::floor(d.scaleX * x0 + d.originX + 0.5);
        const double p1y = std::floor(d.scaleY * y0 + d.originY + 0.5);
        // The difference is a whole number of drawing pixels even after snapping moved the ranges,
        // so the plots' existing pixels can be shifted by it.
        ScrollGraphs(static_cast<int32_t>(p1x - p0x), static_cast<int32_t>(p1y - p0y));
    }
    ShellSetDocModified(true);
    ShellRedrawGraphPane(doc);
}

void A2DGraphView::PanStep(ShortPoint point, ShortPoint previous)
{
    if (PointInShortRect(point, rect)) {
        if (point.h != previous.h || point.v != previous.v)
            Pan(previous.h - point.h, previous.v - point.v);
        else if ((doc && doc->IsAnimating()) || !AreAllGraphsComplete())
            Pan(0, 0);  // keeps the display refreshing
        return;
    }
    // Outside the view the pan also carries a step towards the pointer: held still 12 pixels left
    // of the view, each move event pans by 3.
    int32_t h = previous.h, v = previous.v;
    if (point.h < rect.left)
        h += AutoScrollStep(rect.left - point.h);
    else if (point.h >= rect.right)
        h -= AutoScrollStep(point.h - rect.right + 1);
    if (point.v < rect.top)
        v += AutoScrollStep(rect.top - point.v);
    else if (point.v >= rect.bottom)
        v -= AutoScrollStep(point.v - rect.bottom + 1);
    Pan(h - point.h, v - point.v);
}

void A2DGraphView::EndPan()
{
    DropTraceIfOffView();
    ShellUpdateGraphPaneCursor();
    DocSetGraphWorkPending(doc);
}

void A2DGraphView::BeginZoomBox(ShortPoint point)
{
    if (doc)
        doc->ClearEditHint();
    // Clears the trace and keeps a picture of the pane, which ShowZoomBox copies back to erase the
    // previous box.
    CaptureDragImage();
    dragPoint = point;
}

void A2DGraphView::TrackZoomBox(ShortPoint point, ShortPoint start)
{
    if (PointInShortRect(point, rect))
        ShowZoomBox(point, start);
    else
        ShowZoomBox(point, point);
}

void A2DGraphView::ShowZoomBox(ShortPoint p, ShortPoint q)
{
    OffscreenSurface* pane = ShellGraphPaneSurface(doc);
    // A copy result of 0 counts as restored; without a captured picture, or on a failed copy, the
    // whole pane is redrawn on each move instead.
    const bool restored = dragImage && pane && CopySurfaceRect(dragImage, pane, rect, rect) == 0;
    if (!restored)
        ShellRedrawGraphPane(doc);
    if (PointInShortRect(p, rect) && PointInShortRect(q, rect))
        DrawZoomBox(p, q);
    ShellPresentGraphPane();
}

void A2DGraphView::DrawZoomBox(ShortPoint p, ShortPoint q)
{
    if (!LockPortSurface())
        return;
    // The two other corners: pq shares p's row and q's column, qp shares q's row and p's column.
    const ShortPoint pq = Point(p.v, q.h), qp = Point(q.v, p.h);
    DrawTintedHorizontalLine(rect, p, pq, kZoomBoxRgb, 3);
    DrawTintedVerticalLine(rect, pq, q, kZoomBoxRgb, 3);
    DrawTintedHorizontalLine(rect, qp, q, kZoomBoxRgb, 3);
    DrawTintedVerticalLine(rect, p, qp, kZoomBoxRgb, 3);
    UnlockPortSurface();
}

void A2DGraphView::EndZoomBox(ShortPoint point, ShortPoint start)
{
    ShellUpdateGraphPaneCursor();
    // The captured picture is freed before any of the returns below.
    DisposeOffscreenSurface(dragImage);
    dragImage = nullptr;
    // A box less than a pixel wide or high is no box.
    if (!PointInShortRect(point, rect) || !PointInShortRect(start, rect) || point.h == start.h ||
        point.v == start.v) {
        ShellRedrawGraphPane(doc);
        return;
    }
    const ViewMapping& m = screenMapping;
    // The same pixel-to-world conversion as in Zoom, with rows negated into y.
    auto x = [&](int32_t h) { return (h - m.originX) * m.unitsPerPixelX; };
    auto y = [&](int32_t v) { return -(v - m.originY) * m.unitsPerPixelY; };
    // The corners are passed in drag order, start first.
    SetRanges(x(start.h), x(point.h), y(start.v), y(point.v));
    ShellRedrawGraphPane(doc);
}

void A2DGraphView::CaptureDragImage()
{
    DisposeOffscreenSurface(dragImage);
    dragImage = nullptr;
    trace.kind = TraceNothing;
    OffscreenSurface* pane = ShellGraphPaneSurface(doc);
    if (!pane || !IsSurfaceUsable(pane))
        return;
    dragImage = NewOffscreenSurface(rect);
    if (!dragImage)
        return;
    // The views are drawn afresh, now without the trace cleared above, before the pane is copied.
    ShellDrawGraphViewsDetached(doc);
    // On a failed copy dragImage stays null, and the zoom box falls back to full redraws.
    if (CopySurfaceRect(pane, dragImage, rect, rect) != 0) {
        DisposeOffscreenSurface(dragImage);
        dragImage = nullptr;
    }
}

void A2DGraphView::SetGrabCursor()
{
    ShellSetDragCursor(DragCursorClosedHand);
}

// The picture's bottom-left corner sits at its world point, as FinishDrawing draws it; the index
// is not checked, so callers keep it within the entries.
ShortRect A2DGraphView::PictureRect(int32_t i) const
{
    const PlacedPicture& placed = pictures.entries[i];
    ShortRect bounds;
    GetPictureBounds(placed.picture, bounds);
    const int32_t h = screenMapping.XToPixelClipped(placed.x);
    const int32_t v = screenMapping.YToPixelClipped(placed.y);
    ShortRect r;
    SetShortRect(r, SaturateToShort(v - ShortRectHeight(bounds)), SaturateToShort(h), SaturateToShort(v),
                 SaturateToShort(h + ShortRectWidth(bounds)));
    return r;
}

void A2DGraphView::MovePicture(ShortPoint point, ShortPoint previous)
{
    if (movingPicture < 0 || movingPicture >= pictures.entries.count)
        return;
    if (point.h != previous.h || point.v != previous.v) {
        PlacedPicture& placed = pictures.entries[movingPicture];
        // Rows grow downwards, so y rises as the pointer moves up; 10 pixels right at 0.1 units
        // per pixel adds 1 to x.
        placed.x -= (previous.h - point.h) * screenMapping.unitsPerPixelX;
        placed.y += (previous.v - point.v) * screenMapping.unitsPerPixelY;
        ShellRedrawGraphPane(doc);
    }
    ShortRect inside;
    const bool meets = IntersectShortRects(PictureRect(movingPicture), rect, inside);
    // Dropped out of the view, the picture goes.
    ShellSetDragCursor(meets ? DragCursorClosedHand : DragCursorArrow);
}

void A2DGraphView::EndMovePicture()
{
    ShellUpdateGraphPaneCursor();
    if (movingPicture >= 0 && movingPicture < pictures.entries.count) {
        ShortRect inside;
        if (!IntersectShortRects(PictureRect(movingPicture), rect, inside)) {
            pictures.RemoveAt(movingPicture);
            ShellRedrawGraphPane(doc);
        }
    }
    // Marked modified even when the picture was not moved.
    ShellSetDocModified(true);
}

void A2DGraphView::GetPictureRegion(Region r)
{
    SetRegionEmpty(r);
    for (int32_t i = pictures.entries.count - 1; i >= 0; --i) {
        // One region per picture, disposed on each pass once it is joined into the result.
        Region one = NewRegion();
        SetRegionToRect(one, PictureRect(i));
        UnionRegions(r, one, r);
        DisposeRegion(one);
    }
}

ShortRect A2DGraphView::GetXAxisBand() const
{
    ShortRect band, out;
    // 17 rows, from 7 above the axis row to 10 below, clipped to the view; a band wholly outside
    // becomes an empty rect.
    SetShortRect(band, SaturateToShort(XAxisRow() - 7), rect.left, SaturateToShort(XAxisRow() + 10), rect.right);
    if (!IntersectShortRects(band, rect, out))
        SetShortRect(out, 0, 0, 0, 0);
    return out;
}

ShortRect A2DGraphView::GetYAxisBand() const
{
    ShortRect band, out;
    // 32 columns, 16 on each side of the axis column, clipped to the view.
    SetShortRect(band, rect.top, SaturateToShort(YAxisColumn() - 16), rect.bottom,
                 SaturateToShort(YAxisColumn() + 16));
    if (!IntersectShortRects(band, rect, out))
        SetShortRect(out, 0, 0, 0, 0);
    return out;
}

bool A2DGraphView::IsOnAxisBand(ShortPoint p) const
{
    return showAxes && (PointInShortRect(p, GetXAxisBand()) || PointInShortRect(p, GetYAxisBand()));
}

void A2DGraphView::GetAxisHitRegion(Region r, int32_t wholeView)
{
    // A nonzero wholeView gives the whole view, whether or not the axes are shown.
    if (wholeView) {
        SetRegionToRect(r, rect);
        return;
    }
    SetRegionEmpty(r);
    if (!showAxes)
        return;
    SetRegionToRect(r, GetXAxisBand());
    Region y = NewRegion();
    SetRegionToRect(y, GetYAxisBand());
    UnionRegions(r, y, r);
    DisposeRegion(y);
}

void A2DGraphView::GetGraphHitRegion(Region r, int32_t wholeView, ShortPoint cursor)
{
    if (wholeView) {
        SetRegionToRect(r, rect);
        return;
    }
    SetRegionEmpty(r);
    // A point hit gives a one-pixel region at the cursor, so the cursor is inside it.
    if (PointInShortRect(cursor, rect) && HitTestPointsOnJobThread(cursor)) {
        ShortRect one;
        SetShortRect(one, cursor.v, cursor.h, cursor.v + 1, cursor.h + 1);
        SetRegionToRect(r, one);
        return;
    }
    if (trace.kind == TraceNothing)
        return;
    // Bands of 11 pixels along the trace's cross-hair.
    const int32_t h = screenMapping.XToPixelChecked(trace.x), v = screenMapping.YToPixelChecked(trace.y);
    ShortRect band;
    if (h >= rect.left && h < rect.right) {
        SetShortRect(band, rect.top, SaturateToShort(h - 5), rect.bottom, SaturateToShort(h + 6));
        // The vertical band replaces the empty region; the horizontal band is then joined to
        // whatever is there, so either line alone still counts.
        SetRegionToRect(r, band);
    }
    if (v >= rect.top && v < rect.bottom) {
        SetShortRect(band, SaturateToShort(v - 5), rect.left, SaturateToShort(v + 6), rect.right);
        Region row = NewRegion();
        SetRegionToRect(row, band);
        UnionRegions(r, row, r);
        DisposeRegion(row);
    }
}

// Returns false when the press begins a drag or zoom, and true only when hitOrNothing finds
// nothing and the drag mode is none.
bool A2DGraphView::MouseDown(const ViewMouseEvent& event)
{
    const ShortPoint point = event.point;
    // MouseMove takes this as the previous point for the first step of any drag.
    lastPoint = point;
    Region region = NewRegion();
    GetGraphHitRegion(region, 0, point);
    const bool onTrace = PointInRegion(point, region);
    DisposeRegion(region);
    const bool traceIt = onTrace || event.traceAll;
    if (event.traceAll)
        tracedGraph = 0;
    const bool pointHit = HitTestPointsOnJobThread(point);
    const bool hasGraphs = graphs.count > 0;

    auto startBox = [&] {
        BeginZoomBox(point);
        dragMode = DragZoomBox;
        return false;
    };
    auto grabView = [&] {
        SetGrabCursor();
        dragMode = DragPan;
        return false;
    };
    auto act = [&] {
        if (event.doubleClick) {
            // A double click makes a zoom step instead of a trace, code 3 with pan held and 0
            // without.
            Zoom(event.pan ? 3 : 0);
            return false;
        }
        BeginTrace();
        dragMode = DragTrace;
        // The first trace step is taken at the press point, before any move.
        TraceStep(point);
        return false;
    };
    auto hitOrNothing = [&] {
        if (HitTestOnJobThread(point))
            return act();
        dragMode = DragNone;
        return true;
    };

    // Over a point hit, the trace or with pan held, a zoom box wins, then a pan; pictures are
    // looked at only otherwise.
    if (pointHit || traceIt || event.pan) {
        if (event.box)
            return startBox();
        if (event.pan)
            return grabView();
    } else {
        if (event.box)
            return startBox();
        if (!event.noPicture) {
            // Searched from the last, the one FinishDrawing draws last and so on top.
            for (int32_t i = pictures.entries.count - 1; i >= 0; --i) {
                if (!PointInShortRect(point, PictureRect(i)))
                    continue;
                movingPicture = i;
                SetGrabCursor();
                dragMode = DragPicture;
                return false;
            }
        }
    }
    // On an axis band, a press with no trace pans the view unless it hits a point.
    if (IsOnAxisBand(point)) {
        if (!traceIt)
            return pointHit ? hitOrNothing() : grabView();
        return hasGraphs ? act() : hitOrNothing();
    }
    if (!traceIt || !hasGraphs)
        return hitOrNothing();
    return act();
}

void A2DGraphView::MouseMove(int32_t h, int32_t v)
{
    const ShortPoint point = Point(v, h);
    const ShortPoint previous = lastPoint;
    // Updated before the switch, so each step gets the position of the event before it.
    lastPoint = point;
    switch (dragMode) {
    case DragTrace:
        TraceStep(point);
        break;
    case DragPan:
        PanStep(point, previous);
        break;
    case DragPicture:
        MovePicture(point, previous);
        break;
    case DragZoomBox:
        TrackZoomBox(point, dragPoint);
        break;
    default:
        ShellSetGraphPaneCursor(point);
        break;
    }
}

void A2DGraphView::MouseUp(ShortPoint point)
{
    switch (dragMode) {
    case DragTrace:
        EndTrace();
        break;
    case DragPan:
        EndPan();
        break;
    case DragPicture:
        EndMovePicture();
        break;
    case DragZoomBox:
        EndZoomBox(point, dragPoint);
        // The fixed corner is cleared only after EndZoomBox has used it.
        dragPoint = Point(kNoPoint, kNoPoint);
        break;
    default:
        break;
    }
    ShellSetGraphPaneCursor(point);
    // Reset after the end handlers, which read dragMode through nothing but this switch.
    dragMode = DragNone;
}
