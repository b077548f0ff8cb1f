// Large documents in the real program.
// Idle: the program started on a document of 8,000 curves with its graphs
// off, then left alone: the share of a core its process uses, against the
// same for a one-line document, in turns.
// Graphing: a document of 10,000 curves opened with its graphs on, to its
// last complete graph: processor seconds, resident growth and peak resident
// growth, against the same for 1,000 curves opened before it (so a ratio
// near 10 is linear growth), in the real main window in this process;
// kB_per_line is the larger document's peak growth over its lines, and
// longest_step_ms the longest turn of the program's loop (events and idle
// work) while the graphs were made, the time the window could not answer;
// close_s the seconds the window took to close the document afterwards;
// open_cpu_s and open_peak_MB the same figures at the first turn where the
// document is read and analysed and every graph is handed to the workers,
// which compute them from then on; open_own_cpu_s is open_cpu_s less what
// the graph workers' threads spent computing graphs by then: the open's
// own work (reading, analysis, layout, building and handing over graphs).
// Many equations: the same for 20,000 straight lines against 2,000, where
// the graphs themselves are cheap and the work around them shows, then the
// longest turn after Zoom In restarts every graph. Runs offscreen unless
// told otherwise.
#include "support/MainWindowDriver.h"
#include "bench/support/WindowBenchStart.h"

#include "document/DocState.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The program started on the document, as a double click on it starts it.
MainWindowDriver& Window()
{
    static MainWindowDriver window;
    return window;
}

bool Open(const QString& path)
{
    UseOffscreenUnlessTold();
    Window().Stop();
    return Window().Start(path);
}

// A document of curves y = sin(x + k/100) x^2 - sqrt(x^2 + 1)/(2 + cos x), a
// cosine every tenth line in place of the sine; or of straight lines
// y = x/(k mod 7 + 1) + k/1000.
QString WriteCurves(int lines, bool graphs, bool straight = false)
{
    const QString path = BenchFilePath(QStringLiteral("curves-%1-%2-%3.vlf").arg(lines).arg(graphs).arg(straight));
    if (QFile::exists(path))
        return path;
    std::string text = std::string("Vellumor 4;DrawGraph ") + (graphs ? "1" : "0") + ";";
    for (int k = 0; k < lines; ++k) {
        if (straight)
            text += "Expr y=x/" + std::to_string(k % 7 + 1) + "+" + std::to_string(k) + "/1000;";
        else
            text += std::string("Expr y=") + (k % 10 ? "sin" : "cos") + "(x+" + std::to_string(k) + "/100)*x^2-sqrt(x^2+1)/(2+cos(x));";
    }
    WriteBenchFile(path, text);
    return path;
}

// The program's own process on the document, with its settings in a folder
// of their own; its processor seconds from the system's count.
class Program {
public:
    explicit Program(const QString& document)
    {
        const std::string home = BenchFilePath(QStringLiteral("home")).toStdString();
        std::vector<std::string> settings = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                             "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache"};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            settings.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> env;
        for (std::string& entry : settings)
            env.push_back(entry.data());
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0)
                env.push_back(*e);
        }
        env.push_back(nullptr);
        std::string program = VL_PROGRAM_PATH, path = document.toStdString();
        char* args[] = {program.data(), path.data(), nullptr};
        if (posix_spawn(&pid_, args[0], nullptr, nullptr, args, env.data()) != 0)
            pid_ = -1;
    }
    ~Program()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    double CpuSeconds() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // Fields 14 and 15, counted after the command name's closing parenthesis.
        std::istringstream rest(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i >= 14)
                ticks += std::stod(field);
        }
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    bool Running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// The share of a core the program uses while left alone with the document:
// measured over five seconds once it has had ten to open it and settle.
double IdleShare(const QString& document)
{
    Program program(document);
    if (!program.Running())
        return -1;
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double before = program.CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return (program.CpuSeconds() - before) / 5;
}

void BM_IdleLargeDocumentGraphsOff(benchmark::State& state)
{
    const QString big = WriteCurves(8000, false), small = WriteCurves(1, false);
    double large = 0, one = 0;
    for (auto _ : state) {
        one = IdleShare(small);
        large = IdleShare(big);
    }
    state.counters["cpu_8000_lines"] = large;
    state.counters["cpu_1_line"] = one;
}

struct GraphFigures {
    double cpuSeconds = 0;
    double residentGrowth = 0;
    double peakGrowth = 0;
    double longestStepMs = 0;
    // After a zoom that restarts every graph, to the last complete one.
    double longestZoomStepMs = 0;
    // When the document is open: read, analysed, every graph handed to the
    // workers and the window answering (the graphs computing from then on).
    double openCpuSeconds = 0;
    double openPeakGrowth = 0;
    double openOwnCpuSeconds = 0;
    // Closing the document with every graph complete: the seconds the
    // program's thread took to close it.
    double closeSeconds = 0;
};

// The longest time the program's loop went without serving a timer due
// every millisecond, from its first turn on (the document is read before):
// the longest the window could not answer.
class LoopWatch {
public:
    // Once, at the first turn the condition holds.
    std::function<bool()> opened;
    std::function<void()> onOpen;

    void Start()
    {
        timer_ = std::make_unique<QTimer>();
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            if (turns_++ > 0)
                longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
            last_ = now;
            if (opened && opened()) {
                opened = nullptr;
                onOpen();
            }
        });
        timer_->start(1);
    }
    double Stop()
    {
        timer_.reset();
        return longest_;
    }

