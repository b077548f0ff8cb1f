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

#include <algorithm>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The plot whose proof runs on this thread, for the ball arithmetic to ask
// whether it should stop.
thread_local const PlotJobs* tProvingJobs = nullptr;

bool ProvingPlotStopped()
{
    return tProvingJobs && tProvingJobs->StopRequested();
}

// Open stretches kept at once while halving: a condition the intervals
// decide nowhere (one that holds only exactly) stops there, some sixty
// evaluations a column, as does one that crosses its bound too often to
// follow.
constexpr size_t kMostOpenParts = 32;
// Halvings at most: a bound is found within a millionth of the column.
constexpr int32_t kDeepestHalving = 20;
// Open stretches the ball arithmetic is asked about, each at its middle.
constexpr size_t kMostProvenPoints = 8;

struct Stretch {
    double p, q;
};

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

Verdict CurveCondition::At(double u, const PlotJobs& jobs) const
{
    const Interval holds = truth->EvaluateOverInterval(u, u);
    static const uint32_t codes[1] = {CodeU};
    const double middle[1] = {u};
    const PlotJobs* outer = std::exchange(tProvingJobs, &jobs);
    const Verdict verdict = DecidedTruth(holds, exact, codes, middle, 1, &ProvingPlotStopped);
    tProvingJobs = outer;
    return verdict;
}

int32_t CurveCondition::Parts(double a, double b, const PlotJobs& jobs,
                              const std::function<void(double, double)>& holds) const
{
    const auto intervals = [&](double p, double q) {
        return DecidedTruth(truth->EvaluateOverInterval(p, q), nullptr, nullptr, nullptr, 0, nullptr);
    };
    const auto prove = [&](double u) {
        const Verdict verdict = At(u, jobs);
        if (verdict == Verdict::True)
            holds(u, u);
        return verdict;
    };
    switch (intervals(a, b)) {
    case Verdict::True: holds(a, b); return 0;
    case Verdict::False: return 0;
    case Verdict::Undecided: break;
    }
    // Undecided at the middle, the condition mostly holds or fails only
    // exactly, which no part's proof decides either: the parts are left to
    // the intervals alone.
    const bool proving = prove(a + (b - a) / 2) != Verdict::Undecided;
    std::vector<Stretch> open{{a, b}}, next, leaves;
    for (int32_t depth = 1; !open.empty(); ++depth) {
        next.clear();
        for (const Stretch& s : open) {
            const double m = s.p + (s.q - s.p) / 2;
            if (depth > kDeepestHalving || !(s.p < m && m < s.q)) {
                leaves.push_back(s);
                continue;
            }
            for (const Stretch half : {Stretch{s.p, m}, Stretch{m, s.q}}) {
                switch (intervals(half.p, half.q)) {
                case Verdict::True: holds(half.p, half.q); break;
                case Verdict::False: break;
                case Verdict::Undecided: next.push_back(half); break;
                }
            }
        }
        if (jobs.StopRequested())
            return static_cast<int32_t>(next.size() + leaves.size());
        if (next.size() > kMostOpenParts) {
            leaves.insert(leaves.end(), next.begin(), next.end());
            break;
        }
        open.swap(next);
    }
    if (!proving)
        return static_cast<int32_t>(leaves.size());
    // Spread from the first leaf to the last where there are more than are
    // proven: those asked stand for the others, as the middle stood for
    // the column.
    const size_t n = leaves.size(), asked = std::min(n, kMostProvenPoints);
    int32_t left = 0;
    for (size_t j = 0; j < asked && !jobs.StopRequested(); ++j) {
        const Stretch& s = leaves[asked == 1 ? 0 : j * (n - 1) / (asked - 1)];
        left += prove(s.p + (s.q - s.p) / 2) == Verdict::Undecided;
    }
    return left;
}
