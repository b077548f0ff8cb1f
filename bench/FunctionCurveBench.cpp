// Explicit curves of the benchmark formulas (BenchFormulas.h): each formula,
// with a as the curve's x and b held at 0.95, drawn as y = f(x) across 1000
// pixel columns over a in [1.9, 3.0], in the default (refined) mode, with
// the view's y range fitted to the curve. Each round computes every column
// afresh four ways, in an order that turns from round to round:
// - one: the curve on one worker (one part);
// - all: the curve on every worker (one part per processor);
// - direct: the same work as the curve without the graph around it: the
//   formula at every column edge and its interval bound over every column,
//   the two evaluations each refined column takes, in a plain loop on this
//   thread (the same-work peer);
// - native: the formula as an inline C++ loop over the column edges only,
//   which skips the bounds (a floor, not a peer).
// Both curves are checked against the native values at every column edge.
// Counters: microseconds per curve each way, one / direct (what the graph
// adds to the work), one / native and one / all; after the run, their
// medians over the formulas. Also the columns that needed interval bounds,
// as a share of all.
#include "bench/BenchFormulas.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/InterpreterBuild.h"
#include "formula/FormulaEngine.h"
#include "graphmodel/AGraphColor.h"
#include "graphs2d/AFunctionOf_XorY.h"
#include "graphs2d/ParameterBatch.h"
#include "graphs2d/ViewMapping.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <thread>

