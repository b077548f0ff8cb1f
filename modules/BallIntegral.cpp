// Definite integrals in ball arithmetic: rigorous Gauss-Legendre integration
// of the integrand as an analytic function on each piece of the range.
//
// The integrator asks for the integrand on complex balls around parts of the
// range and needs it holomorphic there; where the integrand is not (|u|,
// floor, sign, min and max across a change, sqrt, ln and the inverse
// functions on their branch cuts) the value is refused, and the integrator
// bisects towards the point and bounds the last small parts directly. To
// spare it that search, the range is first cut where such a function's
// argument crosses its change points. An infinite range is cut at a point
// N past which the integrand is bounded by C t^p e^(qt), a bound read from
// the formula, and that tail's integral is added as an error; the same
// bound from below proves a range divergent.

#include "modules/BallEvaluator.h"
#include "modules/BallChangePoints.h"
#include "modules/BallExact.h"
#include "modules/BallIntegrand.h"
#include "modules/BallPoles.h"
#include "modules/BallTailBounds.h"
#include "modules/ThreadCpuClock.h"

#include "formula/BallModuleTable.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"

#include <acb_calc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

bool HasPiecewise(const FormulaNode* node)
{
    if (node->kind == KindIf || node->kind == KindBranch || node->kind == KindBranchPiece)
        return true;
    for (uint32_t i = 0; i < node->childCount; ++i) {
        if (HasPiecewise(node->children[i]))
            return true;
    }
    return false;
}

enum class End : uint8_t { Finite, PlusInfinity, MinusInfinity };

bool IsInfinitySymbol(const FormulaNode* node)
{
    node = Stripped(node);
    return node->kind == KindVariable && node->payload.code == CodeInf;
}

bool UsesInfinity(const FormulaNode* node)
{
    return UsesVariable(node, CodeInf);
}

End InfiniteEnd(const FormulaNode* node);

// Infinity anywhere but as the end of an inner integral, which takes it
// as one (an integral over a quarter plane).
bool InfinityOutsideEnds(const FormulaNode* node)
{
    const bool integral = node->kind == KindIntegral && node->childCount == 4;
    if (IsInfinitySymbol(node))
        return true;
    for (uint32_t i = 0; i < node->childCount; ++i) {
        if (integral && i >= 2 && InfiniteEnd(node->children[i]) != End::Finite)
            continue;
        if (InfinityOutsideEnds(node->children[i]))
            return true;
    }
    return false;
}

// The node holds an outer integral's variable.
bool UsesOuterVariable(const FormulaNode* node, const BallScope& scope)
{
    for (const BallScope::Bound& b : scope.bound) {
        if (UsesVariable(node, b.code))
            return true;
    }
    return false;
}

// inf, -inf, 0 - inf, 0 + inf: a sum whose one infinite term is the end.
End InfiniteEnd(const FormulaNode* node)
{
    node = Stripped(node);
    if (IsInfinitySymbol(node))
        return End::PlusInfinity;
    if (node->kind == KindMinus && node->childCount == 1) {
        const End inner = InfiniteEnd(node->children[0]);
        return inner == End::PlusInfinity ? End::MinusInfinity : inner == End::MinusInfinity ? End::PlusInfinity : End::Finite;
    }
    if (node->kind == KindSum) {
        End found = End::Finite;
        for (uint32_t i = 0; i < node->childCount; ++i) {
            const End e = InfiniteEnd(node->children[i]);
            if (e != End::Finite) {
                if (found != End::Finite)
                    return End::Finite;
                found = e;
            } else if (UsesInfinity(node->children[i])) {
                return End::Finite;
            }
        }
        return found;
    }
    return End::Finite;
}

// The integrand has no finite value at the end e. A piecewise form that
// holds no piece there alone (t^2 if t > 0 at 0) has one: the point costs
// the integral nothing, and the parts next to it are bounded as usual.
bool NoValueAt(Integrand& f, const arb_t e, slong prec)
{
    CBall z, v;
    acb_set_arb(z, e);
    const BallStatus status = EvaluateAt(f, f.tree, v, z, false, prec);
    if (status == BallStatus::Unsupported && HasPiecewise(f.tree))
        return false;
    return status != BallStatus::Ok || !acb_is_finite(v);
}

// The integrand's range over [lo, hi] times its width: an enclosure of
// the integral however wide, so that the digits other pieces prove still
// show.
void DirectBound(Integrand& f, const arb_t lo, const arb_t hi, acb_t part, slong prec)
{
    CBall whole, range;
    arb_union(acb_realref(whole), lo, hi, prec);
    acb_indeterminate(part);
    if (EvaluateAt(f, f.tree, range, whole, false, prec) == BallStatus::Ok && acb_is_finite(range)) {
        RBall width;
        arb_sub(width, hi, lo, prec);
        acb_mul_arb(part, range, width, prec);
    }
}

// Each call of the integrator gets so many evaluations: a part that needs
// more (an integrand that oscillates thousands of times) is cut into
// kParts, each integrated apart while time lasts. A count, not time, ends
// each call, so that what the integrator proved in it is kept.
constexpr slong kPartsOfPiece = 8;
constexpr int kDeepestCut = 16;

slong EvaluationsPerCall(slong prec)
{
    return 2000 + 40 * prec;
}

// x's radius is smaller than y's.
bool NarrowerThan(const acb_t x, const acb_t y)
{
    mag_t rx, ry;
    mag_init(rx);
    mag_init(ry);
    mag_hypot(rx, arb_radref(acb_realref(x)), arb_radref(acb_imagref(x)));
    mag_hypot(ry, arb_radref(acb_realref(y)), arb_radref(acb_imagref(y)));
    const bool narrower = mag_cmp(rx, ry) < 0;
    mag_clear(rx);
    mag_clear(ry);
    return narrower;
}

void IntegrateShare(Integrand& f, const arb_t lo, const arb_t hi, acb_t part, slong prec, size_t sharers, int depth);

// A part bounded directly, or left by the integrator, because its share of
// the time ran out: a try with more time would have a narrower ball. Past
// the whole integral's time no later try is begun either.
void NoteCutShort(Integrand& f)
{
    f.scope->partsLate = true;
    if (ThreadCpuClock::now() > f.due)
        f.scope->cutShort = true;
}

