// Bounds for t >= N of the form C t^p e^(q t): from above (|f| at most) and
// from below (|f| at least, f of one sign). p and q are exact doubles; C a
// ball whose ends are the bound.

#include "modules/BallTailBounds.h"

#include "modules/BallExact.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"

#include <arb_hypgeom.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Growth {
    bool ok = false;
    int sign = 0;  // from below: the sign of f
    arb_t c;
    double p = 0, q = 0;
    Growth() { arb_init(c); }
    ~Growth() { arb_clear(c); }
    Growth(const Growth& o) : ok(o.ok), sign(o.sign), p(o.p), q(o.q)
    {
        arb_init(c);
        arb_set(c, o.c);
    }
    Growth& operator=(const Growth& o)
    {
        ok = o.ok;
        sign = o.sign;
        p = o.p;
        q = o.q;
        arb_set(c, o.c);
        return *this;
    }
};

struct TailScope {
    Integrand* f;
    // The variable counts down from the bound (t = -s on a range to -inf).
    bool reflected;
    arb_t n;
    slong prec;
    // The variable is 1/s (-1/s when reflected): the part of a range next
    // to 0 where the integrand is unbounded, read as a tail in s, whose
    // integrand gains the factor s^-2.
    bool reciprocal = false;
    // The variable is c -+ 1/s (minus when reflected): the part of a
    // range next to its end c, not 0, where the integrand has no value.
    // width is the range's.
    const arb_struct* origin = nullptr;
    const arb_struct* width = nullptr;
    // c's formula where c is known only as a ball.
    const FormulaNode* endNode = nullptr;
    // Bounds read so far: a formula that nests deeply enough to need more
    // has none (a quotient asks both bounds of its denominator).
    mutable int32_t steps = 0;
};

constexpr int32_t kMostGrowthSteps = 20000;

// Compared by q, then p.
bool Faster(const Growth& x, const Growth& y)
{
    return x.q > y.q || (x.q == y.q && x.p > y.p);
}

// sup over t >= N of t^d e^(-delta t), for d and delta >= 0 from a term
// that grows no faster than another; false when it grows faster.
bool Ratio(const TailScope& s, double d, double delta, arb_t out)
{
    const slong prec = s.prec;
    if (delta < 0 || (delta == 0 && d > 0))
        return false;
    RBall dd, at, e;
    arb_set_d(dd, d);
    if (delta == 0) {
        arb_pow(out, s.n, dd, prec);
        return arb_is_finite(out);
    }
    RBall turn;
    arb_set(at, s.n);
    if (d > 0) {
        // t^d e^(-delta t) rises up to t = d / delta.
        RBall dl;
        arb_set_d(dl, delta);
        arb_set_d(turn, d);
        arb_div(turn, turn, dl, prec);
        if (arb_lt(s.n, turn))
            arb_set(at, turn);
        else if (!arb_ge(s.n, turn))
            arb_union(at, s.n, turn, prec);
    }
    arb_pow(out, at, dd, prec);
    arb_set_d(e, -delta);
    arb_mul(e, e, at, prec);
    arb_exp(e, e, prec);
    arb_mul(out, out, e, prec);
    return arb_is_finite(out);
}

// The upper end of a ball as an exact double, rounded up (down when lower).
double Bound(const arb_t x, bool upper)
{
    arf_t e;
    arf_init(e);
    if (upper)
        arb_get_ubound_arf(e, x, 53);
    else
        arb_get_lbound_arf(e, x, 53);
    const double d = arf_get_d(e, upper ? ARF_RND_CEIL : ARF_RND_FLOOR);
    arf_clear(e);
    return d;
}

Growth Upper(const TailScope& s, const FormulaNode* node);
Growth Lower(const TailScope& s, const FormulaNode* node);

bool ConstantValue(const TailScope& s, const FormulaNode* node, arb_t value)
{
    if (UsesVariable(node, s.f->code))
        return false;
    arf_t any;
    arf_init(any);
    const bool found = RealValueAt(*s.f, node, any, value, s.prec);
    arf_clear(any);
    return found;
}

bool IsE(const FormulaNode* node)
{
    node = Stripped(node);
    return node->kind == KindVariable && node->payload.code == CodeE;
}

bool LinearAbove(const TailScope& s, const FormulaNode* g, bool upper, double* alpha, arb_t beta);

// g(t) <= alpha t + beta (upper) or >= (lower) for t >= N.
bool Linear(const TailScope& s, const FormulaNode* g, bool upper, double* alpha, arb_t beta)
{
    const slong prec = s.prec;
    const Growth below = Lower(s, g);
    // One sign all along: a bound of 0 on that side, and a slope from the
    // growth where it is at least linear.
    if (below.ok && (below.sign < 0) == upper) {
        arb_zero(beta);
        *alpha = 0;
        if (below.p >= 1 && below.q >= 0) {
            RBall k, pp;
            arb_set_d(pp, below.p - 1);
            arb_pow(k, s.n, pp, prec);
            RBall e;
            arb_set_d(e, below.q);
            arb_mul(e, e, s.n, prec);
            arb_exp(e, e, prec);
            arb_mul(k, k, e, prec);
            arb_mul(k, k, below.c, prec);
            *alpha = upper ? -Bound(k, false) : Bound(k, false);
            if (!std::isfinite(*alpha))
                *alpha = 0;
        }
        return true;
    }
    return LinearAbove(s, g, upper, alpha, beta);
}

