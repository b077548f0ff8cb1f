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

#include <cstddef>
#include <cstdint>
#include <vector>

// Starts over screen of the current port; the double-size surface is then
// (0, 0, 2 x height, 2 x width). False when memory is short (nothing
// started).
bool BeginHalvedDrawing(const ShortRect& screen);
bool IsDrawingHalved();
// Bounds of the double-size surface of the drawing under way.
ShortRect HalvedDrawingBounds();

struct HalvedRowEntry;

// One row of the double-size surface, its sub-pixels visited from left to
// right (a column may come again; none lies left of the last one). The
// locked port's pixels seed a block on its first visit.
class HalvedRow {
public:
    HalvedRow(const uint8_t* portBase, int32_t portRowBytes, int32_t row);
    uint32_t& At(int32_t column)
    {
        // Called for every sub-pixel a mask tints: the block of the last
        // one is found here, without a call.
        const int32_t pixel = column >> 1;
        if (pixel != lastPixel_)
            Seek(pixel);
        return lastSubpixels_[column & 1];
    }

private:
    // Makes the screen pixel's block the last found.
    void Seek(int32_t pixel);
    // The block of a screen pixel, made on its first visit.
    int32_t BlockOf(int32_t pixel);
    void AddBlock(int32_t pixel);

    const uint8_t* portBase_;
    int32_t portRowBytes_;
    int32_t row_;
    // The screen row's blocks, by column.
    std::vector<HalvedRowEntry>* entries_;
    // The sub-pixels' first index in a block: 0 on an upper row, 2 on a lower.
    int32_t half_;
    size_t next_ = 0;
    // The two sub-pixels of a block come one after the other: the block
    // last found serves the second without a search.
    int32_t lastPixel_ = -1;
    uint32_t* lastSubpixels_ = nullptr;
};

// The four sub-pixels of the block of screen pixel (row, pixel), counted
// from the view's top-left, upper row first, made on its first visit; for
// visits down the columns. Good until the next block is made.
uint32_t* HalvedBlock(const uint8_t* portBase, int32_t portRowBytes, int32_t row, int32_t pixel);

// Asks the caches for the port pixels under the double-size columns
// [first, end) of row, which that row's first visits to them will read.
void PrefetchHalvedPixels(const uint8_t* portBase, int32_t portRowBytes, int32_t row, int32_t first, int32_t end);

// Writes every block reached into the locked port and ends the drawing.
void EndHalvedDrawing();
