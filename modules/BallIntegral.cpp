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
#include "modules/BallExact.h"
#include "modules/ThreadCpuClock.h"

#include "formula/BallModuleTable.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"

#include <acb_calc.h>
#include <arb_hypgeom.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

struct CBall {
    acb_t v;
    CBall() { acb_init(v); }
    ~CBall() { acb_clear(v); }
    CBall(const CBall&) = delete;
    CBall& operator=(const CBall&) = delete;
    operator acb_ptr() { return v; }
    acb_struct* operator->() { return v; }
    arb_ptr re() { return acb_realref(v); }
    arb_ptr im() { return acb_imagref(v); }
};

struct RBall {
    arb_t v;
    RBall() { arb_init(v); }
    ~RBall() { arb_clear(v); }
    RBall(const RBall&) = delete;
    RBall& operator=(const RBall&) = delete;
    operator arb_ptr() { return v; }
    arb_struct* operator->() { return v; }
};

const FormulaNode* Stripped(const FormulaNode* node)
{
    while (node && node->kind == KindParentheses && node->childCount == 1)
        node = node->children[0];
    return node;
}

// The operands of a two-place function written f(a, b) or f(a; b).
const FormulaNode* const* PairOf(const FormulaNode* node)
{
    const FormulaNode* list = node->childCount == 1 ? Stripped(node->children[0]) : node;
    if (list->childCount != 2 || (list != node && list->kind != KindComma))
        return nullptr;
    return list->children;
}

bool UsesVariable(const FormulaNode* node, uint32_t code)
{
    if (!node)
        return false;
    if ((node->kind == KindVariable || node->kind == KindBoundVariable) && node->payload.code == code)
        return true;
    for (uint32_t i = 0; i < node->childCount; ++i) {
        if (UsesVariable(node->children[i], code))
            return true;
    }
    return false;
}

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

// ---------------------------------------------------------------------------
// The integrand on a ball.

// What an integral's evaluation of its integrand is asked for.
struct Context {
    // Holomorphy must hold: on the integrator's ellipses, and in an inner
    // integral of an integrand that must be holomorphic in the outer
    // variable.
    bool analytic = false;
    // Any enclosure of the values at the ball's real points will do.
    bool enclosing = false;
    bool (*outerBefore)(const FormulaNode*, BallScope&, acb_t, slong, BallStatus*) = nullptr;
    void* outerData = nullptr;
};

bool IsAnalyticMode(const BallScope& scope);

// The branch cut of an inverse function meets the ball: on it the function
// is not holomorphic.
enum class Cut : uint8_t { None, NonPositiveReal, RealOutsideUnit, RealBelowOne, ImaginaryOutsideUnit };

Cut CutOf(int32_t kind, bool* ofReciprocal)
{
    *ofReciprocal = false;
    switch (kind) {
    case KindSqrt:
    case KindLn:
    case KindLog:
        return Cut::NonPositiveReal;
    case KindAsin:
    case KindAcos:
    case KindAtanh:
        return Cut::RealOutsideUnit;
    case KindAcosh:
        return Cut::RealBelowOne;
    case KindAtan:
    case KindAsinh:
        return Cut::ImaginaryOutsideUnit;
    case KindAcsc:
    case KindAsec:
    case KindAcoth:
        *ofReciprocal = true;
        return Cut::RealOutsideUnit;
    case KindAsech:
        *ofReciprocal = true;
        return Cut::RealBelowOne;
    case KindAcot:
    case KindAcsch:
        *ofReciprocal = true;
        return Cut::ImaginaryOutsideUnit;
    default:
        return Cut::None;
    }
}

bool StrictlyWithinUnit(const arb_t x)
{
    RBall a, one;
    arb_abs(a, x);
    arb_one(one);
    return arb_lt(a, one);
}

bool MeetsCut(Cut cut, const acb_t w)
{
    const arb_struct* re = acb_realref(w);
    const arb_struct* im = acb_imagref(w);
    if (!acb_is_finite(w))
        return true;
    switch (cut) {
    case Cut::None:
        return false;
    case Cut::NonPositiveReal:
        return arb_contains_zero(im) && !arb_is_positive(re);
    case Cut::RealOutsideUnit:
        return arb_contains_zero(im) && !StrictlyWithinUnit(re);
    case Cut::RealBelowOne: {
        RBall one;
        arb_one(one);
        return arb_contains_zero(im) && !arb_gt(re, one);
    }
    case Cut::ImaginaryOutsideUnit:
        return arb_contains_zero(re) && !StrictlyWithinUnit(im);
    }
    return true;
}

// A power whose exponent is not a constant whole number is exp(y ln x):
// the base must keep off the cut of ln.
bool IsWholeConstant(const FormulaNode* node)
{
    node = Stripped(node);
    if (node->kind == KindMinus && node->childCount == 1)
        node = Stripped(node->children[0]);
    if (node->kind != KindNumber)
        return false;
    const double v = node->payload.number->value;
    return std::isfinite(v) && v == std::trunc(v);
}

bool ConstantNumber(const FormulaNode* node, double* value);

// An exponent written m/n (or -m/n) with whole m and n: in real
// arithmetic a negative base then has the real root when n is odd in
// lowest terms (the cube root of -8 is -2); *m and *n in lowest terms.
bool OddRootExponent(const FormulaNode* node, long* m, long* n)
{
    node = Stripped(node);
    long sign = 1;
    if (node->kind == KindMinus && node->childCount == 1) {
        sign = -1;
        node = Stripped(node->children[0]);
    }
    if (node->kind != KindFraction || node->childCount != 2)
        return false;
    long parts[2];
    for (int i = 0; i < 2; ++i) {
        const FormulaNode* side = Stripped(node->children[i]);
        if (side->kind != KindNumber)
            return false;
        const double v = side->payload.number->value;
        if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 1e9)
            return false;
        parts[i] = static_cast<long>(v);
    }
    if (parts[1] == 0)
        return false;
    long a = std::labs(parts[0]), b = std::labs(parts[1]);
    while (b != 0) {
        const long r = a % b;
        a = b;
        b = r;
    }
    if (a == 0)
        return false;
    *m = sign * parts[0] / a;
    *n = parts[1] / a;
    if (*n < 0) {
        *m = -*m;
        *n = -*n;
    }
    return *n % 2 == 1;
}

