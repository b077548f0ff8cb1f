// The simplifier's rule for sums: flatten, fold numbers and fractions of
// numbers into one last term, then merge like terms. The other terms keep
// their order; sums are never sorted.
#include "formula/FoldedNumber.h"
#include "formula/FormulaNode.h"
#include "formula/LikeTerms.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/SimplifierArithmetic.h"
#include "formula/SimplifierRules.h"
#include "formula/SimplifierSwitches.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeSplice.h"

#include <cmath>
#include <cstring>

namespace {

// Term i moves to the end; the terms after it shift one place left.
void MoveToEnd(FormulaNode* node, uint32_t i)
{
    FormulaNode* term = node->children[i];
    uint32_t last = node->childCount - 1u;
    std::memmove(node->children + i, node->children + i + 1, (last - i) * sizeof(FormulaNode*));
    node->children[last] = term;
}

enum class Fold : uint8_t { Done, Stopped, Kept };

// Folds the fraction of numbers a/b at i into the last term when that is a
// number or a fraction of numbers; else moves it to the end. Stopped when a
// zero common divisor stops the rule; Kept, the terms unchanged, when no
// number holds the exact result.
Fold FoldNumericFraction(FormulaNode* node, uint32_t i)
{
    uint32_t last = node->childCount - 1u;
    FormulaNode* term = node->children[i];
    FormulaNode* end = node->children[last];
    const FoldedNumber a = FoldedOf(term->children[0]);
    const FoldedNumber b = FoldedOf(term->children[1]);
    if (IsNumberNode(end)) {
        if (!SetFoldedNumber(term->children[0], a + b * FoldedOf(end)))
            return Fold::Kept;
        DeleteOperand(node, last);
    } else if (IsNumericFraction(end)) {
        const FoldedNumber d = FoldedOf(end->children[1]);
        // Whole denominators share their common divisor once; a decimal
        // typed longer than its double is no whole double to divide.
        const double g = b.small && d.small ? GcdOfIntegers(std::fabs(b.value), std::fabs(d.value)) : 1;
        if (g == 0)
            return Fold::Stopped;
        const FoldedNumber bg = g == 1 ? b : FoldedOf(static_cast<int32_t>(b.value / g));
        const FoldedNumber dg = g == 1 ? d : FoldedOf(static_cast<int32_t>(d.value / g));
        const FoldedNumber numerator = FoldedOf(end->children[0]) * bg + a * dg;
        const FoldedNumber denominator = bg * d;
        if (!NumberHolds(numerator) || !NumberHolds(denominator))
            return Fold::Kept;
        SetFoldedNumber(end->children[0], numerator);
        SetFoldedNumber(end->children[1], denominator);
        DeleteOperand(node, i);
    } else {
        MoveToEnd(node, i);
    }
    return Fold::Done;
}

}  // namespace

RuleResult NormalizeSum(FormulaNode* node)
{
    if (node->childCount == 1) {
        CollapseToFirstChild(node);
        return RuleResult::Finish;
    }
    for (uint32_t i = 0; node->kind == KindSum && i < node->childCount;) {
        FormulaNode* term = node->children[i];
        bool last = i + 1u == node->childCount;
        // A sum too long to take the terms in stays nested.
        if (term->kind == KindSum && FlattenChild(node, i))
            continue;
        if (IsNumberNode(term) && !last) {
            FormulaNode* end = node->children[node->childCount - 1u];
            if (IsNumberNode(end)) {
                // A sum no number holds exactly stays as written.
                if (!SetFoldedNumber(end, FoldedOf(end) + FoldedOf(term))) {
                    ++i;
                    continue;
                }
                // Only a failed allocation keeps the term, and it stops all work.
                if (!DeleteOperand(node, i))
                    return RuleResult::Finish;
            } else {
                MoveToEnd(node, i);
            }
            continue;
        }
        if (IsNumericFraction(term) && !last) {
            const Fold fold = FoldNumericFraction(node, i);
            if (fold != Fold::Kept)
                return fold == Fold::Done ? RuleResult::Again : RuleResult::Finish;
        }
        ++i;
    }
    if (node->kind == KindSum && IsNumberWithValue(node->children[node->childCount - 1u], 0))
        DeleteOperand(node, node->childCount - 1u);
    if (node->kind == KindSum && CollectLikeTermsFlag)
        CollectLikeTerms(node);
    return RuleResult::Finish;
}
