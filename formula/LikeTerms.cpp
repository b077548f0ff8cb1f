#include "formula/LikeTerms.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/SpareArray.h"
#include "formula/CopyTree.h"
#include "formula/FoldedNumber.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/Simplifier.h"
#include "formula/SimplifierSwitches.h"
#include "formula/TreeEquality.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeSplice.h"
#include "formula/TreeWalk.h"

#include <algorithm>
#include <cstring>
#include <cstdint>

namespace {

bool IsSign(const FormulaNode* node)
{
    return node->kind == KindMinus && node->childCount == 1;
}

const FormulaNode* WithoutSign(const FormulaNode* node)
{
    return IsSign(node) ? node->children[0] : node;
}

// Equal trees without a matrix; the root kinds are compared first, since
// most pairs of a long sum differ there.
bool SameShape(const FormulaNode* a, const FormulaNode* b)
{
    return a->kind == b->kind && a->childCount == b->childCount && TreesEqual(a, b) && !ContainsMatrix(a);
}

// The number a term counts: a leading number, negated under a minus; -1 for
// another minus; else 1.
FoldedNumber Coefficient(const FormulaNode* term)
{
    const FormulaNode* inner = WithoutSign(term);
    FoldedNumber value = IsLedByNumber(inner) ? FoldedOf(inner->children[0]) : FoldedOf(1);
    return IsSign(term) ? -value : value;
}

}  // namespace

bool AreLikeTerms(const FormulaNode* t, const FormulaNode* u)
{
    t = WithoutSign(t);
    u = WithoutSign(u);
    bool tProduct = t->kind == KindProduct;
    bool uProduct = u->kind == KindProduct;
    if (tProduct && uProduct) {
        uint32_t ts = IsLedByNumber(t) ? 1 : 0;
        uint32_t us = IsLedByNumber(u) ? 1 : 0;
        if (t->childCount - ts != u->childCount - us)
            return false;
        for (uint32_t k = 0; k + ts < t->childCount; ++k) {
            if (!SameShape(t->children[ts + k], u->children[us + k]))
                return false;
        }
        return true;
    }
    if (tProduct || uProduct) {
        const FormulaNode* product = tProduct ? t : u;
        const FormulaNode* other = tProduct ? u : t;
        return product->childCount == 2 && IsNumberNode(product->children[0]) &&
            SameShape(product->children[1], other);
    }
    return SameShape(t, u);
}

namespace {

// The term takes the other's coefficient into its own; false, both
// unchanged, when no number holds the exact sum.
bool AddCoefficient(const FormulaNode* other, FormulaNode* term)
{
    const FoldedNumber b = Coefficient(other);
    FormulaNode* inner = IsSign(term) ? term->children[0] : term;
    const bool led = IsLedByNumber(inner);
    const FoldedNumber c = led ? FoldedOf(inner->children[0]) : FoldedOf(1);
    const FoldedNumber sum = inner == term ? c + b : c - b;
    if (led) {
        if (!SetFoldedNumber(inner->children[0], sum))
            return false;
    } else {
        FormulaNode* number = MakeFoldedNumber(sum);
        if (!number)
            return false;
        PrependFactor(inner, number);
    }
    NormalizeChildrenAndNode(term);
    return true;
}

}  // namespace

void MergeLikeTerms(FormulaNode* sum, uint32_t i, uint32_t j)
{
    if (AddCoefficient(sum->children[i], sum->children[j]))
        DeleteOperand(sum, i);
}

namespace {

uint64_t Mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// Equal trees (TreesEqual) hash alike.
uint64_t ShapeHash(const FormulaNode* root)
{
    uint64_t h = 0;
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        h = Mix(h, static_cast<uint64_t>(node->kind) << 16 | node->childCount);
        if (node->kind == KindNumber && node->childCount == 0 && node->payload.number) {
            double value = node->payload.number->value;
            uint64_t bits = 0;
            if (value != 0)  // -0 equals 0
                std::memcpy(&bits, &value, sizeof bits);
            h = Mix(h, bits);
        } else if (node->kind == KindVariable || node->kind == KindBoundVariable) {
            h = Mix(h, node->payload.code);
        }
    }
    return h;
}

