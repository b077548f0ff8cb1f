/*
 * Answers questions about a subtree and about a node's place under its parent. The subtree
 * questions all go through FindNode, a pre-order walk that stops at the first node passing a test.
 * CountNodes gives it a test that never passes, so the walk visits every node. The placement
 * questions read only the node's parent and, for a fraction under a minus, the minus's parent.
 */
#include "formula/TreeQuery.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"

namespace {

// The first node of the subtree that passes the test, or null. The walks do
// not change the tree.
template <typename Test>
const FormulaNode* FindNode(const FormulaNode* root, Test test)
{
    // The cast only satisfies PreorderWalk's signature; the tests take const nodes and write
    // nothing through them.
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        if (test(walk.Node()))
            return walk.Node();
    }
    return nullptr;
}

}  // namespace

uint32_t CountNodes(const FormulaNode* root)
{
    uint32_t count = 0;
    // The test never passes, so FindNode visits all nodes and answers null; the count is all that
    // matters.
    FindNode(root, [&](const FormulaNode*) {
        ++count;
        return false;
    });
    return count;
}

bool ContainsSymbol(const FormulaNode* root, uint32_t code)
{
    return FindNode(root, [code](const FormulaNode* node) { return IsVariable(node, code); });
}

bool ContainsMatrix(const FormulaNode* root)
{
    return FindNode(root, [](const FormulaNode* node) { return node->kind == KindMatrix; });
}

bool ContainsKind(const FormulaNode* root, int32_t kind)
{
    return FindNode(root, [kind](const FormulaNode* node) { return node->kind == kind; });
}

bool IsOperandOf(const FormulaNode* node, int32_t parentKind, uint32_t position)
{
    const FormulaNode* parent = node->parent;
    return parent && parent->kind == parentKind && position < parent->childCount && parent->children[position] == node;
}

bool IsFractionExponent(const FormulaNode* node)
{
    if (node->kind != KindFraction)
        return false;
    // For 2^(-1/2) the fraction's parent is the minus, and it is the minus that sits in the
    // power's exponent slot.
    const FormulaNode* exponent = HasParentKind(node, KindMinus) ? node->parent : node;
    // The base is read only after IsOperandOf has confirmed that the parent exists and is a power.
    return IsOperandOf(exponent, KindPower, 1) && !IsVariable(exponent->parent->children[0], 'e');
}

bool IsBindingEquation(const FormulaNode* node)
{
    if (!node || node->kind != KindEquation || !node->parent)
        return false;
    const FormulaNode* parent = node->parent;
    switch (parent->kind) {
    case KindSigma:
    case KindCapitalPi:
        return parent->childCount > 1 && parent->children[1] == node;
    case KindSubstitution:
        return parent->children[0] != node;
    default:
        return false;
    }
}

bool IsSubscriptBase(const FormulaNode* node)
{
    return IsOperandOf(node, KindSubscript, 0);
}

bool IsFOfXProduct(const FormulaNode* node)
{
    if (node->kind != KindProduct || node->childCount != 2)
        return false;
    const FormulaNode* argument = node->children[1];
    return IsVariable(node->children[0], 'f') && argument->kind == KindParentheses && argument->childCount == 1 &&
           IsVariable(argument->children[0], 'x');
}
