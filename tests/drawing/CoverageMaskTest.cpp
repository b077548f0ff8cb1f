#include "drawing/CoverageMask.h"
#include "support/TestRect.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

TEST(CoverageMask, FillSetsOnlyTheFieldsOfItsColumns)
{
    // Columns 1 to 5 of a mask starting at column 0: 0x3F of byte 0, 0xF0 of byte 1.
    for (uint8_t before : {uint8_t{0x00}, uint8_t{0xFF}}) {
        uint8_t mask[2] = {before, before};
        FillMaskRect(mask, 2, Rect(0, 0, 1, 8), Rect(0, 1, 1, 6), 2);
        EXPECT_EQ(mask[0], static_cast<uint8_t>((before & 0xC0) | (0xAA & 0x3F)));
        EXPECT_EQ(mask[1], static_cast<uint8_t>((before & 0x0F) | (0xAA & 0xF0)));
    }
}

TEST(CoverageMask, ScrollByAFullWidthOrHeightClearsTheMask)
{
    std::vector<uint8_t> mask(3 * 4, 0xFF);
    ScrollMask(mask.data(), 4, Rect(10, 20, 13, 34), 14, 0);
    EXPECT_EQ(mask, std::vector<uint8_t>(12, 0));
    mask.assign(12, 0x55);
    ScrollMask(mask.data(), 4, Rect(10, 20, 13, 34), 1, -3);
    EXPECT_EQ(mask, std::vector<uint8_t>(12, 0));
}

TEST(CoverageMask, ThickeningWidensEachPixelDownAndRightAndKeepsTheHigherLevel)
{
    // A 7 x 3 mask (2 bytes a row): level 3 at (0, 5), level 1 at (1, 6) and (2, 3).
    const int width = 7, rows = 3, rowBytes = 2;
    std::vector<uint8_t> src(rows * rowBytes, 0), dst(rows * rowBytes, 0);
    SetMaskSpan(src.data(), 5, 6, 3);
    SetMaskSpan(src.data() + rowBytes, 6, 7, 1);
    SetMaskSpan(src.data() + 2 * rowBytes, 3, 4, 1);
    ThickenMask(src.data(), dst.data(), rowBytes, width, rows, 2, 0);
    const int expected[rows][width] = {{0, 0, 0, 0, 0, 3, 3}, {0, 0, 0, 0, 0, 3, 3}, {0, 0, 0, 1, 1, 0, 1}};
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < width; ++c)
            EXPECT_EQ(MaskLevelAt(dst.data(), rowBytes, r, c), expected[r][c]) << r << ", " << c;
    }
    // The padding columns of each row's last byte stay empty.
    EXPECT_EQ(dst[1] & 0x03, 0);
}

TEST(CoverageMask, ThreeHalvesWidenLinesEveryWayToOneAndAHalfPixels)
{
    // A row and a column of 8 pixels in a 12 x 12 mask, and the same widened
    // by whole pixels: beside the line half its pixels are inked at 3
    // halves, all of them at 4, none at 2.
    const int size = 12, rowBytes = 4;
    for (const bool across : {false, true}) {
        for (const int halves : {2, 3, 4}) {
            std::vector<uint8_t> src(size * rowBytes, 0), dst(size * rowBytes, 0);
            auto at = [&](int along, int beside) { return across ? std::pair{along, beside} : std::pair{beside, along}; };
            for (int i = 2; i < 10; ++i) {
                const auto [r, c] = at(i, 5);
                SetMaskSpan(src.data() + r * rowBytes, c, c + 1, 3);
            }
            ThickenMask(src.data(), dst.data(), rowBytes, size, size, halves / 2, halves % 2 * 8);
            int beside = 0, farther = 0;
            for (int i = 2; i < 10; ++i) {
                const auto [r, c] = at(i, 6);
                beside += MaskLevelAt(dst.data(), rowBytes, r, c) == 3;
                const auto [r2, c2] = at(i, 7);
                farther += MaskLevelAt(dst.data(), rowBytes, r2, c2) != 0;
            }
            EXPECT_EQ(beside, (halves - 2) * 4) << (across ? "column, " : "row, ") << halves << " halves";
            EXPECT_EQ(farther, 0) << (across ? "column, " : "row, ") << halves << " halves";
        }
    }
}

// A mask held one level a pixel, with guard bytes around the packed form.
struct MaskPair {
    static constexpr uint8_t kGuard = 0xA5;
    static constexpr int kGuardRows = 2;

