// A keystroke in the first line of documents of 3, 1,000 and 10,000 graphed
// straight lines y = x/(k mod 7 + 1) + k/1000, in the real main window, in
// turns within each round: "key_ms" the key's own handling (the call that
// delivers it), "settled_ms" from the key, with Return typed at once, to the
// program at rest again (the analysis done, every graph complete, the panes
// drawn), and "ui_cpu_ms" the interface thread's processor time over that;
// "key_cpu_ms" the interface thread's processor time in the key's own
// handling, which a loaded machine does not stretch as it does key_ms;
// "graphs_ms" from the key to every graph computed (the workers' own time)
// and "pane_ratio" the settled time over it, the pane's drawing included. The keys
// alternate a digit and Backspace at the end of the line. The figure to
// quote is each size's median over the 3-line document's, in the same
// round. Runs offscreen unless told otherwise.
#include "support/MainWindowDriver.h"
#include "bench/support/WindowBenchStart.h"

#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "editor/COndrelView.h"

#include <QTest>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kSizes[] = {3, 1000, 10000};
constexpr int kKeysPerTurn = 6;

QString WriteLines(int lines)
{
    const QString path = BenchFilePath(QStringLiteral("lines-%1.vlf").arg(lines));
    std::string text = "Vellumor 4;DrawGraph 1;";
    for (int k = 0; k < lines; ++k)
        text += "Expr y=x/" + std::to_string(k % 7 + 1) + "+" + std::to_string(k) + "/1000;";
    WriteBenchFile(path, text);
    return path;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool GraphsComplete(DocState* doc)
{
    return doc->analysisFinished && doc->GraphBuildPhase == 0 && doc->DrawGraph && doc->Graphs &&
        doc->Graphs->AreAllComplete();
}

// The graphs complete and their picture whole in the pane.
bool Settled(DocState* doc)
{
    return GraphsComplete(doc) && !doc->Graphs->DrawsInParts();
}

struct Figures {
    std::vector<double> keyMs, settledMs, cpuMs, keyCpuMs, graphsMs;
    int missed = 0;
};

void Turn(MainWindowDriver& window, int lines, Figures& figures, int& typed)
{
    window.Stop();
    if (!window.Start(WriteLines(lines), 1100, 900) || !window.WaitForGraphs(600)) {
        ++figures.missed;
        return;
    }
    window.TypeEquation(QStringLiteral("{END}"));
    window.WaitForGraphs(600);
    DocState* doc = window.Doc();
    QWidget* pane = window.EquationWindow();
    for (int k = 0; k < kKeysPerTurn; ++k) {
        const double cpu = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(pane, typed++ % 2 == 0 ? Qt::Key_3 : Qt::Key_Backspace);
        const auto delivered = std::chrono::steady_clock::now();
        const double keyCpu = ThreadCpuSeconds() - cpu;
        // Return asks for the graphs again; then turns of the program's own
        // loop until it rests, and one more for the paint the last graph
        // asked for.
        QTest::keyClick(pane, Qt::Key_Return);
        auto computed = start;
        bool complete = false;
        const bool rests = window.RunUntil(
            [&] {
                if (!complete && GraphsComplete(doc)) {
                    complete = true;
                    computed = std::chrono::steady_clock::now();
                }
                return Settled(doc);
            },
            120);
        window.Pass();
        const auto end = std::chrono::steady_clock::now();
        if (!rests) {
            ++figures.missed;
            continue;
        }
        figures.keyMs.push_back(std::chrono::duration<double, std::milli>(delivered - start).count());
        figures.settledMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        figures.cpuMs.push_back((ThreadCpuSeconds() - cpu) * 1e3);
        figures.keyCpuMs.push_back(keyCpu * 1e3);
        figures.graphsMs.push_back(std::chrono::duration<double, std::milli>(computed - start).count());
    }
}

void BM_LongDocumentKeystroke(benchmark::State& state)
{
    UseOffscreenUnlessTold();
    static MainWindowDriver window;
    Figures figures[std::size(kSizes)];
    int typed = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < std::size(kSizes); ++i)
            Turn(window, kSizes[i], figures[i], typed);
    }
    window.Stop();
    const double baseKey = Median(figures[0].keyMs), baseSettled = Median(figures[0].settledMs);
    const double baseKeyCpu = Median(figures[0].keyCpuMs);
    int missed = 0;
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        const std::string n = std::to_string(kSizes[i]);
        state.counters["key_ms_" + n] = Median(figures[i].keyMs);
        state.counters["settled_ms_" + n] = Median(figures[i].settledMs);
        state.counters["ui_cpu_ms_" + n] = Median(figures[i].cpuMs);
        state.counters["key_cpu_ms_" + n] = Median(figures[i].keyCpuMs);
        state.counters["graphs_ms_" + n] = Median(figures[i].graphsMs);
        state.counters["pane_ratio_" + n] = Median(figures[i].settledMs) / Median(figures[i].graphsMs);
        if (i > 0) {
            state.counters["key_ratio_" + n] = Median(figures[i].keyMs) / baseKey;
            state.counters["key_cpu_ratio_" + n] = Median(figures[i].keyCpuMs) / baseKeyCpu;
            state.counters["settled_ratio_" + n] = Median(figures[i].settledMs) / baseSettled;
        }
        missed += figures[i].missed;
    }
    state.counters["missed"] = missed;
}

}  // namespace

BENCHMARK(BM_LongDocumentKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