// The integral over [lo, hi] by the integrator; where it does not converge,
// the part cut and each piece tried again, the narrower enclosure kept.
void IntegratePart(Integrand& f, const arb_t lo, const arb_t hi, acb_t part, slong prec, int depth)
{
    if (PastDeadline(f)) {
        NoteCutShort(f);
        DirectBound(f, lo, hi, part, prec);
        return;
    }
    acb_calc_integrate_opt_t options;
    acb_calc_integrate_opt_init(options);
    options->eval_limit = EvaluationsPerCall(prec);
    mag_t tolerance;
    mag_init(tolerance);
    mag_set_ui_2exp_si(tolerance, 1, -prec);
    CBall a, b;
    acb_set_arb(a, lo);
    acb_set_arb(b, hi);
    f.late = false;
    f.from = arb_is_exact(lo) ? lo : nullptr;
    const int converged = acb_calc_integrate(part, IntegrandCallback, &f, a, b, prec, tolerance, options, prec);
    f.from = nullptr;
    mag_clear(tolerance);
    if (f.late)
        NoteCutShort(f);
    if (!acb_is_finite(part))
        DirectBound(f, lo, hi, part, prec);
    // An inner integral taken on an outer variable's ball is as wide as the
    // ball makes it: cutting its range gains nothing.
    if (converged == ARB_CALC_SUCCESS || depth >= kDeepestCut || PastDeadline(f) || ScopeStopped(*f.scope) ||
        !AllBoundExact(*f.scope))
        return;
    CBall pieces, piece;
    RBall from, to, width;
    arb_sub(width, hi, lo, prec);
    arb_set(from, lo);
    for (slong k = 1; k <= kPartsOfPiece; ++k) {
        if (k == kPartsOfPiece) {
            arb_set(to, hi);
        } else {
            arb_mul_si(to, width, k, prec);
            arb_div_si(to, to, kPartsOfPiece, prec);
            arb_add(to, to, lo, prec);
            arb_set_arf(to, arb_midref(to));
        }
        IntegrateShare(f, from, to, piece, prec, static_cast<size_t>(kPartsOfPiece - k + 1), depth + 1);
        acb_add(pieces, pieces, piece, prec);
        arb_set(from, to);
    }
    if (acb_is_finite(pieces) && (!acb_is_finite(part) || NarrowerThan(pieces, part)))
        acb_set(part, pieces);
}

// The same with a share of the time left: what one part leaves, the next
// ones take.
void IntegrateShare(Integrand& f, const arb_t lo, const arb_t hi, acb_t part, slong prec, size_t sharers, int depth)
{
    const ThreadCpuClock::time_point deadline = f.deadline;
    const ThreadCpuClock::time_point now = ThreadCpuClock::now();
    if (now < deadline)
        f.deadline = now + (deadline - now) / static_cast<int64_t>(sharers);
    IntegratePart(f, lo, hi, part, prec, depth);
    f.deadline = deadline;
}

// The integral over [a, b], a < b both finite, cut at the change points;
// the result's radius holds the error.
BallStatus FiniteIntegral(Integrand& f, const arb_t a, const arb_t b, acb_t result, slong prec, bool* divergent,
                          const std::vector<RBall*>& extra = {})
{
    std::vector<RBall*> points = ChangePoints(f, a, b, prec);
    if (!extra.empty()) {
        for (RBall* e : extra) {
            RBall* p = new RBall;
            arb_set(*p, e->v);
            points.push_back(p);
        }
        std::sort(points.begin(), points.end(),
                  [](RBall* x, RBall* y) { return arf_cmp(arb_midref(x->v), arb_midref(y->v)) < 0; });
    }
    std::vector<const arb_struct*> ends;
    ends.push_back(a);
    for (RBall* p : points)
        ends.push_back(p->v);
    ends.push_back(b);
    BallStatus status = BallStatus::Ok;
    acb_zero(result);
    // A pole at an end or a change point: divergent.
    for (const arb_struct* e : ends) {
        if (arb_is_exact(e) && PoleAt(f, f.tree, e, prec)) {
            *divergent = true;
            status = BallStatus::Undefined;
            break;
        }
    }
    // An integrand with no value at an end (ln t or 1/sqrt(t) at 0, sin(t)/t
    // at 0) cannot be bounded on the parts that reach it.
    for (const arb_struct* e : {static_cast<const arb_struct*>(a), static_cast<const arb_struct*>(b)}) {
        if (status == BallStatus::Ok && NoValueAt(f, e, prec))
            status = BallStatus::Indeterminate;
    }
    CBall part, mid;
    for (size_t i = 0; i + 1 < ends.size() && status == BallStatus::Ok; ++i) {
        // The integrand has a real value inside each piece (at its middle),
        // or the integral none.
        arb_add(acb_realref(mid), ends[i], ends[i + 1], prec);
        arb_mul_2exp_si(acb_realref(mid), acb_realref(mid), -1);
        arb_set_arf(acb_realref(mid), arb_midref(acb_realref(mid)));
        UndefinedReason why = UndefinedReason::None;
        const BallStatus probe = EvaluateAt(f, f.tree, part, mid, false, prec, &why);
        if (probe == BallStatus::Unsupported || (probe == BallStatus::Undefined && why == UndefinedReason::Domain)) {
            status = probe == BallStatus::Unsupported ? probe : UndefinedBecause(*f.scope, why);
            break;
        }
        IntegrateShare(f, ends[i], ends[i + 1], part, prec, ends.size() - 1 - i, 0);
        acb_add(result, result, part, prec);
        if (ScopeStopped(*f.scope))
            status = BallStatus::Indeterminate;
    }
    for (RBall* p : points)
        delete p;
    if (status == BallStatus::Ok && !acb_is_finite(result))
        status = BallStatus::Indeterminate;
    return status;
}

// A part of the range left out, whose integral lies within the bound on
// either side, in both parts of the value.
void AddTail(acb_t result, const arb_t bound)
{
    mag_t radius;
    mag_init(radius);
    arb_get_mag(radius, bound);
    arb_add_error_mag(acb_realref(result), radius);
    arb_add_error_mag(acb_imagref(result), radius);
    mag_clear(radius);
}

// A factor of the integrand next to an end: a node, or the sine or cosine
// of one (tan u is sin u / cos u), raised to the form's power or not.
struct Factor {
    const FormulaNode* node = nullptr;
    int32_t apply = 0;  // 0, KindSin or KindCos
    bool powered = false;
};

