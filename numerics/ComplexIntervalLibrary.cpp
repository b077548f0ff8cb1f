/*
 * Complex interval arithmetic built from real interval functions: each ComplexInterval is a box of
 * a real and an imaginary Interval, and each operation builds both parts from real identities,
 * such as exp from e^re with cos and sin of im. Inverse circular and hyperbolic functions go
 * through log and sqrt, and reciprocal forms through Divide. Functions defined here only on the
 * real line go through RealOnly, which answers the all-NaN box unless every operand is real.
 * Ordering and truth operations keep their truth intervals in the real part.
 */
#include "numerics/ComplexIntervalLibrary.h"

#include "numerics/IntervalLibrary.h"
#include "numerics/RealLibrary.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The all-NaN box, answered wherever an operation has no value here.
constexpr ComplexInterval kUndefined{{kNaN, kNaN}, {kNaN, kNaN}};
constexpr Interval kZero{0, 0};
constexpr ComplexInterval kOne{{1, 1}, {0, 0}};
constexpr ComplexInterval kI{{0, 0}, {1, 1}};
// pi/2 lies between these two neighbouring doubles.
constexpr Interval kHalfPi{1.5707963267948966, 1.5707963267948968};

// A real interval as a box whose imaginary part is exactly 0.
ComplexInterval Real(Interval x)
{
    return {x, kZero};
}

// s taken as the point interval [s, s].
Interval Scaled(double s, Interval x)
{
    return IntervalMultiply({s, s}, x);
}

Interval Times(Interval a, Interval b)
{
    return IntervalMultiply(a, b);
}

bool ContainsNoZero(Interval x)
{
    return !IntervalContainsZero(x);
}

// -i log s: {arg s, -ln abs s}.
ComplexInterval MinusILog(ComplexInterval s)
{
    return {ComplexIntervalArg(s), IntervalNegate(IntervalLn(ComplexIntervalAbs(s)))};
}

// log(z + sqrt(z^2 + c)) with c = 1 or -1, the common core of asinh, acosh
// and acos.
ComplexInterval PlusRootOfSquare(ComplexInterval z, double c)
{
    // Only the real part moves by c, since c is real. For z = 0 and c = 1, square is 1, its root
    // 1, and the sum 1, whose log gives asinh 0 = 0.
    ComplexInterval square = ComplexIntervalSquare(z);
    square.re = IntervalAdd(square.re, {c, c});
    return ComplexIntervalAdd(z, ComplexIntervalSqrt(square));
}

ComplexInterval Reciprocal(ComplexInterval z)
{
    return ComplexIntervalDivide(kOne, z);
}

template <Interval (*F)(Interval)>
ComplexInterval RealOnly(ComplexInterval z)
{
    // A box that is not real gets the undefined box, not a widened enclosure.
    if (!IsRealComplexInterval(z))
        return kUndefined;
    return Real(F(z.re));
}

template <Interval (*F)(Interval, Interval)>
ComplexInterval RealOnly(ComplexInterval a, ComplexInterval b)
{
    if (!IsRealComplexInterval(a) || !IsRealComplexInterval(b))
        return kUndefined;
    return Real(F(a.re, b.re));
}

// Takes (x, y) and hands IntervalAngle the parts in the order (y, x).
Interval AngleOfPoint(Interval x, Interval y)
{
    return IntervalAngle(y, x);
}

Interval BesselOfOrder(Interval order, Interval x)
{
    return IntervalBesselJ(order, x);
}

// The ordering relations: R on the real parts when both operands may be
// real, at most undecided when either may be non-real.
template <TruthInterval (*R)(Interval, Interval)>
ComplexInterval Ordering(ComplexInterval a, ComplexInterval b)
{
    if (IsUndefinedComplexInterval(a) || IsUndefinedComplexInterval(b))
        return kUndefined;
    // An imaginary part that excludes 0 makes that operand surely non-real, so no ordering holds.
    if (!IntervalContainsZero(a.im) || !IntervalContainsZero(b.im))
        return ComplexIntervalFalse;
    TruthInterval t = R(a.re, b.re);
    // Operands that may still be non-real widen t to take in 0 as well: a t of [1, 1] becomes [0,
    // 1].
    if (!IsRealComplexInterval(a) || !IsRealComplexInterval(b))
        t = IntervalUnion(kZero, t);
    return Real(t);
}