private:
    std::unique_ptr<QTimer> timer_;
    std::chrono::steady_clock::time_point last_;
    long turns_ = 0;
    double longest_ = 0;
};

// The document read and analysed, and every graph handed to the workers.
bool Opened(const DocState* doc)
{
    return doc && doc->analysisFinished && doc->GraphBuildPhase == 0 && doc->DrawGraph;
}

GraphFigures Graph(const QString& path, bool zoom = false)
{
    MainWindowDriver& window = Window();
    window.Stop();
    const double resident = StatusMegabytes("VmRSS");
    ResetPeakResident();
    const double start = ProcessCpuSeconds();
    const double workersStart = NamedThreadsCpuSeconds("GraphWorker");
    LoopWatch watch;
    double openCpu = 0, openPeak = 0, openOwnCpu = 0;
    watch.opened = [&] { return Opened(window.Doc()); };
    watch.onOpen = [&] {
        openCpu = ProcessCpuSeconds() - start;
        openOwnCpu = openCpu - (NamedThreadsCpuSeconds("GraphWorker") - workersStart);
        openPeak = StatusMegabytes("VmHWM") - resident;
    };
    window.applicationCreated = [&] { watch.Start(); };
    Open(path);
    window.WaitForGraphs(600);
    window.applicationCreated = nullptr;
    GraphFigures figures{ProcessCpuSeconds() - start, StatusMegabytes("VmRSS") - resident,
                         StatusMegabytes("VmHWM") - resident, watch.Stop(), 0, openCpu, openPeak, openOwnCpu};
    if (zoom) {
        LoopWatch zoomWatch;
        zoomWatch.Start();
        window.ChooseMenuItem(QStringLiteral("Graph"), QStringLiteral("Zoom In"));
        window.WaitForGraphs(600);
        figures.longestZoomStepMs = zoomWatch.Stop();
    }
    const auto closing = std::chrono::steady_clock::now();
    window.Stop();
    figures.closeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count();
    return figures;
}

void ReportGraphs(benchmark::State& state, const GraphFigures& large, const GraphFigures& small, int lines,
                  int reference)
{
    const std::string l = std::to_string(lines), r = std::to_string(reference);
    state.counters["cpu_s_" + l] = large.cpuSeconds;
    state.counters["cpu_s_" + r] = small.cpuSeconds;
    state.counters["cpu_ratio"] = large.cpuSeconds / small.cpuSeconds;
    state.counters["MB_" + l] = large.residentGrowth;
    state.counters["MB_" + r] = small.residentGrowth;
    state.counters["peak_MB_" + l] = large.peakGrowth;
    state.counters["peak_MB_" + r] = small.peakGrowth;
    state.counters["peak_ratio"] = large.peakGrowth / small.peakGrowth;
    state.counters["kB_per_line"] = large.peakGrowth * 1024 / lines;
    state.counters["open_cpu_s_" + l] = large.openCpuSeconds;
    state.counters["open_cpu_s_" + r] = small.openCpuSeconds;
    state.counters["open_own_cpu_s_" + l] = large.openOwnCpuSeconds;
    state.counters["open_own_cpu_s_" + r] = small.openOwnCpuSeconds;
    state.counters["open_peak_MB_" + l] = large.openPeakGrowth;
    state.counters["open_peak_MB_" + r] = small.openPeakGrowth;
    state.counters["longest_step_ms_" + l] = large.longestStepMs;
    state.counters["longest_step_ms_" + r] = small.longestStepMs;
    state.counters["close_s_" + l] = large.closeSeconds;
    state.counters["close_s_" + r] = small.closeSeconds;
    if (large.longestZoomStepMs > 0) {
        state.counters["longest_zoom_step_ms_" + l] = large.longestZoomStepMs;
        state.counters["longest_zoom_step_ms_" + r] = small.longestZoomStepMs;
    }
}

void BM_GraphLargeDocument(benchmark::State& state)
{
    const QString big = WriteCurves(10000, true), small = WriteCurves(1000, true);
    GraphFigures large, thousand;
    for (auto _ : state) {
        thousand = Graph(small);
        large = Graph(big);
    }
    ReportGraphs(state, large, thousand, 10000, 1000);
}

void BM_GraphManyEquations(benchmark::State& state)
{
    const QString big = WriteCurves(20000, true, true), small = WriteCurves(2000, true, true);
    GraphFigures large, fewer;
    for (auto _ : state) {
        fewer = Graph(small, true);
        large = Graph(big, true);
    }
    ReportGraphs(state, large, fewer, 20000, 2000);
}

void BM_CloseWhileGraphing(benchmark::State& state)
{
    const QString big = WriteCurves(10000, true);
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        MainWindowDriver& window = Window();
        window.Stop();
        Open(big);
        window.RunUntil([&] { return Opened(window.Doc()); }, 60);
        const auto closing = std::chrono::steady_clock::now();
        const double start = ProcessCpuSeconds();
        window.Stop();
        cpu = ProcessCpuSeconds() - start;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count();
    }
    state.counters["close_s"] = seconds;
    state.counters["close_cpu_s"] = cpu;
}

}  // namespace

BENCHMARK(BM_CloseWhileGraphing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_IdleLargeDocumentGraphsOff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
// Memory comes back to the allocator, not the system: run each graphing
// benchmark in a process of its own (--benchmark_filter).
BENCHMARK(BM_GraphLargeDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_GraphManyEquations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