// The real odd root of a base whose real part is negative all over the
// ball: -((-w)^(1/n)) to the m, holomorphic there, as a real line takes it.
void OddRootOfNegative(acb_t out, const acb_t w, long m, long n, slong prec)
{
    acb_neg(out, w);
    acb_root_ui(out, out, static_cast<ulong>(n), prec);
    acb_pow_si(out, out, m, prec);
    if (m % 2 != 0)
        acb_neg(out, out);
}

BallStatus Refused()
{
    return BallStatus::Indeterminate;
}

// The node on the ball when holomorphy must hold; false to let the
// evaluator do it as usual.
bool AnalyticNode(const FormulaNode* node, BallScope& scope, acb_t out, slong prec, BallStatus* status)
{
    const int32_t kind = node->kind;
    CBall w;
    switch (kind) {
    case KindAbs:
    case KindSgn: {
        if (node->childCount != 1 || (*status = EvaluateBall(node->children[0], scope, w, prec)) != BallStatus::Ok)
            return node->childCount == 1 ? true : false;
        // |u| is u or -u where u keeps one sign.
        const int sign = arb_is_positive(w.re()) ? 1 : arb_is_negative(w.re()) ? -1 : 0;
        if (sign == 0) {
            *status = Refused();
            return true;
        }
        if (kind == KindSgn)
            acb_set_si(out, sign);
        else if (sign > 0)
            acb_set(out, w);
        else
            acb_neg(out, w);
        *status = BallStatus::Ok;
        return true;
    }
    case KindFloor:
    case KindCeil: {
        if (node->childCount != 1 || (*status = EvaluateBall(node->children[0], scope, w, prec)) != BallStatus::Ok)
            return node->childCount == 1 ? true : false;
        // Constant between two whole numbers.
        RBall low, high;
        arb_floor(low, w.re(), prec);
        arb_ceil(high, w.re(), prec);
        RBall gap;
        arb_sub(gap, high, low, prec);
        if (!arb_is_exact(low) || !arb_is_exact(high) || !arb_is_one(gap)) {
            *status = Refused();
            return true;
        }
        acb_zero(out);
        arb_set(acb_realref(out), kind == KindFloor ? low : high);
        *status = BallStatus::Ok;
        return true;
    }
    case KindMin:
    case KindMax: {
        const FormulaNode* list = node->childCount == 1 ? Stripped(node->children[0]) : node;
        const uint32_t count = list->kind == KindComma || list == node ? list->childCount : 1;
        if (count != 2)
            return false;
        CBall a, b;
        if ((*status = EvaluateBall(list->children[0], scope, a, prec)) != BallStatus::Ok ||
            (*status = EvaluateBall(list->children[1], scope, b, prec)) != BallStatus::Ok)
            return true;
        acb_sub(w, a, b, prec);
        const int sign = arb_is_positive(w.re()) ? 1 : arb_is_negative(w.re()) ? -1 : 0;
        if (sign == 0) {
            *status = Refused();
            return true;
        }
        acb_set(out, (sign > 0) == (kind == KindMax) ? a.v : b.v);
        *status = BallStatus::Ok;
        return true;
    }
    case KindMod: {
        // a - m k, where a/m keeps between two whole numbers k and k + 1.
        const FormulaNode* const* pair = PairOf(node);
        if (!pair)
            return false;
        CBall a, m;
        if ((*status = EvaluateBall(pair[0], scope, a, prec)) != BallStatus::Ok ||
            (*status = EvaluateBall(pair[1], scope, m, prec)) != BallStatus::Ok)
            return true;
        RBall low, high, gap;
        acb_div(w, a, m, prec);
        arb_floor(low, w.re(), prec);
        arb_ceil(high, w.re(), prec);
        arb_sub(gap, high, low, prec);
        if (!acb_is_finite(w) || !arb_is_exact(low) || !arb_is_one(gap)) {
            *status = Refused();
            return true;
        }
        acb_mul_arb(w, m, low, prec);
        acb_sub(out, a, w, prec);
        *status = BallStatus::Ok;
        return true;
    }
    case KindRe:
    case KindReal:
    case KindIm:
    case KindImag:
    case KindOverline:
    case KindArg:
    case KindChoice:
    case KindFact:
        // Not holomorphic, or not known to be.
        *status = Refused();
        return true;
    case KindPower: {
        if (node->childCount != 2 || IsWholeConstant(node->children[1]))
            return false;
        const FormulaNode* base = Stripped(node->children[0]);
        if (base->kind == KindVariable && base->payload.code == CodeE)
            return false;
        if ((*status = EvaluateBall(node->children[0], scope, w, prec)) != BallStatus::Ok)
            return true;
        long m = 0, n = 0;
        if (scope.realPoints && arb_is_negative(w.re()) && OddRootExponent(node->children[1], &m, &n)) {
            OddRootOfNegative(out, w, m, n, prec);
            *status = BallStatus::Ok;
            return true;
        }
        if (MeetsCut(Cut::NonPositiveReal, w)) {
            *status = Refused();
            return true;
        }
        return false;
    }
    case KindSqrt: {
        // A root with an odd index of a negative radicand: the real root.
        double index = 0;
        if (node->childCount != 2 || !scope.realPoints || !IsWholeConstant(node->children[1]) ||
            !ConstantNumber(node->children[1], &index) || std::fmod(std::fabs(index), 2) != 1)
            break;
        if ((*status = EvaluateBall(node->children[0], scope, w, prec)) != BallStatus::Ok)
            return true;
        if (!arb_is_negative(w.re()))
            break;
        OddRootOfNegative(out, w, index < 0 ? -1 : 1, static_cast<long>(std::fabs(index)), prec);
        *status = BallStatus::Ok;
        return true;
    }
    default:
        break;
    }
    bool ofReciprocal = false;
    const Cut cut = CutOf(kind, &ofReciprocal);
    if (cut == Cut::None || node->childCount == 0)
        return false;
    // Each argument of the function keeps off its cut (a root's index and a
    // logarithm's base too).
    for (uint32_t i = 0; i < node->childCount; ++i) {
        if ((*status = EvaluateBall(node->children[i], scope, w, prec)) != BallStatus::Ok)
            return true;
        if (i > 0 && kind == KindSqrt)
            continue;
        if (ofReciprocal) {
            if (acb_contains_zero(w)) {
                *status = Refused();
                return true;
            }
            acb_inv(w, w, prec);
        }
        if (MeetsCut(cut, w)) {
            *status = Refused();
            return true;
        }
    }
    return false;
}

