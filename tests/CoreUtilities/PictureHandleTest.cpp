/*
 * Checks picture handles, blocks holding a 40-byte header followed by 4-byte pixels, and the DIB
 * images built from the same rectangle sizes. A picture is made with NewPictureHandle or
 * AllocPictureHandle, read between LockGlobalHandle and UnlockGlobalHandle, and released with
 * FreeGlobalHandle. Sizes that cannot be allocated leave a code pending in the failure register,
 * which the fixture clears around each test.
 */
#include "CoreUtilities/PictureHandle.h"

#include "CoreUtilities/FailureRegister.h"
#include "drawing/DibImage.h"
#include "support/TestRect.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class PictureHandleTest : public testing::Test {
protected:
    // Clearing before and after keeps a failure left pending by one test from being taken by the
    // next.
    void SetUp() override { ResetFailureRegister(); }
    void TearDown() override { ResetFailureRegister(); }
};

TEST_F(PictureHandleTest, HeaderBytesDescribeABottomUp32BitDib)
{
    // Rect takes top, left, bottom and right, so this picture is 20 rows tall and 10 columns wide.
    PictureHandle pic = NewPictureHandle(Rect(0, 0, 20, 10));
    ASSERT_NE(pic, nullptr);
    // 40 header bytes plus 4 bytes for each of the 10 × 20 pixels gives 840.
    ASSERT_EQ(GlobalHandleSize(pic), 40u + 4 * 10 * 20);
    const auto* bytes = static_cast<const uint8_t*>(LockGlobalHandle(pic));
    // Read as little-endian fields: header size 40, width 10, height 20 (positive, so rows run
    // bottom-up), one plane, 32 bits a pixel; the remaining 24 header bytes must be zero.
    const uint8_t expected[40] = {40, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 1, 0, 32, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 40), 0);
    // Every pixel byte of a new picture starts at zero.
    for (uint32_t i = 40; i < GlobalHandleSize(pic); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    UnlockGlobalHandle(pic);
    ShortRect bounds{};
    GetPictureBounds(pic, bounds);
    EXPECT_TRUE(EqualShortRects(bounds, Rect(0, 0, 20, 10)));
    FreeGlobalHandle(pic);
}

// Zero rows, a right edge left of the left, an inverted rectangle, and two sizes far too large
// (32767 × 32767 × 4 is about 4.29e9 pixel bytes) must all be refused.
TEST_F(PictureHandleTest, EmptyNegativeOrHugeSizesGiveNullWithMemoryFailure)
{
    for (ShortRect r : {Rect(0, 0, 0, 10), Rect(0, 0, 10, -4), Rect(5, 5, 0, 0),
                        Rect(-32768, -32768, 32767, 32767), Rect(0, 0, 32767, 32767)}) {
        // Reset inside the loop so each case must raise code 36 itself.
        ResetFailureRegister();
        EXPECT_EQ(AllocPictureHandle(r), nullptr);
        EXPECT_EQ(TakePendingFailure(), 36);
        // NewDibImage refuses the same sizes; only its null result is checked.
        EXPECT_EQ(NewDibImage(r), nullptr);
    }
}

TEST_F(PictureHandleTest, PlacementIsByTheBottomLeftCorner)
{
    PictureHandle pic = NewPictureHandle(Rect(0, 0, 20, 10));
    // Placed at (h 5, v 40): rows 20 to 39, columns 5 to 14.
    struct Case {
        // Row first, then column, as ShortPoint's members are ordered.
        ShortPoint p;
        bool inside;
    } cases[] = {
        {{20, 5}, true}, {{40, 5}, false}, {{39, 14}, true}, {{39, 15}, false}, {{19, 5}, false}, {{25, 4}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointInPicture(c.p, pic, 5, 40), c.inside) << c.p.v << ',' << c.p.h;
    // This rectangle shares only the corner pixel at row 39, column 14.
    EXPECT_TRUE(PictureIntersectsRect(pic, 5, 40, Rect(39, 14, 50, 50)));
    // Starts at row 40, one past the picture's exclusive bottom.
    EXPECT_FALSE(PictureIntersectsRect(pic, 5, 40, Rect(40, 0, 50, 50)));
    // Starts at column 15, one past the picture's last column, 14.
    EXPECT_FALSE(PictureIntersectsRect(pic, 5, 40, Rect(0, 15, 50, 50)));
    FreeGlobalHandle(pic);
}

TEST_F(PictureHandleTest, PixelsFollowTheHeaderAndItsColourTable)
{
    // Four-byte alignment lets the block be read as a DibHeader with 32-bit fields.
    alignas(4) uint8_t block[40 + 64] = {};
    auto* header = reinterpret_cast<DibHeader*>(block);
    header->biSize = 40;
    // With every other field zero there is no colour table, so the bits start right after the
    // 40-byte header.
    EXPECT_EQ(GetPackedDibBits(header), block + 40);
    struct Case {
        uint32_t compression, colours;
        size_t offset;
    } cases[] = {{0, 3, 40 + 12}, {1, 3, 40 + 6}, {2, 3, 40 + 3}, {3, 0, 40 + 12}};
    for (const Case& c : cases) {
        header->biCompression = c.compression;
        header->biClrUsed = c.colours;
        EXPECT_EQ(GetPackedDibBits(header), block + c.offset) << c.compression;
    }
}

TEST_F(PictureHandleTest, DuplicateCopiesTheBytesAndRefusesEmptyBlocks)
{
    EXPECT_EQ(DuplicateGlobalHandle(nullptr), nullptr);
    GlobalHandle empty = BudgetGlobalAlloc(0);
    EXPECT_EQ(DuplicateGlobalHandle(empty), nullptr);
    BudgetGlobalFree(empty);

    PictureHandle pic = NewPictureHandle(Rect(0, 0, 2, 3));
    // Pictures of 2 × 3 pixels hold 64 bytes, so byte 45 lies in the pixels; a nonzero mark keeps
    // the comparison from passing on an all-zero copy.
    static_cast<uint8_t*>(LockGlobalHandle(pic))[45] = 0x5A;
    UnlockGlobalHandle(pic);
    GlobalHandle copy = DuplicateGlobalHandle(pic);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(GlobalHandleSize(copy), GlobalHandleSize(pic));
    EXPECT_EQ(std::memcmp(LockGlobalHandle(copy), LockGlobalHandle(pic), GlobalHandleSize(pic)), 0);
    UnlockGlobalHandle(copy);
    UnlockGlobalHandle(pic);
    FreeGlobalHandle(copy);
    FreeGlobalHandle(pic);
}

TEST_F(PictureHandleTest, DibImageHasRowsOfFourBytesAPixelAndTheScreenResolution)
{
    DibImage* d = NewDibImage(Rect(0, 0, 3, 7));
    ASSERT_NE(d, nullptr);
    // Seven pixels of four bytes give 28 bytes a row.
    EXPECT_EQ(GetDibImageRowBytes(d), 28);
    EXPECT_EQ(d->header.biSize, 40u);
    EXPECT_EQ(d->header.biWidth, 7);
    EXPECT_EQ(d->header.biHeight, 3);
    EXPECT_EQ(d->header.biBitCount, 32);
    // 96 dots per inch without a screen.
    EXPECT_EQ(d->header.biXPelsPerMeter, 3780);
    GetDibImageBits(d)[3 * 7 - 1] = 1;
    DisposeDibImage(d);
    // A null image must be accepted without effect.
    DisposeDibImage(nullptr);
}

}  // namespace
