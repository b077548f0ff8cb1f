#include "evaluation/PointEvaluator.h"

#include "evaluation/CompileContext.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/InterpreterBuild.h"
#include "evaluation/ParameterValue.h"
#include "evaluation/PointCode.h"
#include "evaluation/RunControl.h"

#include <algorithm>
#include <cmath>

namespace {

// Point code that computes v * m + c, v + c, v - c, v * m or v alone, v
// the slot, its square or its absolute value, each operation rounded as its
// instruction rounds it: the slot, what is taken of it, the scale and the
// offset into the evaluator; false for other code. A subtraction is the
// addition of the negated number, exactly so unless the number is NaN,
// whose sign the two would leave differently.
bool TakeLine(const Instruction* code, int32_t count, PointEvaluator* evaluator)
{
    if (count < 2 || count > 4)
        return false;
    const int32_t first = code[0].opcode;
    int32_t next = 1;
    if (first == OpSlotAddNumber || first == OpSlotSubtractNumber || first == OpSlotMultiplyNumber) {
        const double number = code[1].number;
        if (std::isnan(number))
            return false;
        if (first == OpSlotMultiplyNumber)
            evaluator->scale = number;
        else
            evaluator->offset = first == OpSlotAddNumber ? number : -number;
        next = 2;
    } else if (first == OpSquareSlot || first == OpAbsSlot) {
        evaluator->lineOf = first == OpSquareSlot ? PointEvaluator::Square : PointEvaluator::Abs;
    } else if (first != OpLoadSlot) {
        return false;
    }
    // The value alone, its square or absolute value still takes any scale
    // and offset; a product still takes an offset.
    const bool bare = first == OpLoadSlot || first == OpSquareSlot || first == OpAbsSlot;
    const bool offsetFree = bare || first == OpSlotMultiplyNumber;
    const int32_t last = code[next].opcode;
    int32_t words = 1;
    if (last == OpAddNumberThenEnd || last == OpSubtractNumberThenEnd) {
        const double number = code[next].number;
        if (!offsetFree || std::isnan(number))
            return false;
        evaluator->offset = last == OpAddNumberThenEnd ? number : -number;
        words = 2;
    } else if (last == OpMultiplyNumberThenEnd) {
        if (!bare || std::isnan(code[next].number))
            return false;
        evaluator->scale = code[next].number;
        words = 2;
    } else if (last != OpEnd) {
        return false;
    }
    if (next + words != count)
        return false;
    evaluator->lineSlot = code[0].arg.a;
    return true;
}

}  // namespace

PointEvaluator MakePointEvaluator(CompiledFormula* formula)
{
    PointEvaluator evaluator;
    evaluator.formula = formula;
    const BytecodeProgram* program = formula ? formula->pointProgram : nullptr;
    if (!program || program->isComplex || !ReadyEvalFrame())
        return evaluator;
    RealPointRun run = program->realPointRuns[InterpreterBuildFlag];
    if (!run)
        return evaluator;
    if (program->readsConstants && program->context) {
        // Evaluated now, so that no point of the loop waits for them.
        RunControl control{&program->stopRequested, false};
        program->context->GetConstants(control);
    }
    evaluator.run = run;
    evaluator.program = program;
    evaluator.code = program->pointCode.storage;
    evaluator.slots = static_cast<uint32_t>(std::max<int32_t>(program->localBase + program->localCount, FixedSlotCount));
    evaluator.writesSlider = program->readsSlider;
    evaluator.slider = program->readsSlider ? DocSliderValue(formula->doc) : 0;
    PointEvaluator line = evaluator;
    if (TakeLine(program->pointCode.storage, program->pointCode.count, &line))
        return line;
    return evaluator;
}

double PointEvaluator::SlowAt(CompiledFormula* formula, double u)
{
    return formula ? formula->EvaluateAt(u) : NAN;
}

double PointEvaluator::SlowAtXY(CompiledFormula* formula, double x, double y)
{
    return formula ? formula->EvaluateAtXY(x, y) : NAN;
}

double PointEvaluator::SlowAtUVXYZW(CompiledFormula* formula, double u, double v, double x, double y, double z, double w)
{
    return formula ? formula->EvaluateAtUVXYZW(u, v, x, y, z, w) : NAN;
}

double PointEvaluator::SlowAtRow(CompiledFormula* formula, int32_t row, double x, double y, double z)
{
    return formula ? formula->EvaluateAtRow(row, x, y, z) : NAN;
}
