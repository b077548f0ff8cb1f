/*
 * Checks drawing through the current port onto a PortFixture surface, comparing pixels with
 * expected pictures, formulas or QPainter's own strokes: thin and wide lines, dots, painting,
 * framing and inverting rectangles, XOR mode, dotted pens, colours and the port saver. A derived
 * fixture adds an equation view to test clip savers, the typesetting context scope and bitmap
 * resources. Pen size and XOR mode are globals, so each test starts from a 1-pixel copy pen, and
 * the equation view and printer context are detached after each test so no later test finds stale
 * ones. HsvToRgb is tested on its own.
 */
#include "drawing/DrawingPort.h"

#include "drawing/ClipRegionSaver.h"
#include "drawing/DDUtils.h"
#include "drawing/TypesetDCScope.h"
#include "editor/COndrelView.h"
#include "editor/EquationViewServices.h"
#include "platform/BitmapResource.h"
#include "platform/MessageBox.h"
#include "platform/PortDC.h"
#include "support/PortFixture.h"
#include "support/TestApp.h"
#include "support/TestRect.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using Rows = std::vector<std::string>;

constexpr uint32_t kRed = 0xFF0000;

// Shares PortFixture's surface builders and pixel readers; adds the resets the drawing globals
// need.
class DrawingPortTest : public PortFixture {
protected:
    void SetUp() override
    {
        // Earlier tests leave wider pens or XOR mode behind; every picture below assumes a 1-pixel
        // copy pen.
        PortPenSize = 1;
        PortXorMode = 0;
    }
    void TearDown() override
    {
        // Cleared before the fixture tears the port down, so clip savers and typeset scopes in
        // later tests find no view or printer.
        SetEquationView(nullptr);
        SetEquationViewPrinterDC(nullptr);
        PortFixture::TearDown();
    }
};

// Thin lines stop one short of their end, whichever way they run: 5,1 to 1,1 inks columns 5 down
// to 2. From 0,0 to 5,2 the row steps at columns 2 and 4, since (4i + 5) / 10 is 0, 0, 1, 1, 2 for
// i = 0 to 4.
TEST_F(DrawingPortTest, ThinLinesLeaveTheirEndPixelOut)
{
    struct Case {
        int h0, v0, h1, v1;
        bool includingEnd;
        Rows rows;
    } cases[] = {
        {1, 1, 5, 1, false, {"......", ".xxxx.", "......", "......"}},
        {5, 1, 1, 1, false, {"......", "..xxxx", "......", "......"}},
        {1, 1, 5, 1, true, {"......", ".xxxxx", "......", "......"}},
        {2, 0, 2, 3, false, {"..x...", "..x...", "..x...", "......"}},
        {0, 0, 3, 3, false, {"x.....", ".x....", "..x...", "......"}},
        {0, 0, 3, 3, true, {"x.....", ".x....", "..x...", "...x.."}},
        {4, 3, 4, 3, true, {"......", "......", "......", "....x."}},
        {0, 0, 5, 2, false, {"xx....", "..xx..", "....x.", "......"}},
    };
    for (const Case& c : cases) {
        MakePort(6, 4);
        PortSetForeColor(kRed);
        PortMoveTo(c.h0, c.v0);
        if (c.includingEnd)
            PortLineToIncludingEnd(c.h1, c.v1);
        else
            PortLineTo(c.h1, c.v1);
        EXPECT_EQ(Picture(kRed), c.rows) << c.h0 << ',' << c.v0 << " to " << c.h1 << ',' << c.v1;
    }
}

TEST_F(DrawingPortTest, ADotIsOnePixelAndMovesThePen)
{
    MakePort(5, 4);
    PortSetForeColor(kRed);
    // A dot inks one pixel and leaves the pen one pixel down and right of it; PortMove then moves
    // relatively back to the origin.
    PortDrawDot(3, 2);
    EXPECT_EQ(Picture(kRed), (Rows{".....", ".....", "...x.", "....."}));
    POINT at = GetPortDC()->CurrentPosition();
    EXPECT_EQ(at.x, 4);
    EXPECT_EQ(at.y, 3);
    PortMove(-4, -3);
    at = GetPortDC()->CurrentPosition();
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
}

