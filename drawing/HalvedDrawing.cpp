#include "drawing/HalvedDrawing.h"

#include "drawing/DrawingPort.h"
#include "drawing/OffscreenSurface.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

// A block of a screen row.
struct HalvedRowEntry {
    int32_t column;
    int32_t block;
};

namespace {

// A screen pixel's four sub-pixels, upper row first.
struct Block {
    uint32_t subpixels[4];
    int32_t row, column;
};


// Kept from one drawing to the next, so that a frame allocates nothing the
// previous one did not: every row list is empty between drawings. Each
// screen row lists its blocks by column, which the masks reach in order.
struct HalvedState {
    bool active = false;
    ShortRect screen{};
    std::vector<std::vector<HalvedRowEntry>> rows;
    std::vector<Block> blocks;
};

HalvedState& State()
{
    static HalvedState state;
    return state;
}

}  // namespace

bool BeginHalvedDrawing(const ShortRect& screen)
{
    HalvedState& s = State();
    ShortRect bounds;
    GetPortBounds(bounds);
    ShortRect inside;
    // Only a view wholly on the port, as the halving copy asks.
    if (s.active || IsShortRectEmpty(screen) || !IntersectShortRects(screen, bounds, inside) ||
        !EqualShortRects(inside, screen))
        return false;
    try {
        if (s.rows.size() < static_cast<size_t>(ShortRectHeight(screen)))
            s.rows.resize(static_cast<size_t>(ShortRectHeight(screen)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    s.screen = screen;
    s.active = true;
    return true;
}

bool IsDrawingHalved()
{
    return State().active;
}

ShortRect HalvedDrawingBounds()
{
    const HalvedState& s = State();
    ShortRect doubled;
    SetShortRect(doubled, 0, 0, 2 * ShortRectHeight(s.screen), 2 * ShortRectWidth(s.screen));
    return doubled;
}

HalvedRow::HalvedRow(const uint8_t* portBase, int32_t portRowBytes, int32_t row)
    : portBase_(portBase), portRowBytes_(portRowBytes), row_(row), entries_(&State().rows[static_cast<size_t>(row >> 1)]),
      half_((row & 1) * 2)
{
}

void HalvedRow::Seek(int32_t pixel)
{
    const int32_t block = BlockOf(pixel);
    lastPixel_ = pixel;
    lastSubpixels_ = State().blocks[static_cast<size_t>(block)].subpixels + half_;
}

int32_t HalvedRow::BlockOf(int32_t pixel)
{
    const std::vector<HalvedRowEntry>& entries = *entries_;
    // Mostly the next block or one a few steps on; a far one is searched
    // for, as each plot visits a row from its left end again.
    size_t k = next_;
    for (int step = 0; step < 8 && k < entries.size() && entries[k].column < pixel; ++step)
        ++k;
    if (k < entries.size() && entries[k].column < pixel)
        k = static_cast<size_t>(std::lower_bound(entries.begin() + static_cast<ptrdiff_t>(k), entries.end(), pixel,
                                                 [](const HalvedRowEntry& e, int32_t p) { return e.column < p; }) -
                                entries.begin());
    next_ = k;
    if (k == entries.size() || entries[k].column != pixel)
        AddBlock(pixel);
    return entries[k].block;
}

namespace {

// Makes the block of the screen pixel (row, pixel) of the view, seeded from
// the port pixel under it, entry k of its row's list.
void AddBlockAt(const uint8_t* portBase, int32_t portRowBytes, int32_t row, int32_t pixel, size_t k)
{
    HalvedState& s = State();
    std::vector<HalvedRowEntry>& entries = s.rows[static_cast<size_t>(row)];
    const int32_t portRow = s.screen.top + row, column = s.screen.left + pixel;
    const uint32_t under =
        reinterpret_cast<const uint32_t*>(portBase + static_cast<ptrdiff_t>(portRow) * portRowBytes)[column];
    // The block first: one left without its entry when memory runs short
    // ends as the pixel it was seeded from, where an entry without its
    // block would name one beyond the list.
    s.blocks.push_back(Block{{under, under, under, under}, portRow, column});
    entries.insert(entries.begin() + static_cast<ptrdiff_t>(k), HalvedRowEntry{pixel, static_cast<int32_t>(s.blocks.size() - 1)});
}

}  // namespace

void HalvedRow::AddBlock(int32_t pixel)
{
    AddBlockAt(portBase_, portRowBytes_, row_ >> 1, pixel, next_);
}

uint32_t* HalvedBlock(const uint8_t* portBase, int32_t portRowBytes, int32_t row, int32_t pixel)
{
    HalvedState& s = State();
    const std::vector<HalvedRowEntry>& entries = s.rows[static_cast<size_t>(row)];
    // A column's visit comes after the visits to every column left of it
    // but for a later plot's: the row's last block, or one after it.
    size_t k = entries.size();
    if (k > 0 && entries.back().column >= pixel)
        k = static_cast<size_t>(std::lower_bound(entries.begin(), entries.end(), pixel,
                                                 [](const HalvedRowEntry& e, int32_t p) { return e.column < p; }) -
                                entries.begin());
    if (k == entries.size() || entries[k].column != pixel)
        AddBlockAt(portBase, portRowBytes, row, pixel, k);
    return s.blocks[static_cast<size_t>(entries[k].block)].subpixels;
}

void PrefetchHalvedPixels(const uint8_t* portBase, int32_t portRowBytes, int32_t row, int32_t first, int32_t end)
{
    // A few lines at most: a longer run is read in order, which the
    // processor foresees by itself.
    constexpr int32_t kLines = 4, kPixelsPerLine = 16;
    if (end <= first)
        return;
    const HalvedState& s = State();
    const uint8_t* pixels = portBase + static_cast<ptrdiff_t>(s.screen.top + (row >> 1)) * portRowBytes;
    const int32_t from = s.screen.left + (first >> 1);
    const int32_t last = std::min(s.screen.left + ((end - 1) >> 1), from + kLines * kPixelsPerLine);
    for (int32_t column = from; column < last; column += kPixelsPerLine)
        __builtin_prefetch(pixels + static_cast<ptrdiff_t>(column) * 4);
    __builtin_prefetch(pixels + static_cast<ptrdiff_t>(last) * 4);
}

void EndHalvedDrawing()
{
    HalvedState& s = State();
    if (!s.active)
        return;
    s.active = false;
    const bool locked = LockPortSurface();
    uint8_t* base = locked ? GetPortBaseAddress() : nullptr;
    const int32_t rowBytes = locked ? GetPortRowBytes() : 0;
    for (const Block& b : s.blocks) {
        s.rows[static_cast<size_t>(b.row - s.screen.top)].clear();
        if (!base)
            continue;
        const uint32_t* q = b.subpixels;
        reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(b.row) * rowBytes)[b.column] =
            MeanOfFourPixels(q[0], q[1], q[2], q[3]);
    }
    s.blocks.clear();
    if (locked)
        UnlockPortSurface();
}