// From |g|'s bound: |g| <= alpha t + beta (upper), so g >= -alpha t - beta
// (lower, alpha and beta turned).
bool LinearAbove(const TailScope& s, const FormulaNode* g, bool upper, double* alpha, arb_t beta)
{
    const slong prec = s.prec;
    const Growth above = Upper(s, g);
    if (!above.ok || above.q != 0 || above.p > 1)
        return false;
    RBall k, pp;
    arb_set_d(pp, above.p <= 0 ? above.p : above.p - 1);
    arb_pow(k, s.n, pp, prec);
    arb_mul(k, k, above.c, prec);
    if (above.p <= 0) {
        *alpha = 0;
        arb_set(beta, k);
        if (!upper)
            arb_neg(beta, beta);
    } else {
        arb_zero(beta);
        *alpha = upper ? Bound(k, true) : -Bound(k, true);
    }
    return std::isfinite(*alpha) && arb_is_finite(beta);
}

Growth Exponential(const TailScope& s, const FormulaNode* g, bool upper)
{
    Growth r;
    RBall beta;
    double alpha = 0;
    if (!Linear(s, g, upper, &alpha, beta))
        return r;
    arb_exp(r.c, beta, s.prec);
    r.q = alpha;
    r.sign = 1;
    r.ok = arb_is_finite(r.c);
    return r;
}

Growth Combine(const Growth& x, const Growth& y, bool multiply, const TailScope& s)
{
    Growth r;
    if (!x.ok || !y.ok)
        return r;
    r.ok = true;
    r.sign = x.sign * y.sign;
    if (multiply) {
        arb_mul(r.c, x.c, y.c, s.prec);
        r.p = x.p + y.p;
        r.q = x.q + y.q;
    } else {
        arb_div(r.c, x.c, y.c, s.prec);
        r.p = x.p - y.p;
        r.q = x.q - y.q;
    }
    r.ok = arb_is_finite(r.c);
    return r;
}

Growth PowerOf(const Growth& base, double k, const TailScope& s)
{
    Growth r;
    if (!base.ok)
        return r;
    RBall kk;
    arb_set_d(kk, k);
    arb_pow(r.c, base.c, kk, s.prec);
    r.p = base.p * k;
    r.q = base.q * k;
    r.sign = base.sign;
    if (base.sign < 0)
        r.sign = (k == std::trunc(k)) ? (std::fmod(k, 2) == 0 ? 1 : -1) : 0;
    r.ok = arb_is_finite(r.c) && r.p == r.p && r.q == r.q;
    return r;
}

// The bound shrinks as t goes out: at most its value at N.
bool Decays(const Growth& g)
{
    return g.q <= 0 && g.p <= 0 && (g.q < 0 || g.p < 0);
}

// The bound's value at N, where it is largest (decaying) or least (growing).
void ValueAtN(const TailScope& s, const Growth& g, arb_t out)
{
    RBall pp, e;
    arb_set_d(pp, g.p);
    arb_pow(out, s.n, pp, s.prec);
    arb_set_d(e, g.q);
    arb_mul(e, e, s.n, s.prec);
    arb_exp(e, e, s.prec);
    arb_mul(out, out, e, s.prec);
    arb_mul(out, out, g.c, s.prec);
}

// The bound's lower end, exact.
void LowerEnd(Growth& r)
{
    arb_get_lbound_arf(arb_midref(r.c), r.c, 53);
    mag_zero(arb_radref(r.c));
}

// e^|g| from above (|g| <= alpha t + beta) or from below, g of one sign
// (|g| >= alpha t + beta): cosh u lies between e^|u| / 2 and e^|u|, and
// so does |sinh u| for |u| >= 1 with the factor (1 - e^-2) / 2 below.
Growth ExponentialOfSize(const TailScope& s, const FormulaNode* g, bool upper)
{
    Growth r;
    RBall beta;
    double alpha = 0;
    if (upper) {
        if (!LinearAbove(s, g, true, &alpha, beta))
            return r;
    } else {
        const Growth below = Lower(s, g);
        if (!below.ok || below.sign == 0 || !Linear(s, g, below.sign < 0, &alpha, beta))
            return r;
        if (below.sign < 0) {
            alpha = -alpha;
            arb_neg(beta, beta);
        }
    }
    arb_exp(r.c, beta, s.prec);
    r.q = alpha;
    r.sign = 1;
    r.ok = arb_is_finite(r.c);
    return r;
}

// cosh and sinh of g (sech and csch their reciprocals): between the
// bounds of e^|g|, |sinh g| from below only where |g| >= 1 past N, g's
// bound from below growing.
Growth HyperbolicOf(const TailScope& s, const FormulaNode* g, int32_t kind, bool upper)
{
    Growth r = ExponentialOfSize(s, g, upper);
    if (!r.ok || upper)
        return r;
    if (kind == KindCosh) {
        arb_mul_2exp_si(r.c, r.c, -1);
        return r;
    }
    const Growth below = Lower(s, g);
    RBall at, one;
    arb_one(one);
    if (!below.ok || below.p < 0 || below.q < 0)
        return Growth();
    ValueAtN(s, below, at);
    if (!arb_ge(at, one))
        return Growth();
    RBall factor;
    arb_set_si(factor, -2);
    arb_exp(factor, factor, s.prec);
    arb_sub_ui(factor, factor, 1, s.prec);
    arb_neg(factor, factor);
    arb_mul_2exp_si(factor, factor, -1);
    arb_mul(r.c, r.c, factor, s.prec);
    LowerEnd(r);
    r.sign = below.sign;
    r.ok = arb_is_positive(r.c);
    return r;
}

