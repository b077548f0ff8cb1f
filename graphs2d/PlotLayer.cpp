#include "graphs2d/PlotLayer.h"

#include "CoreUtilities/GraphJob.h"
#include "drawing/CoverageMask.h"
#include "drawing/DrawingPort.h"
#include "drawing/OffscreenSurface.h"
#include "graphs2d/A2DGraph.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// The layers in being, for StopPlotLayers.
std::mutex& LayersLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<PlotLayer*>& Layers()
{
    static std::vector<PlotLayer*> layers;
    return layers;
}

}  // namespace

PlotLayer::PlotLayer() : jobs(this, 0)
{
    // Nothing under way until a start.
    jobs.Stop();
    std::lock_guard<std::mutex> hold(LayersLock());
    Layers().push_back(this);
}

PlotLayer::~PlotLayer()
{
    {
        std::lock_guard<std::mutex> hold(LayersLock());
        std::erase(Layers(), this);
    }
    Stop();
}

void StopPlotLayers()
{
    std::lock_guard<std::mutex> hold(LayersLock());
    for (PlotLayer* layer : Layers()) {
        if (!layer->IsDone() && !layer->WasStopped())
            layer->Stop();
    }
}

void PlotLayer::Stop()
{
    jobs.Stop();
}

bool PlotLayer::Start(const ShortRect& r, std::vector<A2DGraph*> shown)
{
    Stop();
    started = false;
    width = ShortRectWidth(r);
    height = ShortRectHeight(r);
    ShortRect bounds, inside;
    GetPortBounds(bounds);
    if (width <= 0 || height <= 0 || !IntersectShortRects(r, bounds, inside) || !EqualShortRects(inside, r))
        return false;
    try {
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!LockPortSurface())
        return false;
    const uint8_t* base = GetPortBaseAddress();
    const int32_t rowBytes = GetPortRowBytes();
    for (int32_t y = 0; y < height && base; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * width],
                    base + static_cast<ptrdiff_t>(r.top + y) * rowBytes + static_cast<ptrdiff_t>(r.left) * 4,
                    static_cast<size_t>(width) * 4);
    UnlockPortSurface();
    if (!base)
        return false;
    screen = r;
    plots = std::move(shown);
    started = true;
    jobs.Start();
    return true;
}

void PlotLayer::Place() const
{
    if (!started || !LockPortSurface())
        return;
    if (uint8_t* base = GetPortBaseAddress()) {
        const int32_t rowBytes = GetPortRowBytes();
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(base + static_cast<ptrdiff_t>(screen.top + y) * rowBytes +
                            static_cast<ptrdiff_t>(screen.left) * 4,
                        &pixels[static_cast<size_t>(y) * width], static_cast<size_t>(width) * 4);
    }
    UnlockPortSurface();
}

int32_t PlotLayer::ComputeChunk(int32_t part)
{
    // A strip of columns a part: a function of x reads only the columns
    // that reach its strip.
    const int32_t per = (width + jobs.Parts() - 1) / jobs.Parts();
    const int32_t left = std::min(width, part * per), right = std::min(width, left + per);
    if (left >= right)
        return jobs.FinishPart(part, nullptr);
    // The strip at twice the size, each paper pixel a 2 x 2 block.
    const size_t doubledWidth = 2 * static_cast<size_t>(right - left);
    std::vector<uint32_t> doubled;
    try {
        doubled.resize(doubledWidth * 2 * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        return GraphJobStopped;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* paper = &pixels[static_cast<size_t>(y) * width + left];
        uint32_t* upper = &doubled[doubledWidth * 2 * static_cast<size_t>(y)];
        for (int32_t x = 0; x < right - left; ++x)
            upper[2 * x] = upper[2 * x + 1] = paper[x];
        std::memcpy(upper + doubledWidth, upper, doubledWidth * 4);
    }
    MaskSurface surface;
    surface.base = reinterpret_cast<uint8_t*>(doubled.data());
    surface.rowBytes = static_cast<int32_t>(doubledWidth * 4);
    SetShortRect(surface.bounds, 0, 2 * left, 2 * height, 2 * right);
    for (A2DGraph* plot : plots) {
        if (jobs.StopRequested())
            return GraphJobStopped;
        plot->DrawOn(surface);
    }
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* out = &pixels[static_cast<size_t>(y) * width + left];
        const uint32_t* upper = &doubled[doubledWidth * 2 * static_cast<size_t>(y)];
        const uint32_t* lower = upper + doubledWidth;
        for (int32_t x = 0; x < right - left; ++x)
            out[x] = MeanOfFourPixels(upper[2 * x], upper[2 * x + 1], lower[2 * x], lower[2 * x + 1]);
    }
    return jobs.FinishPart(part, nullptr);
}
