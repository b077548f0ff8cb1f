// Compile time against tree size: a chain ((x + 1) + 1) ... and a wide sum
// 1 x + 2 x + ..., each compiled (and linked for a grid) at three sizes,
// doubling. The fitted complexity should read O(N); quadratic passes once
// took tens of seconds at the largest size. Trees this deep are built and
// compiled on a thread with a large stack. Each size also reports the time
// per term (ns_per_term, flat where the growth is linear) and the page
// faults of the timed part per iteration: memory given back and taken again
// between compiles makes the larger sizes fault where the smaller reuse.
// Each size runs on a thread of its own; one untimed compile first grows the
// arrays the compiler keeps per thread, as the program's long-lived compile
// threads have them, so that the few iterations of a large size do not each
// carry a share of that first growth.
#include "document/DocState.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/GridProgramSet.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/resource.h>

#include <memory>

namespace {

constexpr size_t kLargeStack = 512u * 1024 * 1024;

FormulaNode* Chain(int32_t depth)
{
    FormulaNode* node = MakeVariableNode('x');
    for (int32_t i = 0; i < depth; ++i)
        node = MakeBinaryNode(KindSum, node, MakeNumberNode(1));
    return node;
}

FormulaNode* WideSum(int32_t n)
{
    FormulaNode* sum = MakeNode(KindSum, static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        FormulaNode* term = MakeBinaryNode(KindProduct, MakeNumberNode(i + 1), MakeVariableNode('x'));
        term->parent = sum;
        sum->children[i] = term;
    }
    return sum;
}

// Minor page faults of the calling thread so far.
long ThreadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

template <typename Body>
void OnLargeStack(Body body)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kLargeStack);
    pthread_t thread;
    auto start = [](void* argument) -> void* {
        (*static_cast<Body*>(argument))();
        return nullptr;
    };
    if (pthread_create(&thread, &attributes, start, &body) == 0)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

void Compile(benchmark::State& state, FormulaNode* (*make)(int32_t), bool grid)
{
    const auto size = static_cast<int32_t>(state.range(0));
    OnLargeStack([&] {
        InitFormulaEngine();
        DocState doc;
        {
            auto formula = std::make_unique<CompiledFormula>(make(size), &doc);
            CompileFormula(formula.get());
            std::unique_ptr<GridProgramSet> set(grid ? LinkGridFormula(formula.get()) : nullptr);
        }
        long faults = 0;
        for (auto _ : state) {
            state.PauseTiming();
            auto formula = std::make_unique<CompiledFormula>(make(size), &doc);
            long before = ThreadFaults();
            state.ResumeTiming();
            CompileFormula(formula.get());
            std::unique_ptr<GridProgramSet> set(grid ? LinkGridFormula(formula.get()) : nullptr);
            benchmark::DoNotOptimize(set.get());
            state.PauseTiming();
            faults += ThreadFaults() - before;
            set.reset();
            formula.reset();
            state.ResumeTiming();
        }
        state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
    });
    state.SetComplexityN(size);
    state.counters["ns_per_term"] = benchmark::Counter(
        static_cast<double>(size), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(Compile, chain, Chain, false)->RangeMultiplier(2)->Range(7500, 30000)->Complexity()->UseRealTime();
BENCHMARK_CAPTURE(Compile, chain_grid, Chain, true)->RangeMultiplier(2)->Range(7500, 30000)->Complexity()->UseRealTime();
BENCHMARK_CAPTURE(Compile, wide_sum, WideSum, false)
    ->RangeMultiplier(2)->Range(16384, 65535)->Complexity()->UseRealTime();
BENCHMARK_CAPTURE(Compile, wide_sum_grid, WideSum, true)
    ->RangeMultiplier(2)->Range(16384, 65535)->Complexity()->UseRealTime();
