// The steps of our own sine and cosine (CircularKernel.cpp proves their
// bound), inline: each entry takes them without a call, and a loop over
// many arguments runs them on the processor's vector units.
#pragma once

#include "numerics/CircularKernel.h"
#include "numerics/ExactSum.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace circular_steps {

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

// x = n pi/2 + hi + lo.
struct Reduced {
    double n;
    double hi;
    double lo;
};

// The reduction's steps without a branch, of a double or of a vector of
// doubles lane by lane: x = n pi/2 + hi + lo wherever h, t - n C2, is at
// least kFewCancelled in size; shifted holds the count rounded to a whole
// number in its low bits. Elsewhere t and w take the reduction further.
template <class Value>
struct CommonReduction {
    Value shifted, n, t, w, h, hi, lo;
};

template <class Value>
inline __attribute__((always_inline)) CommonReduction<Value> ReduceCommon(Value x)
{
    const Value shifted = x * kTwoOverPi + kRoundToWhole;
    const Value n = shifted - kRoundToWhole;
    const Value t = x - n * kC1;
    const Value w = n * kC2;
    const Value h = t - w;
    const Value low = ((t - h) - w) - n * kC2Rest;
    const Value hi = h + low;
    return {shifted, n, t, w, h, hi, low - (hi - h)};
}

inline __attribute__((always_inline)) Reduced Reduce(double x)
{
    const CommonReduction<double> r = ReduceCommon(x);
    if (std::fabs(r.h) >= kFewCancelled) [[likely]]
        return {r.n, r.hi, r.lo};
    const double n = r.n, t = r.t, w = r.w;
    ExactSum first = TwoSum(t, -w);
    ExactSum second = TwoSum(first.sum, -(n * kC3));
    // Written so that low is -0 where all is 0: x = -0 keeps its sign in hi.
    double low = -(n * kC3t - (first.error + second.error));
    double hi = second.sum + low;
    return {n, hi, low - (hi - second.sum)};
}

// The polynomials in z = h^2 by pairs (Estrin's scheme), the first
// coefficient added last: a chain of 7 or 8 dependent steps is four. Of a
// double, or of a vector of doubles lane by lane.
template <class Value>
inline __attribute__((always_inline)) Value SinPolynomial(Value h, Value l)
{
    const double* c = kSinTerms;
    Value z = h * h;
    Value z2 = z * z;
    Value z4 = z2 * z2;
    Value q = ((c[1] + c[2] * z) + z2 * (c[3] + c[4] * z)) + z4 * ((c[5] + c[6] * z) + z2 * c[7]);
    Value p = c[0] + z * q;
    return h + ((z * h) * p + l * (1 - 0.5 * z));
}

inline __attribute__((always_inline)) double SinKernel(double h, double l)
{
    return std::fabs(h) < kTiny ? h : SinPolynomial(h, l);
}

