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
    if (!tree)
        return nullptr;
    std::unique_ptr<CompiledFormula> formula(new (std::nothrow) CompiledFormula(tree, doc));
    if (!formula) {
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
    return formula ? formula->EvaluateAt(0) : UndefinedReal;
}

ComplexValue CompiledComplex(const FormulaNode* node, DocState* doc)
{
    std::unique_ptr<CompiledFormula> formula = CompileCopy(node, doc);
    if (!formula || !formula->pointProgram)
        return UndefinedComplex;
    // Complex before the first run, so that its constants are computed in
    // complex arithmetic too.
    formula->pointProgram->isComplex = 1;
    formula->pointContext.isComplex = 1;
    return formula->EvaluateComplex();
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
// in a copy (refused when x occurs there already). The value keeps only the
// digits the quadrature's error estimate backs.
double CompiledIntegral(const FormulaNode* integrand, uint32_t variable, double a, double b, DocState* doc)
{
    if (std::isnan(a) || std::isnan(b) || (variable != CodeX && ContainsSymbol(integrand, CodeX)))
        return UndefinedReal;
    if (a == b)
        return 0;
    FormulaNode* copy = CopyTree(integrand);
    if (!copy)
        return UndefinedReal;
    for (PreorderWalk walk(copy); walk.Node(); walk.Next()) {
        if (IsVariable(walk.Node(), variable))
            walk.Node()->payload.code = CodeX;
    }
    std::unique_ptr<CompiledFormula> formula = CompileTree(copy, doc);
    if (!formula || !formula->pointProgram || formula->pointProgram->isComplex)
        return UndefinedReal;
    bool stopped = false;
    const QuadratureEstimate estimate = IntegrateFunction(
        [&](double x) {
            if (ShouldAbortComputation())
                stopped = true;
            return stopped ? 0.0 : formula->EvaluateAtXY(x, 0);
        },
        a, b);
    return stopped ? UndefinedReal : BackedValue(estimate);
}

}  // namespace

void RegisterSubtreeEvaluation()
{
    SetSubtreeEvaluator(SubtreeEvaluator{&CompiledReal, &CompiledComplex, &CompiledInterval, &CompiledRealAndInterval,
                                         &CompiledIntegral});
}
