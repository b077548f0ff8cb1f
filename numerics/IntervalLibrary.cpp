#include "numerics/IntervalLibrary.h"

#include "CoreUtilities/SmallNumerics.h"
#include "numerics/CircularKernelSteps.h"
#include "numerics/ExactSum.h"
#include "numerics/MathPolicy.h"
#include "numerics/RealLibrary.h"

#include <boost/math/special_functions/digamma.hpp>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr Interval kUndefined{kNaN, kNaN};

// The decorations of a partial-domain scope, per thread: see the header.
thread_local bool ClipDomains = false;
// The notes of the innermost scope, as DomainNote bits and the two below.
thread_local uint32_t Notes = 0;
thread_local bool GapsAtJumps = false;
thread_local bool SplitSignAtZero = false;
// An operand lay wholly outside a clipped function's domain; an operation
// refused operands that may be partly inside its domain.
constexpr uint32_t NoteWhollyOutside = 8;
constexpr uint32_t NoteRefusedInPart = 16;

// The undefined value of an operation whose operands may hold points where
// it is defined.
Interval UndefinedInPart()
{
    Notes |= NoteRefusedInPart;
    return kUndefined;
}
constexpr Interval kWholeLine{-kInf, kInf};

constexpr double kMaxFinite = std::numeric_limits<double>::max();

// Each constant is the double just below its true value; the ...Up
// constants are the next double, just above it.
constexpr double kPi = 3.141592653589793;
constexpr double kPiUp = 3.1415926535897936;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kHalfPiUp = 1.5707963267948968;
constexpr double kThreeHalvesPi = 4.71238898038469;
constexpr double kFullTurn = 6.283185307179586;
constexpr double kFullTurnUp = 6.283185307179587;

// Outward rounding. The C library's elementary functions (exp, log, sin,
// cos, tan, the arc functions, pow, hypot) are within one unit in the last
// place of the true value, the hyperbolic functions, their inverses and
// log10 within two; one step more than that moves an end past the true
// value. Our own sine and cosine are within 1.75 2^-53 of the true value,
// relative, which two steps pass too (CircularKernel.cpp).
constexpr int kElementarySteps = 2;
constexpr int kHyperbolicSteps = 3;

// Forced inline: the small steps of the hot operations, and each of the
// operations' two builds below, are taken without a call.
#define VL_INLINE [[gnu::always_inline]] inline

// Doubles in their order as integers: neighbours differ by 1, and both
// zeros are 0. The sign negates by a mask, not a branch: the signs of the
// ends follow no pattern.
VL_INLINE int64_t OrderKey(double v)
{
    const int64_t bits = std::bit_cast<int64_t>(v);
    const int64_t negative = bits >> 63;  // all ones below 0
    return ((bits & std::numeric_limits<int64_t>::max()) ^ negative) - negative;
}

VL_INLINE double FromOrderKey(int64_t key)
{
    const int64_t negative = key >> 63;
    return std::bit_cast<double>(((key ^ negative) - negative) | (negative & std::numeric_limits<int64_t>::min()));
}

// v moved down (up) by the given number of doubles. -inf (+inf) and NaN
// stay; +inf (-inf) moves to the largest finite double, since an end that
// overflowed stands for a finite value. Lower ends move down and upper
// ends up, which narrows the gap of an exterior interval as it widens an
// ordinary one.
constexpr int64_t kInfinityKey = 0x7ff0000000000000;  // OrderKey(+inf)

VL_INLINE double StepDown(double v, int steps)
{
    if (!(v > -kInf))
        return v;
    return FromOrderKey(std::max(OrderKey(v) - steps, -kInfinityKey));
}

VL_INLINE double StepUp(double v, int steps)
{
    if (!(v < kInf))
        return v;
    return FromOrderKey(std::min(OrderKey(v) + steps, kInfinityKey));
}

// A finite v, one step down when step holds, which it does only for a v
// other than 0: a select, not a branch, as the rounding direction of sums
// and products follows no pattern. -0 becomes 0, as both zeros are one.
VL_INLINE double FiniteStepDownIf(double v, bool step)
{
    const int64_t bits = std::bit_cast<int64_t>(v + 0.0);
    // Down is towards 0 above it, away from 0 below.
    const int64_t down = -((bits >> 63) | 1);
    return std::bit_cast<double>(bits + (down & -static_cast<int64_t>(step)));
}

// a + b rounded down (up): the exact error of the sum tells whether and
// which way it was rounded, so exact sums stay exact.
VL_INLINE double SumDown(double a, double b)
{
    const ExactSum s = TwoSum(a, b);
    if (!std::isfinite(s.sum)) [[unlikely]]
        return s.sum == kInf && std::isfinite(a) && std::isfinite(b) ? kMaxFinite : s.sum;  // an overflow is finite
    return FiniteStepDownIf(s.sum, s.error < 0);  // a sum of 0 is exact
}

VL_INLINE double SumUp(double a, double b)
{
    return -SumDown(-a, -b);
}

// Below this, the parts of a product's error may underflow: its sign is
// not to be trusted.
constexpr double kTinyProduct = 0x1p-960;

// The operations that take products come in two builds: Fused, for a
// processor with a fused multiply-add, finds each product's error in one
// instruction; the other splits the operands. Both give the same bounds to
// the bit. A build for every x86-64 makes std::fma a library call, so the
// fused build is compiled for that instruction alone and chosen per call.
#if defined(__x86_64__)
#define VL_FUSED_BUILD [[gnu::target("fma")]]
const bool kHasFusedMultiplyAdd = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}();
#else
#define VL_FUSED_BUILD
constexpr bool kHasFusedMultiplyAdd = false;
#endif
// The build taken: the fused one where the processor has the instruction,
// unless a test asks for the other (UseFusedProducts).
std::atomic<bool> FusedProducts = kHasFusedMultiplyAdd;

// Operands this far from overflow and underflow (the split range, 2^-400
// to 2^400 in size) split into halves whose products are all exact, and
// their product's error is a double: there the splitting and a fused
// multiply-add give the same error to the bit. Their products lie well
// within the range where the error is judged. Compared as bits, a
// double's size orders as its bits do.
constexpr uint64_t kSplitLowBits = std::bit_cast<uint64_t>(0x1p-400);
constexpr uint64_t kSplitSpanBits = std::bit_cast<uint64_t>(0x1p400) - kSplitLowBits;

// Whether the fused build takes a b - c by one fused multiply-add: both
// operands within the split range, where it gives what the splitting does;
// one test of both, not a branch each.
template <bool Fused>
VL_INLINE bool FusedResidualHolds(double a, double b)
{
    using circular_steps::kMagnitudeBits;
    const uint64_t aOff = (std::bit_cast<uint64_t>(a) & kMagnitudeBits) - kSplitLowBits;
    const uint64_t bOff = (std::bit_cast<uint64_t>(b) & kMagnitudeBits) - kSplitLowBits;
    return Fused && std::max(aOff, bOff) <= kSplitSpanBits;
}

// a b - c, for c within a factor of two of the rounded product a b: its
// sign is exact, 0 only when a b is c, by Dekker's splitting of each
// operand into halves whose products are exact. NaN when an operand is too
// large to split or a product overflowed, the product of the upper halves
// too: near the largest double the halves' product may overflow where a b
// does not, and the infinity it left would have been read as a sign.
VL_INLINE double SplitResidual(double a, double b, double c)
{
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    const double p = a * b;
    double ca = kSplit * a;
    double aHigh = ca - (ca - a);
    double aLow = a - aHigh;
    double cb = kSplit * b;
    double bHigh = cb - (cb - b);
    double bLow = b - bHigh;
    // p - c is exact near p; then a b - p.
    const double residual = (p - c) + (((aHigh * bHigh - p) + aHigh * bLow + aLow * bHigh) + aLow * bLow);
    return std::isfinite(residual) ? residual : kNaN;
}

// a b rounded down (up): exact products stay exact. Infinite operands
// make exact infinities; an overflow, a product too small to judge or
// operands too large to split move one step.
template <bool Fused>
VL_INLINE double ProductDown(double a, double b)
{
    double p = a * b;
    if (FusedResidualHolds<Fused>(a, b)) [[likely]]
        return FiniteStepDownIf(p, __builtin_fma(a, b, -p) < 0);
    if (std::fabs(p) >= kTinyProduct && std::fabs(p) <= kMaxFinite) [[likely]]
        return FiniteStepDownIf(p, !(SplitResidual(a, b, p) >= 0));  // NaN: too large to split
    if (a == 0 || b == 0 || std::isnan(p))
        return p;
    if (std::isinf(a) || std::isinf(b) || p == -kInf)
        return p;
    return StepDown(p, 1);  // tiny, or an overflow to +inf
}

