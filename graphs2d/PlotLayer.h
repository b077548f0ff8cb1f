// The picture of a 2D view's many plots, made by the graph workers: the
// view's paper, copied in, is drawn over in strips of columns, one strip a
// worker, each at twice the resolution and halved at its end (what a halved
// drawing gives, to the bit), every plot over it in the view's order.
// The interface thread only copies the paper in and the picture out. A plot
// that stops (before its buffers or the mapping change, or before it goes)
// stops every layer under way, which then reads as stopped, not done.
#pragma once

#include "CoreUtilities/GraphJobTarget.h"
#include "CoreUtilities/ShortRect.h"
#include "graphs2d/PlotJobs.h"

#include <cstdint>
#include <vector>

class A2DGraph;

class PlotLayer : public GraphJobTarget {
public:
    PlotLayer();
    ~PlotLayer() override;

    // Stops the layer under way and starts one over screen, the view's
    // rectangle on the port, whose pixels are its paper; the plots draw on
    // a surface of twice screen's size from (0, 0). False (nothing started)
    // when memory is short or the port cannot be read.
    bool Start(const ShortRect& screen, std::vector<A2DGraph*> plots);
    // Every band is drawn: the picture may be placed.
    bool IsDone() const { return jobs.IsComplete(); }
    // Stopped before it was done (or never started): it must be started
    // again.
    bool WasStopped() const { return jobs.StopRequested() && !jobs.IsComplete(); }
    // Copies the picture into the port at the screen rectangle it was
    // started with.
    void Place() const;
    // Takes the queued bands out and waits for the running ones.
    void Stop();

    int32_t ComputeChunk(int32_t part) override;
    bool IsComplete() override { return IsDone(); }

private:
    PlotJobs jobs;
    ShortRect screen{};
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::vector<A2DGraph*> plots;
    bool started = false;
};

// Stops every layer under way; any thread.
void StopPlotLayers();