// sin g where g falls to 0 past N, of one sign and at most 1 there:
// |sin g| >= sin(1) |g| >= 5/6 |g|, sin u / u falling on (0, pi).
Growth SineOfSmall(const TailScope& s, const FormulaNode* g)
{
    const Growth above = Upper(s, g);
    Growth r = Lower(s, g);
    RBall at, one;
    arb_one(one);
    if (!above.ok || !Decays(above) || !r.ok || r.sign == 0)
        return Growth();
    ValueAtN(s, above, at);
    if (!arb_le(at, one))
        return Growth();
    arb_mul_ui(r.c, r.c, 5, s.prec);
    arb_div_ui(r.c, r.c, 6, s.prec);
    LowerEnd(r);
    r.ok = arb_is_positive(r.c);
    return r;
}

// |tan g| <= 2 |g| while |g| <= 1 on the tail (tan 1 < 1.56).
Growth TangentOfSmall(const TailScope& s, const FormulaNode* g)
{
    Growth r = Upper(s, g);
    RBall at, one;
    arb_one(one);
    if (!r.ok || !Decays(r))
        return Growth();
    ValueAtN(s, r, at);
    if (!arb_le(at, one))
        return Growth();
    arb_mul_2exp_si(r.c, r.c, 1);
    return r;
}

// A sum's terms together but the one at skip (none when skip is past them).
Growth UpperOfTerms(const TailScope& s, const FormulaNode* node, uint32_t skip)
{
    std::vector<Growth> terms;
    for (uint32_t i = 0; i < node->childCount; ++i) {
        if (i == skip)
            continue;
        terms.push_back(Upper(s, node->children[i]));
        if (!terms.back().ok)
            return Growth();
        // A term that is 0 adds nothing.
        if (arb_is_zero(terms.back().c))
            terms.pop_back();
    }
    Growth r;
    if (terms.empty()) {
        r.ok = true;
        return r;
    }
    Growth top = terms[0];
    for (const Growth& t : terms)
        if (Faster(t, top))
            top = t;
    for (const Growth& t : terms) {
        RBall factor;
        if (!Ratio(s, t.p - top.p, top.q - t.q, factor))
            return Growth();
        arb_addmul(r.c, t.c, factor, s.prec);
    }
    r.p = top.p;
    r.q = top.q;
    r.ok = arb_is_finite(r.c);
    return r;
}

// For g = 1 + h with h decaying to at most 1/2 past N: |ln g| <= 2 |h|.
Growth UpperOfOnePlus(const TailScope& s, const FormulaNode* g)
{
    g = Stripped(g);
    if (g->kind != KindSum)
        return Growth();
    for (uint32_t i = 0; i < g->childCount; ++i) {
        double one = 0;
        if (!ConstantNumber(g->children[i], &one) || one != 1)
            continue;
        Growth h = UpperOfTerms(s, g, i);
        if (!h.ok || !Decays(h))
            return Growth();
        RBall at, half;
        ValueAtN(s, h, at);
        arb_set_d(half, 0.5);
        if (!arb_le(at, half))
            return Growth();
        arb_mul_2exp_si(h.c, h.c, 1);
        h.sign = 0;
        return h;
    }
    return Growth();
}

bool NearOrigin(const TailScope& s, const FormulaNode* node, bool upper, Growth& r);
Growth InnerNearCorner(const TailScope& s, const FormulaNode* node);

