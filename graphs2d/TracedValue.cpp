#include "graphs2d/TracedValue.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/ThreadLocks.h"
#include "document/BallTree.h"
#include "document/DocState.h"
#include "evaluation/CompiledFormula.h"
#include "formula/BallValue.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NumberNodes.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeWalk.h"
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

// A constant the plot's preparation folded carries its rounding, which the
// ball arithmetic would take for an exact value.
bool HoldsFoldedConstant(const FormulaNode* tree)
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(tree)); const FormulaNode* node = walk.Node(); walk.Next()) {
        if (IsNumberNode(node) && node->payload.number->roundingSteps != 0)
            return true;
    }
    return false;
}

// The formula's value with each code given its double, exactly.
ProvenNumber ProveAt(const CompiledFormula* formula, const uint32_t* codes, const double* values, int32_t count)
{
    if (!formula || !formula->tree || HoldsFoldedConstant(formula->tree))
        return ProvenNumber{};
    // Runs on the single-job thread while the user-interface thread waits,
    // so the document's definitions hold still while they are copied.
    FormulaNode* ready = BallReadyCopy(formula->tree, formula->doc);
    if (!ready)
        return ProvenNumber{};
    // The document's digits, as the readout is written with them; read
    // plainly, since only the waiting thread writes them.
    const int32_t digits = formula->doc ? std::clamp<int32_t>(formula->doc->SignificantDigits, 1, kMostShownDigits)
                                        : DisplayDigits;
    TraceProofDue = std::chrono::steady_clock::now() + kTraceProofTime;
    const ProvenNumber proven = ProveTreeValueAt(ready, digits, codes, values, count, &TraceStopped);
    FreeTree(ready);
    return proven;
}

}  // namespace

ProvenNumber ProveTracedValue(const CompiledFormula* formula, double u)
{
    static const uint32_t codes[1] = {CodeU};
    const double values[1] = {u};
    return ProveAt(formula, codes, values, 1);
}

ProvenNumber ProveTracedValueXY(const CompiledFormula* formula, double x, double y)
{
    static const uint32_t codes[2] = {CodeX, CodeY};
    const double values[2] = {x, y};
    return ProveAt(formula, codes, values, 2);
}
