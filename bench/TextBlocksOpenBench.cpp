// Opening documents of many text blocks in the real main window: processor
// seconds and peak resident growth for 1,000, 10,000 and 100,000 blocks, and
// the ratios of 100,000 to 10,000 (near 10 is linear growth); and one block
// of many marks, 64 KB and 256 KB of them, with the ratio of their reads
// beyond an empty document's (near 4 is linear; a read that went over the
// paragraph again at each mark would give 16). Runs offscreen unless told
// otherwise.
#include "support/MainWindowDriver.h"
#include "bench/support/WindowBenchStart.h"


#include <benchmark/benchmark.h>

#include <string>

namespace {

MainWindowDriver& Window()
{
    static MainWindowDriver window;
    return window;
}

// Blocks of a short sentence each, every tenth with a mark, an equation
// between every hundred.
QString WriteTextBlocks(int blocks)
{
    const QString path = BenchFilePath(QStringLiteral("text-%1.vlf").arg(blocks));
    std::string text = "Vellumor 4;\rDrawGraph 0;\r";
    for (int k = 0; k < blocks; ++k) {
        text += "Text \"Note " + std::to_string(k) + (k % 10 ? " on the curve" : " on the <B>curve</B>") + "\";\r";
        if (k % 100 == 99)
            text += "Expr y=x+" + std::to_string(k) + ";\r";
    }
    WriteBenchFile(path, text);
    return path;
}

struct OpenFigures {
    double cpuSeconds = 0;
    double peakGrowth = 0;
};

OpenFigures Open(const QString& path)
{
    UseOffscreenUnlessTold();
    Window().Stop();
    const double resident = StatusMegabytes("VmRSS");
    ResetPeakResident();
    const double start = ProcessCpuSeconds();
    // The window keeps the size the program gives it, as at a user's start:
    // the driver's resize once the program has started would have a large
    // document, read with the window already painting, laid out twice.
    Window().Start(path, 0, 0);
    return {ProcessCpuSeconds() - start, StatusMegabytes("VmHWM") - resident};
}

void BM_OpenTextBlocks(benchmark::State& state)
{
    constexpr int kSizes[] = {1000, 10000, 100000};
    OpenFigures figures[3];
    QString paths[3];
    for (int i = 0; i < 3; ++i)
        paths[i] = WriteTextBlocks(kSizes[i]);
    for (auto _ : state)
        for (int i = 0; i < 3; ++i)
            figures[i] = Open(paths[i]);
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(kSizes[i]);
        state.counters["cpu_s_" + n] = figures[i].cpuSeconds;
        state.counters["peak_MB_" + n] = figures[i].peakGrowth;
    }
    // The goal: ten times the blocks in at most ten times the time and memory.
    state.counters["cpu_ratio_100000_10000"] = figures[2].cpuSeconds / figures[1].cpuSeconds;
    state.counters["peak_ratio_100000_10000"] = figures[2].peakGrowth / figures[1].peakGrowth;
    state.counters["cpu_per_block_ratio_100000_1000"] =
        (figures[2].cpuSeconds / kSizes[2]) / (figures[0].cpuSeconds / kSizes[0]);
    state.counters["kB_per_block"] = figures[2].peakGrowth * 1024 / kSizes[2];
}

// One paragraph of marks changing the style every few letters.
QString WriteMarks(size_t bytes)
{
    static const char* const kPieces[] = {"<B>ab</B>", "c<I>d", "</I>e", "<U>f</U>", "g<size=12>h", "<size=24>i"};
    std::string markup;
    for (size_t i = 0; markup.size() < bytes; ++i)
        markup += kPieces[i % std::size(kPieces)];
    const QString path = BenchFilePath(QStringLiteral("marks-%1.vlf").arg(bytes));
    WriteBenchFile(path, "Vellumor 4;\rDrawGraph 0;\rText \"" + markup + "\";\r");
    return path;
}

void BM_OpenParagraphOfMarks(benchmark::State& state)
{
    const QString empty = WriteMarks(0);
    const QString small = WriteMarks(size_t{64} << 10);
    const QString large = WriteMarks(size_t{256} << 10);
    double seconds[3] = {};
    for (auto _ : state) {
        seconds[0] = Open(empty).cpuSeconds;
        seconds[1] = Open(small).cpuSeconds;
        seconds[2] = Open(large).cpuSeconds;
    }
    state.counters["cpu_s_empty"] = seconds[0];
    state.counters["cpu_s_64KB"] = seconds[1];
    state.counters["cpu_s_256KB"] = seconds[2];
    state.counters["cpu_ratio_256KB_64KB"] = (seconds[2] - seconds[0]) / (seconds[1] - seconds[0]);
}

}  // namespace

BENCHMARK(BM_OpenTextBlocks)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_OpenParagraphOfMarks)->Unit(benchmark::kSecond)->Iterations(1);
