#include "numerics/CircularKernel.h"

#include "numerics/ExactSum.h"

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

namespace {

// pi/2 in four parts and 2/pi, each the double written.
constexpr double kC1 = 0x1.921fb544p+0;
constexpr double kC2 = 0x1.0b4611a6p-34;
constexpr double kC3 = 0x1.3198a2ep-69;
constexpr double kC3t = 0x1.b839a252049c1p-104;
// pi/2 - C1 - C2 to 53 bits, for the reduction without cancellation.
constexpr double kC2Rest = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Added and taken away again, it rounds a double below 2^51 to a whole
// number, ties to even.
constexpr double kRoundToWhole = 0x1.8p52;
// From here on t - n C2 has lost too few bits for one part more to fall
// short (see the proof).
constexpr double kFewCancelled = 0x1p-12;
// Below this, sin h rounds to h and cos h to 1.
constexpr double kTiny = 0x1p-26;

constexpr double Factorial(int k)
{
    double f = 1;
    for (int i = 2; i <= k; ++i)
        f *= i;
    return f;
}

constexpr double Term(int k)
{
    return (k / 2 % 2 == 0 ? 1.0 : -1.0) / Factorial(k);
}

// sin: 1/3! to 1/17!, cos: 1/4! to 1/16!, alternating.
constexpr double kSinTerms[8] = {Term(3), Term(5), Term(7), Term(9), Term(11), Term(13), Term(15), Term(17)};
constexpr double kCosTerms[7] = {Term(4), Term(6), Term(8), Term(10), Term(12), Term(14), Term(16)};

// Each part is inlined into each entry: the reduction's record passed
// through memory between calls cost a third of the time.

// x = n pi/2 + hi + lo.
struct Reduced {
    double n;
    double hi;
    double lo;
};

inline __attribute__((always_inline)) Reduced Reduce(double x)
{
    double n = (x * kTwoOverPi + kRoundToWhole) - kRoundToWhole;
    double t = x - n * kC1;
    double w = n * kC2;
    double h = t - w;
    if (std::fabs(h) >= kFewCancelled) [[likely]] {
        double low = ((t - h) - w) - n * kC2Rest;
        double hi = h + low;
        return {n, hi, low - (hi - h)};
    }
    ExactSum first = TwoSum(t, -w);
    ExactSum second = TwoSum(first.sum, -(n * kC3));
    // Written so that low is -0 where all is 0: x = -0 keeps its sign in hi.
    double low = -(n * kC3t - (first.error + second.error));
    double hi = second.sum + low;
    return {n, hi, low - (hi - second.sum)};
}

// The polynomials in z = h^2 by pairs (Estrin's scheme), the first
// coefficient added last: a chain of 7 or 8 dependent steps is four.
inline __attribute__((always_inline)) double SinKernel(double h, double l)
{
    if (std::fabs(h) < kTiny)
        return h;
    const double* c = kSinTerms;
    double z = h * h;
    double z2 = z * z;
    double z4 = z2 * z2;
    double q = ((c[1] + c[2] * z) + z2 * (c[3] + c[4] * z)) + z4 * ((c[5] + c[6] * z) + z2 * c[7]);
    double p = c[0] + z * q;
    return h + ((z * h) * p + l * (1 - 0.5 * z));
}

inline __attribute__((always_inline)) double CosKernel(double h, double l)
{
    const double* c = kCosTerms;
    double z = h * h;
    double z2 = z * z;
    double z4 = z2 * z2;
    double q = c[0] + z * (((c[1] + c[2] * z) + z2 * (c[3] + c[4] * z)) + z4 * (c[5] + c[6] * z));
    double half = 0.5 * z;
    double w = 1 - half;
    return w + (((1 - w) - half) + (z2 * q - h * l));
}

// The sine of the reduced x a given number of quarter turns on: one turn
// on, the cosine.
inline __attribute__((always_inline)) double SineQuartersOn(Reduced r, int64_t quarters)
{
    int64_t q = (static_cast<int64_t>(r.n) + quarters) & 3;
    // A graph's arguments run in order, so this branch follows a pattern.
    double v = (q & 1) ? CosKernel(r.hi, r.lo) : SinKernel(r.hi, r.lo);
    return (q & 2) ? -v : v;
}

}  // namespace

double CircularSin(double x)
{
    if (!(std::fabs(x) <= kCircularReductionLimit))
        return std::sin(x);
    return SineQuartersOn(Reduce(x), 0);
}

double CircularCos(double x)
{
    if (!(std::fabs(x) <= kCircularReductionLimit))
        return std::cos(x);
    return SineQuartersOn(Reduce(x), 1);
}

CircularValue CircularWithQuarterTurns(double x, bool sine)
{
    Reduced r = Reduce(x);
    int64_t below = static_cast<int64_t>(r.n) - (r.hi < 0 ? 1 : 0);
    return {SineQuartersOn(r, sine ? 0 : 1), below};
}
