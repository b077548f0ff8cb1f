#include "document/BallTree.h"

#include "document/DocState.h"
#include "document/ParameterValues.h"
#include "document/TableCellText.h"
#include "evaluation/ParameterValue.h"
#include "evaluation/UserFunction.h"
#include "formula/BallValue.h"
#include "formula/CopyTree.h"
#include "formula/DerivativePasses.h"
#include "formula/DocumentQueries.h"
#include "formula/EditorState.h"
#include "formula/FoldedConstants.h"
#include "formula/FormulaNode.h"
#include "formula/FunctionDefinitions.h"
#include "formula/NodeKindTable.h"
#include "formula/Substitution.h"
#include "formula/SubtreeValue.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"

namespace {

// Definitions nested deeper than this are taken to refer to themselves.
constexpr int32_t kDeepestDefinition = 24;

bool Expand(FormulaNode* tree, DocState* doc, int32_t depth);

// The copy made ready, or null.
FormulaNode* ReadyCopy(const FormulaNode* value, DocState* doc, int32_t depth)
{
    if (depth > kDeepestDefinition)
        return nullptr;
    FormulaNode* copy = CopyTree(value);
    if (!copy)
        return nullptr;
    if (!Expand(copy, doc, depth)) {
        FreeTree(copy);
        return nullptr;
    }
    return copy;
}

const DefinedParameter* ParameterLineOf(uint32_t key, const DocState* doc)
{
    for (const DefinedParameter& entry : doc->ParameterLines) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

// What stands for the variable: the parameter line's right side or the
// slider's value; null when nothing defines it here (or memory failed, which
// *failed says).
FormulaNode* DefinitionOf(const FormulaNode* variable, DocState* doc, int32_t depth, bool* failed)
{
    const DefinedParameter* entry = ParameterLineOf(variable->payload.code, doc);
    if (!entry || entry->line < 0 || entry->line >= doc->Lines.count)
        return nullptr;
    const DocLine& line = doc->Lines[entry->line];
    if (entry->slider) {
        if (!line.slider)
            return nullptr;
        FormulaNode* number = MakeNumberNode(line.sliderValue);
        *failed = number == nullptr;
        return number;
    }
    const FormulaNode* root = line.formula ? line.formula->root : nullptr;
    if (!root || root->kind != KindEquation || root->childCount != 2)
        return nullptr;
    FormulaNode* copy = ReadyCopy(root->children[1], doc, depth + 1);
    *failed = copy == nullptr;
    return copy;
}

const FormulaNode* Item(const FormulaNode* list, uint32_t i)
{
    return list->kind == KindComma ? list->children[i] : list;
}

uint32_t ItemCount(const FormulaNode* list)
{
    return list->kind == KindComma ? list->childCount : 1;
}

// The body of the user function called, its parameters replaced by the
// arguments; null when the call names none (or memory failed: *failed).
FormulaNode* CallOf(const FormulaNode* call, DocState* doc, int32_t depth, bool* failed)
{
    if (call->childCount != 2)
        return nullptr;
    const int32_t index = DocFindUserFunction(doc, call->children[0]);
    const UserFunction* function = index < 0 ? nullptr : DocUserFunction(doc, index);
    const FormulaNode* definition = function ? function->definition : nullptr;
    if (!definition || definition->kind != KindEquation || definition->childCount != 2 ||
        definition->children[0]->childCount != 2)
        return nullptr;
    *failed = true;
    const FormulaNode* parameters = definition->children[0]->children[1];
    const FormulaNode* arguments = call->children[1];
    while (arguments->kind == KindParentheses && arguments->childCount == 1)
        arguments = arguments->children[0];
    const uint32_t count = ItemCount(parameters);
    if (ItemCount(arguments) != count)
        return nullptr;
    // A compiled body has its parameters numbered by position.
    const bool numbered = function->compiled && function->program;
    FormulaNode* body = CopyTree(definition->children[1]);
    if (!body)
        return nullptr;
    bool ok = true;
    for (PreorderWalk walk(body); walk.Node() && ok;) {
        FormulaNode* node = walk.Node();
        if (node->kind != KindBoundVariable) {
            walk.Next();
            continue;
        }
        int32_t position = -1;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t code = numbered ? i : Item(parameters, i)->payload.code;
            if (node->payload.code == code)
                position = static_cast<int32_t>(i);
        }
        if (position < 0) {
            walk.Next();
            continue;
        }
        FormulaNode* argument = CopyTree(Item(arguments, static_cast<uint32_t>(position)));
        ok = argument != nullptr && ReplaceBracketed(argument, node);
        walk.SkipSubtree();
    }
    if (!ok || !Expand(body, doc, depth + 1)) {
        FreeTree(body);
        return nullptr;
    }
    *failed = false;
    return body;
}

// The subtree a folded number stood for, made ready; null for any other
// number (or when memory failed: *failed).
FormulaNode* ReadyFoldedSource(const FormulaNode* number, DocState* doc, int32_t depth, bool* failed)
{
    FormulaNode* source = FoldedSourceCopy(number);
    if (source && !Expand(source, doc, depth + 1)) {
        FreeTree(source);
        *failed = true;
        return nullptr;
    }
    return source;
}

// An aggregate over a table's rows or a column at a row written out, made
// ready; null for any other node, and, with *failed, where it cannot be
// written.
FormulaNode* ReadyTableRows(const FormulaNode* node, DocState* doc, int32_t depth, bool* failed)
{
    FormulaNode* rows = TableRowsWrittenOut(node, doc, failed);
    if (rows && !Expand(rows, doc, depth + 1)) {
        FreeTree(rows);
        *failed = true;
        return nullptr;
    }
    return rows;
}

bool Expand(FormulaNode* tree, DocState* doc, int32_t depth)
{
    if (depth > kDeepestDefinition)
        return false;
    return ReplaceEachBracketed(tree, [doc, depth](FormulaNode* node, bool* failed) -> FormulaNode* {
        // A constant folded for plotting is proven from what was typed.
        if (node->kind == KindNumber)
            return ReadyFoldedSource(node, doc, depth, failed);
        if (node->kind == KindVariable && !IsSummationIndex(node) && !IsOperandOf(node, KindApplication, 0))
            return DefinitionOf(node, doc, depth, failed);
        if (node->kind == KindApplication)
            return CallOf(node, doc, depth, failed);
        return ReadyTableRows(node, doc, depth, failed);
    });
}

}  // namespace

FormulaNode* BallReadyCopy(const FormulaNode* value, DocState* doc)
{
    FormulaNode* ready = value && doc ? ReadyCopy(value, doc, 0) : nullptr;
    // The module takes no derivative: d/dx is carried out here as the
    // analysis carries it out, exactly (an integral's by its bounds), and
    // the point it is taken at put in.
    if (ready && HasDerivativeApplication(ready)) {
        EvaluateDerivatives(ready, doc);
        ExpandSubstitutions(ready);
    }
    return ready;
}

ProvenNumber ProveDocumentValue(const FormulaNode* value, DocState* doc, int32_t digits, bool complex)
{
    FormulaNode* ready = BallReadyCopy(value, doc);
    if (!ready)
        return ProvenNumber{};
    SubstituteParameters(ready, doc);
    if (digits == kDocumentDigits)
        digits = doc->LockedSignificantDigits();
    ProvenNumber proven = ProveTreeValue(ready, digits, complex);
    FreeTree(ready);
    return proven;
}
