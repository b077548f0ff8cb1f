// One small document opened again and again in the real main window, as a
// person does it: Ctrl held, File > Open, the name given in the file dialog,
// then the graph drawn. After the tenth open and after the last: resident
// memory and the heap's bytes in use, and what each open after the tenth
// left behind (the goal: 100 opens within 1 MB of the tenth). Editing and
// saving in turns are measured the same way. Runs offscreen unless told
// otherwise.
#include "support/FileDialogAnswer.h"
#include "support/MainWindowDriver.h"
#include "bench/support/WindowBenchStart.h"

#include "app/CMainFrame.h"
#include "app/COndrelDoc.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <functional>
#include <string>

namespace {

MainWindowDriver& Window()
{
    static MainWindowDriver window;
    return window;
}

double HeapMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

// Three lines: a curve, a text block and a value.
const QString& SmallDocument()
{
    static const QString path = [] {
        const QString written = BenchFilePath(QStringLiteral("reopen.vlf"));
        WriteBenchFile(written, "Vellumor 4;\rExpr y=x^2-1;\rText \"A note on the curve\";\rExpr a=3+4;\r");
        return written;
    }();
    return path;
}

bool OpenThroughTheMenu(const QString& path, bool dialog)
{
    QWindow* frame = Window().Frame()->windowHandle();
    // Held, the file opens in this window rather than a new copy.
    QTest::keyPress(frame, Qt::Key_Control, Qt::ControlModifier);
    if (dialog)
        AnswerFileDialog(path);
    else
        SetFileDialogHook([path](bool, const QString&, const QString&) { return path; });
    const bool chosen = Window().ChooseMenuItem(QStringLiteral("File"), QStringLiteral("Open..."));
    QTest::keyRelease(frame, Qt::Key_Control);
    SetFileDialogHook(nullptr);
    return chosen && Window().WaitForGraphs();
}

struct Figures {
    double residentAtTenth = 0, residentAtLast = 0, heapAtTenth = 0, heapAtLast = 0;
};

// The turns, the figures taken after the tenth and the last.
Figures Turns(int turns, const std::function<bool()>& turn)
{
    Figures f;
    for (int n = 1; n <= turns; ++n) {
        if (!turn())
            return {};
        if (n == 10 || n == turns) {
            Window().Run(50);
            (n == 10 ? f.residentAtTenth : f.residentAtLast) = StatusMegabytes("VmRSS");
            (n == 10 ? f.heapAtTenth : f.heapAtLast) = HeapMegabytes();
        }
    }
    return f;
}

void Report(benchmark::State& state, const Figures& f, int turns)
{
    state.counters["rss_MB_10"] = f.residentAtTenth;
    state.counters["rss_MB_last"] = f.residentAtLast;
    state.counters["rss_growth_MB"] = f.residentAtLast - f.residentAtTenth;
    state.counters["heap_MB_10"] = f.heapAtTenth;
    state.counters["heap_growth_MB"] = f.heapAtLast - f.heapAtTenth;
    state.counters["heap_kB_per_turn"] = (f.heapAtLast - f.heapAtTenth) * 1024 / (turns - 10);
    state.counters["rss_ratio_last_10"] = f.residentAtLast / f.residentAtTenth;
}

constexpr int kTurns = 110;

// The program started on the document, then the turns.
void MeasureTurns(benchmark::State& state, const std::function<bool()>& turn)
{
    UseOffscreenUnlessTold();
    const QString& path = SmallDocument();
    Figures f;
    for (auto _ : state) {
        Window().Stop();
        Window().Start(path);
        f = Turns(kTurns, turn);
    }
    Report(state, f, kTurns);
}

// Without the dialog its answer is given by the program's hook: what the
// document's own open leaves, apart from the toolkit's dialog.
void BM_Reopen(benchmark::State& state, bool dialog)
{
    MeasureTurns(state, [dialog] { return OpenThroughTheMenu(SmallDocument(), dialog); });
}

// A key typed into the formula, then Ctrl+S: the undo steps grow, by design.
void BM_EditAndSave(benchmark::State& state)
{
    int n = 0;
    MeasureTurns(state, [&n] {
        Window().Type(++n % 2 ? QStringLiteral("{END}2") : QStringLiteral("{END}{BS}"));
        return !Window().Save(SmallDocument()).isEmpty();
    });
}

}  // namespace

BENCHMARK_CAPTURE(BM_Reopen, through_the_dialog, true)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Reopen, without_the_dialog, false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_EditAndSave)->Unit(benchmark::kSecond)->Iterations(1);