// The integrand as h p^-beta, 0 < beta < 1 or beta 1 or 2 (a removable
// point where h's zero cancels p's): p^-beta itself, a quotient by p, by
// sqrt(p) or by p^beta, a power of a quotient whose one side is p
// (sqrt(tan t) is sin(t)^(1/2) cos(t)^(-1/2)), or one such factor of a
// product; h the other factors. beta is |exponent|, else 1 for a plain
// quotient and 1/2 for a square root.
struct Algebraic {
    Factor p;
    std::vector<Factor> h;
    const FormulaNode* exponent = nullptr;
    // A root's index k (the power 1/k), or null.
    const FormulaNode* index = nullptr;
    // p may be negative next to the end: the power is of |p| (the base
    // was |u|) or a real odd root, whose sign then is flipSign.
    bool absolute = false;
    bool oddRoot = false;
    int flipSign = 1;
    // beta a whole number (a plain quotient h / p, or p^-2): p^-beta is
    // meromorphic, p of either sign, and h must vanish to cancel it.
    bool whole = false;
};

// The sides of a quotient a power is taken of (a numerator null for 1).
bool QuotientOf(const FormulaNode* node, Factor& numerator, Factor& denominator)
{
    node = Stripped(node);
    if (node->kind == KindFraction && node->childCount == 2) {
        numerator.node = node->children[0];
        denominator.node = node->children[1];
        return true;
    }
    if (node->childCount != 1)
        return false;
    const FormulaNode* u = node->children[0];
    const bool cosineBelow = node->kind == KindTan || node->kind == KindSec;
    if (node->kind == KindTan || node->kind == KindCot)
        numerator = {u, cosineBelow ? KindSin : KindCos, false};
    else if (node->kind != KindSec && node->kind != KindCsc)
        return false;
    denominator = {u, cosineBelow ? KindCos : KindSin, false};
    return true;
}

// base^e, e = -+ the power (in a denominator when inverted): the side of
// the base that takes a negative power is p, the other joins h.
bool SingularPower(const FormulaNode* node, bool inverted, Algebraic& form)
{
    node = Stripped(node);
    double e = 0.5, index = 0;
    if (node->kind == KindPower && node->childCount == 2 && ConstantNumber(node->children[1], &e)) {
        form.exponent = node->children[1];
    } else if (node->kind == KindSqrt && node->childCount == 2 && IsWholeConstant(node->children[1]) &&
               ConstantNumber(node->children[1], &index) && index >= 2) {
        e = 1 / index;
        form.index = node->children[1];
        form.oddRoot = std::fmod(index, 2) == 1;
        form.flipSign = -1;
    } else if (node->kind != KindSqrt || node->childCount != 1) {
        return false;
    }
    if (inverted)
        e = -e;
    form.whole = form.exponent && (e == -1 || e == -2);
    if (form.whole)
        form.flipSign = e == -1 ? -1 : 1;
    else if (!(e > -1 && e < 1 && e != 0))
        return false;
    long m = 0, n = 0;
    if (form.exponent && OddRootExponent(form.exponent, &m, &n)) {
        form.oddRoot = true;
        form.flipSign = m % 2 != 0 ? -1 : 1;
    }
    const FormulaNode* base = Stripped(node->children[0]);
    if (base->kind == KindAbs && base->childCount == 1) {
        base = base->children[0];
        form.absolute = true;
        form.flipSign = 1;
    }
    Factor numerator, denominator;
    if (!QuotientOf(base, numerator, denominator)) {
        form.p = {base, 0, true};
        return e < 0;
    }
    form.p = e < 0 ? numerator : denominator;
    const Factor other = e < 0 ? denominator : numerator;
    if (other.node)
        form.h.push_back({other.node, other.apply, true});
    return form.p.node != nullptr;
}

bool AlgebraicForm(const FormulaNode* node, Algebraic& form)
{
    node = Stripped(node);
    if (SingularPower(node, false, form))
        return true;
    if (node->kind == KindFraction && node->childCount == 2) {
        form = Algebraic();
        if (!SingularPower(node->children[1], true, form)) {
            // A plain denominator: p itself, to the power -1.
            const FormulaNode* below = Stripped(node->children[1]);
            if (below->kind == KindPower || below->kind == KindSqrt)
                return false;
            form = Algebraic();
            form.p = {below, 0, false};
            form.whole = true;
            form.flipSign = -1;
        }
        form.h.push_back({node->children[0], 0, false});
        return true;
    }
    if (node->kind != KindProduct)
        return false;
    bool found = false;
    for (uint32_t i = 0; i < node->childCount; ++i) {
        Algebraic one;
        if (!found && AlgebraicForm(node->children[i], one)) {
            found = true;
            form.p = one.p;
            form.exponent = one.exponent;
            form.index = one.index;
            form.absolute = one.absolute;
            form.oddRoot = one.oddRoot;
            form.flipSign = one.flipSign;
            form.whole = one.whole;
            form.h.insert(form.h.end(), one.h.begin(), one.h.end());
        } else {
            form.h.push_back({node->children[i], 0, false});
        }
    }
    return found;
}

// The factor on z, where it must be holomorphic, raised to beta when
// powered: its base then keeps to the right half-plane, off the cut.
bool FactorValue(Integrand& f, const Factor& factor, const arb_t beta, const acb_t z, acb_t out, slong prec)
{
    if (EvaluateAt(f, factor.node, out, z, true, prec) != BallStatus::Ok)
        return false;
    if (factor.apply == KindSin)
        acb_sin(out, out, prec);
    else if (factor.apply == KindCos)
        acb_cos(out, out, prec);
    if (factor.powered && beta) {
        if (!arb_is_positive(acb_realref(out)))
            return false;
        acb_pow_arb(out, out, beta, prec);
    }
    return acb_is_finite(out);
}

// The product of h's factors on z.
bool HValue(Integrand& f, const Algebraic& form, const arb_t beta, const acb_t z, acb_t out, slong prec)
{
    acb_one(out);
    CBall v;
    for (const Factor& factor : form.h) {
        if (!FactorValue(f, factor, beta, z, v, prec))
            return false;
        acb_mul(out, out, v, prec);
    }
    return acb_is_finite(out);
}

// How many of h's Taylor coefficients at c are exactly 0, up to want: a
// factor's value, then its slope where that is wanted, each proven 0 by
// the balls at an exact c or else by the exact arithmetic on the end's
// formula.
int ZerosOfH(Integrand& f, const Algebraic& form, const arb_t c, const FormulaNode* endNode, int want, slong prec)
{
    int zeros = 0;
    CBall at, v;
    acb_set_arb(at, c);
    for (const Factor& factor : form.h) {
        if (zeros >= want)
            break;
        if (factor.powered || !FactorValue(f, factor, nullptr, at, v, prec) || !acb_contains_zero(v))
            continue;
        if (!acb_is_zero(v) &&
            (!endNode || ExactlyZeroWith(factor.node, f.code, endNode, factor.apply, *f.scope) != Exactly::Yes))
            continue;
        ++zeros;
        if (zeros < want && endNode &&
            ExactlyFlatWith(factor.node, f.code, endNode, factor.apply, *f.scope) == Exactly::Yes)
            ++zeros;
    }
    return zeros;
}

