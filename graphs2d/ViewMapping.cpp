/*
 * Holds a view's world-to-pixel mapping: Set stores the rectangle, origin, scale and line width,
 * and derives the reciprocals and clip limits that the inline clipped conversions compare against;
 * the NaN-guarded conversions and the containment test build on those.
 */
#include "graphs2d/ViewMapping.h"

#include "CoreUtilities/SaturateToInt.h"

#include <algorithm>
#include <cmath>

void ViewMapping::Set(const ShortRect& r, double xOrigin, double yOrigin, double xScale, double yScale,
                      int32_t factor, int32_t thinLine)
{
    // The rest follows from these: an unchanged mapping is left unwritten,
    // since workers may be reading it.
    if (EqualShortRects(rect, r) && originX == xOrigin && originY == yOrigin && scaleX == xScale &&
        scaleY == yScale && pixelsPerScreenPixelX == factor && pixelsPerScreenPixelY == factor &&
        lineWidth == thinLine)
        return;
    // Each clip limit is the world coordinate at pixel ±16383, (pixel − origin) / scale: with
    // originX 100 and scaleX 10, clipMaxX is 1628.3 and clipMinX −1648.3.
    const double xUnits = 1.0 / xScale, yUnits = -1.0 / yScale;
    const double xClipMax = (kPixelClip - xOrigin) * xUnits, xClipMin = (-kPixelClip - xOrigin) * xUnits;
    const double yClipMin = -((kPixelClip - yOrigin) * yUnits), yClipMax = -((-kPixelClip - yOrigin) * yUnits);
    rect = r;
    originX = xOrigin;
    originY = yOrigin;
    scaleX = xScale;
    scaleY = yScale;
    unitsPerPixelX = xUnits;
    unitsPerPixelY = yUnits;
    clipMaxX = xClipMax;
    clipMinX = xClipMin;
    clipMinY = yClipMin;
    clipMaxY = yClipMax;
    pixelsPerScreenPixelX = factor;
    pixelsPerScreenPixelY = factor;
    lineWidth = thinLine;
}

int32_t ViewMapping::XToPixelChecked(double x) const
{
    // The clipped form holds every result to ±16383, inside the drawing layer's range, so NaN is
    // caught first to give 32767 instead.
    return std::isnan(x) ? kNaNPixel : XToPixelClipped(x);
}

int32_t ViewMapping::YToPixelChecked(double y) const
{
    return std::isnan(y) ? kNaNPixel : YToPixelClipped(y);
}

bool ViewMapping::ContainsWorldPoint(double x, double y) const
{
    // 32767 lies outside every 16-bit rectangle, whose bottom and right are
    // exclusive.
    const int32_t v = YToPixelChecked(y);
    const int32_t h = XToPixelChecked(x);
    return v >= rect.top && v < rect.bottom && h >= rect.left && h < rect.right;
}
