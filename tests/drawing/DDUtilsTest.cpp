/*
 * Exercises the offscreen-surface helpers: creating a surface record from a placement rectangle,
 * counted locking, acquiring and releasing the port's device context, recovering lost surfaces,
 * naming and logging DirectX results, and plain 32-bit pixel copies, flips and fills. Each test
 * works on the fixture's one record, and most report failures through the pending-failure
 * register, which the tests read back with TakePendingFailure. The fixture clears that register
 * before and after each test and releases the record and the current port afterwards, so a surface
 * left held or a failure left pending cannot reach the next test.
 */
#include "drawing/DDUtils.h"
#include "drawing/DrawingPort.h"

#include "CoreUtilities/FailureRegister.h"
#include "platform/PortDC.h"
#include "support/TestRect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture owning one surface record; TearDown also runs when an ASSERT stops a test early, so a
// created surface is still released.
class DDUtilsTest : public testing::Test {
protected:
    void SetUp() override { ResetFailureRegister(); }
    void TearDown() override
    {
        // The record is released before the current port is cleared, so no later test finds a port
        // pointing at this fixture's freed record.
        ReleaseSurfaceInterfaces(record_);
        SetCurrentPort(nullptr);
        ResetFailureRegister();
    }

    // Value-initialised so memory and dc start null, as the release and create checks expect.
    OffscreenSurface record_{};
};

// Global because KeepLogLine is handed over as a plain function pointer with no context; the
// logging test clears it before use.
std::vector<std::string> LogLines;

void KeepLogLine(const char* line)
{
    LogLines.emplace_back(line);
}

TEST_F(DDUtilsTest, CreateFillsTheRecordAndRefusesEmptyRectangles)
{
    ShortRect r;
    // The surface spans 10 rows and 20 columns: its bounds start at zero, while placement keeps
    // the rectangle as given.
    SetShortRect(r, 5, 6, 15, 26);
    ASSERT_TRUE(CreateSurface(r, false, false, record_));
    EXPECT_NE(record_.memory, nullptr);
    EXPECT_EQ(record_.bitsPerPixel, 32);
    EXPECT_EQ(record_.lockCount, 0);
    EXPECT_EQ(record_.bounds.bottom, 10);
    EXPECT_EQ(record_.bounds.right, 20);
    EXPECT_TRUE(EqualShortRects(record_.placement, r));

    ReleaseSurfaceInterfaces(record_);
    // Equal first and third values give zero height, so creation fails and leaves memory null.
    SetShortRect(r, 5, 6, 5, 26);
    EXPECT_FALSE(CreateSurface(r, false, false, record_));
    EXPECT_EQ(record_.memory, nullptr);
}

TEST_F(DDUtilsTest, TwoLocksNeedTwoUnlocks)
{
    ShortRect r;
    SetShortRect(r, 0, 0, 4, 4);
    ASSERT_TRUE(CreateSurface(r, false, false, record_));
    // Locks are counted: the pixels stay mapped until the second unlock brings the count back to
    // zero.
    ASSERT_TRUE(LockDDSurface(record_));
    ASSERT_TRUE(LockDDSurface(record_));
    ASSERT_TRUE(UnlockDDSurface(record_));
    EXPECT_NE(record_.pixels, nullptr);
    ASSERT_TRUE(UnlockDDSurface(record_));
    EXPECT_EQ(record_.pixels, nullptr);
    EXPECT_EQ(record_.locked, 0);
}

TEST_F(DDUtilsTest, PortDeviceContextIsAcquiredOnceAndReleased)
{
    ShortRect r;
    SetShortRect(r, 0, 0, 4, 4);
    ASSERT_TRUE(CreateSurface(r, false, false, record_));
    // With no current port there is nothing to acquire for, so this fails and the port has no
    // context.
    EXPECT_FALSE(AcquirePortDC());
    EXPECT_TRUE(PortHasNoDC());
    EXPECT_EQ(SetCurrentPort(&record_), &record_);
    ASSERT_TRUE(AcquirePortDC());
    PortDC* dc = record_.dc;
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(dc->DrawsPixels());
    // A second acquisition is refused and keeps the first context.
    EXPECT_FALSE(AcquirePortDC());
    EXPECT_EQ(record_.dc, dc);
    // The refused second acquisition leaves failure 49 pending.
    EXPECT_EQ(TakePendingFailure(), 49);
    ReleasePortDC();
    EXPECT_TRUE(PortHasNoDC());
    // A release with nothing held is expected to return quietly.
    ReleasePortDC();
}