bool Before(const FormulaNode* node, BallScope& scope, acb_t out, slong prec, BallStatus* status);

bool IsAnalyticMode(const BallScope& scope)
{
    const Context* context = scope.before == Before ? static_cast<const Context*>(scope.beforeData) : nullptr;
    return context && context->analytic;
}

// x^k, k > 0 and not whole (a root's index n is k = 1/n), on a part that
// holds the base's 0: as sqrt, from 0 to the top of the base to the k; a
// real odd root of a base that reaches below 0 from minus to plus the
// largest |base| to the k.
bool EnclosingPower(const FormulaNode* node, BallScope& scope, acb_t out, slong prec, BallStatus* status)
{
    const bool root = node->kind == KindSqrt;
    double k = 0;
    long m = 1, n = 0;
    bool odd = false;
    if (root) {
        if (!IsWholeConstant(node->children[1]) || !ConstantNumber(node->children[1], &k) || k < 2)
            return false;
        odd = std::fmod(k, 2) == 1;
    } else {
        if (IsWholeConstant(node->children[1]) || !ConstantNumber(node->children[1], &k) || !(k > 0))
            return false;
        odd = OddRootExponent(node->children[1], &m, &n);
    }
    const bool bothSigns = odd && scope.realPoints && m % 2 != 0;
    CBall base, exponent;
    if ((*status = EvaluateBall(node->children[0], scope, base, prec)) != BallStatus::Ok ||
        (*status = EvaluateBall(node->children[1], scope, exponent, prec)) != BallStatus::Ok)
        return true;
    if (root)
        acb_inv(exponent, exponent, prec);
    if (!arb_is_zero(base.im()) || !arb_is_zero(exponent.im()) || !arb_contains_zero(base.re()) ||
        arb_is_negative(base.re()))
        return false;
    RBall top;
    if (odd && scope.realPoints)
        arb_get_abs_ubound_arf(arb_midref(top), base.re(), prec);
    else
        arb_get_ubound_arf(arb_midref(top), base.re(), prec);
    arb_pow(top, top, exponent.re(), prec);
    acb_zero(out);
    arb_union(acb_realref(out), acb_realref(out), top, prec);
    if (bothSigns && !arb_is_nonnegative(base.re())) {
        arb_neg(top, top);
        arb_union(acb_realref(out), acb_realref(out), top, prec);
    }
    *status = acb_is_finite(out) ? BallStatus::Ok : BallStatus::Indeterminate;
    return true;
}

// Where only the values at the real points of a ball are asked for (the
// integrator's direct bound on a small part that holds a jump), a step or a
// sign across its change encloses both sides.
bool EnclosingNode(const FormulaNode* node, BallScope& scope, acb_t out, slong prec, BallStatus* status)
{
    const int32_t kind = node->kind;
    if (kind == KindMod) {
        // a - m floor(a/m) with the floor's two neighbours across a jump.
        const FormulaNode* const* pair = PairOf(node);
        CBall a, m, q;
        if (!pair)
            return false;
        if ((*status = EvaluateBall(pair[0], scope, a, prec)) != BallStatus::Ok ||
            (*status = EvaluateBall(pair[1], scope, m, prec)) != BallStatus::Ok)
            return true;
        if (!arb_is_zero(a.im()) || !arb_is_zero(m.im()) || arb_contains_zero(m.re()))
            return false;
        arb_div(q.re(), a.re(), m.re(), prec);
        arb_floor(q.re(), q.re(), prec);
        arb_mul(q.re(), q.re(), m.re(), prec);
        acb_zero(out);
        arb_sub(acb_realref(out), a.re(), q.re(), prec);
        *status = acb_is_finite(out) ? BallStatus::Ok : BallStatus::Indeterminate;
        return true;
    }
    if ((kind == KindPower || kind == KindSqrt) && node->childCount == 2)
        return EnclosingPower(node, scope, out, prec, status);
    if ((kind != KindFloor && kind != KindCeil && kind != KindSgn && kind != KindSqrt) || node->childCount != 1)
        return false;
    CBall w;
    if ((*status = EvaluateBall(node->children[0], scope, w, prec)) != BallStatus::Ok)
        return true;
    if (!arb_is_zero(w.im()))
        return false;
    acb_zero(out);
    if (kind == KindSqrt) {
        // A part that starts at the root's 0 may reach just below it; the
        // pieces were checked to lie in the domain.
        if (arb_is_negative(w.re()))
            return false;
        arb_sqrtpos(acb_realref(out), w.re(), prec);
    } else if (kind == KindSgn) {
        if (arb_is_positive(w.re()))
            arb_one(acb_realref(out));
        else if (arb_is_negative(w.re()))
            arb_set_si(acb_realref(out), -1);
        else if (!arb_is_zero(w.re()))
            mag_one(arb_radref(acb_realref(out)));
    } else {
        if (kind == KindFloor)
            arb_floor(acb_realref(out), w.re(), prec);
        else
            arb_ceil(acb_realref(out), w.re(), prec);
    }
    *status = acb_is_finite(out) ? BallStatus::Ok : BallStatus::Indeterminate;
    return true;
}

