#include "graphs2d/TracedValue.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/ThreadLocks.h"
#include "document/BallTree.h"
#include "document/DocState.h"
#include "document/ProvenValueText.h"
#include "evaluation/CompiledFormula.h"
#include "formula/BallValue.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/SymbolCodes.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <chrono>

namespace {

// The most digits a number is written with.
constexpr int32_t kMostShownDigits = 17;

// A trace step waits on its proof: one that takes longer (an integral's)
// shows what it proved by then rather than let the step run overdue.
constexpr auto kTraceProofTime = std::chrono::milliseconds(500);
thread_local std::chrono::steady_clock::time_point TraceProofDue;

bool TraceStopped()
{
    return SingleJobOverdue.load(std::memory_order_relaxed) != 0 || ShouldAbortComputation() ||
           std::chrono::steady_clock::now() > TraceProofDue;
}

// The tree's value with each code given its double, exactly.
ProvenNumber ProveAt(const FormulaNode* tree, DocState* doc, const uint32_t* codes, const double* values,
                     int32_t count, bool complex = false)
{
    if (!tree)
        return ProvenNumber{};
    // Runs on the single-job thread while the user-interface thread waits,
    // so the document's definitions hold still while they are copied.
    FormulaNode* ready = BallReadyCopy(tree, doc);
    if (!ready)
        return ProvenNumber{};
    // The document's digits, as the readout is written with them; read
    // plainly, since only the waiting thread writes them.
    const int32_t digits =
        doc ? std::clamp<int32_t>(doc->SignificantDigits, 1, kMostShownDigits) : DisplayDigits;
    TraceProofDue = std::chrono::steady_clock::now() + kTraceProofTime;
    const ProvenNumber proven = ProveTreeValueAt(ready, digits, codes, values, count, &TraceStopped, complex);
    FreeTree(ready);
    return proven;
}

const uint32_t kCodesU[1] = {CodeU};
const uint32_t kCodesXY[2] = {CodeX, CodeY};

// A value of the point (X, Y) the two formulas give at u, made by build
// from copies of their trees and proven there.
template <typename Build>
ProvenNumber ProveOfPoint(const CompiledFormula* x, const CompiledFormula* y, double u, bool complex, Build build)
{
    if (!x || !y || !x->tree || !y->tree)
        return ProvenNumber{};
    FormulaNode* tree = build(CopyTree(x->tree), CopyTree(y->tree));
    const double values[1] = {u};
    const ProvenNumber proven = ProveAt(tree, x->doc, kCodesU, values, 1, complex);
    FreeTree(tree);
    return UnprovenWithoutEnclosure(proven);
}

// The formula's value proven at the point, or where the ball arithmetic
// cannot take it, the enclosure enclose() gives there.
template <typename Enclose>
void ProveOrEnclose(const CompiledFormula* formula, const uint32_t* codes, const double* values, int32_t count,
                    ProvenNumber* proven, Interval* enclosure, Enclose enclose)
{
    *proven = formula ? ProveAt(formula->tree, formula->doc, codes, values, count) : ProvenNumber{};
    *enclosure = formula && proven->kind == ProvenKind::Unsupported ? enclose() : Interval{NAN, NAN};
    *proven = UnprovenWithoutEnclosure(*proven, *enclosure);
}

}  // namespace

ProvenNumber UnprovenWithoutEnclosure(ProvenNumber proven, Interval enclosure)
{
    if (proven.kind != ProvenKind::Unsupported)
        return proven;
    const Backing backing = BackEnclosure(enclosure, DisplayDigits).backing;
    if (backing != Backing::Undefined && backing != Backing::OutOfRange)
        return proven;
    ProvenNumber unproven;
    unproven.kind = ProvenKind::Unproven;
    return unproven;
}

void ProveTracedValue(CompiledFormula* formula, double u, ProvenNumber* proven, Interval* enclosure)
{
    const double values[1] = {u};
    ProveOrEnclose(formula, kCodesU, values, 1, proven, enclosure,
                   [&] { return formula->EvaluateOverInterval(u, u); });
}

void ProveTracedValueXY(CompiledFormula* formula, double x, double y, ProvenNumber* proven, Interval* enclosure)
{
    const double values[2] = {x, y};
    ProveOrEnclose(formula, kCodesXY, values, 2, proven, enclosure,
                   [&] { return formula->EvaluateOverBoxXY(x, x, y, y); });
}

ProvenNumber ProveTracedComplexXY(const CompiledFormula* formula, double x, double y)
{
    const double values[2] = {x, y};
    return UnprovenWithoutEnclosure(formula ? ProveAt(formula->tree, formula->doc, kCodesXY, values, 2, true)
                                            : ProvenNumber{});
}

ProvenNumber ProveTracedRadius(const CompiledFormula* x, const CompiledFormula* y, double u)
{
    return ProveOfPoint(x, y, u, false, [](FormulaNode* X, FormulaNode* Y) {
        return MakeSqrt(MakeSum(MakeSquare(X), MakeSquare(Y)));
    });
}

ProvenNumber ProveTracedAngle(const CompiledFormula* x, const CompiledFormula* y, double u)
{
    // pi - arg(-X + iY) runs over [0, 2 pi) as the readout's angle does,
    // with its one jump on the positive x axis, where arg's cut then lies:
    // a point exactly there is at angle 0, one whose ball straddles the
    // axis is left unproven.
    return ProveOfPoint(x, y, u, true, [](FormulaNode* X, FormulaNode* Y) {
        FormulaNode* mirrored = MakeSum(MakeNegation(X), MakeProduct(MakeVariableNode(CodeI), Y));
        return MakeDifference(MakeVariableNode(CodePi), MakeUnaryNode(KindArg, mirrored));
    });
}
