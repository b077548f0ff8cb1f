#include "evaluation/PointEvaluator.h"

#include "evaluation/CompileContext.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/InterpreterBuild.h"
#include "evaluation/ParameterValue.h"
#include "evaluation/PointCode.h"
#include "evaluation/RunControl.h"
#include "numerics/RealLibrary.h"

#include <algorithm>
#include <cmath>

namespace {

// The number of an instruction word, or false when it is NaN: a NaN
// number beside a NaN operand would leave either's payload, as the order of
// the two decides, and its subtraction and added negation give different
// signs.
bool TakeNumber(const Instruction& word, double* number)
{
    *number = word.number;
    return !std::isnan(*number);
}

// Point code that computes f(v) * m + c, or any part of it, and then k times
// p * v + c_k (k >= 0), v a slot and f the slot itself, its square, its
// absolute value or a whole power of it, each operation rounded as its
// instruction rounds it: the slot, f, the scale, the offset and the steps
// into the evaluator; false for other code. A subtraction is the addition
// of the negated number, exactly so for a number that is not NaN, and a
// number may stand on either side of an addition or a multiplication.
bool TakePolynomial(const Instruction* code, int32_t count, PointEvaluator* evaluator)
{
    if (count < 2)
        return false;
    const int32_t slot = code[0].arg.a;
    bool scaled = false;
    bool shifted = false;
    int32_t at = 1;
    if (IsSlotWholePowerOpcode(code[0].opcode)) {
        evaluator->lineOf = PointEvaluator::WholePower;
        evaluator->power = static_cast<uint32_t>(code[0].arg.b);
    }
    switch (IsSlotWholePowerOpcode(code[0].opcode) ? OpLoadSlot : code[0].opcode) {
    case OpLoadSlot:
        if (IsWholePowerOpcode(code[1].opcode)) {
            evaluator->lineOf = PointEvaluator::WholePower;
            evaluator->power = static_cast<uint32_t>(code[1].arg.a);
            at = 2;
        }
        break;
    case OpSquareSlot: evaluator->lineOf = PointEvaluator::Square; break;
    case OpAbsSlot: evaluator->lineOf = PointEvaluator::Abs; break;
    case OpSlotMultiplyNumber:
        scaled = true;
        if (!TakeNumber(code[1], &evaluator->scale))
            return false;
        at = 2;
        break;
    case OpSlotAddNumber:
    case OpSlotSubtractNumber:
        shifted = true;
        if (!TakeNumber(code[1], &evaluator->offset))
            return false;
        if (code[0].opcode == OpSlotSubtractNumber)
            evaluator->offset = -evaluator->offset;
        at = 2;
        break;
    default: return false;
    }
    // Then a scale before any offset, an offset before any step, each once,
    // and the steps, of two words each; the end alone, or the last operation
    // with it.
    int32_t steps = 0;
    int32_t stepsFrom = at;
    while (at < count) {
        const int32_t opcode = code[at].opcode;
        const bool last = opcode == OpMultiplyNumberThenEnd || opcode == OpAddNumberThenEnd ||
                          opcode == OpSubtractNumberThenEnd || opcode == OpMultiplySlotAddNumberThenEnd;
        bool taken = false;
        switch (opcode) {
        case OpEnd:
            if (at + 1 != count)
                return false;
            if (!scaled && !shifted && steps == 0 && evaluator->lineOf <= PointEvaluator::Abs)
                evaluator->lineOf = evaluator->lineOf == PointEvaluator::Abs ? PointEvaluator::AbsAlone
                                                                             : PointEvaluator::ValueAlone;
            if (steps == 0 && evaluator->lineOf == PointEvaluator::Value)
                evaluator->form = PointEvaluator::Line;
            else if (steps == 0 && evaluator->lineOf == PointEvaluator::Square)
                evaluator->form = PointEvaluator::SquareLine;
            else if (evaluator->lineOf == PointEvaluator::AbsAlone)
                evaluator->form = PointEvaluator::AbsOnly;
            evaluator->steps = steps;
            evaluator->stepWords = code + stepsFrom;
            evaluator->lineSlot = slot;
            return true;
        case OpMultiplyNumber:
        case OpNumberMultiply:
        case OpMultiplyNumberThenEnd:
            taken = !scaled && !shifted && steps == 0 && TakeNumber(code[at], &evaluator->scale);
            scaled = true;
            ++at;
            break;
        case OpAddNumber:
        case OpNumberAdd:
        case OpSubtractNumber:
        case OpAddNumberThenEnd:
        case OpSubtractNumberThenEnd:
            taken = !shifted && steps == 0 && TakeNumber(code[at], &evaluator->offset);
            if (opcode == OpSubtractNumber || opcode == OpSubtractNumberThenEnd)
                evaluator->offset = -evaluator->offset;
            shifted = true;
            ++at;
            break;
        case OpMultiplySlotAddNumber:
        case OpMultiplySlotAddNumberThenEnd:
            taken = code[at].arg.a == slot && at + 1 < count && !std::isnan(code[at + 1].number);
            if (steps == 0)
                stepsFrom = at;
            ++steps;
            at += 2;
            break;
        default: return false;
        }
        if (!taken)
            return false;
        // A last operation leaves only the end word after it.
        if (last && !(at + 1 == count && code[at].opcode == OpEnd))
            return false;
    }
    return false;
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
    evaluator.frameSlots = static_cast<uint32_t>(std::max<int32_t>(program->localBase + program->localCount, FixedSlotCount));
    evaluator.writesSlider = program->readsSlider;
    evaluator.slider = program->readsSlider ? DocSliderValue(formula->doc) : 0;
    PointEvaluator polynomial = evaluator;
    if (TakePolynomial(program->pointCode.storage, program->pointCode.count, &polynomial))
        return polynomial;
    return evaluator;
}

double PointEvaluator::Power(double x, uint32_t n)
{
    return SmallWholePower(x, n);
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
