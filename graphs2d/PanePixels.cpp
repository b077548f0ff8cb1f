#include "graphs2d/PanePixels.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Set by the interface thread when the pane is resized or moves to another
// screen, read by the graph workers as they ink their curves.
std::atomic<double> Ratio{1};

}  // namespace

void SetPanePixelRatio(double ratio)
{
    Ratio.store(std::isfinite(ratio) && ratio >= 1 && ratio <= 8 ? ratio : 1, std::memory_order_relaxed);
}

double PanePixelRatio()
{
    return Ratio.load(std::memory_order_relaxed);
}

int32_t PaneDevicePixels(double logical)
{
    return static_cast<int32_t>(std::lround(logical * PanePixelRatio()));
}

int32_t PaneLineWidth()
{
    return PanePixelRatio() >= 1.5 ? 2 : 1;
}

int32_t PaneDoubledLineWidth()
{
    return std::max(2, static_cast<int32_t>(std::ceil(2 * PanePixelRatio() - 1e-9)));
}

RgbColor PaneCurveInk(RgbColor c, int32_t factor, int32_t pen)
{
    return InkShare(c, factor == 2 && pen > 0 ? 2 * PanePixelRatio() / pen : 1);
}

RgbColor InkShare(RgbColor c, double share)
{
    if (share >= 1)
        return c;
    RgbColor ink = 0;
    for (const int shift : {16, 8, 0}) {
        const long channel = (c >> shift) & 0xFF;
        ink |= static_cast<RgbColor>(255 - std::lround(share * static_cast<double>(255 - channel))) << shift;
    }
    return ink;
}
