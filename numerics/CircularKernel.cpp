#include "numerics/CircularKernel.h"

#include "numerics/CircularKernelSteps.h"

#include <cmath>

// The error bound, proven. u = 2^-53; round to nearest throughout (the
// program never changes the mode), no fused operations (-ffp-contract=off).
//
// Reduction. n = x * 2/pi rounded to a whole number, |n| <= 667545 for
// |x| <= 2^20, and r* = x - n pi/2, |r*| <= pi/4 + 2.4e-10 (the rounding of
// x * 2/pi). pi/2 = C1 + C2 + C3 + C3t + d: C1, C2, C3 carry 33 bits each
// (multiples of 2^-32, 2^-66 and 2^-101), so n Ci is exact; |n C3t| <=
// 2^-83.9 and |n d| <= 2^-140.
//  - t = x - n C1 is exact: for n != 0, |x| > 0.78 makes x a multiple of
//    2^-53 at least as fine as n C1, and |t| < 0.79 needs fewer than 53 bits
//    of that grain.
//  - Most arguments lose few bits to t - n C2 (n C2 exact). Where its
//    rounding h is at least 2^-12 in size, (t - h) - n C2 is its exact
//    error (|t| > |n C2|), and low = that - n C2r, C2r = pi/2 - C1 - C2 to
//    53 bits (within 2^-122.9): hi + lo = h + low exactly, within
//    2 u |n C2r| + |n| 2^-122.9 + u^2 |h| < 2^-100 + u^2 |h| of r*, below a
//    relative 2^-88 as |r*| > 2^-12 (1 - 2u).
//  - Otherwise (h1, e1) = t - n C2 and (h2, e2) = h1 - n C3 are exact
//    sums. t - n C2 is a multiple of 2^-66, so it is exact (e1 = 0) below
//    2^-13, and otherwise |e1| <= u |h1|; h1 - n C3 is a multiple of
//    2^-101, exact (e2 = 0) below 2^-48, otherwise |e2| <= u |h2|.
//    low = (e1 + e2) - n C3t, and hi + lo = h2 + low exactly.
//    So hi + lo - r* is at most 2.01 u (|e1| + |e2| + |n C3t|) + |n d|.
//    Where |r*| >= 2^-14 that is below 4.1 u^2 |r*|; below it e1 = 0, and
//    either e2 = 0 and the error is below 2^-135.8, or |r*| > 2^-49 and it
//    is below 2.1 u^2 |r*| + 2^-136. The double nearest a nonzero multiple
//    of pi/2 below 2^20 is 2^-60.49 from it (29 pi/2).
//  So hi + lo is r* within a relative 2^-74, hi has the sign of r* (which
//  makes the quarter-turn count exact), and |hi| < 0.7854, |lo| <= u |hi|.
//
// Polynomials: Taylor's, each coefficient (-1)^j / k! the double nearest
// (k! is exact to 19!, one division rounds). With |h| < 0.7854 the alternating
// terms fall, so the first left out bounds the rest: h^19/19! against sin h
// (relative 0.0016 u), h^18/18! against cos h (0.025 u). cos(h + lo) is
// taken as cos h - h lo, sin(h + lo) as sin h + lo (1 - h^2/2). In cos,
// 1 - h^2/2 is rounded once and its error kept exactly (the sum with
// |1| > h^2/2); the one error of h^2/2 there is the rounding of h^2.
//
// A running error bound over each step as the code takes them (each
// rounding at most u of the sum of its operands' sizes, each coefficient
// u of itself, z = h^2 within u), which relative to the value grows with
// |h|, at |h| = 0.7854 gives sin within 1.744 u and cos within 1.738 u of
// the true value, including the last rounding, the truncation and the
// reduction. So kCircularErrorBound = 1.75 u. Below |h| = 2^-26 sine answers h (within u |h| + |lo| of
// sin(h + lo), with no underflow on the way and the sign of zero kept) and
// cosine comes to 1 as the true value rounds.
//
// Callers that bound a value by stepping k doubles outward need k >= 2:
// the doubles between a value y and y (1 +- c u) are at least u min(|y|)
// apart, so c < 2 is crossed in two steps.

double CircularSin(double x)
{
    if (!(std::fabs(x) <= kCircularReductionLimit))
        return std::sin(x);
    return circular_steps::SineQuartersOn(circular_steps::Reduce(x), 0);
}

double CircularCos(double x)
{
    if (!(std::fabs(x) <= kCircularReductionLimit))
        return std::cos(x);
    return circular_steps::SineQuartersOn(circular_steps::Reduce(x), 1);
}

CircularValue CircularWithQuarterTurns(double x, bool sine)
{
    return circular_steps::WithQuarterTurns(x, sine);
}
