// The integrand of a definite integral on the integrator's balls: evaluated
// where it must be holomorphic (the functions that are not refuse the
// ball), or as any enclosure of its values at the ball's real points, with
// the helpers the integrator's files share.
#pragma once

#include "modules/BallEvaluator.h"
#include "modules/ThreadCpuClock.h"

#include "modules/BallScoped.h"

#include <acb.h>

#include "formula/FormulaNode.h"

#include <cstdint>
#include <vector>

const FormulaNode* Stripped(const FormulaNode* node);
// The operands of a two-place function written f(a, b) or f(a; b).
const FormulaNode* const* PairOf(const FormulaNode* node);
bool UsesVariable(const FormulaNode* node, uint32_t code);
// A constant whole number, written as one (or its negative).
bool IsWholeConstant(const FormulaNode* node);
// A constant number written out, or a quotient of two whose value is exact.
bool ConstantNumber(const FormulaNode* node, double* value);
// An exponent written m/n (or -m/n) with whole m and n, n odd in lowest
// terms: *m and *n in lowest terms.
bool OddRootExponent(const FormulaNode* node, long* m, long* n);
// The integrand is being evaluated where it must be holomorphic.
bool IsAnalyticMode(const BallScope& scope);
bool AllBoundReal(const BallScope& scope);
bool AllBoundExact(const BallScope& scope);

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
    // The exact start of the part being integrated, where one is.
    const arb_struct* from = nullptr;
    // The time of the whole integral (each part's deadline is a share of
    // it): past it the value was cut short, not only a part.
    ThreadCpuClock::time_point due = ThreadCpuClock::time_point::max();
};

// The tree at z given to the integration variable: analytic, or any
// enclosure of its values at the real points of z (where a jump may lie).
BallStatus EvaluateAt(Integrand& f, const FormulaNode* tree, acb_t out, const acb_t z, bool analytic, slong prec,
                      UndefinedReason* reason = nullptr);
bool PastDeadline(const Integrand& f);
// The integrand as the integrator calls it.
int IntegrandCallback(acb_ptr out, const acb_t z, void* param, slong order, slong prec);
// The value on a real ball or at an exact point, as a real ball; false
// when it has none.
bool RealValueOn(Integrand& f, const FormulaNode* tree, const arb_t t, arb_t value, slong prec);
bool RealValueAt(Integrand& f, const FormulaNode* tree, const arf_t t, arb_t value, slong prec);
// |value| at most the result, as an exact upper bound.
void UpperModulus(const acb_t value, arb_t out, slong prec);

// An integral whose integrand is a product a b with a free of its variable
// (e^(-s-t) is e^(-t) e^(-s)): a, and the integral of b, which times a is
// the integral. The nodes made here point into the integral's own, which
// must outlive them.
struct SeparatedIntegral {
    FormulaNode outside{};
    FormulaNode integral{};
    SeparatedIntegral() = default;
    SeparatedIntegral(const SeparatedIntegral&) = delete;
    SeparatedIntegral& operator=(const SeparatedIntegral&) = delete;

    FormulaNode inside_{};
    FormulaNode outsideSum_{};
    FormulaNode insideSum_{};
    FormulaNode* outsidePower_[2]{};
    FormulaNode* insidePower_[2]{};
    FormulaNode* integralChildren_[4]{};
    std::vector<FormulaNode*> outsideFactors_;
    std::vector<FormulaNode*> insideFactors_;
};

// False where no factor of the integrand is free of its variable, or every
// one is.
bool SeparateIntegral(const FormulaNode* integral, SeparatedIntegral& out);