double LargestMagnitude(Interval x)
{
    return std::max(std::fabs(x.lo), std::fabs(x.hi));
}

}  // namespace

// An exterior interval takes its own test on its ends; any other holds 0 when lo <= 0 <= hi.
bool IntervalContainsZero(Interval x)
{
    if (IsExteriorInterval(x))
        return x.hi >= 0 || x.lo <= 0;
    return x.lo <= 0 && 0 <= x.hi;
}

ComplexInterval ComplexIntervalFromInterval(Interval x)
{
    return Real(x);
}

ComplexInterval ComplexIntervalRealPart(ComplexInterval z)
{
    return Real(z.re);
}

ComplexInterval ComplexIntervalImagPart(ComplexInterval z)
{
    return Real(z.im);
}

// The lower ends of both parts as a point box; Sup below does the same with the upper ends.
ComplexInterval ComplexIntervalInf(ComplexInterval z)
{
    return {{z.re.lo, z.re.lo}, {z.im.lo, z.im.lo}};
}

ComplexInterval ComplexIntervalSup(ComplexInterval z)
{
    return {{z.re.hi, z.re.hi}, {z.im.hi, z.im.hi}};
}

ComplexInterval ComplexIntervalSpan(ComplexInterval a, ComplexInterval b)
{
    // Runs from a's lower ends to b's upper ends, with no check that they are in order.
    return {{a.re.lo, b.re.hi}, {a.im.lo, b.im.hi}};
}

ComplexInterval ComplexIntervalUnion(ComplexInterval a, ComplexInterval b)
{
    return {IntervalUnion(a.re, b.re), IntervalUnion(a.im, b.im)};
}

ComplexInterval ComplexIntervalIncludeReal(ComplexInterval z, double c)
{
    // c goes into both parts, the imaginary as well as the real.
    return {IntervalIncludePoint(z.re, c), IntervalIncludePoint(z.im, c)};
}

double ComplexIntervalRealValue(ComplexInterval z)
{
    // A real box answers its real lower end, any other NaN.
    return IsRealComplexInterval(z) ? z.re.lo : kNaN;
}

bool ComplexIntervalEquals(ComplexInterval a, ComplexInterval b)
{
    return IntervalEquals(a.re, b.re) && IntervalEquals(a.im, b.im);
}

bool ComplexIntervalDiffers(ComplexInterval a, ComplexInterval b)
{
    return !ComplexIntervalEquals(a, b);
}

ComplexInterval ComplexIntervalAdd(ComplexInterval a, ComplexInterval b)
{
    return {IntervalAdd(a.re, b.re), IntervalAdd(a.im, b.im)};
}

ComplexInterval ComplexIntervalSubtract(ComplexInterval a, ComplexInterval b)
{
    return {IntervalSubtract(a.re, b.re), IntervalSubtract(a.im, b.im)};
}

ComplexInterval ComplexIntervalNegate(ComplexInterval z)
{
    return {IntervalNegate(z.re), IntervalNegate(z.im)};
}

ComplexInterval ComplexIntervalConjugate(ComplexInterval z)
{
    return {z.re, IntervalNegate(z.im)};
}

ComplexInterval ComplexIntervalScale(ComplexInterval z, Interval s)
{
    return {Times(z.re, s), Times(z.im, s)};
}

ComplexInterval ComplexIntervalMultiply(ComplexInterval a, ComplexInterval b)
{
    // A real factor keeps real products as narrow as interval products.
    if (IsRealComplexInterval(b))
        return ComplexIntervalScale(a, b.re);
    if (IsRealComplexInterval(a))
        return ComplexIntervalScale(b, a.re);
    // (a + bi)(c + di) = (ac - bd) + (ad + bc)i, from four interval products.
    return {IntervalSubtract(Times(a.re, b.re), Times(a.im, b.im)), IntervalAdd(Times(a.re, b.im), Times(a.im, b.re))};
}