template <bool Fused>
VL_INLINE double ProductUp(double a, double b)
{
    return -ProductDown<Fused>(-a, b);
}

// 1 / v rounded down (up). 1/0 and 1/inf are exact.
template <bool Fused>
VL_INLINE double ReciprocalDown(double v)
{
    double r = 1 / v;
    if (FusedResidualHolds<Fused>(r, v)) [[likely]]
        return FiniteStepDownIf(r, std::signbit(v) ? __builtin_fma(r, v, -1) < 0 : __builtin_fma(r, v, -1) > 0);
    if (!(std::fabs(r) >= kTinyProduct && std::fabs(r) <= kMaxFinite)) [[unlikely]]
        return v == 0 || !std::isfinite(v) ? r : StepDown(r, 1);
    double residual = SplitResidual(r, v, 1);  // r is above 1/v when of the sign of v
    bool above = std::isnan(residual) || (residual != 0 && std::signbit(residual) == std::signbit(v));
    return FiniteStepDownIf(r, above);
}

template <bool Fused>
VL_INLINE double ReciprocalUp(double v)
{
    return -ReciprocalDown<Fused>(-v);
}

bool SqrtIsJudged(double v)
{
    return v >= kTinyProduct && v <= kMaxFinite;
}

// sqrt v rounded down (up), exact for perfect squares; 0 and infinity are
// exact, and roots of tiny numbers move a step. r^2 - v is positive when r
// is above the root, NaN when r^2 overflows.
template <bool Fused>
VL_INLINE double SqrtDown(double v)
{
    double r = std::sqrt(v);
    if (FusedResidualHolds<Fused>(r, r)) [[likely]]
        return FiniteStepDownIf(r, __builtin_fma(r, r, -v) > 0);
    if (!SqrtIsJudged(v)) [[unlikely]]
        return v > 0 && v < kTinyProduct ? StepDown(r, 1) : r;
    return FiniteStepDownIf(r, !(SplitResidual(r, r, v) <= 0));
}

template <bool Fused>
VL_INLINE double SqrtUp(double v)
{
    double r = std::sqrt(v);
    if (FusedResidualHolds<Fused>(r, r)) [[likely]]
        return -FiniteStepDownIf(-r, __builtin_fma(r, r, -v) < 0);
    if (!SqrtIsJudged(v)) [[unlikely]]
        return v > 0 && v < kTinyProduct ? StepUp(r, 1) : r;
    return -FiniteStepDownIf(-r, !(SplitResidual(r, r, v) >= 0));
}

// The square root of an ordinary operand at or above 0.
struct RootOp {
    template <bool Fused>
    VL_INLINE static Interval Run(Interval x)
    {
        return {SqrtDown<Fused>(x.lo), SqrtUp<Fused>(x.hi)};
    }
};

// The operation Op's build for the processor: Op::Run<true> compiled for
// the fused multiply-add, Op::Run<false> for every processor.
template <class Op, class... Operands>
VL_FUSED_BUILD Interval RunFused(Operands... operands)
{
    return Op::template Run<true>(operands...);
}

// Out of line too, so that the choice between the builds is a test and a
// jump: with the plain build inline beside it, the operands of both were
// kept on the stack across the test.
template <class Op, class... Operands>
[[gnu::noinline]] Interval RunPlain(Operands... operands)
{
    return Op::template Run<false>(operands...);
}

template <class Op, class... Operands>
VL_INLINE Interval RunInBuild(Operands... operands)
{
    return FusedProducts.load(std::memory_order_relaxed) ? RunFused<Op>(operands...) : RunPlain<Op>(operands...);
}

// A library function's value at v as bounds below and above. Functions
// through the origin are exact at 0, as are exp, cos and cosh there.
template <double (*F)(double), int Steps, bool ExactAtZero = true>
struct Library {
    static double Below(double v)
    {
        double r = F(v);
        return ExactAtZero && v == 0 ? r : StepDown(r, Steps);
    }
    static double Above(double v)
    {
        double r = F(v);
        return ExactAtZero && v == 0 ? r : StepUp(r, Steps);
    }
    // Both bounds from one call.
    static Interval Both(double v) { return Around(F(v), v); }
    // Both bounds of r, the value F gives at v.
    static Interval Around(double r, double v)
    {
        if (ExactAtZero && v == 0)
            return {r, r};
        return {StepDown(r, Steps), StepUp(r, Steps)};
    }
};

// Bounds of f(1/v): an increasing f takes the bounds of 1/v in order, a
// decreasing f crosswise. 1/v near the end of f's domain may be far
// from the true reciprocal in f's terms (acos near 1), so it is bounded,
// not rounded.
template <double (*F)(double), int Steps, bool Increasing, bool ExactAtZero = true>
struct OfReciprocal {
    static double Below(double v)
    {
        return Library<F, Steps, ExactAtZero>::Below(Increasing ? ReciprocalDown<false>(v) : ReciprocalUp<false>(v));
    }
    static double Above(double v)
    {
        return Library<F, Steps, ExactAtZero>::Above(Increasing ? ReciprocalUp<false>(v) : ReciprocalDown<false>(v));
    }
};

// Bounds of 1 / f(v) for f of one sign at v.
template <double (*F)(double), int Steps>
struct ReciprocalOf {
    static double Below(double v) { return ReciprocalDown<false>(Library<F, Steps>::Above(v)); }
    static double Above(double v) { return ReciprocalUp<false>(Library<F, Steps>::Below(v)); }
};

// Functions whose value is exact.
template <double (*F)(double)>
struct Exact {
    static double Below(double v) { return F(v); }
    static double Above(double v) { return F(v); }
};

double Exp(double v) { return std::exp(v); }
double Log(double v) { return std::log(v); }
double Log10(double v) { return std::log10(v); }
double Tan(double v) { return std::tan(v); }
double Asin(double v) { return std::asin(v); }
double Acos(double v) { return std::acos(v); }
double Atan(double v) { return std::atan(v); }
double Sinh(double v) { return std::sinh(v); }
double Cosh(double v) { return std::cosh(v); }
double Tanh(double v) { return std::tanh(v); }
double Floor(double v) { return std::floor(v); }
double Ceil(double v) { return std::ceil(v); }

using ExpBounds = Library<Exp, kElementarySteps>;
using LogBounds = Library<Log, kElementarySteps>;
using Log10Bounds = Library<Log10, kHyperbolicSteps>;
using SinBounds = Library<CircularSin, kElementarySteps>;
using CosBounds = Library<CircularCos, kElementarySteps>;
using TanBounds = Library<Tan, kElementarySteps>;
using AsinBounds = Library<Asin, kElementarySteps>;
using AcosBounds = Library<Acos, kElementarySteps, false>;
using AtanBounds = Library<Atan, kElementarySteps>;
using SinhBounds = Library<Sinh, kHyperbolicSteps>;
using CoshBounds = Library<Cosh, kHyperbolicSteps>;
using TanhBounds = Library<Tanh, kHyperbolicSteps>;
using AsinhBounds = Library<RealAsinh, kHyperbolicSteps>;
using AcoshBounds = Library<RealAcosh, kHyperbolicSteps>;
using AtanhBounds = Library<RealAtanh, kHyperbolicSteps>;
// The reciprocal functions: cot = 1 / tan, sech = 1 / cosh, asec = acos(1/x),
// acsc = asin(1/x), acoth = atanh(1/x), asech = acosh(1/x), acsch = asinh(1/x).
using CotBounds = ReciprocalOf<Tan, kElementarySteps>;
using SechBounds = ReciprocalOf<Cosh, kHyperbolicSteps>;
using AsecBounds = OfReciprocal<Acos, kElementarySteps, false, false>;
using AcscBounds = OfReciprocal<Asin, kElementarySteps, true>;
using AcothBounds = OfReciprocal<RealAtanh, kHyperbolicSteps, true>;
using AsechBounds = OfReciprocal<RealAcosh, kHyperbolicSteps, true>;
using AcschBounds = OfReciprocal<RealAsinh, kHyperbolicSteps, true>;

// acot x = atan(1/x), plus pi below 0; pi/2 at 0.
struct AcotBounds {
    static double Below(double v)
    {
        if (v < 0)
            return SumDown(AtanBounds::Below(ReciprocalDown<false>(v)), kPi);
        return v > 0 ? AtanBounds::Below(ReciprocalDown<false>(v)) : v == 0 ? kHalfPi : v;
    }
    static double Above(double v)
    {
        if (v < 0)
            return SumUp(AtanBounds::Above(ReciprocalUp<false>(v)), kPiUp);
        return v > 0 ? AtanBounds::Above(ReciprocalUp<false>(v)) : v == 0 ? kHalfPiUp : v;
    }
};

// hypot is exact when one operand is 0.
double HypotDown(double a, double b)
{
    if (a == 0 || b == 0)
        return std::hypot(a, b);
    return StepDown(std::hypot(a, b), kElementarySteps);
}

