// Preparing explicit curves as a worker prepares each curve of a long
// document: the formula compiled, its derivative by u made and compiled, the
// derivative's tree given up. Two sets of 1024 formulas a round, new at
// each round: one shape that differs only in its numbers (the long
// document's line, sin(u + k/100) u^2 - sqrt(u^2 + 1)/(2 + cos u)), and
// 1024 shapes, each a different nesting of ten sines and cosines around a
// power of u, which share only their inner subtrees. Counters: microseconds
// per curve,
// compiling the two programs, making the derivative and both.
#include "evaluation/CompiledFormula.h"
#include "formula/FormulaEngine.h"
#include "formula/SymbolCodes.h"
#include "support/FormulaReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kCurves = 1024;

std::string OneShape(int k)
{
    return "sin(u+" + std::to_string(k) + "/100)*u^2-sqrt(u^2+1)/(2+cos(u))";
}

// Bit j of k picks the sine or the cosine at depth j; the bits above the
// tenth, the power of u at the centre.
std::string OwnShape(int k)
{
    std::string text = "u^" + std::to_string(k >> 10 | 1);
    for (int j = 0; j < 10; ++j)
        text = std::string(k >> j & 1 ? "sin(" : "cos(") + text + ")";
    return text + "*u^2";
}

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

void Prepare(benchmark::State& state, std::string (*text)(int))
{
    InitFormulaEngine();
    Clock::duration compiling{}, deriving{};
    std::vector<CompiledFormula*> formulas(kCurves), derivatives(kCurves);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round's curves are new to the thread, as each line of a long
        // document is: no round finds the last one's subtrees remembered.
        for (int k = 0; k < kCurves; ++k)
            formulas[k] = new CompiledFormula(ReadFormula(text(round * kCurves + k).c_str()), nullptr);
        ++round;
        state.ResumeTiming();
        for (int k = 0; k < kCurves; ++k) {
            const Clock::time_point start = Clock::now();
            CompileFormula(formulas[k]);
            const Clock::time_point compiled = Clock::now();
            derivatives[k] = formulas[k]->MakeDerivative(CodeU);
            const Clock::time_point derived = Clock::now();
            CompileFormula(derivatives[k]);
            derivatives[k]->ReleaseTree();
            compiling += compiled - start + (Clock::now() - derived);
            deriving += derived - compiled;
        }
        state.PauseTiming();
        for (int k = 0; k < kCurves; ++k) {
            delete derivatives[k];
            delete formulas[k];
        }
        state.ResumeTiming();
    }
    const double curves = static_cast<double>(state.iterations()) * kCurves;
    state.counters["compile_us"] = Microseconds(compiling) / curves;
    state.counters["derive_us"] = Microseconds(deriving) / curves;
    state.counters["us_per_curve"] = Microseconds(compiling + deriving) / curves;
}

void OneShapeCurves(benchmark::State& state)
{
    Prepare(state, OneShape);
}

void OwnShapeCurves(benchmark::State& state)
{
    Prepare(state, OwnShape);
}

}  // namespace

BENCHMARK(OneShapeCurves)->Unit(benchmark::kMillisecond);
BENCHMARK(OwnShapeCurves)->Unit(benchmark::kMillisecond);
