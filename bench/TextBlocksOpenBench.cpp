// Opening documents of many text blocks in the real main window: processor
// seconds and peak resident growth for 100,000 blocks against the same for
// 1,000 opened before them, each divided by its number of blocks (so a
// per-block ratio near 1 is linear growth). Runs offscreen unless told
// otherwise.
#include "support/MainWindowDriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <string>

namespace {

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A field of this process' status in megabytes: VmRSS now, VmHWM the peak
// since the peak was last reset.
double StatusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(name, 0) == 0)
            return std::stod(line.substr(name.size())) / 1024;
    }
    return 0;
}

MainWindowDriver& Window()
{
    static MainWindowDriver window;
    return window;
}

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

// Blocks of a short sentence each, every tenth with a mark, an equation
// between every hundred.
QString WriteTextBlocks(int blocks)
{
    const QString path = Folder().filePath(QStringLiteral("text-%1.vlf").arg(blocks));
    std::string text = "Vellumor 4;\rDrawGraph 0;\r";
    for (int k = 0; k < blocks; ++k) {
        text += "Text \"Note " + std::to_string(k) + (k % 10 ? " on the curve" : " on the <B>curve</B>") + "\";\r";
        if (k % 100 == 99)
            text += "Expr y=x+" + std::to_string(k) + ";\r";
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

struct OpenFigures {
    double cpuSeconds = 0;
    double peakGrowth = 0;
};

OpenFigures Open(const QString& path)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Window().Stop();
    const double resident = StatusMegabytes("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";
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