bool Before(const FormulaNode* node, BallScope& scope, acb_t out, slong prec, BallStatus* status)
{
    if (IsAnalyticMode(scope))
        return AnalyticNode(node, scope, out, prec, status);
    const Context* context = static_cast<const Context*>(scope.beforeData);
    return context && context->enclosing && EnclosingNode(node, scope, out, prec, status);
}

// The scope's settings, put back when an evaluation ends.
class ScopeSettings {
public:
    explicit ScopeSettings(BallScope& scope)
        : scope_(scope), complex_(scope.complex), nearPole_(scope.nearPole), before_(scope.before),
          data_(scope.beforeData), reason_(scope.reason), realPoints_(scope.realPoints),
          joinUndecided_(scope.joinUndecided)
    {
    }
    ~ScopeSettings()
    {
        scope_.complex = complex_;
        scope_.nearPole = nearPole_;
        scope_.before = before_;
        scope_.beforeData = data_;
        scope_.reason = reason_;
        scope_.realPoints = realPoints_;
        scope_.joinUndecided = joinUndecided_;
    }
    ScopeSettings(const ScopeSettings&) = delete;
    ScopeSettings& operator=(const ScopeSettings&) = delete;

private:
    BallScope& scope_;
    bool complex_;
    bool nearPole_;
    bool (*before_)(const FormulaNode*, BallScope&, acb_t, slong, BallStatus*);
    void* data_;
    UndefinedReason reason_;
    bool realPoints_;
    bool joinUndecided_;
};

bool AllBoundReal(const BallScope& scope)
{
    for (const BallScope::Bound& b : scope.bound) {
        if (!arb_is_zero(acb_imagref(b.value)))
            return false;
    }
    return true;
}

bool AllBoundExact(const BallScope& scope)
{
    for (const BallScope::Bound& b : scope.bound) {
        if (!acb_is_exact(b.value))
            return false;
    }
    return true;
}

struct Integrand {
    const FormulaNode* tree;
    uint32_t code;
    BallScope* scope;
    // The integrand must be holomorphic in an outer integral's variable.
    bool inheritedAnalytic;
    bool complexQuery;
    // Past the time allowed the integrand answers nothing, which ends the
    // integrator's call at once; the parts proven before it are kept.
    slong evaluations = 0;
    ThreadCpuClock::time_point deadline{};
    bool late = false;
};

// The tree at z given to the integration variable: analytic, or any
// enclosure of its values at the real points of z (where a jump may lie).
BallStatus EvaluateAt(Integrand& f, const FormulaNode* tree, acb_t out, const acb_t z, bool analytic, slong prec,
                      UndefinedReason* reason = nullptr)
{
    BallScope& scope = *f.scope;
    ScopeSettings settings(scope);
    Context context;
    context.analytic = analytic || f.inheritedAnalytic;
    // Off the integrator's ellipses any enclosure of the values will do,
    // at a point too: the floor of a value within rounding of a whole
    // number is either neighbour.
    context.enclosing = !context.analytic;
    scope.before = Before;
    scope.beforeData = &context;
    scope.complex = f.complexQuery || context.analytic || !arb_is_zero(acb_imagref(z)) || !AllBoundReal(scope);
    // A condition on the variable is asked of the range's real points; in
    // complex arithmetic a side may be complex there, and only a real z
    // decides it.
    scope.realPoints = !f.complexQuery;
    scope.joinUndecided = context.enclosing;
    scope.reason = UndefinedReason::None;
    BallBinding binding(scope, f.code, const_cast<acb_struct*>(z));
    const BallStatus status = EvaluateBall(tree, scope, out, prec);
    if (reason)
        *reason = scope.reason;
    return status;
}

bool PastDeadline(const Integrand& f)
{
    return ScopeStopped(*f.scope) || ThreadCpuClock::now() > f.deadline;
}

int IntegrandCallback(acb_ptr out, const acb_t z, void* param, slong order, slong prec)
{
    Integrand& f = *static_cast<Integrand*>(param);
    if (!f.late && (++f.evaluations & 15) == 0 && ThreadCpuClock::now() > f.deadline)
        f.late = true;
    if (f.late || ScopeStopped(*f.scope) || EvaluateAt(f, f.tree, out, z, order == 1, prec) != BallStatus::Ok)
        acb_indeterminate(out);
    return 0;
}

// The value on a real ball (an end known as a ball) or at an exact point,
// as a real ball; false when it has none.
bool RealValueOn(Integrand& f, const FormulaNode* tree, const arb_t t, arb_t value, slong prec)
{
    CBall z, v;
    arb_set(acb_realref(z), t);
    if (EvaluateAt(f, tree, v, z, false, prec) != BallStatus::Ok || !arb_is_zero(acb_imagref(v)) ||
        !arb_is_finite(acb_realref(v)))
        return false;
    arb_set(value, acb_realref(v));
    return true;
}

bool RealValueAt(Integrand& f, const FormulaNode* tree, const arf_t t, arb_t value, slong prec)
{
    RBall point;
    arb_set_arf(point, t);
    return RealValueOn(f, tree, point, value, prec);
}

// ---------------------------------------------------------------------------
// Where the integrand changes form: the points where the argument of a
// function that is not analytic everywhere crosses the values where it is
// not (0 for |u|, whole numbers for floor, +-1 for asin ...).

enum class Levels : uint8_t { Zero, Whole, PlusMinusOne, One };

struct Watch {
    const FormulaNode* a;
    const FormulaNode* b;  // watched: a - b, or a / b
    Levels levels;
    bool quotient = false;
};


void AddWatch(std::vector<Watch>& watches, const FormulaNode* a, const FormulaNode* b, Levels levels, uint32_t code)
{
    if (UsesVariable(a, code) || (b && UsesVariable(b, code)))
        watches.push_back({a, b, levels});
}

