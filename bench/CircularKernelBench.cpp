// Our sine and cosine (CircularKernel.h) against the C library's, over the
// same 1,024 arguments in the same run: a few turns either side of 0, the
// span a graph of x sees (at random, and in order as a curve's columns),
// and out to the reduction's limit; and an
// interval's sine over boxes a graph subdivides into. Counters:
// nanoseconds per value, and ours as a multiple of the library's.
#include "numerics/CircularKernel.h"
#include "numerics/IntervalLibrary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kArguments = 1024;

// Spread at random over [-span, span], or in order as a curve's columns.
std::vector<double> Arguments(double span, bool inOrder = false)
{
    std::mt19937_64 random(145);
    std::uniform_real_distribution<double> spread(-span, span);
    std::vector<double> xs(kArguments);
    for (int i = 0; i < kArguments; ++i)
        xs[i] = inOrder ? span * (2.0 * i / kArguments - 1) : spread(random);
    return xs;
}

template <typename F>
double NanosecondsPerValue(const std::vector<double>& xs, F f)
{
    double sum = 0;
    auto start = std::chrono::steady_clock::now();
    int64_t values = 0;
    for (int round = 0; round < 2000; ++round) {
        for (double x : xs)
            sum += f(x);
        values += kArguments;
    }
    std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(sum);
    return spent.count() / values;
}

void SineAndCosine(benchmark::State& state, double span, bool inOrder)
{
    std::vector<double> xs = Arguments(span, inOrder);
    double ours = 0, library = 0;
    for (auto _ : state) {
        ours += NanosecondsPerValue(xs, [](double x) { return CircularSin(x) + CircularCos(x); });
        library += NanosecondsPerValue(xs, [](double x) { return std::sin(x) + std::cos(x); });
    }
    state.counters["ns_ours"] = ours / state.iterations() / 2;
    state.counters["ns_library"] = library / state.iterations() / 2;
    state.counters["x_library"] = ours / library;
}

void IntervalSine(benchmark::State& state)
{
    std::vector<double> xs = Arguments(10);
    double spent = 0;
    for (auto _ : state) {
        spent += NanosecondsPerValue(xs, [](double x) {
            Interval r = IntervalSin({x, x + 0x1p-7});
            return r.lo + r.hi;
        });
    }
    state.counters["ns_interval"] = spent / state.iterations();
}

BENCHMARK_CAPTURE(SineAndCosine, FewTurns, 4.0, false)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SineAndCosine, GraphSpan, 12.0, false)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SineAndCosine, GraphColumns, 12.0, true)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SineAndCosine, ToTheLimit, 1e6, false)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(IntervalSine)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
