// Bounds of an integrand for t >= N of the form C t^p e^(q t), from above
// and from below: an infinite range's tail, or the part of a range next to
// an end where the integrand has no value, read as a tail in 1/|t - c|.
#pragma once

#include "modules/BallIntegrand.h"

enum class Tail : uint8_t { Bounded, Divergent, Unknown };

// The cut point N (>= from) and a bound of the tail past it, small enough
// for prec bits when the growth allows.
// An end c known only as a ball (pi/2) has its formula in endNode, at which
// the exact arithmetic settles a part's zero.
Tail TailPast(Integrand& f, const FormulaNode* integrand, bool reflected, const arb_t from, arb_t n, arb_t bound,
              slong prec, bool reciprocal = false, const arb_struct* origin = nullptr,
              const arb_struct* width = nullptr, const FormulaNode* endNode = nullptr);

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

