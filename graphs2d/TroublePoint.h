// The one point of an interval where a function's bounds leave the finite,
// and what the function does around it: a removable point (terms that
// cancel, as in (x^2-1)/(x-1) or sin(x)/x), a jump between two finite
// limits, or neither (a pole, a domain's edge). Used where plain bounds
// near such a point stay too wide to decide anything and point values,
// taken out where rounding weighs little, decide instead.
#pragma once

#include "numerics/Interval.h"

#include <functional>

enum class TroubleKind { None, Removable, Jump };

// Bounds of the function over [a, b].
using BoundsOver = std::function<Interval(double, double)>;
// True when the caller wants the search to end.
using StopAsked = std::function<bool()>;

// The one point of [a, b] where f's bounds leave the finite, narrowed by
// halves; false when there is none, or the trouble spreads.
bool LocateTrouble(const BoundsOver& f, double a, double b, const StopAsked& stop, double& point);
// The trouble of f, continuous where defined, in [a, b] with its point.
TroubleKind ClassifyTrouble(const BoundsOver& f, double a, double b, const StopAsked& stop, double& point);

// Bounds of a function over [a, b], and whether a floor, ceiling, sign or
// modulus in it took more than one value there.
struct NotedBounds {
    Interval v;
    bool jumped;
};
using NotedBoundsOver = std::function<NotedBounds(double, double)>;
// f jumps once in [a, b]: halved towards the piece where a step takes more
// than one value, its bounds either side of that piece (left over [a, lo],
// right over [hi, b]) are finite and do not meet. Where both halves jump
// because rounding blurs the jump across their common end, the piece
// closes in on that end; two jumps, or none after all, answer false.
bool LocateJump(const NotedBoundsOver& f, double a, double b, const StopAsked& stop, Interval& left,
                Interval& right);

// How far out from a troubled point, in a piece [lo, hi] a pixel wide,
// values are taken: a few pixels; deep in, further, where the rounding of
// terms that cancel at the point still weighs a share of a pixel.
double TroubleReach(double lo, double hi);

// The cubic through (nodes[k], f[k]), k < 4, at s, by Lagrange's weights.
double LagrangeCubic(const double nodes[4], const double f[4], double s);
