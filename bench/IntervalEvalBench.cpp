// Box evaluation of the common benchmark formulas through the interval
// entry, as implicit graphing subdivides the plane: each round evaluates the
// same 1,024 small boxes. Counter: nanoseconds per box. And the columns of
// one curve of the long document, with its derivative.
#include "bench/BenchFormulas.h"
#include "document/DocState.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/InterpreterBuild.h"
#include "formula/FormulaEngine.h"
#include "formula/SymbolCodes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>

namespace {

constexpr int kBoxes = 1024;

struct BenchFormula {
    const char* name;
    const char* text;
};

#define VL_BOX_FORMULA(name, text, complexText, expression) {#name, text},

const BenchFormula kFormulas[] = {VL_BENCH_FORMULAS(VL_BOX_FORMULA)};

#undef VL_BOX_FORMULA

// Rounds of count evaluations, item(i) the width of the i-th result:
// nanoseconds per evaluation under the counter's name.
template <class Item>
void TimeRounds(benchmark::State& state, int count, const char* counter, Item item)
{
    double sink = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            sink += item(i);
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    benchmark::DoNotOptimize(sink);
    state.counters[counter] = seconds * 1e9 / (static_cast<double>(state.iterations()) * count);
}

void BoxEvaluation(benchmark::State& state, const BenchFormula& formula)
{
    InitFormulaEngine();
    SelectInterpreterBuild();
    DocState doc;
    FormulaNode* tree = BenchTree(formula.text, "x", "y");
    if (!tree) {
        state.SkipWithError("the formula is not read");
        return;
    }
    CompiledFormula compiled(tree, &doc);
    CompileFormula(&compiled);

    constexpr double kSide = 2.7 / kBoxes;
    TimeRounds(state, kBoxes, "ns_box", [&](int i) {
        double x = 0.3 + kSide * i;
        double y = 1.7 - kSide * i;
        Interval r = compiled.EvaluateOverBoxXY(x, x + kSide, y, y + kSide);
        return r.hi - r.lo;
    });
}

// The curve of the long document of curves and its derivative over the
// narrow columns a 2D graph proves it on: the sums, products, quotients,
// roots, sines and cosines of the interval library at their commonest
// operands. Counter: nanoseconds per column (both formulas).
void CurveColumns(benchmark::State& state)
{
    InitFormulaEngine();
    SelectInterpreterBuild();
    DocState doc;
    FormulaNode* tree = ReadFormula("sin(u+1/100)*u^2-sqrt(u^2+1)/(2+cos(u))");
    if (!tree) {
        state.SkipWithError("the formula is not read");
        return;
    }
    CompiledFormula compiled(tree, &doc);
    CompileFormula(&compiled);
    CompiledFormula* derivative = compiled.MakeDerivative(CodeU);
    if (!derivative) {
        state.SkipWithError("no derivative");
        return;
    }
    CompileFormula(derivative);

    constexpr int kColumns = 1280;
    constexpr double kWidth = 20.0 / kColumns;
    TimeRounds(state, kColumns, "ns_column", [&](int i) {
        double a = -10 + kWidth * i;
        Interval v = compiled.EvaluateOverInterval(a, a + kWidth);
        Interval d = derivative->EvaluateOverInterval(a, a + kWidth);
        return (v.hi - v.lo) + (d.hi - d.lo);
    });
    delete derivative;
}

BENCHMARK(CurveColumns)->UseManualTime()->Iterations(200);

const bool Registered = [] {
    for (const BenchFormula& formula : kFormulas)
        benchmark::RegisterBenchmark((std::string("BoxEvaluation/") + formula.name).c_str(), BoxEvaluation, formula)
            ->UseManualTime();
    return true;
}();

}  // namespace
