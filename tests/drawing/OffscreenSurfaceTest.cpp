/*
 * Tests the offscreen surface lifecycle: creation with a window placement, refusal of empty or
 * oversized sizes, nested locking, null handling, and rectangle copies that either move a block
 * exactly, halve it by 2x2 averaging or stretch it by sampling. Every surface is owned by a
 * SurfacePtr, so it is disposed however a test exits. Pixels are read and written straight through
 * the memory field with local row-major indices. Expected values come from FillPattern and Average
 * on a separately filled reference surface, so a copy that also changed its source could not hide
 * its own error. Failures are read back from the shared failure register, which the fixture clears
 * around each test.
 */
#include "drawing/OffscreenSurface.h"

#include "CoreUtilities/FailureRegister.h"
#include "drawing/DDUtils.h"
#include "support/PortFixture.h"
#include "support/TestRect.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Deleter that lets std::unique_ptr free surfaces with DisposeOffscreenSurface, so an ASSERT that
// returns early still releases the surface.
struct SurfaceFree {
    void operator()(OffscreenSurface* s) const { DisposeOffscreenSurface(s); }
};
using SurfacePtr = std::unique_ptr<OffscreenSurface, SurfaceFree>;

// Row-major index into a packed buffer of width times height 32-bit pixels in local coordinates,
// with no row padding; on a 5-wide surface, (2, 4) is element 14. Returns a reference so tests can
// write through it.
uint32_t& Pixel(OffscreenSurface* s, int row, int column)
{
    return s->memory[static_cast<size_t>(row) * ShortRectWidth(s->bounds) + column];
}

// Clearing before and after each test keeps a failure left pending by one test out of the next
// test's TakePendingFailure.
class OffscreenSurfaceTest : public testing::Test {
protected:
    void SetUp() override { ResetFailureRegister(); }
    void TearDown() override { ResetFailureRegister(); }
};

// MakeSurface takes (top, left, bottom, right) in window coordinates; the bounds keep the same 100
// x 200 size but start at 0, 0. An unlocked surface reports no base address and zero row bytes.
TEST_F(OffscreenSurfaceTest, NewSurfaceIsPlacedAndUnlocked)
{
    SurfacePtr s(MakeSurface(40, 10, 140, 210));
    ASSERT_TRUE(s);
    EXPECT_FALSE(IsNullSurface(s.get()));
    EXPECT_EQ(s->bitsPerPixel, 32);
    ShortRect b = GetSurfaceBounds(s.get()), p = GetSurfacePlacement(s.get());
    EXPECT_TRUE(EqualShortRects(b, Rect(0, 0, 100, 200)));
    EXPECT_TRUE(EqualShortRects(p, Rect(40, 10, 140, 210)));
    EXPECT_FALSE(IsSurfaceLocked(s.get()));
    EXPECT_EQ(GetSurfaceBaseAddress(s.get()), nullptr);
    EXPECT_EQ(GetSurfaceRowBytes(s.get()), 0);
}

// Zero height, zero width, both inverted orders and the full int16 range all fail with failure
// code 49. The register is cleared on every pass so each case is checked on its own.
TEST_F(OffscreenSurfaceTest, EmptyOrHugeSizesGiveNullAndRenderingError)
{
    for (ShortRect r : {Rect(0, 0, 0, 10), Rect(0, 0, 10, 0), Rect(10, 0, 0, 10), Rect(0, 10, 10, 0),
                        Rect(-32768, -32768, 32767, 32767)}) {
        ResetFailureRegister();
        EXPECT_EQ(NewOffscreenSurface(r), nullptr);
        EXPECT_EQ(TakePendingFailure(), 49);
    }
}

// lockCount counts nesting; row bytes are 5 columns x 4 bytes = 20. The pixels stay reachable
// until the count returns to zero.
TEST_F(OffscreenSurfaceTest, LocksNestAndOnlyTheLastUnlockForgetsThePixels)
{
    SurfacePtr s(MakeSurface(0, 0, 3, 5));
    ASSERT_TRUE(LockSurface(s.get()));
    ASSERT_TRUE(LockSurfacePixels(s.get()));
    EXPECT_EQ(s->lockCount, 2);
    EXPECT_EQ(GetSurfaceRowBytes(s.get()), 20);
    EXPECT_NE(GetSurfaceBaseAddress(s.get()), nullptr);
    EXPECT_TRUE(UnlockSurface(s.get()));
    EXPECT_TRUE(IsSurfaceLocked(s.get()));
    EXPECT_NE(GetSurfaceBaseAddress(s.get()), nullptr);
    EXPECT_TRUE(UnlockSurface(s.get()));
    EXPECT_FALSE(IsSurfaceLocked(s.get()));
    EXPECT_EQ(GetSurfaceBaseAddress(s.get()), nullptr);
    EXPECT_EQ(GetSurfaceRowBytes(s.get()), 0);
    // An unlock without a lock is a rendering error, not a negative count.
    EXPECT_FALSE(UnlockSurface(s.get()));
    // The count stays clamped at zero after the refused unlock.
    EXPECT_EQ(s->lockCount, 0);
    EXPECT_EQ(TakePendingFailure(), 49);
}