    MaskPair(ShortRect rect, int extraBytes, std::mt19937& random) : rect(rect)
    {
        width = ShortRectWidth(rect);
        height = ShortRectHeight(rect);
        used = (width + 3) / 4;
        rowBytes = used + extraBytes;
        bytes.assign(static_cast<size_t>(height + 2 * kGuardRows) * rowBytes, kGuard);
        model.assign(static_cast<size_t>(width) * height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                Set(y, x, static_cast<int>(random() % 4));
    }

    uint8_t* Mask() { return bytes.data() + kGuardRows * rowBytes; }
    void Set(int y, int x, int level)
    {
        model[static_cast<size_t>(y) * width + x] = level;
        uint8_t& b = Mask()[static_cast<size_t>(y) * rowBytes + x / 4];
        int shift = 6 - 2 * (x % 4);
        b = static_cast<uint8_t>((b & ~(3 << shift)) | (level << shift));
    }
    int Model(int y, int x) const { return model[static_cast<size_t>(y) * width + x]; }

    // Every pixel agrees with the model; guard rows untouched, and with
    // rowsUntouchedPastWidth also the bytes past each row's pixels.
    void Check(bool rowsUntouchedPastWidth, const char* what)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(MaskLevelAt(Mask(), rowBytes, y, x), Model(y, x)) << what << " at " << y << ',' << x;
        for (int i = 0; i < kGuardRows * rowBytes; ++i) {
            ASSERT_EQ(bytes[i], kGuard) << what;
            ASSERT_EQ(bytes[bytes.size() - 1 - i], kGuard) << what;
        }
        if (!rowsUntouchedPastWidth)
            return;
        for (int y = 0; y < height; ++y)
            for (int k = used; k < rowBytes; ++k)
                ASSERT_EQ(Mask()[static_cast<size_t>(y) * rowBytes + k], kGuard) << what;
    }

    ShortRect rect;
    int width, height, used, rowBytes;
    std::vector<uint8_t> bytes;
    std::vector<int> model;
};

TEST(CoverageMask, PackedOperationsMatchAPerPixelModel)
{
    std::mt19937 random(20261210);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
    for (int round = 0; round < 1500; ++round) {
        ShortRect rect = Rect(pick(-20, 20), pick(-20, 20), 0, 0);
        rect.bottom = static_cast<int16_t>(rect.top + pick(1, 9));
        rect.right = static_cast<int16_t>(rect.left + pick(1, 27));
        MaskPair dst(rect, pick(0, 2), random);
        switch (round % 3) {
        case 0: {
            ShortRect r = Rect(pick(-25, 30), pick(-25, 50), 0, 0);
            r.bottom = static_cast<int16_t>(r.top + pick(-2, 12));
            r.right = static_cast<int16_t>(r.left + pick(-2, 35));
            int level = pick(0, 3);
            FillMaskRect(dst.Mask(), dst.rowBytes, rect, r, level);
            for (int y = 0; y < dst.height; ++y)
                for (int x = 0; x < dst.width; ++x)
                    if (PointInShortRect(ShortPoint{static_cast<int16_t>(y + rect.top),
                                                    static_cast<int16_t>(x + rect.left)}, r))
                        dst.model[static_cast<size_t>(y) * dst.width + x] = level;
            dst.Check(true, "fill");
            break;
        }
        case 1: {
            int dh = pick(-dst.width - 1, dst.width + 1), dv = pick(-dst.height - 1, dst.height + 1);
            std::vector<int> before = dst.model;
            ScrollMask(dst.Mask(), dst.rowBytes, rect, dh, dv);
            for (int y = 0; y < dst.height; ++y)
                for (int x = 0; x < dst.width; ++x) {
                    int sy = y - dv, sx = x - dh;
                    bool inside = sy >= 0 && sy < dst.height && sx >= 0 && sx < dst.width &&
                                  std::abs(dh) < dst.width && std::abs(dv) < dst.height;
                    dst.model[static_cast<size_t>(y) * dst.width + x] =
                        inside ? before[static_cast<size_t>(sy) * dst.width + sx] : 0;
                }
            dst.Check(false, "scroll");
            break;
        }
        default: {
            ShortRect srcMask = Rect(pick(-20, 20), pick(-20, 20), 0, 0);
            srcMask.bottom = static_cast<int16_t>(srcMask.top + pick(1, 9));
            srcMask.right = static_cast<int16_t>(srcMask.left + pick(1, 27));
            MaskPair src(srcMask, pick(0, 2), random);
            // A part of the source, copied to a part of the same size that may
            // reach past the destination mask.
            int h = pick(1, src.height), w = pick(1, src.width);
            int top = srcMask.top + pick(0, src.height - h), left = srcMask.left + pick(0, src.width - w);
            ShortRect part = Rect(top, left, top + h, left + w);
            int dTop = pick(rect.top - 3, rect.bottom), dLeft = pick(rect.left - 5, rect.right);
            ShortRect target = Rect(dTop, dLeft, dTop + h, dLeft + w);
            std::vector<uint8_t> srcBefore = src.bytes;
            CopyMaskRect(src.Mask(), src.rowBytes, ShortPoint{srcMask.top, srcMask.left}, part, dst.Mask(),
                         dst.rowBytes, rect, target);
            for (int y = 0; y < dst.height; ++y)
                for (int x = 0; x < dst.width; ++x) {
                    int vy = y + rect.top, vx = x + rect.left;
                    if (vy >= target.top && vy < target.bottom && vx >= target.left && vx < target.right)
                        dst.model[static_cast<size_t>(y) * dst.width + x] =
                            src.Model(vy - target.top + top - srcMask.top, vx - target.left + left - srcMask.left);
                }
            dst.Check(true, "copy");
            ASSERT_EQ(src.bytes, srcBefore);
            break;
        }
        }
    }
}