// A context lent to the port (the equation pane's) does not block the
// surface's own: drawing that acquires the port gets the surface, and the
// lent context is back once it releases.
TEST_F(DDUtilsTest, ALentContextStepsAsideWhileTheSurfacesOwnIsHeld)
{
    ASSERT_TRUE(CreateSurface(Rect(0, 0, 4, 4), false, false, record_));
    SetCurrentPort(&record_);
    uint32_t elsewhere[16] = {};
    PortDC* lent = PortDC::NewForPixels(elsewhere, 4, 4, 16);
    // Installs a context that is not the surface's own; acquisition must still hand out the
    // surface's context without reporting a failure.
    SetPortDC(lent);
    ASSERT_TRUE(AcquirePortDC());
    EXPECT_EQ(TakePendingFailure(), 0);
    EXPECT_NE(record_.dc, lent);
    EXPECT_TRUE(record_.dc->DrawsPixels());
    EXPECT_FALSE(AcquirePortDC());  // the surface's own is still held once only
    EXPECT_EQ(TakePendingFailure(), 49);
    ReleasePortDC();
    // Releasing the surface's context puts the lent one back.
    EXPECT_EQ(record_.dc, lent);
    // Detaching the lent context does not free it; the test still owns it and deletes it below.
    ClearPortDC();
    EXPECT_TRUE(PortHasNoDC());
    delete lent;
}

TEST_F(DDUtilsTest, ReleasingASurfaceWithItsContextClearsTheRecord)
{
    ShortRect r;
    SetShortRect(r, 0, 0, 4, 4);
    ASSERT_TRUE(CreateSurface(r, false, false, record_));
    ASSERT_TRUE(AcquireSurfaceDC(record_));
    ASSERT_TRUE(LockDDSurface(record_));
    // Releasing with a context held and a lock outstanding must clear memory, dc and lock count
    // together.
    ReleaseSurfaceInterfaces(record_);
    EXPECT_EQ(record_.memory, nullptr);
    EXPECT_EQ(record_.dc, nullptr);
    EXPECT_EQ(record_.lockCount, 0);
    EXPECT_FALSE(LockDDSurface(record_));
    EXPECT_EQ(TakePendingFailure(), 49);
    // A null object is passed to show the call returns without effect.
    FreeObject(nullptr);
}

TEST_F(DDUtilsTest, ALostSurfaceIsRestoredByTheNextLockOrContext)
{
    ASSERT_TRUE(CreateSurface(Rect(0, 0, 3, 5), false, false, record_));
    record_.memory[7] = 0x123456;
    // Losing an unlocked surface frees its memory, yet the record still counts as usable, since
    // the next lock can rebuild it.
    MarkSurfaceLost(record_);
    EXPECT_EQ(record_.memory, nullptr);
    EXPECT_TRUE(IsSurfaceUsable(&record_));
    // The lock restores it: same size, contents gone, no failure reported.
    ASSERT_TRUE(LockDDSurface(record_));
    EXPECT_EQ(record_.lost, 0);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(record_.pixels)[7], 0u);
    // Five pixels of 4 bytes each give 20 bytes a row, the same size as before the loss.
    EXPECT_EQ(record_.rowBytes, 20);
    EXPECT_FALSE(IsFailurePending());

    // Lost while locked: the holder keeps writing into memory that stays;
    // the next lock restores it as zeroed pixels.
    record_.memory[7] = 0x654321;
    // While locked the memory is kept, so the holder's pointer stays valid until the unlock.
    MarkSurfaceLost(record_);
    ASSERT_NE(record_.memory, nullptr);
    ASSERT_TRUE(UnlockDDSurface(record_));
    // Acquiring a context restores a lost surface just as a lock does.
    ASSERT_TRUE(AcquireSurfaceDC(record_));
    EXPECT_EQ(record_.lost, 0);
    EXPECT_EQ(record_.memory[7], 0u);
    ReleaseSurfaceDC(record_);
    EXPECT_FALSE(IsFailurePending());
}

TEST_F(DDUtilsTest, ALostSurfaceStaysLostDuringADisplayChangeWithoutAReport)
{
    ASSERT_TRUE(CreateSurface(Rect(0, 0, 3, 5), false, false, record_));
    MarkSurfaceLost(record_);
    // During a display change a lost surface is not restored: the lock fails without a report and
    // without counting a lock, and once the flag is cleared the next lock succeeds.
    DisplayChangeInProgress = 1;
    EXPECT_FALSE(LockDDSurface(record_));
    DisplayChangeInProgress = 0;
    EXPECT_FALSE(IsFailurePending());
    EXPECT_EQ(record_.lockCount, 0);
    EXPECT_TRUE(LockDDSurface(record_));
    EXPECT_TRUE(UnlockDDSurface(record_));
}