ComplexInterval ComplexIntervalDivide(ComplexInterval a, ComplexInterval b)
{
    const Interval& A = a.re;
    const Interval& B = a.im;
    const Interval& C = b.re;
    const Interval& D = b.im;
    // Smith's method, dividing through by the larger part of the divisor.
    if (ContainsNoZero(D) && !IsUndefinedComplexInterval(b) && LargestMagnitude(C) < LargestMagnitude(D)) {
        Interval r = Times(C, IntervalReciprocal(D));
        Interval scale = IntervalReciprocal(IntervalAdd(D, Times(r, C)));
        return {Times(IntervalAdd(Times(A, r), B), scale), Times(IntervalSubtract(Times(B, r), A), scale)};
    }
    // With 0 in C, neither part can be divided by: the plain formula over C^2 + D^2.
    if (IntervalContainsZero(C)) {
        Interval scale = IntervalReciprocal(IntervalAdd(IntervalSquare(C), IntervalSquare(D)));
        return {Times(IntervalAdd(Times(A, C), Times(B, D)), scale),
                Times(IntervalSubtract(Times(B, C), Times(A, D)), scale)};
    }
    // C excludes 0 here, so the same method divides through by C: r = D/C, denominator C + rD.
    Interval r = Times(D, IntervalReciprocal(C));
    Interval scale = IntervalReciprocal(IntervalAdd(C, Times(r, D)));
    return {Times(IntervalAdd(A, Times(r, B)), scale), Times(IntervalSubtract(B, Times(r, A)), scale)};
}

ComplexInterval ComplexIntervalSquare(ComplexInterval z)
{
    // (x + iy)^2 = x^2 - y^2 + 2xy i.
    return {IntervalSubtract(IntervalSquare(z.re), IntervalSquare(z.im)), Times(Scaled(2, z.re), z.im)};
}

Interval ComplexIntervalAbs(ComplexInterval z)
{
    return IntervalHypot(z.re, z.im);
}

Interval ComplexIntervalArg(ComplexInterval z)
{
    return IntervalAtan2(z.im, z.re);
}

ComplexInterval ComplexIntervalPow(ComplexInterval a, ComplexInterval b)
{
    // a^b as exp(b log a), on the branch ComplexIntervalLog gives.
    ComplexInterval p = ComplexIntervalExp(ComplexIntervalMultiply(b, ComplexIntervalLog(a)));
    // A real base to a whole power is real, whatever rounding left in the
    // imaginary part.
    if (IsRealComplexInterval(a) && IsRealComplexInterval(b) && b.re.lo == b.re.hi && IsWholeNumber(b.re.lo))
        p.im = kZero;
    return p;
}

// The real odd root of a negative real base, as ComplexRationalPower takes
// it: a box on the real axis gets the real enclosure, a box that only
// crosses the negative axis both the principal values and the real root.
ComplexInterval ComplexIntervalRationalPower(ComplexInterval z, ComplexInterval p, ComplexInterval q)
{
    ComplexInterval principal = ComplexIntervalPow(z, ComplexIntervalDivide(p, q));
    bool oddRoot = IsRealComplexInterval(p) && IsRealComplexInterval(q) && p.re.lo == p.re.hi &&
        q.re.lo == q.re.hi && IsOddRootExponent(p.re.lo, q.re.lo);
    // The principal value stands unless the exponent is an odd-root point, the real part reaches
    // below 0 and the imaginary part holds 0.
    if (!oddRoot || !(z.re.lo < 0) || !IntervalContainsZero(z.im))
        return principal;
    ComplexInterval onAxis = Real(IntervalRationalPower(z.re, p.re, q.re));
    return IsRealComplexInterval(z) ? onAxis : ComplexIntervalUnion(principal, onAxis);
}

ComplexInterval ComplexIntervalExp(ComplexInterval z)
{
    Interval e = IntervalExp(z.re);
    // e^(x + iy) = e^x (cos y + i sin y).
    return {Times(e, IntervalCos(z.im)), Times(e, IntervalSin(z.im))};
}

ComplexInterval ComplexIntervalLog(ComplexInterval z)
{
    return {IntervalLn(ComplexIntervalAbs(z)), ComplexIntervalArg(z)};
}

ComplexInterval ComplexIntervalLog10(ComplexInterval z)
{
    // 10 enters as a point box.
    return ComplexIntervalDivide(ComplexIntervalLog(z), ComplexIntervalLog({{10, 10}, kZero}));
}

