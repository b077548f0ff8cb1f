#include "formula/DerivativePasses.h"

#include "CoreUtilities/SpareArray.h"
#include "formula/ChildSlots.h"
#include "formula/CopyTree.h"
#include "formula/Derivative.h"
#include "formula/EquationFormPredicates.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/Simplifier.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeSplice.h"
#include "formula/TreeWalk.h"
#include "numerics/UndefinedValues.h"

namespace {

bool IsDerivativeOperator(const FormulaNode* node)
{
    return node->kind == KindOpTotal || node->kind == KindOpPartial;
}

// An application of a derivative operator: the operator and the expression.
bool IsDerivativeApplication(const FormulaNode* node)
{
    return node->kind == KindApplication && node->childCount == 2 && IsDerivativeOperator(node->children[0]) &&
        node->children[0]->childCount > 0;
}

bool IsDerivativeNode(const FormulaNode* node)
{
    return (node->kind == KindPartialDerivative || node->kind == KindTotalDerivative) && node->childCount == 2;
}

// The order an operator asks for: its order folded to a whole number from 0
// to the limit; -1 for any other order.
int WholeOrder(const FormulaNode* order)
{
    FormulaNode* folded = CopyTree(order);
    SimplifyTree(folded);
    double n = IsWholeNumberNode(folded) ? NumberValue(folded) : -1;
    FreeTree(folded);
    return n >= 0 && n <= kMaxDerivativeOrder ? static_cast<int>(n) : -1;
}

// The application becomes its expression inside n derivative nodes. One
// with an empty slot stays as it is: what is not typed yet has no
// derivative, not even 0.
void ToDerivativeNodes(FormulaNode* application)
{
    if (HasPlaceholder(application))
        return;
    FormulaNode* op = application->children[0];
    int n = op->childCount == 1 ? 1 : WholeOrder(op->children[1]);
    if (n < 0)
        return;
    int32_t kind = op->kind == KindOpTotal ? KindTotalDerivative : KindPartialDerivative;
    const FormulaNode* variable = op->children[0];
    FormulaNode* expression = Unlink(application->children[1]);
    for (int k = 0; k < n; ++k)
        expression = MakeBinaryNode(kind, expression, CopyTree(variable));
    ReplaceNode(expression, application);
}

bool AnyNode(const FormulaNode* root, bool (*test)(const FormulaNode*))
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        if (test(walk.Node()))
            return true;
    }
    return false;
}

}  // namespace

void ApplicationsToDerivativeNodes(FormulaNode* root)
{
    for (PostorderWalk walk(root); walk.Node(); walk.Next()) {
        if (IsDerivativeApplication(walk.Node()))
            ToDerivativeNodes(walk.Node());
    }
}

void EvaluateDerivativeNodes(FormulaNode* root, const DocState* doc)
{
    for (PostorderWalk walk(root); walk.Node(); walk.Next()) {
        FormulaNode* node = walk.Node();
        if (!IsDerivativeNode(node))
            continue;
        Differentiate(node->children[0], node->kind, node->children[1], doc);
        CollapseToFirstChild(node);
    }
}

void DerivativeNodesToApplications(FormulaNode* root)
{
    for (PostorderWalk walk(root); walk.Node(); walk.Next()) {
        FormulaNode* node = walk.Node();
        if (!IsDerivativeNode(node))
            continue;
        int32_t op = node->kind == KindTotalDerivative ? KindOpTotal : KindOpPartial;
        FormulaNode* variable = Unlink(node->children[1]);
        FormulaNode* expression = Unlink(node->children[0]);
        ReplaceNode(MakeBinaryNode(KindApplication, MakeUnaryNode(op, variable), expression), node);
    }
}

void EvaluateDerivatives(FormulaNode* root, const DocState* doc)
{
    StripParentheses(root);
    // Most trees hold no derivative: one look finds that, where each of the
    // three passes walks the whole tree, four times for every statement a
    // document's analysis prepares.
    if (!AnyNode(root, [](const FormulaNode* node) { return IsDerivativeApplication(node) || IsDerivativeNode(node); }))
        return;
    ApplicationsToDerivativeNodes(root);
    EvaluateDerivativeNodes(root, doc);
    DerivativeNodesToApplications(root);
}

bool HasDerivativeApplication(const FormulaNode* root)
{
    return AnyNode(root, IsDerivativeApplication);
}

void DropNoDerivativePieces(FormulaNode* root)
{
    SpareArray<FormulaNode*> found;
    for (PreorderWalk walk(root); walk.Node(); walk.Next()) {
        if (walk.Node()->kind == KindNoDerivative && found.Push(walk.Node()))
            return;
    }
    for (int32_t k = found.count - 1; k >= 0; --k) {
        FormulaNode* node = found[k];
        FormulaNode* branch = node->parent;
        uint32_t at = 0;
        while (branch && at < branch->childCount && branch->children[at] != node)
            ++at;
        if (!(branch && branch->kind == KindBranch && branch->childCount > 1 && DeleteOperand(branch, at)))
            BecomeNumber(node, UndefinedReal);
    }
}
