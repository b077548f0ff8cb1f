// A 1000 x 800 2D view drawn by this program and by gnuplot's pngcairo
// terminal in the same run, for a function curve (y = sin(x) x^2, gnuplot
// sampling once per pixel column) and for an implicit curve (x^2 + y^3 =
// x y, gnuplot's zero contour of x^2 + y^3 - x y on a 200 x 200 grid). The
// same world ranges both ways: the program's view centred on the origin,
// read from it.
//
// Ours, each round:
// - first: a new document's Draw Graph to its first complete frame (the
//   analysis, the evaluation, paper, axes, labels and the curve);
// - change: the curve recomputed in a view already drawn, and the frame
//   drawn again, as after an edit or a slider step.
// gnuplot's: one plot written to a png by a gnuplot process started once
// for the benchmark, timed inside gnuplot from before the plot command
// until the file is closed (so its start-up is not counted against it).
// The three run in turns whose order changes every round; the counters are
// medians of each round's ratio, the medians of each way in milliseconds
// (ms_first_drawing: the first frame's drawing alone, after its evaluation),
// and the machine's load at the end. With VL_BENCH_SAVE naming a folder,
// both pictures are written there to be compared by eye.
// gnuplot (gnuplot-nox) must be on the PATH.
#include "support/BenchDocument.h"

#include "bench/BenchFormulas.h"
#include "drawing/DDUtils.h"
#include "drawing/OffscreenSurface.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"

#include <QImage>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 800;

