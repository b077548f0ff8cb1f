// The ends of the interval library's sums, products, quotients, squares and
// roots against exact values: ball arithmetic at 4,096 bits holds every sum
// and product of two doubles exactly and a quotient or root within 2^-256 of
// itself. Every end must hold the true value, an end of a point operation in
// the range where rounding is judged must be the nearest double on its side,
// and the two builds (by the fused multiply-add and by splitting) must agree
// to the bit, over operands at the edges: both zeros, subnormals, the edges
// of the split and judged ranges, the largest doubles, infinities, NaN, and
// intervals ordinary, exterior and across 0.
#include "numerics/IntervalLibrary.h"

#include "support/ArbBall.h"

#include <arb.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace interval_rounding {

constexpr slong kPrecision = 4096;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

double Below(double v) { return std::nextafter(v, -kInf); }
double Above(double v) { return std::nextafter(v, kInf); }

// Operands at every edge the operations treat apart, and ordinary ones.
std::vector<double> EdgeValues()
{
    std::vector<double> values = {
        0, kTiny, 0x1p-1022, 0x1p-1000, 0x1p-970, 0x1p-480, Below(0x1p-400), 0x1p-400, 0x1.8p-400, 1e-300,
        1e-20, 0.1, 1.0 / 3, 0.5, 1, Above(1), 2, 3, 10, 3.141592653589793, 1e20, Below(0x1p400), 0x1p400,
        Above(0x1p400), 0x1p480, 1e300, 0x1p1000, kMax, kInf};
    const size_t positive = values.size();
    for (size_t i = 0; i < positive; ++i)
        values.push_back(-values[i]);  // -0 among them
    values.push_back(kNaN);
    return values;
}

std::string Describe(Interval x)
{
    std::ostringstream out;
    out.precision(17);
    out << "[" << x.lo << ", " << x.hi << "]";
    return out.str();
}

bool SameBits(Interval a, Interval b)
{
    auto same = [](double u, double v) {
        return (std::isnan(u) && std::isnan(v)) || std::bit_cast<uint64_t>(u) == std::bit_cast<uint64_t>(v);
    };
    return same(a.lo, b.lo) && same(a.hi, b.hi);
}

// The operation in the other build than the one the processor takes (or
// in the only build, where it has no fused multiply-add).
template <class F>
Interval InOtherBuild(F f)
{
    const bool before = UseFusedProducts(false);
    const Interval r = f();
    UseFusedProducts(before);
    return r;
}

using Unary = Interval (*)(Interval);
using Binary = Interval (*)(Interval, Interval);

Interval HalfPower(Interval x)
{
    return IntervalRationalPower(x, {1, 1}, {2, 2});
}

// The exact result of an operation at points, into t; false where it has
// none among the reals.
using UnaryTruth = bool (*)(arb_t t, const arb_t a);
using BinaryTruth = bool (*)(arb_t t, const arb_t a, const arb_t b);

// nearest: a point operation's ends are the nearest doubles where its
// operands can be split (see ExpectEnclosure); a quotient rounds twice.
struct UnaryCase {
    const char* name;
    Unary op;
    UnaryTruth truth;
    bool nearest = true;
};

struct BinaryCase {
    const char* name;
    Binary op;
    BinaryTruth truth;
    bool nearest = true;
};

bool Root(arb_t t, const arb_t a)
{
    if (arb_is_negative(a))
        return false;
    arb_sqrt(t, a, kPrecision);
    return true;
}

const UnaryCase kUnaryCases[] = {
    {"reciprocal", IntervalReciprocal,
     [](arb_t t, const arb_t a) {
         if (arb_is_zero(a))
             return false;
         arb_inv(t, a, kPrecision);
         return true;
     }},
    {"square", IntervalSquare,
     [](arb_t t, const arb_t a) {
         arb_sqr(t, a, kPrecision);
         return true;
     }},
    {"sqrt", IntervalSqrt, Root},
    {"half power", HalfPower, Root},
};

const BinaryCase kBinaryCases[] = {
    {"add", IntervalAdd,
     [](arb_t t, const arb_t a, const arb_t b) {
         arb_add(t, a, b, kPrecision);
         return true;
     }},
    {"subtract", IntervalSubtract,
     [](arb_t t, const arb_t a, const arb_t b) {
         arb_sub(t, a, b, kPrecision);
         return true;
     }},
    {"multiply", IntervalMultiply,
     [](arb_t t, const arb_t a, const arb_t b) {
         arb_mul(t, a, b, kPrecision);
         return true;
     }},
    {"divide", IntervalDivide,
     [](arb_t t, const arb_t a, const arb_t b) {
         if (arb_is_zero(b))
             return false;
         arb_div(t, a, b, kPrecision);
         return true;
     },
     false},
};

// Operands too large or too small to split into halves with exact
// products move their results a step, exact or not.
bool Splits(double v)
{
    return v == 0 || (std::fabs(v) >= 0x1p-400 && std::fabs(v) <= 0x1p400);
}

