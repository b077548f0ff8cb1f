// The numeric value of a subtree: a copy of it is compiled into a temporary
// formula and evaluated once on the calling thread's frame. Calculate, the
// matrix lowering, constant folding, linear forms and the document's line
// values all ask it.
#pragma once

#include "numerics/ComplexInterval.h"
#include "numerics/ComplexValue.h"
#include "numerics/Interval.h"
#include "numerics/ProvenNumber.h"

#include <cstdint>

struct DocState;
struct FormulaNode;

// The real value, at u = 0 and the slider's current value; NaN when
// undefined.
double EvaluateSubtreeReal(const FormulaNode* node, DocState* doc);
// The value in complex arithmetic.
ComplexValue EvaluateSubtreeComplex(const FormulaNode* node, DocState* doc);
// The value in interval arithmetic over the box x = y = 0; the two ends in
// the order the interval arithmetic gives them.
Interval EvaluateSubtreeInterval(const FormulaNode* node, DocState* doc);
// Both of the above from one compile of the subtree.
struct RealAndInterval {
    double real;
    Interval interval;
};
RealAndInterval EvaluateSubtreeRealAndInterval(const FormulaNode* node, DocState* doc);
// The complex value and its enclosure in complex-interval arithmetic, from
// one compile.
struct ComplexAndEnclosure {
    ComplexValue value;
    ComplexInterval enclosure;
};
ComplexAndEnclosure EvaluateSubtreeComplexAndEnclosure(const FormulaNode* node, DocState* doc);

// A definite integral's value and how far off it may be, as far as the
// quadrature can tell.
struct IntegralValue {
    double value;
    double error;
};
// The integral of the integrand over its variable (a variable code) from a
// to b by adaptive quadrature; a NaN value when its error backs no digit,
// the integrand is complex, or it uses x besides.
IntegralValue IntegrateSubtreeReal(const FormulaNode* integrand, uint32_t variable, double a, double b, DocState* doc);

// The compiling evaluation of a subtree, which the evaluation layer above
// gives at start-up; until then every subtree that is no number is
// undefined.
struct SubtreeEvaluator {
    double (*real)(const FormulaNode* node, DocState* doc) = nullptr;
    ComplexValue (*complex)(const FormulaNode* node, DocState* doc) = nullptr;
    Interval (*interval)(const FormulaNode* node, DocState* doc) = nullptr;
    RealAndInterval (*realAndInterval)(const FormulaNode* node, DocState* doc) = nullptr;
    ComplexAndEnclosure (*complexAndEnclosure)(const FormulaNode* node, DocState* doc) = nullptr;
    IntegralValue (*integral)(const FormulaNode* integrand, uint32_t variable, double a, double b,
                              DocState* doc) = nullptr;
};
void SetSubtreeEvaluator(const SubtreeEvaluator& evaluator);

// The subtree's value proven in ball arithmetic with what the document
// defines put in, at digits significant digits (kDocumentDigits: the
// document's Precision); Unsupported until the document layer gives its
// prover at start-up.
constexpr int32_t kDocumentDigits = -1;
using SubtreeProver = ProvenNumber (*)(const FormulaNode* node, DocState* doc, int32_t digits, bool complex);
ProvenNumber ProveSubtreeValue(const FormulaNode* node, DocState* doc, int32_t digits, bool complex);
void SetSubtreeProver(SubtreeProver prover);
// The double nearest a proven part's digits; 0 for a part without digits.
double ProvenPartDouble(const ProvenPart& part);

// Parts that may have a value but keep their form where a value replaces
// subtrees: the index equation of a summation or product, e as the base of
// a power (so that e^x stays e^x), a fraction exponent (so that a root
// stays exact) and the name of a function applied, which alone is no value.
bool KeepsItsForm(const FormulaNode* node);

// Some node of the subtree is an interval.
bool ContainsIntervalNode(const FormulaNode* root);

// re, im*i or re + im*i as a new tree; the number re when im is 0.
FormulaNode* MakeComplexNumberNode(double re, double im);
