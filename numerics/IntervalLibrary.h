// The interval library: one function per operation, each answering an
// interval that holds every value of the operation over its operands.
// Exterior operands travel through. Ends round outward: an end found by an
// inexact operation or a library function moves past the true value by the
// operation's rounding error, so the result encloses the true range; exact
// ends (sums and products that round nothing, floors, 0 and 1) stay exact.
// A domain violation gives the undefined interval, a pole inside the operand
// the whole line or an exterior interval. Pure functions: any thread may
// call them at once.
#pragma once

#include "numerics/ComplexValue.h"
#include "numerics/Interval.h"

#include <cstdint>

// What an evaluation in a partial-domain scope noted.
enum DomainNote : uint32_t {
    // An operand lay partly outside its function's domain.
    NotePartlyDefined = 1,
    // A floor, ceiling or sign (a modulus too) took more than one value:
    // the value may jump inside the box.
    NoteJumped = 2,
    // An operand lay wholly outside the domain of a clipped function and no
    // operation refused operands that may hold points of its domain: an
    // undefined value is undefined over the whole box.
    NoteWhollyUndefined = 4,
    // Under a jump-gap scope: a sign whose operand holds 0 inside gave its
    // values beside the zeros only (see JumpGapScope).
    NoteSignSplit = 32,
};

// Interval evaluation in which an operand partly outside the domain of a
// square root, logarithm, asin, acos, acosh or atanh gives the image of the
// part inside, and the thread notes that the value holds on part of the box
// only: the decoration that lets a relation be decided at the edge of its
// domain instead of being undefined there. Without an open scope (the
// default) such an operand gives the undefined interval. Scopes nest.
class PartialDomainScope {
public:
    PartialDomainScope();
    ~PartialDomainScope();
    PartialDomainScope(const PartialDomainScope&) = delete;
    PartialDomainScope& operator=(const PartialDomainScope&) = delete;
    // Some operand since the last call lay partly outside its domain; the
    // note is cleared.
    bool TakePartlyDefined();
    // Every note since the last call on this thread, as DomainNote bits;
    // all are cleared.
    static uint32_t TakeNotes();

private:
    bool outerClips_;
    uint32_t outerNotes_;
};

// Inside a partial-domain scope: a floor or ceiling whose operand crosses
// one jump gives the exterior interval of its two values, the gap between
// them left out as a pole's is (a sign from 0 to one side likewise). Both
// this and the ordinary value enclose the truth: a relation decided by
// either is decided.
// A sign whose operand holds 0 inside takes -1, 1 and, only where the
// operand is 0, 0: the first such sign of an evaluation gives under
// SignSides the exterior interval of -1 and 1 and notes NoteSignSplit,
// under SignAtZero 0. Either evaluation alone holds for part of the box;
// a relation both decide alike is decided.
class JumpGapScope {
public:
    enum SignPart { SignSides, SignAtZero };
    explicit JumpGapScope(SignPart part = SignSides);
    ~JumpGapScope();
    JumpGapScope(const JumpGapScope&) = delete;
    JumpGapScope& operator=(const JumpGapScope&) = delete;

private:
    bool outer_;
    bool outerAtZero_;
};

constexpr TruthInterval TruthTrue{1, 1};
constexpr TruthInterval TruthFalse{0, 0};
constexpr TruthInterval TruthUndecided{0, 1};

// Whether the operations that take products find their errors by the
// processor's fused multiply-add, where it has one (the default), or by
// splitting the operands, as elsewhere: both give the same bounds to the
// bit. For tests of the other way; gives the former setting.
bool UseFusedProducts(bool use);

Interval IntervalAdd(Interval x, Interval y);
Interval IntervalSubtract(Interval x, Interval y);
// [-hi, -lo], signs flipped exactly.
Interval IntervalNegate(Interval x);
Interval IntervalMultiply(Interval x, Interval y);
// [1/hi, 1/lo]: an operand holding 0 becomes exterior, an exterior one
// ordinary; the whole line stays the whole line, and infinity is 0.
Interval IntervalReciprocal(Interval x);
Interval IntervalDivide(Interval x, Interval y);
// The smallest interval holding both; x alone when only y is undefined.
Interval IntervalUnion(Interval x, Interval y);
// The values of two pieces of a branch whose conditions the operand leaves
// open: their union, and within a partial-domain scope a noted jump (the
// piece taken may change inside the box); under a jump-gap scope two
// pieces apart give the exterior interval that leaves out the gap between
// them, as a floor's jump does.
Interval IntervalJoinPieces(Interval x, Interval y);
// [least lo, greatest hi] of four ordinary intervals; undefined if any end is.
Interval IntervalHull4(Interval a, Interval b, Interval c, Interval d);

