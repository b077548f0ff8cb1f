// The same 1000 x 700 (logical pixels) 2D view drawn on an unscaled screen
// and on one scaled by 2 (QT_SCALE_FACTOR=2: the pane has twice the device
// pixels each way, which the window passes on as the pane's pixel ratio),
// in one run. Both antialias, as the program does unless told not to: the
// plots draw on a surface twice the pane's size each way and are halved.
// Per view, each round in turns whose order changes every round:
// - redraw: the frame of the complete graph drawn again (paper, axes,
//   labels, plots), as after an expose or a slider step's finished graph;
// - recompute: the graph computed afresh and drawn, as after an edit.
// Counters: the medians of each way in milliseconds, and the median round's
// ratio of scale 2 to scale 1 for each ("x_pixels": that ratio over the 4
// times the pixels), with the machine's load at the end.
#include "support/BenchDocument.h"

#include "bench/BenchFormulas.h"
#include "drawing/DDUtils.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "graphs2d/PanePixels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 700;

A2DGraphView* ViewOf(BenchDocument& document)
{
    return static_cast<GraphSet*>(document.doc.Graphs)->views2D[0];
}

// A document at a pixel ratio, centred on the origin and drawn complete.
// The ratio is the pane's, read as it is laid out and drawn: set again
// before every use.
struct ScaledDocument {
    ScaledDocument(const std::vector<std::string>& lines, int ratio)
        : ratio(ratio), document((SetPanePixelRatio(ratio), lines), kWidth * ratio, kHeight * ratio)
    {
        ViewOf(document)->Zoom(6);
        document.DrawGraphToFirstFrame();
    }
    void Use() const
    {
        SetPanePixelRatio(ratio);
        SetCurrentPort(document.surface);
    }
    int ratio;
    BenchDocument document;
};

void Run(benchmark::State& state, const std::vector<std::string>& lines)
{
    ScaledDocument one(lines, 1), two(lines, 2);
    for (const ScaledDocument* d : {&one, &two}) {
        d->Use();
        const A2DGraphView* view = ViewOf(const_cast<BenchDocument&>(d->document));
        if (ShortRectWidth(view->rect) != kWidth * d->ratio || view->drawMapping.pixelsPerScreenPixelX != 2) {
            state.SkipWithError("the view is not of the pane's device pixels, antialiased");
            return;
        }
    }
    enum { Redraw1, Redraw2, Recompute1, Recompute2, WayCount };
    std::vector<double> seconds[WayCount];
    for (auto _ : state) {
        const size_t round = seconds[0].size();
        for (int k = 0; k < WayCount; ++k) {
            const int way = static_cast<int>((round + k) % WayCount);
            ScaledDocument& d = way == Redraw1 || way == Recompute1 ? one : two;
            d.Use();
            const auto start = std::chrono::steady_clock::now();
            if (way == Redraw1 || way == Redraw2) {
                d.document.doc.Graphs->Draw(3, 1);
            } else {
                static_cast<GraphSet*>(d.document.doc.Graphs)->active->RestartAllGraphs();
                d.document.CompleteAndDraw();
            }
            seconds[way].push_back(BenchSecondsSince(start));
        }
        state.SetIterationTime(seconds[Redraw2].back());
    }
    SetPanePixelRatio(1);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2] * 1e3;
    };
    state.counters["ms_redraw_1"] = median(seconds[Redraw1]);
    state.counters["ms_redraw_2"] = median(seconds[Redraw2]);
    state.counters["ms_recompute_1"] = median(seconds[Recompute1]);
    state.counters["ms_recompute_2"] = median(seconds[Recompute2]);
    const double redraw = BenchMedianRatio(seconds[Redraw2], seconds[Redraw1]);
    const double recompute = BenchMedianRatio(seconds[Recompute2], seconds[Recompute1]);
    state.counters["redraw_2_x_1"] = redraw;
    state.counters["recompute_2_x_1"] = recompute;
    state.counters["redraw_x_pixels"] = redraw / 4;
    state.counters["recompute_x_pixels"] = recompute / 4;
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        state.counters["load"] = load[0];
}

void BM_Curve(benchmark::State& state)
{
    Run(state, {"y=sin(x)*x^2"});
}

void BM_TenCurves(benchmark::State& state)
{
    std::vector<std::string> lines;
    for (int k = 1; k <= 10; ++k)
        lines.push_back("y=sin(" + std::to_string(k) + "*x)*x");
    Run(state, lines);
}

void BM_ImplicitCurve(benchmark::State& state)
{
    Run(state, {"x^2+y^3=x*y"});
}

void BM_Inequality(benchmark::State& state)
{
    Run(state, {"y<sin(x)*x"});
}

}  // namespace

BENCHMARK(BM_Curve)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenCurves)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImplicitCurve)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inequality)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