// Past an end c (before it when upper) where the integrand is h p^-beta,
// p(c) = 0, with p and h holomorphic on a disc of radius R around c: a
// width delta and the integral over the piece of that width next to c.
// p's zero is simple, or double where p'(c) = 0 exactly (1 - sin t at
// pi/2); h's is of order k = floor(m beta) for a zero of p of order m,
// proven exactly, so that the integrand is O(u^(k - m beta)), u = |t - c|,
// which is integrable (cos t / sqrt(1 - sin t) is bounded at pi/2). There
// p = lambda u^m (1 + r), lambda = |p^(m)(c)| / m! with p > 0 on the piece,
// and h = A u^k + O(u^(k+1)), A = h^(k)(c) / k! (signed as t runs from c).
// Cauchy's estimates on the disc (M >= |p|, Mh >= |h|) give |r| <= K u,
// K = M / (lambda R^m (R - delta)), and |h - A u^k| <= Mh u^(k+1) /
// (R^k (R - delta)). While K delta <= 1/2, (1 + r)^-beta is within 2^beta
// and 1 within beta 2^(beta+1) |r|, so with g = m beta the piece is
// A lambda^-beta delta^(k+1-g) / (k+1-g), within lambda^-beta
// delta^(k+2-g) / (k+2-g) (2^beta Mh / (R^k (R - delta)) + beta 2^(beta+1)
// K |A|): its error falls faster than the piece, so it leaves digits. An
// end known only as a ball (pi/2) must be exactly p's zero, which the exact
// arithmetic decides on its formula.
bool AlgebraicEnd(Integrand& f, const arb_t c, const FormulaNode* endNode, bool upper, const arb_t width,
                  arb_t delta, acb_t piece, slong prec)
{
    Algebraic form;
    if (!AllBoundReal(*f.scope) || !AlgebraicForm(f.tree, form))
        return false;
    RBall beta, one;
    arb_one(one);
    arb_set_d(beta, 0.5);
    if (form.exponent || form.index) {
        arf_t any;
        arf_init(any);
        const bool known = RealValueAt(f, form.exponent ? form.exponent : form.index, any, beta, prec);
        arf_clear(any);
        if (!known)
            return false;
        if (form.exponent)
            arb_abs(beta, beta);
        else
            arb_inv(beta, beta, prec);
    } else if (form.whole) {
        arb_one(beta);
    }
    if (!arb_is_positive(beta) || (!form.whole && !arb_lt(beta, one)))
        return false;
    CBall at, v;
    acb_set_arb(at, c);
    if (!FactorValue(f, form.p, nullptr, at, v, prec) || !acb_contains_zero(v))
        return false;
    if (!acb_is_zero(v) &&
        (!endNode || ExactlyZeroWith(form.p.node, f.code, endNode, form.p.apply, *f.scope) != Exactly::Yes))
        return false;
    // M and Mh on a box holding the disc, shrunk until both are holomorphic.
    RBall radius, bigM, bigMh;
    arb_mul_2exp_si(radius, width, -2);
    arb_set_arf(radius, arb_midref(radius));
    bool analytic = false;
    for (int tries = 0; tries < 8 && !analytic; ++tries) {
        CBall disc, hv;
        acb_set_arb(disc, c);
        arb_add_error(acb_realref(disc), radius);
        arb_add_error(acb_imagref(disc), radius);
        analytic = FactorValue(f, form.p, nullptr, disc, v, prec) && HValue(f, form, beta, disc, hv, prec);
        if (analytic) {
            UpperModulus(v, bigM, prec);
            UpperModulus(hv, bigMh, prec);
        } else {
            arb_mul_2exp_si(radius, radius, -2);
        }
    }
    CBall hc, segment;
    if (!analytic || !HValue(f, form, beta, at, hc, prec))
        return false;
    // p real along the real points of the disc (no i, no complex
    // parameter in it): then p's coefficients are real, and p > 0 on the
    // piece.
    acb_set_arb(segment, c);
    arb_add_error(acb_realref(segment), radius);
    if (!FactorValue(f, form.p, nullptr, segment, v, prec) || !arb_is_zero(acb_imagref(v)))
        return false;
    // lambda from the central difference, of p's second order where its
    // slope is exactly 0.
    RBall lambda, gap;
    CBall coefficient;
    auto pValue = [&](const acb_t z, acb_t out, slong p) { return FactorValue(f, form.p, nullptr, z, out, p); };
    auto hValue = [&](const acb_t z, acb_t out, slong p) { return HValue(f, form, beta, z, out, p); };
    if (!CentralSlope(pValue, c, radius, bigM, lambda, prec))
        return false;
    int m = 1;
    if (arb_contains_zero(lambda)) {
        if (!endNode || ExactlyFlatWith(form.p.node, f.code, endNode, form.p.apply, *f.scope) != Exactly::Yes ||
            !CentralCoefficient(pValue, c, radius, bigM, 2, coefficient, prec))
            return false;
        m = 2;
        arb_set(lambda, coefficient.re());
    } else if (upper) {
        arb_neg(lambda, lambda);
    }
    // p < 0 on the piece: |p| is -p, and a real odd root takes its sign.
    int sign = 1;
    if (arb_is_negative(lambda) && (form.absolute || form.whole || (form.oddRoot && !f.complexQuery))) {
        arb_neg(lambda, lambda);
        sign = form.flipSign;
    }
    if (!arb_is_positive(lambda))
        return false;
    // The integrand's order at c, and h's zero that keeps it integrable.
    RBall g, rest;
    arb_mul_si(g, beta, m, prec);
    int k = 0;
    for (arb_one(rest); k <= 2 && !arb_lt(g, rest); arb_add_ui(rest, rest, 1, prec))
        ++k;
    if (k > 2)
        return false;
    CBall leading;
    if (k == 0) {
        acb_set(leading, hc);
    } else if (ZerosOfH(f, form, c, endNode, k, prec) < k ||
               !CentralCoefficient(hValue, c, radius, bigMh, k, leading, prec)) {
        return false;
    } else if (upper && k == 1) {
        acb_neg(leading, leading);
    }
    // The cut keeps clear of c: no nearer than the integrator's balls at
    // prec resolve next to c, nor within an end ball's radius.
    RBall closest, spread, target, loose, twoLess, oneLess, scale, reach, k1, err, term, last, rPower;
    arb_abs(closest, c);
    arb_mul_2exp_si(closest, closest, -3 * prec / 4);
    arb_mul_2exp_si(spread, width, -prec);
    arb_max(closest, closest, spread, prec);
    arb_get_rad_arb(spread, c);
    arb_mul_2exp_si(term, spread, 16);
    arb_max(closest, closest, term, prec);
    arb_one(target);
    arb_mul_2exp_si(target, target, -prec / 2);
    arb_one(loose);
    arb_mul_2exp_si(loose, loose, -prec / 4);
    arb_sub_si(oneLess, g, k + 1, prec);
    arb_neg(oneLess, oneLess);
    arb_add(twoLess, oneLess, one, prec);
    arb_neg(scale, beta);
    arb_pow(scale, lambda, scale, prec);
    // 2^beta and beta 2^(beta+1).
    RBall near, slack, two;
    arb_set_ui(two, 2);
    arb_pow(near, two, beta, prec);
    arb_mul(slack, near, beta, prec);
    arb_mul_2exp_si(slack, slack, 1);
    arb_zero(last);
    arb_indeterminate(err);
    RBall half;
    arb_set_d(half, 0.5);
    RBall aSize;
    acb_abs(aSize, leading, prec);
    arb_pow_ui(rPower, radius, static_cast<ulong>(m), prec);
    for (arb_mul_2exp_si(delta, radius, -1); !arb_lt(delta, closest); arb_mul_2exp_si(delta, delta, -1)) {
        // delta' = delta within the end's radius.
        arb_set(reach, delta);
        arb_add_error(reach, spread);
        arb_sub(gap, radius, reach, prec);
        arb_mul(k1, lambda, rPower, prec);
        arb_mul(k1, k1, gap, prec);
        arb_div(k1, bigM, k1, prec);
        arb_mul(term, k1, reach, prec);
        if (!arb_le(term, half))
            continue;
        arb_mul(err, k1, aSize, prec);
        arb_mul(err, err, slack, prec);
        arb_pow_ui(term, radius, static_cast<ulong>(k), prec);
        arb_mul(term, term, gap, prec);
        arb_div(term, bigMh, term, prec);
        arb_mul(term, term, near, prec);
        arb_add(err, err, term, prec);
        arb_pow(term, reach, twoLess, prec);
        arb_mul(err, err, term, prec);
        arb_div(err, err, twoLess, prec);
        arb_mul(err, err, scale, prec);
        arb_set(last, delta);
        if (arb_lt(err, target))
            break;
    }
    if (!arb_is_finite(err) || !arb_lt(err, loose))
        return false;
    arb_set(delta, last);
    arb_set(reach, delta);
    arb_add_error(reach, spread);
    arb_pow(term, reach, oneLess, prec);
    arb_div(term, term, oneLess, prec);
    arb_mul(term, term, scale, prec);
    acb_mul_arb(piece, leading, term, prec);
    if (sign < 0)
        acb_neg(piece, piece);
    mag_t mag;
    mag_init(mag);
    arb_get_mag(mag, err);
    arb_add_error_mag(acb_realref(piece), mag);
    if (!arb_is_zero(acb_imagref(piece)))
        arb_add_error_mag(acb_imagref(piece), mag);
    mag_clear(mag);
    return acb_is_finite(piece);
}