TEST_F(DrawingPortTest, PaintRectCoversExactlyItsRectangle)
{
    MakePort(8, 5);
    // Window-text outline around the highlight fill.
    PortSetHighlightFill();
    // Rows 1-3, columns 1-5: a one-pixel black outline around an interior of 0x00EFEF.
    PortPaintRect(Rect(1, 1, 4, 6));
    EXPECT_EQ(Picture(0x000000), (Rows{"........", ".xxxxx..", ".x???x..", ".xxxxx..", "........"}));
    EXPECT_EQ(Colour(2, 2), 0x00EFEFu);

    PortSetForeColor(kRed);
    // The right edge is exclusive: column 6 is painted, column 7 stays white.
    PortPaintRect(Rect(0, 6, 5, 7));
    EXPECT_EQ(Colour(6, 4), kRed);
    EXPECT_EQ(Colour(7, 4), 0xFFFFFFu);
}

TEST_F(DrawingPortTest, FrameRectPaintsFourStripsOfThePenSize)
{
    struct Case {
        int pen;
        ShortRect r;
        Rows rows;
    } cases[] = {
        {1, Rect(1, 1, 5, 6), {"........", ".xxxxx..", ".x...x..", ".x...x..", ".xxxxx..", "........", "........"}},
        {2, Rect(0, 0, 6, 6), {"xxxxxx..", "xxxxxx..", "xx..xx..", "xx..xx..", "xxxxxx..", "xxxxxx..", "........"}},
        // Two rows and a pen of 1 leave no room between the strips: nothing.
        {1, Rect(1, 1, 3, 6), {"........", "........", "........", "........", "........", "........", "........"}},
        // A pen wider than the rectangle stays inside it; the strips thin to
        // the room between them.
        {3, Rect(0, 2, 7, 4), {"..xx....", "..xx....", "........", "........", "........", "........", "..xx...."}},
    };
    for (const Case& c : cases) {
        MakePort(8, 7);
        PortSetForeColor(kRed);
        PortSetPenSize(c.pen);
        // Each case checks every pixel, so strips overlapping at the corners or painting past the
        // rectangle would show.
        PortFrameRect(c.r);
        EXPECT_EQ(Picture(kRed), c.rows) << "pen " << c.pen;
    }
}

TEST_F(DrawingPortTest, ThickPenOnAThinRectangleNeverPaintsOutsideIt)
{
    // Every pen from 1 to 6 against every size up to 7 x 7, empty rectangles included; only pixels
    // outside the rectangle are checked.
    for (int pen = 1; pen <= 6; ++pen)
        for (int height = 0; height <= 7; ++height)
            for (int width = 0; width <= 7; ++width) {
                MakePort(16, 16);
                PortSetForeColor(kRed);
                PortSetPenSize(pen);
                ShortRect r = Rect(4, 4, 4 + height, 4 + width);
                PortFrameRect(r);
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x)
                        if (!PointInShortRect(ShortPoint{static_cast<int16_t>(y), static_cast<int16_t>(x)}, r)) {
                            ASSERT_EQ(Colour(x, y), 0xFFFFFFu) << pen << ' ' << height << ' ' << width;
                        }
            }
}