void CollectWatches(const FormulaNode* node, uint32_t code, std::vector<Watch>& watches)
{
    if (!node || watches.size() > 64)
        return;
    const int32_t kind = node->kind;
    const FormulaNode* first = node->childCount > 0 ? node->children[0] : nullptr;
    switch (kind) {
    case KindAbs:
    case KindSgn:
    case KindSqrt:
    case KindLn:
    case KindLog:
    case KindAcot:
    case KindAcsch:
        AddWatch(watches, first, nullptr, Levels::Zero, code);
        break;
    case KindFloor:
    case KindCeil:
        AddWatch(watches, first, nullptr, Levels::Whole, code);
        break;
    case KindAsin:
    case KindAcos:
    case KindAtanh:
    case KindAcsc:
    case KindAsec:
    case KindAcoth:
        AddWatch(watches, first, nullptr, Levels::PlusMinusOne, code);
        if (kind == KindAcsc || kind == KindAsec || kind == KindAcoth)
            AddWatch(watches, first, nullptr, Levels::Zero, code);
        break;
    case KindAcosh:
        AddWatch(watches, first, nullptr, Levels::One, code);
        break;
    case KindAsech:
        AddWatch(watches, first, nullptr, Levels::One, code);
        AddWatch(watches, first, nullptr, Levels::Zero, code);
        break;
    case KindFraction:
        if (node->childCount == 2)
            AddWatch(watches, node->children[1], nullptr, Levels::Zero, code);
        break;
    case KindPower:
        if (node->childCount == 2 && !(Stripped(first)->kind == KindVariable && Stripped(first)->payload.code == CodeE))
            AddWatch(watches, first, nullptr, Levels::Zero, code);
        break;
    case KindMin:
    case KindMax:
        if (const FormulaNode* const* pair = PairOf(node))
            AddWatch(watches, pair[0], pair[1], Levels::Zero, code);
        break;
    case KindMod:
        // a - m floor(a/m) jumps where a/m passes a whole number.
        if (const FormulaNode* const* pair = PairOf(node)) {
            const size_t before = watches.size();
            AddWatch(watches, pair[0], pair[1], Levels::Whole, code);
            if (watches.size() > before)
                watches.back().quotient = true;
        }
        break;
    case KindLess:
    case KindLeq:
    case KindGreater:
    case KindGeq:
    case KindEquation:
    case KindNotEqual:
        // A condition's truth changes where its sides cross.
        for (uint32_t i = 0; i + 1 < node->childCount; ++i)
            AddWatch(watches, node->children[i], node->children[i + 1], Levels::Zero, code);
        break;
    case KindIntegral:
        // An inner integral finds its own points in its own variable.
        for (uint32_t i = 2; i < node->childCount; ++i)
            CollectWatches(node->children[i], code, watches);
        return;
    default:
        break;
    }
    for (uint32_t i = 0; i < node->childCount; ++i)
        CollectWatches(node->children[i], code, watches);
}

bool WatchValue(Integrand& f, const Watch& w, const arf_t t, arb_t value, slong prec)
{
    if (!RealValueAt(f, w.a, t, value, prec))
        return false;
    if (!w.b)
        return true;
    RBall other;
    if (!RealValueAt(f, w.b, t, other, prec))
        return false;
    if (w.quotient)
        arb_div(value, value, other, prec);
    else
        arb_sub(value, value, other, prec);
    return arb_is_finite(value);
}

constexpr size_t kMaxChangePoints = 1000;

// The point in [lo, hi] where the watched value crosses level, found by
// bisection to about bits bits; the values at the ends lie on either side.
void Bisect(Integrand& f, const Watch& w, double level, arf_t lo, arf_t hi, int sideLo, slong bits, slong prec,
            std::vector<RBall*>& points)
{
    arf_t mid;
    arf_init(mid);
    RBall v, l;
    arb_set_d(l, level);
    for (slong i = 0; i < bits && !PastDeadline(f); ++i) {
        arf_add(mid, lo, hi, ARF_PREC_EXACT, ARF_RND_DOWN);
        arf_mul_2exp_si(mid, mid, -1);
        if (!WatchValue(f, w, mid, v, prec))
            break;
        arb_sub(v, v, l, prec);
        if (arb_is_zero(v)) {
            arf_set(lo, mid);
            arf_set(hi, mid);
            break;
        }
        const int side = arb_is_positive(v) ? 1 : arb_is_negative(v) ? -1 : 0;
        if (side == 0)
            break;
        if (side == sideLo)
            arf_set(lo, mid);
        else
            arf_set(hi, mid);
    }
    arf_add(mid, lo, hi, ARF_PREC_EXACT, ARF_RND_DOWN);
    arf_mul_2exp_si(mid, mid, -1);
    RBall* point = new RBall;
    arb_set_arf(*point, mid);
    points.push_back(point);
    arf_clear(mid);
}

// The sample points of [a, b]: evenly spread on a finite range; on a long
// one (the part of an infinite range before its tail) evenly near a and
// then at doubling distances.
std::vector<RBall*> SamplePoints(const arb_t a, const arb_t b, slong prec)
{
    std::vector<RBall*> samples;
    constexpr int kEven = 96;
    RBall width, step, end;
    arb_sub(width, b, a, prec);
    arb_set(end, b);
    const bool longRange = arb_gt(width, RBall().v) && arf_cmpabs_2exp_si(arb_midref(width), 6) > 0;
    if (longRange) {
        arb_set_ui(end, 16);
        arb_add(end, end, a, prec);
        arb_set_ui(width, 16);
    }
    for (int i = 0; i <= kEven; ++i) {
        RBall* t = new RBall;
        arb_mul_ui(*t, width, static_cast<ulong>(i), prec);
        arb_div_ui(*t, *t, kEven, prec);
        arb_add(*t, *t, a, prec);
        if (i == kEven)
            arb_set(*t, end);
        arb_set_arf(*t, arb_midref(*t));
        samples.push_back(t);
    }
    if (longRange) {
        RBall distance;
        arb_set_ui(distance, 32);
        for (int i = 0; i < 4000; ++i) {
            RBall* t = new RBall;
            arb_add(*t, a, distance, prec);
            arb_set_arf(*t, arb_midref(*t));
            if (!arb_lt(*t, b)) {
                delete t;
                break;
            }
            samples.push_back(t);
            arb_mul_2exp_si(distance, distance, 1);
        }
        RBall* last = new RBall;
        arb_set(*last, b);
        samples.push_back(last);
    }
    return samples;
}

