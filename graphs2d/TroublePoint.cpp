#include "graphs2d/TroublePoint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

// Pieces [a, b] is cut into, then twice as many, to tell a removable point
// from a pole.
constexpr int32_t kTroublePieces = 256;
// Units of the last place a jump's operand is rounded by at most.
constexpr double kJumpUlps = 64;

bool IsFinite(const Interval& v)
{
    return std::isfinite(v.lo) && std::isfinite(v.hi) && v.lo <= v.hi;
}

}  // namespace

bool LocateTrouble(const BoundsOver& f, double a, double b, const StopAsked& stop, double& point)
{
    if (IsFinite(f(a, b)))
        return false;
    double lo = a, hi = b;
    for (int32_t i = 0; i < 80 && hi - lo > (b - a) * 0x1p-60 && !stop(); ++i) {
        const double m = 0.5 * (lo + hi);
        if (!(lo < m && m < hi))
            break;
        const bool left = !IsFinite(f(lo, m)), right = !IsFinite(f(m, hi));
        // Both halves hold the trouble when it lies at their common end;
        // when the bounds close to that end are finite, each half holds
        // trouble of its own.
        if (left && right) {
            const double d = (hi - lo) * 0x1p-20;
            if (IsFinite(f(m - d, m + d)))
                return false;
            lo = hi = m;
            break;
        }
        if (!left && !right)
            return false;
        (left ? hi : lo) = m;
    }
    point = 0.5 * (lo + hi);
    return true;
}

bool LocateJump(const NotedBoundsOver& f, double a, double b, const StopAsked& stop, Interval& left,
                Interval& right)
{
    if (!f(a, b).jumped)
        return false;
    double lo = a, hi = b;
    for (int32_t i = 0; i < 200; ++i) {
        const double m = 0.5 * (lo + hi);
        if (!(lo < m && m < hi))
            break;
        const bool jl = f(lo, m).jumped, jr = f(m, hi).jumped;
        if (stop() || (!jl && !jr))
            return false;
        if (jl && jr) {
            // One jump at m, seen by both halves through the rounding of
            // the step's operand, or one jump in each half. Within a few
            // units of the last place the two cannot be told apart: the
            // jump is there.
            if (hi - lo <= kJumpUlps * DBL_EPSILON * std::max(std::fabs(lo), std::fabs(hi)))
                break;
            const double d = 0.25 * (hi - lo);
            if (f(lo, m - d).jumped || f(m + d, hi).jumped)
                return false;
            lo = m - d;
            hi = m + d;
            continue;
        }
        (jl ? hi : lo) = m;
    }
    left = f(a, lo).v;
    right = f(hi, b).v;
    if (!IsFinite(left) || !IsFinite(right))
        return false;
    return left.hi < right.lo || right.hi < left.lo;
}

TroubleKind ClassifyTrouble(const BoundsOver& f, double a, double b, const StopAsked& stop, double& point)
{
    if (!LocateTrouble(f, a, b, stop, point))
        return TroubleKind::None;
    // f's bounds over the piece [s, 2s] out from the point on either side,
    // as s shrinks: beside a pole they grow as 1/s, beside a logarithm by
    // a step each halving; beside a removable point or a jump they settle,
    // to the limit widened by the same share however close the piece lies,
    // as the cancelling terms shrink with it. Very close in, the outward
    // rounding of those terms makes them grow as beside a pole: the pieces
    // shrink by steps, and a side settles when at some step its bounds
    // change far less than at the first.
    const double h = (b - a) / kTroublePieces;
    auto change = [](const Interval& u, const Interval& v) {
        return std::max(std::fabs(u.lo - v.lo), std::fabs(u.hi - v.hi));
    };
    Interval settled[2];
    for (int32_t side = 0; side < 2; ++side) {
        auto near = [&](double s) { return side ? f(point + s, point + 2 * s) : f(point - 2 * s, point - s); };
        const Interval first = near(h), second = near(h / 2);
        if (!IsFinite(first) || !IsFinite(second))
            return TroubleKind::None;
        const double firstChange = change(first, second);
        bool settles = false;
        for (double s = h / 16; s > 0 && point + s != point && !settles; s /= 16) {
            const Interval u = near(s), v = near(s / 2);
            if (!IsFinite(u) || !IsFinite(v))
                break;
            settles = change(u, v) <= firstChange / 4 + 0.05 * (v.hi - v.lo);
            settled[side] = v;
            if (s < h * 0x1p-40)
                break;
        }
        if (!settles)
            return TroubleKind::None;
    }
    // Both sides tend to one value: no jump across the point.
    const double gap = std::max({0.0, settled[1].lo - settled[0].hi, settled[0].lo - settled[1].hi});
    return gap <= 2 * ((settled[0].hi - settled[0].lo) + (settled[1].hi - settled[1].lo)) ? TroubleKind::Removable
                                                                                           : TroubleKind::Jump;
}

double LagrangeCubic(const double nodes[4], const double f[4], double s)
{
    double sum = 0;
    for (int32_t i = 0; i < 4; ++i) {
        double weight = 1;
        for (int32_t j = 0; j < 4; ++j) {
            if (j != i)
                weight *= (s - nodes[j]) / (nodes[i] - nodes[j]);
        }
        sum += weight * f[i];
    }
    return sum;
}

double TroubleReach(double lo, double hi)
{
    // Four pixels out, or at least where the rounding of the cancelling
    // terms weighs about a hundredth of a pixel at a zoom of a million.
    constexpr double kNeighbourReach = 4;
    constexpr double kQuietReach = 0x1p-20;
    return std::max(kNeighbourReach * (hi - lo), kQuietReach * std::max(1.0, std::fabs(0.5 * (lo + hi))));
}