// Points of a range, freed with it.
struct OwnedPoints {
    std::vector<RBall*> points;
    OwnedPoints() = default;
    ~OwnedPoints()
    {
        for (RBall* p : points)
            delete p;
    }
    OwnedPoints(const OwnedPoints&) = delete;
    OwnedPoints& operator=(const OwnedPoints&) = delete;
};

// The integral over [a, b] where the integrand has no value at an end: the
// piece next to an end where it is h / p^beta is worked out apart, and next
// to 0 (ln t) the part is bounded as a tail in s = 1/|t|; the rest is
// integrated as any finite range. An end known only as a ball (pi/2, whose
// formula endNodes holds) is taken only at such a zero.
BallStatus EndsAtZero(Integrand& f, const arb_t a, const arb_t b, const FormulaNode* const endNodes[2], acb_t result,
                      slong prec, bool* divergent)
{
    const arb_struct* ends[2] = {a, b};
    RBall lo, hi, bound, width;
    CBall pieces;
    OwnedPoints crowd;
    arb_set(lo, a);
    arb_set(hi, b);
    arb_zero(bound);
    arb_sub(width, b, a, prec);
    bool cut = false;
    for (int i = 0; i < 2; ++i) {
        if (!NoValueAt(f, ends[i], prec))
            continue;
        RBall delta, middle;
        CBall piece;
        if (AlgebraicEnd(f, ends[i], endNodes[i], i == 1, width, delta, piece, prec)) {
            // Exact, so that the cut keeps clear of the end.
            arb_set_arf(middle, arb_midref(ends[i]));
            if (i == 0)
                arb_add(lo, middle, delta, ARF_PREC_EXACT);
            else
                arb_sub(hi, middle, delta, ARF_PREC_EXACT);
            acb_add(pieces, pieces, piece, prec);
            // The rest is cut at distances from the end growing fourfold,
            // where the integrand changes by a bounded factor, up to a
            // quarter of the range.
            RBall step, quarter;
            arb_mul_2exp_si(quarter, width, -2);
            for (arb_mul_2exp_si(step, delta, 2); arb_lt(step, quarter) && crowd.points.size() < kMaxChangePoints;
                 arb_mul_2exp_si(step, step, 2)) {
                RBall* point = new RBall;
                if (i == 0)
                    arb_add(*point, middle, step, ARF_PREC_EXACT);
                else
                    arb_sub(*point, middle, step, ARF_PREC_EXACT);
                crowd.points.push_back(point);
            }
            cut = true;
            continue;
        }
        // An end known only as a ball is read at its formula.
        if (!arb_is_exact(ends[i]) && !endNodes[i])
            return BallStatus::Indeterminate;
        if (arb_is_exact(ends[i]) && PoleAt(f, f.tree, ends[i], prec)) {
            *divergent = true;
            return BallStatus::Undefined;
        }
        // Past N in s, so that 1/N lies well inside the range; at an end
        // c other than 0 (ln(1 - t) at 1) s is 1/|t - c|.
        const bool atZero = arb_is_zero(ends[i]);
        // An outer variable on a ball leaves no bound worth reading.
        if (!atZero && (!AllBoundExact(*f.scope) || !AllBoundReal(*f.scope)))
            return BallStatus::Indeterminate;
        RBall from, n, part;
        arb_inv(from, width, prec);
        arb_mul_2exp_si(from, from, 1);
        const Tail tail = TailPast(f, f.tree, i == 1, from, n, part, prec, true, atZero ? nullptr : ends[i], width,
                                   arb_is_exact(ends[i]) ? nullptr : endNodes[i]);
        if (tail == Tail::Divergent) {
            *divergent = true;
            return BallStatus::Undefined;
        }
        RBall useful;
        arb_one(useful);
        arb_mul_2exp_si(useful, useful, -prec / 4);
        if (tail != Tail::Bounded || !arb_lt(part, useful))
            return BallStatus::Indeterminate;
        // No further from the end than 1/N: the part cut off lies within
        // the bounded one.
        arb_inv(n, n, prec);
        arb_get_lbound_arf(arb_midref(n), n, prec);
        mag_zero(arb_radref(n));
        // An exact cut within 1/N of every point of an end's ball.
        RBall cutAt;
        if (i == 0) {
            arb_add(cutAt, ends[i], n, prec);
            arb_get_lbound_arf(arb_midref(lo), cutAt, prec);
            mag_zero(arb_radref(lo));
        } else {
            arb_sub(cutAt, ends[i], n, prec);
            arb_get_ubound_arf(arb_midref(hi), cutAt, prec);
            mag_zero(arb_radref(hi));
        }
        arb_add(bound, bound, part, prec);
        cut = true;
    }
    if (cut && !arb_lt(lo, hi))
        return BallStatus::Indeterminate;
    const BallStatus status = FiniteIntegral(f, lo, hi, result, prec, divergent, crowd.points);
    if (status == BallStatus::Ok && cut) {
        acb_add(result, result, pieces, prec);
        AddTail(result, bound);
    }
    return status;
}

