/*
 * Tests how ViewMapping turns world coordinates into pixels for a 400 x 300 view at 64 pixels per
 * unit. It covers the reciprocal scales and clip limits that Set derives, rounding in the checked
 * and clipped conversions, saturation of the unclipped ones on huge, infinite, NaN or zero-scale
 * input, and which points ContainsWorldPoint counts as inside. Each test builds its mappings
 * fresh, so no state is shared.
 */
#include "graphs2d/ViewMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// 64 pixels per unit with world 0 at (200, 149) of a 400 x 300 view.
ViewMapping DefaultMapping()
{
    ViewMapping m;
    ShortRect r;
    SetShortRect(r, 0, 0, 300, 400);
    // The negative y scale turns rising world y into falling rows: world y = 1 lands on row 149 -
    // 64 = 85.
    m.Set(r, 200, 149, 64, -64, 1);
    return m;
}

TEST(ViewMapping, ReciprocalsAndClipLimitsFollowTheScale)
{
    const ViewMapping m = DefaultMapping();
    EXPECT_EQ(m.unitsPerPixelX, 0.015625);
    EXPECT_EQ(m.unitsPerPixelY, 0.015625);
    // Each clip limit is the world value whose pixel is exactly ±16383; the y limits swap sides
    // because the y scale is negative.
    EXPECT_EQ(m.clipMaxX, (16383 - 200) * 0.015625);
    EXPECT_EQ(m.clipMinX, (-16383 - 200) * 0.015625);
    EXPECT_EQ(m.clipMinY, -((16383 - 149) * 0.015625));
    EXPECT_EQ(m.clipMaxY, -((-16383 - 149) * 0.015625));
    EXPECT_EQ(m.XToPixel(m.clipMaxX), 16383);
    EXPECT_EQ(m.YToPixel(m.clipMinY), 16383);
}

TEST(ViewMapping, WorldToPixelConversions)
{
    const ViewMapping m = DefaultMapping();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double world;
        int32_t x, y;  // XToPixelChecked, YToPixelChecked
    };
    // World 1/128 is half a pixel: x gives 200.5, rounded to 201, and y gives 148.5, rounded to
    // 149, so halves go to the larger pixel.
    const Case cases[] = {
        {0, 200, 149},
        {1, 264, 85},
        {-3.125, 0, 349},
        {1.0 / 128, 201, 149},  // halves round up
        {-1.0 / 128, 200, 150},
        {1e300, 16383, -16383},
        {-1e300, -16383, 16383},
        {inf, 16383, -16383},
        {-inf, -16383, 16383},
        {nan, 32767, 32767},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.XToPixelChecked(c.world), c.x) << c.world;
        EXPECT_EQ(m.YToPixelChecked(c.world), c.y) << c.world;
        // NaN rows are checked only through the checked conversions.
        if (!std::isnan(c.world)) {
            EXPECT_EQ(m.XToPixelClipped(c.world), c.x) << c.world;
            EXPECT_EQ(m.YToPixelClipped(c.world), c.y) << c.world;
        }
    }
}

// Values a document may hold (a zero scale, a picture at 1e308, a NaN)
// reach the unclipped conversions too: they saturate instead of overflowing.
TEST(ViewMapping, UnclippedConversionsSaturate)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ShortRect r;
    SetShortRect(r, 0, 0, 300, 400);
    ViewMapping flat;
    flat.Set(r, 200, 149, 0, 0, 1);
    ViewMapping far;
    // With the origin at ±1e308 pixels even world 0 lies beyond int32, and with a zero scale any
    // finite value maps to the origin.
    far.Set(r, 1e308, -1e308, 64, -64, 1);
    const struct {
        const ViewMapping& m;
        double world;
        int32_t x, y;
    } cases[] = {
        {DefaultMapping(), 1e300, INT32_MAX, INT32_MIN},
        {DefaultMapping(), -1e300, INT32_MIN, INT32_MAX},
        {DefaultMapping(), nan, 32767, 32767},
        {flat, 5, 200, 149},
        {flat, inf, 32767, 32767},
        {far, 0, INT32_MAX, INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.m.XToPixel(c.world), c.x) << c.world;
        EXPECT_EQ(c.m.YToPixel(c.world), c.y) << c.world;
    }
}

TEST(ViewMapping, ContainsWorldPointUsesTheGuardedPixels)
{
    const ViewMapping m = DefaultMapping();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(m.ContainsWorldPoint(0, 0));
    // y = -2.34375 gives row 149 + 150 = 299, the last of 300 rows.
    EXPECT_TRUE(m.ContainsWorldPoint(-3.125, -2.34375));   // the bottom-left pixel
    EXPECT_FALSE(m.ContainsWorldPoint(3.125, 0));           // column 400 is outside
    EXPECT_FALSE(m.ContainsWorldPoint(0, 2.34375));         // row -1
    EXPECT_FALSE(m.ContainsWorldPoint(nan, 0));
    EXPECT_FALSE(m.ContainsWorldPoint(0, nan));
    EXPECT_FALSE(m.ContainsWorldPoint(1e300, 1e300));
}

}  // namespace
