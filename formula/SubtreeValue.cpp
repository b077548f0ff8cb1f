/*
 * Forwards subtree evaluation and proving to function pointers that a higher layer installs
 * through SetSubtreeEvaluator and SetSubtreeProver. While a pointer is unset, each call returns
 * the undefined value of its result type. Plain numbers and negated numbers get a real value here
 * without any evaluator, so those work from start-up. Small tree helpers sit alongside: which
 * nodes keep their form, whether a tree holds an interval, and building a complex number as a
 * tree.
 */
#include "formula/SubtreeValue.h"

#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/Simplifier.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeQuery.h"
#include "formula/TreeWalk.h"
#include "platform/NumberText.h"

#include <string>

namespace {


// Every pointer starts null through the struct's default initializers. SetSubtreeEvaluator copies
// the whole struct, so a pointer left null in the argument goes back to answering undefined.
SubtreeEvaluator Evaluator;
SubtreeProver Prover = nullptr;

}  // namespace

void SetSubtreeEvaluator(const SubtreeEvaluator& evaluator)
{
    Evaluator = evaluator;
}

void SetSubtreeProver(SubtreeProver prover)
{
    Prover = prover;
}

ProvenNumber ProveSubtreeValue(const FormulaNode* node, DocState* doc, int32_t digits, bool complex)
{
    return Prover ? Prover(node, doc, digits, complex) : ProvenNumber{};
}

double ProvenPartDouble(const ProvenPart& part)
{
    if (part.kind != ProvenKind::Digits)
        return 0;
    // The digits and exponent are joined into one decimal text and parsed in a single step. For
    // example, mantissa "1.5" with exponent 3 gives "1.5e3", which parses to 1500.
    const std::string text = std::string(part.mantissa) + "e" + std::to_string(part.exponent);
    return ParseNarrowDouble(text.c_str());
}

double EvaluateSubtreeReal(const FormulaNode* node, DocState* doc)
{
    if (IsNumberNode(node))
        return NumberValue(node);
    // A unary minus over a number is folded here as well, so -2 gives -2 without the installed
    // evaluator.
    if (node->kind == KindMinus && node->childCount == 1 && IsNumberNode(node->children[0]))
        return -NumberValue(node->children[0]);
    return Evaluator.real ? Evaluator.real(node, doc) : UndefinedReal;
}

ComplexValue EvaluateSubtreeComplex(const FormulaNode* node, DocState* doc)
{
    return Evaluator.complex ? Evaluator.complex(node, doc) : UndefinedComplex;
}

Interval EvaluateSubtreeInterval(const FormulaNode* node, DocState* doc)
{
    return Evaluator.interval ? Evaluator.interval(node, doc) : UndefinedInterval;
}

RealAndInterval EvaluateSubtreeRealAndInterval(const FormulaNode* node, DocState* doc)
{
    // Without the combined evaluator, the real part still comes from EvaluateSubtreeReal, which
    // covers numbers and negated numbers. The interval stays undefined.
    return Evaluator.realAndInterval ? Evaluator.realAndInterval(node, doc)
                                     : RealAndInterval{EvaluateSubtreeReal(node, doc), UndefinedInterval};
}

ComplexAndEnclosure EvaluateSubtreeComplexAndEnclosure(const FormulaNode* node, DocState* doc)
{
    return Evaluator.complexAndEnclosure ? Evaluator.complexAndEnclosure(node, doc)
                                         : ComplexAndEnclosure{UndefinedComplex, UndefinedComplexInterval};
}

IntegralValue IntegrateSubtreeReal(const FormulaNode* integrand, uint32_t variable, double a, double b, DocState* doc)
{
    return Evaluator.integral ? Evaluator.integral(integrand, variable, a, b, doc)
                              : IntegralValue{UndefinedReal, UndefinedReal};
}

bool KeepsItsForm(const FormulaNode* node)
{
    // An equation directly under a sum or product operator is that operator's index equation, and
    // it is never replaced by a value.
    if (node->kind == KindEquation && node->parent && IsSumOrProductOperatorKind(node->parent->kind))
        return true;
    // A fraction exponent is evaluated as an exact rational power (the real
    // odd roots of negative bases), which a decimal exponent is not.
    bool rationalExponent = IsFractionExponent(node) ||
        (node->kind == KindMinus && node->childCount == 1 && IsFractionExponent(node->children[0]));
    // Operand 0 of a power that is the variable e, and operand 0 of an application (the function's
    // name), both keep their form.
    return rationalExponent || (IsVariable(node, CodeE) && IsOperandOf(node, KindPower, 0)) ||
        IsOperandOf(node, KindApplication, 0);
}

bool ContainsIntervalNode(const FormulaNode* root)
{
    // The walk type takes a non-const node. This loop only reads the nodes.
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        if (walk.Node()->kind == KindInterval)
            return true;
    }
    return false;
}

FormulaNode* MakeComplexNumberNode(double re, double im)
{
    // Worked cases: (3, 0) gives 3, (0, 2) gives 2·i, and (3, -2) gives 3 + (-2)·i. The sign stays
    // inside the number node.
    if (im == 0)
        return MakeNumberNode(re);
    FormulaNode* imaginary = MakeProduct(MakeNumberNode(im), MakeVariableNode(CodeI));
    return re == 0 ? imaginary : MakeSum(MakeNumberNode(re), imaginary);
}