// A point inside the range that is a whole number, as a formula the exact
// arithmetic reads where the balls cannot settle a zero (the slope of
// 1 - cos t at 0); none for any other point.
struct WholePoint {
    NumberPayload number{};
    FormulaNode node{};
    const FormulaNode* Of(const arb_t p)
    {
        if (!arb_is_exact(p) || !arf_is_int(arb_midref(p)) || arf_cmpabs_2exp_si(arb_midref(p), 52) >= 0)
            return nullptr;
        number.value = arf_get_d(arb_midref(p), ARF_RND_NEAR);
        node.kind = KindNumber;
        node.payload.number = &number;
        return &node;
    }
};

// Where the integrand is h / (c - t) or h / (t - c), to a power or not,
// with c a constant formula (sin t / (pi - t)): c, the point where it has
// no value, which no bisection finds exactly; none otherwise.
const FormulaNode* ConstantRoot(Integrand& f)
{
    Algebraic form;
    if (!AlgebraicForm(f.tree, form) || form.p.apply != 0 || !form.p.node)
        return nullptr;
    const FormulaNode* p = Stripped(form.p.node);
    if (p->kind != KindSum || p->childCount != 2)
        return nullptr;
    const FormulaNode* constant = nullptr;
    bool variableNegated = false;
    int variables = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        const FormulaNode* term = Stripped(p->children[i]);
        const bool negated = term->kind == KindMinus && term->childCount == 1;
        const FormulaNode* inner = negated ? Stripped(term->children[0]) : term;
        if ((inner->kind == KindVariable || inner->kind == KindBoundVariable) && inner->payload.code == f.code) {
            ++variables;
            variableNegated = negated;
        } else if (!UsesVariable(inner, f.code)) {
            constant = term;
        } else {
            return nullptr;
        }
    }
    if (variables != 1 || !constant)
        return nullptr;
    // c - t is 0 at c; t - c, written t + (-c), at c.
    if (variableNegated)
        return constant->kind == KindMinus ? nullptr : constant;
    return constant->kind == KindMinus ? constant->children[0] : nullptr;
}

// The same where the integrand may also have no value at points inside
// the range (1/(t-1)^(1/3) at 1): each part between them taken with the
// point as its end, with a share of the time.
BallStatus SingularInside(Integrand& f, const arb_t a, const arb_t b, const FormulaNode* const endNodes[2],
                          acb_t result, slong prec, bool* divergent)
{
    OwnedPoints found;
    found.points = ChangePoints(f, a, b, prec);
    std::vector<const arb_struct*> ends{a};
    std::vector<const FormulaNode*> formulas{endNodes[0]};
    for (RBall* p : found.points) {
        if (NoValueAt(f, p->v, prec)) {
            ends.push_back(p->v);
            formulas.push_back(nullptr);
        }
    }
    // The point of a quotient by c - t inside the range, taken at c's
    // formula, where the exact arithmetic settles the zeros there.
    CBall rootValue;
    if (const FormulaNode* root = ConstantRoot(f); root && ends.size() == 1 &&
        EvaluateBall(root, *f.scope, rootValue, prec) == BallStatus::Ok && arb_is_zero(acb_imagref(rootValue)) &&
        arb_gt(acb_realref(rootValue), a) && arb_lt(acb_realref(rootValue), b) &&
        NoValueAt(f, acb_realref(rootValue), prec)) {
        ends.push_back(acb_realref(rootValue));
        formulas.push_back(root);
    }
    if (ends.size() == 1)
        return EndsAtZero(f, a, b, endNodes, result, prec, divergent);
    ends.push_back(b);
    formulas.push_back(endNodes[1]);
    acb_zero(result);
    CBall part;
    const ThreadCpuClock::time_point deadline = f.deadline;
    std::vector<WholePoint> whole(ends.size());
    for (size_t i = 0; i + 1 < ends.size(); ++i) {
        const FormulaNode* nodes[2] = {formulas[i] || i == 0 ? formulas[i] : whole[i].Of(ends[i]),
                                       formulas[i + 1] || i + 2 == ends.size() ? formulas[i + 1]
                                                                              : whole[i + 1].Of(ends[i + 1])};
        const ThreadCpuClock::time_point now = ThreadCpuClock::now();
        if (now < deadline)
            f.deadline = now + (deadline - now) / static_cast<int64_t>(ends.size() - 1 - i);
        const BallStatus status = EndsAtZero(f, ends[i], ends[i + 1], nodes, part, prec, divergent);
        f.deadline = deadline;
        if (status != BallStatus::Ok)
            return status;
        acb_add(result, result, part, prec);
    }
    return BallStatus::Ok;
}