TEST_F(DrawingPortTest, XorFrameAndInvertTwiceRestoreTheImage)
{
    MakePort(9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            At(x, y) = static_cast<uint32_t>(x * 0x1F0307 + y * 0x030B1D) & 0xFFFFFF;
    std::vector<uint32_t> before(surface_->memory, surface_->memory + 81);
    PortSetForeColor(0x00FF00);
    PortSetPenSize(2);
    PortSetPenModeXor();
    PortFrameRect(Rect(1, 1, 8, 8));
    // Colour takes x then y, while before is indexed y * 9 + x. The 2-pixel frame XORs green into
    // (1,1); (4,4) lies in the hole and is unchanged.
    EXPECT_EQ(Colour(1, 1), (before[10] ^ 0x00FF00) & 0xFFFFFF);
    EXPECT_EQ(Colour(4, 4), before[40] & 0xFFFFFF);
    // A second identical XOR frame cancels the first.
    PortFrameRect(Rect(1, 1, 8, 8));
    // Rows 2-5, columns 3-6: (3,2) is inverted, (7,2) lies outside.
    PortInvertRect(Rect(2, 3, 6, 7));
    EXPECT_EQ(Colour(3, 2), ~before[21] & 0xFFFFFF);
    EXPECT_EQ(Colour(7, 2), before[25] & 0xFFFFFF);
    PortInvertRect(Rect(2, 3, 6, 7));
    for (int i = 0; i < 81; ++i)
        ASSERT_EQ(surface_->memory[i] & 0xFFFFFF, before[i] & 0xFFFFFF) << i;
    // Restores copy mode and the 1-pixel pen in one call.
    PortPenNormal();
    EXPECT_EQ(PortXorMode, 0);
    EXPECT_EQ(PortPenSize, 1);
}

TEST_F(DrawingPortTest, PenSizeFourHasSquareCapsAndThreeRoundOnes)
{
    MakePort(32, 20);
    PortSetPenSize(4);
    PortSetForeColor(kRed);
    PortMoveTo(10, 10);
    PortLineTo(20, 10);
    // Size 4 takes a geometric pen with square caps, reaching half the width past each end:
    // columns 10 - 2 to 20 + 2 exclusive, and rows 8 to 11.
    EXPECT_EQ(GetPortDC()->Pen().geometric, true);
    // Two pixels past each end and across: columns 8-21, rows 8-11.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(Colour(x, y) == kRed, x >= 8 && x <= 21 && y >= 8 && y <= 11) << x << ',' << y;

    Fill(0xFFFFFF);
    PortSetPenSize(3);
    PortSetForeColor(kRed);
    // Size 3 takes a non-geometric pen, whose round caps leave the corners at (8,9) and (21,11)
    // unpainted.
    EXPECT_EQ(GetPortDC()->Pen().geometric, false);
    PortMoveTo(10, 10);
    PortLineTo(20, 10);
    EXPECT_EQ(Colour(15, 10), kRed);
    EXPECT_NE(Colour(8, 9), kRed);
    EXPECT_NE(Colour(21, 11), kRed);
}

// Every wide segment short enough to be stamped, at every width a stamp
// serves and one past it, with both cap styles: the port paints exactly the
// pixels the painter strokes for the same line. Round caps are also started
// near a corner, where the image cuts the shape; square caps are not, since
// there the painter's own line clipping gains or loses an edge pixel.
TEST_F(DrawingPortTest, ShortWideSegmentsPaintWhatThePainterStrokes)
{
    constexpr int kSide = 40;
    std::vector<uint32_t> port(kSide * kSide), painted(kSide * kSide);
    std::unique_ptr<PortDC> dc(PortDC::NewForPixels(port.data(), kSide, kSide, kSide * 4));
    // Drawn with antialiasing off onto a second buffer, as the reference for the port's own
    // stroke.
    QImage reference(reinterpret_cast<uchar*>(painted.data()), kSide, kSide, kSide * 4, QImage::Format_RGB32);
    for (bool geometric : {false, true}) {
        for (int width = 2; width <= 9; ++width) {
            // The port's pen colour takes blue-green-red order, so this is the same red the QPen
            // uses.
            dc->SelectPen(PortPen{PenStyle::Solid, width, 0x0000FF, geometric});  // red, as blue-green-red
            QPen pen(QColor(0xFF, 0, 0), width, Qt::SolidLine, geometric ? Qt::SquareCap : Qt::RoundCap,
                     geometric ? Qt::BevelJoin : Qt::RoundJoin);
            for (int dx = -9; dx <= 9; ++dx) {
                for (int dy = -9; dy <= 9; ++dy) {
                    for (QPoint start : {QPoint(2, 3), QPoint(20, 19)}) {
                        if (geometric && start.x() < 10)
                            continue;
                        std::fill(port.begin(), port.end(), 0xFFFFFFFFu);
                        std::fill(painted.begin(), painted.end(), 0xFFFFFFFFu);
                        dc->MoveTo(start.x(), start.y());
                        dc->LineTo(start.x() + dx, start.y() + dy);
                        {
                            QPainter painter(&reference);
                            painter.setRenderHint(QPainter::Antialiasing, false);
                            painter.setPen(pen);
                            painter.drawLine(QLineF(start, start + QPoint(dx, dy)));
                        }
                        // Only the low 24 bits are compared, since the RGB32 QImage keeps its top
                        // byte at 0xFF.
                        for (int i = 0; i < kSide * kSide; ++i)
                            ASSERT_EQ(port[i] & 0xFFFFFF, painted[i] & 0xFFFFFF)
                                << "pixel " << i % kSide << ',' << i / kSide << " of width " << width
                                << (geometric ? " square" : " round") << " from " << start.x() << ','
                                << start.y() << " by " << dx << ',' << dy;
                    }
                }
            }
        }
    }
}

TEST_F(DrawingPortTest, HugeLinesAreCutToTheImageBeforeStepping)
{
    MakePort(40, 30);
    PortSetForeColor(kRed);
    // Coordinates this far out must be cut to the image before the line is stepped, as INT_MIN to
    // INT_MAX is too.
    constexpr int kFar = 1000000000;
    struct Case {
        int h0, v0, h1, v1;
        int penSize;
        std::function<bool(int x, int y)> drawn;
    } cases[] = {
        {-kFar, 5, kFar, 5, 1, [](int, int y) { return y == 5; }},
        {3, kFar, 3, -kFar, 1, [](int x, int) { return x == 3; }},
        {-kFar, -kFar, kFar, kFar, 1, [](int x, int y) { return x == y; }},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1, [](int x, int y) { return x == y; }},
        // Rises one row over 10^8 columns: flat over the image.
        {0, 0, kFar, 10, 1, [](int, int y) { return y == 0; }},
        {-kFar, -5, kFar, -5, 1, [](int, int) { return false; }},
        {-kFar, 20, kFar, 20, 4, [](int, int y) { return y >= 18 && y <= 21; }},
    };
    for (const Case& c : cases) {
        Fill(0xFFFFFF);
        PortSetPenSize(c.penSize);
        PortSetForeColor(kRed);
        PortMoveTo(c.h0, c.v0);
        PortLineTo(c.h1, c.v1);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(Colour(x, y) == kRed, c.drawn(x, y))
                    << x << ',' << y << " of " << c.h0 << ',' << c.v0 << " to " << c.h1 << ',' << c.v1;
    }
}

