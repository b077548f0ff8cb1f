#include "drawing/CoverageMask.h"

#include "drawing/DrawingPort.h"
#include "drawing/HalvedDrawing.h"
#include "drawing/Rasteriser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kFirstByteFields[4] = {0xFF, 0x3F, 0x0F, 0x03};
constexpr uint8_t kLastByteFields[4] = {0xC0, 0xF0, 0xFC, 0xFF};

void Merge(uint8_t& byte, uint8_t fields, uint8_t value)
{
    byte = static_cast<uint8_t>((byte & ~fields) | (value & fields));
}

void SetLevel(uint8_t* row, int column, int level)
{
    int shift = 6 - 2 * (column % 4);
    Merge(row[column / 4], static_cast<uint8_t>(3 << shift), static_cast<uint8_t>(level << shift));
}

// Shifts a row of n bytes by dh pixels as one string of bits.
void ShiftRow(uint8_t* row, int n, int dh)
{
    int bits = 2 * std::abs(dh), byteShift = bits / 8, bitShift = bits % 8;
    auto at = [&](int k) -> unsigned { return k >= 0 && k < n ? row[k] : 0u; };
    if (dh > 0) {
        for (int k = n - 1; k >= 0; --k) {
            int s = k - byteShift;
            row[k] = static_cast<uint8_t>(bitShift ? (at(s) >> bitShift) | (at(s - 1) << (8 - bitShift))
                                                   : at(s));
        }
    } else {
        for (int k = 0; k < n; ++k) {
            int s = k + byteShift;
            row[k] = static_cast<uint8_t>(bitShift ? (at(s) << bitShift) | (at(s + 1) >> (8 - bitShift))
                                                   : at(s));
        }
    }
}

}  // namespace

int MaskLevelAt(const uint8_t* mask, int32_t rowBytes, int row, int column)
{
    return (mask[static_cast<size_t>(row) * rowBytes + column / 4] >> (6 - 2 * (column % 4))) & 3;
}

void SetMaskSpan(uint8_t* row, int first, int end, int level)
{
    if (end <= first)
        return;
    uint8_t fill = static_cast<uint8_t>((level & 3) * 0x55);
    int o = first, e = end - 1;
    uint8_t head = kFirstByteFields[o % 4], tail = kLastByteFields[e % 4];
    if (o / 4 == e / 4) {
        Merge(row[o / 4], head & tail, fill);
        return;
    }
    Merge(row[o / 4], head, fill);
    std::memset(row + o / 4 + 1, fill, e / 4 - o / 4 - 1);
    Merge(row[e / 4], tail, fill);
}

namespace {

// Every level scales a fixed colour by the pixel's luminance: halfway to
// white, grey 255, or the colour itself.
struct Tint {
    int weights[4][3] = {};
    explicit Tint(RgbColor c)
    {
        for (int k = 0; k < 3; ++k) {
            int channel = (c >> (16 - 8 * k)) & 0xFF;
            weights[1][k] = (channel + 255) >> 1;
            weights[2][k] = 255;
            weights[3][k] = channel;
        }
    }
};

// Pixel p tinted at a level; in every loop over pixels, where a call for
// each would cost as much as the tint.
inline __attribute__((always_inline)) uint32_t Tinted(uint32_t p, const Tint& tint, int level)
{
    // Black, which every tint keeps, at once: where many curves cross, most
    // of what each tints is black already.
    if (p == 0)
        return 0;
    const int l = PixelLuminance(p);
    const int* w = tint.weights[level];
    return static_cast<uint32_t>(((l * w[0]) >> 8) << 16 | ((l * w[1]) >> 8) << 8 | (l * w[2]) >> 8);
}

// Tints the pixels [first, end) of a row, counted from the row's left end,
// by a mask row whose first level is that pixel; pixel(j) is pixel j.
template <typename Pixel>
void TintRow(const uint8_t* levels, int first, int end, const Tint& tint, Pixel pixel)
{
    const int lastByte = (end - 1) / 4;
    for (int b = first / 4; b <= lastByte; ++b) {
        // Most of a mask is empty: eight empty bytes pass 32 pixels.
        uint64_t eight;
        if (b + 7 <= lastByte && (std::memcpy(&eight, levels + b, 8), eight == 0)) {
            b += 7;
            continue;
        }
        if (levels[b] == 0)
            continue;
        for (int j = std::max(4 * b, first); j < std::min(4 * b + 4, end); ++j) {
            int level = (levels[b] >> (6 - 2 * (j % 4))) & 3;
            if (level) {
                uint32_t& p = pixel(j);
                p = Tinted(p, tint, level);
            }
        }
    }
}

}  // namespace

