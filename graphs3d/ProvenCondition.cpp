#include "graphs3d/ProvenCondition.h"

#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "formula/DocumentQueries.h"
#include "formula/FormulaNode.h"
#include "formula/FunctionDefinitions.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeQuery.h"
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

FormulaNode* Radius(bool withZ)
{
    FormulaNode* squares = MakeSum(MakeSquare(MakeVariableNode(CodeX)), MakeSquare(MakeVariableNode(CodeY)));
    return MakeSqrt(withZ ? MakeSum(squares, MakeSquare(MakeVariableNode(CodeZ))) : squares);
}

// r, theta, phi and the spherical radius, which the condition's program
// works out from the point's x, y and z, written out for the ball
// arithmetic as that program has them (but for the slider's letter, which
// is the slider's value).
void SpellOutPointLetters(FormulaNode* tree, uint32_t slider)
{
    const struct {
        uint32_t code;
        FormulaNode* (*value)();
    } letters[] = {
        {CodeR, [] { return Radius(false); }},
        {CodeSphericalRadius, [] { return Radius(true); }},
        {CodeTheta, [] { return MakeBinaryNode(KindPointAngle, MakeVariableNode(CodeX), MakeVariableNode(CodeY)); }},
        {CodePhi, [] { return MakeBinaryNode(KindPointAngle, MakeVariableNode(CodeZ), Radius(false)); }},
    };
    for (const auto& letter : letters) {
        if (letter.code == slider || !ContainsSymbol(tree, letter.code))
            continue;
        FormulaNode* equation = MakeBinaryNode(KindEquation, MakeVariableNode(letter.code), letter.value());
        if (equation)
            SubstituteEquation(tree, equation);
        FreeTree(equation);
    }
}

}  // namespace

ProvenCondition::~ProvenCondition()
{
    FreeTree(truth);
}

void ProvenCondition::Prepare(CompiledFormula* newCondition, const std::atomic<uint8_t>* newStop)
{
    FreeTree(truth);
    truth = nullptr;
    condition = newCondition;
    stop = newStop;
    openPoints.store(0, std::memory_order_relaxed);
    if (!condition || !condition->tree)
        return;
    FormulaNode* value = MakeTruthValue(CopyTree(condition->tree));
    if (value)
        SpellOutPointLetters(value, DocSliderVariable(condition->doc));
    truth = value && condition->doc ? ExactReadyCopy(value, condition->doc) : nullptr;
    FreeTree(value);
}

Verdict ProvenCondition::Decide(double u, double v, double x, double y, double z, double w) const
{
    const Interval holds = condition->EnclosureAtUVXYZW(u, v, x, y, z, w);
    static const uint32_t codes[6] = {CodeU, CodeV, CodeX, CodeY, CodeZ, CodeW};
    const double values[6] = {u, v, x, y, z, w};
    const std::atomic<uint8_t>* outer = std::exchange(tStop, stop);
    const Verdict verdict = DecidedTruth(holds, truth, codes, values, 6, &ThisPointStopped);
    tStop = outer;
    return verdict;
}

bool ProvenCondition::Shows(double u, double v, double x, double y, double z, double w) const
{
    if (!condition)
        return true;
    const Verdict verdict = Decide(u, v, x, y, z, w);
    // A proof cut short by a stop is no answer: the point is asked again.
    if (verdict == Verdict::Undecided && !PointStopped(stop))
        openPoints.fetch_add(1, std::memory_order_relaxed);
    return verdict == Verdict::True;
}

bool ProvenCondition::ProvenAt(double u, double v, double x, double y, double z, double w) const
{
    return !condition || Decide(u, v, x, y, z, w) == Verdict::True;
}