// Every slope, with ends inside the image and far outside it: each step's
// minor coordinate is (2 i minor + major) / (2 major) from the start,
// rounded half away from it, computed here for each step on its own.
TEST_F(DrawingPortTest, ThinLinesOfEverySlopeStepAsTheirFormulaSays)
{
    constexpr int kWidth = 40, kHeight = 30;
    MakePort(kWidth, kHeight);
    uint64_t seed = 12345;
    // A fixed-seed 64-bit linear congruential generator, drawing on its upper bits, keeps the 3000
    // lines the same from run to run.
    auto next = [&seed](int low, int high) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return low + static_cast<int>((seed >> 33) % static_cast<uint64_t>(high - low + 1));
    };
    for (int line = 0; line < 3000; ++line) {
        // The first half keep their ends near the image; the second reach far outside it to test
        // cutting.
        const int reach = line < 1500 ? 45 : 400;
        const int x0 = next(-reach, kWidth + reach), y0 = next(-reach, kHeight + reach);
        const int x1 = next(-reach, kWidth + reach), y1 = next(-reach, kHeight + reach);
        Fill(0xFFFFFF);
        PortSetForeColor(kRed);
        PortMoveTo(x0, y0);
        PortLineTo(x1, y1);
        std::vector<bool> expected(kWidth * kHeight);
        const int64_t dx = std::abs(int64_t{x1} - x0), dy = std::abs(int64_t{y1} - y0);
        const int64_t steps = std::max(dx, dy);
        for (int64_t i = 0; i < steps; ++i) {
            const auto minorStep = [i](int64_t minor, int64_t major) {
                // From 0,0 to 5,2 at i = 2: (2 x 2 x 2 + 5) / 10 = 13 / 10 = 1.
                return static_cast<int64_t>((2 * static_cast<__int128>(i) * minor + major) / (2 * major));
            };
            // X is the major axis when dx equals dy.
            const int64_t ax = dx >= dy ? i : minorStep(dx, dy), ay = dx >= dy ? minorStep(dy, dx) : i;
            // The step is sized on magnitudes and signed afterwards, so lines drawn either way
            // round alike.
            const int64_t x = x0 + (x1 < x0 ? -ax : ax), y = y0 + (y1 < y0 ? -ay : ay);
            // i stops before steps, so the end pixel is never expected, and pixels off the image
            // are dropped.
            if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
                expected[static_cast<size_t>(y * kWidth + x)] = true;
        }
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(Colour(x, y) == kRed, expected[static_cast<size_t>(y * kWidth + x)])
                    << x << ',' << y << " of " << x0 << ',' << y0 << " to " << x1 << ',' << y1;
    }
}

