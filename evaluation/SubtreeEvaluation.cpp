/*
 * Evaluates formula subtrees for the formula engine by compiling a copy of each subtree into a
 * CompiledFormula and running it once, as a real, complex, interval or integral value. Each
 * evaluator holds its formula in a unique_ptr, so the compiled code and the copied tree go when it
 * returns. Any refusal of memory answers the undefined value of its kind.
 * RegisterSubtreeEvaluation hands the six evaluators to the engine in one table.
 */
#include "evaluation/SubtreeEvaluation.h"

#include "evaluation/BytecodeProgram.h"
#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/SubtreeValue.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeQuery.h"
#include "formula/TreeWalk.h"
#include "numerics/Quadrature.h"

#include <cmath>

#include <memory>
#include <new>

namespace {

// A compiled formula over the tree, which it takes over; null when memory
// is refused.
std::unique_ptr<CompiledFormula> CompileTree(FormulaNode* tree, DocState* doc)
{
    // A null tree is what a refused CopyTree gives, and it passes through as a refusal.
    if (!tree)
        return nullptr;
    std::unique_ptr<CompiledFormula> formula(new (std::nothrow) CompiledFormula(tree, doc));
    if (!formula) {
        // The formula was to take over the tree; without the formula, the tree would leak.
        FreeTree(tree);
        return nullptr;
    }
    CompileFormula(formula.get());
    return formula;
}

std::unique_ptr<CompiledFormula> CompileCopy(const FormulaNode* node, DocState* doc)
{
    return CompileTree(CopyTree(node), doc);
}

double CompiledReal(const FormulaNode* node, DocState* doc)
{
    std::unique_ptr<CompiledFormula> formula = CompileCopy(node, doc);
    // Runs the point program once with the argument 0.
    return formula ? formula->EvaluateAt(0) : UndefinedReal;
}

// Complex before the first run, so that its constants are computed in
// complex arithmetic too; null when it cannot be had.
std::unique_ptr<CompiledFormula> CompileComplexCopy(const FormulaNode* node, DocState* doc)
{
    std::unique_ptr<CompiledFormula> formula = CompileCopy(node, doc);
    // A formula compiled without a point program has nothing to make complex.
    if (!formula || !formula->pointProgram)
        return nullptr;
    formula->MakePointProgramComplex();
    return formula;
}

ComplexValue CompiledComplex(const FormulaNode* node, DocState* doc)
{
    std::unique_ptr<CompiledFormula> formula = CompileComplexCopy(node, doc);
    return formula ? formula->EvaluateComplex() : UndefinedComplex;
}

ComplexAndEnclosure CompiledComplexAndEnclosure(const FormulaNode* node, DocState* doc)
{
    std::unique_ptr<CompiledFormula> formula = CompileComplexCopy(node, doc);
    if (!formula)
        return {UndefinedComplex, UndefinedComplexInterval};
    // Both values come from one compiled formula, so the subtree is copied and compiled only once.
    ComplexValue value = formula->EvaluateComplex();
    return {value, formula->EvaluateComplexEnclosure()};
}

Interval CompiledInterval(const FormulaNode* node, DocState* doc)
{
    std::unique_ptr<CompiledFormula> formula = CompileCopy(node, doc);
    return formula ? formula->EvaluateOverBoxXY(0, 0, 0, 0) : UndefinedInterval;
}

RealAndInterval CompiledRealAndInterval(const FormulaNode* node, DocState* doc)
{
    std::unique_ptr<CompiledFormula> formula = CompileCopy(node, doc);
    if (!formula)
        return {UndefinedReal, UndefinedInterval};
    double real = formula->EvaluateAt(0);
    return {real, formula->EvaluateOverBoxXY(0, 0, 0, 0)};
}

// The integrand is compiled once as a function of x: the variable becomes x
// in a copy (refused when x occurs there already). The value comes with the
// quadrature's error estimate, and is undefined where that backs no digit.
IntegralValue CompiledIntegral(const FormulaNode* integrand, uint32_t variable, double a, double b, DocState* doc)
{
    const IntegralValue kUndefined{UndefinedReal, UndefinedReal};
    // When variable is x itself, the renaming below changes nothing, so only another variable is
    // refused over a clash with x.
    if (std::isnan(a) || std::isnan(b) || (variable != CodeX && ContainsSymbol(integrand, CodeX)))
        return kUndefined;
    // An empty interval integrates to exactly 0 with no error, without copying or compiling
    // anything.
    if (a == b)
        return {0, 0};
    FormulaNode* copy = CopyTree(integrand);
    if (!copy)
        return kUndefined;
    for (PreorderWalk walk(copy); walk.Node(); walk.Next()) {
        if (IsVariable(walk.Node(), variable))
            walk.Node()->payload.code = CodeX;
    }
    std::unique_ptr<CompiledFormula> formula = CompileTree(copy, doc);
    // Quadrature needs real values, so a complex point program is refused.
    if (!formula || !formula->pointProgram || formula->pointProgram->isComplex)
        return kUndefined;
    bool stopped = false;
    const QuadratureEstimate estimate = IntegrateFunction(
        [&](double x) {
            // Once an abort is seen, every later sample answers 0 without evaluating, and the flag
            // makes the whole result undefined.
            if (ShouldAbortComputation())
                stopped = true;
            return stopped ? 0.0 : formula->EvaluateAtXY(x, 0);
        },
        a, b);
    if (stopped || std::isnan(BackedValue(estimate)))
        return kUndefined;
    return {estimate.value, TrustedError(estimate)};
}

}  // namespace

void RegisterSubtreeEvaluation()
{
    // The six evaluators are given positionally, in the order of the SubtreeEvaluator's fields.
    SetSubtreeEvaluator(SubtreeEvaluator{&CompiledReal, &CompiledComplex, &CompiledInterval, &CompiledRealAndInterval,
                                         &CompiledComplexAndEnclosure, &CompiledIntegral});
}