double HypotUp(double a, double b)
{
    if (a == 0 || b == 0)
        return std::hypot(a, b);
    return StepUp(std::hypot(a, b), kElementarySteps);
}
// Slightly above sup x^(1/3) abs J(x) over orders >= 0 and x > 0 (0.78575).
constexpr double kLandauBound = 0.7858;
// From here on a period count has no fractional part and every count is
// even, so it no longer tells maxima from minima.
constexpr double kPeriodCountLimit = 4503599627370496.0;  // 2^52

bool HasNaN(Interval x)
{
    return IsUndefinedInterval(x);
}

bool IsOrdinary(Interval x)
{
    return x.lo <= x.hi;
}

bool HoldsZero(Interval x)
{
    return x.lo <= 0 && 0 <= x.hi;
}

bool HasInfiniteEnd(Interval x)
{
    return std::isinf(x.lo) || std::isinf(x.hi);
}

Interval Point(double v)
{
    return {v, v};
}

// The two half-lines of an exterior interval.
Interval LowerHalf(Interval x)
{
    return {-kInf, x.hi};
}

Interval UpperHalf(Interval x)
{
    return {x.lo, kInf};
}

// The image of an exterior operand under a non-decreasing function: values
// at or below hi map at or below f(hi), values at or above lo at or above
// f(lo). When the two images meet (equal or saturated ends), only the whole
// line holds them.
Interval NonDecreasingOnExterior(double fLo, double fHi)
{
    return fLo > fHi ? Interval{fLo, fHi} : kWholeLine;
}

// The union of an operation's results on the two half-lines of one exterior
// operand. Either half undefined makes the whole undefined, as one undefined
// product does between ordinary operands; the union alone would keep the
// other half and lose values.
Interval UnionOfHalves(Interval lower, Interval upper)
{
    if (HasNaN(lower) || HasNaN(upper))
        return kUndefined;
    return IntervalUnion(lower, upper);
}

// A two-operand operation extended to exterior operands by splitting each
// into its half-lines.
template <Interval (*Ordinary)(Interval, Interval)>
Interval OverHalfLines(Interval x, Interval y)
{
    bool xExterior = IsExteriorInterval(x);
    bool yExterior = IsExteriorInterval(y);
    if (xExterior && yExterior)
        return IntervalHull4(Ordinary(LowerHalf(x), LowerHalf(y)), Ordinary(LowerHalf(x), UpperHalf(y)),
                             Ordinary(UpperHalf(x), LowerHalf(y)), Ordinary(UpperHalf(x), UpperHalf(y)));
    if (xExterior)
        return UnionOfHalves(Ordinary(LowerHalf(x), y), Ordinary(UpperHalf(x), y));
    if (yExterior)
        return UnionOfHalves(Ordinary(x, LowerHalf(y)), Ordinary(x, UpperHalf(y)));
    return Ordinary(x, y);
}

enum SignClass { Positive, Negative, Mixed };

// [0, b] counts as positive and [a, 0] as negative.
SignClass ClassifySign(Interval x)
{
    if (x.lo >= 0)
        return Positive;
    if (x.hi <= 0)
        return Negative;
    return Mixed;
}

// For each pair of signs, x's class times 3 plus y's, the ends whose
// product is the lower bound and those whose product is the upper: bit 0
// picks x's upper end, bit 1 y's. Two mixed operands take the outer of two
// products each way.
constexpr uint8_t kProductEnds[8][2] = {
    {0b00, 0b11}, {0b01, 0b10}, {0b01, 0b11},  // x positive: y positive, negative, mixed
    {0b10, 0b01}, {0b11, 0b00}, {0b10, 0b00},  // x negative
    {0b10, 0b11}, {0b01, 0b00},                // x mixed
};

template <bool Fused>
VL_INLINE Interval MultiplyOrdinary(Interval x, Interval y)
{
    // 0 times an infinite end has no value.
    if ((HoldsZero(x) && HasInfiniteEnd(y)) || (HoldsZero(y) && HasInfiniteEnd(x))) [[unlikely]]
        return UndefinedInPart();
    const int signs = ClassifySign(x) * 3 + ClassifySign(y);
    if (signs == Mixed * 3 + Mixed)
        return {std::min(ProductDown<Fused>(x.hi, y.lo), ProductDown<Fused>(x.lo, y.hi)),
                std::max(ProductUp<Fused>(x.hi, y.hi), ProductUp<Fused>(x.lo, y.lo))};
    auto xEnd = [&](uint8_t ends) { return ends & 1 ? x.hi : x.lo; };
    auto yEnd = [&](uint8_t ends) { return ends & 2 ? y.hi : y.lo; };
    const uint8_t down = kProductEnds[signs][0], up = kProductEnds[signs][1];
    return {ProductDown<Fused>(xEnd(down), yEnd(down)), ProductUp<Fused>(xEnd(up), yEnd(up))};
}

// Exterior operands split into half-lines.
Interval MultiplyOrdinaryIntervals(Interval x, Interval y)
{
    return MultiplyOrdinary<false>(x, y);
}

// pow(a, b) is exact when a whole base to a whole power stays below 2^53
// (the library's error is below one unit, so an exact result is found
// exactly), and at the trivial bases and exponents.
bool PowerIsExact(double a, double b, double r)
{
    constexpr double kExactWholeLimit = 9007199254740992.0;  // 2^53
    if (b == 0 || b == 1 || a == 0 || a == 1)
        return true;
    return b > 0 && IsWholeNumber(a) && IsWholeNumber(b) && std::fabs(r) < kExactWholeLimit;
}

// Whole powers up to this are products: a cube's bounds cost two directed
// products where the library's pow cost most of an implicit curve's time,
// and are as tight (an error of at most a unit a product).
constexpr double kLargestProductPower = 4;

// a^n for a whole n from 2 to kLargestProductPower, rounded up or down.
double ProductPower(double a, int n, bool up)
{
    const double m = std::fabs(a);
    // An odd power of a negative base is the negated power of its magnitude,
    // rounded the other way.
    const bool negated = std::signbit(a) && n % 2 == 1;
    const bool magnitudeUp = up != negated;
    double p = m;
    for (int k = 1; k < n; ++k)
        p = magnitudeUp ? ProductUp<false>(p, m) : ProductDown<false>(p, m);
    return negated ? -p : p;
}

bool IsProductPower(double b)
{
    return b >= 2 && b <= kLargestProductPower && IsWholeNumber(b);
}

double PowDown(double a, double b)
{
    if (IsProductPower(b))
        return ProductPower(a, static_cast<int>(b), false);
    double r = std::pow(a, b);
    return PowerIsExact(a, b, r) ? r : StepDown(r, kElementarySteps);
}

double PowUp(double a, double b)
{
    if (IsProductPower(b))
        return ProductPower(a, static_cast<int>(b), true);
    double r = std::pow(a, b);
    return PowerIsExact(a, b, r) ? r : StepUp(r, kElementarySteps);
}

// x to the whole power n for even n; f is the end of larger magnitude.
Interval EvenPower(Interval x, double n)
{
    double f = std::fabs(x.lo) < std::fabs(x.hi) ? x.hi : x.lo;
    if (n > 0) {
        if (HoldsZero(x))
            return {0, PowUp(f, n)};
        if (x.hi < 0)
            return {PowDown(x.hi, n), PowUp(x.lo, n)};
        return {PowDown(x.lo, n), PowUp(x.hi, n)};
    }
    if (HoldsZero(x))
        return {PowDown(f, n), kInf};
    if (x.hi < 0)
        return {PowDown(x.lo, n), PowUp(x.hi, n)};
    return {PowDown(x.hi, n), PowUp(x.lo, n)};
}

Interval PowerByPoint(Interval x, double n)
{
    if (IsWholeNumber(n)) {
        if (n == 0)
            return {1, 1};
        if (IsEvenWholeNumber(n))
            return EvenPower(x, n);
        if (n > 0)
            return {PowDown(x.lo, n), PowUp(x.hi, n)};
        if (HoldsZero(x))
            return kWholeLine;
        return {PowDown(x.hi, n), PowUp(x.lo, n)};
    }
    if (x.lo < 0)
        return UndefinedInPart();
    // A half power, as of each derivative of a root, is the root: its
    // bounds the nearest doubles, where pow's step two and cost more.
    if (n == 0.5)
        return RootOp::Run<false>(x);
    if (n >= 0)
        return {PowDown(x.lo, n), PowUp(x.hi, n)};
    return {PowDown(x.hi, n), PowUp(x.lo, n)};
}

Interval PowerBounds(double a, double b)
{
    return {PowDown(a, b), PowUp(a, b)};
}

