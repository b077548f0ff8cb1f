// A pole that no integral passes: at c, the integrand is u / h or h^-k
// (k >= 1), alone or beside terms and factors analytic at c, with h
// analytic, h(c) exactly 0 and u(c) not 0. Then |f| >= K / |t - c| near c,
// of one sign on each side, and the integral diverges.

#include "modules/BallPoles.h"

#include "modules/BallIntegrand.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"

#include <cmath>

namespace {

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

}  // namespace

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
