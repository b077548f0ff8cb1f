// Relations shaded on a 512 x 512 view by interval subdivision, against
// sampling every pixel centre with the batch (grid) interpreter:
// - one: the plot on one worker (one part);
// - all: the plot on every worker (one part per processor);
// - sampling: the relation at each pixel centre, row by row, on one thread;
// - corners: the side difference at every pixel corner, row by row, on one
//   thread (one evaluation per pixel, as sampling), a pixel shaded where a
//   corner satisfies an inequality or the corners' signs differ for an
//   equation.
// Counters: milliseconds each way, one / sampling, all / sampling and one /
// corners, and, from a native reference that looks for a solution in each
// pixel (a 6 x 6 lattice of points over the pixel: a point where the
// inequality holds, or a sign change of left minus right for an equation),
// the pixels holding a solution that sampling leaves blank (missed), that
// sampling shades though the lattice finds none there (stray), the same two
// for the corners, and the pixels the plot leaves blank (plot_missed, which
// must be 0). Sampling at centres is the weaker reference: it misses most
// of an equation's curve and the thin parts of an inequality's region, where
// the corners find nearly all at the same cost.
#include "CoreUtilities/GraphWorkerPool.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/GridEvalState.h"
#include "evaluation/GridProgramSet.h"
#include "evaluation/InterpreterBuild.h"
#include "formula/FormulaEngine.h"
#include "graphmodel/AGraphColor.h"
#include "graphs2d/A2DInequality.h"
#include "graphs2d/ViewMapping.h"
#include "support/FormulaReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kSide = 512;
constexpr int kLattice = 6;

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void WaitForPlot(A2DInequality& plot)
{
    while (!plot.IsComplete())
        std::this_thread::yield();
}

// f(x, y): the relation's left minus right side; holds(f) for an inequality.
using Side = std::function<double(double, double)>;

// The pixel holds a solution by the lattice.
bool LatticeFindsSolution(const Side& f, bool isEquation, const ViewMapping& m, int row, int column)
{
    bool negative = false, positive = false;
    for (int i = 0; i < kLattice; ++i) {
        for (int j = 0; j < kLattice; ++j) {
            const double x = (column - m.originX - 0.5 + i / (kLattice - 1.0)) * m.unitsPerPixelX;
            const double y = -(row - m.originY - 0.5 + j / (kLattice - 1.0)) * m.unitsPerPixelY;
            const double v = f(x, y);
            if (!isEquation && v > 0)
                return true;
            negative |= v < 0;
            positive |= v > 0;
            if (v == 0 && isEquation)
                return true;
        }
    }
    return isEquation && negative && positive;
}