// A line tints each pixel of its run once, at the full level, to the ink
// scaled by the pixel's brightness (the paper's light blue and white as
// bright as can be), the pixel's top byte cleared; down a column and along
// a row, over black with and without its top byte, the darkest colours,
// the paper, white and a spread of others, alone and in runs of alike
// pixels, and nothing beyond the run.
TEST(CoverageMask, ALineTintsEachPixelByItsBrightness)
{
    std::vector<uint32_t> kinds = {0, 0xFF000000, 0x000001, 0x010000, 0x000100, 0x010101, 0xCCFFFF,
                                   0xFFCCFFFF, 0xFFFFFF, 0x808080, 0x123456};
    std::mt19937 random(20261216);
    for (int i = 0; i < 40; ++i)
        kinds.push_back(static_cast<uint32_t>(random()));
    // Each kind in a run of one to three, as a line meets pixels its
    // neighbours left alike.
    std::vector<uint32_t> runs;
    for (size_t i = 0; i < kinds.size(); ++i)
        runs.insert(runs.end(), i % 3 + 1, kinds[i]);
    kinds = runs;
    const auto tinted = [](uint32_t p, uint32_t ink) {
        const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        const uint32_t l = (p & 0xFFFFFF) == 0xCCFFFF ? 256 : (150 * g + 77 * r + 29 * b) / 255;
        return ((l * (ink >> 16 & 0xFF)) >> 8) << 16 | ((l * (ink >> 8 & 0xFF)) >> 8) << 8 | (l * (ink & 0xFF)) >> 8;
    };
    const int n = static_cast<int>(kinds.size());
    for (const bool down : {true, false}) {
        for (const uint32_t ink : {0x3366CCu, 0xFFFFFFu, 0u}) {
            // The kinds along the line 1 of a 3 x n surface, or n x 3, with
            // the line's first and last pixels left out of the run.
            std::vector<uint32_t> pixels(static_cast<size_t>(3 * n), 0x445566);
            const auto at = [&](int along, int across) -> uint32_t& {
                return pixels[static_cast<size_t>(down ? along * 3 + across : across * n + along)];
            };
            for (int i = 0; i < n; ++i)
                at(i, 1) = kinds[static_cast<size_t>(i)];
            MaskSurface surface;
            surface.base = reinterpret_cast<uint8_t*>(pixels.data());
            surface.rowBytes = (down ? 3 : n) * 4;
            surface.bounds = down ? Rect(10, 20, 10 + n, 23) : Rect(10, 20, 13, 20 + n);
            TintLineOn(surface, down, down ? 21 : 11, (down ? 10 : 20) + 1, (down ? 10 : 20) + n - 1, ink);
            for (int i = 0; i < n; ++i) {
                const uint32_t kind = kinds[static_cast<size_t>(i)];
                const uint32_t want = i == 0 || i == n - 1 ? kind : tinted(kind, ink);
                EXPECT_EQ(at(i, 1), want) << std::hex << kind << " ink " << ink << (down ? " down" : " along");
                EXPECT_TRUE(at(i, 0) == 0x445566 && at(i, 2) == 0x445566) << i;
            }
        }
    }
}

}  // namespace
