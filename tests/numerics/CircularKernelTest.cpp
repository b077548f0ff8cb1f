// Our sine and cosine against ball arithmetic at 256 bits: the relative
// error bound the interval library trusts, over the arguments hardest to
// reduce (the double nearest every multiple of pi/2 up to the limit), the
// limit itself, tiny, subnormal, huge and undefined arguments and a million
// spread ones; the exact quarter-turn count; the exact values at 0 and the
// symmetries; that the lane loop and the pair of an interval's ends give
// each value as one call would; and that interval bounds hold the true
// values and extrema, at zeros, infinities and undefined ends too.
#include "numerics/CircularKernel.h"
#include "numerics/CircularKernelSteps.h"
#include "numerics/IntervalLibrary.h"

#include "support/ArbBall.h"

#include <arb.h>
#include <flint/fmpz.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace circular_kernel {

constexpr slong kPrecision = 256;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kU = 0x1p-53;
// The C library's beyond the limit: within one unit in the last place.
constexpr double kLibraryBound = 2 * kU;
// The proof's premise: no double below the limit lies closer to a nonzero
// multiple of pi/2.
constexpr double kNearestToQuarterTurn = 0x1.6p-61;

// sin x and cos x.
struct Truth {
    ArbBall sin;
    ArbBall cos;
    explicit Truth(double x)
    {
        ArbBall b(x);
        arb_sin_cos(sin.v, cos.v, b.v, kPrecision);
    }
};

// An upper bound of |value - f| / |f|.
double RelativeError(double value, const ArbBall& f)
{
    ArbBall e(value);
    arb_sub(e.v, e.v, f.v, kPrecision);
    arb_div(e.v, e.v, f.v, kPrecision);
    arf_t bound;
    arf_init(bound);
    arb_get_abs_ubound_arf(bound, e.v, kPrecision);
    double d = arf_get_d(bound, ARF_RND_UP);
    arf_clear(bound);
    return d;
}

// Whether r holds the sine or cosine f. An end at 1 or -1 holds it as a
// matter of course, where the ball of a value within 2^-256 of 1 need not.
bool Within(Interval r, const ArbBall& f)
{
    ArbBall lo(r.lo), hi(r.hi);
    return (r.lo <= -1 || arb_le(lo.v, f.v)) && (r.hi >= 1 || arb_le(f.v, hi.v));
}

// floor(x / (pi / 2)), which the balls decide for any double but 0.
int64_t QuarterTurnsBelow(double x)
{
    ArbBall q(x), pi;
    arb_const_pi(pi.v, kPrecision);
    arb_mul_2exp_si(q.v, q.v, 1);
    arb_div(q.v, q.v, pi.v, kPrecision);
    arb_floor(q.v, q.v, kPrecision);
    fmpz_t whole;
    fmpz_init(whole);
    EXPECT_TRUE(arb_get_unique_fmpz(whole, q.v)) << x;
    int64_t n = fmpz_get_si(whole);
    fmpz_clear(whole);
    return n;
}

// Whether m pi/2 lies in [lo, hi].
bool HoldsQuarterTurn(double lo, double hi, int64_t m)
{
    ArbBall at, a(lo), b(hi);
    arb_const_pi(at.v, kPrecision);
    arb_mul_si(at.v, at.v, m, kPrecision);
    arb_mul_2exp_si(at.v, at.v, -1);
    return arb_le(a.v, at.v) && arb_le(at.v, b.v);
}

