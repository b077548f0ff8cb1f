// Node-sized blocks from a block pool against glibc malloc/free and the
// standard library's unsynchronized pool resource; and the cost of a flush
// when a million blocks come back in random order.
#include "CoreUtilities/MemoryBudget.h"
#include "formula/BlockPool.h"
#include "formula/CopyTree.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NodePoolSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory_resource>
#include <new>
#include <random>
#include <vector>

namespace {

constexpr size_t kBlock = sizeof(FormulaNode);

// Takes n blocks, gives them back in the order given, n from the argument.
template <typename Take, typename Give>
void TakeAndGive(benchmark::State& state, Take take, Give give, bool shuffled)
{
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(n);
    std::mt19937 random(7);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i)
            blocks[i] = take();
        if (shuffled) {
            state.PauseTiming();
            std::shuffle(blocks.begin(), blocks.end(), random);
            state.ResumeTiming();
        }
        for (void* block : blocks)
            give(block);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void PoolBlocks(benchmark::State& state, bool shuffled)
{
    BlockPool pool(kBlock);
    TakeAndGive(state, [&] { return pool.Allocate(); }, [&](void* block) { pool.DeferFree(block); }, shuffled);
    pool.Destroy();
}

void MallocBlocks(benchmark::State& state, bool shuffled)
{
    TakeAndGive(state, [] { return std::malloc(kBlock); }, [](void* block) { std::free(block); }, shuffled);
}

void PmrBlocks(benchmark::State& state, bool shuffled)
{
    std::pmr::unsynchronized_pool_resource resource;
    TakeAndGive(
        state, [&] { return resource.allocate(kBlock); }, [&](void* block) { resource.deallocate(block, kBlock); },
        shuffled);
}

// Allocate n, free all in random order, then flush: the chunk search cost,
// through the sorted chunks or (with the budget refusing, as after a memory
// failure) by the outward search.
void PoolFlushAfterRandomFrees(benchmark::State& state, bool outward)
{
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(n);
    std::mt19937 random(7);
    BlockPool pool(kBlock);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < n; ++i)
            blocks[i] = pool.Allocate();
        std::shuffle(blocks.begin(), blocks.end(), random);
        for (void* block : blocks)
            pool.DeferFree(block);
        double shift = outward ? HeapBudgetLimit() + 1 - MemoryBudgetCount() : 0;
        AdjustMemoryBudgetCount(shift);
        state.ResumeTiming();
        pool.Flush();
        state.PauseTiming();
        AdjustMemoryBudgetCount(-shift);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    pool.Destroy();
}

// The whole life of n blocks each way, in turns within every round: take n,
// writing each as a new node is written, give them back in random order, and
// return the memory (the pool's flush, the resource's release). Untouched
// blocks would leave the resource's pages unmapped and time the system's page
// faults on the pool's side alone. The counter is the pool's time as a multiple of
// the resource's in the median round, so a burst of load on a shared machine
// moves one round, not the figure.
void PoolAgainstPmrInterleaved(benchmark::State& state)
{
    auto Write = [](void* block) { new (block) FormulaNode{}; };
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(n);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    BlockPool pool(kBlock);
    std::pmr::unsynchronized_pool_resource resource;
    auto seconds = [](auto run) {
        auto start = std::chrono::steady_clock::now();
        run();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    auto poolRound = [&] {
        for (size_t i = 0; i < n; ++i)
            Write(blocks[i] = pool.Allocate());
        for (size_t i : order)
            pool.DeferFree(blocks[i]);
        pool.Flush();
    };
    auto pmrRound = [&] {
        for (size_t i = 0; i < n; ++i)
            Write(blocks[i] = resource.allocate(kBlock));
        for (size_t i : order)
            resource.deallocate(blocks[i], kBlock);
        resource.release();
    };
    std::vector<double> ratios;
    double poolTotal = 0, pmrTotal = 0;
    for (auto _ : state) {
        const bool poolFirst = ratios.size() % 2 == 0;
        double poolSeconds = 0, pmrSeconds = 0;
        if (poolFirst)
            poolSeconds = seconds(poolRound);
        pmrSeconds = seconds(pmrRound);
        if (!poolFirst)
            poolSeconds = seconds(poolRound);
        poolTotal += poolSeconds;
        pmrTotal += pmrSeconds;
        ratios.push_back(poolSeconds / pmrSeconds);
        state.SetIterationTime(poolSeconds);
    }
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ms_pool"] = poolTotal * 1e3 / rounds;
    state.counters["ms_pmr"] = pmrTotal * 1e3 / rounds;
    state.counters["pool_x_pmr"] = ratios[ratios.size() / 2];
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    pool.Destroy();
}

// Copy and free a tree of about n nodes: sums of products of numbers and
// variables, as formulas are.
void CopyAndFreeTree(benchmark::State& state)
{
    InitFormulaEngine();
    const auto n = static_cast<int>(state.range(0));
    FormulaNode* root = MakeNode(KindSum, static_cast<uint32_t>(n / 4));
    for (uint32_t i = 0; i < root->childCount; ++i) {
        FormulaNode* product = MakeNode(KindProduct, 2);
        product->children[0] = MakeNumberNode(i);
        product->children[1] = MakeVariableNode('x');
        for (FormulaNode* child : {product->children[0], product->children[1]})
            child->parent = product;
        product->parent = root;
        root->children[i] = product;
    }
    for (auto _ : state) {
        FormulaNode* copy = CopyTree(root);
        FreeTree(copy);
        FlushNodePools();
    }
    state.SetItemsProcessed(state.iterations() * (1 + 3 * int64_t(root->childCount)));
    FreeTree(root);
    FlushNodePools();
}

}  // namespace

BENCHMARK_CAPTURE(PoolBlocks, in_order, false)->Arg(1 << 20);
BENCHMARK_CAPTURE(MallocBlocks, in_order, false)->Arg(1 << 20);
BENCHMARK_CAPTURE(PmrBlocks, in_order, false)->Arg(1 << 20);
BENCHMARK_CAPTURE(PoolBlocks, shuffled, true)->Arg(1 << 20);
BENCHMARK_CAPTURE(MallocBlocks, shuffled, true)->Arg(1 << 20);
BENCHMARK_CAPTURE(PmrBlocks, shuffled, true)->Arg(1 << 20);
BENCHMARK_CAPTURE(PoolFlushAfterRandomFrees, sorted, false)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PoolFlushAfterRandomFrees, outward, true)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyAndFreeTree)->Arg(1 << 16);
BENCHMARK(PoolAgainstPmrInterleaved)->Arg(1 << 16)->Arg(1 << 20)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
