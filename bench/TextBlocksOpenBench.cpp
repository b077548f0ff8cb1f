// Opening documents of many text blocks in the real main window: processor
// seconds and peak resident growth for 100,000 blocks against the same for
// 1,000 opened before them, each divided by its number of blocks (so a
// per-block ratio near 1 is linear growth). Runs offscreen unless told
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
    Window().Start(path);
    return {ProcessCpuSeconds() - start, StatusMegabytes("VmHWM") - resident};
}

void BM_OpenTextBlocks(benchmark::State& state)
{
    constexpr int kFew = 1000, kMany = 100000;
    const QString few = WriteTextBlocks(kFew), many = WriteTextBlocks(kMany);
    OpenFigures small, large;
    for (auto _ : state) {
        small = Open(few);
        large = Open(many);
    }
    state.counters["cpu_s_1000"] = small.cpuSeconds;
    state.counters["cpu_s_100000"] = large.cpuSeconds;
    state.counters["cpu_per_block_ratio"] = (large.cpuSeconds / kMany) / (small.cpuSeconds / kFew);
    state.counters["peak_MB_1000"] = small.peakGrowth;
    state.counters["peak_MB_100000"] = large.peakGrowth;
    state.counters["peak_per_block_ratio"] = (large.peakGrowth / kMany) / (small.peakGrowth / kFew);
    state.counters["kB_per_block"] = large.peakGrowth * 1024 / kMany;
}

}  // namespace

BENCHMARK(BM_OpenTextBlocks)->Unit(benchmark::kSecond)->Iterations(1);
