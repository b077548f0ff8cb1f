// A long document of curves opened in the real program, to its last paint:
// 10,000 lines y = k.125 sin(x) + x^2/3.5 - (x + 0.25), k = 1 to 10,000, the
// program started on the file as a double click starts it, pinned to four
// cores (the first four this process may use). "cpu_s" is the whole
// process' processor time (user and system, every thread) until it has
// grown by no more than a tick for 4 s once it has used a fifth of a
// second, no thread of it waiting for a processor, the program then at rest
// with every curve drawn; "peak_MB" its peak resident memory (VmHWM) then.
// With
// VL_REFERENCE_PROGRAM naming another build of the program, that build
// opens the same document in turns with this one, each figure's median
// reported for both, "cpu_ratio", "peak_ratio", "interface_ratio" (the
// interface thread's processor time) and "complete_ratio" this build's over
// the reference's;
// "load" is the machine's one-minute load average before the first turn.
// "interface_cpu_s" and "workers_cpu_s" split the processor time between the
// interface thread and the graph workers; "complete_s" is the real time from
// the start to the last growth of the processor time, the pane complete,
// and "complete_x_workers" that over the workers' own time, their
// processor time shared out among them (the goal: 1.3 at most).
// The open as a user meets it (BM_LongDocumentOpenAsMet) is the same for
// the curves tools/make-curves-document writes, sin(x + k/100) x^2 -
// sqrt(x^2 + 1)/(2 + cos x), on every processor of the machine.
// A line's whole cost at the process (BM_LineBudgetAtTheProcess): the
// program opened to its rest the same way on a line whose proof takes its
// whole budget of processor time (an integral oscillating too often for
// it) and, in turns, on a line proven at once; "line_cpu_s" is the
// difference of their medians, what the line costs the process with what
// it asks of other threads, and "line_x_budget" that over the budget (the
// goal: 1.1 at most).
// Under a display (DISPLAY set, QT_QPA_PLATFORM not) the program shows its
// window there; offscreen otherwise.
#include "bench/support/ChildProgram.h"
#include "bench/support/WindowBenchStart.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLines = 10000;
constexpr int kCores = 4;
// The program is at rest once its processor time grew by at most a tick
// over this long.
constexpr auto kRest = std::chrono::seconds(4);
constexpr auto kLongest = std::chrono::seconds(300);

std::string WriteDocument(bool asMet)
{
    std::string text = "Vellumor 4;DrawGraph 1;";
    for (int k = 1; k <= kLines; ++k) {
        if (asMet)
            text += std::string("Expr y=") + (k % 10 == 1 ? "cos" : "sin") + "(x+" + std::to_string(k - 1) +
                    "/100)*x^2-sqrt(x^2+1)/(2+cos(x));";
        else
            text += "Expr y=" + std::to_string(k) + ".125*sin(x)+x^2/3.5-(x+0.25);";
    }
    const QString path = BenchFilePath(QStringLiteral("long-open-%1-%2.vlf").arg(kLines).arg(asMet));
    WriteBenchFile(path, text);
    return path.toStdString();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The user and system time of a process, or of a thread given its stat
// file, in clock ticks.
long CpuTicksOf(const std::string& statPath)
{
    const std::string text = ReadFile(statPath);
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Fields 14 and 15, counted after the command name's closing parenthesis.
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i >= 14)
            ticks += std::stol(field);
    }
    return ticks;
}

long CpuTicks(pid_t pid)
{
    return CpuTicksOf("/proc/" + std::to_string(pid) + "/stat");
}

// Calls visit(thread id, its /proc folder) for each thread of the process.
template <class Visit>
void ForEachThread(pid_t pid, Visit visit)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            visit(std::atoi(entry->d_name), tasks + "/" + entry->d_name);
    }
    closedir(dir);
}

// The processor time of the interface thread (the process' first) and of
// the graph workers together, in ticks, and how many workers there are.
struct ThreadTicks {
    long interface = 0;
    long workers = 0;
    int workerCount = 0;
};

ThreadTicks TicksByThread(pid_t pid)
{
    ThreadTicks ticks;
    ForEachThread(pid, [&](pid_t thread, const std::string& task) {
        std::string name = ReadFile(task + "/comm");
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        if (thread == pid) {
            ticks.interface = CpuTicksOf(task + "/stat");
        } else if (name == "GraphWorker") {
            ticks.workers += CpuTicksOf(task + "/stat");
            ++ticks.workerCount;
        }
    });
    return ticks;
}

// Some thread of the process runs or waits for a processor: on a loaded
// machine a program may get none for seconds in the middle of its work.
bool AnyThreadRunnable(pid_t pid)
{
    bool runnable = false;
    ForEachThread(pid, [&](pid_t, const std::string& task) {
        const std::string text = ReadFile(task + "/stat");
        const size_t close = text.rfind(')');
        runnable |= close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'R';
    });
    return runnable;
}

double PeakMegabytes(pid_t pid)
{
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    }
    return -1;
}

double LoadAverage()
{
    return std::atof(ReadFile("/proc/loadavg").c_str());
}

struct Open {
    double cpuSeconds = -1;
    double peakMegabytes = -1;
    double interfaceSeconds = -1;
    double workerSeconds = -1;
    // From the start to the last growth of the processor time, and that
    // over the workers' own time: their processor time shared out among
    // them, as long as they would take with nothing waiting on the rest.
    double completeSeconds = -1;
    double completeOverWorkers = -1;
};

