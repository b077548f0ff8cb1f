// From the start of a process to its first visible window, and its resident
// memory once idle: the program with an empty document against a minimal Qt
// window (a QMainWindow with a menu bar and nothing else, a program of its
// own: StartupMinimalWindow next to this one), in turns within every round.
// The program starts as a new process of this benchmark in its role; the
// parent times from the spawn to the child's word that its window is
// exposed; the child reports the processor time it took to get there (the
// steadier figure on a loaded machine) and its resident set after a second
// idle.
// Run under an X server (xvfb-run -a); each child gets a fresh settings
// folder so that no start reads or leaves the user's preferences.
#include "app/COndrelApp.h"
#include "app/CMainFrame.h"
#include "ExposedReport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char kProgramRole[] = "--startup-role=program";
std::string SelfPath;

int RunProgram(int argc, char** argv)
{
    COndrelApp app(argc, argv);
    if (!app.InitInstance())
        return app.ExitInstance(1);
    ReportWhenExposed(app.MainFrame());
    return app.ExitInstance(app.exec());
}

struct Start {
    double seconds = 0;
    double processorSeconds = 0;
    long residentKilobytes = -1;
};

// Spawns the program with the argument (none when null); the seconds to
// "exposed" and the resident set the child reports.
Start Spawn(const std::string& path, const char* argument, const std::string& home)
{
    Start start;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return start;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string program = path;
    std::string flag = argument ? argument : "";
    char* args[] = {program.data(), argument ? flag.data() : nullptr, nullptr};
    std::vector<std::string> settings = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                         "XDG_DATA_HOME=" + home + "/data", "XDG_STATE_HOME=" + home + "/state",
                                         "XDG_CACHE_HOME=" + home + "/cache"};
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& s : settings)
            replaced |= std::strncmp(*e, s.c_str(), s.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(*e);
    }
    for (std::string& s : settings)
        env.push_back(s.data());
    env.push_back(nullptr);
    const auto begin = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return start;
    }
    FILE* in = fdopen(pipeEnds[0], "r");
    char line[128];
    while (in && std::fgets(line, sizeof line, in)) {
        if (std::strncmp(line, "exposed", 7) == 0)
            start.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        else if (std::strncmp(line, "cpu ", 4) == 0)
            start.processorSeconds = std::strtod(line + 4, nullptr) * 1e-6;
        else if (std::strncmp(line, "rss ", 4) == 0)
            start.residentKilobytes = std::strtol(line + 4, nullptr, 10);
    }
    if (in)
        std::fclose(in);
    int status = 0;
    waitpid(child, &status, 0);
    return start;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void StartupAgainstMinimalWindow(benchmark::State& state)
{
    char folder[] = "/tmp/startup-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no settings folder");
        return;
    }
    std::vector<double> ratios, ours, minimal, oursMb, minimalMb, cpuRatios;
    for (auto _ : state) {
        const bool oursFirst = ratios.size() % 2 == 0;
        Start a, b;
        if (oursFirst)
            a = Spawn(SelfPath, kProgramRole, folder);
        b = Spawn(VL_STARTUP_MINIMAL_WINDOW, nullptr, folder);
        if (!oursFirst)
            a = Spawn(SelfPath, kProgramRole, folder);
        if (a.seconds <= 0 || b.seconds <= 0) {
            state.SkipWithError("a child showed no window (is there an X server?)");
            break;
        }
        ours.push_back(a.seconds);
        minimal.push_back(b.seconds);
        ratios.push_back(a.seconds / b.seconds);
        if (b.processorSeconds > 0)
            cpuRatios.push_back(a.processorSeconds / b.processorSeconds);
        oursMb.push_back(a.residentKilobytes / 1024.0);
        minimalMb.push_back(b.residentKilobytes / 1024.0);
        state.SetIterationTime(a.seconds);
    }
    state.counters["ms_program"] = Median(ours) * 1e3;
    state.counters["ms_minimal"] = Median(minimal) * 1e3;
    state.counters["program_x_minimal"] = Median(ratios);
    state.counters["cpu_program_x_minimal"] = Median(cpuRatios);
    state.counters["idle_mb_program"] = Median(oursMb);
    state.counters["idle_mb_minimal"] = Median(minimalMb);
    std::string remove = std::string("rm -rf ") + folder;
    if (std::system(remove.c_str()) != 0)
        state.SetLabel("settings folder left behind");
}

BENCHMARK(StartupAgainstMinimalWindow)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kProgramRole) == 0) {
            int childArgc = 1;
            return RunProgram(childArgc, argv);
        }
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    SelfPath = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
