/*
 * Matches a pattern tree against a subject and rewrites the subject into a rule's right side, with
 * the match's bindings kept in SubstitutionTable between the two steps. MatchPattern walks the
 * pattern and the subject in step: it records the subtree under each bound variable through Bind
 * and compares every other node with SameNode. InstantiateRule then copies the right side, renames
 * any binder index that a binding would capture, and puts copies of the bindings where the bound
 * variables stand.
 */
#include "formula/RewriteRules.h"

#include "CoreUtilities/WideString.h"
#include "formula/Binders.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/Simplifier.h"
#include "formula/SimplifierSwitches.h"
#include "formula/SymbolRename.h"
#include "formula/TreeEquality.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"

GrowArray<SubstitutionBinding> SubstitutionTable;

namespace {

// One node of the subject against one node of the pattern, operands aside.
bool SameNode(const FormulaNode* subject, const FormulaNode* pattern)
{
    // Kind and operand count must agree before anything else, which keeps MatchPattern's two walks
    // aligned because the operands of each pattern node pair off with the subject's.
    if (subject->kind != pattern->kind || subject->childCount != pattern->childCount)
        return false;
    switch (subject->kind) {
    case KindNumber:
        return NumberValue(subject) == NumberValue(pattern);
    case KindText:
        return WideEqual(subject->Text(), pattern->Text());
    case KindVariable:
        // A variable that is a subscript's base in the subject matches only a pattern variable
        // that is one too, while the reverse is allowed.
        return subject->payload.code == pattern->payload.code &&
            (!IsSubscriptBase(subject) || IsSubscriptBase(pattern));
    case KindMatrix:
    case KindSubscript:
        return subject->payload.pair.low == pattern->payload.pair.low &&
            subject->payload.pair.high == pattern->payload.pair.high;
    // Operators and other kinds match on kind and operand count alone, and the walk compares their
    // operands when it reaches them.
    default:
        return true;
    }
}

bool Bind(uint32_t key, const FormulaNode* subject)
{
    // A key already bound in this match must meet an equal subtree, so f(x, x) matches f(2, 2) but
    // not f(2, 3).
    if (const FormulaNode* bound = LookupBinding(key))
        return TreesEqual(subject, bound);
    FormulaNode* copy = CopyTree(subject);
    // A nonzero result of Push counts as failure, so the copy is freed and the match fails.
    if (SubstitutionTable.Push({key, copy}) == 0)
        return true;
    FreeTree(copy);
    return false;
}

bool SomeBindingHolds(uint32_t code)
{
    for (int32_t i = 0; i < SubstitutionTable.count; ++i) {
        if (ContainsSymbol(SubstitutionTable[i].subtree, code))
            return true;
    }
    return false;
}

// A summation, product or integral of the right side over a name that a
// bound subtree holds would capture that name where the subtree goes into
// its scope (f(x) = the sum of k x over k, applied to k): its index takes a
// nameless internal code first.
void RenameCapturingIndices(FormulaNode* rightSide)
{
    // Deeper than every internal index of the bound subtrees too.
    uint32_t depth = 0;
    // Each binding's free internal code is sought from the depth reached so far, so the final
    // depth lies past the internal indices of every bound subtree. When no code is found, nothing
    // is renamed.
    for (int32_t i = 0; i < SubstitutionTable.count; ++i) {
        uint32_t code = FreeInternalIndexCode(SubstitutionTable[i].subtree, depth);
        if (!code)
            return;
        depth = code - InternalIndexCode(0);
    }
    for (PreorderWalk walk(rightSide); walk.Node(); walk.Next()) {
        FormulaNode* binder = walk.Node();
        FormulaNode* index = const_cast<FormulaNode*>(BinderVariable(binder));
        if (!index || index->kind != KindVariable || !SomeBindingHolds(index->payload.code))
            continue;
        uint32_t fresh = FreeInternalIndexCode(rightSide, depth);
        if (!fresh)
            return;
        // The scope is renamed before the index node, because the old code is read from the index
        // and would be lost once the index is overwritten.
        RenameSymbol(const_cast<FormulaNode*>(BinderScope(binder)), index->payload.code, fresh);
        index->payload.code = fresh;
    }
}

}  // namespace

bool MatchPattern(const FormulaNode* subject, const FormulaNode* pattern)
{
    // The subject is walked in step with the pattern; below a bound
    // variable its subtree is passed over whole.
    PreorderWalk walk(const_cast<FormulaNode*>(pattern), const_cast<FormulaNode*>(subject));
    // The pattern drives the walk, and Shadow is the subject node at the same place.
    while (const FormulaNode* node = walk.Node()) {
        if (node->kind == KindBoundVariable) {
            if (!Bind(node->payload.code, walk.Shadow()))
                return false;
            walk.SkipSubtree();
            continue;
        }
        if (!SameNode(walk.Shadow(), node))
            return false;
        walk.Next();
    }
    return true;
}

const FormulaNode* LookupBinding(uint32_t key)
{
    for (int32_t i = 0; i < SubstitutionTable.count; ++i) {
        if (SubstitutionTable[i].key == key)
            return SubstitutionTable[i].subtree;
    }
    return nullptr;
}

thread_local unsigned char SimplifyRuleInstances = 1;

void InstantiateRule(FormulaNode* subject, const FormulaNode* rightSide)
{
    FormulaNode* copy = CopyTree(rightSide);
    RenameCapturingIndices(copy);
    PreorderWalk walk(copy);
    while (FormulaNode* node = walk.Node()) {
        // A bound variable that has no binding stays in the copy as written.
        const FormulaNode* bound = node->kind == KindBoundVariable ? LookupBinding(node->payload.code) : nullptr;
        if (!bound) {
            walk.Next();
            continue;
        }
        ReplaceNode(CopyTree(bound), node);
        walk.SkipSubtree();
    }
    ReplaceNode(copy, subject);
    // When no bound variable matched anything, as with a rule without parameters, the instance is
    // left unsimplified.
    if (SubstitutionTable.count == 0 || !SimplifyRuleInstances)
        return;
    {
        // Powers are not distributed while the instance is simplified. The braces end this setting
        // before CleanUpSigns runs.
        SwitchSetting keepPowers(DistributePowersFlag, 0);
        SimplifyTree(subject);
    }
    CleanUpSigns(subject);
}

bool MatchAndRewrite(FormulaNode* subject, const FormulaNode* leftSide, const FormulaNode* rightSide)
{
    // Without this, the bindings of an earlier match, failed ones included, would constrain this
    // one through Bind.
    FreeSubstitutionTable();
    if (!MatchPattern(subject, leftSide))
        return false;
    InstantiateRule(subject, rightSide);
    return true;
}

bool ApplyEquationAsRule(FormulaNode* subject, const FormulaNode* equation)
{
    if (equation->kind != KindEquation || equation->childCount < 2)
        return false;
    const FormulaNode* rightSide = equation->children[equation->childCount - 1];
    // Each left side starts with an emptied table. A side that fails leaves the subject unchanged,
    // because matching only reads it.
    for (uint32_t i = 0; i + 1 < equation->childCount; ++i) {
        if (MatchAndRewrite(subject, equation->children[i], rightSide))
            return true;
    }
    return false;
}

void FreeSubstitutionTable()
{
    for (int32_t i = 0; i < SubstitutionTable.count; ++i)
        FreeTree(SubstitutionTable[i].subtree);
    SubstitutionTable.Clear();
}

FormulaNode* MakeBoundVariableNode(uint32_t key)
{
    FormulaNode* node = MakeNode(KindBoundVariable, 0);
    if (node)
        node->payload.code = key;
    return node;
}