template <class Value>
inline __attribute__((always_inline)) Value CosKernel(Value h, Value l)
{
    const double* c = kCosTerms;
    Value z = h * h;
    Value z2 = z * z;
    Value z4 = z2 * z2;
    Value q = c[0] + z * (((c[1] + c[2] * z) + z2 * (c[3] + c[4] * z)) + z4 * (c[5] + c[6] * z));
    Value half = 0.5 * z;
    Value w = 1 - half;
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

// The sine (sine true) or cosine of x within the limit and the count of
// quarter turns below it, from one reduction.
inline __attribute__((always_inline)) CircularValue WithQuarterTurns(double x, bool sine)
{
    const Reduced r = Reduce(x);
    const int64_t below = static_cast<int64_t>(r.n) - (r.hi < 0 ? 1 : 0);
    return {SineQuartersOn(r, sine ? 0 : 1), below};
}

// Two doubles, and their bits, in the lanes of one vector register.
typedef double PairLanes __attribute__((vector_size(16)));
typedef uint64_t PairBits __attribute__((vector_size(16)));

// a and b in the lanes, set lane by lane: a pair written at once from an
// interval's ends is taken through memory, and the wide read of two narrow
// writes stalls.
inline __attribute__((always_inline)) PairLanes PairOf(double a, double b)
{
    PairLanes v = {a, a};
    v[1] = b;
    return v;
}

// The sine (sine true) or cosine at a and b within the limit and their
// counts of quarter turns below, each to the bit what WithQuarterTurns
// gives, side by side in two lanes and without a branch between them: an
// interval's two ends. False, and nothing written, where either reduction
// cancels (an argument near a multiple of pi/2, or 0): WithQuarterTurns
// takes those.
inline __attribute__((always_inline)) bool PairWithQuarterTurns(double a, double b, bool sine, CircularValue out[2])
{
    const CommonReduction<PairLanes> r = ReduceCommon(PairOf(a, b));
    if (!(std::fabs(r.h[0]) >= kFewCancelled && std::fabs(r.h[1]) >= kFewCancelled))
        return false;
    const PairLanes hi = r.hi, lo = r.lo;
    // The quadrant, from the count in the shifted sum's low bits, picks a
    // polynomial and a sign by bits.
    const PairBits count = std::bit_cast<PairBits>(r.shifted) - std::bit_cast<uint64_t>(kRoundToWhole);
    const PairBits q = count + (sine ? 0 : 1);
    const PairBits odd = 0 - (q & 1);
    // Both ends of a narrow interval mostly take the same polynomial: then
    // only that one, else both and each lane its own.
    PairBits chosen;
    if (odd[0] == odd[1])
        chosen = std::bit_cast<PairBits>(odd[0] ? CosKernel(hi, lo) : SinPolynomial(hi, lo));
    else
        chosen = (std::bit_cast<PairBits>(CosKernel(hi, lo)) & odd) |
                 (std::bit_cast<PairBits>(SinPolynomial(hi, lo)) & ~odd);
    const PairLanes value = std::bit_cast<PairLanes>(chosen ^ ((q & 2) << 62));
    // A reduced argument below 0 lies in the quarter turn below the count.
    const PairBits below = count + std::bit_cast<PairBits>(hi < 0);
    for (int i = 0; i < 2; ++i)
        out[i] = {value[i], static_cast<int64_t>(below[i])};
    return true;
}

// Arguments a lane loop takes at a time: their copy lets a loop write its
// values over its arguments.
constexpr int32_t kLaneBlock = 32;
// The bits of a double's size, and the sizes the lanes compare as bits: a
// double's size orders as its bits do, NaN above every other.
constexpr uint64_t kMagnitudeBits = 0x7fffffffffffffff;
constexpr uint64_t kLimitBits = std::bit_cast<uint64_t>(kCircularReductionLimit);
constexpr uint64_t kFewCancelledBits = std::bit_cast<uint64_t>(kFewCancelled);
constexpr uint64_t kNaNBits = 0x7ff8000000000000;

}  // namespace circular_steps

// The sine (sine true) or cosine of each of n arguments into r, r and x
// the same or apart, each value to the bit what CircularSin or CircularCos
// gives. The common case, within the limit and a reduction without
// cancellation, goes without a branch: both polynomials, one chosen, and
// the quadrant from the bits of the rounded count. The other arguments are
// taken one at a time after it.
inline __attribute__((always_inline)) void CircularLanes(const double* x, double* r, int32_t n, bool sine)
{
    using namespace circular_steps;
    const uint64_t quarters = sine ? 0 : 1;
    for (int32_t start = 0; start < n; start += kLaneBlock) {
        const int32_t count = n - start < kLaneBlock ? n - start : kLaneBlock;
        double in[kLaneBlock];
        double* out = r + start;
        std::memcpy(in, x + start, sizeof(double) * static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const double v = in[i];
            const CommonReduction<double> reduced = ReduceCommon(v);
            const double hi = reduced.hi, lo = reduced.lo;
            const uint64_t q = std::bit_cast<uint64_t>(reduced.shifted) + quarters;
            // Chosen, negated and judged on the bits: compares of doubles
            // may trap, and the vector units take no branch that may.
            const uint64_t s = std::bit_cast<uint64_t>(SinPolynomial(hi, lo));
            const uint64_t c = std::bit_cast<uint64_t>(CosKernel(hi, lo));
            const uint64_t odd = 0 - (q & 1);
            const uint64_t value = ((c & odd) | (s & ~odd)) ^ ((q & 2) << 62);
            const uint64_t size = std::bit_cast<uint64_t>(v) & kMagnitudeBits;
            const uint64_t cancelled = std::bit_cast<uint64_t>(reduced.h) & kMagnitudeBits;
            const uint64_t common = 0 - static_cast<uint64_t>((size <= kLimitBits) & (cancelled >= kFewCancelledBits));
            out[i] = std::bit_cast<double>((value & common) | (kNaNBits & ~common));
        }
        for (int32_t i = 0; i < count; ++i) {
            if (std::isnan(out[i]))
                out[i] = sine ? CircularSin(in[i]) : CircularCos(in[i]);
        }
    }
}

