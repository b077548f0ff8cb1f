// The picture of a 2D view's many plots, made by the graph workers: the
// view's paper, copied in, is drawn over in strips of columns, a few strips
// a worker, each at twice the resolution and halved at its end (what a halved
// drawing gives, to the bit), every plot over it in the view's order.
// The interface thread only copies the paper in and the picture out. A plot
// that stops (before its buffers or the mapping change, or before it goes)
// stops every layer under way, which then reads as stopped, not done.
// A finished picture is kept with the rows each plot reached in each tile:
// made again over the same paper and mapping, only the tiles' rows that the
// plots added, changed or taken away reach are drawn again, and there only
// the plots that reach them, so that one curve edited among thousands costs
// about what that curve covers.
#pragma once

#include "CoreUtilities/GraphJobTarget.h"
#include "CoreUtilities/ShortRect.h"
#include "graphs2d/PlotJobs.h"
#include "graphs2d/PlotTiles.h"
#include "graphs2d/ViewMapping.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class A2DGraph;
struct MaskSurface;

class PlotLayer : public GraphJobTarget {
public:
    PlotLayer();
    ~PlotLayer() override;

    // Stops the layer under way and starts one over screen, the view's
    // rectangle on the port, whose pixels are its paper; the plots draw on
    // a surface of twice screen's size from (0, 0), by the drawing mapping.
    // False (nothing started) when memory is short or the port cannot be
    // read.
    bool Start(const ShortRect& screen, std::vector<A2DGraph*> plots, const ViewMapping& drawing);
    // Every band is drawn: the picture may be placed.
    bool IsDone() const { return jobs.IsComplete(); }
    // Stopped before it was done (or never started): it must be started
    // again.
    bool WasStopped() const { return jobs.StopRequested() && !jobs.IsComplete(); }
    // Copies the finished picture into the port at the screen rectangle it
    // was started with; it is kept for the next start.
    void Place();
    // Takes the queued bands out and waits for the running ones.
    void Stop();
    // The last start draws only what changed since the picture before.
    bool DrawsChangesOnly() const { return changesOnly; }

    int32_t ComputeChunk(int32_t part) override;
    bool IsComplete() override { return IsDone(); }

private:
    struct Drawn {
        A2DGraph* plot;
        // Its drawing stamp at the start.
        uint64_t stamp;
        // Measured again by this layer: new, changed or still changing.
        bool fresh;
    };
    // Reads the paper in; true when it is the paper of the kept picture.
    bool ReadPaper(const ShortRect& screen, bool& same);
    // What the plots of the kept picture that are gone or changed reached,
    // and which plots are fresh; false when the picture cannot be kept (the
    // plots kept come in another order).
    bool Compare(std::vector<Drawn>& shown, std::vector<TileRows>& reached);
    TileRows* Reach(size_t plot) { return &reach[plot * static_cast<size_t>(tiles)]; }
    static constexpr uint64_t kNotDrawn = UINT64_MAX;
    uint64_t DrawnStamp(size_t i) const;
    // Part i ends; the last wakes the interface thread.
    int32_t Finish(int32_t part);
    // Plot i drawn by a strip: its stamp read first.
    void DrawPlot(size_t i, const MaskSurface& surface, const PlotTiles& tiles);

    PlotJobs jobs;
    ShortRect screen{};
    int32_t width = 0, height = 0, tiles = 0;
    // The paper as read, and the picture over it.
    std::vector<uint32_t> paper, pixels;
    std::vector<Drawn> plots;
    // The stamp each plot was drawn with, as every strip read it just
    // before drawing it (0 when they differ): a plot that was still
    // computing at the start but complete when drawn is kept next time.
    std::unique_ptr<std::atomic<uint64_t>[]> drawnStamps;
    // Plot i's rows in tile t at i * tiles + t.
    std::vector<TileRows> reach;
    // The rows of each tile to draw again, before the fresh plots' own.
    std::vector<TileRows> changed;
    ViewMapping mapping;
    double ratio = 0;
    bool started = false;
    // The picture is whole and placed: the next start may keep it.
    bool kept = false;
    bool changesOnly = false;
};

// Stops every layer under way; any thread.
void StopPlotLayers();