namespace {

// A halved drawing seeds each block it reaches from the port pixel under
// it, which the paper drawn over the whole view has pushed out of the
// nearer caches: the pixels of a row this far below are asked for ahead.
constexpr int kHalvedRowsAhead = 8;

// Tints the surface under dst row by row, each row over the runs of
// columns runs(row, first, end, visit) visits, left to right, within the
// columns [first, end) the surface shows. A halved surface's rows are those
// of the drawing under way, each row's blocks found in one sweep.
template <typename Runs>
void TintMaskRows(const MaskSurface& surface, bool halved, const uint8_t* mask, int32_t rowBytes, const ShortRect& dst,
                  RgbColor c, Runs runs)
{
    ShortRect area;
    if (!mask || !surface.base || !IntersectShortRects(dst, surface.bounds, area))
        return;
    const Tint tint(c);
    // Columns of the mask, as offsets from dst.left, that the area covers.
    const int first = area.left - dst.left, end = area.right - dst.left;
    for (int y = area.top; y < area.bottom; ++y) {
        const int row = y - dst.top;
        if (halved && y + kHalvedRowsAhead < area.bottom) {
            runs(row + kHalvedRowsAhead, first, end, [&](int from, int to) {
                PrefetchHalvedPixels(surface.base, surface.rowBytes, y + kHalvedRowsAhead, dst.left + from,
                                     dst.left + to);
            });
        }
        const uint8_t* levels = mask + static_cast<size_t>(row) * rowBytes;
        if (halved) {
            HalvedRow subpixels(surface.base, surface.rowBytes, y);
            runs(row, first, end, [&](int from, int to) {
                TintRow(levels, from, to, tint, [&](int j) -> uint32_t& { return subpixels.At(dst.left + j); });
            });
            continue;
        }
        auto* pixels = reinterpret_cast<uint32_t*>(surface.base +
                                                   static_cast<ptrdiff_t>(y - surface.bounds.top) * surface.rowBytes) +
            (dst.left - surface.bounds.left);
        runs(row, first, end,
             [&](int from, int to) { TintRow(levels, from, to, tint, [pixels](int j) -> uint32_t& { return pixels[j]; }); });
    }
}

// The port as a surface; a halved drawing's is its double-size surface,
// whose blocks lie on the port's own pixels.
MaskSurface PortSurface(bool halved)
{
    MaskSurface port;
    port.base = GetPortBaseAddress();
    port.rowBytes = GetPortRowBytes();
    if (halved) {
        port.bounds = HalvedDrawingBounds();
    } else {
        GetPortBounds(port.bounds);
        // The port's rows count from its top-left, whatever its bounds.
        port.base += static_cast<ptrdiff_t>(port.bounds.top) * port.rowBytes +
            static_cast<ptrdiff_t>(port.bounds.left) * 4;
    }
    return port;
}

// The same on the port; a halved drawing's masks are on its double-size
// surface.
template <typename Runs>
void TintMaskRows(const uint8_t* mask, int32_t rowBytes, const ShortRect& dst, RgbColor c, Runs runs)
{
    const bool halved = IsDrawingHalved();
    TintMaskRows(PortSurface(halved), halved, mask, rowBytes, dst, c, runs);
}

}  // namespace

void DrawMaskTinted(const uint8_t* mask, int32_t rowBytes, const ShortRect& src, RgbColor c,
                    const ShortRect& dst)
{
    if (ShortRectWidth(src) != ShortRectWidth(dst) || ShortRectHeight(src) != ShortRectHeight(dst))
        return;
    TintMaskRows(mask, rowBytes, dst, c, [](int, int first, int end, auto visit) {
        if (first < end)
            visit(first, end);
    });
}