bool TakesComplexBound(const BallScope& scope, const FormulaNode* node)
{
    for (const BallScope::Bound& b : scope.bound) {
        if (!arb_is_zero(acb_imagref(b.value)) && UsesVariable(node, b.code))
            return true;
    }
    return false;
}

// The change points inside (a, b), ascending, each an exact point.
std::vector<RBall*> ChangePoints(Integrand& f, const arb_t a, const arb_t b, slong prec)
{
    std::vector<Watch> watches;
    CollectWatches(f.tree, f.code, watches);
    std::vector<RBall*> points;
    if (watches.empty())
        return points;
    std::vector<RBall*> samples = SamplePoints(a, b, prec);
    const slong bits = std::min<slong>(prec, 160) + 8;
    std::vector<double> values(samples.size());
    std::vector<bool> known(samples.size());
    for (const Watch& w : watches) {
        // A value that an outer variable on a complex ball makes complex
        // crosses no level on the real line.
        if (TakesComplexBound(*f.scope, w.a) || (w.b && TakesComplexBound(*f.scope, w.b)))
            continue;
        RBall v;
        for (size_t i = 0; i < samples.size(); ++i) {
            known[i] = WatchValue(f, w, arb_midref(samples[i]->v), v, 64);
            values[i] = known[i] ? arf_get_d(arb_midref(v.v), ARF_RND_NEAR) : 0;
        }
        for (size_t i = 0; i + 1 < samples.size() && points.size() < kMaxChangePoints; ++i) {
            if (!known[i] || !known[i + 1] || !std::isfinite(values[i]) || !std::isfinite(values[i + 1]))
                continue;
            const double lo = std::min(values[i], values[i + 1]), hi = std::max(values[i], values[i + 1]);
            std::vector<double> levels;
            switch (w.levels) {
            case Levels::Zero: levels = {0}; break;
            case Levels::One: levels = {1}; break;
            case Levels::PlusMinusOne: levels = {-1, 1}; break;
            case Levels::Whole:
                if (hi - lo > 1000)
                    break;
                for (double k = std::ceil(lo); k <= hi; ++k)
                    levels.push_back(k);
                break;
            }
            for (double level : levels) {
                if (values[i + 1] == level) {
                    RBall* point = new RBall;
                    arb_set(*point, samples[i + 1]->v);
                    points.push_back(point);
                    continue;
                }
                if ((values[i] < level) == (values[i + 1] < level) || values[i] == level || PastDeadline(f))
                    continue;
                arf_t l, h;
                arf_init(l);
                arf_init(h);
                arf_set(l, arb_midref(samples[i]->v));
                arf_set(h, arb_midref(samples[i + 1]->v));
                Bisect(f, w, level, l, h, values[i] < level ? -1 : 1, bits, prec, points);
                arf_clear(l);
                arf_clear(h);
            }
        }
    }
    for (RBall* s : samples)
        delete s;
    std::sort(points.begin(), points.end(), [](RBall* x, RBall* y) { return arf_cmp(arb_midref(x->v), arb_midref(y->v)) < 0; });
    std::vector<RBall*> inside;
    for (RBall* p : points) {
        const bool within = arb_gt(p->v, a) && arb_lt(p->v, b);
        if (within && (inside.empty() || !arf_equal(arb_midref(inside.back()->v), arb_midref(p->v))))
            inside.push_back(p);
        else
            delete p;
    }
    return inside;
}

// ---------------------------------------------------------------------------
// A pole that no integral passes: at c, the integrand is u / h or h^-k
// (k >= 1), alone or beside terms and factors analytic at c, with h
// analytic, h(c) exactly 0 and u(c) not 0. Then |f| >= K / |t - c| near c,
// of one sign on each side, and the integral diverges.

bool IsAnalyticKind(const FormulaNode* node)
{
    switch (node->kind) {
    case KindNumber:
    case KindVariable:
    case KindBoundVariable:
    case KindSum:
    case KindProduct:
    case KindMinus:
    case KindParentheses:
    case KindSin:
    case KindCos:
    case KindSinh:
    case KindCosh:
    case KindExp:
        return true;
    case KindPower:
        return node->childCount == 2 &&
            (IsWholeConstant(node->children[1]) ||
             (Stripped(node->children[0])->kind == KindVariable && Stripped(node->children[0])->payload.code == CodeE));
    default:
        return false;
    }
}

bool IsAnalytic(const FormulaNode* node)
{
    if (!IsAnalyticKind(node))
        return false;
    for (uint32_t i = 0; i < node->childCount; ++i) {
        if (!IsAnalytic(node->children[i]))
            return false;
    }
    return true;
}

bool NonZeroAt(Integrand& f, const FormulaNode* node, const arb_t c, slong prec)
{
    RBall v;
    return RealValueOn(f, node, c, v, prec) && !arb_contains_zero(v);
}

bool FiniteAt(Integrand& f, const FormulaNode* node, const arb_t c, slong prec)
{
    RBall v;
    return IsAnalytic(node) && RealValueOn(f, node, c, v, prec);
}

// 0 at an exact point; at an end known only as a ball, 0 within it (the
// pole then lies within the ball at every precision, as tan's at pi/2).
bool ZeroAt(const arb_t v, const arb_t c)
{
    return arb_is_exact(c) ? arb_is_zero(v) : arb_contains_zero(v);
}