Interval IntervalPower(Interval x, Interval y);
// x to the power m/n, with the real odd roots of negative bases when m and n
// are whole points and the reduced denominator is odd.
Interval IntervalRationalPower(Interval x, Interval m, Interval n);
Interval IntervalSquare(Interval x);
Interval IntervalAbs(Interval x);
Interval IntervalSqrt(Interval x);
Interval IntervalExp(Interval x);
Interval IntervalLn(Interval x);
Interval IntervalLog10(Interval x);

Interval IntervalSin(Interval x);
Interval IntervalCos(Interval x);
Interval IntervalTan(Interval x);
Interval IntervalCot(Interval x);
Interval IntervalSec(Interval x);
Interval IntervalCsc(Interval x);
Interval IntervalAsin(Interval x);
Interval IntervalAcos(Interval x);
Interval IntervalAtan(Interval x);
Interval IntervalAcot(Interval x);
Interval IntervalAsec(Interval x);
Interval IntervalAcsc(Interval x);

Interval IntervalSinh(Interval x);
Interval IntervalCosh(Interval x);
Interval IntervalTanh(Interval x);
Interval IntervalCoth(Interval x);
Interval IntervalSech(Interval x);
Interval IntervalCsch(Interval x);
Interval IntervalAsinh(Interval x);
Interval IntervalAcosh(Interval x);
Interval IntervalAtanh(Interval x);
Interval IntervalAcoth(Interval x);
Interval IntervalAsech(Interval x);
Interval IntervalAcsch(Interval x);

Interval IntervalFloor(Interval x);
Interval IntervalCeil(Interval x);
Interval IntervalSign(Interval x);
// End by end; x's end is kept when the ends are equal or unordered.
Interval IntervalMin(Interval x, Interval y);
Interval IntervalMax(Interval x, Interval y);
// x - y floor(x / y) in interval arithmetic.
Interval IntervalMod(Interval x, Interval y);
// Gamma(x + 1) from the ends and, where it lies inside, the one extremum of
// the piece between two poles (or above -1) that holds x.
Interval IntervalFactorial(Interval x);
Interval IntervalBinomial(Interval n, Interval k);
// The Bessel function of the first kind of order n at x: the corners on
// narrow operands, else the envelope sqrt(2 / (pi |x|)) capped at 1.
// The corners are not rounded outward and may miss an extremum between
// them: this one result is not an enclosure.
Interval IntervalBesselJ(Interval n, Interval x);

// The angle of the points (x, y) of the box, in [0, 2 pi].
Interval IntervalAngle(Interval y, Interval x);
// atan2 over the box, in [-pi, pi].
Interval IntervalAtan2(Interval y, Interval x);
// The distance of the points (x, y) of the box from the origin.
Interval IntervalHypot(Interval x, Interval y);

TruthInterval IntervalLess(Interval x, Interval y);
TruthInterval IntervalGreater(Interval x, Interval y);
TruthInterval IntervalLessEqual(Interval x, Interval y);
TruthInterval IntervalGreaterEqual(Interval x, Interval y);
TruthInterval IntervalEqual(Interval x, Interval y);
TruthInterval TruthAnd(TruthInterval a, TruthInterval b);
// Never undefined: an undefined operand makes the result undecided.
TruthInterval TruthOr(TruthInterval a, TruthInterval b);
TruthInterval TruthNot(TruthInterval a);

// x widened to hold c; an exterior x moves the nearer edge of its gap onto c.
Interval IntervalIncludePoint(Interval x, double c);
// A number of a program as an interval: the point itself, or for a number
// whose true value lies within steps doubles of it (a rounded constant) the
// doubles that far either side, which hold it. A negative steps -k stands
// for 2^k doubles: how a far larger count (a quadrature's error) is kept.
Interval IntervalOfNumber(double d, int steps);
// The steps argument of IntervalOfNumber for a count of doubles: the count
// itself up to 2^30, else the power of two at or above it.
int EncodeNumberSteps(double count);
// The doubles from v down and up by the given number of steps: the
// interval that holds a value known to within that many roundings.
Interval IntervalAroundPoint(double v, int steps);
// How many steps from one double to the other (both zeros are one); the
// largest count for a NaN or where there are more.
int64_t DoublesApart(double a, double b);
// The point [re, re] of a real value; undefined when z has an imaginary part.
Interval IntervalFromComplex(ComplexValue z);