// Everything a value at x must be: within the bound of the true value,
// no larger than 1, odd and even to the bit, and held by the interval
// library's bounds of the point; within the limit, with the exact count.
void CheckPoint(double x)
{
    SCOPED_TRACE(testing::Message() << std::hexfloat << x);
    Truth t(x);
    double s = CircularSin(x);
    double c = CircularCos(x);
    double bound = std::fabs(x) <= kCircularReductionLimit ? kCircularErrorBound : kLibraryBound;
    EXPECT_LE(RelativeError(s, t.sin), bound);
    EXPECT_LE(RelativeError(c, t.cos), bound);
    EXPECT_LE(std::fabs(s), 1.0);
    EXPECT_LE(std::fabs(c), 1.0);
    EXPECT_EQ(std::bit_cast<uint64_t>(CircularSin(-x)), std::bit_cast<uint64_t>(-s));
    EXPECT_EQ(std::bit_cast<uint64_t>(CircularCos(-x)), std::bit_cast<uint64_t>(c));
    EXPECT_TRUE(Within(IntervalSin({x, x}), t.sin));
    EXPECT_TRUE(Within(IntervalCos({x, x}), t.cos));
    if (std::fabs(x) <= kCircularReductionLimit) {
        for (bool sine : {true, false}) {
            CircularValue v = CircularWithQuarterTurns(x, sine);
            EXPECT_EQ(std::bit_cast<uint64_t>(v.value), std::bit_cast<uint64_t>(sine ? s : c));
            if (x != 0) {
                EXPECT_EQ(v.quarterTurns, QuarterTurnsBelow(x));
            }
        }
    }
}

// The double nearest m pi/2.
double NearestToQuarterTurns(int64_t m)
{
    ArbBall at;
    arb_const_pi(at.v, kPrecision);
    arb_mul_si(at.v, at.v, m, kPrecision);
    arb_mul_2exp_si(at.v, at.v, -1);
    return arf_get_d(arb_midref(at.v), ARF_RND_NEAR);
}

TEST(CircularKernelTest, ExactAtZeroAndUndefinedBeyondTheLine)
{
    EXPECT_EQ(std::bit_cast<uint64_t>(CircularSin(0.0)), std::bit_cast<uint64_t>(0.0));
    EXPECT_EQ(std::bit_cast<uint64_t>(CircularSin(-0.0)), std::bit_cast<uint64_t>(-0.0));
    EXPECT_EQ(CircularCos(0.0), 1.0);
    EXPECT_EQ(CircularCos(-0.0), 1.0);
    for (bool sine : {true, false}) {
        CircularValue v = CircularWithQuarterTurns(-0.0, sine);
        EXPECT_EQ(std::bit_cast<uint64_t>(v.value), std::bit_cast<uint64_t>(sine ? -0.0 : 1.0));
        EXPECT_EQ(v.quarterTurns, 0);
    }
    for (double x : {kInf, -kInf, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(CircularSin(x)));
        EXPECT_TRUE(std::isnan(CircularCos(x)));
    }
}

TEST(CircularKernelTest, WithinTheBoundAtTheEdgesOfEveryRange)
{
    std::vector<double> xs = {
        std::numeric_limits<double>::denorm_min(), 0x1.8p-1060, std::numeric_limits<double>::min(), 1e-300,
        0x1p-27, std::nextafter(0x1p-26, 0.0), 0x1p-26, 1e-8, 1e-4, 0.1, 0.5, 0.7853981633974483,
        0.7853981633974484, 1, 1.5707963267948966, 2, 3.141592653589793, 4, 10, 100, 355, 1e4, 1e5,
        // Around the limit, and the C library's side of it.
        std::nextafter(kCircularReductionLimit, 0.0), kCircularReductionLimit,
        std::nextafter(kCircularReductionLimit, kInf), 0x1p21, 1e7, 1e15, 0x1p52, 1e22, 1e100, 1e300,
        std::numeric_limits<double>::max()};
    for (double x : xs) {
        CheckPoint(x);
        CheckPoint(-x);
    }
}

TEST(CircularKernelTest, WithinTheBoundNearEveryMultipleOfAQuarterTurn)
{
    double nearest = kInf;
    for (int64_t m = 1; m * 1.5707963267948966 <= kCircularReductionLimit + 1; ++m) {
        double x = NearestToQuarterTurns(m);
        if (!(x <= kCircularReductionLimit))
            break;
        ArbBall off(x), at;
        arb_const_pi(at.v, kPrecision);
        arb_mul_si(at.v, at.v, m, kPrecision);
        arb_mul_2exp_si(at.v, at.v, -1);
        arb_sub(off.v, off.v, at.v, kPrecision);
        arb_abs(off.v, off.v);
        nearest = std::min(nearest, arf_get_d(arb_midref(off.v), ARF_RND_DOWN));
        // The neighbours too, the near ones at every thousandth.
        if (m % 1000 == 0 || m < 64) {
            CheckPoint(std::nextafter(x, 0.0));
            CheckPoint(std::nextafter(x, kInf));
        }
        SCOPED_TRACE(m);
        Truth t(x);
        // Which of the two is small depends on m's parity; both count.
        ASSERT_LE(RelativeError(CircularSin(x), t.sin), kCircularErrorBound);
        ASSERT_LE(RelativeError(CircularCos(x), t.cos), kCircularErrorBound);
        ASSERT_EQ(CircularWithQuarterTurns(x, true).quarterTurns, QuarterTurnsBelow(x));
    }
    EXPECT_GE(nearest, kNearestToQuarterTurn);
}

