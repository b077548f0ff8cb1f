// The passes that carry out the derivative operators of a tree.
#pragma once

struct DocState;
struct FormulaNode;

// The most derivatives one operator with an order takes.
constexpr int kMaxDerivativeOrder = 100;

// Parentheses out, applications to derivative nodes, the derivatives taken,
// what has no rule back to applications. The document's parameters and
// slider are constants (see Differentiate).
void EvaluateDerivatives(FormulaNode* root, const DocState* doc = nullptr);

// Each application of a derivative operator becomes internal derivative
// nodes around its expression: one for a first derivative; n, one inside the
// other, for an order that folds to a whole number n (order 0 leaves the
// expression). An order that is not such a number leaves the application as
// it is.
void ApplicationsToDerivativeNodes(FormulaNode* root);
// Each internal derivative node becomes the derivative of its expression.
void EvaluateDerivativeNodes(FormulaNode* root, const DocState* doc = nullptr);
// Each internal derivative node left becomes the application of the operator
// to its expression.
void DerivativeNodesToApplications(FormulaNode* root);

// Some application of the tree has a derivative operator, of any order.
bool HasDerivativeApplication(const FormulaNode* root);

// For showing a derivative: the piece that stands where it has no value (a
// kink or a jump) leaves its branch, so that the pieces left say where the
// derivative is what; elsewhere it becomes the undefined number.
void DropNoDerivativePieces(FormulaNode* root);