TEST_F(DrawingPortTest, DottedPenRunsThreeOnThreeOffWithTheBackgroundInTheGaps)
{
    MakePort(14, 2);
    PortSetForeColor(kRed);
    PortSetThinDottedPen();
    // With an opaque text background, the gaps of row 0 take this back colour; after
    // PortSetTransparentTextBack the gaps of row 1 stay white.
    PortSetBackColor(0x0000FF);
    PortMoveTo(0, 0);
    PortLineTo(13, 0);
    PortSetTransparentTextBack();
    PortMoveTo(0, 1);
    PortLineTo(13, 1);
    EXPECT_EQ(Picture(kRed), (Rows{"xxx???xxx???x.", "xxx...xxx...x."}));
    EXPECT_EQ(Colour(3, 0), 0x0000FFu);
}

TEST_F(DrawingPortTest, ColoursAndEraseUseTheSystemColours)
{
    MakePort(4, 3, 0x123456);
    // Red and blue bytes swap: 0x123456 becomes 0x563412.
    EXPECT_EQ(RgbToColorRef(0x123456), 0x563412u);
    PortSetForeColor(0x00AA00);
    EXPECT_EQ(PortForeColor, 0x00AA00u);
    PortSetDefaultColors();
    EXPECT_EQ(PortForeColor, 0u);
    EXPECT_EQ(GetPortDC()->Brush(), 0u);
    // Erase fills Rect(0,0,2,2) with white over the 0x123456 fill; column 2 keeps the fill.
    PortEraseRect(Rect(0, 0, 2, 2));
    EXPECT_EQ(Colour(1, 1), 0xFFFFFFu);
    EXPECT_EQ(Colour(2, 1), 0x123456u);
    PortSetBaselineTextAlign();
    // Baseline alignment also moves the current position with the text.
    EXPECT_EQ(GetPortDC()->TextAlign(), kTextAlignBaseline | kTextAlignUpdatePosition);
}

TEST_F(DrawingPortTest, DrawingWithoutADeviceContextDoesNothing)
{
    MakePort(4, 4);
    // With the context gone every call below draws nothing, though the colour setter still records
    // its value.
    ReleasePortDC();
    PortSetForeColor(kRed);
    PortMoveTo(0, 0);
    PortLineTo(3, 3);
    PortPaintRect(Rect(0, 0, 4, 4));
    PortFrameRect(Rect(0, 0, 4, 4));
    PortInvertRect(Rect(0, 0, 4, 4));
    ClipPortToRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(Picture(kRed), (Rows{"....", "....", "....", "...."}));
    EXPECT_EQ(PortForeColor, kRed);
}

// Hue is in turns: 1.25 and -0.75 wrap to 0.25. For 0.75, 0.5, 0.8 the sector is 4 with fraction
// 0.5, giving 0.8 x 0.5 = 0.4 and 0.8 x 0.75 = 0.6 for red 0.6, green 0.4, blue 0.8.
TEST(HsvToRgb, SectorsFractionsAndGrey)
{
    struct Case {
        double h, s, v, r, g, b;
    } cases[] = {
        {0.25, 1, 1, 0.5, 1, 0},    {1.25, 1, 1, 0.5, 1, 0},   {-0.75, 1, 1, 0.5, 1, 0},
        {0.7, 0, 0.3, 0.3, 0.3, 0.3}, {0, 1, 1, 1, 0, 0},       {1.0 / 6, 1, 1, 1, 1, 0},
        {2.0 / 6, 1, 1, 0, 1, 0},   {0.5, 1, 1, 0, 1, 1},      {4.0 / 6, 1, 1, 0, 0, 1},
        {5.0 / 6, 1, 1, 1, 0, 1},   {0.75, 0.5, 0.8, 0.6, 0.4, 0.8},
    };
    for (const Case& c : cases) {
        double r, g, b;
        HsvToRgb(c.h, c.s, c.v, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-12) << c.h;
        EXPECT_NEAR(g, c.g, 1e-12) << c.h;
        EXPECT_NEAR(b, c.b, 1e-12) << c.h;
    }
}