// The program on the document, pinned to the first cores this process may
// use (it inherits the mask), to its rest; on all of them for cores 0.
Open OpenToRest(const std::string& program, const std::string& document, int cores)
{
    cpu_set_t own, pinned;
    CPU_ZERO(&pinned);
    sched_getaffinity(0, sizeof own, &own);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && (cores == 0 || n < cores); ++cpu) {
        if (CPU_ISSET(cpu, &own)) {
            CPU_SET(cpu, &pinned);
            ++n;
        }
    }
    std::vector<std::string> extra;
    const bool display = std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM");
    if (!display && !std::getenv("QT_QPA_PLATFORM"))
        extra.push_back("QT_QPA_PLATFORM=offscreen");
    sched_setaffinity(0, sizeof pinned, &pinned);
    const pid_t pid = SpawnWithOwnSettings(program, BenchFilePath(QStringLiteral("home")).toStdString(), extra, -1,
                                           {document});
    sched_setaffinity(0, sizeof own, &own);
    Open figures;
    if (pid <= 0)
        return figures;
    const long tick = sysconf(_SC_CLK_TCK);
    const auto start = std::chrono::steady_clock::now();
    auto since = start;
    long ticks = CpuTicks(pid), at = ticks;
    while (std::chrono::steady_clock::now() - start < kLongest) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ticks = CpuTicks(pid);
        if (ticks < 0)
            break;
        const auto now = std::chrono::steady_clock::now();
        // A start may wait seconds for the display or another copy of the
        // program before it works: the rest counts once it has worked.
        if (ticks > at + 1 || ticks < tick / 5 || AnyThreadRunnable(pid)) {
            at = ticks;
            since = now;
        } else if (now - since >= kRest) {
            const auto seconds = [tick](long ticks) { return static_cast<double>(ticks) / static_cast<double>(tick); };
            figures.cpuSeconds = seconds(at);
            figures.peakMegabytes = PeakMegabytes(pid);
            const ThreadTicks threads = TicksByThread(pid);
            figures.interfaceSeconds = seconds(threads.interface);
            figures.workerSeconds = seconds(threads.workers);
            figures.completeSeconds = std::chrono::duration<double>(since - start).count();
            if (threads.workers > 0)
                figures.completeOverWorkers =
                    figures.completeSeconds / (figures.workerSeconds / std::max(1, threads.workerCount));
            break;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return figures;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

void MeasureOpens(benchmark::State& state, bool asMet)
{
    const std::string document = WriteDocument(asMet);
    const int cores = asMet ? 0 : kCores;
    const char* reference = std::getenv("VL_REFERENCE_PROGRAM");
    state.counters["load"] = LoadAverage();
    std::vector<double> cpu, peak, referenceCpu, referencePeak, interface, workers, complete, completeRatio,
        referenceInterface, referenceComplete;
    for (auto _ : state) {
        const Open own = OpenToRest(VL_PROGRAM_PATH, document, cores);
        cpu.push_back(own.cpuSeconds);
        peak.push_back(own.peakMegabytes);
        interface.push_back(own.interfaceSeconds);
        workers.push_back(own.workerSeconds);
        complete.push_back(own.completeSeconds);
        completeRatio.push_back(own.completeOverWorkers);
        if (reference && *reference) {
            const Open other = OpenToRest(reference, document, cores);
            referenceCpu.push_back(other.cpuSeconds);
            referencePeak.push_back(other.peakMegabytes);
            referenceInterface.push_back(other.interfaceSeconds);
            referenceComplete.push_back(other.completeSeconds);
        }
    }
    state.counters["cpu_s"] = Median(cpu);
    state.counters["peak_MB"] = Median(peak);
    state.counters["interface_cpu_s"] = Median(interface);
    state.counters["workers_cpu_s"] = Median(workers);
    state.counters["complete_s"] = Median(complete);
    state.counters["complete_x_workers"] = Median(completeRatio);
    if (!referenceCpu.empty()) {
        state.counters["reference_cpu_s"] = Median(referenceCpu);
        state.counters["reference_peak_MB"] = Median(referencePeak);
        state.counters["cpu_ratio"] = Median(cpu) / Median(referenceCpu);
        state.counters["peak_ratio"] = Median(peak) / Median(referencePeak);
        state.counters["interface_ratio"] = Median(interface) / Median(referenceInterface);
        state.counters["complete_ratio"] = Median(complete) / Median(referenceComplete);
    }
}

void BM_LongDocumentOpen(benchmark::State& state)
{
    MeasureOpens(state, false);
}

void BM_LongDocumentOpenAsMet(benchmark::State& state)
{
    MeasureOpens(state, true);
}

// The budget of a line's proof, in processor seconds.
constexpr double kLineBudgetSeconds = 2.0;

void BM_LineBudgetAtTheProcess(benchmark::State& state)
{
    const auto write = [](const char* name, const char* line) {
        const QString path = BenchFilePath(QString::fromLatin1(name));
        WriteBenchFile(path, std::string("Vellumor 4;\rExpr ") + line + ";\r");
        return path.toStdString();
    };
    const std::string slow = write("line-budget-slow.vlf", "integral(sin(10^5*t),t,0,100)");
    const std::string quick = write("line-budget-quick.vlf", "2+3");
    state.counters["load"] = LoadAverage();
    std::vector<double> slowCpu, quickCpu;
    for (auto _ : state) {
        slowCpu.push_back(OpenToRest(VL_PROGRAM_PATH, slow, 0).cpuSeconds);
        quickCpu.push_back(OpenToRest(VL_PROGRAM_PATH, quick, 0).cpuSeconds);
    }
    const double line = Median(slowCpu) - Median(quickCpu);
    state.counters["slow_cpu_s"] = Median(slowCpu);
    state.counters["quick_cpu_s"] = Median(quickCpu);
    state.counters["line_cpu_s"] = line;
    state.counters["line_x_budget"] = line / kLineBudgetSeconds;
}

}  // namespace

BENCHMARK(BM_LongDocumentOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LongDocumentOpenAsMet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LineBudgetAtTheProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
