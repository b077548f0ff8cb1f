// Whole-tree operations on a wide sum (16,384 terms a*x) and on a balanced
// tree: the walks that keep child positions against the same work done with
// the parent-link steps (which search each parent's array for the next
// sibling) and against plain recursive versions.
#include "formula/CopyTree.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NodePoolSet.h"
#include "formula/TreeEquality.h"
#include "formula/TreeWalk.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Sets both the child slot and the child's parent link; the parent-link steps (NextInPreorder,
// LastInPreorder) follow these links, so every tree here is built through this helper.
FormulaNode* Attach(FormulaNode* parent, uint32_t i, FormulaNode* child)
{
    parent->children[i] = child;
    child->parent = parent;
    return child;
}

// A product of the number i and the variable x: three nodes for each term.
FormulaNode* Term(uint32_t i)
{
    FormulaNode* product = MakeNode(KindProduct, 2);
    Attach(product, 0, MakeNumberNode(i));
    Attach(product, 1, MakeVariableNode('x'));
    return product;
}

// One sum node with terms children; 16,384 terms make 1 + 3 × 16,384 = 49,153 nodes, and a step
// that searches the parent's array for the next sibling searches this one array of 16,384.
FormulaNode* WideSum(uint32_t terms)
{
    FormulaNode* root = MakeNode(KindSum, terms);
    for (uint32_t i = 0; i < terms; ++i)
        Attach(root, i, Term(i));
    return root;
}

// Sums of two down to the given depth, with terms at the leaves.
FormulaNode* Balanced(uint32_t depth)
{
    // Leaves always get Term(0). Depth 14 gives 2^14 = 16,384 terms under 16,383 sums, so 16,383 +
    // 3 × 16,384 = 65,535 nodes, and each parent's array has only two entries.
    if (depth == 0)
        return Term(depth);
    FormulaNode* node = MakeNode(KindSum, 2);
    Attach(node, 0, Balanced(depth - 1));
    Attach(node, 1, Balanced(depth - 1));
    return node;
}

FormulaNode* Shape(benchmark::State& state)
{
    // The engine is set up before any node is made; a nonzero argument picks the wide sum.
    InitFormulaEngine();
    return state.range(0) ? WideSum(16384) : Balanced(14);
}

// The copy's node for the source's content; with fresh zeroed children when
// the copy is grown one level ahead.
void CopyContent(const FormulaNode* source, FormulaNode* copy, bool zeroedChildren = true)
{
    // The payload is copied as it stands first; a number then gets its own copy of the number
    // payload and returns before any child handling.
    copy->kind = source->kind;
    copy->payload = source->payload;
    if (source->kind == KindNumber) {
        copy->payload.number = CopyNumberPayload(source->payload.number);
        return;
    }
    if (source->childCount == 0)
        return;
    copy->children = AllocChildArray(source->childCount);
    copy->childCount = source->childCount;
    // With zeroedChildren false the slots are left as AllocChildArray gives them, for the caller
    // to fill with Attach. With true each slot gets a node already linked to its parent, so the
    // copy's preorder step can move into it before its content is set.
    for (uint32_t i = 0; zeroedChildren && i < source->childCount; ++i) {
        copy->children[i] = AllocZeroedNode();
        copy->children[i]->parent = copy;
    }
}

// The copy as the parent-link steps make it.
FormulaNode* CopyBySteps(FormulaNode* root)
{
    // Source and copy are stepped in lockstep: each CopyContent grows the copy one level ahead, so
    // the copy's preorder matches the source's. The walk ends at the source's last preorder node,
    // found once up front.
    FormulaNode* copyRoot = AllocZeroedNode();
    FormulaNode* last = LastInPreorder(root);
    for (FormulaNode *source = root, *copy = copyRoot;;) {
        CopyContent(source, copy);
        if (source == last)
            return copyRoot;
        source = NextInPreorder(source);
        copy = NextInPreorder(copy);
    }
}

FormulaNode* CopyRecursively(const FormulaNode* source)
{
    // The recursion is as deep as the tree: two levels below the root for the wide sum, sixteen
    // for the balanced tree.
    FormulaNode* copy = AllocZeroedNode();
    CopyContent(source, copy, false);
    for (uint32_t i = 0; i < source->childCount; ++i)
        Attach(copy, i, CopyRecursively(source->children[i]));
    return copy;
}

void FreeRecursively(FormulaNode* node)
{
    for (uint32_t i = 0; i < node->childCount; ++i)
        FreeRecursively(node->children[i]);
    FreeNode(node);
}

bool EqualRecursively(const FormulaNode* a, const FormulaNode* b)
{
    // Numbers are compared by value only, and variables by code. Any other kind is compared by
    // kind and child count, then by its children.
    if (a->kind != b->kind || a->childCount != b->childCount)
        return false;
    if (a->kind == KindNumber)
        return a->payload.number->value == b->payload.number->value;
    if (a->kind == KindVariable && a->payload.code != b->payload.code)
        return false;
    for (uint32_t i = 0; i < a->childCount; ++i) {
        if (!EqualRecursively(a->children[i], b->children[i]))
            return false;
    }
    return true;
}

template <typename Copy, typename Free>
void CopyAndFree(benchmark::State& state, Copy copy, Free free)
{
    // Copy, free and pool flush all run inside the timed loop, so each iteration counts all three.
    // The source tree is freed only after the loop.
    FormulaNode* root = Shape(state);
    for (auto _ : state) {
        FormulaNode* duplicate = copy(root);
        free(duplicate);
        FlushNodePools();
    }
    FreeTree(root);
    FlushNodePools();
}

void CopyTreeAndFree(benchmark::State& state)
{
    CopyAndFree(state, CopyTree, FreeTree);
}

void CopyByStepsAndFree(benchmark::State& state)
{
    CopyAndFree(state, CopyBySteps, FreeTree);
}

void CopyRecursivelyAndFree(benchmark::State& state)
{
    CopyAndFree(state, CopyRecursively, FreeRecursively);
}

template <typename Equal>
void Compare(benchmark::State& state, Equal equal)
{
    FormulaNode* root = Shape(state);
    // The copy is made once outside the timed loop, so only the comparisons are timed;
    // DoNotOptimize keeps each result from being discarded.
    FormulaNode* copy = CopyTree(root);
    for (auto _ : state)
        benchmark::DoNotOptimize(equal(root, copy));
    FreeTree(root);
    FreeTree(copy);
    FlushNodePools();
}

void TreesEqualWalk(benchmark::State& state)
{
    Compare(state, TreesEqual);
}

void TreesEqualRecursive(benchmark::State& state)
{
    Compare(state, EqualRecursively);
}

}  // namespace

// Argument 1: the wide sum; 0: the balanced tree.
BENCHMARK(CopyTreeAndFree)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyByStepsAndFree)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyRecursivelyAndFree)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(TreesEqualWalk)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(TreesEqualRecursive)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