// A gnuplot process fed commands through a pipe, answering through another.
class Gnuplot {
public:
    Gnuplot()
    {
        char folder[] = "/tmp/vl-gnuplot-XXXXXX";
        if (!mkdtemp(folder))
            return;
        folder_ = folder;
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execlp("gnuplot", "gnuplot", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        commands_ = fdopen(in[1], "w");
        answers_ = fdopen(out[0], "r");
        Send("set print '-'\n");
    }
    ~Gnuplot()
    {
        if (commands_) {
            Send("quit\n");
            fclose(commands_);
        }
        if (answers_)
            fclose(answers_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        if (!folder_.empty())
            std::system(("rm -rf '" + folder_ + "'").c_str());
    }

    bool Running() const { return pid_ > 0 && commands_ && answers_; }
    const std::string& Folder() const { return folder_; }

    void Send(const std::string& text)
    {
        std::fputs(text.c_str(), commands_);
        std::fflush(commands_);
    }

    // Runs the plot command into the png and answers gnuplot's own seconds
    // for it, or a negative number when gnuplot did not answer.
    double TimePlot(const std::string& plot, const std::string& png)
    {
        Send("t0 = time(0.0)\nset output '" + folder_ + "/" + png + "'\n" + plot +
             "\nset output\nprint sprintf('vl-seconds %.9f', time(0.0) - t0)\n");
        char line[256];
        while (std::fgets(line, sizeof line, answers_)) {
            double seconds;
            if (std::sscanf(line, "vl-seconds %lf", &seconds) == 1)
                return seconds;
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    FILE* commands_ = nullptr;
    FILE* answers_ = nullptr;
    std::string folder_;
};

struct Case {
    const char* line;
    // gnuplot's settings beyond the size and the ranges, and its plot.
    const char* gnuplotSettings;
    const char* gnuplotPlot;
};

const Case kCurve{"y=sin(x)*x^2", "set samples 1000\n", "plot sin(x)*x**2"};
const Case kImplicit{"x^2+y^3=x*y",
                     "f(x,y) = x**2 + y**3 - x*y\nset samples 200,200\nset isosamples 200,200\n"
                     "set contour base\nset cntrparam levels discrete 0\nunset surface\nset view map\n",
                     "splot f(x,y)"};

A2DGraphView* ViewOf(BenchDocument& document)
{
    return static_cast<GraphSet*>(document.doc.Graphs)->views2D[0];
}

// The pane's pixels written once, as the window's are before any graph.
void TouchPort(OffscreenSurface* surface)
{
    if (!LockSurface(surface))
        return;
    const ShortRect bounds = GetSurfaceBounds(surface);
    std::memset(GetSurfaceBaseAddress(surface), 0xFF,
                static_cast<size_t>(GetSurfaceRowBytes(surface)) * ShortRectHeight(bounds));
    UnlockSurface(surface);
}

// The view centred on the origin at 64 pixels a unit, as View > Default
// View shows it: both halves of each curve in sight.
void CentreView(BenchDocument& document)
{
    ViewOf(document)->Zoom(6);
}

// The program's frame as a png into the folder VL_BENCH_SAVE names, when set.
void SavePng(OffscreenSurface* surface, const char* name)
{
    const char* folder = std::getenv("VL_BENCH_SAVE");
    if (!folder || !LockSurface(surface))
        return;
    const ShortRect bounds = GetSurfaceBounds(surface);
    QImage image(GetSurfaceBaseAddress(surface), ShortRectWidth(bounds), ShortRectHeight(bounds),
                 GetSurfaceRowBytes(surface), QImage::Format_RGB32);
    image.save(QString::fromUtf8(folder) + "/" + name + ".png");
    UnlockSurface(surface);
}

// The window sleeps while the workers compute and is woken when a part
// comes in; a spinning wait would take one of the two cores from them.
void WaitAsTheWindowDoes(BenchDocument& document)
{
    for (;;) {
        document.doc.IdleTick();
        if (document.doc.Graphs->AreAllComplete())
            return;
        const timespec wake{0, 50'000};
        nanosleep(&wake, nullptr);
    }
}

void Run(benchmark::State& state, const Case& c, const char* name)
{
    Gnuplot gnuplot;
    if (!gnuplot.Running()) {
        state.SkipWithError("gnuplot could not be started");
        return;
    }
    BenchDocument shown({c.line}, kWidth, kHeight);
    CentreView(shown);
    shown.DrawGraphToFirstFrame();
    SavePng(shown.surface, name);
    double edges[4];
    ViewOf(shown)->GetEdges(edges);
    char ranges[256];
    std::snprintf(ranges, sizeof ranges, "set xrange [%.17g:%.17g]\nset yrange [%.17g:%.17g]\n", edges[0], edges[1],
                  edges[3], edges[2]);
    gnuplot.Send(std::string("set terminal pngcairo size ") + std::to_string(kWidth) + "," + std::to_string(kHeight) +
                 "\n" + ranges + c.gnuplotSettings);
    enum { First, Change, Reference, WayCount };
    std::vector<double> seconds[WayCount];
    // The drawing alone of each first frame, after its evaluation.
    std::vector<double> firstFrames;
    for (auto _ : state) {
        const size_t round = seconds[0].size();
        for (int k = 0; k < WayCount; ++k) {
            const int way = static_cast<int>((round + k) % WayCount);
            double s = 0;
            if (way == First) {
                BenchDocument fresh({c.line}, kWidth, kHeight);
                CentreView(fresh);
                TouchPort(fresh.surface);
                const auto start = std::chrono::steady_clock::now();
                fresh.doc.Recompute();
                fresh.doc.BeginGraphing();
                while (fresh.doc.GraphBuildPhase != 0)
                    fresh.doc.IdleUpdate();
                WaitAsTheWindowDoes(fresh);
                const auto drawn = std::chrono::steady_clock::now();
                fresh.doc.Graphs->Draw(3, 1);
                s = BenchSecondsSince(start);
                firstFrames.push_back(BenchSecondsSince(drawn));
            } else if (way == Change) {
                // A fresh document drew into a port of its own.
                SetCurrentPort(shown.surface);
                const auto start = std::chrono::steady_clock::now();
                static_cast<GraphSet*>(shown.doc.Graphs)->active->RestartAllGraphs();
                shown.CompleteAndDraw();
                s = BenchSecondsSince(start);
            } else {
                s = gnuplot.TimePlot(c.gnuplotPlot, std::string(name) + ".png");
                if (s < 0) {
                    state.SkipWithError("gnuplot stopped answering");
                    return;
                }
            }
            seconds[way].push_back(s);
        }
        state.SetIterationTime(seconds[First].back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2] * 1e3;
    };
    state.counters["ms_first"] = median(seconds[First]);
    state.counters["ms_first_drawing"] = median(firstFrames);
    state.counters["ms_change"] = median(seconds[Change]);
    state.counters["ms_gnuplot"] = median(seconds[Reference]);
    state.counters["first_x_gnuplot"] = BenchMedianRatio(seconds[First], seconds[Reference]);
    state.counters["change_x_gnuplot"] = BenchMedianRatio(seconds[Change], seconds[Reference]);
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        state.counters["load"] = load[0];
    if (const char* folder = std::getenv("VL_BENCH_SAVE"))
        std::system(("cp '" + gnuplot.Folder() + "/" + name + ".png' '" + folder + "/" + name + "-gnuplot.png'").c_str());
}

void BM_CurveAgainstGnuplot(benchmark::State& state)
{
    Run(state, kCurve, "curve");
}

void BM_ImplicitAgainstGnuplot(benchmark::State& state)
{
    Run(state, kImplicit, "implicit");
}

}  // namespace

BENCHMARK(BM_CurveAgainstGnuplot)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImplicitAgainstGnuplot)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