void Relation(benchmark::State& state, const char* text, const char* difference, bool isEquation, double scale,
              Side f)
{
    InitFormulaEngine();
    SelectInterpreterBuild();
    StartWorkerThreads();
    DocState doc;
    ViewMapping mapping;
    ShortRect rect;
    SetShortRect(rect, 0, 0, kSide, kSide);
    // The origin a little off the centre, so that no pixel edge meets an axis.
    mapping.Set(rect, kSide / 2 + 0.37, kSide / 2 - 0.29, scale, -scale, 1);

    std::unique_ptr<A2DInequality> plots[2];
    for (int way : {0, 1}) {
        plots[way] = std::make_unique<A2DInequality>(new CompiledFormula(ReadFormula(text), &doc), nullptr,
                                                     new AGraphColor(nullptr, &doc), ClassifiedBoundary, isEquation,
                                                     &mapping, way == 0 ? 1 : 0);
        WaitForPlot(*plots[way]);
    }
    CompiledFormula rows(ReadFormula(text), &doc);
    std::unique_ptr<GridProgramSet> set(LinkGridFormula(&rows));
    GridEvalState grid;
    std::vector<double> samples(static_cast<size_t>(kSide) * kSide);
    const double x0 = -mapping.originX * mapping.unitsPerPixelX, y0 = mapping.originY * mapping.unitsPerPixelY;
    CompiledFormula sides(ReadFormula(difference), &doc);
    std::unique_ptr<GridProgramSet> sideSet(LinkGridFormula(&sides));
    constexpr int kCorners = kSide + 1;
    std::vector<double> corners(static_cast<size_t>(kCorners) * kCorners);
    std::vector<uint8_t> cornerSigns(corners.size());
    std::vector<uint8_t> cornerMarks(static_cast<size_t>(kSide) * kSide);
    auto cornerSampler = [&] {
        PrepareGrid2D(x0 - 0.5 * mapping.unitsPerPixelX, y0 + 0.5 * mapping.unitsPerPixelY, mapping.unitsPerPixelX,
                      -mapping.unitsPerPixelY, kCorners, kCorners, sideSet.get(), &grid);
        for (int j = 0; j < kCorners; ++j)
            sides.EvaluateRow(j, &grid, corners.data() + static_cast<size_t>(j) * kCorners);
        // Each corner's sign as bits (1 positive, 2 negative, 4 zero); a
        // pixel's bits are its four corners' together.
        for (size_t k = 0; k < corners.size(); ++k) {
            const double v = corners[k];
            cornerSigns[k] = static_cast<uint8_t>((v > 0) | (v < 0) << 1 | (v == 0) << 2);
        }
        for (int row = 0; row < kSide; ++row) {
            const uint8_t* upper = cornerSigns.data() + static_cast<size_t>(row) * kCorners;
            const uint8_t* lower = upper + kCorners;
            uint8_t* marks = cornerMarks.data() + static_cast<size_t>(row) * kSide;
            for (int column = 0; column < kSide; ++column) {
                const int bits = upper[column] | upper[column + 1] | lower[column] | lower[column + 1];
                marks[column] = static_cast<uint8_t>(isEquation ? (bits & 3) == 3 || (bits & 4) : bits & 1);
            }
        }
        benchmark::ClobberMemory();
    };

    enum { One, All, Sampling, Corners, WayCount };
    double seconds[WayCount] = {};
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < WayCount; ++k) {
            const int way = (round + k) % WayCount;
            const auto start = std::chrono::steady_clock::now();
            if (way == Corners) {
                cornerSampler();
            } else if (way == Sampling) {
                PrepareGrid2D(x0, y0, mapping.unitsPerPixelX, -mapping.unitsPerPixelY, kSide, kSide, set.get(),
                              &grid);
                for (int j = 0; j < kSide; ++j)
                    rows.EvaluateRow(j, &grid, samples.data() + static_cast<size_t>(j) * kSide);
                benchmark::ClobberMemory();
            } else {
                plots[way]->Restart();
                WaitForPlot(*plots[way]);
            }
            seconds[way] += SecondsSince(start);
        }
        state.SetIterationTime(seconds[0] / (round + 1));
        ++round;
    }

    int missed = 0, stray = 0, cornersMissed = 0, cornersStray = 0, plotMissed = 0, differ = 0, shaded = 0;
    for (int row = 0; row < kSide; ++row) {
        for (int column = 0; column < kSide; ++column) {
            const bool solution = LatticeFindsSolution(f, isEquation, mapping, row, column);
            const bool sampled = samples[static_cast<size_t>(row) * kSide + column] == 1;
            const bool drawn = (plots[0]->LevelAt(row, column) & 1) != 0;
            missed += solution && !sampled;
            stray += sampled && !solution;
            const bool marked = cornerMarks[static_cast<size_t>(row) * kSide + column] != 0;
            cornersMissed += solution && !marked;
            cornersStray += marked && !solution;
            plotMissed += solution && !drawn;
            differ += plots[0]->LevelAt(row, column) != plots[1]->LevelAt(row, column);
            shaded += drawn;
        }
    }
    if (differ)
        state.SkipWithError("one and all workers give different masks");
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_one"] = seconds[0] * 1e3 / n;
    state.counters["ms_all"] = seconds[1] * 1e3 / n;
    state.counters["ms_sampling"] = seconds[Sampling] * 1e3 / n;
    state.counters["ms_corners"] = seconds[Corners] * 1e3 / n;
    state.counters["one_x_sampling"] = seconds[0] / seconds[Sampling];
    state.counters["all_x_sampling"] = seconds[1] / seconds[Sampling];
    state.counters["one_x_corners"] = seconds[0] / seconds[Corners];
    state.counters["one_x_all"] = seconds[0] / seconds[1];
    state.counters["evals_per_pixel"] =
        static_cast<double>(plots[0]->BoxEvaluations()) / (n + 1) / (static_cast<double>(kSide) * kSide);
    state.counters["sampling_missed"] = missed;
    state.counters["sampling_stray"] = stray;
    state.counters["corners_missed"] = cornersMissed;
    state.counters["corners_stray"] = cornersStray;
    state.counters["plot_missed"] = plotMissed;
    state.counters["plot_shaded"] = shaded;
    state.SetLabel(std::to_string(GetProcessorCount()) + " workers");
}