Growth Upper(const TailScope& s, const FormulaNode* node)
{
    Growth r;
    if (++s.steps > kMostGrowthSteps)
        return r;
    node = Stripped(node);
    const slong prec = s.prec;
    RBall v;
    if (ConstantValue(s, node, v)) {
        arb_abs(r.c, v);
        r.ok = true;
        return r;
    }
    if (s.origin && (NearOrigin(s, node, true, r) || node->kind == KindVariable || node->kind == KindBoundVariable))
        return r;
    switch (node->kind) {
    case KindIntegral: {
        if (s.origin)
            return InnerNearCorner(s, node);
        // A factor free of the inner variable times a constant integral.
        SeparatedIntegral separated;
        Growth constant;
        if (!SeparateIntegral(node, separated) || !ConstantValue(s, &separated.integral, constant.c))
            return r;
        arb_abs(constant.c, constant.c);
        constant.ok = true;
        return Combine(Upper(s, &separated.outside), constant, true, s);
    }
    case KindVariable:
    case KindBoundVariable:
        if (node->payload.code != s.f->code)
            return r;
        arb_one(r.c);
        r.p = s.reciprocal ? -1 : 1;
        r.ok = true;
        return r;
    case KindMinus:
        return node->childCount == 1 ? Upper(s, node->children[0]) : r;
    case KindProduct: {
        if (node->childCount == 0)
            return r;
        r = Upper(s, node->children[0]);
        for (uint32_t i = 1; i < node->childCount && r.ok; ++i)
            r = Combine(r, Upper(s, node->children[i]), true, s);
        return r;
    }
    case KindFraction:
        if (node->childCount != 2)
            return r;
        return Combine(Upper(s, node->children[0]), Lower(s, node->children[1]), false, s);
    case KindSum:
        return UpperOfTerms(s, node, node->childCount);
    case KindPower: {
        if (node->childCount != 2)
            return r;
        if (IsE(node->children[0]))
            return Exponential(s, node->children[1], true);
        double k = 0;
        if (!ConstantNumber(node->children[1], &k))
            return r;
        return k >= 0 ? PowerOf(Upper(s, node->children[0]), k, s) : PowerOf(Lower(s, node->children[0]), k, s);
    }
    case KindSqrt:
        return node->childCount == 1 ? PowerOf(Upper(s, node->children[0]), 0.5, s) : r;
    case KindAbs:
        // The bound is of |g| already.
        return node->childCount == 1 ? Upper(s, node->children[0]) : r;
    case KindCosh:
    case KindSinh:
        return node->childCount == 1 ? HyperbolicOf(s, node->children[0], node->kind, true) : r;
    case KindSech:
    case KindCsch:
        return node->childCount == 1
            ? PowerOf(HyperbolicOf(s, node->children[0], node->kind == KindSech ? KindCosh : KindSinh, false), -1, s)
            : r;
    case KindExp:
        return node->childCount == 1 ? Exponential(s, node->children[0], true) : r;
    case KindTan:
        return node->childCount == 1 ? TangentOfSmall(s, node->children[0]) : r;
    case KindSin:
    case KindTanh:
    case KindAtan:
        // At most |u| at real u, which counts where u decays (sin(t)/t at
        // 0, read as a tail in 1/t).
        if (node->childCount == 1) {
            r = Upper(s, node->children[0]);
            if (r.ok && Decays(r))
                return r;
        }
        [[fallthrough]];
    case KindCos:
        // Bounded by 1 (atan by pi/2 < 2) at real arguments.
        r = Growth();
        arb_set_ui(r.c, node->kind == KindAtan ? 2 : 1);
        r.ok = node->childCount == 1;
        return r;
    case KindLn: {
        if (node->childCount != 1)
            return r;
        // |ln(1 + h)| <= 2 |h| while |h| <= 1/2: ln(1 + t^2) / t^2 at 0.
        r = UpperOfOnePlus(s, node->children[0]);
        if (r.ok)
            return r;
        // |ln g| <= K + P ln t, and ln t <= 1.5 t^(1/4) for t >= 1.
        const Growth hi = Upper(s, node->children[0]);
        const Growth lo = Lower(s, node->children[0]);
        if (!hi.ok || !lo.ok || lo.sign <= 0 || hi.q != 0 || lo.q != 0 || arf_cmp_si(arb_midref(s.n), 1) < 0)
            return r;
        RBall k1, k2;
        arb_log(k1, hi.c, prec);
        arb_abs(k1, k1);
        arb_log(k2, lo.c, prec);
        arb_abs(k2, k2);
        arb_max(k1, k1, k2, prec);
        const double pMax = std::max(std::fabs(hi.p), std::fabs(lo.p));
        RBall pp;
        arb_set_d(pp, 1.5 * pMax);
        arb_add(r.c, k1, pp, prec);
        r.p = 0.25;
        r.ok = arb_is_finite(r.c);
        return r;
    }
    default:
        return r;
    }
}