ComplexInterval ComplexIntervalSqrt(ComplexInterval z)
{
    // A box on the nonnegative real axis, with its ends in order, takes the real root; any other
    // takes the polar form sqrt|z| (cos(arg/2) + i sin(arg/2)).
    if (IsRealComplexInterval(z) && z.re.lo >= 0 && z.re.lo <= z.re.hi)
        return Real(IntervalSqrt(z.re));
    Interval modulus = IntervalSqrt(ComplexIntervalAbs(z));
    Interval half = Scaled(0.5, ComplexIntervalArg(z));
    return {Times(modulus, IntervalCos(half)), Times(modulus, IntervalSin(half))};
}

ComplexInterval ComplexIntervalSin(ComplexInterval z)
{
    // sin(x + iy) = sin x cosh y + i cos x sinh y.
    return {Times(IntervalSin(z.re), IntervalCosh(z.im)), Times(IntervalCos(z.re), IntervalSinh(z.im))};
}

ComplexInterval ComplexIntervalCos(ComplexInterval z)
{
    // cos(x + iy) = cos x cosh y - i sin x sinh y.
    return {Times(IntervalCos(z.re), IntervalCosh(z.im)),
            Times(IntervalNegate(IntervalSin(z.re)), IntervalSinh(z.im))};
}

ComplexInterval ComplexIntervalTan(ComplexInterval z)
{
    // tan z = (sin 2x + i sinh 2y) / (cos 2x + cosh 2y), one division for both parts.
    Interval u = Scaled(2, z.re);
    Interval v = Scaled(2, z.im);
    Interval scale = IntervalReciprocal(IntervalAdd(IntervalCos(u), IntervalCosh(v)));
    return {Times(IntervalSin(u), scale), Times(IntervalSinh(v), scale)};
}

// csc z = i csch iz and sec z = sech iz, which underflow far from the axis.
ComplexInterval ComplexIntervalCsc(ComplexInterval z)
{
    // iz = -y + ix; multiplying w by i turns w.re + i w.im into -w.im + i w.re.
    ComplexInterval w = ComplexIntervalCsch({IntervalNegate(z.im), z.re});
    return {IntervalNegate(w.im), w.re};
}

ComplexInterval ComplexIntervalSec(ComplexInterval z)
{
    return ComplexIntervalSech({IntervalNegate(z.im), z.re});
}

ComplexInterval ComplexIntervalCot(ComplexInterval z)
{
    return Reciprocal(ComplexIntervalTan(z));
}

ComplexInterval ComplexIntervalSinh(ComplexInterval z)
{
    // sinh(x + iy) = sinh x cos y + i cosh x sin y; cosh below is cosh x cos y + i sinh x sin y.
    return {Times(IntervalSinh(z.re), IntervalCos(z.im)), Times(IntervalCosh(z.re), IntervalSin(z.im))};
}

ComplexInterval ComplexIntervalCosh(ComplexInterval z)
{
    return {Times(IntervalCosh(z.re), IntervalCos(z.im)), Times(IntervalSinh(z.re), IntervalSin(z.im))};
}

ComplexInterval ComplexIntervalTanh(ComplexInterval z)
{
    // tanh z = (sinh 2x + i sin 2y) / (cosh 2x + cos 2y).
    Interval u = Scaled(2, z.re);
    Interval v = Scaled(2, z.im);
    Interval scale = IntervalReciprocal(IntervalAdd(IntervalCosh(u), IntervalCos(v)));
    return {Times(IntervalSinh(u), scale), Times(IntervalSin(v), scale)};
}

namespace {

// 2u / (1 + sign u^2), u = e^-z, for a box right of Re z = 1: the
// reciprocal of cosh (sign 1) or sinh (sign -1) where those overflow, so
// that it encloses the values that underflow to 0.
ComplexInterval HyperbolicReciprocalFar(ComplexInterval z, double sign)
{
    // csch z = 2e^-z / (1 - e^-2z) and sech z = 2e^-z / (1 + e^-2z): with Re z > 1, u shrinks
    // toward 0 instead of growing.
    ComplexInterval u = ComplexIntervalExp({IntervalNegate(z.re), IntervalNegate(z.im)});
    ComplexInterval square = ComplexIntervalSquare(u);
    ComplexInterval denominator = sign > 0 ? ComplexIntervalAdd(kOne, square) : ComplexIntervalSubtract(kOne, square);
    return ComplexIntervalDivide(ComplexIntervalAdd(u, u), denominator);
}

ComplexInterval Negated(ComplexInterval z)
{
    return {IntervalNegate(z.re), IntervalNegate(z.im)};
}

// Re z must pass this bound before the e^-z form replaces 1/sinh and 1/cosh.
constexpr double kFarFromImaginaryAxis = 1;

}  // namespace

