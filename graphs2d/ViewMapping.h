// How a 2D view maps world coordinates onto pixels; every plot of the view
// keeps a pointer to its view's drawing mapping and reads it while it
// computes, so the mapping changes only while the plots are stopped.
#pragma once

#include "CoreUtilities/SaturateToInt.h"
#include "CoreUtilities/ShortRect.h"

#include <algorithm>
#include <cmath>

#include <cstdint>

struct DocState;

// The furthest pixel a clipped conversion gives, so that lines toward far
// points stay inside the drawing layer's 16-bit coordinates.
constexpr int32_t kPixelClip = 16383;
// What the NaN-guarded conversions give for NaN: outside every view.
constexpr int32_t kNaNPixel = 32767;

struct ViewMapping {
    // The pixel rectangle the mapping covers.
    ShortRect rect{0, 0, 0, 0};
    double originX = 0.0;  // pixel column of world x = 0
    double originY = 0.0;  // pixel row of world y = 0
    double scaleX = 1.0;   // pixels per world unit
    double scaleY = -1.0;  // negative: world y grows upwards
    double unitsPerPixelX = 1.0;
    double unitsPerPixelY = 1.0;  // -1 / scaleY, positive
    // World x at pixel columns +16383 and -16383.
    double clipMaxX = 0.0;
    double clipMinX = 0.0;
    // World y at pixel rows +16383 and -16383.
    double clipMinY = 0.0;
    double clipMaxY = 0.0;
    // 1 for the screen mapping, 2 for a doubled drawing mapping: the cells
    // of plots that fill the view are screen pixels.
    int32_t pixelsPerScreenPixelX = 1;
    int32_t pixelsPerScreenPixelY = 1;
    // Pixels across a thin line as the screen shows it, the unit the plots
    // measure their pens, marks, texts and spacings in: as thick as the
    // screen's thin lines (2 from a scale of 1.5 up), twice that on the
    // doubled mapping.
    int32_t lineWidth = 1;
    // Set in the drawing mapping: plots request redraws through it.
    DocState* doc = nullptr;

    // Takes the rectangle, origin, scale, pixels per screen pixel and line
    // width, and derives the reciprocals and the clip limits from them.
    // Writes nothing when the mapping holds them already: the view sets its
    // mapping before every frame while the plots' workers read it.
    void Set(const ShortRect& r, double xOrigin, double yOrigin, double xScale, double yScale, int32_t factor,
             int32_t thinLine);
    // With lines a screen pixel wide.
    void Set(const ShortRect& r, double xOrigin, double yOrigin, double xScale, double yScale, int32_t factor)
    {
        Set(r, xOrigin, yOrigin, xScale, yScale, factor, factor);
    }

    // floor(scale x world + origin + 0.5); for points known to be near the
    // view. Inline, as the clipped forms: a drawing converts every column.
    int32_t XToPixel(double x) const { return FloorToPixel(scaleX * x + originX + 0.5); }
    int32_t YToPixel(double y) const { return FloorToPixel(scaleY * y + originY + 0.5); }
    // Held to +-16383: that beyond the clip limits, and never further, even
    // where the limits cannot be told (a scale so large that they come out
    // 0 or not a number): callers add to the pixel.
    int32_t XToPixelClipped(double x) const
    {
        if (x > clipMaxX)
            return kPixelClip;
        if (x < clipMinX)
            return -kPixelClip;
        return std::clamp(XToPixel(x), -kPixelClip, kPixelClip);
    }
    int32_t YToPixelClipped(double y) const
    {
        if (y < clipMinY)
            return kPixelClip;
        if (y > clipMaxY)
            return -kPixelClip;
        return std::clamp(YToPixel(y), -kPixelClip, kPixelClip);
    }
    // SaturateToInt(floor(v), kNaNPixel), the floor taken by truncation in
    // the range of a pixel: the library's floor is a call, or some ten
    // instructions, for every column a drawing converts.
    static int32_t FloorToPixel(double v)
    {
        if (!(v > -2147483648.0 && v < 2147483647.0))
            return SaturateToInt(std::floor(v), kNaNPixel);
        const int32_t t = static_cast<int32_t>(v);
        return t - (v < t);
    }
    // 32767 for NaN, else the clipped conversion.
    int32_t XToPixelChecked(double x) const;
    int32_t YToPixelChecked(double y) const;
    // The pixel of the point (NaN-guarded) lies in rect.
    bool ContainsWorldPoint(double x, double y) const;
};