namespace {

// The pixels [from, to) along the line that lie on the surface, narrowed
// to them; false when there are none.
bool ClipLine(const MaskSurface& surface, bool down, int32_t line, int32_t& from, int32_t& to)
{
    const ShortRect& b = surface.bounds;
    if (!surface.base || line < (down ? b.left : b.top) || line >= (down ? b.right : b.bottom))
        return false;
    from = std::max<int32_t>(from, down ? b.top : b.left);
    to = std::min<int32_t>(to, down ? b.bottom : b.right);
    return from < to;
}

}  // namespace

void TintLinesOn(const MaskSurface& surface, bool down, const LineRun* runs, size_t count, RgbColor c)
{
    const ShortRect& b = surface.bounds;
    const Tint tint(c);
    const ptrdiff_t step = down ? surface.rowBytes : 4;
    for (const LineRun* run = runs; run != runs + count; ++run) {
        int32_t from = run->from, to = run->to;
        if (!ClipLine(surface, down, run->line, from, to))
            continue;
        const int32_t x = down ? run->line : from, y = down ? from : run->line;
        uint8_t* at = surface.base + static_cast<ptrdiff_t>(y - b.top) * surface.rowBytes +
            static_cast<ptrdiff_t>(x - b.left) * 4;
        // Where curves crowd, a line runs over pixels its neighbours left
        // the same: each takes the last one's tint.
        uint32_t was = 0, tinted = 0;
        for (uint8_t* const end = at + (to - from) * step; at != end; at += step) {
            uint32_t& p = *reinterpret_cast<uint32_t*>(at);
            if (p != was) {
                was = p;
                tinted = Tinted(p, tint, 3);
            }
            p = tinted;
        }
    }
}

void TintPortLine(bool down, int32_t line, int32_t from, int32_t to, RgbColor c)
{
    const bool halved = IsDrawingHalved();
    const MaskSurface port = PortSurface(halved);
    if (!halved) {
        TintLineOn(port, down, line, from, to, c);
        return;
    }
    if (!ClipLine(port, down, line, from, to))
        return;
    const Tint tint(c);
    if (!down) {
        HalvedRow subpixels(port.base, port.rowBytes, line);
        for (int32_t x = from; x < to; ++x) {
            uint32_t& p = subpixels.At(x);
            p = Tinted(p, tint, 3);
        }
        return;
    }
    // Down a column a block serves two rows; the port pixels that seed the
    // blocks below lie a row apart each, out of the processor's own
    // foresight, and are asked for ahead.
    for (int32_t y = from; y < to;) {
        if (y + 2 * kHalvedRowsAhead < to)
            PrefetchHalvedPixels(port.base, port.rowBytes, y + 2 * kHalvedRowsAhead, line, line + 1);
        uint32_t* block = HalvedBlock(port.base, port.rowBytes, y >> 1, line >> 1);
        for (const int32_t end = std::min(to, (y | 1) + 1); y < end; ++y) {
            uint32_t& p = block[(y & 1) * 2 + (line & 1)];
            p = Tinted(p, tint, 3);
        }
    }
}

void ThickenMask(const uint8_t* src, uint8_t* dst, int32_t rowBytes, int32_t width, int32_t rows, int32_t size,
                 int32_t moreOf16)
{
    // An ordered dither: any run of four pixels along a row or a column
    // holds one of each four successive thresholds.
    static constexpr uint8_t kOrder[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int r = 0; r < rows; ++r) {
        const uint8_t* levels = src + static_cast<size_t>(r) * rowBytes;
        for (int b = 0; b < rowBytes; ++b) {
            if (levels[b] == 0)
                continue;
            for (int c = 4 * b; c < std::min(4 * b + 4, width); ++c) {
                const int level = MaskLevelAt(src, rowBytes, r, c);
                const bool more = kOrder[r & 3][c & 3] < moreOf16;
                for (int y = r; level && y < std::min(r + size + more, rows); ++y) {
                    uint8_t* row = dst + static_cast<size_t>(y) * rowBytes;
                    const int end = std::min(c + size + (more && y < r + size), width);
                    for (int x = c; x < end; ++x) {
                        if (MaskLevelAt(dst, rowBytes, y, x) < level)
                            SetMaskSpan(row, x, x + 1, level);
                    }
                }
            }
        }
    }
}

