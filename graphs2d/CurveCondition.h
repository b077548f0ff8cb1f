// The condition after the comma of a curve, decided along its parameter u
// by the one rule of every condition: where interval arithmetic over a
// stretch proves it true or false throughout, that answer (the common case,
// far from where its sides meet), else the ball arithmetic's at one point.
// Neither answering, it is undecided there, and the curve is not drawn.
#pragma once

#include "document/ProvenValueText.h"
#include "numerics/Interval.h"

#include <cstdint>
#include <functional>

class PlotJobs;
struct CompiledFormula;
struct DocState;
struct FormulaNode;

// The tree made ready for the ball arithmetic; null where it holds a
// constant the statement's preparation rounded to a double and kept no
// record of (pi and sqrt(2)^2 are proven from what they were folded from).
FormulaNode* ExactReadyCopy(const FormulaNode* tree, DocState* doc);

// The rule at a point: true or false where the intervals prove the truth
// value (holds, [1, 1] or [0, 0]), else the ball arithmetic's verdict on
// its exact copy (null: none) with codes[i] standing for values[i];
// undecided where neither answers or stop ends the proof.
Verdict DecidedTruth(Interval holds, const FormulaNode* exact, const uint32_t* codes, const double* values,
                     int32_t count, bool (*stop)());

// What a complete graph's line says once openPoints of its points (or
// columns, or samples) were left out undecided: the condition could not be
// decided, where nothing is drawn; at some points, where something is; else
// the graph's own status.
int32_t OpenConditionStatus(int32_t status, bool drawn, int32_t openPoints);

class CurveCondition;

// The condition the factory folded into a curve's value (a sum whose
// first term is the value without it), taken over from where it is kept
// with its variable renamed u; *value is that first term. Null, *value
// too, for a curve with none or where memory is refused.
CurveCondition* TakeCurveCondition(FormulaNode*& condition, const FormulaNode* folded, uint32_t variable, DocState* doc,
                                   const FormulaNode** value);

class CurveCondition {
public:
    // Takes the condition, a statement in u alone but for letters of the
    // document; null where memory is refused.
    static CurveCondition* Make(FormulaNode* condition, DocState* doc);
    ~CurveCondition();
    CurveCondition(const CurveCondition&) = delete;
    CurveCondition& operator=(const CurveCondition&) = delete;

    // The formula the plot's jobs stop and resume with its own.
    CompiledFormula* Formula() const { return truth; }
    // The ball arithmetic's copy holds the sliders' values: made again
    // when one changed, while no worker runs.
    void Refresh();
    // At the point u. jobs: the running plot's, whose stop ends a proof
    // (then undecided).
    Verdict At(double u, const PlotJobs& jobs) const;
    // Over [a, b] part by part, for a column that holds true points where
    // its middle fails: a stretch the intervals leave open is halved until
    // each half is decided, or is a millionth of [a, b], or too many are
    // open at once; the ball arithmetic then proves some at their middles.
    // holds(p, q) is called for each stretch proven throughout (all of
    // [a, b] alone where the intervals prove it at once), holds(m, m) for
    // each point proven. Returns how many parts were left open.
    int32_t Parts(double a, double b, const PlotJobs& jobs, const std::function<void(double, double)>& holds) const;

private:
    CurveCondition(CompiledFormula* truth, DocState* doc) : truth(truth), doc(doc) {}

    // {1 if the condition, 0 otherwise}, compiled.
    CompiledFormula* truth;
    DocState* doc;
    // The same made ready for the ball arithmetic; null where it cannot be.
    FormulaNode* exact = nullptr;
};