// The point bounds of the interval library hold each value too.
TEST(CircularKernelTest, WithinTheBoundOverAMillionArguments)
{
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> exponent(-30, 21);
    std::uniform_real_distribution<double> turns(-8, 8);
    for (int i = 0; i < 1000000; ++i) {
        // Half spread over the magnitudes, half over a few turns.
        double x = i % 2 ? std::exp2(exponent(random)) : turns(random) * 3.141592653589793;
        if (i % 4 == 1)
            x = -x;
        Truth t(x);
        double s = CircularSin(x);
        double c = CircularCos(x);
        if (RelativeError(s, t.sin) > kCircularErrorBound || RelativeError(c, t.cos) > kCircularErrorBound ||
            std::fabs(s) > 1 || std::fabs(c) > 1 || !Within(IntervalSin({x, x}), t.sin) ||
            !Within(IntervalCos({x, x}), t.cos)) {
            ADD_FAILURE() << std::hexfloat << x << " sin " << s << " cos " << c;
            break;
        }
    }
}

// The lane loop over runs of arguments that mix every path (the common
// reduction, cancellation near multiples of pi/2, tiny and zero arguments,
// beyond the limit, infinite and undefined), of lengths about its block,
// into a separate array and over its own arguments: each value within the
// bound of the true one and to the bit that of one call.
TEST(CircularKernelTest, LanesGiveEachValueAsOneCallDoes)
{
    std::vector<double> xs = {0.0, -0.0, 0x1p-30, -1e-300, 0.5, -2, 3.141592653589793, 1e5,
                              kCircularReductionLimit, -std::nextafter(kCircularReductionLimit, kInf), 1e22};
    for (int64_t m : {1, 2, 3, 4, 29, 1001, 667543}) {
        for (int64_t sign : {1, -1}) {
            double at = NearestToQuarterTurns(sign * m);
            xs.insert(xs.end(), {at, std::nextafter(at, kInf), at + 0x1p-13, at - 0.5, at + 0.7});
        }
    }
    std::mt19937_64 random(1612);
    std::uniform_real_distribution<double> turns(-40, 40);
    while (xs.size() < 200)
        xs.push_back(turns(random));
    xs.insert(xs.end(), {kInf, -kInf, std::numeric_limits<double>::quiet_NaN()});
    for (size_t n : {size_t{1}, size_t{31}, size_t{32}, size_t{33}, xs.size()}) {
        for (size_t first = 0; first + n <= xs.size(); first += n) {
            for (bool sine : {true, false}) {
                const double* x = xs.data() + first;
                std::vector<double> apart(n), over(x, x + n);
                CircularLanes(x, apart.data(), static_cast<int32_t>(n), sine);
                CircularLanes(over.data(), over.data(), static_cast<int32_t>(n), sine);
                for (size_t i = 0; i < n; ++i) {
                    SCOPED_TRACE(testing::Message() << std::hexfloat << x[i] << (sine ? " sin" : " cos"));
                    const double one = sine ? CircularSin(x[i]) : CircularCos(x[i]);
                    EXPECT_EQ(std::bit_cast<uint64_t>(apart[i]), std::bit_cast<uint64_t>(one));
                    EXPECT_EQ(std::bit_cast<uint64_t>(over[i]), std::bit_cast<uint64_t>(one));
                    if (x[i] == 0) {
                        EXPECT_EQ(apart[i], sine ? 0.0 : 1.0);
                    } else if (std::isfinite(x[i])) {
                        Truth t(x[i]);
                        double bound = std::fabs(x[i]) <= kCircularReductionLimit ? kCircularErrorBound : kLibraryBound;
                        EXPECT_LE(RelativeError(apart[i], sine ? t.sin : t.cos), bound);
                    } else {
                        EXPECT_TRUE(std::isnan(apart[i]));
                    }
                }
            }
        }
    }
}