int64_t CountMaskPixels(const uint8_t* mask, int32_t rowBytes, int32_t rows)
{
    int64_t count = 0;
    for (size_t i = 0; i < static_cast<size_t>(rows) * rowBytes; ++i)
        count += __builtin_popcount((mask[i] | mask[i] >> 1) & 0x55);
    return count;
}

void FillMaskRect(uint8_t* mask, int32_t rowBytes, const ShortRect& maskRect, const ShortRect& r,
                  int level)
{
    ShortRect area;
    if (!mask || !IntersectShortRects(r, maskRect, area))
        return;
    for (int y = area.top; y < area.bottom; ++y)
        SetMaskSpan(mask + static_cast<size_t>(y - maskRect.top) * rowBytes,
                    area.left - maskRect.left, area.right - maskRect.left, level);
}

void ScrollMask(uint8_t* mask, int32_t rowBytes, const ShortRect& maskRect, int dh, int dv)
{
    int width = ShortRectWidth(maskRect), height = ShortRectHeight(maskRect);
    if (!mask || width <= 0 || height <= 0)
        return;
    auto row = [&](int i) { return mask + static_cast<size_t>(i) * rowBytes; };
    if (std::abs(dh) >= width || std::abs(dv) >= height) {
        std::memset(mask, 0, static_cast<size_t>(height) * rowBytes);
        return;
    }
    if (dv > 0) {
        for (int i = height - 1; i >= dv; --i)
            std::memcpy(row(i), row(i - dv), rowBytes);
        std::memset(row(0), 0, static_cast<size_t>(dv) * rowBytes);
    } else if (dv < 0) {
        for (int i = 0; i < height + dv; ++i)
            std::memcpy(row(i), row(i - dv), rowBytes);
        std::memset(row(height + dv), 0, static_cast<size_t>(-dv) * rowBytes);
    }
    if (dh == 0)
        return;
    int bytes = (width + 3) / 4;
    for (int i = 0; i < height; ++i) {
        ShiftRow(row(i), bytes, dh);
        if (dh > 0)
            SetMaskSpan(row(i), 0, dh, 0);
        else
            SetMaskSpan(row(i), width + dh, width, 0);
    }
}

void CopyMaskRect(const uint8_t* src, int32_t srcRowBytes, ShortPoint srcOrigin,
                  const ShortRect& srcRect, uint8_t* dst, int32_t dstRowBytes,
                  const ShortRect& dstMaskRect, const ShortRect& dstRect)
{
    if (!src || !dst)
        return;
    // Destination pixel (y, x) takes source pixel (y + dy, x + dx).
    int dy = srcRect.top - dstRect.top, dx = srcRect.left - dstRect.left;
    int top = std::max({int{dstRect.top}, int{dstMaskRect.top}, srcOrigin.v - dy});
    int left = std::max({int{dstRect.left}, int{dstMaskRect.left}, srcOrigin.h - dx});
    int bottom = std::min({int{dstRect.bottom}, int{dstMaskRect.bottom}, srcRect.bottom - dy});
    int right = std::min({int{dstRect.right}, int{dstMaskRect.right}, srcRect.right - dx,
                          srcOrigin.h + 4 * srcRowBytes - dx});
    if (right <= left)
        return;
    for (int y = top; y < bottom; ++y) {
        const uint8_t* from = src + static_cast<size_t>(y + dy - srcOrigin.v) * srcRowBytes;
        uint8_t* to = dst + static_cast<size_t>(y - dstMaskRect.top) * dstRowBytes;
        int d = left - dstMaskRect.left, s = left + dx - srcOrigin.h, n = right - left;
        auto copyPixel = [&] {
            SetLevel(to, d, (from[s / 4] >> (6 - 2 * (s % 4))) & 3);
            ++d, ++s, --n;
        };
        // Whole bytes where both rows share their byte edges, pixels elsewhere.
        if (d % 4 == s % 4) {
            while (n > 0 && d % 4 != 0)
                copyPixel();
            std::memcpy(to + d / 4, from + s / 4, n / 4);
            d += n / 4 * 4, s += n / 4 * 4, n %= 4;
        }
        while (n > 0)
            copyPixel();
    }
}
