// Large documents in the real program.
// Idle: the program started on a document of 8,000 curves with its graphs
// off, then left alone: the share of a core its process uses, against the
// same for a one-line document, in turns.
// Graphing: a document of 10,000 curves opened with its graphs on, to its
// last complete graph: processor seconds and resident growth, against the
// same for 1,000 curves opened before it (so a cpu_ratio near 10 is linear
// growth), in the real main window in this process; kB_per_line is the
// larger document's growth over its lines. Runs offscreen unless told
// otherwise.
#include "support/MainWindowDriver.h"

#include "document/DocState.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iterator>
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

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double ResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

// The program started on the document, as a double click on it starts it.
MainWindowDriver& Window()
{
    static MainWindowDriver window;
    return window;
}

bool Open(const QString& path)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Window().Stop();
    return Window().Start(path);
}

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

// A document of curves y = sin(x + k/100) x^2 - sqrt(x^2 + 1)/(2 + cos x), a
// cosine every tenth line in place of the sine.
QString WriteCurves(int lines, bool graphs)
{
    const QString path = Folder().filePath(QStringLiteral("curves-%1-%2.vlf").arg(lines).arg(graphs));
    if (QFile::exists(path))
        return path;
    std::string text = std::string("Vellumor 4;DrawGraph ") + (graphs ? "1" : "0") + ";";
    for (int k = 0; k < lines; ++k)
        text += std::string("Expr y=") + (k % 10 ? "sin" : "cos") + "(x+" + std::to_string(k) + "/100)*x^2-sqrt(x^2+1)/(2+cos(x));";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

// The program's own process on the document, with its settings in a folder
// of their own; its processor seconds from the system's count.
class Program {
public:
    explicit Program(const QString& document)
    {
        const std::string home = Folder().filePath(QStringLiteral("home")).toStdString();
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
};

GraphFigures Graph(const QString& path)
{
    MainWindowDriver& window = Window();
    window.Stop();
    const double resident = ResidentMegabytes();
    const double start = ProcessCpuSeconds();
    Open(path);
    window.WaitForGraphs(600);
    return {ProcessCpuSeconds() - start, ResidentMegabytes() - resident};
}

void BM_GraphLargeDocument(benchmark::State& state)
{
    const QString big = WriteCurves(10000, true), small = WriteCurves(1000, true);
    GraphFigures large, thousand;
    for (auto _ : state) {
        thousand = Graph(small);
        large = Graph(big);
    }
    state.counters["cpu_s_10000_lines"] = large.cpuSeconds;
    state.counters["cpu_s_1000_lines"] = thousand.cpuSeconds;
    state.counters["cpu_ratio"] = large.cpuSeconds / thousand.cpuSeconds;
    state.counters["MB_10000_lines"] = large.residentGrowth;
    state.counters["MB_1000_lines"] = thousand.residentGrowth;
    state.counters["kB_per_line"] = large.residentGrowth * 1024 / 10000;
}

}  // namespace

BENCHMARK(BM_IdleLargeDocumentGraphsOff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
// Memory comes back to the allocator, not the system: one round a process.
BENCHMARK(BM_GraphLargeDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