TEST_F(DrawingPortTest, PortSaverPutsThePreviousPortBack)
{
    MakePort(2, 2);
    OffscreenSurface* other = MakeSurface(0, 0, 3, 3);
    {
        // Savers nest: each restores the port current when it was made, even when the inner one
        // sets no port.
        PortSaver saver(other);
        EXPECT_EQ(CurrentPort, other);
        {
            PortSaver inner(nullptr);
            EXPECT_EQ(CurrentPort, nullptr);
        }
        EXPECT_EQ(CurrentPort, other);
    }
    EXPECT_EQ(CurrentPort, surface_);
    DisposeOffscreenSurface(other);
}

// Adds the application and a view for the clip and typeset tests; every picture starts from a 6 x
// 6 white port.
class ClipTest : public DrawingPortTest {
protected:
    void SetUp() override
    {
        DrawingPortTest::SetUp();
        TestApp();
        view_ = std::make_unique<COndrelView>(nullptr);
        // The view records itself; each test says when it is there.
        SetEquationView(nullptr);
        MakePort(6, 6);
        PortSetForeColor(kRed);
    }
    void TearDown() override
    {
        DrawingPortTest::TearDown();
        // The view goes after the base teardown has detached it from the equation-view services.
        view_.reset();
    }
    // Paints the whole port red, so the picture shows exactly what the clip lets through.
    void Paint() { PortPaintRect(Rect(0, 0, 6, 6)); }

    std::unique_ptr<COndrelView> view_;
};

TEST_F(ClipTest, ClipPortToRectLimitsDrawing)
{
    // Rows 1-2, columns 2-4.
    ClipPortToRect(Rect(1, 2, 3, 5));
    Paint();
    EXPECT_EQ(Picture(kRed), (Rows{"......", "..xxx.", "..xxx.", "......", "......", "......"}));
}

TEST_F(ClipTest, SaverWithoutAPreviousClipRestoresNoClip)
{
    SetEquationView(view_.get());
    {
        ClipRegionSaver saver(Rect(0, 0, 1, 1));
        Paint();
        EXPECT_EQ(Picture(kRed)[1], "......");
    }
    // Leaving the saver removes the clip again, so the next paint fills every row.
    EXPECT_FALSE(GetPortDC()->GetClipRegion(nullptr));
    Paint();
    EXPECT_EQ(Picture(kRed)[5], "xxxxxx");
}

TEST_F(ClipTest, SaverRestoresThePreviousClip)
{
    SetEquationView(view_.get());
    ClipPortToRect(Rect(0, 0, 2, 6));
    {
        // The saver's rectangle replaces the earlier clip rather than narrowing it: rows 4-5 are
        // painted, although the earlier clip covered only rows 0-1.
        ClipRegionSaver saver(Rect(4, 0, 6, 6));
        Paint();
    }
    EXPECT_EQ(Picture(kRed), (Rows{"......", "......", "......", "......", "xxxxxx", "xxxxxx"}));
    Fill(0xFFFFFF);
    Paint();
    EXPECT_EQ(Picture(kRed), (Rows{"xxxxxx", "xxxxxx", "......", "......", "......", "......"}));
}

TEST_F(ClipTest, SaverIsInertWithoutTheViewAndWhilePrintingUnlessForced)
{
    {
        // No equation view is set, so the saver sets no clip.
        ClipRegionSaver saver(Rect(0, 0, 1, 1));
        EXPECT_FALSE(GetPortDC()->GetClipRegion(nullptr));
    }
    SetEquationView(view_.get());
    std::unique_ptr<PortDC> printer(PortDC::NewForMeasuring());
    // With the view printing, the saver stays inert unless forced by its second argument.
    SetEquationViewPrinterDC(printer.get());
    {
        ClipRegionSaver saver(Rect(0, 0, 1, 1));
        EXPECT_FALSE(GetPortDC()->GetClipRegion(nullptr));
    }
    {
        ClipRegionSaver saver(Rect(0, 0, 1, 1), true);
        EXPECT_TRUE(GetPortDC()->GetClipRegion(nullptr));
    }
    EXPECT_FALSE(GetPortDC()->GetClipRegion(nullptr));
}

