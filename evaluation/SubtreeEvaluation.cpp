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

#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/quadrature/tanh_sinh.hpp>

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

// The error an adaptive estimate may keep to count as exact at double
// precision, relative to the integral of |f|.
constexpr double kQuadratureTolerance = 1e-10;
constexpr double kAcceptedError = 1e-11;
// Depth of the Gauss-Kronrod halvings: at most 1024 pieces of 61 points.
constexpr unsigned kMaxHalvings = 10;

// The integrand is compiled once as a function of x: the variable becomes x
// in a copy (refused when x occurs there already), then tanh-sinh, which
// also takes ends where the integrand has a singularity or an infinite
// range; Gauss-Kronrod where tanh-sinh gives up.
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
    auto f = [&](double x) {
        if (ShouldAbortComputation())
            stopped = true;
        return stopped ? 0.0 : formula->EvaluateAtXY(x, 0);
    };
    double result = UndefinedReal;
    double error = INFINITY;
    double l1 = 0;
    try {
        boost::math::quadrature::tanh_sinh<double> integrator;
        result = integrator.integrate(f, a, b, kQuadratureTolerance, &error, &l1);
    } catch (...) {
        result = UndefinedReal;
    }
    if (!(std::isfinite(result) && error <= kAcceptedError * l1) && std::isfinite(a) && std::isfinite(b)) {
        try {
            result = boost::math::quadrature::gauss_kronrod<double, 31>::integrate(
                f, a, b, kMaxHalvings, kQuadratureTolerance, &error, &l1);
        } catch (...) {
            result = UndefinedReal;
        }
    }
    if (stopped || !std::isfinite(result) || !(error <= kAcceptedError * l1))
        return UndefinedReal;
    return result;
}

}  // namespace

void RegisterSubtreeEvaluation()
{
    SetSubtreeEvaluator(SubtreeEvaluator{&CompiledReal, &CompiledComplex, &CompiledInterval, &CompiledIntegral});
}