namespace {

constexpr int kColumns = 1000;
constexpr int kRows = 600;
constexpr int kRounds = 100;
constexpr double kB = 0.95;

enum Way { One, All, Direct, Native, WayCount };

void WaitForCurve(AFunctionOf_XorY& curve)
{
    while (!curve.IsComplete())
        std::this_thread::yield();
}

template <typename NativeFormula>
void FunctionCurve(benchmark::State& state, const std::string& name, const char* text, NativeFormula native)
{
    InitFormulaEngine();
    SelectInterpreterBuild();
    StartWorkerThreads();
    DocState doc;
    // Column k covers [1.9 + k h, 1.9 + (k + 1) h].
    const double h = kBenchSpan / kColumns;
    std::vector<double> edges(kColumns + 1);
    double lo = INFINITY, hi = -INFINITY;
    for (int k = 0; k <= kColumns; ++k) {
        edges[k] = native(kBenchA0 + k * h, kB);
        lo = std::min(lo, edges[k]);
        hi = std::max(hi, edges[k]);
    }
    const double margin = std::max(hi - lo, 1e-6) * 0.05;
    const double scaleY = kRows / (hi - lo + 2 * margin);
    ViewMapping mapping;
    ShortRect rect;
    SetShortRect(rect, 0, 0, kRows, kColumns);
    mapping.Set(rect, -kBenchA0 / h - 0.5, (hi + margin) * scaleY, 1 / h, -scaleY, 1);

    char b[32];
    std::snprintf(b, sizeof b, "(%.17g)", kB);
    std::unique_ptr<AFunctionOf_XorY> curves[2];
    for (int way : {One, All}) {
        FormulaNode* tree = BenchTree(text, "u", b);
        if (!tree) {
            state.SkipWithError("the formula is not read");
            return;
        }
        curves[way] = std::make_unique<AFunctionOf_XorY>(new CompiledFormula(tree, &doc), true,
                                                         new AGraphColor(nullptr, &doc), RefinedBounds, &mapping,
                                                         way == One ? 1 : 0);
        WaitForCurve(*curves[way]);
    }
    FormulaNode* directTree = BenchTree(text, "u", b);
    if (!directTree) {
        state.SkipWithError("the formula is not read");
        return;
    }
    auto direct = std::make_unique<CompiledFormula>(directTree, &doc);
    CompileFormula(direct.get());
    std::vector<double> parameters(kColumns + 1), directValues(kColumns + 1);
    for (int k = 0; k <= kColumns; ++k)
        parameters[k] = kBenchA0 + k * h;

    std::vector<double> out(kColumns + 1);
    double seconds[WayCount] = {};
    int round = 0;
    for (auto _ : state) {
        double oneThisRound = 0;
        for (int k = 0; k < WayCount; ++k) {
            const int way = (round + k) % WayCount;
            auto start = std::chrono::steady_clock::now();
            if (way == Direct) {
                EvaluateAtParameters(direct.get(), parameters.data(), kColumns + 1, directValues.data());
                for (int i = 0; i < kColumns; ++i) {
                    Interval bound = direct->EvaluateOverInterval(parameters[i], parameters[i + 1]);
                    BenchKeepScalar(bound.lo);
                    BenchKeepScalar(bound.hi);
                }
            } else if (way == Native) {
                for (int i = 0; i <= kColumns; ++i) {
                    double value = native(kBenchA0 + i * h, kB);
                    BenchKeepScalar(value);
                    out[i] = value;
                }
            } else {
                curves[way]->Restart();
                WaitForCurve(*curves[way]);
            }
            const double elapsed = BenchSecondsSince(start);
            seconds[way] += elapsed;
            if (way == One)
                oneThisRound = elapsed;
        }
        state.SetIterationTime(oneThisRound);
        ++round;
        for (int i = 0; i <= kColumns; ++i) {
            if (!BenchAgree(directValues[i], out[i])) {
                state.SkipWithError(("the direct values disagree at edge " + std::to_string(i)).c_str());
                return;
            }
        }
        // The columns keep their edges as floats, a pixel's side of f kept.
        const auto agree = [](double kept, double f) {
            return std::fabs(kept - f) <= 2 * FLT_EPSILON * std::max(1.0, std::fabs(f));
        };
        for (int way : {One, All}) {
            const ColumnStore& columns = curves[way]->Columns();
            // A column drawn from its edges holds f at its far edge as one
            // end of its span.
            for (int i = 0; i < kColumns; ++i) {
                const ColumnSample c = columns[i];
                if (c.state == EdgeSampled && !agree(c.low, out[i + 1]) && !agree(c.high, out[i + 1])) {
                    state.SkipWithError(("the curve disagrees at column " + std::to_string(i)).c_str());
                    return;
                }
            }
        }
    }

    int bounded = 0;
    for (int i = 0; i < kColumns; ++i)
        bounded += curves[One]->Columns()[i].state != EdgeSampled;
    const double n = static_cast<double>(state.iterations());
    state.counters["us_one"] = seconds[One] * 1e6 / n;
    state.counters["us_all"] = seconds[All] * 1e6 / n;
    state.counters["us_direct"] = seconds[Direct] * 1e6 / n;
    state.counters["us_native"] = seconds[Native] * 1e6 / n;
    state.counters["one_x_direct"] = seconds[One] / seconds[Direct];
    state.counters["one_x_native"] = seconds[One] / seconds[Native];
    state.counters["one_x_all"] = seconds[One] / seconds[All];
    state.counters["bounded_share"] = static_cast<double>(bounded) / kColumns;
    RecordBenchRatio("curve one thread/direct same work", name, seconds[One] / seconds[Direct]);
    RecordBenchRatio("direct same work/native edges", name, seconds[Direct] / seconds[Native]);
    RecordBenchRatio("curve one thread/native edges", name, seconds[One] / seconds[Native]);
    RecordBenchRatio("curve all threads/native", name, seconds[All] / seconds[Native]);
    RecordBenchRatio("curve one/all threads", name, seconds[One] / seconds[All]);
    state.SetLabel(std::to_string(GetProcessorCount()) + " workers");
}

#define VL_REGISTER_CURVE(name, text, muparserText, expression)                                               \
    RegisterBenchFormula("FunctionCurve", #name, [](benchmark::State& state) {                                \
        FunctionCurve(state, #name, text, VL_BENCH_NATIVE(expression));                                        \
    })->Iterations(kRounds);

const bool Registered = [] {
    VL_BENCH_FORMULAS(VL_REGISTER_CURVE)
    return true;
}();

#undef VL_REGISTER_CURVE

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithMedians(argc, argv);
}