TEST_F(ClipTest, TypesetScopeLendsTheViewContextToAPortWithoutOne)
{
    {
        // Without a view the scope lends nothing.
        TypesetDCScope inert(true);
        EXPECT_EQ(TypesetDC, nullptr);
    }
    SetEquationView(view_.get());
    // Releasing the port's context gives the scope a port with none to lend to.
    ReleasePortDC();
    PortDC* before = TypesetDC;
    {
        TypesetDCScope scope(true);
        ASSERT_NE(TypesetDC, nullptr);
        EXPECT_EQ(GetPortDC(), TypesetDC);
        // The lent context measures only: it draws no pixels.
        EXPECT_FALSE(TypesetDC->DrawsPixels());
    }
    EXPECT_EQ(TypesetDC, before);
    EXPECT_EQ(GetPortDC(), nullptr);

    // A port that has its own context keeps it.
    ASSERT_TRUE(AcquirePortDC());
    PortDC* own = GetPortDC();
    std::unique_ptr<PortDC> callers(PortDC::NewForMeasuring());
    {
        // A caller's context becomes the typeset context, while a port that has its own context
        // keeps it.
        TypesetDCScope scope(callers.get(), true);
        EXPECT_EQ(TypesetDC, callers.get());
        EXPECT_EQ(GetPortDC(), own);
    }
    EXPECT_EQ(GetPortDC(), own);
    EXPECT_EQ(TypesetDC, before);
}

TEST_F(ClipTest, BitmapResourcesDrawWithButtonGreysInTheSystemColours)
{
    int boxes = 0;
    // Counts message boxes; any box would make the final count check fail.
    SetMessageBoxHook([&](const std::u16string&, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
        ++boxes;
        return true;
    });
    // Resource 258 is 256 x 128, every other listed one 16 x 16, each held as a 32-bit DIB.
    const int drawn[] = {200, 201, 202, 253, 258, 269, 272, 279, 280, 281, 324, 326, 327, 328, 329};
    for (int id : drawn) {
        SCOPED_TRACE(id);
        BitmapPixels bitmap;
        ASSERT_TRUE(LoadBitmapResource(id, bitmap));
        EXPECT_EQ(bitmap.width, id == 258 ? 256 : 16);
        EXPECT_EQ(bitmap.height, id == 258 ? 128 : 16);
        const DibHeader* dib = LockBitmapResource(id);
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(dib->biWidth, bitmap.width);
        EXPECT_EQ(dib->biBitCount, 32);
    }

    // The swatch picture unscaled, cut to the rectangle at its top-left.
    BitmapPixels swatch;
    ASSERT_TRUE(LoadBitmapResource(253, swatch));
    // Rows 1-4, columns 2-4: pixel (2,1) shows the swatch's first pixel, (4,4) its row 3, column
    // 2, and column 5 stays white.
    DrawBitmapResource(Rect(1, 2, 5, 5), 253, false);
    EXPECT_EQ(Colour(2, 1), swatch.pixels[0]);
    EXPECT_EQ(Colour(4, 4), swatch.pixels[3 * 16 + 2]);
    EXPECT_EQ(Colour(5, 4), 0xFFFFFFu);

    // The face grey of a button picture takes the palette's button colour.
    QPalette original = QApplication::palette();
    QPalette palette = original;
    // The button colour 10, 20, 30 shows up as 0x0A141E; the palette is put back before checking,
    // so a failure cannot leave it changed.
    palette.setColor(QPalette::Button, QColor(10, 20, 30));
    QApplication::setPalette(palette);
    DrawBitmapResource(Rect(0, 0, 6, 6), 201, true);
    QApplication::setPalette(original);
    EXPECT_EQ(Colour(0, 0), 0x0A141Eu);
    SetMessageBoxHook({});
    EXPECT_EQ(boxes, 0);
}

TEST_F(ClipTest, MissingBitmapResourceIsReportedAndDrawsNothing)
{
    int boxes = 0;
    SetMessageBoxHook([&](const std::u16string&, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
        ++boxes;
        return true;
    });
    // An unknown resource id raises exactly one message box and draws nothing.
    DrawBitmapResource(Rect(0, 0, 6, 6), 4242, true);
    SetMessageBoxHook({});
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(Picture(kRed)[0], "......");
}

}  // namespace