Interval PowerOfOrdinaryIntervals(Interval x, Interval y)
{
    if (y.lo == y.hi)
        return PowerByPoint(x, y.lo);
    if (!(x.lo >= 0))
        return UndefinedInPart();
    if (x.lo >= 1 && y.lo >= 0)
        return {PowDown(x.lo, y.lo), PowUp(x.hi, y.hi)};
    // x^y = e^(y ln x) with y ln x bilinear: the extremes lie at the corners.
    Interval hull = IntervalHull4(PowerBounds(x.lo, y.lo), PowerBounds(x.hi, y.hi), PowerBounds(x.hi, y.lo),
                                  PowerBounds(x.lo, y.hi));
    if (HoldsZero(y))
        hull = IntervalIncludePoint(hull, 1);
    return hull;
}

// How often 2 divides a finite whole number; 0 counts as divisible without
// end.
double TwosInWholeNumber(double v)
{
    if (v == 0)
        return kInf;
    double count = 0;
    while (IsEvenWholeNumber(v)) {
        v /= 2;
        ++count;
    }
    return count;
}

// The period count of v: trunc(v / pi), less 1 below 0. Kept as a double so
// that any argument has one.
double PeriodCount(double v)
{
    double count = std::trunc(v / kPi);
    return v < 0 ? count - 1 : count;
}

// Bounds of the sine (sine true) or cosine at v: exact at 0.
Interval CircularBounds(double v, bool sine)
{
    return sine ? SinBounds::Both(v) : CosBounds::Both(v);
}

// The hull of the bounds at two ends, within [-1, 1].
Interval CircularHull(Interval a, Interval b)
{
    return {std::max(std::min(a.lo, b.lo), -1.0), std::min(std::max(a.hi, b.hi), 1.0)};
}

// Within the reduction's limit both ends' quarter-turn counts are exact:
// the multiples m pi/2 with lo < m pi/2 <= hi are those counted between
// them. The cosine has its maxima at m = 0 modulo 4 and minima at 2, the
// sine a quarter turn later. An extremum at lo itself is lo's own value.
Interval SinCosWithinReduction(Interval x, bool sine)
{
    // Inline: the two ends' reductions and polynomials run side by side,
    // in the lanes of one register unless a reduction cancels. Sine and
    // cosine step alike; the values of the lanes are neither 0 nor
    // subnormal, and step by their bits.
    CircularValue values[2];
    Interval ends;
    if (circular_steps::PairWithQuarterTurns(x.lo, x.hi, sine, values)) {
        auto around = [](double v) {
            const int64_t bits = std::bit_cast<int64_t>(v);
            const int64_t up = ((bits >> 63) | 1) * kElementarySteps;  // the size grows above 0
            return Interval{std::bit_cast<double>(bits - up), std::bit_cast<double>(bits + up)};
        };
        ends = CircularHull(around(values[0].value), around(values[1].value));
    } else {
        values[0] = circular_steps::WithQuarterTurns(x.lo, sine);
        values[1] = circular_steps::WithQuarterTurns(x.hi, sine);
        ends = CircularHull(SinBounds::Around(values[0].value, x.lo), SinBounds::Around(values[1].value, x.hi));
    }
    const CircularValue lo = values[0], hi = values[1];
    // Whether an m = at modulo 4 is counted between the ends.
    int64_t phase = sine ? 1 : 0;
    auto passes = [&](int64_t at) { return (hi.quarterTurns - at) >> 2 != (lo.quarterTurns - at) >> 2; };
    return {passes(phase + 2) ? -1.0 : ends.lo, passes(phase) ? 1.0 : ends.hi};
}

// Sine (sine true) or cosine. Beyond the reduction's limit sine is read as
// a cosine shifted by 3 pi/2, so one period count tells where both pass
// their extrema: a count step from an even count passes a minimum of the
// cosine, from an odd one a maximum.
Interval IntervalSinCos(Interval x, bool sine)
{
    // The common case first: an ordinary interval within the limit.
    if (x.lo < x.hi && -kCircularReductionLimit <= x.lo && x.hi <= kCircularReductionLimit) [[likely]]
        return SinCosWithinReduction(x, sine);
    if (HasNaN(x))
        return kUndefined;
    if (HasInfiniteEnd(x) || IsExteriorInterval(x))
        return {-1, 1};
    if (x.lo == x.hi) {
        // A point needs no period count, which far out has no precision.
        Interval r = CircularBounds(x.lo, sine);
        return CircularHull(r, r);
    }
    if (std::max(-x.lo, x.hi) <= kCircularReductionLimit)
        return SinCosWithinReduction(x, sine);
    double shift = sine ? kThreeHalvesPi : 0;
    // The counts come from rounded sums and a rounded pi: an end that close
    // to an extremum might be counted on its wrong side, so the ends move
    // outward by that much first. An extremum taken in for that reason is
    // within rounding of an end's value.
    double margin = (std::fabs(x.lo) + std::fabs(x.hi) + 8) * 0x1p-50;
    double countLo = PeriodCount(x.lo - margin + shift);
    double steps = PeriodCount(x.hi + margin + shift) - countLo;
    if (steps >= 2)
        return {-1, 1};
    Interval ends = CircularHull(CircularBounds(x.lo, sine), CircularBounds(x.hi, sine));
    if (steps == 0)
        return ends;
    if (std::fabs(countLo) >= kPeriodCountLimit)
        return {-1, 1};
    if (IsEvenWholeNumber(countLo))
        return {-1, ends.hi};
    return {ends.lo, 1};
}

// The whole part of v / pi (less 1 below 0) and whether v / pi is whole,
// that is v lies on a pole.
struct PolePosition {
    double whole;
    bool onPole;
};

PolePosition LocatePole(double v)
{
    double whole;
    double fraction = std::modf(v / kPi, &whole);
    return {v < 0 ? whole - 1 : whole, fraction == 0};
}

// True when a pole of tangent (shift pi/2) or cotangent (shift 0) lies in
// the ordinary interval x or on one of its ends.
bool PoleBetween(Interval x, double shift)
{
    PolePosition lo = LocatePole(x.lo + shift);
    PolePosition hi = LocatePole(x.hi + shift);
    return lo.whole != hi.whole || lo.onPole || hi.onPole;
}

// tan or cot over an operand with a pole inside, r the bounds at its ends
// (lower end first). Narrower than half a period, the operand holds one
// pole and no zero, so the function leaves through infinity and comes back
// from the other side: the values are the two half-lines beyond the ends'
// values, an exterior interval. Its ends have opposite signs unless an end
// sits on the pole or rounding put it on the wrong side of it: then the
// whole line.
Interval AcrossOnePole(Interval x, Interval r)
{
    if (!(x.hi - x.lo < kHalfPi) || !(r.lo > 0 && r.hi < 0))
        return kWholeLine;
    return r;
}

// Operands of asec, acsc and acoth: abs x >= 1 throughout.
bool OutsideUnitGap(Interval x)
{
    if (IsOrdinary(x))
        return x.hi <= -1 || x.lo >= 1;
    return x.hi <= -1 && x.lo >= 1;
}

bool InsideUnitInterval(Interval x)
{
    return -1 <= x.lo && x.lo <= x.hi && x.hi <= 1;
}


// Within a partial-domain scope, an ordinary operand that lies partly in
// [low, high] is cut to that part and the thread notes it.
Interval ClipToDomain(Interval x, double low, double high)
{
    if (ClipDomains && x.lo <= x.hi && (x.hi < low || x.lo > high)) {
        Notes |= NoteWhollyOutside;
        return kUndefined;
    }
    if (!ClipDomains || !(x.lo <= x.hi) || (x.lo >= low && x.hi <= high))
        return x;
    Notes |= NotePartlyDefined;
    return {std::max(x.lo, low), std::min(x.hi, high)};
}

bool NonNegativeOrdinary(Interval x)
{
    return 0 <= x.lo && x.lo <= x.hi;
}

// [f(lo), f(hi)] of a function increasing on its domain, when the operand
// lies in it; F gives bounds of f below and above its value.
template <class F>
Interval IncreasingWhere(bool inDomain, Interval x)
{
    if (HasNaN(x))
        return kUndefined;
    return inDomain ? Interval{F::Below(x.lo), F::Above(x.hi)} : UndefinedInPart();
}

template <class F>
Interval DecreasingWhere(bool inDomain, Interval x)
{
    if (HasNaN(x))
        return kUndefined;
    return inDomain ? Interval{F::Below(x.hi), F::Above(x.lo)} : UndefinedInPart();
}

// A function increasing on the whole line: exterior operands map by
// NonDecreasingOnExterior.
template <class F>
Interval IncreasingEverywhere(Interval x)
{
    double fLo = F::Below(x.lo);
    double fHi = F::Above(x.hi);
    if (IsExteriorInterval(x))
        return NonDecreasingOnExterior(fLo, fHi);
    return {fLo, fHi};
}

