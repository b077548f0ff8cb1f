// An edit of y = sin(x) + x^2 in the real main window, its graph pane 1000
// pixels wide, and Return, to the first frame that shows the graph of the
// new formula, run by the program's own event loop and timers: timed from
// the edit's key with Return typed at once ("typed_ms"), and from Return
// once the edit has been analysed ("return_ms"). The reference of each, in
// the same round, is the same keys with the same work run back to back:
// the frame's idle work called again at once until that frame is drawn
// ("..._back_to_back_ms"), so what lies between the two is waiting. The
// edits alternate a digit and Backspace at the end, so the formula stays
// y = sin(x) + x^2 or x^2 3. Each repetition is 15 keystrokes of each kind;
// quote the medians. Runs offscreen unless told otherwise.
#include "support/MainWindowDriver.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "document/DocumentHooks.h"
#include "editor/COndrelView.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kPaneWidth = 1000;

MainWindowDriver& Window()
{
    static MainWindowDriver* window = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* w = new MainWindowDriver;
        if (!w->Start(QString(), 1100, 900))
            return w;
        for (int round = 0; round < 3 && w->GraphWindow()->width() != kPaneWidth; ++round) {
            w->Frame()->resize(w->Frame()->width() + kPaneWidth - w->GraphWindow()->width(), w->Frame()->height());
            w->Run(300);
        }
        w->TypeEquation(QStringLiteral("y=sin(x){R}+x^2{RET}"));
        w->WaitForGraphs();
        return w;
    }();
    return *window;
}

// Watches the graph schedule: a graph built after the key, then the first
// frame drawn once every graph is complete.
struct FrameWatch {
    FrameWatch()
    {
        Current = this;
        DocumentHooks& hooks = GetDocumentHooks();
        build_ = hooks.buildEquationGraphs;
        redrawPane_ = hooks.redrawGraphPane;
        redrawViews_ = hooks.redrawGraphViews;
        hooks.buildEquationGraphs = [](DocState* doc, FormulaNode* statement, bool is3D, bool is4D,
                                       const TransformRecord* transform, double color, double grain, double opacity,
                                       double plottingMode, double xyType, int32_t* message) {
            Current->built = true;
            return Current->build_(doc, statement, is3D, is4D, transform, color, grain, opacity, plottingMode, xyType,
                                   message);
        };
        hooks.redrawGraphPane = [](DocState* doc) {
            ++Current->frames;
            const bool complete = Current->Complete(doc);
            Current->redrawPane_(doc);
            if (complete)
                Current->Seen();
        };
        hooks.redrawGraphViews = [](DocState* doc, int32_t part) {
            ++Current->frames;
            const bool complete = Current->Complete(doc);
            Current->redrawViews_(doc, part);
            if (complete)
                Current->Seen();
        };
    }
    ~FrameWatch()
    {
        DocumentHooks& hooks = GetDocumentHooks();
        hooks.buildEquationGraphs = build_;
        hooks.redrawGraphPane = redrawPane_;
        hooks.redrawGraphViews = redrawViews_;
        Current = nullptr;
    }
    void Arm()
    {
        built = shown = false;
        frames = 0;
        start = std::chrono::steady_clock::now();
    }
    // The new graph is whole when a frame begins.
    bool Complete(DocState* doc) const
    {
        return built && doc->GraphBuildPhase == 0 && doc->Graphs && doc->Graphs->AreAllComplete();
    }
    void Seen()
    {
        if (shown)
            return;
        shown = true;
        milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (loop)
            loop->quit();
    }

    static inline FrameWatch* Current = nullptr;
    decltype(DocumentHooks::buildEquationGraphs) build_ = nullptr;
    void (*redrawPane_)(DocState*) = nullptr;
    void (*redrawViews_)(DocState*, int32_t) = nullptr;
    bool built = false, shown = false;
    int frames = 0;
    std::chrono::steady_clock::time_point start;
    double milliseconds = 0;
    QEventLoop* loop = nullptr;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_TypedKeystroke(benchmark::State& state)
{
    MainWindowDriver& window = Window();
    DocState* doc = window.Doc();
    if (!doc || !doc->DrawGraph || !doc->Graphs || doc->Graphs->Shows4DView()) {
        state.SkipWithError("the window did not graph y=sin(x)+x^2");
        return;
    }
    QWidget* pane = window.EquationWindow();
    int typed = 0;
    int missed = 0;
    int64_t framesToShown = 0;
    FrameWatch watch;
    // The edit at the end of the line, then Return; timed from the edit, or
    // from Return once the edit has settled. Run by the program's own loop,
    // or back to back.
    auto once = [&](bool settled, bool ownLoop, std::vector<double>& times) {
        QTest::keyClick(pane, Qt::Key_End);
        window.WaitForGraphs();
        if (!settled)
            watch.Arm();
        QTest::keyClick(pane, typed++ % 2 == 0 ? Qt::Key_3 : Qt::Key_Backspace);
        if (settled) {
            window.WaitForGraphs();
            watch.Arm();
        }
        QTest::keyClick(pane, Qt::Key_Return);
        if (ownLoop) {
            QEventLoop loop;
            watch.loop = &loop;
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            if (!watch.shown)
                loop.exec();
            watch.loop = nullptr;
        } else {
            const auto start = std::chrono::steady_clock::now();
            while (!watch.shown && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
                window.Frame()->OnIdleWork();
        }
        if (watch.shown) {
            times.push_back(watch.milliseconds);
            framesToShown += watch.frames;
        }
        else
            ++missed;
    };
    std::vector<double> through, throughDirect, settled, settledDirect;
    for (auto _ : state) {
        through.clear(), throughDirect.clear(), settled.clear(), settledDirect.clear();
        for (int i = 0; i < 15; ++i) {
            once(false, true, through);
            once(false, false, throughDirect);
            once(true, true, settled);
            once(true, false, settledDirect);
        }
    }
    state.counters["typed_ms"] = Median(through);
    state.counters["typed_back_to_back_ms"] = Median(throughDirect);
    state.counters["return_ms"] = Median(settled);
    state.counters["return_back_to_back_ms"] = Median(settledDirect);
    state.counters["missed"] = missed;
    state.counters["frames_per_key"] = static_cast<double>(framesToShown) / (60.0 * state.iterations() - missed);
    state.counters["pane_w"] = window.GraphWindow()->width();
}

}  // namespace

BENCHMARK(BM_TypedKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