// Every entry point must accept nullptr without crashing and must report failure.
TEST_F(OffscreenSurfaceTest, NullSurfacesAreHandled)
{
    DisposeOffscreenSurface(nullptr);
    EXPECT_TRUE(IsNullSurface(nullptr));
    EXPECT_FALSE(LockSurface(nullptr));
    EXPECT_FALSE(UnlockSurface(nullptr));
    EXPECT_FALSE(IsSurfaceUsable(nullptr));
}

// Fills a surface with a pattern whose 2x2 averages are known.
void FillPattern(OffscreenSurface* s)
{
    // Red is x*7+y*3, green x*y and blue y*5, each masked to a byte so no channel spills into the
    // next; alpha is 0xFF.
    for (int y = 0; y < ShortRectHeight(s->bounds); ++y)
        for (int x = 0; x < ShortRectWidth(s->bounds); ++x)
            Pixel(s, y, x) = 0xFF000000u | ((x * 7 + y * 3) & 0xFF) << 16 | ((x * y) & 0xFF) << 8 | ((y * 5) & 0xFF);
}

// Truncated per-channel mean of the 2x2 block whose top-left is (row, column). The alpha byte
// (shift 24) is never summed, so the result's alpha is 0.
uint32_t Average(OffscreenSurface* s, int row, int column)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t sum = 0;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                sum += (Pixel(s, row + a, column + b) >> shift) & 0xFF;
        out |= (sum >> 2) << shift;
    }
    return out;
}

TEST_F(OffscreenSurfaceTest, HalfSizeCopyAveragesEachTwoByTwoBlockWhereverTheSurfacesArePlaced)
{
    // Placements away from the origin, odd ones included.
    for (ShortPoint origin : {ShortPoint{0, 0}, ShortPoint{7, 13}, ShortPoint{30, 4}}) {
        // Source 110 x 210 at the given origin, destination 60 x 110 at (5, 3). FillPattern uses
        // local coordinates, so the placement does not change the pattern.
        SurfacePtr src(MakeSurface(origin.v, origin.h, origin.v + 110, origin.h + 210));
        SurfacePtr reference(MakeSurface(0, 0, 110, 210));
        SurfacePtr dst(MakeSurface(5, 3, 65, 113));
        ASSERT_TRUE(src && reference && dst);
        FillPattern(src.get());
        FillPattern(reference.get());
        // Source rectangle 200 x 100 at local (5, 3), in window coordinates.
        ShortRect from = Rect(origin.v + 5, origin.h + 3, origin.v + 105, origin.h + 203);
        // A 50 x 100 target for a 100 x 200 source is exactly half size. The destination is placed
        // at (5, 3), so local (3, 3) is where the copy lands.
        ShortRect to = Rect(8, 6, 58, 106);
        // Zero means success.
        ASSERT_EQ(CopySurfaceRect(src.get(), dst.get(), from, to), 0);
        // Destination pixel (3+i, 3+j) must equal the average of the source block at local (5+2i,
        // 3+2j).
        for (int i = 0; i < 50; ++i)
            for (int j = 0; j < 100; ++j)
                ASSERT_EQ(Pixel(dst.get(), 3 + i, 3 + j), Average(reference.get(), 5 + 2 * i, 3 + 2 * j))
                    << "origin " << origin.v << ',' << origin.h << " at " << i << ',' << j;
    }
}

// 100 x 200 into 60 x 100 is not exactly half, so the copy samples pixels instead of averaging,
// and the source must come out unchanged.
TEST_F(OffscreenSurfaceTest, OtherSizesStretchWithoutReducingTheSource)
{
    SurfacePtr src(MakeSurface(0, 0, 100, 200));
    SurfacePtr dst(MakeSurface(0, 0, 60, 100));
    FillPattern(src.get());
    SurfacePtr reference(MakeSurface(0, 0, 100, 200));
    FillPattern(reference.get());
    ASSERT_EQ(CopySurfaceRect(src.get(), dst.get(), Rect(0, 0, 100, 200), Rect(0, 0, 60, 100)), 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(Pixel(src.get(), y, x), Pixel(reference.get(), y, x));
    EXPECT_EQ(Pixel(dst.get(), 0, 0), Pixel(src.get(), 0, 0));
    // Sampling truncates: destination row 59 reads source row 5900/60 = 98, and column 99 reads
    // source column 198.
    EXPECT_EQ(Pixel(dst.get(), 59, 99), Pixel(src.get(), 59 * 100 / 60, 99 * 200 / 100));
}

TEST_F(OffscreenSurfaceTest, SameSizeCopyMovesTheBlockExactly)
{
    // The source is placed at (10, 10), so window (12, 15) is local (2, 5); the destination at the
    // origin keeps (1, 2) local.
    SurfacePtr src(MakeSurface(10, 10, 30, 40));
    SurfacePtr dst(MakeSurface(0, 0, 20, 30));
    FillPattern(src.get());
    ASSERT_EQ(CopySurfaceRect(src.get(), dst.get(), Rect(12, 15, 17, 25), Rect(1, 2, 6, 12)), 0);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 10; ++j)
            ASSERT_EQ(Pixel(dst.get(), 1 + i, 2 + j), Pixel(src.get(), 2 + i, 5 + j));
    // New surfaces start zeroed, so a zero outside the block shows nothing was written there.
    EXPECT_EQ(Pixel(dst.get(), 0, 0), 0u);
}

