// Antialiased drawing without the double-size surface. Plots that draw
// only by tinting 2-bit masks at twice the screen's resolution can draw
// straight onto the port: between BeginHalvedDrawing and EndHalvedDrawing
// the mask tints take their coordinates on the double-size surface, whose
// 2 x 2 blocks each start as four copies of the screen pixel under them.
// Only the blocks a mask reaches are kept, and the end writes each one's
// truncated mean into its screen pixel, as halving the whole surface would,
// so the picture is the same to the bit at the cost of what the plots
// cover rather than four times the view's area. User-interface thread.
#pragma once

#include "CoreUtilities/ShortRect.h"

#include <cstdint>

// Starts over screen of the current port; the double-size surface is then
// (0, 0, 2 x height, 2 x width). False when memory is short (nothing
// started).
bool BeginHalvedDrawing(const ShortRect& screen);
bool IsDrawingHalved();
// Bounds of the double-size surface of the drawing under way.
ShortRect HalvedDrawingBounds();
// Sub-pixel (row, column) of the double-size surface; the locked port's
// pixels seed a block on first use.
uint32_t& HalvedSubpixel(uint8_t* portBase, int32_t portRowBytes, int32_t row, int32_t column);
// Writes every block reached into the locked port and ends the drawing.
void EndHalvedDrawing();