// The integral over [from, infinity) (or (-infinity, from] when reflected,
// read as the integral of f(-s) over s from -from).
BallStatus HalfLineIntegral(Integrand& f, const arb_t from, bool reflected, acb_t result, slong prec, bool* divergent)
{
    RBall n, bound, reach;
    arb_set(reach, from);
    if (reflected)
        arb_neg(reach, reach);
    // f(-s) as the integrand: the variable is read through a minus.
    const Tail tail = TailPast(f, f.tree, reflected, reach, n, bound, prec);
    if (tail == Tail::Divergent) {
        *divergent = true;
        return BallStatus::Undefined;
    }
    // A tail that stays large as far out as the bound reaches (1/t^1.01)
    // leaves no digit to prove.
    RBall useful;
    arb_one(useful);
    arb_mul_2exp_si(useful, useful, -prec / 4);
    if (tail == Tail::Unknown || !arb_lt(bound, useful))
        return BallStatus::Indeterminate;
    // An integrand with no value at the finite end (t / sinh t at 0) has
    // the unit next to it worked out as a finite range's singular end.
    CBall nearEnd;
    RBall start;
    arb_set(start, from);
    if (NoValueAt(f, from, prec)) {
        const FormulaNode* const none[2] = {nullptr, nullptr};
        arb_add_si(start, from, reflected ? -1 : 1, prec);
        const BallStatus status = reflected ? SingularInside(f, start, from, none, nearEnd, prec, divergent)
                                            : SingularInside(f, from, start, none, nearEnd, prec, divergent);
        if (status != BallStatus::Ok)
            return status;
    }
    // The range up to N, which may be 2^200 long, is cut at distances from
    // its end doubling away from it: on each piece the integrand changes by
    // a bounded factor, as the integrator needs, where on the whole it
    // would bisect towards the end past its count of evaluations.
    RBall lo, hi;
    arb_set(lo, start);
    arb_set(hi, n);
    if (reflected) {
        // (-infinity, from] is cut at -N: integrate [-N, from].
        arb_neg(lo, n);
        arb_set(hi, start);
    }
    OwnedPoints cuts;
    RBall step;
    for (arb_one(step); cuts.points.size() < kMaxChangePoints; arb_mul_2exp_si(step, step, 1)) {
        RBall* point = new RBall;
        if (reflected)
            arb_sub(*point, start, step, ARF_PREC_EXACT);
        else
            arb_add(*point, start, step, ARF_PREC_EXACT);
        if (!arb_gt(point->v, lo) || !arb_lt(point->v, hi)) {
            delete point;
            break;
        }
        cuts.points.push_back(point);
    }
    if (reflected)
        std::reverse(cuts.points.begin(), cuts.points.end());
    const BallStatus status = FiniteIntegral(f, lo, hi, result, prec, divergent, cuts.points);
    acb_add(result, result, nearEnd, prec);
    if (status != BallStatus::Ok)
        return status;
    AddTail(result, bound);
    return BallStatus::Ok;
}

// In real arithmetic an integrand with no real value at a point inside the
// range (i t, e^(i t)) has no real integral: the complex value decides, as
// for any other value outside the real domain. Asked before the ends are
// worked out, where no value would read as a singular end.
bool OffRealLine(Integrand& f, const End ends[2], CBall bounds[2], slong prec)
{
    CBall inside, value;
    if (ends[0] == End::Finite && ends[1] == End::Finite) {
        acb_add(inside, bounds[0], bounds[1], prec);
        acb_mul_2exp_si(inside, inside, -1);
    } else if (ends[0] == End::Finite) {
        acb_add_ui(inside, bounds[0], 1, prec);
    } else if (ends[1] == End::Finite) {
        acb_sub_ui(inside, bounds[1], 1, prec);
    }
    acb_get_mid(inside, inside);
    UndefinedReason why = UndefinedReason::None;
    return EvaluateAt(f, f.tree, value, inside, false, prec, &why) == BallStatus::Undefined &&
        why == UndefinedReason::Domain;
}

// The time by which the outermost integral being evaluated on this thread
// must be done; an inner integral takes its outer's.
class OutermostDeadline {
public:
    OutermostDeadline(double milliseconds, ThreadCpuClock::time_point due)
    {
        if (depth_++ == 0)
            when_ = std::min(due, ThreadCpuClock::now() +
                std::chrono::microseconds(static_cast<int64_t>(1000 * milliseconds)));
    }
    ~OutermostDeadline() { --depth_; }
    OutermostDeadline(const OutermostDeadline&) = delete;
    OutermostDeadline& operator=(const OutermostDeadline&) = delete;
    ThreadCpuClock::time_point When() const { return when_; }

private:
    static thread_local int depth_;
    static thread_local ThreadCpuClock::time_point when_;
};

thread_local int OutermostDeadline::depth_ = 0;
thread_local ThreadCpuClock::time_point OutermostDeadline::when_;

}  // namespace

