// A grid surface's edge along its condition's bound. A grid point the
// condition leaves out would end the surface up to a grid step short of
// where the condition stops holding; the point beside a shown one is moved
// instead to the bound along the grid line (or the diagonal) between them,
// found by halving until the step is far below a pixel, so that the edge is
// drawn where the proof puts it, in every renderer alike. Only points the
// proof shows are used: the moved point is the last one proven true.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// An n x n grid of (u, v), point iu n + iv at (u0 + iu du, v0 + iv dv).
struct GridSteps {
    int32_t n;
    double u0, v0, du, dv;
};

// The way from a point the condition shows (s = 0) to one it leaves out
// (s = 1), halved until the step is far below a pixel: the last s proven
// to hold (provenAt), 0 for none. Ends early once stop is raised.
double BoundAlong(const std::function<bool(double s)>& provenAt, const std::atomic<uint8_t>* stop);

// shown: the points drawn; leftOut: the defined points the condition left
// out. provenAt(u, v): the surface is defined there and its condition
// proven true. place(g, u, v): point g is drawn at (u, v) from now on. A
// point left out with shown neighbours on both of its sides along a grid
// line stays out: moving it towards one side would draw over the gap.
// Answers false once stop is raised.
bool MoveToBound(const GridSteps& grid, const uint8_t* shown, const uint8_t* leftOut,
                 const std::function<bool(double u, double v)>& provenAt,
                 const std::function<void(int32_t g, double u, double v)>& place, const std::atomic<uint8_t>& stop);
