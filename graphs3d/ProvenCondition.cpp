#include "graphs3d/ProvenCondition.h"

#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/SymbolCodes.h"
#include "graphs2d/CurveCondition.h"

#include <utility>

namespace {

// The stop flag of the graph whose point this thread proves, for the ball
// arithmetic to ask.
thread_local const std::atomic<uint8_t>* tStop = nullptr;

bool PointStopped(const std::atomic<uint8_t>* stop)
{
    return stop && stop->load(std::memory_order_relaxed) != 0;
}

bool ThisPointStopped()
{
    return PointStopped(tStop);
}

}  // namespace

ProvenCondition::~ProvenCondition()
{
    FreeTree(truth);
}

void ProvenCondition::Prepare(CompiledFormula* newCondition, const std::atomic<uint8_t>* newStop,
                              const double* newPlane)
{
    FreeTree(truth);
    truth = nullptr;
    condition = newCondition;
    stop = newStop;
    hasPlane = newPlane != nullptr;
    for (int32_t i = 0; hasPlane && i < 4; ++i)
        plane[i] = newPlane[i];
    openPoints.store(0, std::memory_order_relaxed);
    if (!condition || !condition->tree)
        return;
    FormulaNode* value = MakeTruthValue(CopyTree(condition->tree));
    truth = value && condition->doc ? ExactReadyCopy(value, condition->doc) : nullptr;
    FreeTree(value);
}

bool ProvenCondition::Shows(double u, double v, double x, double y, double z) const
{
    if (!condition)
        return true;
    const Interval holds = condition->EnclosureAtUVXYZ(u, v, x, y, z);
    static const uint32_t codes[5] = {CodeU, CodeV, CodeX, CodeY, CodeZ};
    const double values[5] = {u, v, x, y, z};
    const std::atomic<uint8_t>* outer = std::exchange(tStop, stop);
    const Verdict verdict = DecidedTruth(holds, truth, codes, values, 5, &ThisPointStopped);
    tStop = outer;
    // A proof cut short by a stop is no answer: the point is asked again.
    if (verdict == Verdict::Undecided && !PointStopped(stop))
        openPoints.fetch_add(1, std::memory_order_relaxed);
    // Never one the plane would show: where its rounded form strays from
    // the condition, the proof decides.
    if (verdict == Verdict::False && hasPlane)
        return plane[0] * x + plane[1] * y + plane[2] * z + plane[3] <= 0;
    return verdict == Verdict::True;
}
