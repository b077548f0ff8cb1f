#include "graphs3d/GridBoundCut.h"

#include <memory>
#include <new>

namespace {

// Halvings of a grid step: a step of a 2048-point grid over a pane's width
// ends well below a thousandth of a pixel.
constexpr int32_t kHalvings = 24;

// The shown point to seek the bound from, as its offset (su, sv) from the
// point left out; (0, 0) for none.
struct Towards {
    int32_t su, sv;
};

Towards ShownSide(const GridSteps& grid, const uint8_t* shown, int32_t iu, int32_t iv)
{
    const int32_t n = grid.n;
    auto at = [&](int32_t a, int32_t b) { return a >= 0 && b >= 0 && a < n && b < n && shown[a * n + b]; };
    const bool before[2] = {at(iu - 1, iv), at(iu, iv - 1)};
    const bool after[2] = {at(iu + 1, iv), at(iu, iv + 1)};
    if ((before[0] && after[0]) || (before[1] && after[1]))
        return {0, 0};
    Towards t{before[0] ? -1 : after[0] ? 1 : 0, before[1] ? -1 : after[1] ? 1 : 0};
    // Across a corner: the diagonal where its far point is shown, else
    // along the first grid line.
    if (t.su != 0 && t.sv != 0 && !at(iu + t.su, iv + t.sv))
        t.sv = 0;
    return t;
}

}  // namespace

double BoundAlong(const std::function<bool(double s)>& provenAt, const std::atomic<uint8_t>* stop)
{
    double lo = 0, hi = 1;
    for (int32_t k = 0; k < kHalvings && !(stop && stop->load(std::memory_order_relaxed)); ++k) {
        const double mid = 0.5 * (lo + hi);
        (provenAt(mid) ? lo : hi) = mid;
    }
    return lo;
}

bool MoveToBound(const GridSteps& grid, const uint8_t* shown, const uint8_t* leftOut,
                 const std::function<bool(double u, double v)>& provenAt,
                 const std::function<void(int32_t g, double u, double v)>& place, const std::atomic<uint8_t>& stop)
{
    const int32_t n = grid.n, points = n * n;
    // Every move is chosen from the shown points before any is placed.
    std::unique_ptr<Towards[]> moves(new (std::nothrow) Towards[points]);
    if (!moves)
        return true;
    for (int32_t g = 0; g < points; ++g)
        moves[g] = leftOut[g] ? ShownSide(grid, shown, g / n, g % n) : Towards{0, 0};
    for (int32_t g = 0; g < points; ++g) {
        const Towards t = moves[g];
        if (t.su == 0 && t.sv == 0)
            continue;
        const int32_t iu = g / n, iv = g % n;
        // From the shown point (lo = 0) towards the one left out (hi = 1).
        const double uShown = grid.u0 + (iu + t.su) * grid.du, vShown = grid.v0 + (iv + t.sv) * grid.dv;
        const double uOut = grid.u0 + iu * grid.du, vOut = grid.v0 + iv * grid.dv;
        auto u = [&](double s) { return uShown + s * (uOut - uShown); };
        auto v = [&](double s) { return vShown + s * (vOut - vShown); };
        const double lo = BoundAlong([&](double s) { return provenAt(u(s), v(s)); }, &stop);
        if (stop.load(std::memory_order_relaxed))
            return false;
        if (lo > 0)
            place(g, u(lo), v(lo));
    }
    return true;
}
