// The integrand on the integrator's balls: where it must be holomorphic a
// function that is not there (|u| across 0, floor across a whole number,
// ln on its cut) refuses the ball; elsewhere any enclosure of the values at
// the ball's real points will do, across a jump too.

#include "modules/BallIntegrand.h"

#include "modules/ThreadCpuClock.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"

#include <cmath>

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

bool SeparateIntegral(const FormulaNode* integral, SeparatedIntegral& out)
{
    if (integral->kind != KindIntegral || integral->childCount != 4)
        return false;
    const FormulaNode* variable = Stripped(integral->children[1]);
    if (variable->kind != KindVariable && variable->kind != KindBoundVariable)
        return false;
    const uint32_t code = variable->payload.code;
    const FormulaNode* g = Stripped(integral->children[0]);
    // A product's factors, or the terms of e's exponent.
    const bool exponential = (g->kind == KindPower && g->childCount == 2 &&
                              Stripped(g->children[0])->kind == KindVariable &&
                              Stripped(g->children[0])->payload.code == CodeE) ||
        (g->kind == KindExp && g->childCount == 1);
    const FormulaNode* terms = exponential ? Stripped(g->children[g->kind == KindExp ? 0 : 1]) : g;
    if (terms->kind != (exponential ? KindSum : KindProduct))
        return false;
    out.outsideFactors_.clear();
    out.insideFactors_.clear();
    for (uint32_t i = 0; i < terms->childCount; ++i)
        (UsesVariable(terms->children[i], code) ? out.insideFactors_ : out.outsideFactors_).push_back(terms->children[i]);
    if (out.outsideFactors_.empty() || out.insideFactors_.empty())
        return false;
    FormulaNode* sides[2] = {&out.outside, &out.inside_};
    FormulaNode* sums[2] = {&out.outsideSum_, &out.insideSum_};
    FormulaNode** powers[2] = {out.outsidePower_, out.insidePower_};
    std::vector<FormulaNode*>* factors[2] = {&out.outsideFactors_, &out.insideFactors_};
    for (int i = 0; i < 2; ++i) {
        FormulaNode* list = exponential ? sums[i] : sides[i];
        list->kind = terms->kind;
        list->children = factors[i]->data();
        list->childCount = static_cast<uint16_t>(factors[i]->size());
        if (!exponential)
            continue;
        sides[i]->kind = g->kind;
        sides[i]->children = powers[i];
        sides[i]->childCount = g->childCount;
        powers[i][0] = g->kind == KindExp ? list : g->children[0];
        powers[i][1] = g->kind == KindExp ? nullptr : list;
    }
    out.integral = *integral;
    out.integral.parent = nullptr;
    out.integral.box = 0;
    for (int i = 0; i < 4; ++i)
        out.integralChildren_[i] = integral->children[i];
    out.integralChildren_[0] = &out.inside_;
    out.integral.children = out.integralChildren_;
    return true;
}

namespace {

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

}  // namespace

// A power whose exponent is not a constant whole number is exp(y ln x):
// the base must keep off the cut of ln.
bool IsWholeConstant(const FormulaNode* node)
{
    double v = 0;
    return ConstantNumber(node, &v) && v == std::trunc(v);
}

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

namespace {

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

}  // namespace

bool IsAnalyticMode(const BallScope& scope)
{
    const Context* context = scope.before == Before ? static_cast<const Context*>(scope.beforeData) : nullptr;
    return context && context->analytic;
}

