// The base of every 2D plot: what a 2D view asks of the plots it shows. A
// plot keeps a pointer to its view's drawing mapping for its whole life and
// computes pixel grids, tolerances and redraw requests (through the
// mapping's document) from it.
#pragma once

#include "graphmodel/AGraph.h"
#include "graphs2d/NearestPointResult.h"
#include "graphs2d/TraceInfo.h"

struct MaskSurface;
struct PlotTiles;
struct ViewMapping;

// Order of the hit-test passes: points and arrows first, then curves, then
// colour and density fills.
enum HitPriority : int {
    HitPriorityFirst = 0,
    HitPriorityLast = 1,
    HitPriorityNext = 2,
};

class A2DGraph : public AGraph {
public:
    explicit A2DGraph(const ViewMapping* drawMapping) : mapping(drawMapping) {}

    // Draws the finished part of the plot into the current port.
    virtual void Draw() = 0;
    // Draw changes the port only through tinted 2-bit masks, so a view that
    // antialiases may let it draw through a halved drawing (straight onto
    // the screen) in place of the double-size surface.
    virtual bool DrawsOnlyMasks() const { return false; }
    // The plot can draw its masks onto a surface of the drawing mapping's
    // size, or rows of one, from a worker (DrawOn): the view's picture of
    // many plots is then made off the interface thread. The plot's Stop
    // (every change to its buffers or to the mapping comes after one) waits
    // for such a drawing to let go of it.
    virtual bool DrawsOnSurfaces() const { return false; }
    virtual void DrawOn(const MaskSurface&, const PlotTiles&) {}
    // Asks for the memory a DrawOn of the surface will read, without
    // waiting for it: the workers drawing thousands of plots in turn ask
    // a few plots ahead, stage 0 first (the plot's own record), then 1 and
    // 2, each reading only what the stage before asked for.
    virtual void PrefetchDrawing(const MaskSurface&, int32_t /*stage*/) const {}
    // Two equal stamps of the plot, neither 0, mean it draws the same
    // pixels: complete, computed from the same start, in the same colour.
    // 0 while it may still change.
    virtual uint64_t DrawingStamp() const { return 0; }
    // The drawing mapping's rectangle changed: reallocate and recompute.
    virtual void ViewResized() = 0;
    // The view was panned by whole pixels of the drawing mapping: shift what
    // is cached and compute the exposed strips.
    virtual void ViewScrolled(int32_t dx, int32_t dy) = 0;
    // The plot passes within about 4 pixels of the world point. On the
    // single-job thread while the user-interface thread waits, as are Trace
    // and NearestPoint.
    virtual bool HitTest(double x, double y) = 0;
    virtual TraceInfo Trace(double x, double y) = 0;
    // Stops computing and returns once no part of the plot runs or waits;
    // before the mapping or the plot's buffers change.
    virtual void Stop() = 0;
    // The plot point nearest (x, y) within the tolerance and the parameter
    // range; found = 0 without a search of the plot's own.
    virtual NearestPointResult NearestPoint(double x, double y, double tolerance, double tLow, double tHigh);
    virtual int GetHitPriority() { return HitPriorityNext; }
    // The plot's data lies within these bounds; false (outputs untouched)
    // for plots without bounded data.
    virtual bool GetDataBounds(double* xMin, double* xMax, double* yMin, double* yMax);

protected:
    const ViewMapping* mapping;
};
