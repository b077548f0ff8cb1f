// The tree walk of the ball evaluator. The branch of every multivalued
// function is the point evaluator's: off a cut the principal value (which
// the library's functions give), on a cut the side the complex library
// takes there (the closed forms below), so that a line's proven value and
// the value the graphs compute at the same point agree.
#include "modules/BallEvaluator.h"
#include "modules/BallScoped.h"

#include "formula/BallModuleTable.h"
#include "formula/FormulaNode.h"
#include "modules/BallExact.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"

#include <arb_hypgeom.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// The interpreters stop a sum or product after this many terms.
constexpr slong kMostTerms = 100000;
// Nested deeper than this, a tree is no line a person typed; the walk's
// stack stays well inside a thread's.
constexpr int32_t kDeepestNode = 1500;

bool IsReal(const acb_t z)
{
    return arb_is_zero(acb_imagref(z));
}

// One step of the walk down the tree; a node deeper than the walk goes is
// left to the double arithmetic.
template <typename Step, typename... Args>
BallStatus Nested(BallScope& scope, Step step, Args&&... args)
{
    if (scope.depth >= kDeepestNode)
        return BallStatus::Unsupported;
    ++scope.depth;
    const BallStatus status = step(std::forward<Args>(args)...);
    --scope.depth;
    return status;
}

// A ball too wide to say anything: at this precision nothing can be decided.
BallStatus Checked(const acb_t z)
{
    return acb_is_finite(z) ? BallStatus::Ok : BallStatus::Indeterminate;
}

// The operands of a function written with one argument list (mod(a, b)).
struct Operands {
    const FormulaNode* const* items = nullptr;
    uint32_t count = 0;
};

Operands OperandsOf(const FormulaNode* node)
{
    if (node->childCount == 1) {
        const FormulaNode* list = node->children[0];
        while (list->kind == KindParentheses && list->childCount == 1)
            list = list->children[0];
        if (list->kind == KindComma)
            return {list->children, list->childCount};
    }
    return {node->children, node->childCount};
}

BallStatus Evaluate(const FormulaNode* node, BallScope& scope, acb_t out, slong prec);

BallStatus Child(const FormulaNode* node, uint32_t i, BallScope& scope, acb_t out, slong prec)
{
    return i < node->childCount ? EvaluateBall(node->children[i], scope, out, prec) : BallStatus::Unsupported;
}

// Real arithmetic refuses a value off the real line: the complex value
// decides what the line shows.
BallStatus RealOnly(BallScope& scope, const acb_t z)
{
    if (IsReal(z))
        return BallStatus::Ok;
    if (arb_contains_zero(acb_imagref(z)))
        return BallStatus::Indeterminate;
    return UndefinedBecause(scope, UndefinedReason::Domain);
}

BallStatus Number(const FormulaNode* node, BallScope& scope, acb_t out, slong prec)
{
    const NumberPayload* number = node->payload.number;
    char text[96];
    acb_zero(out);
    if (scope.query->numberText && scope.query->numberText(node, text, sizeof text)) {
        // A whole number, the usual case, is read without the decimal
        // parser: an integrand's constants are read at every point.
        const size_t digits = std::strspn(text, "0123456789");
        if (digits > 0 && digits <= 18 && text[digits] == '\0') {
            arb_set_ui(acb_realref(out), std::strtoull(text, nullptr, 10));
            return BallStatus::Ok;
        }
        if (arb_set_str(acb_realref(out), text, prec) != 0)
            return BallStatus::Unsupported;
        return BallStatus::Ok;
    }
    // A constant folded to a rounded double is not the value it stands
    // for: a proof from it would be a proof of another formula.
    if (!std::isfinite(number->value) || number->roundingSteps != 0)
        return BallStatus::Unsupported;
    arb_set_d(acb_realref(out), number->value);
    return BallStatus::Ok;
}

BallStatus Variable(const FormulaNode* node, BallScope& scope, acb_t out, slong prec)
{
    const uint32_t code = node->payload.code;
    for (auto it = scope.bound.rbegin(); it != scope.bound.rend(); ++it) {
        if (it->code == code) {
            acb_set(out, it->value);
            return BallStatus::Ok;
        }
    }
    if (node->kind == KindBoundVariable)
        return BallStatus::Unsupported;
    acb_zero(out);
    switch (code) {
    case CodePi:
        arb_const_pi(acb_realref(out), prec);
        return BallStatus::Ok;
    case CodeE:
        arb_const_e(acb_realref(out), prec);
        return BallStatus::Ok;
    case CodeDegree:
        arb_const_pi(acb_realref(out), prec);
        arb_div_ui(acb_realref(out), acb_realref(out), 180, prec);
        return BallStatus::Ok;
    case CodeI:
        if (!scope.complex)
            return UndefinedBecause(scope, UndefinedReason::Domain);
        acb_onei(out);
        return BallStatus::Ok;
    case CodeLdots:
        // The value that does not exist, as the interpreters read it: a
        // table cell without a number stands so in a proof.
        return UndefinedBecause(scope, UndefinedReason::None);
    default:
        return BallStatus::Unsupported;
    }
}

// A node whose exact 0 the doubles hold exactly too: a number typed as 0
// or a letter whose value is 0 (a plot's point, an index), or its
// negation. The double arithmetic's 1/0 is the infinity a line shows for
// it.
bool IsWrittenZero(const FormulaNode* node)
{
    while (node && (node->kind == KindParentheses || node->kind == KindMinus) && node->childCount == 1)
        node = node->children[0];
    return node && (node->kind == KindNumber || node->kind == KindVariable || node->kind == KindBoundVariable);
}

// A pole behind an exact 0: a divisor or a base under a negative power
// that is exactly 0 however it was reached (1/sqrt(sin(pi))) has no value;
// only a 0 that stands as itself is left to the double arithmetic's
// infinity.
BallStatus ExactZeroPole(BallScope& scope, const FormulaNode* zero)
{
    return IsWrittenZero(zero) ? BallStatus::Unsupported : UndefinedBecause(scope, UndefinedReason::Pole);
}

// a / b, where divisor, when known, is b's node. A divisor whose ball holds
// 0 may be a pole: it is one where exact arithmetic shows it is 0.
BallStatus Divide(BallScope& scope, acb_t out, const acb_t a, const acb_t b, slong prec,
                  const FormulaNode* divisor = nullptr)
{
    if (acb_is_zero(b))
        return ExactZeroPole(scope, divisor);
    if (acb_contains_zero(b)) {
        if (divisor && ExactlyEquals(divisor, scope, 0) == Exactly::Yes)
            return UndefinedBecause(scope, UndefinedReason::Pole);
        scope.nearPole = true;
        return BallStatus::Indeterminate;
    }
    acb_div(out, a, b, prec);
    return Checked(out);
}

// Reduces an exact ball that is a whole number to a slong; false otherwise.
bool WholeValue(const acb_t z, slong* value)
{
    if (!acb_is_int(z))
        return false;
    const arf_struct* mid = arb_midref(acb_realref(z));
    if (!arf_is_int(mid) || arf_cmpabs_2exp_si(mid, 62) >= 0)
        return false;
    *value = arf_get_si(mid, ARF_RND_DOWN);
    return true;
}