Interval MinOfOrdinary(Interval x, Interval y)
{
    return {MinDouble(x.lo, y.lo), MinDouble(x.hi, y.hi)};
}

Interval MaxOfOrdinary(Interval x, Interval y)
{
    return {MaxDouble(x.lo, y.lo), MaxDouble(x.hi, y.hi)};
}

// A bound on abs J of the orders n at every x with abs x >= m; infinity when
// none is known. sqrt(2 / (pi x)) bounds the orders with abs n <= 1/2 only;
// higher orders rise above it near their first maximum (J2 at 3.05), where
// Landau's bound 0.7858 x^(-1/3), true for every order >= 0, holds them.
// Negative orders other than whole numbers grow without end towards 0.
double BesselBound(Interval n, double m)
{
    Interval order = n;
    if (n.lo == n.hi && IsWholeNumber(n.lo))
        order = Point(std::fabs(n.lo));  // J of -k is J of k up to sign
    if (!IsOrdinary(order) || order.lo < -0.5)
        return kInf;
    double envelope = std::sqrt(2 / (kPi * m));
    double bound = order.hi <= 0.5 ? envelope : std::max(order.lo < 0 ? envelope : 0, kLandauBound / std::cbrt(m));
    return order.lo >= 0 ? std::min(bound, 1.0) : bound;
}

// Bounds of atan2 with a zero y of either sign on the upper side, so that
// the negative x axis has angle pi; exact on the positive x axis.
double Atan2Below(double y, double x)
{
    double a = std::atan2(y + 0.0, x);
    return y == 0 && x >= 0 ? a : std::max(StepDown(a, kElementarySteps), -kPiUp);
}

double Atan2Above(double y, double x)
{
    double a = std::atan2(y + 0.0, x);
    return y == 0 && x >= 0 ? a : std::min(StepUp(a, kElementarySteps), kPiUp);
}

Interval Atan2Bounds(double y, double x)
{
    return {Atan2Below(y, x), Atan2Above(y, x)};
}

// Bounds of the angle of the point (x, y) in [0, 2 pi): atan2, plus 2 pi
// below the x axis (y < 0, where atan2 is negative).
double AngleBelow(double y, double x)
{
    return y < 0 ? SumDown(Atan2Below(y, x), kFullTurn) : std::max(Atan2Below(y, x), 0.0);
}

double AngleAbove(double y, double x)
{
    return y < 0 ? SumUp(Atan2Above(y, x), kFullTurnUp) : Atan2Above(y, x);
}

TruthInterval Decide(bool certainlyTrue, bool certainlyFalse, Interval x, Interval y)
{
    if (certainlyTrue)
        return TruthTrue;
    if (certainlyFalse)
        return TruthFalse;
    if (HasNaN(x) || HasNaN(y))
        return kUndefined;
    return TruthUndecided;
}

bool BothOrdinary(Interval x, Interval y)
{
    return IsOrdinary(x) && IsOrdinary(y);
}

// y is ordinary and lies inside the gap of the exterior x.
bool InsideGap(Interval x, Interval y)
{
    return IsExteriorInterval(x) && IsOrdinary(y) && x.hi < y.lo && y.hi < x.lo;
}

// x! = Gamma(x + 1) bounded below and above, from the long double gamma
// function (its error, and that of x + 1, are far below a double's unit).
// Whole values up to 22 have exact products (from 23! on the product
// rounds); negative whole numbers are poles.
constexpr int kFactorialSteps = 2;
// Where x! has its minimum above -1.
constexpr double kFactorialMinimumAt = 0.46163214496836236;
// Below this, x! between two poles never leaves the subnormal range.
constexpr double kDeepestFactorialExtremum = -180;

double FactorialBound(double v, bool above)
{
    if (IsWholeNumber(v) && v >= 0 && v <= 22)
        return RealFactorial(v);
    if (IsWholeNumber(v) && v < 0)
        return kNaN;
    double g = static_cast<double>(std::tgamma(static_cast<long double>(v) + 1.0L));
    return above ? StepUp(g, kFactorialSteps) : StepDown(g, kFactorialSteps);
}

double FactorialDown(double v)
{
    return FactorialBound(v, false);
}

double FactorialUp(double v)
{
    return FactorialBound(v, true);
}

double Digamma(double t)
{
    return boost::math::digamma(t, NoThrowPolicy());
}

// A step function's values over an operand: within a partial-domain scope
// more than one value is noted as a jump, and under a jump-gap scope two
// neighbouring values give the exterior interval that leaves out the gap
// between them, as a pole's does.
Interval StepValues(Interval r, bool ordinary)
{
    if (!ClipDomains || !ordinary || !(r.lo < r.hi))
        return r;
    Notes |= NoteJumped;
    return GapsAtJumps && r.hi - r.lo == 1 ? Interval{r.hi, r.lo} : r;
}

// A sign whose operand holds 0 inside: see JumpGapScope. Only the first
// such sign is split, so that the two evaluations together cover every
// point of the box; the others keep all three values.
Interval SignAcrossZero()
{
    const Interval all = StepValues({-1, 1}, true);
    if (!ClipDomains || !GapsAtJumps || (Notes & NoteSignSplit))
        return all;
    Notes |= NoteSignSplit;
    return SplitSignAtZero ? Interval{0, 0} : Interval{1, -1};
}

// The operations that take products, each in both builds (RunInBuild).
struct MultiplyOp {
    template <bool Fused>
    VL_INLINE static Interval Run(Interval x, Interval y)
    {
        if (HasNaN(x) || HasNaN(y))
            return kUndefined;
        if (IsExteriorInterval(x) || IsExteriorInterval(y)) [[unlikely]]
            return OverHalfLines<MultiplyOrdinaryIntervals>(x, y);
        return MultiplyOrdinary<Fused>(x, y);
    }
};

struct ReciprocalOp {
    template <bool Fused>
    VL_INLINE static Interval Run(Interval x)
    {
        Interval r{ReciprocalDown<Fused>(x.hi), ReciprocalUp<Fused>(x.lo)};
        // Ends at both infinities give the whole line back; infinity itself
        // (∞ typed, 1/0) has the reciprocal 0.
        if (r.lo == 0 && r.hi == 0 && x.lo != x.hi)
            return kWholeLine;
        return r;
    }
};

struct DivideOp {
    template <bool Fused>
    VL_INLINE static Interval Run(Interval x, Interval y)
    {
        return MultiplyOp::Run<Fused>(x, ReciprocalOp::Run<Fused>(y));
    }
};

// The square of the end of least size, or 0 between ends of both signs,
// and of the end of greatest size: the squares grow with the size.
struct SquareOp {
    template <bool Fused>
    VL_INLINE static Interval Run(Interval x)
    {
        if (HasNaN(x))
            return kUndefined;
        const double inner = std::min(std::fabs(x.lo), std::fabs(x.hi));
        if (IsExteriorInterval(x)) {
            if (x.lo <= 0 || x.hi >= 0)
                return {0, kInf};
            return {ProductDown<Fused>(inner, inner), kInf};
        }
        const double outer = std::max(std::fabs(x.lo), std::fabs(x.hi));
        return {x.lo < 0 && 0 < x.hi ? 0 : ProductDown<Fused>(inner, inner), ProductUp<Fused>(outer, outer)};
    }
};

}  // namespace

bool UseFusedProducts(bool use)
{
    return FusedProducts.exchange(use && kHasFusedMultiplyAdd);
}

Interval IntervalAdd(Interval x, Interval y)
{
    // Ordinary operands with finite sums, the common case: both ends in the
    // lanes of one register, the upper end as the lower end of the negated
    // sum, each stepped down as FiniteStepDownIf does, by its bits.
    using circular_steps::PairBits;
    using circular_steps::PairLanes;
    const ExactSumOf<PairLanes> sums = TwoSum(circular_steps::PairOf(x.lo, -x.hi), circular_steps::PairOf(y.lo, -y.hi));
    const PairLanes finite = sums.sum - sums.sum;  // 0, or NaN for an infinite or NaN sum
    if ((x.lo <= x.hi) & (y.lo <= y.hi) & (finite[0] + finite[1] == 0)) [[likely]] {
        const PairBits bits = std::bit_cast<PairBits>(sums.sum + 0.0);
        const PairBits negative = std::bit_cast<PairBits>(sums.sum < 0);
        const PairBits down = 0 - (negative + negative) - 1;  // towards 0 above it, away below
        const PairLanes ends = std::bit_cast<PairLanes>(bits + (down & std::bit_cast<PairBits>(sums.error < 0)));
        return {ends[0], -ends[1]};
    }
    if (std::isnan(x.lo) || std::isnan(y.lo))
        return kUndefined;
    bool xExterior = IsExteriorInterval(x);
    bool yExterior = IsExteriorInterval(y);
    if (xExterior && yExterior)
        return kWholeLine;
    Interval sum{SumDown(x.lo, y.lo), SumUp(x.hi, y.hi)};
    if (HasNaN(sum))
        return kWholeLine;
    if (xExterior || yExterior)
        return sum.hi >= sum.lo ? kWholeLine : sum;
    return sum;
}

