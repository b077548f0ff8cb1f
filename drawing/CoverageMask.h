// 2-bit coverage masks: four pixels a byte, the leftmost in bits 7-6, rows
// rowBytes apart. Level 0 leaves a pixel alone, 1 tints it halfway to white,
// 2 greys it, 3 tints it with the full colour. A mask covers its own
// rectangle (maskRect) of the view; the operations never reach outside it.
#pragma once

#include "CoreUtilities/ShortRect.h"

#include <cstddef>
#include <cstdint>

int MaskLevelAt(const uint8_t* mask, int32_t rowBytes, int row, int column);
// Sets columns [first, end) of one mask row.
void SetMaskSpan(uint8_t* row, int first, int end, int level);

// Tints the locked port's pixels of dst by the mask, whose first byte is
// src's top-left pixel; nothing when src and dst differ in size.
void DrawMaskTinted(const uint8_t* mask, int32_t rowBytes, const ShortRect& src, RgbColor c,
                    const ShortRect& dst);

// A surface of the caller's own that tints draw on in place of the port: its
// rows bounds.top to bounds.bottom, the first at base, each rowBytes long,
// pixel x of a row x - bounds.left words in. Any thread may draw on its own.
struct MaskSurface {
    uint8_t* base = nullptr;
    int32_t rowBytes = 0;
    ShortRect bounds{};
};
// The pixels [from, to) along one line of pixels.
struct LineRun {
    int32_t line, from, to;
};
// Tints at the full level the surface's pixels of each run: down column
// line when down is set, along row line otherwise; nothing outside its
// bounds. Pixel for pixel what a mask of level 3 there gives. A curve's
// runs, a few pixels each, are tinted in one call.
void TintLinesOn(const MaskSurface& surface, bool down, const LineRun* runs, size_t count, RgbColor c);
inline void TintLineOn(const MaskSurface& surface, bool down, int32_t line, int32_t from, int32_t to, RgbColor c)
{
    const LineRun run{line, from, to};
    TintLinesOn(surface, down, &run, 1, c);
}
// The same on the locked port; a halved drawing's lines are on its
// double-size surface.
void TintPortLine(bool down, int32_t line, int32_t from, int32_t to, RgbColor c);
// Writes into dst (zeroed, the same size) each pixel of src widened to a
// square of size pixels down and to the right, the higher level winning
// where squares meet: a curve one pixel wide drawn by pixels at a line
// width. moreOf16 sixteenths of the pixels, spread evenly along rows,
// columns and diagonals by an ordered pattern, reach one pixel further
// down and right, so that a line widens by fractions of a pixel: 8 makes
// a line 1.5 pixels wide of one 1 wide.
void ThickenMask(const uint8_t* src, uint8_t* dst, int32_t rowBytes, int32_t width, int32_t rows, int32_t size,
                 int32_t moreOf16);
// The pixels of the mask at a level above clear.
int64_t CountMaskPixels(const uint8_t* mask, int32_t rowBytes, int32_t rows);
void FillMaskRect(uint8_t* mask, int32_t rowBytes, const ShortRect& maskRect, const ShortRect& r,
                  int level);
// Moves the contents by dh columns (right for positive) and dv rows (down
// for positive), clearing what is uncovered.
void ScrollMask(uint8_t* mask, int32_t rowBytes, const ShortRect& maskRect, int dh, int dv);
// Copies the levels of dstRect from the source mask's srcRect (same size);
// srcOrigin is the source mask's top-left. Only the pixels of dstRect change.
void CopyMaskRect(const uint8_t* src, int32_t srcRowBytes, ShortPoint srcOrigin,
                  const ShortRect& srcRect, uint8_t* dst, int32_t dstRowBytes,
                  const ShortRect& dstMaskRect, const ShortRect& dstRect);
