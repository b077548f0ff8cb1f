// From the start of a process to its first window on screen, and its resident
// memory once idle: the program as a user starts it (its own binary, an
// empty document) against a minimal Qt window (a QMainWindow with a menu bar
// and nothing else, a program of its own: StartupMinimalWindow next to this
// one), in turns within every round. With STARTUP_BENCH_BASELINE naming
// another build of the program, that build takes its turn too and is
// reported beside them, for before-and-after figures from one run; several
// builds separated by colons are reported as baseline, baseline2, ...
// Each child is told to report by VELLUMOR_MEASURE_STARTUP (app/StartupProbe):
// the parent times from the spawn to the child's word that its first paint
// is on screen; the child reports the processor time it took to get there
// (the steadier figure on a loaded machine), the processor time of the
// second after it (work put off until after the first paint counts there)
// and its resident set after that second.
// Run: xvfb-run -a build/bench/StartupBench (with STARTUP_BENCH_BASELINE=
// path/to/older/vellumor for before and after). Each child gets a fresh settings
// folder so that no start reads or leaves the user's preferences.
#include "support/ChildProgram.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Start {
    double seconds = 0;
    double processorSeconds = 0;
    double processorSecondsAfter = 0;
    long residentKilobytes = -1;
};

// Starts the program and reads its report: the seconds to "exposed", its
// processor time and resident set.
Start Spawn(const std::string& path, const std::string& home)
{
    Start start;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return start;
    const auto begin = std::chrono::steady_clock::now();
    const pid_t child = SpawnWithOwnSettings(path, home, {"VELLUMOR_MEASURE_STARTUP=1"}, pipeEnds[1]);
    close(pipeEnds[1]);
    if (child < 0) {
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
        else if (std::strncmp(line, "cpu-after ", 10) == 0)
            start.processorSecondsAfter = std::strtod(line + 10, nullptr) * 1e-6;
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
    std::vector<double> ms, cpuMs, afterMs, mb, ratios, cpuRatios;
};

void StartupAgainstMinimalWindow(benchmark::State& state)
{
    char folder[] = "/tmp/startup-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no settings folder");
        return;
    }
    std::vector<Starts> programs = {{"program", VL_PROGRAM_PATH}, {"minimal", VL_STARTUP_MINIMAL_WINDOW}};
    // Several builds, separated by colons, each take their turn: an older
    // and a newer build of the same kind beside the program and the window.
    if (const char* baselines = std::getenv("STARTUP_BENCH_BASELINE")) {
        std::string rest = baselines;
        for (int n = 1; !rest.empty(); ++n) {
            const size_t colon = rest.find(':');
            const std::string path = rest.substr(0, colon);
            rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
            if (!path.empty())
                programs.emplace_back(n == 1 ? std::string("baseline") : "baseline" + std::to_string(n), path);
        }
    }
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
            p.afterMs.push_back(starts[k].processorSecondsAfter * 1e3);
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
        state.counters["cpu_after_ms_" + p.name] = Median(p.afterMs);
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

BENCHMARK(StartupAgainstMinimalWindow)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