bool ExactZeroAt(Integrand& f, const FormulaNode* node, const arb_t c, slong prec)
{
    RBall v;
    return IsAnalytic(node) && RealValueOn(f, node, c, v, prec) && ZeroAt(v, c);
}

bool IsNegativeWholeAtMostMinusOne(const FormulaNode* node)
{
    node = Stripped(node);
    double sign = 1;
    if (node->kind == KindMinus && node->childCount == 1) {
        sign = -1;
        node = Stripped(node->children[0]);
    }
    if (node->kind != KindNumber)
        return false;
    const double v = sign * node->payload.number->value;
    return v <= -1 && v == std::trunc(v);
}

bool IsPositiveWhole(const FormulaNode* node)
{
    node = Stripped(node);
    return node->kind == KindNumber && node->payload.number->value >= 1 && IsWholeConstant(node);
}

// tan, sec (cos u 0) and cot, csc (sin u 0) have a pole where their
// denominator is 0 and the numerator not.
bool TrigPoleAt(Integrand& f, const FormulaNode* node, const arb_t c, slong prec)
{
    if (node->childCount != 1 || !IsAnalytic(node->children[0]))
        return false;
    RBall u, den, num;
    if (!RealValueOn(f, node->children[0], c, u, prec))
        return false;
    const bool cosine = node->kind == KindTan || node->kind == KindSec;
    if (cosine) {
        arb_cos(den, u, prec);
        arb_sin(num, u, prec);
    } else {
        arb_sin(den, u, prec);
        arb_cos(num, u, prec);
    }
    if (node->kind == KindSec || node->kind == KindCsc)
        arb_one(num);
    return ZeroAt(den, c) && !arb_contains_zero(num);
}