BallStatus EvaluateIntegralBall(const FormulaNode* node, BallScope& scope, acb_t result, slong prec)
{
    if (node->childCount != 4)
        return BallStatus::Unsupported;
    const FormulaNode* variable = Stripped(node->children[1]);
    if (variable->kind != KindVariable && variable->kind != KindBoundVariable)
        return BallStatus::Unsupported;
    Integrand f{node->children[0], variable->payload.code, &scope, IsAnalyticMode(scope), scope.complex};
    // Each try at a precision gets a share of the line's time, which inner
    // integrals share with the outermost.
    // The first try has the line's whole time: on a loaded machine a
    // nested integral may need it, and it is all a value has at worst.
    OutermostDeadline deadline(prec <= kFirstBallBits ? scope.query->budgetMs : scope.query->budgetMs / 2,
                               scope.valueDue);
    f.deadline = deadline.When();
    f.due = f.deadline;
    if (ScopeStopped(scope) || ThreadCpuClock::now() > f.deadline)
        return BallStatus::Indeterminate;
    if (InfinityOutsideEnds(f.tree))
        return BallStatus::Unsupported;
    // Inside another integral, the factors free of this one's variable but
    // not of the outer's are taken out, exactly: the inner integral is then
    // they times a constant, holomorphic wherever they are, whose growth the
    // outer's tail bound reads.
    SeparatedIntegral separated;
    if (!scope.bound.empty() && SeparateIntegral(node, separated) && UsesOuterVariable(&separated.outside, scope)) {
        CBall factor;
        BallStatus s = EvaluateBall(&separated.outside, scope, factor, prec);
        if (s == BallStatus::Ok)
            s = EvaluateBall(&separated.integral, scope, result, prec);
        if (s != BallStatus::Ok)
            return s;
        acb_mul(result, result, factor, prec);
        return acb_is_finite(result) ? BallStatus::Ok : BallStatus::Indeterminate;
    }
    End ends[2];
    CBall bounds[2];
    for (int i = 0; i < 2; ++i) {
        const FormulaNode* bound = node->children[2 + i];
        ends[i] = InfiniteEnd(bound);
        if (ends[i] != End::Finite)
            continue;
        if (UsesInfinity(bound))
            return BallStatus::Unsupported;
        const BallStatus s = EvaluateBall(bound, scope, bounds[i], prec);
        if (s != BallStatus::Ok)
            return s;
    }
    const bool realQuery = !scope.complex && AllBoundReal(scope);
    // An end known only as a ball (an outer variable on a part of its
    // range): integrate to its middle, and add what the rest can hold,
    // |f| on the ball times its radius.
    mag_t endError;
    mag_init(endError);
    const FormulaNode* endNodes[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        if (ends[i] != End::Finite)
            continue;
        // An exact end is its formula's value: the exact arithmetic may
        // read the formula there too (a slope at 0).
        if (acb_is_exact(bounds[i])) {
            endNodes[i] = node->children[2 + i];
            continue;
        }
        CBall value;
        if (EvaluateAt(f, f.tree, value, bounds[i], f.inheritedAnalytic, prec) != BallStatus::Ok ||
            !acb_is_finite(value)) {
            // A pole within the end's ball (tan t up to pi/2) is undecided at
            // this precision, and divergent when it still is at the highest.
            const bool real = arb_is_zero(acb_imagref(bounds[i]));
            const bool pole = real && PoleAt(f, f.tree, acb_realref(bounds[i]), prec);
            if (pole) {
                scope.nearPole = true;
                scope.reason = UndefinedReason::Divergent;
            }
            // Else the ball stays for the piece next to it to be worked out
            // where the end is exactly a zero that the integrand has as a
            // power (sqrt(tan t) up to pi/2).
            if (!real || pole || ends[1 - i] != End::Finite) {
                mag_clear(endError);
                return BallStatus::Indeterminate;
            }
            endNodes[i] = node->children[2 + i];
            continue;
        }
        mag_t size, reach;
        mag_init(size);
        mag_init(reach);
        acb_get_mag(size, value);
        mag_hypot(reach, arb_radref(acb_realref(bounds[i].v)), arb_radref(acb_imagref(bounds[i].v)));
        mag_mul(size, size, reach);
        mag_add(endError, endError, size);
        mag_clear(size);
        mag_clear(reach);
        acb_get_mid(bounds[i], bounds[i]);
    }
    struct EndError {
        mag_struct* m;
        acb_ptr r;
        BallStatus operator()(BallStatus s) const
        {
            if (s == BallStatus::Ok) {
                arb_add_error_mag(acb_realref(r), m);
                if (!arb_is_zero(acb_imagref(r)) || !mag_is_zero(m))
                    arb_add_error_mag(acb_imagref(r), m);
            }
            mag_clear(m);
            return s;
        }
    } withEndError{endError, result};
    if ((ends[0] == End::Finite && !arb_is_zero(acb_imagref(bounds[0].v))) ||
        (ends[1] == End::Finite && !arb_is_zero(acb_imagref(bounds[1].v)))) {
        // An inner integral up to an outer variable taken on a complex ball:
        // along the segment between the ends, holomorphic all the way.
        if (ends[0] != End::Finite || ends[1] != End::Finite || !f.inheritedAnalytic)
            return withEndError(BallStatus::Unsupported);
        acb_calc_integrate_opt_t options;
        acb_calc_integrate_opt_init(options);
        mag_t tolerance;
        mag_init(tolerance);
        mag_set_ui_2exp_si(tolerance, 1, -prec);
        acb_calc_integrate(result, IntegrandCallback, &f, bounds[0], bounds[1], prec, tolerance, options, prec);
        mag_clear(tolerance);
        return withEndError(acb_is_finite(result) ? BallStatus::Ok : BallStatus::Indeterminate);
    }
    // Equal ends: nothing to integrate, whatever the integrand.
    if (ends[0] == End::Finite && ends[1] == End::Finite && acb_equal(bounds[0], bounds[1]) &&
        acb_is_exact(bounds[0])) {
        acb_zero(result);
        return withEndError(BallStatus::Ok);
    }
    if (ends[0] != End::Finite && ends[0] == ends[1]) {
        acb_zero(result);
        return withEndError(BallStatus::Ok);
    }
    // From the lower end to the upper, the sign turned when they are swapped.
    bool negate = false;
    if (ends[0] == End::PlusInfinity || ends[1] == End::MinusInfinity ||
        (ends[0] == End::Finite && ends[1] == End::Finite && arb_gt(acb_realref(bounds[0]), acb_realref(bounds[1])))) {
        std::swap(ends[0], ends[1]);
        acb_swap(bounds[0], bounds[1]);
        std::swap(endNodes[0], endNodes[1]);
        negate = true;
    }
    if (ends[0] == End::Finite && ends[1] == End::Finite && !arb_lt(acb_realref(bounds[0]), acb_realref(bounds[1])))
        return withEndError(BallStatus::Indeterminate);
    if (realQuery && OffRealLine(f, ends, bounds, prec))
        return withEndError(UndefinedBecause(scope, UndefinedReason::Domain));
    bool divergent = false;
    BallStatus status;
    if (ends[0] == End::Finite && ends[1] == End::Finite) {
        status = SingularInside(f, acb_realref(bounds[0]), acb_realref(bounds[1]), endNodes, result, prec, &divergent);
    } else if (ends[0] == End::Finite) {
        status = HalfLineIntegral(f, acb_realref(bounds[0]), false, result, prec, &divergent);
    } else if (ends[1] == End::Finite) {
        status = HalfLineIntegral(f, acb_realref(bounds[1]), true, result, prec, &divergent);
    } else {
        // The whole line, cut at 0.
        RBall zero;
        CBall right;
        status = HalfLineIntegral(f, zero, true, result, prec, &divergent);
        if (status == BallStatus::Ok) {
            status = HalfLineIntegral(f, zero, false, right, prec, &divergent);
            acb_add(result, result, right, prec);
        }
    }
    if (divergent)
        return withEndError(UndefinedBecause(scope, UndefinedReason::Divergent));
    if (status != BallStatus::Ok)
        return withEndError(status);
    // The integral of a real integrand over a real range is real.
    if (realQuery)
        arb_zero(acb_imagref(result));
    if (negate)
        acb_neg(result, result);
    return withEndError(acb_is_finite(result) ? BallStatus::Ok : BallStatus::Indeterminate);
}