ComplexInterval ComplexIntervalCsch(ComplexInterval z)
{
    if (z.re.lo > kFarFromImaginaryAxis)
        return HyperbolicReciprocalFar(z, -1);
    // csch is odd: a box left of -1 is negated to the right, and its answer negated back.
    if (z.re.hi < -kFarFromImaginaryAxis)
        return Negated(HyperbolicReciprocalFar(Negated(z), -1));
    return Reciprocal(ComplexIntervalSinh(z));
}

ComplexInterval ComplexIntervalSech(ComplexInterval z)
{
    if (z.re.lo > kFarFromImaginaryAxis)
        return HyperbolicReciprocalFar(z, 1);
    // sech is even, so the negated box's answer stands as it is.
    if (z.re.hi < -kFarFromImaginaryAxis)
        return HyperbolicReciprocalFar(Negated(z), 1);
    return Reciprocal(ComplexIntervalCosh(z));
}

ComplexInterval ComplexIntervalCoth(ComplexInterval z)
{
    return Reciprocal(ComplexIntervalTanh(z));
}

ComplexInterval ComplexIntervalAcos(ComplexInterval z)
{
    // acos z = -i log(z + sqrt(z^2 - 1)).
    return MinusILog(PlusRootOfSquare(z, -1));
}

ComplexInterval ComplexIntervalAsin(ComplexInterval z)
{
    // asin z = pi/2 - acos z, pi/2 as the two-double enclosure.
    return ComplexIntervalSubtract({kHalfPi, kZero}, ComplexIntervalAcos(z));
}

ComplexInterval ComplexIntervalAtan(ComplexInterval z)
{
    // A real box keeps the real atan; any other takes atan z = -i log sqrt((1 + iz)/(1 - iz)).
    if (IsRealComplexInterval(z))
        return Real(IntervalAtan(z.re));
    ComplexInterval w = ComplexIntervalMultiply(kI, z);
    ComplexInterval q = ComplexIntervalDivide(ComplexIntervalAdd(kOne, w), ComplexIntervalSubtract(kOne, w));
    return MinusILog(ComplexIntervalSqrt(q));
}

ComplexInterval ComplexIntervalAsec(ComplexInterval z)
{
    // asec z = acos(1/z), acsc z = asin(1/z), as the hyperbolic ones below go through 1/z.
    return ComplexIntervalAcos(Reciprocal(z));
}

ComplexInterval ComplexIntervalAcsc(ComplexInterval z)
{
    return ComplexIntervalAsin(Reciprocal(z));
}

// The branch of the complex acot: pi/2 - atan z, real values in (0, pi) as
// the real acot's; atan(1/z), plus pi left of the imaginary axis, where the
// box keeps to one side.
ComplexInterval ComplexIntervalAcot(ComplexInterval z)
{
    if (IsRealComplexInterval(z))
        return Real(IntervalAcot(z.re));
    if (z.re.lo > 0)
        return ComplexIntervalAtan(Reciprocal(z));
    if (z.re.hi < 0) {
        ComplexInterval a = ComplexIntervalAtan(Reciprocal(z));
        // pi enters as kHalfPi added to itself, so it stays an enclosure.
        return {IntervalAdd(a.re, IntervalAdd(kHalfPi, kHalfPi)), a.im};
    }
    return ComplexIntervalSubtract({kHalfPi, kZero}, ComplexIntervalAtan(z));
}

ComplexInterval ComplexIntervalAsinh(ComplexInterval z)
{
    // asinh z = log(z + sqrt(z^2 + 1)); acosh below uses z^2 - 1.
    return ComplexIntervalLog(PlusRootOfSquare(z, 1));
}