// r holds the true value t; where the operands split and t lies in the
// range where every operation judges its rounding, each end of a nearest
// operation is the nearest double on its side (an end equal to t stays).
void ExpectEnclosure(Interval r, const arb_t t, bool nearest, const std::string& what)
{
    ArbBall lo(r.lo), hi(r.hi);
    const bool lowerHolds = r.lo == -kInf || arb_le(lo.v, t);
    const bool upperHolds = r.hi == kInf || arb_le(t, hi.v);
    EXPECT_TRUE(lowerHolds && upperHolds) << what << " gives " << Describe(r);
    ArbBall size;
    arb_abs(size.v, t);
    ArbBall low(0x1p-900), high(0x1p900);
    if (!nearest || !arb_gt(size.v, low.v) || !arb_lt(size.v, high.v))
        return;
    ArbBall nextLo(Above(r.lo)), nextHi(Below(r.hi));
    EXPECT_TRUE(arb_gt(nextLo.v, t) && arb_lt(nextHi.v, t)) << what << " is wider than the nearest doubles: " << Describe(r);
}

TEST(IntervalRoundingTest, EndsOfPointOperationsAreTheNearestDoublesInBothBuilds)
{
    const std::vector<double> values = EdgeValues();
    for (double a : values) {
        ArbBall ba(a);
        for (const UnaryCase& c : kUnaryCases) {
            const Interval x{a, a};
            const Interval r = c.op(x);
            const std::string what = std::string(c.name) + " of " + Describe(x);
            EXPECT_TRUE(SameBits(r, InOtherBuild([&] { return c.op(x); }))) << what << " differs between the builds";
            ArbBall t;
            if (std::isfinite(a) && c.truth(t.v, ba.v))
                ExpectEnclosure(r, t.v, c.nearest && Splits(a), what);
        }
        for (double b : values) {
            ArbBall bb(b);
            for (const BinaryCase& c : kBinaryCases) {
                const Interval x{a, a}, y{b, b};
                const Interval r = c.op(x, y);
                const std::string what = std::string(c.name) + " of " + Describe(x) + " and " + Describe(y);
                EXPECT_TRUE(SameBits(r, InOtherBuild([&] { return c.op(x, y); }))) << what << " differs between the builds";
                // 0 over a subnormal: the reciprocal overflows, and 0 times
                // its infinite end is undefined, not a value.
                ArbBall t;
                if (std::isfinite(a) && std::isfinite(b) && c.truth(t.v, ba.v, bb.v) && !IsUndefinedInterval(r))
                    ExpectEnclosure(r, t.v, c.nearest && Splits(a) && Splits(b), what);
            }
        }
    }
}

// Whether r (ordinary or exterior) holds t.
bool Holds(Interval r, const arb_t t)
{
    ArbBall lo(r.lo), hi(r.hi);
    const bool aboveLo = r.lo == -kInf || arb_le(lo.v, t);
    const bool belowHi = r.hi == kInf || arb_le(t, hi.v);
    return IsExteriorInterval(r) ? aboveLo || belowHi : aboveLo && belowHi;
}

bool IsOrdinaryFinite(Interval x)
{
    return x.lo <= x.hi && std::isfinite(x.lo) && std::isfinite(x.hi);
}

TEST(IntervalRoundingTest, IntervalOperandsHoldEveryCornerInBothBuilds)
{
    // Every two ends of these, as an ordinary interval in order and an
    // exterior one the other way; and intervals to infinity and undefined.
    const double ends[] = {-kMax, -1e300, -3,   -0x1p-400, -kTiny,      -0.0,   0,   kTiny,
                           0x1p-480, 1.0 / 3, 2, Above(0x1p400), 1e300, kMax};
    std::vector<Interval> boxes;
    for (double u : ends)
        for (double v : ends)
            if (u != v)
                boxes.push_back({u, v});
    boxes.push_back({-kInf, 2});
    boxes.push_back({-3, kInf});
    boxes.push_back({-kInf, kInf});
    boxes.push_back({1, kNaN});

    for (const Interval& x : boxes) {
        for (const UnaryCase& c : kUnaryCases) {
            const Interval r = c.op(x);
            const std::string what = std::string(c.name) + " of " + Describe(x);
            EXPECT_TRUE(SameBits(r, InOtherBuild([&] { return c.op(x); }))) << what << " differs between the builds";
            if (!IsOrdinaryFinite(x) || IsUndefinedInterval(r))
                continue;
            for (double end : {x.lo, x.hi}) {
                ArbBall be(end), t;
                if (c.truth(t.v, be.v)) {
                    EXPECT_TRUE(Holds(r, t.v)) << what << " gives " << Describe(r) << " without its value at " << end;
                }
            }
        }
    }
    for (const Interval& x : boxes) {
        for (const Interval& y : boxes) {
            for (const BinaryCase& c : kBinaryCases) {
                const Interval r = c.op(x, y);
                const std::string what = std::string(c.name) + " of " + Describe(x) + " and " + Describe(y);
                EXPECT_TRUE(SameBits(r, InOtherBuild([&] { return c.op(x, y); }))) << what << " differs between the builds";
                if (!IsOrdinaryFinite(x) || !IsOrdinaryFinite(y) || IsUndefinedInterval(r))
                    continue;
                for (double u : {x.lo, x.hi}) {
                    for (double v : {y.lo, y.hi}) {
                        ArbBall bu(u), bv(v), t;
                        if (c.truth(t.v, bu.v, bv.v)) {
                            EXPECT_TRUE(Holds(r, t.v)) << what << " gives " << Describe(r) << " without " << u << ", " << v;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace interval_rounding
