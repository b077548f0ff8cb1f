// The processor time the value task spends on a line whose proof takes all
// the time it is given, with a thread spinning beside it on every processor:
// the short first try, then the line's whole budget shared by its real and
// complex values. Each line's time is printed beside the goal, the budget
// and a tenth (2.2 s), and the counters are the worst and the median over
// the lines, in milliseconds. Run: build/bench/LineBudgetBench.
#include "numerics/ProvenNumber.h"
#include "support/ValueDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

const char* const kLines[] = {
    "integral(sin(10^5*t),t,0,100)",
    "integral(t^2/(1+t^4),t,0,10^20)",
    "integral(sin(t)/(pi-t),t,0,2*pi)",
    "integral(i*sin(10^5*t),t,0,100)",
    "integral(sin(1000*t),t,0,100)",
    "integral(sin(t)*sin(1000*t),t,0,100)",
    "integral(integral(1/(1-s*t),s,0,1),t,0,1)",
    "integral(integral(1/(2-s-t),s,0,1),t,0,1)",
    "integral(sin(10^4*t^2),t,0,10)",
    "integral(sin(62832*t)*t,t,0,10)",
};

double ThreadProcessorMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A thread spinning on every processor while it lives.
class BusyProcessors {
public:
    BusyProcessors()
    {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
            spinners_.emplace_back([this] {
                volatile double x = 1;
                while (busy_.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 1e-9;
            });
        }
    }
    ~BusyProcessors()
    {
        busy_ = false;
        for (std::thread& t : spinners_)
            t.join();
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
    std::atomic<bool> busy_{true};
    std::vector<std::thread> spinners_;
};

// The value task's work on a document of the one line, on this thread.
double LineMs(const char* text)
{
    ValueDocument document({text});
    for (DocLine& line : document.doc.Lines)
        line.resultStale = true;
    const double start = ThreadProcessorMs();
    document.doc.RefreshResults();
    return ThreadProcessorMs() - start;
}

void BM_LineBudget(benchmark::State& state)
{
    std::vector<double> times;
    for (auto _ : state) {
        const BusyProcessors load;
        times.clear();
        for (const char* text : kLines) {
            times.push_back(LineMs(text));
            std::fprintf(stderr, "%-44s %6.0f ms (goal %.0f ms)\n", text, times.back(), kBallTimeBudgetMs * 1.1);
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["worst_ms"] = times.back();
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["over_goal"] = static_cast<double>(
        std::count_if(times.begin(), times.end(), [](double ms) { return ms > kBallTimeBudgetMs * 1.1; }));
}
BENCHMARK(BM_LineBudget)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
