// The pace of an animated y = sin(x + n) in the real main window, run by the
// program's own event loop and idle timer: steps and frames per second,
// against two references measured in the same round: the rate the
// document's throttle allows (30 frames a second), and the rate at which
// this process steps, completes and draws the same graph back to back.
// "pace" is the steps per second over the lower of the two; "cpu" the share
// of one core the process used while animating. Each repetition is one
// round of both; quote the medians. Runs offscreen unless told otherwise.
#include "support/MainWindowDriver.h"
#include "support/ScheduleCounter.h"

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
#include <ctime>
#include <thread>

namespace {

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The program's window, started once: one application per process.
MainWindowDriver& Window()
{
    static MainWindowDriver* window = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* w = new MainWindowDriver;
        if (!w->Start())
            return w;
        w->TypeEquation(QStringLiteral("y=sin(x+n){RET}"));
        w->WaitForGraphs();
        return w;
    }();
    return *window;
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
    MainWindowDriver& window = Window();
    DocState* doc = window.Doc();
    if (!doc || !doc->DrawGraph || !doc->AnyLineUsesSliderVariable()) {
        state.SkipWithError("the window did not graph y=sin(x+n)");
        return;
    }
    const double limit = 1000.0 / std::max(AnimationFrameMilliseconds(doc->SliderThrottle), 1);
    double reference = 0, steps = 0, frames = 0, cpu = 0;
    ScheduleCounter counter;
    for (auto _ : state) {
        reference = BackToBackRate(counter, doc, 1000);

        // The program's own loop, as a person's click on Animate leaves it.
        window.Frame()->RunCommand(32788);
        counter.steps = counter.frames = 0;
        const double cpuStart = ProcessCpuSeconds();
        const uint64_t start = ClockMicroseconds();
        QEventLoop loop;
        QTimer::singleShot(3000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = static_cast<double>(ClockMicroseconds() - start) * 1e-6;
        cpu = (ProcessCpuSeconds() - cpuStart) / seconds;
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
}

}  // namespace

BENCHMARK(BM_AnimationPace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