Interval IntervalNegate(Interval x)
{
    return {-x.hi, -x.lo};
}

Interval IntervalSubtract(Interval x, Interval y)
{
    return IntervalAdd(x, IntervalNegate(y));
}

Interval IntervalMultiply(Interval x, Interval y)
{
    return RunInBuild<MultiplyOp>(x, y);
}

Interval IntervalReciprocal(Interval x)
{
    return RunInBuild<ReciprocalOp>(x);
}

Interval IntervalDivide(Interval x, Interval y)
{
    return RunInBuild<DivideOp>(x, y);
}

Interval IntervalUnion(Interval x, Interval y)
{
    if (HasNaN(x))
        return kUndefined;
    if (HasNaN(y))
        return x;
    bool xExterior = IsExteriorInterval(x);
    bool yExterior = IsExteriorInterval(y);
    if (xExterior && yExterior) {
        Interval gaps{std::min(x.lo, y.lo), std::max(x.hi, y.hi)};
        return gaps.lo > gaps.hi ? gaps : kWholeLine;
    }
    if (xExterior || yExterior)
        return kWholeLine;
    Interval hull{std::min(x.lo, y.lo), std::max(x.hi, y.hi)};
    if (hull.lo != -kInf || hull.hi != kInf)
        return hull;
    // Two half-lines pointing away from each other leave a gap between them.
    if (x.lo == -kInf && y.hi == kInf && x.hi < y.lo)
        return {y.lo, x.hi};
    if (y.lo == -kInf && x.hi == kInf && y.hi < x.lo)
        return {x.lo, y.hi};
    return kWholeLine;
}

Interval IntervalJoinPieces(Interval x, Interval y)
{
    const Interval joined = IntervalUnion(x, y);
    if (!ClipDomains || HasNaN(x) || HasNaN(y))
        return joined;
    Notes |= NoteJumped;
    if (!GapsAtJumps || IsExteriorInterval(x) || IsExteriorInterval(y))
        return joined;
    const Interval lower = x.hi < y.lo ? x : y, upper = x.hi < y.lo ? y : x;
    return lower.hi < upper.lo ? Interval{upper.lo, lower.hi} : joined;
}

Interval IntervalHull4(Interval a, Interval b, Interval c, Interval d)
{
    if (HasNaN(a) || HasNaN(b) || HasNaN(c) || HasNaN(d))
        return kUndefined;
    return {std::min({a.lo, b.lo, c.lo, d.lo}), std::max({a.hi, b.hi, c.hi, d.hi})};
}

Interval IntervalPower(Interval x, Interval y)
{
    if (HasNaN(x) || HasNaN(y))
        return kUndefined;
    return OverHalfLines<PowerOfOrdinaryIntervals>(x, y);
}

Interval IntervalRationalPower(Interval x, Interval m, Interval n)
{
    // The half power of each derivative of a root, first: the exponent is
    // the point 1/2, and the root's bounds are the power's.
    if (m.lo == 1 && m.hi == 1 && n.lo == 2 && n.hi == 2 && NonNegativeOrdinary(x))
        return RunInBuild<RootOp>(x);
    bool wholePoints = m.lo == m.hi && n.lo == n.hi && IsWholeNumber(m.lo) && IsWholeNumber(n.lo) &&
                       std::isfinite(m.lo) && std::isfinite(n.lo) && n.lo != 0;
    if (wholePoints && IsOrdinary(x) && x.lo < 0) {
        // m/n in lowest terms has an odd denominator exactly when n holds no
        // more factors of 2 than m, and an even numerator when m holds more.
        double twosInM = TwosInWholeNumber(m.lo);
        double twosInN = TwosInWholeNumber(n.lo);
        if (twosInN <= twosInM) {
            bool evenNumerator = twosInM > twosInN;
            // m/n is rarely a double: its bounds make the exponent.
            Interval e = IntervalMultiply(m, IntervalReciprocal(n));
            if (x.hi <= 0) {
                Interval r = PowerOfOrdinaryIntervals({-x.hi, -x.lo}, e);
                return evenNumerator ? r : IntervalNegate(r);
            }
            Interval positive = PowerOfOrdinaryIntervals({0, x.hi}, e);
            Interval negative = PowerOfOrdinaryIntervals({0, -x.lo}, e);
            if (!evenNumerator)
                negative = IntervalNegate(negative);
            return IntervalUnion(negative, positive);
        }
    }
    return IntervalPower(x, IntervalMultiply(m, IntervalReciprocal(n)));
}

Interval IntervalSquare(Interval x)
{
    return RunInBuild<SquareOp>(x);
}

Interval IntervalAbs(Interval x)
{
    if (HasNaN(x))
        return kUndefined;
    if (IsExteriorInterval(x)) {
        if (x.lo <= 0 || x.hi >= 0)
            return {0, kInf};
        return {std::min(x.lo, -x.hi), kInf};
    }
    double a = std::fabs(x.lo);
    double b = std::fabs(x.hi);
    return {x.lo < 0 && 0 < x.hi ? 0 : std::min(a, b), std::max(a, b)};
}

Interval IntervalSqrt(Interval x)
{
    x = ClipToDomain(x, 0, kInf);
    if (HasNaN(x))
        return kUndefined;
    return NonNegativeOrdinary(x) ? RunInBuild<RootOp>(x) : UndefinedInPart();
}

Interval IntervalExp(Interval x)
{
    return IncreasingEverywhere<ExpBounds>(x);
}

Interval IntervalLn(Interval x)
{
    x = ClipToDomain(x, 0, kInf);
    return IncreasingWhere<LogBounds>(NonNegativeOrdinary(x), x);
}

Interval IntervalLog10(Interval x)
{
    x = ClipToDomain(x, 0, kInf);
    return IncreasingWhere<Log10Bounds>(NonNegativeOrdinary(x), x);
}

Interval IntervalSin(Interval x)
{
    return IntervalSinCos(x, true);
}

Interval IntervalCos(Interval x)
{
    return IntervalSinCos(x, false);
}

Interval IntervalTan(Interval x)
{
    if (HasNaN(x))
        return kUndefined;
    if (HasInfiniteEnd(x) || IsExteriorInterval(x))
        return kWholeLine;
    Interval r{TanBounds::Below(x.lo), TanBounds::Above(x.hi)};
    if (PoleBetween(x, kHalfPi))
        return AcrossOnePole(x, r);
    // Rounding may put the ends on either side of a pole.
    if (r.hi < r.lo)
        return kWholeLine;
    return r;
}

Interval IntervalCot(Interval x)
{
    if (HasNaN(x))
        return kUndefined;
    if (HasInfiniteEnd(x) || IsExteriorInterval(x))
        return kWholeLine;
    Interval r{CotBounds::Below(x.hi), CotBounds::Above(x.lo)};
    if (PoleBetween(x, 0))
        return AcrossOnePole(x, r);
    return r;
}

Interval IntervalSec(Interval x)
{
    return IntervalReciprocal(IntervalCos(x));
}

Interval IntervalCsc(Interval x)
{
    return IntervalReciprocal(IntervalSin(x));
}

Interval IntervalAsin(Interval x)
{
    x = ClipToDomain(x, -1, 1);
    return IncreasingWhere<AsinBounds>(InsideUnitInterval(x), x);
}

Interval IntervalAcos(Interval x)
{
    x = ClipToDomain(x, -1, 1);
    return DecreasingWhere<AcosBounds>(InsideUnitInterval(x), x);
}

Interval IntervalAtan(Interval x)
{
    if (HasNaN(x))
        return kUndefined;
    if (IsExteriorInterval(x))
        return {-kHalfPiUp, kHalfPiUp};
    return {AtanBounds::Below(x.lo), AtanBounds::Above(x.hi)};
}

Interval IntervalAcot(Interval x)
{
    if (HasNaN(x))
        return kUndefined;
    if (IsExteriorInterval(x))
        return {0, kPiUp};
    return {std::max(AcotBounds::Below(x.hi), 0.0), AcotBounds::Above(x.lo)};
}

Interval IntervalAsec(Interval x)
{
    return IncreasingWhere<AsecBounds>(OutsideUnitGap(x), x);
}

Interval IntervalAcsc(Interval x)
{
    return DecreasingWhere<AcscBounds>(OutsideUnitGap(x), x);
}

