// The value a line shows, as the value task computes it: the lines of the
// value tables (cancellation, poles, values past the range of doubles,
// parameters, user functions, complex values on and off the cuts, and the
// Help pages' kind of ordinary line) in one analysed document. Each line's
// text is computed again and again; the counters are the median and the
// worst over the lines of each line's median time, in microseconds, for
// the whole proven text ("after") and for the double-precision enclosure
// alone that the text was made from before ("before": one compile, the
// real value and its interval, and the complex ones where the real value is
// undefined). Run: build/bench/LineValueBench.
#include "CoreUtilities/ThreadLocks.h"
#include "formula/CopyTree.h"
#include "formula/SubtreeValue.h"
#include "platform/NumberText.h"
#include "support/ValueDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Parameter and function lines first, then the lines whose values are
// timed.
const char* const kDefinitions[] = {
    "a=0.1",
    "k=0.7",
    "function(f,x)=sqrt(x^2+1)-x",
    "function(g,x)=(1-cos(x))/x^2",
};

const char* const kLines[] = {
    // Ordinary lines.
    "2+3", "sqrt(2)", "e^pi-pi", "ln(10)/3", "sin(10^10)", "3.5!", "(1+2*i)*(3-i)", "sum(k^2,k=1,10)",
    "product(1-1/k^2,k=2,8)", "100!", "mod(10^17+1,3)", "floor(10^17+1/2)", "sin(1)", "e^2", "pi/4", "cos(2)+ln(3)",
    // Cancellation.
    "1-cos(10^(~8))", "sqrt(10^16+1)-10^8", "sin(pi)", "e^(i*pi)+1", "2^0.5*2^0.5-2", "atan(10^15)-pi/2",
    "cos(10^(~10))-1", "ln(1+10^(~20))",
    // Past the range of doubles.
    "e^710", "171!", "10^(~400)", "e^(~1000)", "sinh(1000)", "200!*e^(~800)",
    // Poles.
    "tan(pi/2)", "ln(0)", "1/sin(pi)", "cot(0)",
    // Parameters and user functions.
    "(a^2-0.01)*10^20", "sin(k)-0.644217687237691", "function(f,10^8)", "function(g,10^(~5))",
    // Complex values on and off the cuts.
    "acosh(~2+0.001*i)", "asin(2)", "acos(~2)", "atanh(2)", "atan(0.5+10^16*i)", "acot(0.5+10^15*i)",
    "sqrt(~4)", "ln(~1-0.001*i)", "sec(1000*i)",
};

// The ordinary lines come first, this many.
constexpr size_t kOrdinaryLines = 16;

// The median of the times, in milliseconds.
double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The enclosure the text was made from before: the real value and its
// interval from one compile, and the complex ones where the real value is
// undefined.
void DoubleEnclosure(DocState* doc, const DocLine& line)
{
    FormulaNode* copy = CopyTree((*line.statements)[0]);
    SubstituteParameters(copy, doc);
    const RealAndInterval real = EvaluateSubtreeRealAndInterval(copy, doc);
    if (std::isnan(real.real))
        benchmark::DoNotOptimize(EvaluateSubtreeComplexAndEnclosure(copy, doc));
    benchmark::DoNotOptimize(real);
    FreeTree(copy);
}

template <typename Work>
double MedianMs(Work work, int rounds)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(times);
}

void BM_LineValues(benchmark::State& state)
{
    std::vector<const char*> all(std::begin(kDefinitions), std::end(kDefinitions));
    all.insert(all.end(), std::begin(kLines), std::end(kLines));
    ValueDocument document(all);
    DocState* doc = &document.doc;
    std::vector<double> after, before, ordinary;
    std::vector<const char*> texts;
    for (auto _ : state) {
        after.clear();
        before.clear();
        ordinary.clear();
        texts.clear();
        for (int32_t i = 0; i < doc->Lines.count; ++i) {
            DocLine& line = doc->Lines[i];
            const int32_t k = i - static_cast<int32_t>(std::size(kDefinitions));
            if (!line.hasResult || k < 0)
                continue;
            after.push_back(MedianMs([&] { line.ComputeResultText(doc); }, 7));
            before.push_back(MedianMs([&] { DoubleEnclosure(doc, line); }, 7));
            texts.push_back(kLines[k]);
            if (static_cast<size_t>(k) < kOrdinaryLines)
                ordinary.push_back(after.back());
        }
    }
    state.counters["lines"] = static_cast<double>(after.size());
    // In microseconds: the counters' own unit prefixes would read as
    // thousandths of a millisecond.
    state.counters["after_median_us"] = 1000 * Median(after);
    state.counters["after_worst_us"] = 1000 * *std::max_element(after.begin(), after.end());
    state.counters["before_median_us"] = 1000 * Median(before);
    state.counters["before_worst_us"] = 1000 * *std::max_element(before.begin(), before.end());
    // The ordinary lines alone: the worst of them over their median.
    state.counters["ordinary_median_us"] = 1000 * Median(ordinary);
    state.counters["ordinary_worst_us"] = 1000 * *std::max_element(ordinary.begin(), ordinary.end());
    state.counters["ordinary_worst_ratio"] =
        *std::max_element(ordinary.begin(), ordinary.end()) / Median(ordinary);
    // The slowest line, for the reader.
    const auto slowest = std::max_element(after.begin(), after.end()) - after.begin();
    std::fprintf(stderr, "slowest line: %s\n", texts[slowest]);
}
BENCHMARK(BM_LineValues)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