// Like terms (AreLikeTerms) hash alike: the term without its sign and
// leading number; a single factor left hashes as that factor alone.
uint64_t LikeHash(const FormulaNode* term)
{
    const FormulaNode* t = WithoutSign(term);
    if (t->kind != KindProduct)
        return ShapeHash(t);
    uint32_t first = IsLedByNumber(t) ? 1 : 0;
    if (t->childCount - first == 1)
        return ShapeHash(t->children[first]);
    uint64_t h = 0x51ED;
    for (uint32_t k = first; k < t->childCount; ++k)
        h = Mix(h, ShapeHash(t->children[k]));
    return h;
}

// Takes the terms marked gone out of the sum, keeping the order of the rest.
// When the shorter array cannot be had the gone terms stay (the abort flag
// is up and the work is thrown away).
void RemoveGoneTerms(FormulaNode* sum, const uint8_t* gone)
{
    uint32_t count = sum->childCount;
    SpareArray<FormulaNode*> dead;
    if (!dead.Reserve(static_cast<int32_t>(count)))
        return;
    uint32_t kept = 0;
    for (uint32_t k = 0; k < count; ++k) {
        FormulaNode* term = sum->children[k];
        if (gone[k])
            dead.storage[dead.count++] = term;
        else
            sum->children[kept++] = term;
    }
    if (dead.count == 0)
        return;
    for (int32_t k = 0; k < dead.count; ++k)
        sum->children[kept + k] = dead[k];
    if (kept > 3 && count > 3)
        sum->childCount = static_cast<uint16_t>(kept);  // both arrays from the heap
    else if (!ResizeChildArray(sum, kept))
        return;
    for (FormulaNode* term : dead)
        FreeTree(term);
    if (sum->childCount == 1)
        CollapseToFirstChild(sum);
}

// A term listed under one of its hashes, in order of hash and then place:
// the terms of one hash are a run in place order, found by a binary search,
// where a map of lists took an allocation a hash for the two or three terms
// of most sums.
struct HashedTerm {
    uint64_t hash;
    uint32_t index;
    bool operator<(const HashedTerm& other) const
    {
        return hash != other.hash ? hash < other.hash : index < other.index;
    }
};

}  // namespace

// Each term merges into the next term like it, as a pairwise search would,
// but the search looks only at the terms of the same hash, and the merged
// terms leave the sum together at the end.
void CollectLikeTerms(FormulaNode* sum)
{
    uint32_t count = sum->childCount;
    // Without the room the sum stays as it is: the abort flag is up.
    SpareArray<uint64_t> hashes;
    SpareArray<HashedTerm> byHash;
    SpareArray<uint8_t> gone;
    const auto n = static_cast<int32_t>(count);
    if (!hashes.Reserve(n) || !byHash.Reserve(n) || !gone.Reserve(n))
        return;
    hashes.count = byHash.count = gone.count = n;
    for (uint32_t k = 0; k < count; ++k) {
        hashes[k] = LikeHash(sum->children[k]);
        byHash[k] = {hashes[k], k};
        gone[k] = 0;
    }
    std::sort(byHash.begin(), byHash.end());
    for (uint32_t i = 0; i + 1u < count; ++i) {
        if (gone[i])
            continue;
        uint32_t j = count;
        const auto end = std::upper_bound(byHash.begin(), byHash.end(), HashedTerm{hashes[i], UINT32_MAX});
        for (auto at = std::upper_bound(byHash.begin(), end, HashedTerm{hashes[i], i}); at != end; ++at) {
            if (!gone[at->index] && AreLikeTerms(sum->children[at->index], sum->children[i])) {
                j = at->index;
                break;
            }
        }
        if (j == count)
            continue;
        if (!AddCoefficient(sum->children[i], sum->children[j]))
            continue;
        gone[i] = 1;
        // The merged term may have changed its shape (a zero coefficient);
        // it stays listed under its old hash as well.
        uint64_t now = LikeHash(sum->children[j]);
        if (now != hashes[j]) {
            hashes[j] = now;
            const HashedTerm listed{now, j};
            if (byHash.InsertAt(static_cast<int32_t>(std::upper_bound(byHash.begin(), byHash.end(), listed) - byHash.begin()), listed))
                break;
        }
        if (ShouldAbortComputation())
            break;
    }
    RemoveGoneTerms(sum, gone.storage);
    if (sum->kind != KindSum)
        return;
    SwitchSetting collecting(CollectLikeTermsFlag, 0);
    NormalizeNode(sum);
}
