#include "graphs2d/PanePixels.h"

#include <algorithm>
#include <cmath>

namespace {

double Ratio = 1;

}  // namespace

void SetPanePixelRatio(double ratio)
{
    Ratio = std::isfinite(ratio) && ratio >= 1 && ratio <= 8 ? ratio : 1;
}

double PanePixelRatio()
{
    return Ratio;
}

int32_t PaneDevicePixels(double logical)
{
    return static_cast<int32_t>(std::lround(logical * Ratio));
}

int32_t PaneLineWidth()
{
    return Ratio >= 1.5 ? 2 : 1;
}

int32_t PaneDoubledLineWidth()
{
    return std::max(2, static_cast<int32_t>(std::ceil(2 * Ratio - 1e-9)));
}

RgbColor PaneCurveInk(RgbColor c, int32_t factor, int32_t pen)
{
    const double share = factor == 2 && pen > 0 ? 2 * Ratio / pen : 1;
    if (share >= 1)
        return c;
    RgbColor ink = 0;
    for (const int shift : {16, 8, 0}) {
        const long channel = (c >> shift) & 0xFF;
        ink |= static_cast<RgbColor>(255 - std::lround(share * static_cast<double>(255 - channel))) << shift;
    }
    return ink;
}