TEST_F(DDUtilsTest, FailuresAreLoggedByNameWithTheirPlace)
{
    // Routes log lines into LogLines so their text can be compared.
    SetDXLogWriter(KeepLogLine);
    LogLines.clear();
    EXPECT_STREQ(DXErrorName(static_cast<int32_t>(0x887601C2)), "DDERR_SURFACELOST");
    EXPECT_STREQ(DXErrorName(static_cast<int32_t>(0x80004005)), "DDERR_GENERIC");
    EXPECT_STREQ(DXErrorName(static_cast<int32_t>(0x887602BC)), "D3DERR_BADMAJORVERSION");
    EXPECT_STREQ(DXErrorName(static_cast<int32_t>(0x88760306)), "D3DERR_VIEWPORTHASNODEVICE");
    EXPECT_STREQ(DXErrorName(0), "Unknown Error Code");
    // A zero result is neither a failure nor logged.
    EXPECT_FALSE(CheckDXResult(0, "a.cpp", 1));
    EXPECT_TRUE(LogLines.empty());
    // A positive non-zero result is logged under its number but does not count as a failure, while
    // a negative HRESULT such as DDERR_WRONGMODE does.
    EXPECT_FALSE(CheckDXResult(1, "a.cpp", 2));
    EXPECT_TRUE(CheckDXResult(DDERR_WRONGMODE, "b.cpp", 3));
    ASSERT_EQ(LogLines.size(), 2u);
    // Format: code in lower-case hex without padding, its name, then the file and line, ending in
    // CR LF.
    EXPECT_EQ(LogLines[0], "DirectX error 0x1: Unknown Error Code (file=a.cpp, line=2)\r\n");
    EXPECT_EQ(LogLines[1], "DirectX error 0x8876024b: DDERR_WRONGMODE (file=b.cpp, line=3)\r\n");

    // An unlock without a lock is logged and reported.
    ASSERT_TRUE(CreateSurface(Rect(0, 0, 2, 2), false, false, record_));
    EXPECT_FALSE(UnlockDDSurface(record_));
    EXPECT_EQ(TakePendingFailure(), 49);
    ASSERT_EQ(LogLines.size(), 3u);
    EXPECT_NE(LogLines[2].find("DDERR_NOTLOCKED (file="), std::string::npos);
    // The writer is reset so later tests no longer write into LogLines.
    SetDXLogWriter(nullptr);
}

// A 4 x 5 buffer whose pixel (row, column) holds 10 x row + column.
struct Buffer {
    // Five rows of four 32-bit pixels, so each row is 16 bytes.
    uint32_t p[5][4];
    Buffer()
    {
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j)
                p[i][j] = 10 * i + j;
    }
    // Fields in the order base, row bytes, width, height.
    PixelBuffer View() { return {reinterpret_cast<uint8_t*>(p), 16, 4, 5}; }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(p); }
};

TEST(PixelCopies, RowsLandWhereTheyShouldAndNeverOutsideTheDestination)
{
    {   // bottomUp: the first row of the rectangle goes to y + height - 1.
        Buffer src, dst;
        // The 2 x 2 part at rows 1-2, columns 1-2 goes to column 2; bottom-up, source row 1 (11,
        // 12) lands on row 0 + 2 - 1 = 1 and row 2 (21) on row 0.
        CopyRectRows(src.Bytes(), 16, Rect(1, 1, 3, 3), dst.View(), 2, 0, true);
        EXPECT_EQ(dst.p[1][2], 11u);
        EXPECT_EQ(dst.p[1][3], 12u);
        EXPECT_EQ(dst.p[0][2], 21u);
        EXPECT_EQ(dst.p[2][2], 22u);  // untouched
    }
    {   // Off every edge: only the part inside is written.
        Buffer src, dst;
        // Placed at column 2, row 3, only a 2 x 2 corner fits: source (0,0) lands at row 3, column
        // 2 and source (1,1), value 11, at row 4, column 3.
        CopyRectRows(src.Bytes(), 16, Rect(0, 0, 5, 4), dst.View(), 2, 3, false);
        EXPECT_EQ(dst.p[3][2], 0u);
        EXPECT_EQ(dst.p[4][3], 11u);
        EXPECT_EQ(dst.p[2][2], 22u);
        // At column -3, row -4, destination (0,0) takes source row 4, column 3, which is 43;
        // source column 4 does not exist, so (0,1) keeps its 1.
        CopyRectRows(src.Bytes(), 16, Rect(0, 0, 5, 4), dst.View(), -3, -4, false);
        EXPECT_EQ(dst.p[0][0], 43u);
        EXPECT_EQ(dst.p[0][1], 1u);
        // Placed far past the buffer, nothing is written.
        CopyRectRows(src.Bytes(), 16, Rect(0, 0, 5, 4), dst.View(), 30000, 30000, true);
    }
    {   // Odd and even heights flip about their middle.
        Buffer b;
        // With five rows, row 0 swaps with row 4 and row 1 with row 3, while row 2 stays put.
        FlipRowsInPlace(b.View(), Rect(0, 0, 5, 4));
        EXPECT_EQ(b.p[0][1], 41u);
        EXPECT_EQ(b.p[2][1], 21u);
        EXPECT_EQ(b.p[4][1], 1u);
        // Only column 1 of rows 1-2 swaps (31 and 21); column 0 keeps the 30 the first flip left
        // there.
        FlipRowsInPlace(b.View(), Rect(1, 1, 3, 2));
        EXPECT_EQ(b.p[1][1], 21u);
        EXPECT_EQ(b.p[2][1], 31u);
        EXPECT_EQ(b.p[1][0], 30u);
        // Clipped to the whole buffer, this undoes the first flip, so row 4 holds 40 again.
        FlipRowsInPlace(b.View(), Rect(-10, -10, 100, 100));  // clipped to the buffer
        EXPECT_EQ(b.p[4][0], 40u);
    }
    {
        Buffer b;
        // Clipped to rows 3-4 and columns 2-3; row 2 and column 1 keep their values.
        FillRect32(b.View(), Rect(3, 2, 9, 9), 7);
        EXPECT_EQ(b.p[3][2], 7u);
        EXPECT_EQ(b.p[4][3], 7u);
        EXPECT_EQ(b.p[3][1], 31u);
        EXPECT_EQ(b.p[2][2], 22u);
    }
}

