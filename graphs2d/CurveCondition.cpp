#include "graphs2d/CurveCondition.h"

#include "document/BallTree.h"
#include "evaluation/CompiledFormula.h"
#include "formula/BallValue.h"
#include "formula/CopyTree.h"
#include "formula/FoldedConstants.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/SymbolCodes.h"
#include "graphmodel/GraphCodes.h"
#include "formula/SymbolRename.h"
#include "formula/TreeWalk.h"
#include "graphs2d/PlotJobs.h"
#include "numerics/Interval.h"

#include <new>
#include <optional>
#include <utility>

namespace {

// The plot whose proof runs on this thread, for the ball arithmetic to ask
// whether it should stop.
thread_local const PlotJobs* tProvingJobs = nullptr;

bool ProvingPlotStopped()
{
    return tProvingJobs && tProvingJobs->StopRequested();
}

}  // namespace

FormulaNode* ExactReadyCopy(const FormulaNode* tree, DocState* doc)
{
    // Such a constant would be taken as the double, and the doubles'
    // answer would stand.
    for (PreorderWalk walk(const_cast<FormulaNode*>(tree)); const FormulaNode* node = walk.Node(); walk.Next()) {
        if (IsNumberNode(node) && node->payload.number->roundingSteps != 0 && !IsFoldedNumber(node))
            return nullptr;
    }
    return BallReadyCopy(tree, doc);
}

int32_t OpenConditionStatus(int32_t status, bool drawn, int32_t openPoints)
{
    if (openPoints == 0)
        return status;
    return drawn ? MessageConditionUndecidedInPart : MessageConditionUndecided;
}

Verdict DecidedTruth(Interval holds, const FormulaNode* exact, const uint32_t* codes, const double* values,
                     int32_t count, bool (*stop)())
{
    if (holds.lo == 1 && holds.hi == 1)
        return Verdict::True;
    if (holds.lo == 0 && holds.hi == 0)
        return Verdict::False;
    if (!exact)
        return Verdict::Undecided;
    const std::optional<Verdict> verdict = VerdictOfTruthValue(
        [&](bool complex) { return ProveTreeValueAt(exact, 1, codes, values, count, stop, complex); });
    // A stopped proof, or one the ball arithmetic cannot make, decides
    // nothing.
    return verdict && !stop() ? *verdict : Verdict::Undecided;
}

CurveCondition* TakeCurveCondition(FormulaNode*& condition, const FormulaNode* folded, uint32_t variable, DocState* doc,
                                   const FormulaNode** value)
{
    FormulaNode* taken = std::exchange(condition, nullptr);
    *value = nullptr;
    if (!taken || !folded || folded->kind != KindSum || folded->childCount != 2) {
        FreeTree(taken);
        return nullptr;
    }
    RenameSymbol(taken, variable, CodeU);
    CurveCondition* made = CurveCondition::Make(taken, doc);
    if (made)
        *value = folded->children[0];
    return made;
}

CurveCondition* CurveCondition::Make(FormulaNode* condition, DocState* doc)
{
    FormulaNode* value = condition ? MakeTruthValue(condition) : nullptr;
    if (!value) {
        FreeTree(condition);
        return nullptr;
    }
    auto* truth = new (std::nothrow) CompiledFormula(value, doc);
    if (!truth) {
        FreeTree(value);
        return nullptr;
    }
    CompileFormula(truth);
    auto* made = new (std::nothrow) CurveCondition(truth, doc);
    if (!made) {
        delete truth;
        return nullptr;
    }
    made->Refresh();
    return made;
}

CurveCondition::~CurveCondition()
{
    FreeTree(exact);
    delete truth;
}

void CurveCondition::Refresh()
{
    FreeTree(exact);
    exact = truth->tree ? ExactReadyCopy(truth->tree, doc) : nullptr;
}

Verdict CurveCondition::Over(double a, double b, const PlotJobs& jobs, bool* throughout) const
{
    const Interval holds = truth->EvaluateOverInterval(a, b);
    // The intervals' answer alone: the rule with no exact copy to ask.
    if (throughout)
        *throughout = DecidedTruth(holds, nullptr, nullptr, nullptr, 0, nullptr) != Verdict::Undecided;
    static const uint32_t codes[1] = {CodeU};
    const double middle[1] = {a + (b - a) / 2};
    const PlotJobs* outer = std::exchange(tProvingJobs, &jobs);
    const Verdict verdict = DecidedTruth(holds, exact, codes, middle, 1, &ProvingPlotStopped);
    tProvingJobs = outer;
    return verdict;
}
