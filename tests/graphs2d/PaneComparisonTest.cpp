// The true pictures the pane is compared with: a curve's distances are its
// true distances up to the reach, and masks added together keep every pixel
// of each and, at each pixel, the distance of the curve nearest to it, where
// the curves lie apart as well as where they cross.
#include "support/PaneComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pane_comparison {

constexpr int kWidth = 240, kHeight = 160;

// A horizontal line at height h across the pane and beyond its sides.
PixelMask Line(double h)
{
    return TrueCurve(kWidth, kHeight, -20, kWidth + 20, [h](double t) { return PanePoint{t, h}; });
}

TEST(PixelMaskTest, ACurvesDistancesAreItsTrueDistancesUpToTheReach)
{
    const double h = 50.3;
    const PixelMask line = Line(h);
    const float reach = PixelMask::kNearCurve;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The samples lie a quarter pixel apart at most: a distance
            // within a hundredth of the reach may fall either side of it.
            const double truth = y - h;
            if (std::abs(std::abs(truth) - reach) < 0.01)
                continue;
            const float seen = line.SignedDistanceToCurve(x, y);
            if (std::abs(truth) > reach)
                EXPECT_EQ(seen, INFINITY) << x << "," << y;
            else
                EXPECT_NEAR(std::abs(seen), std::abs(truth), 1e-3) << x << "," << y;
        }
}

TEST(PixelMaskTest, AddedMasksKeepEveryPixelAndTheNearestCurve)
{
    // Two lines far apart, one crossing them, one wholly outside the pane,
    // and a region without distances.
    std::vector<PixelMask> parts = {Line(20.6), Line(130.2),
                                    TrueCurve(kWidth, kHeight, -20, kHeight + 20,
                                              [](double t) { return PanePoint{0.5 * t + 60.25, t}; }),
                                    TrueCurve(kWidth, kHeight, 0, 1,
                                              [](double t) { return PanePoint{400 + t, 400 + t}; })};
    PixelMask region(kWidth, kHeight);
    for (int y = 70; y < 90; ++y)
        for (int x = 150; x < 200; ++x)
            region.Set(x, y);
    parts.push_back(region);
    PixelMask sum(kWidth, kHeight);
    for (const PixelMask& part : parts)
        sum.Add(part);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            bool on = false;
            float nearest = INFINITY;
            for (const PixelMask& part : parts) {
                on = on || part.At(x, y);
                if (part.DistanceToCurve(x, y) < std::abs(nearest))
                    nearest = part.SignedDistanceToCurve(x, y);
            }
            EXPECT_EQ(sum.At(x, y), on) << x << "," << y;
            EXPECT_EQ(sum.SignedDistanceToCurve(x, y), nearest) << x << "," << y;
        }
    EXPECT_GT(sum.Count(), 3 * kWidth);
}

}  // namespace pane_comparison