Growth Lower(const TailScope& s, const FormulaNode* node)
{
    Growth r;
    if (++s.steps > kMostGrowthSteps)
        return r;
    node = Stripped(node);
    const slong prec = s.prec;
    RBall v;
    if (ConstantValue(s, node, v)) {
        if (arb_contains_zero(v))
            return r;
        r.sign = arb_is_positive(v) ? 1 : -1;
        arb_abs(r.c, v);
        arb_get_lbound_arf(arb_midref(r.c), r.c, prec);
        mag_zero(arb_radref(r.c));
        r.ok = true;
        return r;
    }
    if (s.origin && (NearOrigin(s, node, false, r) || node->kind == KindVariable || node->kind == KindBoundVariable))
        return r;
    switch (node->kind) {
    case KindLn: {
        // g > 0 falling to 0 as C s^p, p < 0: ln g <= ln C + p ln N < 0.
        if (node->childCount != 1)
            return r;
        const Growth hi = Upper(s, node->children[0]);
        const Growth lo = Lower(s, node->children[0]);
        if (!hi.ok || !lo.ok || lo.sign <= 0 || hi.q != 0 || hi.p >= 0)
            return r;
        RBall top, lnN, pp;
        arb_log(top, hi.c, prec);
        arb_log(lnN, s.n, prec);
        arb_set_d(pp, hi.p);
        arb_addmul(top, pp, lnN, prec);
        if (!arb_is_negative(top))
            return r;
        arb_neg(r.c, top);
        arb_get_lbound_arf(arb_midref(r.c), r.c, prec);
        mag_zero(arb_radref(r.c));
        r.sign = -1;
        r.ok = true;
        return r;
    }
    case KindVariable:
    case KindBoundVariable:
        if (node->payload.code != s.f->code)
            return r;
        arb_one(r.c);
        r.p = s.reciprocal ? -1 : 1;
        r.sign = s.reflected ? -1 : 1;
        r.ok = true;
        return r;
    case KindMinus:
        if (node->childCount != 1)
            return r;
        r = Lower(s, node->children[0]);
        r.sign = -r.sign;
        return r;
    case KindProduct: {
        if (node->childCount == 0)
            return r;
        r = Lower(s, node->children[0]);
        for (uint32_t i = 1; i < node->childCount && r.ok; ++i)
            r = Combine(r, Lower(s, node->children[i]), true, s);
        return r;
    }
    case KindFraction: {
        if (node->childCount != 2)
            return r;
        const Growth den = Lower(s, node->children[1]);
        r = Combine(Lower(s, node->children[0]), Upper(s, node->children[1]), false, s);
        r.sign = den.ok ? r.sign * den.sign : 0;
        r.ok = r.ok && den.ok;
        return r;
    }
    case KindSum: {
        // The fastest term, of one sign, outweighs the others together.
        std::vector<Growth> above;
        std::vector<uint32_t> index;
        for (uint32_t i = 0; i < node->childCount; ++i) {
            above.push_back(Upper(s, node->children[i]));
            if (!above.back().ok)
                return r;
            // A term that is 0 adds nothing.
            if (arb_is_zero(above.back().c))
                above.pop_back();
            else
                index.push_back(i);
        }
        if (above.empty())
            return r;
        size_t top = 0;
        for (size_t i = 1; i < above.size(); ++i)
            if (Faster(above[i], above[top]))
                top = i;
        for (size_t i = 0; i < above.size(); ++i)
            if (i != top && !Faster(above[top], above[i]))
                return r;
        r = Lower(s, node->children[index[top]]);
        if (!r.ok || r.p != above[top].p || r.q != above[top].q)
            return Growth();
        for (size_t i = 0; i < above.size(); ++i) {
            if (i == top)
                continue;
            RBall factor;
            if (!Ratio(s, above[i].p - r.p, r.q - above[i].q, factor))
                return Growth();
            arb_mul(factor, factor, above[i].c, prec);
            arb_sub(r.c, r.c, factor, prec);
        }
        arb_get_lbound_arf(arb_midref(r.c), r.c, prec);
        mag_zero(arb_radref(r.c));
        r.ok = arb_is_positive(r.c);
        return r;
    }
    case KindPower: {
        if (node->childCount != 2)
            return r;
        if (IsE(node->children[0]))
            return Exponential(s, node->children[1], false);
        double k = 0;
        if (!ConstantNumber(node->children[1], &k))
            return r;
        const Growth base = Lower(s, node->children[0]);
        if (k >= 0)
            r = PowerOf(base, k, s);
        else {
            r = PowerOf(Upper(s, node->children[0]), k, s);
            r.sign = base.ok ? PowerOf(base, k, s).sign : 0;
            r.ok = r.ok && base.ok;
        }
        r.ok = r.ok && r.sign != 0;
        return r;
    }
    case KindSqrt: {
        if (node->childCount != 1)
            return r;
        r = PowerOf(Lower(s, node->children[0]), 0.5, s);
        r.ok = r.ok && r.sign > 0;
        return r;
    }
    case KindAbs:
        if (node->childCount != 1)
            return r;
        // g of one sign: |g| at least its bound, positive.
        r = Lower(s, node->children[0]);
        r.ok = r.ok && r.sign != 0;
        r.sign = 1;
        return r;
    case KindCosh:
    case KindSinh:
        return node->childCount == 1 ? HyperbolicOf(s, node->children[0], node->kind, false) : r;
    case KindSech:
    case KindCsch: {
        if (node->childCount != 1)
            return r;
        // The sign is g's for csch, from the bound of sinh g below.
        const int32_t of = node->kind == KindSech ? KindCosh : KindSinh;
        const Growth below = HyperbolicOf(s, node->children[0], of, false);
        r = PowerOf(HyperbolicOf(s, node->children[0], of, true), -1, s);
        LowerEnd(r);
        r.sign = below.sign;
        r.ok = r.ok && below.ok;
        return r;
    }
    case KindSin:
    case KindTan:
        // |tan g| >= |sin g|, of g's sign, while |g| <= 1.
        return node->childCount == 1 ? SineOfSmall(s, node->children[0]) : r;
    case KindExp:
        return node->childCount == 1 ? Exponential(s, node->children[0], false) : r;
    default:
        return r;
    }
}

// C times the integral of t^p e^(q t) from N to infinity; false when it
// does not converge.
bool TailIntegral(const TailScope& s, const Growth& g, arb_t out)
{
    const slong prec = s.prec;
    if (!g.ok)
        return false;
    if (arb_is_zero(g.c)) {
        arb_zero(out);
        return true;
    }
    RBall pp, qq;
    arb_set_d(pp, g.p);
    arb_set_d(qq, g.q);
    if (g.q == 0) {
        if (g.p >= -1)
            return false;
        // C N^(p+1) / (-p-1)
        RBall e;
        arb_add_ui(e, pp, 1, prec);
        arb_pow(out, s.n, e, prec);
        arb_neg(e, e);
        arb_div(out, out, e, prec);
    } else if (g.q > 0) {
        return false;
    } else if (g.p <= 0) {
        // t^p <= N^p: C N^p e^(qN) / -q
        RBall e;
        arb_pow(out, s.n, pp, prec);
        arb_mul(e, qq, s.n, prec);
        arb_exp(e, e, prec);
        arb_mul(out, out, e, prec);
        arb_neg(e, qq);
        arb_div(out, out, e, prec);
    } else {
        // (-q)^-(p+1) Gamma(p + 1, -q N)
        RBall sp, z, w;
        arb_add_ui(sp, pp, 1, prec);
        arb_neg(w, qq);
        arb_mul(z, w, s.n, prec);
        arb_hypgeom_gamma_upper(out, sp, z, 0, prec);
        arb_neg(sp, sp);
        arb_pow(w, w, sp, prec);
        arb_mul(out, out, w, prec);
    }
    arb_mul(out, out, g.c, prec);
    return arb_is_finite(out);
}

