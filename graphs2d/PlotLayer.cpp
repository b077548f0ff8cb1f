#include "graphs2d/PlotLayer.h"

#include "CoreUtilities/GraphJob.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "drawing/CoverageMask.h"
#include "drawing/DrawingPort.h"
#include "drawing/OffscreenSurface.h"
#include "graphmodel/GraphServices.h"
#include "graphs2d/A2DGraph.h"
#include "graphs2d/PanePixels.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// Strips a processor: where the curves crowd, a strip takes several times
// another's time, and the pool hands the next strip to the first worker
// free.
constexpr int32_t kPartsPerProcessor = 4;
// How many plots ahead of the one drawn a strip asks for the memory of its
// record, and of each stage of its drawing.
constexpr size_t kPrefetchRecord = 8;
constexpr int32_t kPrefetchAhead[3] = {6, 4, 2};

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

PlotLayer::PlotLayer() : jobs(this, kPartsPerProcessor * GetProcessorCount())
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

namespace {

// Two drawing mappings that put every plot on the same pixels.
bool SameMapping(const ViewMapping& a, const ViewMapping& b)
{
    return EqualShortRects(a.rect, b.rect) && a.originX == b.originX && a.originY == b.originY &&
        a.scaleX == b.scaleX && a.scaleY == b.scaleY && a.pixelsPerScreenPixelX == b.pixelsPerScreenPixelX &&
        a.pixelsPerScreenPixelY == b.pixelsPerScreenPixelY && a.lineWidth == b.lineWidth;
}

}  // namespace