// The pair of an interval's ends in two lanes: where it answers, each value
// and count to the bit what one reduction gives, each value neither 0 nor
// subnormal (the interval library steps them by their bits); it answers
// for ends away from the multiples of pi/2, and leaves 0 and the ends near
// a multiple to the one reduction.
TEST(CircularKernelTest, PairOfEndsGivesEachValueAsOneReductionDoes)
{
    std::vector<double> xs = {0.0, -0.0, 0x1p-30, -1e-300, 0.5, -2, 3.141592653589793, 1e5, 1.5707963267948966,
                              kCircularReductionLimit, -kCircularReductionLimit};
    for (int64_t m : {1, 2, 3, 4, 29, 1001, 667543}) {
        for (int64_t sign : {1, -1}) {
            double at = NearestToQuarterTurns(sign * m);
            xs.insert(xs.end(), {at, std::nextafter(at, kInf), at + 0x1p-13, at - 0x1p-11, at - 0.5, at + 0.7});
        }
    }
    std::mt19937_64 random(1612);
    std::uniform_real_distribution<double> turns(-40, 40);
    while (xs.size() < 120)
        xs.push_back(turns(random));
    int answered = 0;
    for (double a : xs) {
        for (double b : xs) {
            for (bool sine : {true, false}) {
                SCOPED_TRACE(testing::Message() << std::hexfloat << a << ", " << b << (sine ? " sin" : " cos"));
                CircularValue pair[2];
                if (!circular_steps::PairWithQuarterTurns(a, b, sine, pair))
                    continue;
                ++answered;
                int i = 0;
                for (double x : {a, b}) {
                    const CircularValue one = circular_steps::WithQuarterTurns(x, sine);
                    EXPECT_EQ(std::bit_cast<uint64_t>(pair[i].value), std::bit_cast<uint64_t>(one.value));
                    EXPECT_EQ(pair[i].quarterTurns, one.quarterTurns);
                    EXPECT_TRUE(std::isnormal(pair[i].value));
                    ++i;
                }
            }
        }
    }
    CircularValue pair[2];
    EXPECT_TRUE(circular_steps::PairWithQuarterTurns(0.5, -2, true, pair));
    EXPECT_FALSE(circular_steps::PairWithQuarterTurns(0.5, 0.0, true, pair));
    EXPECT_FALSE(circular_steps::PairWithQuarterTurns(NearestToQuarterTurns(3), 0.5, false, pair));
    EXPECT_GT(answered, 10000);
}

// The sine and cosine of intervals at both zeros, subnormal and tiny ends,
// infinities, the whole line, exterior and undefined operands and points,
// against ball arithmetic at every end and at the extrema between.
TEST(CircularKernelTest, IntervalsAtZerosInfinitiesAndUndefinedEnds)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kSub = std::numeric_limits<double>::denorm_min();
    const Interval boxes[] = {
        {0.0, 0.0}, {-0.0, -0.0}, {-0.0, 0.0}, {0.0, kSub}, {-kSub, kSub}, {-1e-300, 0.0}, {-0x1p-1022, 0x1p-1022},
        {-1e-8, 1e-8}, {0.0, 1.0}, {-2.0, -0.0}, {1e-300, 3.0}, {-kInf, 0.0}, {0.0, kInf}, {-kInf, kInf},
        {2.0, 1.0}, {kInf, -kInf}, {0.0, kNaN}, {kNaN, 1.0}, {kNaN, kNaN}, {1e300, 1e300}, {-1e300, 1e300},
        {1e22, 1e22 + 0x1p24}, {kCircularReductionLimit, kCircularReductionLimit + 1}};
    for (const Interval& x : boxes) {
        for (bool sine : {true, false}) {
            SCOPED_TRACE(testing::Message() << std::hexfloat << x.lo << ", " << x.hi << (sine ? " sin" : " cos"));
            const Interval r = sine ? IntervalSin(x) : IntervalCos(x);
            if (std::isnan(x.lo) || std::isnan(x.hi)) {
                EXPECT_TRUE(std::isnan(r.lo) && std::isnan(r.hi));
                continue;
            }
            EXPECT_TRUE(-1 <= r.lo && r.lo <= r.hi && r.hi <= 1);
            if (IsExteriorInterval(x) || std::isinf(x.lo) || std::isinf(x.hi)) {
                EXPECT_TRUE(r.lo == -1 && r.hi == 1);
                continue;
            }
            for (double end : {x.lo, x.hi}) {
                Truth t(end);
                EXPECT_TRUE(Within(r, sine ? t.sin : t.cos)) << end;
            }
            // An extremum inside reaches its bound.
            for (int64_t m = -3; m <= 3; ++m) {
                if (HoldsQuarterTurn(x.lo, x.hi, m) && std::fabs(x.hi - x.lo) < 10) {
                    const int64_t k = ((m + (sine ? 3 : 0)) % 4 + 4) % 4;  // 0: cos max, 2: cos min
                    if (k == 0) {
                        EXPECT_EQ(r.hi, 1.0) << m;
                    }
                    if (k == 2) {
                        EXPECT_EQ(r.lo, -1.0) << m;
                    }
                }
            }
            // Exact at 0: sin 0 = 0 and cos 0 = 1.
            if (x.lo == 0 && x.hi == 0) {
                EXPECT_TRUE(r.lo == (sine ? 0.0 : 1.0) && r.hi == r.lo);
            }
        }
    }
}

