// From Draw Graph to the first complete frame of a 1000 x 700 2D view, for
// documents whose lines are given as formula text: the analysis, the idle
// slices of graph building, the graph workers, and the view drawn into its
// offscreen surface. Whatever graph kinds are registered are built; a line
// whose form has no builder yet is built as nothing and costs only its
// classification.
#include "support/BenchDocument.h"

#include "bench/BenchFormulas.h"
#include "document/DocumentTask.h"
#include "drawing/CoverageMask.h"
#include "evaluation/CompiledFormula.h"
#include "formula/FormulaEngine.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/AGraphView.h"
#include "graphs2d/AFunctionOf_XorY.h"
#include "graphs2d/GraphSet.h"
#include "graphs2d/PlotTiles.h"
#include "graphs2d/ViewMapping.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> TenCurves()
{
    std::vector<std::string> lines;
    for (int k = 1; k <= 10; ++k)
        lines.push_back("y=sin(" + std::to_string(k) + "*x)*x");
    return lines;
}

void Run(benchmark::State& state, const std::vector<std::string>& lines)
{
    BenchDocument document(lines);
    for (auto _ : state)
        document.DrawGraphToFirstFrame();
    state.counters["lines"] = static_cast<double>(lines.size());
}

void BM_DrawGraphSinTimesX(benchmark::State& state)
{
    Run(state, {"y=sin(x)*x"});
}

void BM_DrawGraphTenCurves(benchmark::State& state)
{
    Run(state, TenCurves());
}

// The program's own benchmark spends most of its 2D time on this flow and on
// the implicit surface of the 3D set; the flow is here so it can be profiled.
void BM_DrawGraphPhaseFlow(benchmark::State& state)
{
    Run(state, {"function(optotal(t),vector(x,y))=vector(-y,x+2*sin(2*pi*n*x))"});
}

// The peer of a frame: the curve sampled at every pixel column as plain
// C++, and drawn as one antialiased QPainter polyline, 2 pixels wide, on a
// cleared 1000 x 700 image.
void PeerFrame(QImage& image, std::vector<QPointF>& points)
{
    const int width = image.width(), height = image.height();
    for (int i = 0; i < width; ++i) {
        double x = -10 + 20.0 * i / width;
        double y = std::sin(x) * x;
        points[i] = QPointF(i, height / 2 - y * height / 20);
    }
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x33, 0x66, 0xCC), 2));
    painter.drawPolyline(points.data(), width);
}

// Per round, in turns: the frame of a complete y = sin(x) x (graph paper,
// curve and axes; ours redraws, as after an expose), the same curve
// computed afresh and drawn, the frame of an empty view (the fixed part),
// and the peer frame. Counters: each way in microseconds, and ours as
// multiples of the peer in the median round.
void BM_CurveFrameAgainstPolyline(benchmark::State& state)
{
    BenchDocument curve({"y=sin(x)*x"});
    curve.DrawGraphToFirstFrame();
    BenchDocument empty({});
    empty.DrawGraphToFirstFrame();
    QImage image(1000, 700, QImage::Format_RGB32);
    std::vector<QPointF> points(1000);
    enum { Redraw, Recompute, Empty, Peer, WayCount };
    std::vector<double> seconds[WayCount];
    for (auto _ : state) {
        const size_t round = seconds[0].size();
        for (int k = 0; k < WayCount; ++k) {
            const int way = static_cast<int>((round + k) % WayCount);
            auto start = std::chrono::steady_clock::now();
            switch (way) {
            case Redraw:
                curve.doc.Graphs->Draw(3, 1);
                break;
            case Recompute:
                static_cast<GraphSet*>(curve.doc.Graphs)->active->RestartAllGraphs();
                curve.CompleteAndDraw();
                break;
            case Empty:
                empty.doc.Graphs->Draw(3, 1);
                break;
            case Peer:
                PeerFrame(image, points);
                break;
            }
            seconds[way].push_back(BenchSecondsSince(start));
        }
        state.SetIterationTime(seconds[Redraw].back());
    }
    auto mean = [](const std::vector<double>& v) {
        double total = 0;
        for (double x : v)
            total += x;
        return v.empty() ? 0 : total / v.size() * 1e6;
    };
    state.counters["us_redraw"] = mean(seconds[Redraw]);
    state.counters["us_recompute"] = mean(seconds[Recompute]);
    state.counters["us_empty"] = mean(seconds[Empty]);
    state.counters["us_peer"] = mean(seconds[Peer]);
    state.counters["redraw_x_peer"] = BenchMedianRatio(seconds[Redraw], seconds[Peer]);
    state.counters["recompute_x_peer"] = BenchMedianRatio(seconds[Recompute], seconds[Peer]);
    state.counters["empty_x_peer"] = BenchMedianRatio(seconds[Empty], seconds[Peer]);
}