Interval IntervalSinh(Interval x)
{
    return IncreasingEverywhere<SinhBounds>(x);
}

Interval IntervalCosh(Interval x)
{
    if (HasNaN(x))
        return kUndefined;
    // cosh is at least 1.
    auto below = [](double v) { return std::max(CoshBounds::Below(v), 1.0); };
    if (IsExteriorInterval(x)) {
        if (x.lo > 0 && x.hi < 0)
            return {below(std::min(x.lo, -x.hi)), kInf};
        return {1, kInf};
    }
    if (x.hi < 0)
        return {below(x.hi), CoshBounds::Above(x.lo)};
    if (x.lo > 0)
        return {below(x.lo), CoshBounds::Above(x.hi)};
    return {1, CoshBounds::Above(std::max(x.hi, -x.lo))};
}

Interval IntervalTanh(Interval x)
{
    if (HasNaN(x))
        return kUndefined;
    if (IsExteriorInterval(x))
        return {-1, 1};
    return {std::max(TanhBounds::Below(x.lo), -1.0), std::min(TanhBounds::Above(x.hi), 1.0)};
}

Interval IntervalCoth(Interval x)
{
    return IntervalReciprocal(IntervalTanh(x));
}

Interval IntervalSech(Interval x)
{
    if (HasNaN(x))
        return kUndefined;
    // sech is at most 1.
    auto above = [](double v) { return std::min(SechBounds::Above(v), 1.0); };
    if (IsExteriorInterval(x)) {
        if (x.lo > 0 && x.hi < 0)
            return {0, above(std::min(x.lo, -x.hi))};
        return {0, 1};
    }
    if (x.hi < 0)
        return {SechBounds::Below(x.lo), above(x.hi)};
    if (x.lo > 0)
        return {SechBounds::Below(x.hi), above(x.lo)};
    return {SechBounds::Below(std::max(x.hi, -x.lo)), 1};
}

Interval IntervalCsch(Interval x)
{
    return IntervalReciprocal(IntervalSinh(x));
}

Interval IntervalAsinh(Interval x)
{
    return IncreasingEverywhere<AsinhBounds>(x);
}

Interval IntervalAcosh(Interval x)
{
    x = ClipToDomain(x, 1, kInf);
    Interval r = IncreasingWhere<AcoshBounds>(1 <= x.lo && x.lo <= x.hi, x);
    r.lo = std::max(r.lo, 0.0);  // acosh is not negative
    return r;
}

Interval IntervalAtanh(Interval x)
{
    x = ClipToDomain(x, -1, 1);
    return IncreasingWhere<AtanhBounds>(InsideUnitInterval(x), x);
}

Interval IntervalAcoth(Interval x)
{
    return DecreasingWhere<AcothBounds>(OutsideUnitGap(x), x);
}

Interval IntervalAsech(Interval x)
{
    Interval r = DecreasingWhere<AsechBounds>(0 <= x.lo && x.lo <= x.hi && x.hi <= 1, x);
    r.lo = std::max(r.lo, 0.0);  // asech is not negative
    return r;
}

Interval IntervalAcsch(Interval x)
{
    if (x.lo == -kInf && x.hi == kInf)
        return kWholeLine;
    return {AcschBounds::Below(x.hi), AcschBounds::Above(x.lo)};
}

Interval IntervalFloor(Interval x)
{
    return StepValues(IncreasingEverywhere<Exact<Floor>>(x), x.lo <= x.hi);
}

Interval IntervalCeil(Interval x)
{
    return StepValues(IncreasingEverywhere<Exact<Ceil>>(x), x.lo <= x.hi);
}

Interval IntervalSign(Interval x)
{
    if (HasNaN(x))
        return kUndefined;
    if (IsExteriorInterval(x))
        return {-1, 1};
    if (x.lo > 0)
        return {1, 1};
    if (x.lo == 0)
        return x.hi > 0 ? StepValues({0, 1}, true) : Interval{0, 0};
    if (x.hi < 0)
        return {-1, -1};
    return x.hi == 0 ? StepValues({-1, 0}, true) : SignAcrossZero();
}

Interval IntervalMin(Interval x, Interval y)
{
    if (HasNaN(x) || HasNaN(y))
        return kUndefined;
    return OverHalfLines<MinOfOrdinary>(x, y);
}

Interval IntervalMax(Interval x, Interval y)
{
    if (HasNaN(x) || HasNaN(y))
        return kUndefined;
    return OverHalfLines<MaxOfOrdinary>(x, y);
}

Interval IntervalMod(Interval x, Interval y)
{
    Interval quotient = IntervalFloor(IntervalMultiply(x, IntervalReciprocal(y)));
    return IntervalAdd(x, IntervalNegate(IntervalMultiply(y, quotient)));
}

Interval IntervalFactorial(Interval x)
{
    if (HasNaN(x))
        return kUndefined;
    if (x.lo < -1 && std::floor(x.lo) != std::floor(x.hi))
        return kWholeLine;
    if (IsExteriorInterval(x))
        return kWholeLine;
    Interval r{std::min(FactorialDown(x.lo), FactorialDown(x.hi)), std::max(FactorialUp(x.lo), FactorialUp(x.hi))};
    if (HasNaN(r))
        return kWholeLine;
    // Between two poles, and above -1, x! has one extremum: where the
    // digamma function of x + 1 changes sign.
    if (x.lo >= -1) {
        if (x.lo < kFactorialMinimumAt && kFactorialMinimumAt < x.hi)
            r.lo = std::min(r.lo, FactorialDown(kFactorialMinimumAt));
        return r;
    }
    double t0 = x.lo + 1;
    double t1 = x.hi + 1;
    if (!(Digamma(t0) < 0 && Digamma(t1) > 0))
        return r;
    // Signs alternate between poles: positive (a minimum) where the number
    // of poles between x and -1 is odd.
    bool positive = IsEvenWholeNumber(-std::floor(x.lo) - 1);
    double extremum = 0;  // the deep extrema are below every double
    if (x.lo > kDeepestFactorialExtremum) {
        // Bisection to the last bit: the value there is within rounding of
        // the extremum, as the slope vanishes.
        for (;;) {
            double middle = 0.5 * (t0 + t1);
            if (middle <= t0 || middle >= t1)
                break;
            (Digamma(middle) < 0 ? t0 : t1) = middle;
        }
        double g = static_cast<double>(std::tgamma(static_cast<long double>(t0)));
        extremum = positive ? StepDown(g, kFactorialSteps) : StepUp(g, kFactorialSteps);
    }
    if (positive)
        r.lo = std::min(r.lo, extremum);
    else
        r.hi = std::max(r.hi, extremum);
    return r;
}

// Bounds of n choose k (whole, 0 < k < n) around v, its Stirling form in
// doubles. The factorials' remainders r_m, 1/(12m + 1) < r_m < 1/(12m),
// put the coefficient within exp(1/(12n)) above and exp(-1/(12k) -
// 1/(12(n - k))) below the exact form; the doubles' powers raise the
// rounding of n/(n - k) and (n - k)/k to the n-th and k-th power, and a
// value from logarithms carries their rounding times its own logarithm.
Interval StirlingBounds(double n, double k, double v)
{
    constexpr double kUnit = 0x1p-53;
    const double rounding = 4 * (n + k + 8) * kUnit + 4 * std::fabs(std::log(v)) * kUnit;
    const double below = 1 / (12 * k) + 1 / (12 * (n - k)) + rounding;
    const double above = 1 / (12 * n) + rounding;
    // Past the doubles' range, or rounding that leaves no digit: the
    // coefficient is at least n.
    if (!std::isfinite(v))
        return {std::numeric_limits<double>::max(), kInf};
    if (!(rounding < 0.5))
        return {StepDown(n, 1), kInf};
    return {StepDown(v * std::exp(-below), 4), StepUp(v * std::exp(above), 4)};
}

Interval IntervalBinomial(Interval n, Interval k)
{
    if (n.lo == n.hi && k.lo == k.hi) {
        double v = RealBinomial(n.lo, k.lo);
        // Whole operands near each other take a product of m rounded
        // quotients and products; the edges 0 and 1 are exact.
        double m = std::min(k.lo, n.lo - k.lo);
        if (IsWholeNumber(n.lo) && IsWholeNumber(k.lo) && n.lo >= 0 && k.lo >= 0 && std::fabs(n.lo - k.lo) < 1000 &&
            v != 0 && v != 1 && m > 0) {
            int steps = 2 * static_cast<int>(m) + 2;
            Interval r{StepDown(v, steps), StepUp(v, steps)};
            // The coefficient is a whole number: when only one lies within
            // the bounds, it is the value.
            double whole = std::ceil(r.lo);
            return whole == std::floor(r.hi) ? Point(whole) : r;
        }
        if (IsWholeNumber(n.lo) && IsWholeNumber(k.lo))
            return v == 0 || v == 1 || std::isnan(v) ? Point(v) : StirlingBounds(n.lo, k.lo, v);
    }
    Interval denominator = IntervalMultiply(IntervalFactorial(k), IntervalFactorial(IntervalSubtract(n, k)));
    return IntervalMultiply(IntervalFactorial(n), IntervalReciprocal(denominator));
}

