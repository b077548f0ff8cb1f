#include "drawing/HalvedDrawing.h"

#include "drawing/DrawingPort.h"
#include "drawing/OffscreenSurface.h"

#include <cstddef>
#include <new>
#include <vector>

namespace {

// A screen pixel's four sub-pixels, upper row first.
struct Block {
    uint32_t subpixels[4];
    int32_t pixel;
};

// Kept from one drawing to the next, so that a frame touches no memory the
// previous one did not: every index is -1 between drawings.
struct HalvedState {
    bool active = false;
    ShortRect screen{};
    int32_t width = 0;
    std::vector<int32_t> index;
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
    const size_t pixels = static_cast<size_t>(ShortRectWidth(screen)) * static_cast<size_t>(ShortRectHeight(screen));
    try {
        if (s.index.size() < pixels)
            s.index.resize(pixels, -1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    s.screen = screen;
    s.width = ShortRectWidth(screen);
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

uint32_t& HalvedSubpixel(uint8_t* portBase, int32_t portRowBytes, int32_t row, int32_t column)
{
    HalvedState& s = State();
    const int32_t pixel = (row >> 1) * s.width + (column >> 1);
    int32_t& slot = s.index[static_cast<size_t>(pixel)];
    if (slot < 0) {
        const uint32_t under = reinterpret_cast<const uint32_t*>(
            portBase + static_cast<ptrdiff_t>(s.screen.top + (row >> 1)) * portRowBytes)[s.screen.left + (column >> 1)];
        slot = static_cast<int32_t>(s.blocks.size());
        s.blocks.push_back(Block{{under, under, under, under}, pixel});
    }
    return s.blocks[static_cast<size_t>(slot)].subpixels[(row & 1) * 2 + (column & 1)];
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
        s.index[static_cast<size_t>(b.pixel)] = -1;
        if (!base)
            continue;
        const int32_t row = s.screen.top + b.pixel / s.width, column = s.screen.left + b.pixel % s.width;
        const uint32_t* q = b.subpixels;
        reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(row) * rowBytes)[column] =
            MeanOfFourPixels(q[0], q[1], q[2], q[3]);
    }
    s.blocks.clear();
    if (locked)
        UnlockPortSurface();
}