// The real ball over the piece within w of the end c, on the range's side.
void PieceNextTo(const arb_t c, const arb_t w, bool upper, arb_t piece, slong prec)
{
    RBall far;
    if (upper)
        arb_sub(far, c, w, prec);
    else
        arb_add(far, c, w, prec);
    arb_union(piece, c, far, prec);
}

// The largest radius R (a quarter of the range's width, or less) for which
// value is finite on the box around c of half-side R; M >= |value| there.
template <class Value>
bool HolomorphicDisc(const Value& value, const arb_t c, const arb_t width, arb_t radius, arb_t bigM, slong prec)
{
    arb_mul_2exp_si(radius, width, -2);
    arb_set_arf(radius, arb_midref(radius));
    for (int tries = 0; tries < 10; ++tries) {
        CBall disc, v;
        acb_set_arb(disc, c);
        arb_add_error(acb_realref(disc), radius);
        arb_add_error(acb_imagref(disc), radius);
        if (value(disc, v, prec) && acb_is_finite(v)) {
            UpperModulus(v, bigM, prec);
            return true;
        }
        arb_mul_2exp_si(radius, radius, -2);
    }
    return false;
}

// Next to an end c other than 0 (the variable c -+ 1/s), a part g of the
// integrand bounded on the piece within 1/N of c: by its range there where
// that keeps clear of 0; else, where g(c) = 0 and g is holomorphic on a
// disc of radius R around c with |g| <= M, by Cauchy's estimates at
// u = |t - c| <= R/2: |g| <= 2 M u / R, and with lambda = |g'(c)|,
// |g| >= lambda u / 2 while u <= lambda R^2 / (4 M).
bool NearOrigin(const TailScope& s, const FormulaNode* node, bool upper, Growth& r)
{
    Integrand& f = *s.f;
    const slong prec = s.prec;
    if (!UsesVariable(node, f.code))
        return false;
    RBall w;
    arb_inv(w, s.n, prec);
    arb_get_ubound_arf(arb_midref(w), w, prec);
    mag_zero(arb_radref(w));
    CBall piece, v;
    PieceNextTo(s.origin, w, s.reflected, acb_realref(piece), prec);
    if (EvaluateAt(f, node, v, piece, false, prec) != BallStatus::Ok || !acb_is_finite(v))
        return false;
    // Where g has no zero at c, its range bounds it (from above even
    // where the range holds 0).
    auto byRange = [&](const acb_t range) {
        r = Growth();
        UpperModulus(range, r.c, prec);
        r.ok = arb_is_finite(r.c);
        return r.ok;
    };
    if (!acb_contains_zero(v)) {
        r = Growth();
        if (upper) {
            UpperModulus(v, r.c, prec);
        } else {
            if (!arb_is_zero(acb_imagref(v)) || arb_contains_zero(acb_realref(v)))
                return false;
            r.sign = arb_is_positive(acb_realref(v)) ? 1 : -1;
            arb_abs(r.c, acb_realref(v));
            arb_get_lbound_arf(arb_midref(r.c), r.c, prec);
            mag_zero(arb_radref(r.c));
        }
        r.ok = true;
        return true;
    }
    CBall at, range;
    acb_set(range, v);
    acb_set_arb(at, s.origin);
    if (!arb_is_zero(acb_imagref(v)) || EvaluateAt(f, node, v, at, false, prec) != BallStatus::Ok ||
        !(acb_is_zero(v) || (s.endNode && acb_contains_zero(v) &&
                             ExactlyZeroWith(node, f.code, s.endNode, 0, *f.scope) == Exactly::Yes)))
        return upper && byRange(range);
    auto value = [&](const acb_t z, acb_t out, slong p) {
        return EvaluateAt(f, node, out, z, true, p) == BallStatus::Ok && acb_is_finite(out);
    };
    RBall radius, bigM, half;
    if (!HolomorphicDisc(value, s.origin, s.width, radius, bigM, prec))
        return upper && byRange(range);
    arb_mul_2exp_si(half, radius, -1);
    if (!arb_le(w, half))
        return upper && byRange(range);
    r = Growth();
    r.p = -1;
    if (upper) {
        arb_div(r.c, bigM, radius, prec);
        arb_mul_2exp_si(r.c, r.c, 1);
        arb_get_ubound_arf(arb_midref(r.c), r.c, prec);
        mag_zero(arb_radref(r.c));
        r.ok = arb_is_finite(r.c);
        return r.ok;
    }
    RBall slope, lambda, reach;
    if (!CentralSlope(value, s.origin, radius, bigM, slope, prec) || arb_contains_zero(slope))
        return false;
    arb_abs(lambda, slope);
    arb_mul(reach, lambda, radius, prec);
    arb_mul(reach, reach, radius, prec);
    arb_div(reach, reach, bigM, prec);
    arb_mul_2exp_si(reach, reach, -2);
    if (!arb_le(w, reach))
        return false;
    r.sign = (arb_is_positive(slope) ? 1 : -1) * (s.reflected ? -1 : 1);
    arb_mul_2exp_si(r.c, lambda, -1);
    arb_get_lbound_arf(arb_midref(r.c), r.c, prec);
    mag_zero(arb_radref(r.c));
    r.ok = arb_is_positive(r.c);
    return r.ok;
}