slong Gcd(slong a, slong b)
{
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    while (b != 0) {
        slong t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// x^y in real arithmetic.
BallStatus RealPower(BallScope& scope, acb_t out, const acb_t x, const acb_t y, slong prec)
{
    arb_srcptr a = acb_realref(x);
    arb_srcptr b = acb_realref(y);
    acb_zero(out);
    if (arb_is_int(b)) {
        if (arb_is_zero(a) && arb_is_negative(b))
            return UndefinedBecause(scope, UndefinedReason::Pole);
        if (arb_contains_zero(a) && arb_is_negative(b)) {
            scope.nearPole = true;
            return BallStatus::Indeterminate;
        }
        fmpz_t n;
        fmpz_init(n);
        arf_get_fmpz(n, arb_midref(b), ARF_RND_DOWN);
        arb_pow_fmpz(acb_realref(out), a, n, prec);
        fmpz_clear(n);
        return Checked(out);
    }
    if (arb_is_zero(a)) {
        if (arb_is_positive(b))
            return BallStatus::Ok;
        return arb_is_negative(b) ? UndefinedBecause(scope, UndefinedReason::Pole) : BallStatus::Indeterminate;
    }
    if (arb_is_positive(a)) {
        arb_pow(acb_realref(out), a, b, prec);
        return Checked(out);
    }
    if (arb_is_negative(a) && !arb_contains_int(b))
        return UndefinedBecause(scope, UndefinedReason::Domain);
    return BallStatus::Indeterminate;
}

// x^(m/n) as written: a whole m over an odd whole n takes the real root of
// a negative x in real arithmetic, as the interpreters do.
BallStatus RationalPower(BallScope& scope, acb_t out, const acb_t x, const acb_t m, const acb_t n, slong prec)
{
    slong p = 0;
    slong q = 0;
    if (!scope.complex && WholeValue(m, &p) && WholeValue(n, &q) && q != 0 && IsReal(x)) {
        const slong g = Gcd(p, q);
        if (g != 0) {
            p /= g;
            q /= g;
        }
        if (q < 0) {
            p = -p;
            q = -q;
        }
        if (q % 2 == 1 && arb_is_negative(acb_realref(x))) {
            CBall magnitude;
            acb_neg(magnitude, x);
            CBall exponent;
            acb_set_si(exponent, p);
            acb_div_si(exponent, exponent, q, prec);
            BallStatus s = RealPower(scope, out, magnitude, exponent, prec);
            if (s == BallStatus::Ok && p % 2 != 0)
                acb_neg(out, out);
            return s;
        }
        if (q % 2 == 1 && arb_contains_zero(acb_realref(x)) && !arb_is_zero(acb_realref(x)))
            return BallStatus::Indeterminate;
    }
    CBall exponent;
    BallStatus s = Divide(scope, exponent, m, n, prec);
    if (s != BallStatus::Ok)
        return s;
    if (!scope.complex)
        return RealPower(scope, out, x, exponent, prec);
    if (acb_is_zero(x) && IsReal(exponent)) {
        if (arb_is_positive(exponent.re())) {
            acb_zero(out);
            return BallStatus::Ok;
        }
        return arb_is_negative(exponent.re()) ? UndefinedBecause(scope, UndefinedReason::Pole)
                                              : BallStatus::Indeterminate;
    }
    acb_pow(out, x, exponent, prec);
    return Checked(out);
}

// z^w in complex arithmetic: 0 to a real power by the point library's
// rules, a whole power exactly, else the principal value.
BallStatus ComplexPower(BallScope& scope, acb_t out, const acb_t z, const acb_t w, slong prec)
{
    if (!scope.complex)
        return RealPower(scope, out, z, w, prec);
    if (acb_is_zero(z) && IsReal(w)) {
        if (arb_is_positive(acb_realref(w))) {
            acb_zero(out);
            return BallStatus::Ok;
        }
        if (arb_is_zero(acb_realref(w))) {
            acb_one(out);
            return BallStatus::Ok;
        }
        return arb_is_negative(acb_realref(w)) ? UndefinedBecause(scope, UndefinedReason::Pole)
                                               : BallStatus::Indeterminate;
    }
    if (acb_contains_zero(z) && !acb_is_int(w))
        return BallStatus::Indeterminate;
    acb_pow(out, z, w, prec);
    return Checked(out);
}

// x^y in real arithmetic for a base around 0 not known to be 0 and a
// positive exponent: |x|^y bounds it, on both sides of 0 for a root that
// may be odd, else from 0 up (the value where it is defined).
BallStatus PowerAroundZero(BallScope& scope, acb_t out, const acb_t x, const acb_t y, bool bothSides, slong prec)
{
    if (scope.complex || !IsReal(x) || !IsReal(y) || !arb_is_positive(acb_realref(y)))
        return BallStatus::Indeterminate;
    RBall reach, top;
    arb_get_abs_ubound_arf(arb_midref(reach.v), acb_realref(x), prec);
    arb_pow(top, reach, acb_realref(y), prec);
    if (!arb_is_finite(top))
        return BallStatus::Indeterminate;
    arf_t hi, lo;
    arf_init(hi);
    arf_init(lo);
    arb_get_ubound_arf(hi, top, prec);
    if (bothSides)
        arf_neg(lo, hi);
    acb_zero(out);
    arb_set_interval_arf(acb_realref(out), lo, hi, prec);
    arf_clear(hi);
    arf_clear(lo);
    return BallStatus::Ok;
}

BallStatus Power(const FormulaNode* node, BallScope& scope, acb_t out, slong prec)
{
    if (node->childCount != 2)
        return BallStatus::Unsupported;
    const FormulaNode* base = node->children[0];
    const FormulaNode* exponent = node->children[1];
    CBall w;
    if (base->kind == KindVariable && base->payload.code == CodeE) {
        bool bound = false;
        for (const BallScope::Bound& b : scope.bound)
            bound = bound || b.code == CodeE;
        if (!bound) {
            BallStatus s = EvaluateBall(exponent, scope, w, prec);
            if (s != BallStatus::Ok)
                return s;
            acb_exp(out, w, prec);
            return Checked(out);
        }
    }
    CBall z;
    BallStatus s = EvaluateBall(base, scope, z, prec);
    if (s != BallStatus::Ok)
        return s;
    // 0 typed as such under a negative power is the double arithmetic's
    // infinity, as 1/0 is; any other exact 0 there is a pole.
    const bool writtenZero = acb_is_zero(z) && IsWrittenZero(base);
    auto ofZero = [&](BallStatus power) {
        return power == BallStatus::Undefined && writtenZero && scope.reason == UndefinedReason::Pole
                   ? BallStatus::Unsupported
                   : power;
    };
    // A base around 0 that is exactly 0 is 0 (sin(pi)^0.5).
    bool open = false;
    if (acb_contains_zero(z) && !acb_is_zero(z)) {
        const Exactly zero = ExactlyEquals(base, scope, 0);
        if (zero == Exactly::Yes)
            acb_zero(z);
        open = (zero == Exactly::Unknown || zero == Exactly::Unmodelled) && scope.bound.empty();
    }
    while (exponent->kind == KindParentheses && exponent->childCount == 1)
        exponent = exponent->children[0];
    bool negated = exponent->kind == KindMinus && exponent->childCount == 1;
    const FormulaNode* fraction = negated ? exponent->children[0] : exponent;
    if (fraction->kind == KindFraction && fraction->childCount == 2) {
        CBall m, n;
        if ((s = EvaluateBall(fraction->children[0], scope, m, prec)) != BallStatus::Ok ||
            (s = EvaluateBall(fraction->children[1], scope, n, prec)) != BallStatus::Ok)
            return s;
        if (negated)
            acb_neg(m, m);
        s = ofZero(RationalPower(scope, out, z, m, n, prec));
        if (s != BallStatus::Indeterminate || !open || acb_contains_zero(n))
            return s;
        acb_div(w, m, n, prec);
        return PowerAroundZero(scope, out, z, w, true, prec);
    }
    if ((s = EvaluateBall(exponent, scope, w, prec)) != BallStatus::Ok)
        return s;
    s = ofZero(ComplexPower(scope, out, z, w, prec));
    return s == BallStatus::Indeterminate && open ? PowerAroundZero(scope, out, z, w, false, prec) : s;
}

// The cut-aware inverse functions. Each takes z and answers its value with
// the point library's choices on the cuts.
using Unary = BallStatus (*)(BallScope&, acb_t, const acb_t, slong);

// Where the ball's real part is certainly inside [lo, hi], outside it, or
// straddles an end.
enum class Side : uint8_t { Inside, Outside, Straddles };

Side RealIn(const arb_t x, slong lo, slong hi)
{
    RBall a, b;
    arb_set_si(a, lo);
    arb_set_si(b, hi);
    if (arb_ge(x, a) && arb_le(x, b))
        return Side::Inside;
    if (arb_lt(x, a) || arb_gt(x, b))
        return Side::Outside;
    return Side::Straddles;
}

// f of a real value, as a real value.
BallStatus OnRealPart(void (*f)(arb_t, const arb_t, slong), acb_t out, const acb_t z, slong prec)
{
    f(acb_realref(out), acb_realref(z), prec);
    arb_zero(acb_imagref(out));
    return Checked(out);
}

// In real arithmetic: f on its domain, else undefined (or undecided while
// the ball straddles an end of the domain).
BallStatus RealDomain(BallScope& scope, Side side)
{
    if (side == Side::Outside)
        return UndefinedBecause(scope, UndefinedReason::Domain);
    return side == Side::Straddles ? BallStatus::Indeterminate : BallStatus::Ok;
}

void SetHalfPi(arb_t x, int sign, slong prec)
{
    arb_const_pi(x, prec);
    arb_mul_2exp_si(x, x, -1);
    if (sign < 0)
        arb_neg(x, x);
}

BallStatus Asin(BallScope& scope, acb_t out, const acb_t z, slong prec)
{
    if (IsReal(z)) {
        const Side side = RealIn(acb_realref(z), -1, 1);
        if (side == Side::Inside) {
            return OnRealPart(arb_asin, out, z, prec);
        }
        if (!scope.complex || side == Side::Straddles)
            return RealDomain(scope, side);
        // Just above the cut: pi/2 - i acosh x right of 1, -pi/2 + i acosh(-x) left of -1.
        const int sign = arb_is_positive(acb_realref(z)) ? 1 : -1;
        RBall x;
        arb_abs(x, acb_realref(z));
        arb_acosh(acb_imagref(out), x, prec);
        if (sign > 0)
            arb_neg(acb_imagref(out), acb_imagref(out));
        SetHalfPi(acb_realref(out), sign, prec);
        return Checked(out);
    }
    if (!scope.complex)
        return RealOnly(scope, z);
    acb_asin(out, z, prec);
    return Checked(out);
}

BallStatus Acos(BallScope& scope, acb_t out, const acb_t z, slong prec)
{
    if (IsReal(z)) {
        const Side side = RealIn(acb_realref(z), -1, 1);
        if (side == Side::Inside) {
            return OnRealPart(arb_acos, out, z, prec);
        }
        if (!scope.complex || side == Side::Straddles)
            return RealDomain(scope, side);
        // 0 - i acosh x right of 1, pi - i acosh(-x) left of -1.
        const bool right = arb_is_positive(acb_realref(z));
        RBall x;
        arb_abs(x, acb_realref(z));
        arb_acosh(acb_imagref(out), x, prec);
        arb_neg(acb_imagref(out), acb_imagref(out));
        if (right)
            arb_zero(acb_realref(out));
        else
            arb_const_pi(acb_realref(out), prec);
        return Checked(out);
    }
    if (!scope.complex)
        return RealOnly(scope, z);
    acb_acos(out, z, prec);
    return Checked(out);
}

// On the imaginary axis beyond +-i the real part is pi/2 on both sides.
BallStatus Atan(BallScope& scope, acb_t out, const acb_t z, slong prec)
{
    if (IsReal(z)) {
        return OnRealPart(arb_atan, out, z, prec);
    }
    if (!scope.complex)
        return RealOnly(scope, z);
    if (arb_is_zero(acb_realref(z))) {
        const Side side = RealIn(acb_imagref(z), -1, 1);
        if (side == Side::Straddles) {
            scope.nearPole = true;
            return BallStatus::Indeterminate;
        }
        if (side == Side::Outside) {
            // pi/2 + i atanh(1/y)
            RBall r;
            arb_inv(r, acb_imagref(z), prec);
            arb_atanh(acb_imagref(out), r, prec);
            SetHalfPi(acb_realref(out), 1, prec);
            return Checked(out);
        }
        RBall one;
        arb_one(one);
        if (arb_eq(acb_imagref(z), one) || (arb_neg(one, one), arb_eq(acb_imagref(z), one)))
            return UndefinedBecause(scope, UndefinedReason::Pole);
    } else if (arb_contains_zero(acb_realref(z))) {
        // Near the imaginary axis beyond +-i the ball may straddle the cut.
        const Side side = RealIn(acb_imagref(z), -1, 1);
        if (side != Side::Inside)
            return BallStatus::Indeterminate;
    }
    acb_atan(out, z, prec);
    return Checked(out);
}

BallStatus Asinh(BallScope& scope, acb_t out, const acb_t z, slong prec)
{
    if (IsReal(z)) {
        return OnRealPart(arb_asinh, out, z, prec);
    }
    if (!scope.complex)
        return RealOnly(scope, z);
    if (arb_is_zero(acb_realref(z))) {
        const Side side = RealIn(acb_imagref(z), -1, 1);
        if (side == Side::Straddles)
            return BallStatus::Indeterminate;
        if (side == Side::Outside) {
            // +-(acosh|y| + i pi/2) with the sign of y
            const int sign = arb_is_positive(acb_imagref(z)) ? 1 : -1;
            RBall y;
            arb_abs(y, acb_imagref(z));
            arb_acosh(acb_realref(out), y, prec);
            if (sign < 0)
                arb_neg(acb_realref(out), acb_realref(out));
            SetHalfPi(acb_imagref(out), sign, prec);
            return Checked(out);
        }
    } else if (arb_contains_zero(acb_realref(z)) && RealIn(acb_imagref(z), -1, 1) != Side::Inside) {
        return BallStatus::Indeterminate;
    }
    acb_asinh(out, z, prec);
    return Checked(out);
}

BallStatus Acosh(BallScope& scope, acb_t out, const acb_t z, slong prec)
{
    if (IsReal(z)) {
        RBall one;
        arb_one(one);
        if (arb_ge(acb_realref(z), one)) {
            return OnRealPart(arb_acosh, out, z, prec);
        }
        if (!scope.complex)
            return RealDomain(scope, arb_lt(acb_realref(z), one) ? Side::Outside : Side::Straddles);
        const Side side = RealIn(acb_realref(z), -1, 1);
        if (side == Side::Inside) {
            // 0 + i acos x
            arb_acos(acb_imagref(out), acb_realref(z), prec);
            arb_zero(acb_realref(out));
            return Checked(out);
        }
        if (side == Side::Straddles)
            return BallStatus::Indeterminate;
        // left of -1: acosh(-x) - i pi
        RBall x;
        arb_neg(x, acb_realref(z));
        arb_acosh(acb_realref(out), x, prec);
        arb_const_pi(acb_imagref(out), prec);
        arb_neg(acb_imagref(out), acb_imagref(out));
        return Checked(out);
    }
    if (!scope.complex)
        return RealOnly(scope, z);
    if (arb_is_zero(acb_realref(z))) {
        // asinh|y| + i pi/2 with the sign of y
        const int sign = arb_is_positive(acb_imagref(z)) ? 1 : -1;
        RBall y;
        arb_abs(y, acb_imagref(z));
        arb_asinh(acb_realref(out), y, prec);
        SetHalfPi(acb_imagref(out), sign, prec);
        return Checked(out);
    }
    if (arb_contains_zero(acb_realref(z)))
        return BallStatus::Indeterminate;
    acb_acosh(out, z, prec);
    return Checked(out);
}

BallStatus Atanh(BallScope& scope, acb_t out, const acb_t z, slong prec)
{
    if (IsReal(z)) {
        RBall one, minusOne;
        arb_one(one);
        arb_neg(minusOne, one);
        if (arb_eq(acb_realref(z), one) || arb_eq(acb_realref(z), minusOne))
            return UndefinedBecause(scope, UndefinedReason::Pole);
        if (arb_contains(acb_realref(z), one) || arb_contains(acb_realref(z), minusOne)) {
            scope.nearPole = true;
            return BallStatus::Indeterminate;
        }
        if (RealIn(acb_realref(z), -1, 1) == Side::Inside) {
            return OnRealPart(arb_atanh, out, z, prec);
        }
        if (!scope.complex)
            return UndefinedBecause(scope, UndefinedReason::Domain);
        // atanh(1/x) -+ i pi/2: -pi/2 right of 1, pi/2 left of -1.
        const int sign = arb_is_positive(acb_realref(z)) ? -1 : 1;
        RBall r;
        arb_inv(r, acb_realref(z), prec);
        arb_atanh(acb_realref(out), r, prec);
        SetHalfPi(acb_imagref(out), sign, prec);
        return Checked(out);
    }
    if (!scope.complex)
        return RealOnly(scope, z);
    if (arb_contains_zero(acb_imagref(z)) && RealIn(acb_realref(z), -1, 1) != Side::Inside)
        return BallStatus::Indeterminate;
    acb_atanh(out, z, prec);
    return Checked(out);
}

// f(1/z) for the reciprocal inverses.
BallStatus OfReciprocal(Unary f, BallScope& scope, acb_t out, const acb_t z, slong prec)
{
    if (acb_is_zero(z))
        return UndefinedBecause(scope, UndefinedReason::Pole);
    CBall r;
    CBall one;
    acb_one(one);
    BallStatus s = Divide(scope, r, one, z, prec);
    if (s != BallStatus::Ok)
        return s;
    return f(scope, out, r, prec);
}

// pi/2 - atan z, the branch whose real values lie in (0, pi).
BallStatus Acot(BallScope& scope, acb_t out, const acb_t z, slong prec)
{
    if (acb_is_zero(z)) {
        acb_zero(out);
        SetHalfPi(acb_realref(out), 1, prec);
        return BallStatus::Ok;
    }
    CBall a;
    BallStatus s;
    // atan(1/z), plus pi left of the imaginary axis: no cancellation where
    // atan z nears pi/2.
    if (arb_is_positive(acb_realref(z)) || arb_is_negative(acb_realref(z))) {
        if ((s = OfReciprocal(Atan, scope, a, z, prec)) != BallStatus::Ok)
            return s;
        acb_set(out, a);
        if (arb_is_negative(acb_realref(z))) {
            RBall pi;
            arb_const_pi(pi, prec);
            arb_add(acb_realref(out), acb_realref(out), pi, prec);
        }
        return Checked(out);
    }
    if ((s = Atan(scope, a, z, prec)) != BallStatus::Ok)
        return s;
    CBall half;
    SetHalfPi(half.re(), 1, prec);
    acb_sub(out, half, a, prec);
    return Checked(out);
}

BallStatus Sqrt(BallScope& scope, acb_t out, const acb_t z, slong prec)
{
    if (IsReal(z) && arb_is_nonnegative(acb_realref(z))) {
        return OnRealPart(arb_sqrt, out, z, prec);
    }
    if (!scope.complex)
        return IsReal(z) ? RealDomain(scope, arb_is_negative(acb_realref(z)) ? Side::Outside : Side::Straddles)
                         : RealOnly(scope, z);
    // On the negative real axis the upper root, as the library's is.
    if (IsReal(z) && arb_is_negative(acb_realref(z))) {
        RBall x;
        arb_neg(x, acb_realref(z));
        arb_sqrt(acb_imagref(out), x, prec);
        arb_zero(acb_realref(out));
        return Checked(out);
    }
    if (arb_contains_nonpositive(acb_realref(z)) && arb_contains_zero(acb_imagref(z)))
        return BallStatus::Indeterminate;
    acb_sqrt(out, z, prec);
    return Checked(out);
}

BallStatus Log(BallScope& scope, acb_t out, const acb_t z, slong prec)
{
    if (acb_is_zero(z))
        return UndefinedBecause(scope, UndefinedReason::Pole);
    if (acb_contains_zero(z)) {
        scope.nearPole = true;
        return BallStatus::Indeterminate;
    }
    if (IsReal(z) && arb_is_positive(acb_realref(z))) {
        return OnRealPart(arb_log, out, z, prec);
    }
    if (!scope.complex)
        return IsReal(z) ? RealDomain(scope, arb_is_negative(acb_realref(z)) ? Side::Outside : Side::Straddles)
                         : RealOnly(scope, z);
    // On the negative real axis the angle is +pi.
    if (IsReal(z)) {
        RBall x;
        arb_neg(x, acb_realref(z));
        arb_log(acb_realref(out), x, prec);
        arb_const_pi(acb_imagref(out), prec);
        return Checked(out);
    }
    if (arb_contains_nonpositive(acb_realref(z)) && arb_contains_zero(acb_imagref(z)))
        return BallStatus::Indeterminate;
    acb_log(out, z, prec);
    return Checked(out);
}

// A forward function whose value may be a pole: the reciprocal functions
// and tan/cot divide by a function that may be 0.
BallStatus Reciprocal(BallScope& scope, acb_t out, const acb_t denominator, slong prec)
{
    if (acb_is_zero(denominator))
        return UndefinedBecause(scope, UndefinedReason::Pole);
    CBall one;
    acb_one(one);
    return Divide(scope, out, one, denominator, prec);
}

enum class Forward : uint8_t { Sin, Cos, Tan, Cot, Sec, Csc, Sinh, Cosh, Tanh, Coth, Sech, Csch, Exp };

// sin or cos of a wide ball, the narrower of the library's and the one
// from the addition theorem about the middle m: with w the rest,
// cos w is 1 within cosh|w| - 1 and sin w is 0 within sinh|w|. Near an
// extremum (1 - sin t next to pi/2) the second keeps the width second
// order in |w| where the first is first order and covers the value.
void SinOrCos(bool sine, acb_t out, const acb_t z, slong prec)
{
    (sine ? acb_sin : acb_cos)(out, z, prec);
    mag_t r, edge;
    mag_init(r);
    mag_init(edge);
    mag_hypot(r, arb_radref(acb_realref(z)), arb_radref(acb_imagref(z)));
    // A point known to rounding (an integrator's node) gains nothing.
    mag_set_ui_2exp_si(edge, 1, -prec / 2);
    if (mag_cmp(r, edge) > 0 && acb_is_finite(out)) {
        CBall mid, sm, cm, cw, sw;
        arb_t reach, sh, ch;
        arb_init(reach);
        arb_init(sh);
        arb_init(ch);
        acb_get_mid(mid, z);
        acb_sin_cos(sm, cm, mid, prec);
        arf_set_mag(arb_midref(reach), r);
        arb_sinh_cosh(sh, ch, reach, prec);
        arb_sub_ui(ch, ch, 1, prec);
        // A real w keeps the values real: cosh and sinh bound 1 - cos and
        // sin there too.
        const bool real = arb_is_zero(acb_imagref(z));
        acb_one(cw);
        arb_get_mag(edge, ch);
        arb_add_error_mag(cw.re(), edge);
        if (!real)
            arb_add_error_mag(cw.im(), edge);
        arb_get_mag(edge, sh);
        arb_add_error_mag(sw.re(), edge);
        if (!real)
            arb_add_error_mag(sw.im(), edge);
        acb_mul(sine ? sm : cm, sine ? sm : cm, cw, prec);
        acb_mul(sine ? cm : sm, sine ? cm : sm, sw, prec);
        (sine ? acb_add : acb_sub)(mid, sine ? sm : cm, sine ? cm : sm, prec);
        mag_t was;
        mag_init(was);
        mag_hypot(was, arb_radref(acb_realref(out)), arb_radref(acb_imagref(out)));
        mag_hypot(edge, arb_radref(acb_realref(mid.v)), arb_radref(acb_imagref(mid.v)));
        if (mag_cmp(edge, was) < 0)
            acb_set(out, mid);
        mag_clear(was);
        arb_clear(reach);
        arb_clear(sh);
        arb_clear(ch);
    }
    mag_clear(r);
    mag_clear(edge);
}

BallStatus ForwardFunction(Forward f, BallScope& scope, acb_t out, const acb_t z, slong prec)
{
    CBall s, c;
    switch (f) {
    case Forward::Sin: SinOrCos(true, out, z, prec); break;
    case Forward::Cos: SinOrCos(false, out, z, prec); break;
    case Forward::Sinh: acb_sinh(out, z, prec); break;
    case Forward::Cosh: acb_cosh(out, z, prec); break;
    case Forward::Exp: acb_exp(out, z, prec); break;
    case Forward::Tan:
    case Forward::Cot:
        acb_sin_cos(s, c, z, prec);
        if (acb_is_zero(z) && f == Forward::Tan) {
            acb_zero(out);
            return BallStatus::Ok;
        }
        if (acb_is_zero(f == Forward::Tan ? c : s) || acb_contains_zero(f == Forward::Tan ? c : s)) {
            if (acb_is_zero(z))
                return UndefinedBecause(scope, UndefinedReason::Pole);
            scope.nearPole = true;
            return BallStatus::Indeterminate;
        }
        if (f == Forward::Tan)
            acb_tan(out, z, prec);
        else
            acb_cot(out, z, prec);
        break;
    case Forward::Sec: acb_cos(c, z, prec); return Reciprocal(scope, out, c, prec);
    case Forward::Csc:
        if (acb_is_zero(z))
            return UndefinedBecause(scope, UndefinedReason::Pole);
        acb_sin(s, z, prec);
        return Reciprocal(scope, out, s, prec);
    case Forward::Tanh:
        acb_cosh(c, z, prec);
        if (acb_contains_zero(c)) {
            scope.nearPole = true;
            return BallStatus::Indeterminate;
        }
        acb_tanh(out, z, prec);
        break;
    case Forward::Coth:
        if (acb_is_zero(z))
            return UndefinedBecause(scope, UndefinedReason::Pole);
        acb_sinh(s, z, prec);
        if (acb_contains_zero(s)) {
            scope.nearPole = true;
            return BallStatus::Indeterminate;
        }
        acb_coth(out, z, prec);
        break;
    case Forward::Sech: acb_cosh(c, z, prec); return Reciprocal(scope, out, c, prec);
    case Forward::Csch:
        if (acb_is_zero(z))
            return UndefinedBecause(scope, UndefinedReason::Pole);
        acb_sinh(s, z, prec);
        return Reciprocal(scope, out, s, prec);
    }
    return Checked(out);
}

// x! = Gamma(x + 1), real only: a pole at every negative whole number.
BallStatus Factorial(BallScope& scope, acb_t out, const acb_t z, slong prec)
{
    BallStatus s = RealOnly(scope, z);
    if (s != BallStatus::Ok)
        return s == BallStatus::Undefined && scope.complex ? UndefinedBecause(scope, UndefinedReason::Pole) : s;
    RBall x;
    arb_add_ui(x, acb_realref(z), 1, prec);
    if (arb_is_int(x) && arb_is_nonpositive(x))
        return UndefinedBecause(scope, UndefinedReason::Pole);
    if (arb_contains_int(x) && arb_contains_nonpositive(x) && !arb_is_positive(x)) {
        scope.nearPole = true;
        return BallStatus::Indeterminate;
    }
    acb_zero(out);
    arb_gamma(acb_realref(out), x, prec);
    return Checked(out);
}

// A function of real operands only: in complex arithmetic a non-real
// operand makes the value undefined, as the complex library has it.
BallStatus NeedReal(BallScope& scope, const acb_t z)
{
    if (IsReal(z))
        return BallStatus::Ok;
    if (arb_contains_zero(acb_imagref(z)))
        return BallStatus::Indeterminate;
    return UndefinedBecause(scope, scope.complex ? UndefinedReason::Pole : UndefinedReason::Domain);
}

BallStatus FloorCeil(bool floor, BallScope& scope, acb_t out, const acb_t z, slong prec)
{
    BallStatus s = NeedReal(scope, z);
    if (s != BallStatus::Ok)
        return s;
    acb_zero(out);
    if (floor)
        arb_floor(acb_realref(out), acb_realref(z), prec);
    else
        arb_ceil(acb_realref(out), acb_realref(z), prec);
    // A ball across a whole number has two floors.
    return arb_is_exact(acb_realref(out)) ? BallStatus::Ok : BallStatus::Indeterminate;
}

// A floor or ceiling the ball leaves across a whole number (4.35 * 100),
// decided by exact arithmetic, of numerator / denominator (null for 1).
BallStatus ExactWhole(bool floor, const FormulaNode* numerator, const FormulaNode* denominator, BallScope& scope,
                      acb_t out)
{
    fmpz_t whole;
    fmpz_init(whole);
    const bool decided = ExactFloor(numerator, denominator, floor, scope, whole);
    if (decided) {
        acb_zero(out);
        arb_set_fmpz(acb_realref(out), whole);
    }
    fmpz_clear(whole);
    return decided ? BallStatus::Ok : BallStatus::Indeterminate;
}

BallStatus Sign(BallScope& scope, acb_t out, const acb_t z)
{
    BallStatus s = NeedReal(scope, z);
    if (s != BallStatus::Ok)
        return s;
    acb_zero(out);
    if (arb_is_zero(acb_realref(z)))
        return BallStatus::Ok;
    if (arb_contains_zero(acb_realref(z)))
        return BallStatus::Indeterminate;
    arb_set_si(acb_realref(out), arb_is_positive(acb_realref(z)) ? 1 : -1);
    return BallStatus::Ok;
}

// The ends of a function's real domain and its poles on the real line: a
// ball across one decides nothing at any precision when the argument is
// exactly there, which exact arithmetic then settles.
struct DomainEdge {
    int32_t kind;
    int8_t at[2];
    uint8_t count;
    // The real domain a ball is cut to when exactness stays open (sqrt of
    // [-e, e] is [0, sqrt e]); none for a pole.
    bool cut;
    int8_t lo, hi;  // hi 0 with lo 0 or 1: no upper end
    bool upper;
};

constexpr DomainEdge kDomainEdges[] = {
    {KindSqrt, {0, 0}, 1, true, 0, 0, false},  {KindLn, {0, 0}, 1, false, 0, 0, false},
    {KindAsin, {-1, 1}, 2, true, -1, 1, true}, {KindAcos, {-1, 1}, 2, true, -1, 1, true},
    {KindAcosh, {1, -1}, 2, true, 1, 0, false}, {KindAtanh, {-1, 1}, 2, false, 0, 0, false},
};

// The ball cut to [lo, hi] (no upper end unless upper); false when
// nothing is left.
bool CutTo(arb_t x, slong lo, slong hi, bool upper, slong prec)
{
    arf_t a, b, end;
    arf_init(a);
    arf_init(b);
    arf_init(end);
    arb_get_lbound_arf(a, x, prec);
    arb_get_ubound_arf(b, x, prec);
    arf_set_si(end, lo);
    if (arf_cmp(a, end) < 0)
        arf_set(a, end);
    arf_set_si(end, hi);
    if (upper && arf_cmp(b, end) > 0)
        arf_set(b, end);
    const bool left = arf_cmp(a, b) <= 0;
    if (left)
        arb_set_interval_arf(x, a, b, prec);
    arf_clear(a);
    arf_clear(b);
    arf_clear(end);
    return left;
}

// f at an argument whose ball holds an end of its domain: f at the end
// itself when the argument is exactly there; in real arithmetic, while
// that stays open, f of the ball cut to the domain, a ball that holds the
// value if the value is defined; else undecided.
BallStatus AtDomainEdge(int32_t kind, const FormulaNode* operand, acb_t a, BallScope& scope, acb_t out, slong prec,
                        Unary f)
{
    for (const DomainEdge& edge : kDomainEdges) {
        if (edge.kind != kind)
            continue;
        bool open = false;
        for (uint8_t i = 0; i < edge.count; ++i) {
            RBall at;
            arb_set_si(at, edge.at[i]);
            if (!arb_contains(acb_realref(a), at) || !arb_contains_zero(acb_imagref(a)))
                continue;
            const Exactly there = ExactlyEquals(operand, scope, edge.at[i]);
            if (there == Exactly::Yes) {
                scope.nearPole = false;
                acb_set_si(a, edge.at[i]);
                return f(scope, out, a, prec);
            }
            open = open || there == Exactly::Unknown || there == Exactly::Unmodelled;
        }
        // Only a constant argument: an integrand's ball around the end
        // must stay undecided for the integrator to split it there.
        if (open && edge.cut && !scope.complex && scope.bound.empty() && IsReal(a) &&
            CutTo(acb_realref(a), edge.lo, edge.hi, edge.upper, prec))
            return f(scope, out, a, prec);
    }
    return BallStatus::Indeterminate;
}

// The operands of the node, each evaluated.
struct Evaluated {
    std::unique_ptr<CBall[]> balls;
    uint32_t count = 0;
};

BallStatus EvaluateOperands(const Operands& operands, BallScope& scope, Evaluated& values, slong prec)
{
    values.balls.reset(new CBall[operands.count]);
    values.count = operands.count;
    for (uint32_t i = 0; i < operands.count; ++i) {
        BallStatus s = EvaluateBall(operands.items[i], scope, values.balls[i], prec);
        if (s != BallStatus::Ok)
            return s;
    }
    return BallStatus::Ok;
}

BallStatus MinMax(bool min, BallScope& scope, acb_t out, const Operands& operands, slong prec)
{
    if (operands.count == 0)
        return BallStatus::Unsupported;
    Evaluated values;
    BallStatus s = EvaluateOperands(operands, scope, values, prec);
    if (s != BallStatus::Ok)
        return s;
    for (uint32_t i = 0; i < values.count; ++i) {
        if ((s = NeedReal(scope, values.balls[i])) != BallStatus::Ok)
            return s;
    }
    acb_set(out, values.balls[0]);
    for (uint32_t i = 1; i < values.count; ++i) {
        if (min)
            arb_min(acb_realref(out), acb_realref(out), values.balls[i].re(), prec);
        else
            arb_max(acb_realref(out), acb_realref(out), values.balls[i].re(), prec);
    }
    return Checked(out);
}

// clamp(x, lo, hi) = max(min(x, hi), lo), as the interpreters have it: lo
// where the bounds cross.
BallStatus Clamp(BallScope& scope, acb_t out, const Operands& operands, slong prec)
{
    if (operands.count != 3)
        return BallStatus::Unsupported;
    Evaluated v;
    BallStatus s = EvaluateOperands(operands, scope, v, prec);
    if (s != BallStatus::Ok)
        return s;
    for (uint32_t i = 0; i < 3; ++i) {
        if ((s = NeedReal(scope, v.balls[i])) != BallStatus::Ok)
            return s;
    }
    acb_zero(out);
    arb_min(acb_realref(out), v.balls[0].re(), v.balls[2].re(), prec);
    arb_max(acb_realref(out), acb_realref(out), v.balls[1].re(), prec);
    return Checked(out);
}

// a - b floor(a / b).
// The angle of the real point (x, y) in [0, 2 pi), as the doubles take it:
// 0 on the positive x axis and at the origin, pi on the negative. A ball
// that straddles the positive x axis, where the angle jumps, decides
// nothing.
BallStatus PointAngle(acb_t out, const acb_t x, const acb_t y, slong prec)
{
    if (!IsReal(x) || !IsReal(y))
        return BallStatus::Unsupported;
    const arb_srcptr a = acb_realref(x), b = acb_realref(y);
    acb_zero(out);
    arb_ptr angle = acb_realref(out);
    if (arb_is_zero(b) && arb_is_nonnegative(a))
        return BallStatus::Ok;
    RBall pi;
    arb_const_pi(pi, prec);
    if (arb_is_positive(b) || arb_is_negative(b)) {
        arb_atan2(angle, b, a, prec);
        if (arb_is_negative(b))
            arb_addmul_si(angle, pi, 2, prec);
    } else if (arb_is_negative(a)) {
        // Across the negative x axis the angle is pi + atan(y / x).
        arb_div(angle, b, a, prec);
        arb_atan(angle, angle, prec);
        arb_add(angle, angle, pi, prec);
    } else {
        return BallStatus::Indeterminate;
    }
    return Checked(out);
}

BallStatus Mod(BallScope& scope, acb_t out, const Operands& operands, slong prec)
{
    if (operands.count != 2)
        return BallStatus::Unsupported;
    Evaluated v;
    BallStatus s = EvaluateOperands(operands, scope, v, prec);
    if (s != BallStatus::Ok || (s = NeedReal(scope, v.balls[0])) != BallStatus::Ok ||
        (s = NeedReal(scope, v.balls[1])) != BallStatus::Ok)
        return s;
    CBall q, f;
    if ((s = Divide(scope, q, v.balls[0], v.balls[1], prec, operands.items[1])) != BallStatus::Ok)
        return s;
    s = FloorCeil(true, scope, f, q, prec);
    if (s == BallStatus::Indeterminate)
        s = ExactWhole(true, operands.items[0], operands.items[1], scope, f);
    if (s != BallStatus::Ok)
        return s;
    acb_mul(f, f, v.balls[1], prec);
    acb_sub(out, v.balls[0], f, prec);
    return Checked(out);
}

// A whole value too wide a ball for its digits is the one whole number in
// it where there is one: a coefficient is exact however it was reached.
void ToUniqueWhole(acb_t z)
{
    fmpz_t whole;
    fmpz_init(whole);
    if (arb_get_unique_fmpz(whole, acb_realref(z)))
        arb_set_fmpz(acb_realref(z), whole);
    fmpz_clear(whole);
}

// The smaller side of n choose k taken as a product of this many factors
// at most; past it the coefficient is a quotient of gamma functions.
constexpr ulong kMostBinomialFactors = 100000;

// n choose k. Whole n, k >= 0 of any size give the coefficient (0 for
// k > n); anything else n! / (k! (n - k)!), undefined where one of the
// factorials is at a pole, as the interpreters have it.
BallStatus Binomial(BallScope& scope, acb_t out, const Operands& operands, slong prec)
{
    if (operands.count != 2)
        return BallStatus::Unsupported;
    Evaluated v;
    BallStatus s = EvaluateOperands(operands, scope, v, prec);
    if (s != BallStatus::Ok)
        return s;
    arb_srcptr n = v.balls[0].re();
    arb_srcptr k = v.balls[1].re();
    const bool whole = IsReal(v.balls[0]) && IsReal(v.balls[1]) && arb_is_int(n) && arb_is_int(k) &&
        arb_is_nonnegative(n) && arb_is_nonnegative(k);
    acb_zero(out);
    if (!whole) {
        CBall rest, top, bottom, other;
        acb_sub(rest, v.balls[0], v.balls[1], prec);
        if ((s = Factorial(scope, top, v.balls[0], prec)) != BallStatus::Ok ||
            (s = Factorial(scope, bottom, v.balls[1], prec)) != BallStatus::Ok ||
            (s = Factorial(scope, other, rest, prec)) != BallStatus::Ok)
            return s;
        acb_mul(bottom, bottom, other, prec);
        return Divide(scope, out, top, bottom, prec);
    }
    if (arb_lt(n, k))
        return BallStatus::Ok;
    RBall rest, side;
    arb_sub(rest, n, k, ARF_PREC_EXACT);
    arb_min(side, k, rest, ARF_PREC_EXACT);
    fmpz_t m;
    fmpz_init(m);
    arf_get_fmpz(m, arb_midref(side.v), ARF_RND_DOWN);
    if (fmpz_cmp_ui(m, kMostBinomialFactors) <= 0) {
        arb_bin_ui(acb_realref(out), n, fmpz_get_ui(m), prec);
    } else {
        // Gamma(n + 1) / (Gamma(k + 1) Gamma(n - k + 1)).
        RBall a, b;
        arb_add_ui(a, n, 1, prec);
        arb_gamma(acb_realref(out), a, prec);
        arb_add_ui(a, k, 1, prec);
        arb_rgamma(b, a, prec);
        arb_mul(acb_realref(out), acb_realref(out), b, prec);
        arb_add_ui(a, rest, 1, prec);
        arb_rgamma(b, a, prec);
        arb_mul(acb_realref(out), acb_realref(out), b, prec);
    }
    fmpz_clear(m);
    ToUniqueWhole(out);
    return Checked(out);
}

BallStatus BesselJ(BallScope& scope, acb_t out, const Operands& operands, slong prec)
{
    if (operands.count != 2)
        return BallStatus::Unsupported;
    Evaluated v;
    BallStatus s = EvaluateOperands(operands, scope, v, prec);
    if (s != BallStatus::Ok || (s = NeedReal(scope, v.balls[0])) != BallStatus::Ok ||
        (s = NeedReal(scope, v.balls[1])) != BallStatus::Ok)
        return s;
    // The first operand is the argument, the second the order.
    arb_srcptr x = v.balls[0].re();
    arb_srcptr order = v.balls[1].re();
    acb_zero(out);
    arb_hypgeom_bessel_j(acb_realref(out), order, x, prec);
    if (!acb_is_finite(out))
        return arb_is_negative(x) && !arb_is_int(order)
                   ? UndefinedBecause(scope, UndefinedReason::Domain)
                   : BallStatus::Indeterminate;
    return BallStatus::Ok;
}

// A sum or product over its index from start to end: [body, index = start, end].
BallStatus Loop(const FormulaNode* node, BallScope& scope, acb_t out, slong prec)
{
    const bool sum = node->kind == KindSigma;
    if (node->childCount != 3 || node->children[1]->kind != KindEquation || node->children[1]->childCount != 2)
        return BallStatus::Unsupported;
    const FormulaNode* index = node->children[1]->children[0];
    if (index->kind != KindVariable && index->kind != KindBoundVariable)
        return BallStatus::Unsupported;
    CBall first, last;
    BallStatus s;
    slong a = 0, b = 0;
    // Past the interpreters' count of terms, to infinity too, a value may
    // exist but is not computed: not proven, never the doubles' "not a
    // number".
    const FormulaNode* end = node->children[2];
    if ((s = EvaluateBall(node->children[1]->children[1], scope, first, prec)) != BallStatus::Ok)
        return s;
    const bool endless = (end->kind == KindVariable && end->payload.code == CodeInf) ||
                         (end->kind == KindNumber && end->payload.number && end->payload.number->value == INFINITY);
    if (endless && WholeValue(first, &a))
        return BallStatus::Indeterminate;
    if ((s = EvaluateBall(end, scope, last, prec)) != BallStatus::Ok)
        return s;
    if (!WholeValue(first, &a) || !WholeValue(last, &b))
        return BallStatus::Unsupported;
    if (b - a >= kMostTerms)
        return BallStatus::Indeterminate;
    CBall counter, term;
    BallBinding binding(scope, index->payload.code, counter, true);
    if (sum)
        acb_zero(out);
    else
        acb_one(out);
    for (slong k = a; k <= b; ++k) {
        if ((k & 1023) == 0 && ScopeStopped(scope))
            return BallStatus::Indeterminate;
        acb_set_si(counter, k);
        if ((s = EvaluateBall(node->children[0], scope, term, prec)) != BallStatus::Ok)
            return s;
        if (sum)
            acb_add(out, out, term, prec);
        else
            acb_mul(out, out, term, prec);
    }
    return Checked(out);
}

bool IsMatrixKind(int32_t kind)
{
    switch (kind) {
    case KindMatrix:
    case KindDet:
    case KindTrace:
    case KindTranspose:
    case KindSuperscriptT:
        return true;
    default:
        return false;
    }
}

Unary InverseOf(int32_t kind)
{
    switch (kind) {
    case KindAsin: return Asin;
    case KindAcos: return Acos;
    case KindAtan: return Atan;
    case KindAcot: return Acot;
    case KindAsinh: return Asinh;
    case KindAcosh: return Acosh;
    case KindAtanh: return Atanh;
    case KindSqrt: return Sqrt;
    case KindLn: return Log;
    default: return nullptr;
    }
}

// The inverse functions of 1/z.
Unary ReciprocalInverseOf(int32_t kind)
{
    switch (kind) {
    case KindAcsc: return Asin;
    case KindAsec: return Acos;
    case KindAcsch: return Asinh;
    case KindAsech: return Acosh;
    case KindAcoth: return Atanh;
    default: return nullptr;
    }
}

bool ForwardOf(int32_t kind, Forward* f)
{
    switch (kind) {
    case KindSin: *f = Forward::Sin; return true;
    case KindCos: *f = Forward::Cos; return true;
    case KindTan: *f = Forward::Tan; return true;
    case KindCot: *f = Forward::Cot; return true;
    case KindSec: *f = Forward::Sec; return true;
    case KindCsc: *f = Forward::Csc; return true;
    case KindSinh: *f = Forward::Sinh; return true;
    case KindCosh: *f = Forward::Cosh; return true;
    case KindTanh: *f = Forward::Tanh; return true;
    case KindCoth: *f = Forward::Coth; return true;
    case KindSech: *f = Forward::Sech; return true;
    case KindCsch: *f = Forward::Csch; return true;
    case KindExp: *f = Forward::Exp; return true;
    default: return false;
    }
}

// log10 z, or the logarithm of z to the base b.
BallStatus Logarithm(const FormulaNode* node, BallScope& scope, acb_t out, slong prec)
{
    CBall z, lz, lb;
    BallStatus s = Child(node, 0, scope, z, prec);
    if (s != BallStatus::Ok || (s = Log(scope, lz, z, prec)) != BallStatus::Ok)
        return s;
    CBall base;
    if (node->childCount == 1) {
        acb_set_ui(base, 10);
    } else if ((s = Child(node, 1, scope, base, prec)) != BallStatus::Ok) {
        return s;
    }
    if ((s = Log(scope, lb, base, prec)) != BallStatus::Ok)
        return s;
    return Divide(scope, out, lz, lb, prec);
}

// Two conditions joined: under And a false one decides, under Or a true
// one.
Truth Joined(Truth x, Truth y, Truth decisive)
{
    if (x == decisive || y == decisive)
        return decisive;
    if (x == Truth::Undecided || y == Truth::Undecided)
        return Truth::Undecided;
    return decisive == Truth::True ? Truth::False : Truth::True;
}

// Whether d = a - b is below, at or above 0 as the comparison asks.
Truth Holds(int32_t kind, arb_srcptr d)
{
    bool yes = false, no = false;
    switch (kind) {
    case KindLess: yes = arb_is_negative(d); no = arb_is_nonnegative(d); break;
    case KindLeq: yes = arb_is_nonpositive(d); no = arb_is_positive(d); break;
    case KindGreater: yes = arb_is_positive(d); no = arb_is_nonpositive(d); break;
    case KindGeq: yes = arb_is_nonnegative(d); no = arb_is_negative(d); break;
    default: yes = arb_is_zero(d); no = !arb_contains_zero(d); break;
    }
    return yes ? Truth::True : no ? Truth::False : Truth::Undecided;
}

// The truth of a comparison (or a condition written as a value) one side
// of which has no value: no order holds and nothing is equal, so only an
// inequation holds. A side off the real line in real arithmetic leaves the
// condition to the complex value, as it leaves a value.
BallStatus WithoutValue(int32_t kind, BallScope& scope, Truth* truth)
{
    if (scope.reason == UndefinedReason::Domain && !scope.complex && scope.bound.empty())
        return BallStatus::Undefined;
    *truth = kind == KindNotEqual ? Truth::True : Truth::False;
    return BallStatus::Ok;
}

// left op right for one comparison: an order holds between real values
// only; an equation compares complex values.
BallStatus Compare(int32_t kind, const FormulaNode* left, const FormulaNode* right, BallScope& scope, slong prec,
                   Truth* truth)
{
    CBall a, b, d;
    BallStatus s = EvaluateBall(left, scope, a, prec);
    if (s == BallStatus::Ok)
        s = EvaluateBall(right, scope, b, prec);
    if (s == BallStatus::Undefined)
        return WithoutValue(kind, scope, truth);
    if (s != BallStatus::Ok)
        return s;
    acb_sub(d, a, b, prec);
    if (!acb_is_finite(d))
        return BallStatus::Indeterminate;
    // Sides around each other that are exactly equal are equal.
    if (acb_contains_zero(d) && !acb_is_zero(d) && ExactlyEqual(left, right, scope) == Exactly::Yes)
        acb_zero(d);
    const bool equation = kind == KindEquation || kind == KindNotEqual;
    Truth t = Holds(kind, d.re());
    if (scope.realPoints) {
        // At the real points the sides are real: their real parts decide.
    } else if (equation) {
        if (!arb_contains_zero(d.im()))
            t = Truth::False;
        else if (!arb_is_zero(d.im()) && t == Truth::True)
            t = Truth::Undecided;
    } else if (!IsReal(a) || !IsReal(b)) {
        const bool offReal = !arb_contains_zero(a.im()) || !arb_contains_zero(b.im());
        t = offReal ? Truth::False : Truth::Undecided;
    }
    if (kind == KindNotEqual && (t == Truth::True || t == Truth::False))
        t = t == Truth::True ? Truth::False : Truth::True;
    *truth = t;
    return BallStatus::Ok;
}

BallStatus DecideNode(const FormulaNode* node, BallScope& scope, slong prec, Truth* truth);

// Conditions nest as deep as values do.
BallStatus Decide(const FormulaNode* node, BallScope& scope, slong prec, Truth* truth)
{
    return node ? Nested(scope, DecideNode, node, scope, prec, truth) : BallStatus::Unsupported;
}

BallStatus DecideNode(const FormulaNode* node, BallScope& scope, slong prec, Truth* truth)
{
    const int32_t kind = node->kind;
    switch (kind) {
    case KindParentheses:
        if (node->childCount != 1)
            return BallStatus::Unsupported;
        return Decide(node->children[0], scope, prec, truth);
    case KindLess:
    case KindLeq:
    case KindGreater:
    case KindGeq:
    case KindEquation:
    case KindNotEqual: {
        // a < b < c: each neighbouring pair.
        if (node->childCount < 2 || (node->childCount > 2 && (kind == KindEquation || kind == KindNotEqual)))
            return BallStatus::Unsupported;
        *truth = Truth::True;
        for (uint32_t i = 0; i + 1 < node->childCount && *truth != Truth::False; ++i) {
            Truth t;
            const BallStatus s = Compare(kind, node->children[i], node->children[i + 1], scope, prec, &t);
            if (s != BallStatus::Ok)
                return s;
            *truth = Joined(*truth, t, Truth::False);
        }
        return BallStatus::Ok;
    }
    case KindAnd:
    case KindOr:
    case KindConditionList: {
        const Operands operands = kind == KindConditionList ? Operands{node->children, node->childCount}
                                                            : OperandsOf(node);
        if (operands.count == 0)
            return BallStatus::Unsupported;
        *truth = kind == KindOr ? Truth::False : Truth::True;
        for (uint32_t i = 0; i < operands.count; ++i) {
            Truth t;
            const BallStatus s = Decide(operands.items[i], scope, prec, &t);
            if (s != BallStatus::Ok)
                return s;
            *truth = Joined(*truth, t, kind == KindOr ? Truth::True : Truth::False);
        }
        return BallStatus::Ok;
    }
    case KindNot: {
        const Operands operands = OperandsOf(node);
        if (operands.count != 1)
            return BallStatus::Unsupported;
        const BallStatus s = Decide(operands.items[0], scope, prec, truth);
        if (s == BallStatus::Ok && (*truth == Truth::True || *truth == Truth::False))
            *truth = *truth == Truth::True ? Truth::False : Truth::True;
        return s;
    }
    default: {
        // A truth value written as a value: only exactly 1 holds.
        CBall v, one;
        const BallStatus s = EvaluateBall(node, scope, v, prec);
        if (s == BallStatus::Undefined)
            return WithoutValue(kind, scope, truth);
        if (s != BallStatus::Ok)
            return s;
        acb_one(one);
        if (acb_is_one(v) || (acb_contains(v, one) && ExactlyEquals(node, scope, 1) == Exactly::Yes))
            *truth = Truth::True;
        else
            *truth = acb_contains(v, one) ? Truth::Undecided : Truth::False;
        return BallStatus::Ok;
    }
    }
}

// The evaluation has bound a variable of its own to a ball of values (an
// integration variable) beyond the letters the caller gave exact values (a
// plot's point); a sum's index is one whole number at a time.
bool Binding(const BallScope& scope)
{
    const BallQuery* q = scope.query;
    const size_t given = q->boundCodes && q->boundValues && q->boundCount > 0 ? static_cast<size_t>(q->boundCount) : 0;
    for (size_t i = given; i < scope.bound.size(); ++i) {
        if (!scope.bound[i].whole)
            return true;
    }
    return false;
}

// The pieces of a piecewise form in order, each a condition and a value;
// an otherwise piece has no condition.
struct Piece {
    const FormulaNode* condition;
    const FormulaNode* value;
};

bool PieceOf(const FormulaNode* node, Piece* piece)
{
    if (node->kind == KindIf || node->kind == KindBranchPiece) {
        if (node->childCount != 2)
            return false;
        const bool swapped = node->kind == KindBranchPiece;
        *piece = {node->children[swapped ? 0 : 1], node->children[swapped ? 1 : 0]};
        return true;
    }
    *piece = {nullptr, node};
    return true;
}

// The value of the first piece whose condition holds. A condition that is
// undecided on the ball leaves the value undecided, unless any enclosure
// will do: then the values of every piece it may choose are joined. With
// no piece that holds the form has no value; where the evaluation binds a
// variable to a ball (an integrand's) that is left to the double
// arithmetic, which the integrator asks at single points.
BallStatus PiecewiseValue(const FormulaNode* const* pieces, uint32_t count, BallScope& scope, acb_t out, slong prec)
{
    const UndefinedReason reason = scope.reason;
    bool joined = false;
    CBall value;
    for (uint32_t i = 0; i < count; ++i) {
        Piece piece;
        if (!PieceOf(pieces[i], &piece))
            return BallStatus::Unsupported;
        Truth truth = Truth::True;
        if (piece.condition) {
            const BallStatus s = Decide(piece.condition, scope, prec, &truth);
            if (s != BallStatus::Ok)
                return s;
        }
        if (truth == Truth::False) {
            scope.reason = reason;
            continue;
        }
        if (truth == Truth::Undecided && !scope.joinUndecided)
            return BallStatus::Indeterminate;
        const BallStatus s = EvaluateBall(piece.value, scope, value, prec);
        if (s != BallStatus::Ok)
            return s;
        if (joined)
            acb_union(out, out, value, prec);
        else
            acb_set(out, value);
        joined = true;
        if (truth == Truth::True)
            return Checked(out);
    }
    if (joined)
        return Checked(out);
    return Binding(scope) ? BallStatus::Unsupported : UndefinedBecause(scope, UndefinedReason::None);
}

// A condition standing as a value (a table column's formula, a factor):
// 1 where it holds, 0 where not, by the rule every condition follows.
BallStatus TruthValue(const FormulaNode* node, BallScope& scope, acb_t out, slong prec)
{
    Truth truth;
    const BallStatus s = Decide(node, scope, prec, &truth);
    if (s != BallStatus::Ok)
        return s;
    if (truth == Truth::Undecided) {
        // An integrand's ball across the condition's change, where the
        // integrator cuts the range: as for the pieces of an if, any
        // enclosure will do there, and both truths are joined.
        if (!scope.joinUndecided)
            return BallStatus::Indeterminate;
        // [0, 1]: the midpoint 1/2 and the radius 1/2.
        acb_zero(out);
        arb_set_d(acb_realref(out), 0.5);
        arb_add_error_2exp_si(acb_realref(out), -1);
        return BallStatus::Ok;
    }
    acb_set_ui(out, truth == Truth::True ? 1 : 0);
    return BallStatus::Ok;
}

// The product of the factors. A factor without a derivative at a kink of a
// continuous function (|x| at 0) times one that is exactly 0 there is 0:
// x |x| and |x|^3 have the derivative 0 at 0.
BallStatus Product(const FormulaNode* node, BallScope& scope, acb_t out, slong prec)
{
    if (node->childCount == 0)
        return BallStatus::Unsupported;
    const UndefinedReason reason = scope.reason;
    CBall a;
    bool kink = false;
    std::vector<uint32_t> nearZero;
    acb_one(out);
    for (uint32_t i = 0; i < node->childCount; ++i) {
        const BallStatus s = Child(node, i, scope, a, prec);
        if (s == BallStatus::Undefined && scope.reason == UndefinedReason::Kink) {
            kink = true;
            continue;
        }
        if (s != BallStatus::Ok)
            return s;
        // An exact ball of 0 is 0 itself; one around 0 the exact
        // arithmetic may settle.
        if (acb_is_zero(a))
            nearZero.insert(nearZero.begin(), i);
        else if (acb_contains_zero(a))
            nearZero.push_back(i);
        acb_mul(out, out, a, prec);
    }
    if (!kink)
        return Checked(out);
    for (uint32_t i : nearZero) {
        if (acb_is_zero(out) || ExactlyEquals(node->children[i], scope, 0) == Exactly::Yes) {
            scope.reason = reason;
            acb_zero(out);
            return BallStatus::Ok;
        }
    }
    return nearZero.empty() ? UndefinedBecause(scope, UndefinedReason::Kink) : BallStatus::Indeterminate;
}

BallStatus Evaluate(const FormulaNode* node, BallScope& scope, acb_t out, slong prec)
{
    if (!node)
        return BallStatus::Unsupported;
    const int32_t kind = node->kind;
    BallStatus s;
    if (scope.before && scope.before(node, scope, out, prec, &s))
        return s;
    CBall a, b;
    if (Unary f = InverseOf(kind)) {
        if (node->childCount != 1) {
            if (kind != KindSqrt || node->childCount != 2)
                return BallStatus::Unsupported;
            // The radicand to the power 1 over the index.
            CBall one;
            acb_one(one);
            if ((s = Child(node, 0, scope, a, prec)) != BallStatus::Ok ||
                (s = Child(node, 1, scope, b, prec)) != BallStatus::Ok)
                return s;
            return RationalPower(scope, out, a, one, b, prec);
        }
        if ((s = Child(node, 0, scope, a, prec)) != BallStatus::Ok)
            return s;
        s = f(scope, out, a, prec);
        return s == BallStatus::Indeterminate ? AtDomainEdge(kind, node->children[0], a, scope, out, prec, f) : s;
    }
    if (Unary f = ReciprocalInverseOf(kind)) {
        if ((s = Child(node, 0, scope, a, prec)) != BallStatus::Ok)
            return s;
        return OfReciprocal(f, scope, out, a, prec);
    }
    Forward forward;
    if (ForwardOf(kind, &forward)) {
        if ((s = Child(node, 0, scope, a, prec)) != BallStatus::Ok)
            return s;
        if (!IsReal(a) && !scope.complex)
            return RealOnly(scope, a);
        return ForwardFunction(forward, scope, out, a, prec);
    }
    if (IsMatrixKind(kind))
        return EvaluateMatrixBall(node, scope, out, prec);
    switch (kind) {
    case KindNumber:
        return Number(node, scope, out, prec);
    case KindVariable:
    case KindBoundVariable:
        return Variable(node, scope, out, prec);
    case KindParentheses:
        return node->childCount == 1 ? Child(node, 0, scope, out, prec) : BallStatus::Unsupported;
    case KindMinus:
        if (node->childCount != 1 || (s = Child(node, 0, scope, out, prec)) != BallStatus::Ok)
            return node->childCount != 1 ? BallStatus::Unsupported : s;
        acb_neg(out, out);
        return BallStatus::Ok;
    case KindProduct:
        return Product(node, scope, out, prec);
    case KindSum: {
        if (node->childCount == 0)
            return BallStatus::Unsupported;
        if ((s = Child(node, 0, scope, out, prec)) != BallStatus::Ok)
            return s;
        for (uint32_t i = 1; i < node->childCount; ++i) {
            if ((s = Child(node, i, scope, a, prec)) != BallStatus::Ok)
                return s;
            acb_add(out, out, a, prec);
        }
        return Checked(out);
    }
    case KindFraction:
        if (node->childCount != 2 || (s = Child(node, 0, scope, a, prec)) != BallStatus::Ok ||
            (s = Child(node, 1, scope, b, prec)) != BallStatus::Ok)
            return node->childCount != 2 ? BallStatus::Unsupported : s;
        return Divide(scope, out, a, b, prec, node->children[1]);
    case KindPower:
        return Power(node, scope, out, prec);
    case KindSn:
        // mantissa times 10 to the exponent
        if (node->childCount != 2 || (s = Child(node, 0, scope, a, prec)) != BallStatus::Ok ||
            (s = Child(node, 1, scope, b, prec)) != BallStatus::Ok)
            return node->childCount != 2 ? BallStatus::Unsupported : s;
        {
            CBall ten;
            acb_set_ui(ten, 10);
            if ((s = ComplexPower(scope, out, ten, b, prec)) != BallStatus::Ok)
                return s;
            acb_mul(out, out, a, prec);
            return Checked(out);
        }
    case KindLog:
        return Logarithm(node, scope, out, prec);
    case KindAbs:
        // |M| of a square matrix is its determinant.
        if (node->childCount == 1 && node->children[0]->kind == KindMatrix)
            return EvaluateMatrixBall(node, scope, out, prec);
        if ((s = Child(node, 0, scope, a, prec)) != BallStatus::Ok)
            return s;
        acb_zero(out);
        acb_abs(acb_realref(out), a, prec);
        return Checked(out);
    case KindFact:
        if ((s = Child(node, 0, scope, a, prec)) != BallStatus::Ok)
            return s;
        return Factorial(scope, out, a, prec);
    case KindFloor:
    case KindCeil:
        if ((s = Child(node, 0, scope, a, prec)) != BallStatus::Ok)
            return s;
        s = FloorCeil(kind == KindFloor, scope, out, a, prec);
        return s == BallStatus::Indeterminate ? ExactWhole(kind == KindFloor, node->children[0], nullptr, scope, out) : s;
    case KindSgn:
        if ((s = Child(node, 0, scope, a, prec)) != BallStatus::Ok)
            return s;
        s = Sign(scope, out, a);
        if (s == BallStatus::Indeterminate && ExactlyEquals(node->children[0], scope, 0) == Exactly::Yes) {
            acb_zero(out);
            return BallStatus::Ok;
        }
        return s;
    case KindRe:
    case KindReal:
    case KindIm:
    case KindImag:
        if ((s = Child(node, 0, scope, a, prec)) != BallStatus::Ok)
            return s;
        acb_zero(out);
        arb_set(acb_realref(out), kind == KindRe || kind == KindReal ? a.re() : a.im());
        return BallStatus::Ok;
    case KindOverline:
        if ((s = Child(node, 0, scope, out, prec)) != BallStatus::Ok)
            return s;
        acb_conj(out, out);
        return BallStatus::Ok;
    case KindArg:
        if ((s = Child(node, 0, scope, a, prec)) != BallStatus::Ok)
            return s;
        if (acb_contains_zero(a) && !acb_is_zero(a))
            return BallStatus::Indeterminate;
        if (IsReal(a) && arb_is_negative(a.re())) {
            acb_zero(out);
            arb_const_pi(acb_realref(out), prec);
            return BallStatus::Ok;
        }
        if (arb_contains_nonpositive(a.re()) && arb_contains_zero(a.im()) && !acb_is_zero(a))
            return BallStatus::Indeterminate;
        acb_zero(out);
        acb_arg(acb_realref(out), a, prec);
        return Checked(out);
    case KindPointAngle:
        if (node->childCount != 2 || (s = Child(node, 0, scope, a, prec)) != BallStatus::Ok ||
            (s = Child(node, 1, scope, b, prec)) != BallStatus::Ok)
            return node->childCount != 2 ? BallStatus::Unsupported : s;
        return PointAngle(out, a, b, prec);
    case KindMin:
    case KindMax:
        return MinMax(kind == KindMin, scope, out, OperandsOf(node), prec);
    case KindMod:
        return Mod(scope, out, OperandsOf(node), prec);
    case KindClamp:
        return Clamp(scope, out, OperandsOf(node), prec);
    case KindInf:
    case KindSup:
        // The ends of a point are the point.
        return node->childCount == 1 ? Child(node, 0, scope, out, prec) : BallStatus::Unsupported;
    case KindApplication:
        // A derivative kept as written, which no rule took: its value is
        // not known, at any precision.
        return node->childCount == 2 && (node->children[0]->kind == KindOpTotal || node->children[0]->kind == KindOpPartial)
                   ? BallStatus::Indeterminate
                   : BallStatus::Unsupported;
    case KindNoDerivative:
        return UndefinedBecause(scope, node->payload.code ? UndefinedReason::Kink : UndefinedReason::NoDerivative);
    case KindChoice:
        return Binomial(scope, out, OperandsOf(node), prec);
    case KindBesselJ:
        return BesselJ(scope, out, OperandsOf(node), prec);
    case KindSigma:
    case KindCapitalPi:
        return Loop(node, scope, out, prec);
    case KindIntegral:
        return EvaluateIntegralBall(node, scope, out, prec);
    case KindLess:
    case KindLeq:
    case KindGreater:
    case KindGeq:
    case KindEquation:
    case KindNotEqual:
    case KindAnd:
    case KindOr:
    case KindNot:
        return TruthValue(node, scope, out, prec);
    case KindIf:
    case KindBranchPiece:
        return PiecewiseValue(&node, 1, scope, out, prec);
    case KindBranch:
        return PiecewiseValue(node->children, node->childCount, scope, out, prec);
    default:
        return BallStatus::Unsupported;
    }
}

}  // namespace

BallStatus EvaluateBall(const FormulaNode* node, BallScope& scope, acb_t result, slong prec)
{
    return Nested(scope, Evaluate, node, scope, result, prec);
}

BallStatus DecideCondition(const FormulaNode* condition, BallScope& scope, slong prec, Truth* truth)
{
    return Decide(condition, scope, prec, truth);
}

bool ScopeStopped(const BallScope& scope)
{
    return scope.query->shouldStop && scope.query->shouldStop();
}

BallStatus UndefinedBecause(BallScope& scope, UndefinedReason reason)
{
    scope.reason = reason;
    return BallStatus::Undefined;
}