Interval IntervalBesselJ(Interval n, Interval x)
{
    if (HasNaN(n) || HasNaN(x))
        return kUndefined;
    // An exterior x reaches to both infinities, so it never counts as narrow.
    if (n.lo == n.hi && IsOrdinary(x) && x.hi - x.lo <= kHalfPi)
        return IntervalHull4(Point(RealBesselJ(n.lo, x.lo)), Point(RealBesselJ(n.hi, x.lo)),
                             Point(RealBesselJ(n.lo, x.hi)), Point(RealBesselJ(n.hi, x.hi)));
    double bound = BesselBound(n, IntervalAbs(x).lo);
    return std::isinf(bound) ? kWholeLine : Interval{-bound, bound};
}

Interval IntervalAngle(Interval y, Interval x)
{
    if (HasNaN(y) || HasNaN(x))
        return kUndefined;
    if (IsExteriorInterval(y) || IsExteriorInterval(x))
        return {0, kFullTurnUp};
    if (y.lo < 0 && 0 <= y.hi) {
        if (x.hi >= 0)
            return {0, kFullTurnUp};
        return {AngleBelow(y.hi, x.hi), AngleAbove(y.lo, x.hi)};
    }
    // The box lies on one side of the x axis (or on it): the extreme angles
    // are at the corners nearest the start and the end of the sweep.
    double c = y.hi > 0 ? x.hi : x.lo;
    double b = y.hi > 0 ? x.lo : x.hi;
    return {AngleBelow(c > 0 ? y.lo : y.hi, c), AngleAbove(b < 0 ? y.lo : y.hi, b)};
}

Interval IntervalAtan2(Interval y, Interval x)
{
    if (HasNaN(y) || HasNaN(x))
        return kUndefined;
    // A box that reaches the negative x axis from below takes angles near
    // -pi as well as pi.
    if (IsExteriorInterval(y) || IsExteriorInterval(x) || (y.lo < 0 && 0 <= y.hi && x.lo < 0))
        return {-kPiUp, kPiUp};
    return IntervalHull4(Atan2Bounds(y.lo, x.lo), Atan2Bounds(y.hi, x.hi), Atan2Bounds(y.hi, x.lo),
                         Atan2Bounds(y.lo, x.hi));
}

Interval IntervalHypot(Interval x, Interval y)
{
    if (HasNaN(x) || HasNaN(y))
        return kUndefined;
    // The smallest and largest magnitudes of each operand.
    Interval mx = IntervalAbs(x);
    Interval my = IntervalAbs(y);
    return {HypotDown(mx.lo, my.lo), HypotUp(mx.hi, my.hi)};
}

TruthInterval IntervalLess(Interval x, Interval y)
{
    bool ordinary = BothOrdinary(x, y);
    return Decide(ordinary && x.hi < y.lo, ordinary && y.hi <= x.lo, x, y);
}

TruthInterval IntervalGreater(Interval x, Interval y)
{
    bool ordinary = BothOrdinary(x, y);
    return Decide(ordinary && y.hi < x.lo, ordinary && x.hi <= y.lo, x, y);
}

TruthInterval IntervalLessEqual(Interval x, Interval y)
{
    bool ordinary = BothOrdinary(x, y);
    return Decide(ordinary && x.hi <= y.lo, ordinary && y.hi < x.lo, x, y);
}

TruthInterval IntervalGreaterEqual(Interval x, Interval y)
{
    bool ordinary = BothOrdinary(x, y);
    return Decide(ordinary && y.hi <= x.lo, ordinary && x.hi < y.lo, x, y);
}

TruthInterval IntervalEqual(Interval x, Interval y)
{
    bool samePoint = x.lo == x.hi && y.lo == y.hi && x.lo == y.lo;
    bool disjoint = (BothOrdinary(x, y) && (y.hi < x.lo || x.hi < y.lo)) || InsideGap(x, y) || InsideGap(y, x);
    return Decide(samePoint, disjoint, x, y);
}

TruthInterval TruthAnd(TruthInterval a, TruthInterval b)
{
    if (IntervalEquals(a, TruthTrue) && IntervalEquals(b, TruthTrue))
        return TruthTrue;
    if (IntervalEquals(a, TruthFalse) || IntervalEquals(b, TruthFalse))
        return TruthFalse;
    if (HasNaN(a) || HasNaN(b))
        return kUndefined;
    return TruthUndecided;
}

TruthInterval TruthOr(TruthInterval a, TruthInterval b)
{
    if (IntervalEquals(a, TruthFalse) && IntervalEquals(b, TruthFalse))
        return TruthFalse;
    if (IntervalEquals(a, TruthTrue) || IntervalEquals(b, TruthTrue))
        return TruthTrue;
    return TruthUndecided;
}

TruthInterval TruthNot(TruthInterval a)
{
    if (IntervalEquals(a, TruthFalse))
        return TruthTrue;
    if (IntervalEquals(a, TruthTrue))
        return TruthFalse;
    return TruthUndecided;
}

Interval IntervalOfNumber(double d, int steps)
{
    if (steps >= 0)
        return steps > 0 ? IntervalAroundPoint(d, steps) : Interval{d, d};
    // 2^k doubles, in at most 2^30 at a time so that no count overflows.
    Interval x{d, d};
    for (int64_t left = int64_t{1} << std::min(-steps, 62); left > 0; left -= int64_t{1} << 30) {
        const int step = static_cast<int>(std::min<int64_t>(left, int64_t{1} << 30));
        x = {StepDown(x.lo, step), StepUp(x.hi, step)};
    }
    return x;
}

int EncodeNumberSteps(double count)
{
    constexpr double kLiteral = 1 << 30;
    if (!(count > 0))
        return 0;
    if (count <= kLiteral)
        return static_cast<int>(std::ceil(count));
    return -static_cast<int>(std::min(62.0, std::ceil(std::log2(count))));
}

Interval IntervalAroundPoint(double v, int steps)
{
    return {StepDown(v, steps), StepUp(v, steps)};
}

int64_t DoublesApart(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::numeric_limits<int64_t>::max();
    // Doubles of opposite signs far from zero lie more steps apart than an
    // int64_t holds: the difference is taken unsigned, where it always fits.
    const uint64_t from = static_cast<uint64_t>(OrderKey(a)), to = static_cast<uint64_t>(OrderKey(b));
    const uint64_t apart = OrderKey(a) > OrderKey(b) ? from - to : to - from;
    return static_cast<int64_t>(std::min<uint64_t>(apart, std::numeric_limits<int64_t>::max()));
}

Interval IntervalIncludePoint(Interval x, double c)
{
    if (!IsExteriorInterval(x))
        return {MinDouble(x.lo, c), MaxDouble(x.hi, c)};
    if (x.hi < c && c < x.lo) {
        if (std::fabs(x.lo - c) > std::fabs(x.hi - c))
            x.hi = c;
        else
            x.lo = c;
    }
    return x;
}

Interval IntervalFromComplex(ComplexValue z)
{
    return z.im == 0 ? Point(z.re) : kUndefined;
}

PartialDomainScope::PartialDomainScope() : outerClips_(ClipDomains), outerNotes_(Notes)
{
    ClipDomains = true;
    Notes = 0;
}

PartialDomainScope::~PartialDomainScope()
{
    ClipDomains = outerClips_;
    Notes = outerNotes_;
}

uint32_t PartialDomainScope::TakeNotes()
{
    const uint32_t notes = Notes;
    Notes = 0;
    const bool wholly = (notes & (NoteWhollyOutside | NoteRefusedInPart)) == NoteWhollyOutside;
    const uint32_t undefined = wholly ? static_cast<uint32_t>(NoteWhollyUndefined) : 0u;
    return (notes & (NotePartlyDefined | NoteJumped | NoteSignSplit)) | undefined;
}

bool PartialDomainScope::TakePartlyDefined()
{
    const bool noted = (Notes & NotePartlyDefined) != 0;
    Notes &= ~static_cast<uint32_t>(NotePartlyDefined);
    return noted;
}

JumpGapScope::JumpGapScope(SignPart part) : outer_(GapsAtJumps), outerAtZero_(SplitSignAtZero)
{
    GapsAtJumps = true;
    SplitSignAtZero = part == SignAtZero;
}

JumpGapScope::~JumpGapScope()
{
    GapsAtJumps = outer_;
    SplitSignAtZero = outerAtZero_;
}

