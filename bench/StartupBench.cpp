// From the start of a process to its first window on screen, and its resident
// memory once idle: the program as a user starts it (its own binary, an
// empty document) against a minimal Qt window (a QMainWindow with a menu bar
// and nothing else, a program of its own: StartupMinimalWindow next to this
// one), in turns within every round. With STARTUP_BENCH_BASELINE naming
// another build of the program, that build takes its turn too and is
// reported beside them, for before-and-after figures from one run.
// Each child is told to report by VELLUMOR_MEASURE_STARTUP (app/StartupProbe):
// the parent times from the spawn to the child's word that its first paint
// is on screen; the child reports the processor time it took to get there
// (the steadier figure on a loaded machine) and its resident set after a
// second idle.
// Run under an X server (xvfb-run -a); each child gets a fresh settings
// folder so that no start reads or leaves the user's preferences.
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
#include <utility>
#include <vector>

extern char** environ;

namespace {

struct Start {
    double seconds = 0;
    double processorSeconds = 0;
    long residentKilobytes = -1;
};

// Starts the program and reads its report: the seconds to "exposed", its
// processor time and resident set.
Start Spawn(const std::string& path, const std::string& home)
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
    char* args[] = {program.data(), nullptr};
    std::vector<std::string> settings = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                         "XDG_DATA_HOME=" + home + "/data", "XDG_STATE_HOME=" + home + "/state",
                                         "XDG_CACHE_HOME=" + home + "/cache", "VELLUMOR_MEASURE_STARTUP=1"};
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
        if (std::strncmp(line, "exposed ", 8) == 0)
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

// One program's starts, and their ratios to the minimal window's of the
// same round.
struct Starts {
    Starts(std::string n, std::string p) : name(std::move(n)), path(std::move(p)) {}
    std::string name, path;
    std::vector<double> ms, cpuMs, mb, ratios, cpuRatios;
};

void StartupAgainstMinimalWindow(benchmark::State& state)
{
    char folder[] = "/tmp/startup-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no settings folder");
        return;
    }
    std::vector<Starts> programs = {{"program", VL_PROGRAM_PATH}, {"minimal", VL_STARTUP_MINIMAL_WINDOW}};
    if (const char* baseline = std::getenv("STARTUP_BENCH_BASELINE"))
        programs.emplace_back("baseline", baseline);
    size_t round = 0;
    for (auto _ : state) {
        // Each program starts first in its share of the rounds.
        std::vector<Start> starts(programs.size());
        for (size_t k = 0; k < programs.size(); ++k) {
            const size_t which = (round + k) % programs.size();
            starts[which] = Spawn(programs[which].path, folder);
        }
        ++round;
        const Start& minimal = starts[1];
        bool shown = true;
        for (const Start& s : starts)
            shown &= s.seconds > 0;
        if (!shown) {
            state.SkipWithError("a child showed no window (is there an X server?)");
            break;
        }
        for (size_t k = 0; k < programs.size(); ++k) {
            Starts& p = programs[k];
            p.ms.push_back(starts[k].seconds * 1e3);
            p.cpuMs.push_back(starts[k].processorSeconds * 1e3);
            p.mb.push_back(starts[k].residentKilobytes / 1024.0);
            p.ratios.push_back(starts[k].seconds / minimal.seconds);
            if (minimal.processorSeconds > 0)
                p.cpuRatios.push_back(starts[k].processorSeconds / minimal.processorSeconds);
        }
        state.SetIterationTime(starts[0].seconds);
    }
    for (const Starts& p : programs) {
        state.counters["ms_" + p.name] = Median(p.ms);
        state.counters["cpu_ms_" + p.name] = Median(p.cpuMs);
        state.counters["idle_mb_" + p.name] = Median(p.mb);
        if (p.name != "minimal") {
            state.counters[p.name + "_x_minimal"] = Median(p.ratios);
            state.counters["cpu_" + p.name + "_x_minimal"] = Median(p.cpuRatios);
        }
    }
    std::string remove = std::string("rm -rf ") + folder;
    if (std::system(remove.c_str()) != 0)
        state.SetLabel("settings folder left behind");
}

BENCHMARK(StartupAgainstMinimalWindow)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