bool PoleAt(Integrand& f, const FormulaNode* node, const arb_t c, slong prec)
{
    node = Stripped(node);
    switch (node->kind) {
    case KindMinus:
        return node->childCount == 1 && PoleAt(f, node->children[0], c, prec);
    case KindFraction:
        return node->childCount == 2 && ExactZeroAt(f, node->children[1], c, prec) &&
            NonZeroAt(f, node->children[0], c, prec) && IsAnalytic(node->children[0]);
    case KindPower:
        return node->childCount == 2 &&
            ((IsNegativeWholeAtMostMinusOne(node->children[1]) && ExactZeroAt(f, node->children[0], c, prec)) ||
             (IsPositiveWhole(node->children[1]) && PoleAt(f, node->children[0], c, prec)));
    case KindTan:
    case KindSec:
    case KindCot:
    case KindCsc:
        return TrigPoleAt(f, node, c, prec);
    case KindSum:
    case KindProduct: {
        // One pole beside parts analytic at c (and not 0 there, for factors).
        int poles = 0;
        for (uint32_t i = 0; i < node->childCount; ++i) {
            const FormulaNode* part = node->children[i];
            if (PoleAt(f, part, c, prec))
                ++poles;
            else if (!FiniteAt(f, part, c, prec) || (node->kind == KindProduct && !NonZeroAt(f, part, c, prec)))
                return false;
        }
        return poles == 1;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Bounds for t >= N of the form C t^p e^(q t): from above (|f| at most) and
// from below (|f| at least, f of one sign). p and q are exact doubles; C a
// ball whose ends are the bound.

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

bool ConstantNumber(const FormulaNode* node, double* value)
{
    node = Stripped(node);
    double sign = 1;
    if (node->kind == KindMinus && node->childCount == 1) {
        sign = -1;
        node = Stripped(node->children[0]);
    }
    if (node->kind == KindFraction && node->childCount == 2) {
        double a, b;
        if (!ConstantNumber(node->children[0], &a) || !ConstantNumber(node->children[1], &b) || b == 0)
            return false;
        // Exact only where the quotient is (1/2, 3/4): else no growth read.
        if (a / b * b != a)
            return false;
        *value = sign * a / b;
        return true;
    }
    if (node->kind != KindNumber || !std::isfinite(node->payload.number->value))
        return false;
    *value = sign * node->payload.number->value;
    return true;
}

bool IsE(const FormulaNode* node)
{
    node = Stripped(node);
    return node->kind == KindVariable && node->payload.code == CodeE;
}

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
        RBall at, half, pp, e;
        arb_set_d(pp, h.p);
        arb_pow(at, s.n, pp, s.prec);
        arb_set_d(e, h.q);
        arb_mul(e, e, s.n, s.prec);
        arb_exp(e, e, s.prec);
        arb_mul(at, at, e, s.prec);
        arb_mul(at, at, h.c, s.prec);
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
    case KindIntegral:
        return s.origin ? InnerNearCorner(s, node) : r;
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
    case KindExp:
        return node->childCount == 1 ? Exponential(s, node->children[0], true) : r;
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

void UpperModulus(const acb_t value, arb_t out, slong prec);

// g's Taylor coefficient of the order (1 or 2) at c from the central
// difference at rho = R 2^(-prec/2), taken at twice the precision so that
// the difference keeps prec bits. With |g| <= M on the disc of radius R
// around c, Cauchy's estimates bound the rest: g'(c) within
// rho^2 M / (R - rho)^3; where g(c) = 0, (g(c + rho) + g(c - rho)) / (2 rho^2)
// is g''(c)/2 within M rho^2 / (R^2 (R^2 - rho^2)).
template <class Value>
bool CentralCoefficient(const Value& value, const arb_t c, const arb_t radius, const arb_t bigM, int order,
                        acb_t out, slong prec)
{
    RBall rho, error, gap;
    arb_mul_2exp_si(rho, radius, -prec / 2);
    CBall zPlus, zMinus, vPlus, vMinus;
    arb_add(acb_realref(zPlus.v), c, rho, 2 * prec);
    arb_sub(acb_realref(zMinus.v), c, rho, 2 * prec);
    if (!value(zPlus, vPlus, 2 * prec) || !value(zMinus, vMinus, 2 * prec))
        return false;
    if (order == 1) {
        acb_sub(out, vPlus, vMinus, 2 * prec);
        acb_div_arb(out, out, rho, prec);
        arb_sub(gap, radius, rho, prec);
        arb_pow_ui(error, gap, 3, prec);
    } else {
        acb_add(out, vPlus, vMinus, 2 * prec);
        acb_div_arb(out, out, rho, prec);
        acb_div_arb(out, out, rho, prec);
        arb_sqr(gap, radius, prec);
        arb_sqr(error, rho, prec);
        arb_sub(error, gap, error, prec);
        arb_mul(error, error, gap, prec);
    }
    acb_mul_2exp_si(out, out, -1);
    arb_div(error, bigM, error, prec);
    arb_mul(error, error, rho, prec);
    arb_mul(error, error, rho, prec);
    arb_add_error(acb_realref(out), error);
    if (!arb_is_zero(acb_imagref(out)))
        arb_add_error(acb_imagref(out), error);
    return acb_is_finite(out);
}

// g'(c), g being real on the real line: the real part.
template <class Value>
bool CentralSlope(const Value& value, const arb_t c, const arb_t radius, const arb_t bigM, arb_t slope, slong prec)
{
    CBall coefficient;
    if (!CentralCoefficient(value, c, radius, bigM, 1, coefficient, prec))
        return false;
    arb_set(slope, coefficient.re());
    return true;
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
        !acb_is_zero(v))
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

enum class Tail : uint8_t { Bounded, Divergent, Unknown };

// The cut point N (>= from) and a bound of the tail past it, small enough
// for prec bits when the growth allows.
Tail TailPast(Integrand& f, const FormulaNode* integrand, bool reflected, const arb_t from, arb_t n, arb_t bound,
              slong prec, bool reciprocal = false, const arb_struct* origin = nullptr,
              const arb_struct* width = nullptr)
{
    TailScope s{&f, reflected, {}, prec, reciprocal};
    s.origin = origin;
    s.width = width;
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
            Growth above = Upper(s, integrand);
            above.p += extra;
            if (!TailIntegral(s, above, bound))
                break;
            result = Tail::Bounded;
            arb_set(n, s.n);
            if (arb_lt(bound, tolerance))
                break;
            // Further out: four times as far, or past exponents faster.
            // Next to an end c other than 0 the piece left costs the rest
            // its time: no further than needed.
            arb_mul_2exp_si(s.n, s.n, round < 8 || origin ? 2 : 8);
        }
    }
    arb_clear(s.n);
    return result;
}

// ---------------------------------------------------------------------------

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

// The integral over [lo, hi] by the integrator; where it does not converge,
// the part cut and each piece tried again, the narrower enclosure kept.
void IntegratePart(Integrand& f, const arb_t lo, const arb_t hi, acb_t part, slong prec, int depth)
{
    if (PastDeadline(f)) {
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
    const int converged = acb_calc_integrate(part, IntegrandCallback, &f, a, b, prec, tolerance, options, prec);
    mag_clear(tolerance);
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

// |value| at most the result, as an exact upper bound.
void UpperModulus(const acb_t value, arb_t out, slong prec)
{
    acb_abs(out, value, prec);
    arb_get_ubound_arf(arb_midref(out), out, prec);
    mag_zero(arb_radref(out));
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
        if (!arb_is_exact(ends[i]))
            return BallStatus::Indeterminate;
        if (PoleAt(f, f.tree, ends[i], prec)) {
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
        const Tail tail = TailPast(f, f.tree, i == 1, from, n, part, prec, true, atZero ? nullptr : ends[i], width);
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
        if (i == 0)
            arb_add(lo, ends[i], n, ARF_PREC_EXACT);
        else
            arb_sub(hi, ends[i], n, ARF_PREC_EXACT);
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

// The same where the integrand may also have no value at points inside
// the range (1/(t-1)^(1/3) at 1): each part between them taken with the
// point as its end, with a share of the time.
BallStatus SingularInside(Integrand& f, const arb_t a, const arb_t b, const FormulaNode* const endNodes[2],
                          acb_t result, slong prec, bool* divergent)
{
    OwnedPoints found;
    found.points = ChangePoints(f, a, b, prec);
    std::vector<const arb_struct*> ends{a};
    for (RBall* p : found.points) {
        if (NoValueAt(f, p->v, prec))
            ends.push_back(p->v);
    }
    if (ends.size() == 1)
        return EndsAtZero(f, a, b, endNodes, result, prec, divergent);
    ends.push_back(b);
    acb_zero(result);
    CBall part;
    const ThreadCpuClock::time_point deadline = f.deadline;
    for (size_t i = 0; i + 1 < ends.size(); ++i) {
        const FormulaNode* nodes[2] = {i == 0 ? endNodes[0] : nullptr, i + 2 == ends.size() ? endNodes[1] : nullptr};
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
    RBall start, n, bound;
    arb_set(start, from);
    if (reflected)
        arb_neg(start, start);
    // f(-s) as the integrand: the variable is read through a minus.
    const Tail tail = TailPast(f, f.tree, reflected, start, n, bound, prec);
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
    BallStatus status;
    if (reflected) {
        // (-infinity, from] is cut at -N: integrate [-N, from].
        RBall lo;
        arb_neg(lo, n);
        status = FiniteIntegral(f, lo, from, result, prec, divergent);
    } else {
        status = FiniteIntegral(f, from, n, result, prec, divergent);
    }
    if (status != BallStatus::Ok)
        return status;
    AddTail(result, bound);
    return BallStatus::Ok;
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
    if (ScopeStopped(scope) || ThreadCpuClock::now() > f.deadline)
        return BallStatus::Indeterminate;
    if (UsesInfinity(f.tree))
        return BallStatus::Unsupported;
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
