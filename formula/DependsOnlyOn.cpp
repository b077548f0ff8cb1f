/*
 * Decides whether every node of a subtree is constant, or is a variable the caller allows, with
 * Shape choosing which structural nodes also pass. The walk is pre-order, so accepted structure
 * such as a comma list, matrix or application still has all of its operands checked.
 * AllNodesConstant applies the same constancy test, with its exemptions chosen by a ConstantExtra
 * value.
 */
#include "formula/DependsOnlyOn.h"

#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeConstness.h"
#include "formula/TreeWalk.h"

namespace {

constexpr uint32_t kDependencyFlags = kAllowPartialOperator | kAllowBoundIndex | kAllowParameters;

// Plain accepts nothing beyond constants; the other shapes also let relations, lists or tuples
// stand.
enum class Shape { Plain, Conditions, Lists, Tuples };

bool IsStatementKind(int32_t kind)
{
    return IsBooleanKind(kind) || kind == KindComma || kind == KindMatrix || kind == KindEquation;
}

bool AcceptedByShape(const FormulaNode* node, Shape shape)
{
    switch (shape) {
    case Shape::Conditions:
        return IsBooleanKind(node->kind) || node->kind == KindEquation;
    case Shape::Lists:
        return node->kind == KindComma || IsBooleanKind(node->kind);
    case Shape::Tuples:
        return node->kind == KindMatrix || node->kind == KindApplication;
    default:
        return false;
    }
}

bool DependsOnlyOnCodes(const FormulaNode* tree, const DocState* doc, Shape shape, const uint32_t (&codes)[4])
{
    // Only Lists and Conditions let boolean nodes count as constants; Plain and Tuples keep the
    // base flags.
    uint32_t flags = kDependencyFlags | (shape == Shape::Lists || shape == Shape::Conditions ? uint32_t{kAllowBooleansToo} : 0u);
    for (PreorderWalk walk(const_cast<FormulaNode*>(tree)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        if (node->kind == KindVariable) {
            uint32_t code = node->payload.code;
            // An unused place holds kNoVariable, so it matches only a variable coded 32. A graph
            // variable not in the list, and not under a subscript, falls through and must pass
            // IsConstantNode.
            if (code == codes[0] || code == codes[1] || code == codes[2] || code == codes[3] ||
                !IsBuiltInVariable(code) || HasParentKind(node, KindSubscript))
                continue;
        }
        // Accepting a node does not stop the walk: with Shape::Tuples a matrix passes, but each of
        // its cells is still tested.
        if (!AcceptedByShape(node, shape) && !IsConstantNode(node, doc, flags, tree))
            return false;
    }
    return true;
}

}  // namespace

bool DependsOnlyOn(const FormulaNode* tree, const DocState* doc, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return DependsOnlyOnCodes(tree, doc, Shape::Plain, {a, b, c, d});
}

bool DependsOnlyOnWithConditions(const FormulaNode* tree, const DocState* doc, uint32_t a, uint32_t b, uint32_t c,
                                 uint32_t d)
{
    return DependsOnlyOnCodes(tree, doc, Shape::Conditions, {a, b, c, d});
}

bool DependsOnlyOnWithLists(const FormulaNode* tree, const DocState* doc, uint32_t a, uint32_t b, uint32_t c,
                            uint32_t d)
{
    return DependsOnlyOnCodes(tree, doc, Shape::Lists, {a, b, c, d});
}

bool TupleDependsOnlyOn(const FormulaNode* tree, const DocState* doc, uint32_t a, uint32_t b, uint32_t c)
{
    return DependsOnlyOnCodes(tree, doc, Shape::Tuples, {a, b, c, kNoVariable});
}

bool IsPlaneExpression(const FormulaNode* tree, const DocState* doc)
{
    return DependsOnlyOn(tree, doc, CodeX, CodeY, CodeR, CodeTheta);
}

bool IsPlaneExpressionWithLists(const FormulaNode* tree, const DocState* doc)
{
    return DependsOnlyOnWithLists(tree, doc, CodeX, CodeY, CodeR, CodeTheta);
}

bool AllNodesConstant(const FormulaNode* tree, const DocState* doc, uint32_t extra)
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(tree)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        bool variable = node->kind == KindVariable;
        // With kExtraNone no node is exempt, so every node, variables included, must be constant.
        if (extra == kExtraStatements && (variable || IsStatementKind(node->kind)))
            continue;
        if ((extra == kExtraVariables || extra == kExtraVariablesAndLists) && variable)
            continue;
        // Only kExtraVariablesAndLists exempts comma lists and logic; kExtraVariables leaves them
        // to the constancy test.
        if (extra == kExtraVariablesAndLists && (node->kind == KindComma || IsBooleanKind(node->kind)))
            continue;
        // Unlike DependsOnlyOn, booleans never get kAllowBooleansToo here; they pass only through
        // an exemption above.
        if (!IsConstantNode(node, doc, kDependencyFlags, tree))
            return false;
    }
    return true;
}