bool PlotLayer::Start(const ShortRect& r, std::vector<A2DGraph*> shown, const ViewMapping& drawing)
{
    Stop();
    started = false;
    // The curves' ink follows the pane's pixel ratio as well as the mapping.
    const bool keep =
        kept && EqualShortRects(r, screen) && SameMapping(drawing, mapping) && PanePixelRatio() == ratio;
    kept = false;
    changesOnly = false;
    width = ShortRectWidth(r);
    height = ShortRectHeight(r);
    ShortRect bounds, inside;
    GetPortBounds(bounds);
    if (width <= 0 || height <= 0 || !IntersectShortRects(r, bounds, inside) || !EqualShortRects(inside, r))
        return false;
    bool same = keep;
    if (!ReadPaper(r, same))
        return false;
    screen = r;
    mapping = drawing;
    ratio = PanePixelRatio();
    tiles = (2 * width + kPlotTileColumns - 1) / kPlotTileColumns;
    std::vector<Drawn> now;
    std::vector<TileRows> reached;
    try {
        now.reserve(shown.size());
        for (A2DGraph* plot : shown)
            now.push_back({plot, plot->DrawingStamp(), true});
        changed.assign(static_cast<size_t>(tiles), TileRows{});
        changesOnly = same && Compare(now, reached) &&
            std::count_if(now.begin(), now.end(), [](const Drawn& d) { return d.fresh; }) <= std::ssize(now) / 2;
        if (!changesOnly) {
            for (Drawn& d : now)
                d.fresh = true;
            reached.assign(now.size() * static_cast<size_t>(tiles), TileRows{});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto stamps = std::make_unique<std::atomic<uint64_t>[]>(now.size());
    for (size_t i = 0; i < now.size(); ++i)
        stamps[i] = now[i].fresh ? kNotDrawn : now[i].stamp;
    plots = std::move(now);
    reach = std::move(reached);
    drawnStamps = std::move(stamps);
    started = true;
    jobs.Start();
    return true;
}

bool PlotLayer::ReadPaper(const ShortRect& r, bool& same)
{
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    same = same && paper.size() == size && pixels.size() == size;
    try {
        paper.resize(size);
        pixels.resize(size);
    } catch (const std::bad_alloc&) {
        paper.clear();
        pixels.clear();
        return false;
    }
    if (!LockPortSurface())
        return false;
    const uint8_t* base = GetPortBaseAddress();
    const int32_t rowBytes = GetPortRowBytes();
    for (int32_t y = 0; y < height && base; ++y) {
        const uint8_t* row =
            base + static_cast<ptrdiff_t>(r.top + y) * rowBytes + static_cast<ptrdiff_t>(r.left) * 4;
        uint32_t* into = &paper[static_cast<size_t>(y) * width];
        same = same && std::memcmp(into, row, static_cast<size_t>(width) * 4) == 0;
        std::memcpy(into, row, static_cast<size_t>(width) * 4);
    }
    UnlockPortSurface();
    return base != nullptr;
}

uint64_t PlotLayer::DrawnStamp(size_t i) const
{
    const uint64_t stamp = drawnStamps[i].load(std::memory_order_relaxed);
    return stamp == kNotDrawn ? 0 : stamp;
}

void PlotLayer::DrawPlot(size_t i, const MaskSurface& surface, const PlotTiles& tiles)
{
    const uint64_t stamp = plots[i].plot->DrawingStamp();
    // Every strip draws every plot: the first notes its stamp, and the
    // others only read it, so that they do not take the line of stamps
    // from each other's processors.
    uint64_t seen = drawnStamps[i].load(std::memory_order_relaxed);
    // A failed exchange leaves in seen the stamp another strip noted.
    if (seen == kNotDrawn && drawnStamps[i].compare_exchange_strong(seen, stamp))
        seen = stamp;
    if (seen != stamp)
        drawnStamps[i] = 0;
    plots[i].plot->DrawOn(surface, tiles);
}

bool PlotLayer::Compare(std::vector<Drawn>& now, std::vector<TileRows>& reached)
{
    // The rows a plot drawn before reached are drawn again.
    const auto redrawWhereItWas = [&](size_t j) {
        for (int32_t t = 0; t < tiles; ++t)
            changed[static_cast<size_t>(t)].Add(Reach(j)[t]);
    };
    // The same plots in the same order (an edit among them): the kept rows
    // stay where they are, with no look-up and no copy of every plot's.
    const bool inPlace = plots.size() == now.size() && std::equal(plots.begin(), plots.end(), now.begin(),
                                                                  [](const Drawn& a, const Drawn& b) {
                                                                      return a.plot == b.plot;
                                                                  });
    if (inPlace) {
        for (size_t i = 0; i < now.size(); ++i) {
            now[i].fresh = !now[i].stamp || DrawnStamp(i) != now[i].stamp;
            if (!now[i].fresh)
                continue;
            redrawWhereItWas(i);
            std::fill_n(Reach(i), tiles, TileRows{});
        }
        reached = std::move(reach);
        return true;
    }
    reached.resize(now.size() * static_cast<size_t>(tiles));
    std::unordered_map<const A2DGraph*, size_t> before;
    before.reserve(plots.size());
    for (size_t j = 0; j < plots.size(); ++j) {
        if (DrawnStamp(j))
            before[plots[j].plot] = j;
    }
    std::vector<bool> stays(plots.size(), false);
    bool any = false;
    size_t last = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        const auto found = now[i].stamp ? before.find(now[i].plot) : before.end();
        if (found == before.end() || DrawnStamp(found->second) != now[i].stamp)
            continue;
        const size_t j = found->second;
        // Two kept plots swapped would change what shows where they cross.
        if (any && j <= last)
            return false;
        any = true;
        last = j;
        stays[j] = true;
        now[i].fresh = false;
        std::copy_n(Reach(j), tiles, &reached[i * static_cast<size_t>(tiles)]);
    }
    for (size_t j = 0; j < plots.size(); ++j) {
        if (!stays[j])
            redrawWhereItWas(j);
    }
    return true;
}

void PlotLayer::Place()
{
    if (!started || !IsDone() || !LockPortSurface())
        return;
    if (uint8_t* base = GetPortBaseAddress()) {
        const int32_t rowBytes = GetPortRowBytes();
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(base + static_cast<ptrdiff_t>(screen.top + y) * rowBytes +
                            static_cast<ptrdiff_t>(screen.left) * 4,
                        &pixels[static_cast<size_t>(y) * width], static_cast<size_t>(width) * 4);
        kept = true;
    }
    UnlockPortSurface();
}

int32_t PlotLayer::Finish(int32_t part)
{
    const int32_t done = jobs.FinishPart(part, nullptr);
    // The interface thread places the picture as soon as it is whole.
    if (jobs.IsComplete())
        DocWakeSoon(mapping.doc);
    return done;
}

int32_t PlotLayer::ComputeChunk(int32_t part)
{
    // A strip of whole tiles a part: a function of x reads only the columns
    // that reach its strip, and a tile's rows are noted by one worker.
    const int32_t per = (tiles + jobs.Parts() - 1) / jobs.Parts();
    const int32_t firstTile = std::min(tiles, part * per), endTile = std::min(tiles, firstTile + per);
    const int32_t left = std::min(width, firstTile * kPlotTileColumns / 2);
    const int32_t right = std::min(width, endTile * kPlotTileColumns / 2);
    if (left >= right)
        return Finish(part);
    const size_t doubledWidth = 2 * static_cast<size_t>(right - left);
    MaskSurface surface;
    surface.rowBytes = static_cast<int32_t>(doubledWidth * 4);
    SetShortRect(surface.bounds, 0, 2 * left, 2 * height, 2 * right);
    // The rows of each tile drawn again: every row, or those that the plots
    // gone, changed or new reach, the fresh plots measured first.
    std::vector<TileRows> rows(static_cast<size_t>(tiles)), draw(static_cast<size_t>(tiles));
    for (int32_t t = firstTile; t < endTile; ++t) {
        if (changesOnly)
            rows[t] = changed[t];
        else
            rows[t].Add(0, 2 * height);
    }
    for (size_t i = 0; changesOnly && i < plots.size(); ++i) {
        if (jobs.StopRequested())
            return GraphJobStopped;
        if (!plots[i].fresh)
            continue;
        DrawPlot(i, surface, PlotTiles{nullptr, Reach(i)});
        for (int32_t t = firstTile; t < endTile; ++t)
            rows[t].Add(Reach(i)[t]);
    }
    // Whole pixels of the screen, within the view.
    bool any = false;
    for (int32_t t = firstTile; t < endTile; ++t) {
        if (rows[t].Empty())
            continue;
        const int32_t top = std::max(0, rows[t].top & ~1), bottom = std::min(2 * height, (rows[t].bottom + 1) & ~1);
        rows[t] = TileRows{};
        if (top < bottom)
            rows[t].Add(top, bottom);
        any |= top < bottom;
    }
    if (!any)
        return Finish(part);
    // Calls pixel(x, y) for every screen pixel of the strip in the rows
    // drawn again.
    const auto eachPixel = [&](auto pixel) {
        for (int32_t t = firstTile; t < endTile; ++t) {
            const int32_t from = std::max(left, t * kPlotTileColumns / 2);
            const int32_t to = std::min(right, (t + 1) * kPlotTileColumns / 2);
            for (int32_t y = rows[t].top / 2; y < rows[t].bottom / 2; ++y) {
                for (int32_t x = from; x < to; ++x)
                    pixel(x, y);
            }
        }
    };
    // The strip at twice the size, each paper pixel a 2 x 2 block.
    std::vector<uint32_t> doubled;
    try {
        doubled.resize(doubledWidth * 2 * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        return GraphJobStopped;
    }
    const auto at = [&](int32_t x, int32_t y) {
        return &doubled[doubledWidth * 2 * static_cast<size_t>(y) + 2 * static_cast<size_t>(x - left)];
    };
    eachPixel([&](int32_t x, int32_t y) {
        uint32_t* upper = at(x, y);
        upper[0] = upper[1] = upper[doubledWidth] = upper[doubledWidth + 1] =
            paper[static_cast<size_t>(y) * width + x];
    });
    surface.base = reinterpret_cast<uint8_t*>(doubled.data());
    for (size_t i = 0; i < plots.size(); ++i) {
        if (jobs.StopRequested())
            return GraphJobStopped;
        // A drawing of a plot mostly waits for its memory: the plots a few
        // ahead ask for theirs, stage by stage, the first the plot's record
        // that its stages are read through.
        if (i + kPrefetchRecord < plots.size())
            __builtin_prefetch(plots[i + kPrefetchRecord].plot);
        for (int32_t stage = 0; stage < 3; ++stage) {
            const size_t ahead = i + static_cast<size_t>(kPrefetchAhead[stage]);
            if (ahead < plots.size())
                plots[ahead].plot->PrefetchDrawing(surface, stage);
        }
        if (!changesOnly) {
            DrawPlot(i, surface, PlotTiles{nullptr, Reach(i)});
            continue;
        }
        // Only the tiles the plot reaches, and there only the rows drawn
        // again.
        bool meets = false;
        for (int32_t t = firstTile; t < endTile; ++t) {
            draw[t] = Reach(i)[t].Meets(rows[t]) ? rows[t] : TileRows{};
            meets |= !draw[t].Empty();
        }
        // A fresh plot notes what it draws: it may have grown since it was
        // measured.
        if (meets)
            DrawPlot(i, surface, PlotTiles{draw.data(), plots[i].fresh ? Reach(i) : nullptr});
    }
    eachPixel([&](int32_t x, int32_t y) {
        const uint32_t* upper = at(x, y);
        pixels[static_cast<size_t>(y) * width + x] =
            MeanOfFourPixels(upper[0], upper[1], upper[doubledWidth], upper[doubledWidth + 1]);
    });
    return Finish(part);
}
