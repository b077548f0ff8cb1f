// From Draw Graph to the first complete frame of a 1000 x 700 2D view, for
// documents whose lines are given as formula text: the analysis, the idle
// slices of graph building, the graph workers, and the view drawn into its
// offscreen surface. Whatever graph kinds are registered are built; a line
// whose form has no builder yet is built as nothing and costs only its
// classification.
#include "support/BenchDocument.h"

#include "bench/BenchFormulas.h"
#include "graphmodel/AGraphView.h"
#include "graphs2d/GraphSet.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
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

}  // namespace

BENCHMARK(BM_CurveFrameAgainstPolyline)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawGraphSinTimesX)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DrawGraphTenCurves)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DrawGraphPhaseFlow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