ComplexInterval ComplexIntervalAcosh(ComplexInterval z)
{
    return ComplexIntervalLog(PlusRootOfSquare(z, -1));
}

ComplexInterval ComplexIntervalAtanh(ComplexInterval z)
{
    // atanh z = 1/2 log((1 + z)/(1 - z)).
    ComplexInterval q = ComplexIntervalDivide(ComplexIntervalAdd(kOne, z), ComplexIntervalSubtract(kOne, z));
    return ComplexIntervalMultiply({{0.5, 0.5}, kZero}, ComplexIntervalLog(q));
}

ComplexInterval ComplexIntervalAsech(ComplexInterval z)
{
    return ComplexIntervalAcosh(Reciprocal(z));
}

ComplexInterval ComplexIntervalAcsch(ComplexInterval z)
{
    return ComplexIntervalAsinh(Reciprocal(z));
}

ComplexInterval ComplexIntervalAcoth(ComplexInterval z)
{
    return ComplexIntervalAtanh(Reciprocal(z));
}

ComplexInterval ComplexIntervalAtan2Positive(ComplexInterval a, ComplexInterval b)
{
    // Defined only for real operands; AngleOfPoint reverses their order on the way to
    // IntervalAngle.
    return RealOnly<AngleOfPoint>(a, b);
}

ComplexInterval ComplexIntervalHypot(ComplexInterval a, ComplexInterval b)
{
    return RealOnly<IntervalHypot>(a, b);
}

ComplexInterval ComplexIntervalSign(ComplexInterval z)
{
    return RealOnly<IntervalSign>(z);
}

ComplexInterval ComplexIntervalFloor(ComplexInterval z)
{
    return RealOnly<IntervalFloor>(z);
}

ComplexInterval ComplexIntervalCeil(ComplexInterval z)
{
    return RealOnly<IntervalCeil>(z);
}

ComplexInterval ComplexIntervalFactorial(ComplexInterval z)
{
    return RealOnly<IntervalFactorial>(z);
}

ComplexInterval ComplexIntervalBesselJ(ComplexInterval order, ComplexInterval x)
{
    return RealOnly<BesselOfOrder>(order, x);
}

ComplexInterval ComplexIntervalMin(ComplexInterval a, ComplexInterval b)
{
    return RealOnly<IntervalMin>(a, b);
}

ComplexInterval ComplexIntervalMax(ComplexInterval a, ComplexInterval b)
{
    return RealOnly<IntervalMax>(a, b);
}

ComplexInterval ComplexIntervalMod(ComplexInterval a, ComplexInterval b)
{
    return RealOnly<IntervalMod>(a, b);
}

ComplexInterval ComplexIntervalBinomial(ComplexInterval n, ComplexInterval k)
{
    return RealOnly<IntervalBinomial>(n, k);
}

ComplexInterval ComplexIntervalLess(ComplexInterval a, ComplexInterval b)
{
    return Ordering<IntervalLess>(a, b);
}

ComplexInterval ComplexIntervalGreater(ComplexInterval a, ComplexInterval b)
{
    return Ordering<IntervalGreater>(a, b);
}

ComplexInterval ComplexIntervalLessEqual(ComplexInterval a, ComplexInterval b)
{
    return Ordering<IntervalLessEqual>(a, b);
}

ComplexInterval ComplexIntervalGreaterEqual(ComplexInterval a, ComplexInterval b)
{
    return Ordering<IntervalGreaterEqual>(a, b);
}

ComplexInterval ComplexIntervalEqualTruth(ComplexInterval a, ComplexInterval b)
{
    // Both parts are compared, the truths joined by TruthAnd, so a box equals another only where
    // both parts do.
    return Real(TruthAnd(IntervalEqual(a.re, b.re), IntervalEqual(a.im, b.im)));
}

ComplexInterval ComplexIntervalAnd(ComplexInterval a, ComplexInterval b)
{
    // The truth operations read only the real parts of their operands.
    return Real(TruthAnd(a.re, b.re));
}

ComplexInterval ComplexIntervalOr(ComplexInterval a, ComplexInterval b)
{
    return Real(TruthOr(a.re, b.re));
}

ComplexInterval ComplexIntervalNot(ComplexInterval z)
{
    return Real(TruthNot(z.re));
}