BENCHMARK_CAPTURE(Relation, disc, "x^2+y^2<4", "4-(x^2+y^2)", false, 64,
                  [](double x, double y) { return 4 - (x * x + y * y); })
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Relation, sinxy, "sin(x*y)>0", "sin(x*y)", false, 32, [](double x, double y) { return std::sin(x * y); })
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Undefined left of the y axis: the half where x < 0 costs what deciding
// that nothing is defined there costs.
BENCHMARK_CAPTURE(Relation, sqrtx, "y<sqrt(x)", "sqrt(x)-y", false, 64,
                  [](double x, double y) { return std::sqrt(x) - y; })
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Relation, cubic, "y^2=x^3-x", "y^2-(x^3-x)", true, 64,
                  [](double x, double y) { return y * y - (x * x * x - x); })
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Hard relations settling on one worker at 1000 x 800, each against the
// disc on the same view in the same run (rounds interleaved): seconds to
// settle and the ratio to the disc. The views: products, sums and
// compositions with poles of tan, branches crossing at a saddle zoomed in,
// a cubic, and thin regions.
struct HardView {
    const char* name;
    const char* relation;
    bool isEquation;
    double centreX, centreY, scale;
};

constexpr HardView kHardViews[] = {
    {"cubic", "y^2=x^3-x", true, 0, 0, 64},
    {"tan_product", "x*tan(y)=1", true, 0, 0, 64},
    {"tan_sum", "tan(x)+tan(y)=1", true, 0, 0, 64},
    {"tan_composed", "tan(x*y)=x", true, 0, 0, 64},
    {"powers_1e2", "x^y=y^x", true, 2.718281828459045, 2.718281828459045, 64e2},
    {"powers_1e4", "x^y=y^x", true, 2.718281828459045, 2.718281828459045, 64e4},
    {"powers_1e6", "x^y=y^x", true, 2.718281828459045, 2.718281828459045, 64e6},
    {"self_powers_1e4", "x^x=y^y", true, 0.36787944117144233, 0.36787944117144233, 64e4},
    // A term without slopes: the search runs out of budget and marks the
    // view undecided.
    {"no_slopes_1e4", "x^y=y^x+max(0,x-9)", true, 2.718281828459045, 2.718281828459045, 64e4},
    {"step_term_1e4", "x^y=y^x+floor(x/1000)", true, 2.718281828459045, 2.718281828459045, 64e4},
    {"thin_ring", "abs(x^2+y^2-4)<0.01", false, 0, 0, 64},
    {"thin_wave", "abs(y-sin(x))<0.005", false, 0, 0, 64},
};

double SettleSeconds(DocState& doc, const char* relation, bool isEquation, double cx, double cy, double scale)
{
    constexpr int kWidth = 1000, kHeight = 800;
    ViewMapping mapping;
    ShortRect rect;
    SetShortRect(rect, 0, 0, kHeight, kWidth);
    mapping.Set(rect, kWidth / 2 + 0.37 - cx * scale, kHeight / 2 - 0.29 + cy * scale, scale, -scale, 1);
    const auto start = std::chrono::steady_clock::now();
    A2DInequality plot(new CompiledFormula(ReadFormula(relation), &doc), nullptr, new AGraphColor(nullptr, &doc),
                       ClassifiedBoundary, isEquation, &mapping, 1);
    WaitForPlot(plot);
    return SecondsSince(start);
}

void HardRelation(benchmark::State& state, HardView view)
{
    InitFormulaEngine();
    SelectInterpreterBuild();
    StartWorkerThreads();
    DocState doc;
    double seconds = 0, disc = 0;
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            if ((round + k) % 2 == 0)
                seconds += SettleSeconds(doc, view.relation, view.isEquation, view.centreX, view.centreY, view.scale);
            else
                disc += SettleSeconds(doc, "x^2+y^2<4", false, 0, 0, 64);
        }
        state.SetIterationTime(seconds / (round + 1));
        ++round;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_one"] = seconds * 1e3 / n;
    state.counters["ms_disc"] = disc * 1e3 / n;
    state.counters["x_disc"] = seconds / disc;
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        state.counters["load"] = load[0];
}

void RegisterHardViews()
{
    for (const HardView& v : kHardViews) {
        benchmark::RegisterBenchmark((std::string("HardRelation/") + v.name).c_str(), HardRelation, v)
            ->Iterations(7)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

const bool kHardViewsRegistered = (RegisterHardViews(), true);

}  // namespace
