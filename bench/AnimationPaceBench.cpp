// The pace of animated curves y = sin(x + n) + k/10 (one, and twenty) in
// the real main window, run by the program's own event loop and idle timer:
// steps and frames per second, against two references measured in the same
// round: the rate the document's throttle allows (30 frames a second), and
// the rate at which this process steps, completes and draws the same graphs
// back to back. "pace" is the steps per second over the lower of the two;
// "cpu" the share of one core the process used while animating,
// "ui_thread_cpu" the share the interface thread used (stepping, drawing
// and waiting for the graphs). Each repetition is one round of both; quote
// the medians. Runs offscreen unless told otherwise.
#include "support/MainWindowDriver.h"
#include "support/ScheduleCounter.h"
#include "bench/support/WindowBenchStart.h"

#include "app/CMainFrame.h"
#include "CoreUtilities/Clock.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "document/GraphSchedule.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <thread>

namespace {

// The program's window on a document of curves y = sin(x + n) + k/10, k
// from 0; started again only when the number of curves changes (one
// application per process at a time).
MainWindowDriver& Window(int curves)
{
    static MainWindowDriver window;
    static int shown = 0;
    if (shown == curves)
        return window;
    UseOffscreenUnlessTold();
    const QString path = BenchFilePath(QStringLiteral("curves-%1.vlf").arg(curves));
    std::string text = "Vellumor 4;DrawGraph 1;";
    for (int k = 0; k < curves; ++k)
        text += "Expr y=sin(x+n)+" + std::to_string(k) + "/10;";
    WriteBenchFile(path, text);
    window.Stop();
    if (window.Start(path))
        window.WaitForGraphs();
    shown = curves;
    return window;
}

// Frames per second of the same graph stepped, completed and drawn as fast
// as this process can, outside the schedule.
double BackToBackRate(const ScheduleCounter& counter, DocState* doc, int milliseconds)
{
    const uint64_t start = ClockMicroseconds();
    int64_t frames = 0;
    while (ClockMicroseconds() - start < static_cast<uint64_t>(milliseconds) * 1000) {
        counter.Step(doc);
        while (!doc->Graphs->AreAllComplete())
            std::this_thread::yield();
        doc->Graphs->UploadAllMeshes();
        counter.RedrawPane(doc);
        ++frames;
    }
    return frames * 1e6 / static_cast<double>(ClockMicroseconds() - start);
}

void BM_AnimationPace(benchmark::State& state)
{
    MainWindowDriver& window = Window(static_cast<int>(state.range(0)));
    DocState* doc = window.Doc();
    if (!doc || !doc->DrawGraph || !doc->AnyLineUsesSliderVariable()) {
        state.SkipWithError("the window did not graph the curves of y=sin(x+n)");
        return;
    }
    const double limit = 1000.0 / std::max(AnimationFrameMilliseconds(doc->SliderThrottle), 1);
    double reference = 0, steps = 0, frames = 0, cpu = 0, uiCpu = 0;
    ScheduleCounter counter;
    for (auto _ : state) {
        reference = BackToBackRate(counter, doc, 1000);

        // The program's own loop, as a person's click on Animate leaves it.
        window.Frame()->RunCommand(32788);
        counter.steps = counter.frames = 0;
        const double cpuStart = ProcessCpuSeconds();
        const double uiCpuStart = ThreadCpuSeconds();
        const uint64_t start = ClockMicroseconds();
        QEventLoop loop;
        QTimer::singleShot(3000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = static_cast<double>(ClockMicroseconds() - start) * 1e-6;
        cpu = (ProcessCpuSeconds() - cpuStart) / seconds;
        uiCpu = (ThreadCpuSeconds() - uiCpuStart) / seconds;
        steps = static_cast<double>(counter.steps) / seconds;
        frames = static_cast<double>(counter.frames) / seconds;
        window.Frame()->RunCommand(32788);
        window.WaitForGraphs();
    }
    state.counters["steps_per_s"] = steps;
    state.counters["frames_per_s"] = frames;
    state.counters["limit_fps"] = limit;
    state.counters["back_to_back_fps"] = reference;
    state.counters["pace"] = steps / std::min(limit, reference);
    state.counters["cpu"] = cpu;
    state.counters["ui_thread_cpu"] = uiCpu;
}

}  // namespace

BENCHMARK(BM_AnimationPace)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