namespace {

// x^y with x from 0 up to X and y from 0 up to Y on a part (t^t next to
// 0): 1 at 0^0, 0 at 0 to a positive power, in (0, 1] for x <= 1 and in
// [1, X^Y] above, whatever the two have to do with each other.
bool PowerOfPower(const FormulaNode* node, BallScope& scope, acb_t out, slong prec, BallStatus* status)
{
    CBall base, exponent;
    if ((*status = EvaluateBall(node->children[0], scope, base, prec)) != BallStatus::Ok ||
        (*status = EvaluateBall(node->children[1], scope, exponent, prec)) != BallStatus::Ok)
        return true;
    if (!arb_is_zero(base.im()) || !arb_is_zero(exponent.im()) || !arb_contains_zero(base.re()) ||
        !arb_is_nonnegative(base.re()) || !arb_is_nonnegative(exponent.re()))
        return false;
    RBall top, power;
    arb_get_ubound_arf(arb_midref(top), base.re(), prec);
    arb_get_ubound_arf(arb_midref(power), exponent.re(), prec);
    arb_pow(top, top, power, prec);
    arb_one(power);
    arb_max(top, top, power, prec);
    acb_zero(out);
    arb_union(acb_realref(out), acb_realref(out), top, prec);
    *status = acb_is_finite(out) ? BallStatus::Ok : BallStatus::Indeterminate;
    return true;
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
    } else if (!ConstantNumber(node->children[1], &k)) {
        return PowerOfPower(node, scope, out, prec, status);
    } else {
        if (IsWholeConstant(node->children[1]) || !(k > 0))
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

}  // namespace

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

// The tree at z given to the integration variable: analytic, or any
// enclosure of its values at the real points of z (where a jump may lie).
BallStatus EvaluateAt(Integrand& f, const FormulaNode* tree, acb_t out, const acb_t z, bool analytic, slong prec,
                      UndefinedReason* reason)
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
    // The integrator's ball over a whole part has its radius rounded up,
    // and reaches past the part's start, where the integrand may have no
    // value (t^t below 0): the same ball, from the start exactly.
    CBall within;
    acb_set(within, z);
    arf_t low, half;
    arf_init(low);
    arf_init(half);
    arb_get_lbound_arf(low, acb_realref(z), prec);
    if (order == 0 && f.from && arb_is_zero(acb_imagref(z)) && arf_cmp(low, arb_midref(f.from)) < 0 &&
        arf_cmp(arb_midref(acb_realref(z)), arb_midref(f.from)) > 0) {
        arb_get_ubound_arf(half, acb_realref(z), prec);
        arf_sub(half, half, arb_midref(f.from), MAG_BITS, ARF_RND_UP);
        arf_mul_2exp_si(half, half, -1);
        arf_get_mag(arb_radref(acb_realref(within)), half);
        arf_set_mag(half, arb_radref(acb_realref(within)));
        arf_add(arb_midref(acb_realref(within)), arb_midref(f.from), half, ARF_PREC_EXACT, ARF_RND_DOWN);
    }
    arf_clear(low);
    arf_clear(half);
    if (f.late || ScopeStopped(*f.scope) || EvaluateAt(f, f.tree, out, within, order == 1, prec) != BallStatus::Ok)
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
    // Numbers summed (3 - 2, -(-1.5) - 1: an argument put in for a
    // parameter), where each sum is exact: Knuth's two-sum leaves nothing.
    if (node->kind == KindSum && node->childCount > 0) {
        double sum = 0;
        for (uint32_t i = 0; i < node->childCount; ++i) {
            double term = 0;
            if (!ConstantNumber(node->children[i], &term))
                return false;
            const double next = sum + term;
            const double back = next - sum;
            if ((sum - (next - back)) + (term - back) != 0 || !std::isfinite(next))
                return false;
            sum = next;
        }
        *value = sign * sum;
        return true;
    }
    if (node->kind != KindNumber || !std::isfinite(node->payload.number->value))
        return false;
    *value = sign * node->payload.number->value;
    return true;
}

// |value| at most the result, as an exact upper bound.
void UpperModulus(const acb_t value, arb_t out, slong prec)
{
    acb_abs(out, value, prec);
    arb_get_ubound_arf(arb_midref(out), out, prec);
    mag_zero(arb_radref(out));
}