// An interval's bounds hold the true values at its ends, reach 1 or -1
// where an extremum lies inside and only there (unless an end's value
// comes within rounding of it): intervals about multiples of pi/2, across
// them, ending a double or two from them or a little short, up to the
// limit and beyond.
TEST(CircularKernelTest, IntervalsHoldTheirEndsAndTheExtremaInside)
{
    struct Span {
        double before;  // lo = m pi/2 - before
        double after;   // hi = m pi/2 + after
    };
    const Span spans[] = {{0.5, 0.3}, {1e-9, 0.7}, {0.7, 1e-9}, {-0.1, 0.5}, {0.5, -0.1}, {0.0, 0.0}, {0.0, 1.2}};
    const int64_t ms[] = {1, 2, 3, 4, 5, 29, 100, 1001, 77777, 667000, 667543, 667546, 10000000};
    for (int64_t m : ms) {
        for (int64_t sign : {1, -1}) {
            double at = NearestToQuarterTurns(sign * m);
            for (Span span : spans) {
                for (int nudge = -2; nudge <= 2; ++nudge) {
                    double lo = at - span.before, hi = at + span.after;
                    for (int i = 0; i < std::abs(nudge); ++i)
                        lo = std::nextafter(lo, nudge < 0 ? -kInf : kInf);
                    hi = std::max(hi, lo);
                    SCOPED_TRACE(testing::Message() << std::hexfloat << lo << ", " << hi);
                    Truth a(lo), b(hi);
                    Interval s = IntervalSin({lo, hi});
                    Interval c = IntervalCos({lo, hi});
                    EXPECT_TRUE(Within(s, a.sin) && Within(s, b.sin));
                    EXPECT_TRUE(Within(c, a.cos) && Within(c, b.cos));
                    // At k = 0, 1, 2, 3 modulo 4 the cosine is 1, the sine 1,
                    // the cosine -1, the sine -1: the bound reaching it, and
                    // the ends' values that may round to it.
                    const double reached[4] = {c.hi, s.hi, -c.lo, -s.lo};
                    const double ends[4] = {std::max(std::cos(lo), std::cos(hi)), std::max(std::sin(lo), std::sin(hi)),
                                            -std::min(std::cos(lo), std::cos(hi)),
                                            -std::min(std::sin(lo), std::sin(hi))};
                    bool inside[4] = {false, false, false, false};
                    for (int64_t k = sign * m - 2; k <= sign * m + 2; ++k)
                        inside[((k % 4) + 4) % 4] |= HoldsQuarterTurn(lo, hi, k);
                    for (int q = 0; q < 4; ++q) {
                        if (inside[q]) {
                            EXPECT_EQ(reached[q], 1.0) << q;
                        } else if (ends[q] < 1 - 1e-6) {
                            EXPECT_LT(reached[q], 1.0) << q;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace circular_kernel
