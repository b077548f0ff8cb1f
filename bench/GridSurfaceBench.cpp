// Grid surfaces of z = sin(x y): the time to compute a 100 x 100 and a
// 400 x 400 grid with one worker and with one worker per processor (the
// grid is one job, so both should match); the 100 x 100 grid with a
// condition beside the one without (x^2 + y^2 < 3, which the intervals
// decide at every point, and sinh(asinh x) >= x, which every point asks of
// the ball arithmetic and none answers); and the frames per second of a
// 3D view of 800 x 600 turning the finished surface, once its first frame
// (which pays the one-time set-up of the view and its mesh) is drawn: that
// first frame is timed on its own. Run the frame rates under an X server
// (xvfb-run with GLX for llvmpipe).
#include "CoreUtilities/GraphWorkerPool.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "evaluation/CompiledFormula.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/SymbolCodes.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs3d/A3DDrawingView.h"
#include "graphs3d/AGridSurface.h"
#include "rendering/GLProbe.h"
#include "rendering/ViewRenderContext.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// The resolution whose grid has n points a side.
double ResolutionFor(int32_t n)
{
    return (n - 5 + 0.5) / 74;
}

AGridSurface* SinXY(DocState& doc, int32_t n, const double* range, ViewRenderContext* ctx)
{
    auto* z = new CompiledFormula(MakeSin(MakeProduct(MakeVariableNode(CodeU), MakeVariableNode(CodeV))), &doc);
    auto* x = new CompiledFormula(MakeVariableNode(CodeU), &doc);
    auto* y = new CompiledFormula(MakeVariableNode(CodeV), &doc);
    auto* colour = new AGraphColor(ctx, &doc);
    return new AGridSurface(x, y, z, ResolutionFor(n), 1, colour, nullptr, 0, range, range + 1, range, range + 1,
                            ctx);
}

void WaitComplete(AGridSurface& s)
{
    while (!s.IsComplete())
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// Computing: workers 1 or 0 (one per processor).
void Compute(benchmark::State& state)
{
    InitFormulaEngine();
    RestartGraphWorkers(static_cast<int32_t>(state.range(1)));
    DocState doc;
    ViewRenderContext ctx;
    const double range[2] = {-2, 2};
    const int32_t n = static_cast<int32_t>(state.range(0));
    AGridSurface* s = SinXY(doc, n, range, &ctx);
    WaitComplete(*s);
    if (s->GridSize() != n)
        state.SkipWithError("grid size");
    for (auto _ : state) {
        s->Restart();
        WaitComplete(*s);
    }
    state.counters["workers"] = GetProcessorCount();
    delete s;
    RestartGraphWorkers(0);
}
BENCHMARK(Compute)->Args({100, 1})->Args({400, 1})->Args({100, 0})->Args({400, 0})->Unit(benchmark::kMillisecond);

// The condition of the second argument (0 none, 1 decided by the intervals,
// 2 by none) on the 100 x 100 grid, one worker.
void ComputeWithCondition(benchmark::State& state)
{
    InitFormulaEngine();
    RestartGraphWorkers(1);
    DocState doc;
    ViewRenderContext ctx;
    const double range[2] = {-2, 2};
    const int32_t n = static_cast<int32_t>(state.range(0));
    auto x = [] { return MakeVariableNode(CodeX); };
    FormulaNode* tree = nullptr;
    if (state.range(1) == 1)
        tree = MakeBinaryNode(KindLess, MakeSum(MakeSquare(x()), MakeSquare(MakeVariableNode(CodeY))),
                              MakeNumberNode(3));
    else if (state.range(1) == 2)
        tree = MakeBinaryNode(KindGeq, MakeSinh(MakeUnaryNode(KindAsinh, x())), x());
    auto* z = new CompiledFormula(MakeSin(MakeProduct(MakeVariableNode(CodeU), MakeVariableNode(CodeV))), &doc);
    auto* fx = new CompiledFormula(MakeVariableNode(CodeU), &doc);
    auto* fy = new CompiledFormula(MakeVariableNode(CodeV), &doc);
    auto* condition = tree ? new CompiledFormula(tree, &doc) : nullptr;
    auto* s = new AGridSurface(fx, fy, z, ResolutionFor(n), 1, new AGraphColor(&ctx, &doc), condition, 0, range,
                               range + 1, range, range + 1, &ctx);
    WaitComplete(*s);
    for (auto _ : state) {
        s->Restart();
        WaitComplete(*s);
    }
    state.counters["shown"] = s->TriangleCount();
    delete s;
    RestartGraphWorkers(0);
}
BENCHMARK(ComputeWithCondition)->Args({100, 0})->Args({100, 1})->Args({100, 2})->Unit(benchmark::kMillisecond);

QApplication& App()
{
    static int argc = 1;
    static char name[] = "GridSurfaceBench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void TurnBy(A3DDrawingView& view, double c, double s)
{
    // A small turn about the vertical axis.
    for (auto& row : view.rotation) {
        const double x = row[0], y = row[1];
        row[0] = c * x - s * y;
        row[1] = s * x + c * y;
    }
}

// Warm frames of an OpenGL view turning the finished surface (the software
// mode draws into the graph pane's picture, which this view has not). The
// first frame is drawn before the timed loop and reported as cold_ms.
void Turn(benchmark::State& state)
{
    QApplication& app = App();
    InitFormulaEngine();
    StartGraphWorkers();
    static bool probed = (ProbeOpenGL(), true);
    (void)probed;
    QWidget pane;
    pane.resize(800, 600);
    pane.show();
    app.processEvents();
    DocState doc;
    ViewRenderContext* ctx = CreateRenderContext();
    ctx->SetOwner(&pane, &doc);
    ctx->SetRequestedMode(RenderModeGLWindow);
    A3DDrawingView view(ctx);
    view.rect = ShortRect{0, 0, 600, 800};
    view.spinSpeed = 0;
    const int32_t n = static_cast<int32_t>(state.range(0));
    AGridSurface* s = SinXY(doc, n, &view.xMin, ctx);
    view.graphs.Push(s);
    WaitComplete(*s);
    s->SetOption(OptionUploadMesh, 0);
    const double a = 0.02, c = std::cos(a), sn = std::sin(a);
    const auto coldStart = std::chrono::steady_clock::now();
    TurnBy(view, c, sn);
    view.DrawFrame();
    app.processEvents();
    const double coldSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - coldStart).count();
    int64_t frames = 0;
    ResetTrianglesDrawn();
    for (auto _ : state) {
        TurnBy(view, c, sn);
        view.DrawFrame();
        app.processEvents();
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["cold_ms"] = coldSeconds * 1e3;
    state.counters["mode"] = ctx->GetMode();
    state.counters["triangles"] = frames ? static_cast<double>(GetTrianglesDrawn()) / frames : 0;
    state.SetLabel(GetGLRendererName());
    view.FreeGraphs();
    ctx->Release();
    DestroyAllGLWindows();
}
BENCHMARK(Turn)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