// An inner integral of h / q over y in [a, b] next to the outer end c,
// where q(c, y0) = 0 at one inner end y0 (1/(1 - x y) at x = y = 1): with
// u = |x - c|, v = |y - y0| and q holomorphic on the polydisc of radius R
// around (c, y0) with |q| <= M, Cauchy's estimates leave
// |q - alpha u - beta v| <= M (u + v)^2 / (R - rho)^2 for u, v <= rho;
// alpha and beta of one sign, m the smaller size, |q| >= m (u + v) / 2
// while 4 rho M <= m (R - rho)^2. Then with |h| <= Mh next to y0 and
// the integral of |h / q| over the rest of [a, b] at most I:
// |inner| <= 2 Mh / m ln(1 + rho s) + I <= C s^(1/8).
Growth InnerNearCorner(const TailScope& s, const FormulaNode* node)
{
    Growth r;
    Integrand& f = *s.f;
    const slong prec = s.prec;
    BallScope& scope = *f.scope;
    if (node->childCount != 4 || !AllBoundReal(scope))
        return r;
    const FormulaNode* variable = Stripped(node->children[1]);
    const FormulaNode* g = Stripped(node->children[0]);
    if ((variable->kind != KindVariable && variable->kind != KindBoundVariable) || g->kind != KindFraction ||
        g->childCount != 2 || UsesVariable(node->children[2], f.code) || UsesVariable(node->children[3], f.code))
        return r;
    Integrand inner{g, variable->payload.code, &scope, false, f.complexQuery};
    inner.deadline = f.deadline;
    const FormulaNode* h = g->children[0];
    const FormulaNode* q = g->children[1];
    RBall ends[2];
    for (int i = 0; i < 2; ++i) {
        if (!ConstantValue(s, node->children[2 + i], ends[i]) || !arb_is_exact(ends[i]))
            return r;
    }
    if (!arb_lt(ends[0], ends[1]))
        return r;
    // The value of a part at x on X and y on Y.
    auto at = [&](const FormulaNode* part, const acb_t x, const acb_t y, acb_t out, bool analytic, slong p) {
        BallBinding outer(scope, f.code, const_cast<acb_struct*>(x));
        return EvaluateAt(inner, part, out, y, analytic, p) == BallStatus::Ok && acb_is_finite(out);
    };
    CBall c, v;
    acb_set_arb(c, s.origin);
    int corner = -1;
    for (int i = 0; i < 2; ++i) {
        CBall y;
        acb_set_arb(y, ends[i]);
        if (at(q, c, y, v, false, prec) && acb_is_zero(v)) {
            if (corner >= 0)
                return r;
            corner = i;
        }
    }
    if (corner < 0)
        return r;
    const arb_struct* y0 = ends[corner];
    RBall length, radius, bigM;
    arb_sub(length, ends[1], ends[0], prec);
    RBall least;
    arb_min(least, length, s.width, prec);
    // The polydisc: the same radius in x and in y.
    auto onBoth = [&](const acb_t z, acb_t out, slong p) {
        CBall y;
        acb_set_arb(y, y0);
        arb_add_error_mag(acb_realref(y), arb_radref(acb_realref(z)));
        arb_add_error_mag(acb_imagref(y), arb_radref(acb_realref(z)));
        return at(q, z, y, out, true, p);
    };
    if (!HolomorphicDisc(onBoth, s.origin, least, radius, bigM, prec))
        return r;
    CBall yAt;
    acb_set_arb(yAt, y0);
    auto alongX = [&](const acb_t z, acb_t out, slong p) { return at(q, z, yAt, out, true, p); };
    auto alongY = [&](const acb_t z, acb_t out, slong p) { return at(q, c, z, out, true, p); };
    RBall alpha, beta;
    if (!CentralSlope(alongX, s.origin, radius, bigM, alpha, prec) ||
        !CentralSlope(alongY, y0, radius, bigM, beta, prec))
        return r;
    // u grows as x moves into the range, v as y does.
    if (s.reflected)
        arb_neg(alpha, alpha);
    if (corner == 1)
        arb_neg(beta, beta);
    if (!((arb_is_positive(alpha) && arb_is_positive(beta)) || (arb_is_negative(alpha) && arb_is_negative(beta))))
        return r;
    RBall m, w, rho, lhs, rhs, gap;
    arb_abs(alpha, alpha);
    arb_abs(beta, beta);
    arb_min(m, alpha, beta, prec);
    arb_get_lbound_arf(arb_midref(m), m, prec);
    mag_zero(arb_radref(m));
    arb_inv(w, s.n, prec);
    arb_get_ubound_arf(arb_midref(w), w, prec);
    mag_zero(arb_radref(w));
    bool fits = false;
    for (arb_mul_2exp_si(rho, radius, -2); !fits && arb_ge(rho, w); arb_mul_2exp_si(rho, rho, -1)) {
        arb_mul(lhs, rho, bigM, prec);
        arb_mul_2exp_si(lhs, lhs, 2);
        arb_sub(gap, radius, rho, prec);
        arb_mul(rhs, gap, gap, prec);
        arb_mul(rhs, rhs, m, prec);
        fits = arb_le(lhs, rhs);
        if (fits)
            break;
    }
    if (!fits)
        return r;
    // Mh on X next to y0; on X over the rest, the integral of |g| at most
    // the sum of its bound on each part times the part's length, the parts
    // doubling in length away from y0.
    CBall x, yNear, hv;
    PieceNextTo(s.origin, w, s.reflected, acb_realref(x), prec);
    PieceNextTo(y0, rho, corner == 1, acb_realref(yNear), prec);
    RBall bigMh, restIntegral, partSize, from, to, span;
    if (!at(h, x, yNear, hv, false, prec))
        return r;
    UpperModulus(hv, bigMh, prec);
    arb_set(from, rho);
    for (int k = 0; arb_lt(from, length); ++k) {
        arb_mul_2exp_si(to, from, 1);
        if (k >= 200)
            return r;
        if (!arb_lt(to, length))
            arb_set(to, length);
        // v in [from, to]: y = y0 -+ v, cut in four where one bound is too
        // coarse.
        for (int pieces = 1; pieces <= 16; pieces *= 4) {
            RBall sum;
            bool bounded = true;
            arb_sub(span, to, from, prec);
            arb_div_si(span, span, pieces, prec);
            for (int piece = 0; piece < pieces && bounded; ++piece) {
                RBall v0, v1;
                arb_mul_si(v0, span, piece, prec);
                arb_add(v0, v0, from, prec);
                arb_add(v1, v0, span, prec);
                CBall y, value;
                if (corner == 1) {
                    arb_sub(v0, y0, v0, prec);
                    arb_sub(v1, y0, v1, prec);
                } else {
                    arb_add(v0, y0, v0, prec);
                    arb_add(v1, y0, v1, prec);
                }
                arb_union(acb_realref(y), v0, v1, prec);
                bounded = at(g, x, y, value, false, prec);
                if (bounded) {
                    UpperModulus(value, partSize, prec);
                    arb_addmul(sum, partSize, span, prec);
                }
            }
            if (bounded) {
                arb_add(restIntegral, restIntegral, sum, prec);
                break;
            }
            if (pieces == 16)
                return r;
        }
        arb_set(from, to);
    }
    // 2 Mh / m (max(ln(2 rho), 0) + 3) s^(1/8) + the rest, as
    // ln s <= 8/e s^(1/8) < 3 s^(1/8).
    RBall logPart, zero;
    arb_mul_2exp_si(logPart, rho, 1);
    arb_log(logPart, logPart, prec);
    arb_max(logPart, logPart, zero, prec);
    arb_add_ui(logPart, logPart, 3, prec);
    arb_mul(r.c, bigMh, logPart, prec);
    arb_mul_2exp_si(r.c, r.c, 1);
    arb_div(r.c, r.c, m, prec);
    arb_add(r.c, r.c, restIntegral, prec);
    arb_get_ubound_arf(arb_midref(r.c), r.c, prec);
    mag_zero(arb_radref(r.c));
    r.p = 0.125;
    r.ok = arb_is_finite(r.c);
    return r;
}

}  // namespace

