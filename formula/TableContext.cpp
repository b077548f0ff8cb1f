/*
 * Decides whether a variable that names a table column is read row by row or sits inside a
 * construct that runs over the whole column. FirstColumnReadPointwise walks the subtree in
 * preorder. For each column-naming variable it climbs through IsInTableAggregateContext up to the
 * root's parent. That climb consults IsMinMaxOfTableData and IsInterpolateOfTable, and both look
 * at their argument list through ArgumentThroughParentheses.
 */
#include "formula/TableContext.h"

#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"

namespace {

bool NamesTableColumn(const FormulaNode* node, const DocState* doc)
{
    return node->kind == KindVariable && IsTableFunctionName(node->payload.code, doc);
}

const FormulaNode* FirstColumnReadPointwise(const FormulaNode* root, const DocState* doc, bool coordinatesToo)
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        // With coordinatesToo false, built-in variable names are skipped. The climb stops at the
        // root's parent, so the root itself still counts as context; a root that is a min over a
        // column is not pointwise.
        if (NamesTableColumn(node, doc) && (coordinatesToo || !IsBuiltInVariable(node->payload.code)) &&
            !IsInTableAggregateContext(doc, node, root->parent))
            return node;
    }
    return nullptr;
}

}  // namespace

const FormulaNode* ArgumentThroughParentheses(const FormulaNode* node)
{
    if (node->childCount == 0)
        return nullptr;
    const FormulaNode* argument = node->children[0];
    // Only one layer of parentheses is looked through. For ((a, b)), the inner parentheses node is
    // answered.
    if (argument->kind == KindParentheses && argument->childCount > 0)
        argument = argument->children[0];
    return argument;
}

bool UsesTableColumnPointwise(const FormulaNode* root, const DocState* doc)
{
    return FirstColumnReadPointwise(root, doc, true) != nullptr;
}

const FormulaNode* ColumnReadAsVariable(const FormulaNode* root, const DocState* doc)
{
    return FirstColumnReadPointwise(root, doc, false);
}

bool IsInTableAggregateContext(const DocState* doc, const FormulaNode* node, const FormulaNode* stop)
{
    // The stop node itself is never tested. A null stop climbs to the top of the tree.
    for (; node && node != stop; node = node->parent) {
        if (IsAggregateKind(node->kind) || node->kind == KindColumnElement || node->kind == KindSubscript ||
            IsMinMaxOfTableData(node, doc) || IsInterpolateOfTable(node, doc))
            return true;
    }
    return false;
}

bool IsInterpolateOfTable(const FormulaNode* node, const DocState* doc)
{
    if (node->kind != KindInterpolate)
        return false;
    const FormulaNode* list = ArgumentThroughParentheses(node);
    if (!list || list->kind != KindComma || list->childCount < 2 || !NamesTableColumn(list->children[0], doc))
        return false;
    // Worked cases: Interpolate(c, 5) qualifies for any column c. Interpolate(c, d, 5) qualifies
    // only when c is its table's flagged first column. Four items never qualify.
    return list->childCount == 2 ||
           (list->childCount == 3 && IsFlaggedFirstColumn(list->children[0]->payload.code, doc));
}

bool IsMinMaxOfTableData(const FormulaNode* node, const DocState* doc)
{
    if (node->kind != KindMin && node->kind != KindMax)
        return false;
    const FormulaNode* first = ArgumentThroughParentheses(node);
    // For min(c, 3) the first argument is c. For min(c), with no comma list, it is the whole
    // argument.
    if (first && first->kind == KindComma && first->childCount > 0)
        first = first->children[0];
    if (!first)
        return false;
    // A plain search, not the pointwise test: that test asks this one of
    // every min and max above a column, and nested calls would recurse.
    for (PreorderWalk walk(const_cast<FormulaNode*>(first)); walk.Node(); walk.Next()) {
        if (NamesTableColumn(walk.Node(), doc))
            return true;
    }
    return false;
}
