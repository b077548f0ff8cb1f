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
    // Halves round down: 2.5 half pixels at 1.25 are drawn as 2.
    return std::max(2, static_cast<int32_t>(std::ceil(2 * Ratio - 0.5)));
}
