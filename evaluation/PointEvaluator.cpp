#include "evaluation/PointEvaluator.h"

#include "evaluation/CompileContext.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/InterpreterBuild.h"
#include "evaluation/ParameterValue.h"
#include "evaluation/RunControl.h"

#include <algorithm>
#include <cmath>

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