TEST_F(OffscreenSurfaceTest, RectanglesOffTheSurfacesAreRefusedWithoutWriting)
{
    SurfacePtr src(MakeSurface(0, 0, 10, 10));
    SurfacePtr dst(MakeSurface(0, 0, 10, 10));
    FillPattern(src.get());
    // The source rectangle runs past the 10 x 10 source; the second call below gives a destination
    // that starts at -1.
    EXPECT_NE(CopySurfaceRect(src.get(), dst.get(), Rect(5, 5, 15, 15), Rect(0, 0, 10, 10)), 0);
    EXPECT_EQ(TakePendingFailure(), 49);
    ResetFailureRegister();
    EXPECT_NE(CopySurfaceRect(src.get(), dst.get(), Rect(0, 0, 4, 4), Rect(-1, -1, 3, 3)), 0);
    EXPECT_EQ(TakePendingFailure(), 49);
    // Neither refused call may write even the part that would have fitted.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(Pixel(dst.get(), y, x), 0u);
}

TEST_F(OffscreenSurfaceTest, DownsampleWritesAlphaZeroFromTheHalfCorner)
{
    SurfacePtr s(MakeSurface(0, 0, 4, 8));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            Pixel(s.get(), y, x) = 0xFF000000u | ((x < 4 ? 0x102030u : 0x305070u) + (y % 2));
    // Halves rows 2-3, columns 4-7 in place into the corner at half the rectangle's top-left. The
    // +1 on odd rows only touches the blue byte.
    DownsampleSurface2x(s.get(), Rect(2, 4, 4, 8));
    // Rows 2-3, columns 4-7 land at row 1, columns 2-3: blue (0x70 + 0x71 x 2 + 0x70) / 4.
    EXPECT_EQ(Pixel(s.get(), 1, 2), 0x305070u);
    EXPECT_EQ(Pixel(s.get(), 1, 3), 0x305070u);
    // The call must leave the surface unlocked.
    EXPECT_FALSE(IsSurfaceLocked(s.get()));
}

// Every length, so that runs of four and the ones left over are both met,
// over random pixels and the extremes: each channel of an output is the
// truncated mean of its four inputs' channels, and the fourth byte is 0.
TEST_F(OffscreenSurfaceTest, EachHalvedPixelIsTheTruncatedMeanOfItsFourPerChannel)
{
    // A fixed seed keeps the random fills the same on every run.
    std::mt19937 random(7);
    for (int32_t count = 0; count <= 19; ++count) {
        for (uint32_t fill : {0u, 1u, 2u}) {
            // Inputs are one pixel longer than 2*count, and out has a sentinel after the last
            // output, so any overrun shows up.
            std::vector<uint32_t> upper(2 * count + 1), lower(2 * count + 1), out(count + 1, 0xDEADBEEFu);
            for (size_t k = 0; k < upper.size(); ++k) {
                // Fill 0 uses near-maximal channels to catch carries between bytes, fill 1
                // alternates odd and even pairs to catch rounding, and fill 2 is random.
                upper[k] = fill == 0 ? 0xFFFFFFFFu : fill == 1 ? 0xFF000000u + 0x030303u * (k % 2) : random();
                lower[k] = fill == 0 ? 0xFFFEFDFCu : fill == 1 ? 0x00010101u : random();
            }
            DownsampleRow2x(upper.data(), lower.data(), out.data(), count);
            for (int32_t j = 0; j < count; ++j) {
                uint32_t expected = 0;
                for (int shift : {0, 8, 16}) {
                    uint32_t sum = 0;
                    for (uint32_t p : {upper[2 * j], upper[2 * j + 1], lower[2 * j], lower[2 * j + 1]})
                        sum += (p >> shift) & 0xFF;
                    // The alpha byte is left out of expected, so the output's fourth byte must be
                    // 0.
                    expected |= (sum / 4) << shift;
                }
                ASSERT_EQ(out[j], expected) << "length " << count << ", pixel " << j << ", fill " << fill;
            }
            // out[count] is the sentinel; the row call must not write it.
            EXPECT_EQ(out[count], 0xDEADBEEFu) << "length " << count;
        }
    }
}

}  // namespace
