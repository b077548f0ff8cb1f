// The ball-arithmetic evaluator of the ball module: a constant formula tree
// evaluated to a complex ball (acb_t) at a working precision, walking the
// tree node by node. A value is a ball whose imaginary part is exactly 0 in
// real arithmetic.
//
// How other node kinds plug in. EvaluateBall dispatches on the node's kind;
// integrals (KindIntegral) go to EvaluateIntegralBall and matrix kinds
// (KindMatrix, KindDet, KindTrace, KindTranspose, a product or power of
// matrices, KindSuperscriptT) to EvaluateMatrixBall, each defined in its own
// file of the module (modules/BallIntegral.cpp, modules/BallMatrix.cpp;
// further files are listed in the module's sources in CMakeLists.txt). A
// hook evaluates its operands with EvaluateBall at the same precision and
// scope; a bound variable (the integration variable, a sum's index) is given
// a value by pushing a BallBinding on the scope for the time of the call:
//
//     BallBinding t(scope, variableCode, value);   // popped when t ends
//     BallStatus s = EvaluateBall(integrand, scope, result, prec);
//
// A hook answers one of the BallStatus values: Ok with the result set;
// Undefined with scope.reason set (a pole, or in real arithmetic a value
// outside the real domain); Indeterminate when the ball is too wide to
// decide at this precision (the module tries again with more bits, up to
// its cap, and shows what it proved); Unsupported for forms it does not
// handle (the line then keeps the double-precision value). Long work polls
// ScopeStopped(scope) and answers Indeterminate when it is true.
#pragma once

#include "modules/ThreadCpuClock.h"
#include "numerics/ProvenNumber.h"

#include <acb.h>

#include <cstdint>
#include <vector>

struct BallQuery;
struct FormulaNode;

enum class BallStatus : uint8_t { Ok, Undefined, Indeterminate, Unsupported };

struct BallScope {
    const BallQuery* query;
    // Real arithmetic: every value real, functions undefined off their real
    // domain.
    bool complex;
    UndefinedReason reason = UndefinedReason::None;
    // An operation met a ball holding a pole of its function (a divisor
    // holding 0, tan near pi/2): undecided at this precision, and undefined
    // with reason Pole when it still is at the highest.
    bool nearPole = false;
    // Nodes being evaluated, one inside another: a tree deeper than the
    // evaluator walks is left to the double arithmetic.
    int32_t depth = 0;
    // Bound variables, innermost last: the symbol code and its value, and
    // whether that is one exact whole number (a sum's index) rather than a
    // ball of values (an integrand's variable).
    struct Bound {
        uint32_t code;
        acb_struct* value;
        bool whole = false;
    };
    std::vector<Bound> bound;
    // Asked before each node is evaluated: answers true, with *status set,
    // when it has evaluated the node itself (an integrand on a complex ball,
    // whose functions must be checked for holomorphy there).
    bool (*before)(const FormulaNode* node, BallScope& scope, acb_t out, slong prec, BallStatus* status) = nullptr;
    void* beforeData = nullptr;
    // Only the values at the real points of the bound variables' balls are
    // asked for (an integrand on the integrator's balls around its range):
    // a comparison looks at the real parts of its sides.
    bool realPoints = false;
    // Any enclosure of those values will do: a condition left undecided on
    // the ball joins the values of the pieces it may choose.
    bool joinUndecided = false;
    // The processor time by which the whole value is due: long work (an
    // integral) ends by then, whatever precision it is at.
    ThreadCpuClock::time_point valueDue = ThreadCpuClock::time_point::max();
    // Work ended on its time before it was done (an integral's parts
    // bounded directly instead): the ball holds the value, but a try given
    // more time would be narrower.
    bool cutShort = false;
    // A part of the work (an integral's piece) ended on its share of the
    // time, though the whole may have ended in time: more time might make
    // the ball narrower.
    bool partsLate = false;
};

// A bound variable's value for the time of a scope.
class BallBinding {
public:
    BallBinding(BallScope& scope, uint32_t code, acb_struct* value, bool whole = false) : scope(scope)
    {
        scope.bound.push_back({code, value, whole});
    }
    ~BallBinding() { scope.bound.pop_back(); }
    BallBinding(const BallBinding&) = delete;
    BallBinding& operator=(const BallBinding&) = delete;

private:
    BallScope& scope;
};

// A condition on a ball: holds at every point, at none, at some or not
// known at this precision. A comparison with a side that has no value
// holds only as an inequation.
enum class Truth : uint8_t { False, True, Undecided };

// The node's value at prec bits into result.
BallStatus EvaluateBall(const FormulaNode* node, BallScope& scope, acb_t result, slong prec);

// The truth of a condition (comparisons, chains of them, And, Or, Not, a
// list of conditions, the number 1 or 0) on the scope's balls; a status
// other than Ok when its sides could not be evaluated.
BallStatus DecideCondition(const FormulaNode* condition, BallScope& scope, slong prec, Truth* truth);

// The caller asked to stop.
bool ScopeStopped(const BallScope& scope);

// Undefined with the reason recorded.
BallStatus UndefinedBecause(BallScope& scope, UndefinedReason reason);

// Hooks, each in its own file of the module.
BallStatus EvaluateIntegralBall(const FormulaNode* node, BallScope& scope, acb_t result, slong prec);
BallStatus EvaluateMatrixBall(const FormulaNode* node, BallScope& scope, acb_t result, slong prec);