// The cut point N (>= from) and a bound of the tail past it, small enough
// for prec bits when the growth allows.
Tail TailPast(Integrand& f, const FormulaNode* integrand, bool reflected, const arb_t from, arb_t n, arb_t bound,
              slong prec, bool reciprocal, const arb_struct* origin, const arb_struct* width, const FormulaNode* endNode)
{
    TailScope s{&f, reflected, {}, prec, reciprocal};
    s.origin = origin;
    s.width = width;
    s.endNode = endNode;
    arb_init(s.n);
    arb_abs(s.n, from);
    arb_add_ui(s.n, s.n, 2, prec);
    arb_get_ubound_arf(arb_midref(s.n), s.n, prec);
    mag_zero(arb_radref(s.n));
    // Next to an end c the parts' bounds hold only close enough to c: N
    // moved out until they do.
    for (int round = 0; origin && round < 24; ++round) {
        s.steps = 0;
        if (Upper(s, integrand).ok)
            break;
        arb_mul_2exp_si(s.n, s.n, 2);
    }
    s.steps = 0;
    Tail result = Tail::Unknown;
    const double extra = reciprocal ? -2 : 0;
    Growth below = Lower(s, integrand);
    below.p += extra;
    if (below.ok && (below.q > 0 || (below.q == 0 && below.p >= -1))) {
        result = Tail::Divergent;
    } else {
        // Next to 0 the integrand at t = 1/N may lose as many bits as N has
        // (ln(1 + t^2) / t^2 cancels): the cut goes half the precision deep.
        RBall tolerance;
        arb_one(tolerance);
        arb_mul_2exp_si(tolerance, tolerance, reciprocal ? -prec / 2 : -prec - 8);
        // Next to an end c other than 0, where the bound is no sharper
        // than the piece (a nested integral's corner) and a higher
        // precision may cost more than the time left, this one goes as
        // deep as its bits resolve, up to the 15 digits shown.
        if (origin)
            arb_mul_2exp_si(tolerance, tolerance, -std::max<slong>(0, std::min<slong>(3 * prec / 4 - 4, 52) - prec / 2));
        for (int round = 0; round < (origin ? 100 : 40); ++round) {
            s.steps = 0;
            Growth above = Upper(s, integrand);
            above.p += extra;
            if (TailIntegral(s, above, bound)) {
                result = Tail::Bounded;
                arb_set(n, s.n);
                if (arb_lt(bound, tolerance))
                    break;
            } else if (result == Tail::Bounded || (round >= 8 && !origin)) {
                // A bound read nearer holds; where none was, a sum's
                // leading term may outweigh the others only further out
                // (t^2 + 2t + 2 past 2 + sqrt 6).
                break;
            }
            // Further out: four times as far, or past exponents faster.
            // Next to an end c other than 0 the piece left costs the rest
            // its time: no further than needed.
            arb_mul_2exp_si(s.n, s.n, round < 8 || origin ? 2 : 8);
        }
    }
    arb_clear(s.n);
    return result;
}