// Every pixel inside the clipped rectangle takes the value, every other one
// (the padding past each row's width too) keeps its own.
TEST(PixelCopies, AFillCoversItsRectangleAndNothingElse)
{
    // A 16-pixel stride over a 13-pixel width leaves three padding pixels a row, which must never
    // change.
    constexpr int kWidth = 13, kHeight = 7, kStride = 16;
    struct Case {
        ShortRect r;
        uint32_t pixel;
    };
    const Case cases[] = {
        {Rect(2, 3, 5, 11), 0xFFFFFFFFu},      // inside, white
        {Rect(0, 0, kHeight, kWidth), 0u},     // the whole buffer
        {Rect(-4, -9, 3, 40), 0x12345678u},    // clipped on three sides
        {Rect(6, 12, 30, 30), 0x80FF0001u},    // one pixel in the corner
        {Rect(3, 5, 4, 6), 0xDEADBEEFu},       // a single pixel
        {Rect(4, 2, 4, 9), 0xFFFFFFFFu},       // no rows
        {Rect(20, 20, 30, 30), 0xFFFFFFFFu},   // outside
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> p(kStride * kHeight);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<uint32_t>(i) * 2654435761u;
        const std::vector<uint32_t> before = p;
        FillRect32({reinterpret_cast<uint8_t*>(p.data()), 4 * kStride, kWidth, kHeight}, c.r, c.pixel);
        for (int row = 0; row < kHeight; ++row)
            for (int col = 0; col < kStride; ++col) {
                // Columns at or past kWidth are always outside, even when the rectangle reaches
                // beyond them.
                const bool inside = col < kWidth && row >= c.r.top && row < c.r.bottom && col >= c.r.left &&
                                    col < c.r.right;
                const size_t i = static_cast<size_t>(row) * kStride + col;
                EXPECT_EQ(p[i], inside ? c.pixel : before[i])
                    << "rect " << c.r.top << "," << c.r.left << "," << c.r.bottom << "," << c.r.right << " row "
                    << row << " col " << col;
            }
    }
}

TEST_F(DDUtilsTest, SurfaceCopyKeepsTheRows)
{
    OffscreenSurface other{};
    // Three rows of two pixels: memory indices 0 to 5.
    ASSERT_TRUE(CreateSurface(Rect(10, 20, 13, 22), false, false, record_));
    ASSERT_TRUE(CreateSurface(Rect(10, 20, 13, 22), false, false, other));
    for (int i = 0; i < 6; ++i)
        record_.memory[i] = i;
    // The copy locks and unlocks both surfaces itself, leaving both lock counts at zero.
    ASSERT_TRUE(CopySurface(record_, other));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(other.memory[i], uint32_t(i));
    EXPECT_EQ(other.lockCount, 0);
    EXPECT_EQ(record_.lockCount, 0);
    ReleaseSurfaceInterfaces(other);
    // With the destination released the copy fails with failure 49 and must not leave the source
    // locked.
    EXPECT_FALSE(CopySurface(record_, other));
    EXPECT_EQ(record_.lockCount, 0);
    EXPECT_EQ(TakePendingFailure(), 49);
}

}  // namespace