// The drawing alone of the long document's curves as the graph workers make
// the pane's picture: 400 complete curves y = sin(x + k/100) x^2 -
// sqrt(x^2 + 1)/(2 + cos x) (a cosine every tenth) in a doubled 256 x 260
// view at 64 pixels a unit, the pane of the long open, each drawn onto every
// strip of one tile of a white surface in turn, on this thread, as the
// workers share out a view so narrow. Counters: the time a curve takes
// drawn whole, and the pixels the first strip's curves cover.
void BM_DrawLongDocumentCurvesByStrips(benchmark::State& state)
{
    constexpr int kCurves = 400, kWidth = 512, kHeight = 520, kStripColumns = kPlotTileColumns;
    InitFormulaEngine();
    StartWorkerThreads();
    DocState doc;
    ViewMapping mapping;
    ShortRect rect;
    SetShortRect(rect, 0, 0, kHeight, kWidth);
    mapping.Set(rect, kWidth / 2.0, kHeight / 2.0, 128, -128, 2);
    mapping.doc = &doc;
    std::vector<std::unique_ptr<AFunctionOf_XorY>> curves;
    for (int k = 0; k < kCurves; ++k) {
        const std::string text = std::string(k % 10 == 0 ? "cos" : "sin") + "(u+" + std::to_string(k) +
            "/100)*u^2-sqrt(u^2+1)/(2+cos(u))";
        FormulaNode* tree = BenchTree(text.c_str(), "u", "0");
        if (!tree) {
            state.SkipWithError("the formula is not read");
            return;
        }
        auto* colour = new AGraphColor(nullptr, &doc);
        colour->rgb = 0x3366CC;
        curves.push_back(std::make_unique<AFunctionOf_XorY>(new CompiledFormula(tree, &doc), true, colour,
                                                            RefinedBounds, &mapping, 0));
    }
    for (auto& curve : curves) {
        while (!curve->IsComplete())
            std::this_thread::yield();
    }
    std::vector<uint32_t> picture(static_cast<size_t>(kStripColumns) * kHeight);
    const int tiles = (kWidth + kPlotTileColumns - 1) / kPlotTileColumns;
    std::vector<TileRows> reach(static_cast<size_t>(tiles));
    int64_t covered = 0;
    for (auto _ : state) {
        std::fill(picture.begin(), picture.end(), 0xFFFFFF);
        for (int left = 0; left < kWidth; left += kStripColumns) {
            MaskSurface strip;
            strip.base = reinterpret_cast<uint8_t*>(picture.data());
            strip.rowBytes = kStripColumns * 4;
            SetShortRect(strip.bounds, 0, left, kHeight, std::min(kWidth, left + kStripColumns));
            for (auto& curve : curves)
                curve->DrawOn(strip, PlotTiles{nullptr, reach.data()});
            if (left == 0)
                covered = std::count_if(picture.begin(), picture.end(), [](uint32_t p) { return p != 0xFFFFFF; });
        }
    }
    state.counters["us_a_curve"] = benchmark::Counter(static_cast<double>(kCurves),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
    state.counters["first_strip_pixels"] = static_cast<double>(covered);
}

}  // namespace

BENCHMARK(BM_DrawLongDocumentCurvesByStrips)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CurveFrameAgainstPolyline)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawGraphSinTimesX)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DrawGraphTenCurves)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DrawGraphPhaseFlow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
