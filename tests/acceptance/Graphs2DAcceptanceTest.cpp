// Each kind of 2D graph as a person makes it: a click in the equation pane,
// the equation typed key by key, Return, and the pane compared, pixel by
// pixel, with the true curve or region rasterised here from the formula and
// mapped to the pane from the numbers the view keeps.
#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"
#include "support/TestFiles.h"

#include "CoreUtilities/GraphWorkerPool.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/AFunctionOf_XorY.h"
#include "graphs2d/PlotLayer.h"
#include "app/CGraphView.h"
#include "app/CMainFrame.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

namespace graphs2d_acceptance {

using Truth = std::function<PixelMask(const ViewMapping& m, int width, int height)>;

struct GraphKind {
    const char* name;
    const char* keys;
    Truth truth;
    int tolerance = 2;  // pixels: the pen's half width and antialiasing
};

// The curve (f(t), g(t)) over [t0, t1].
Truth Curve(double t0, double t1, double (*x)(double), double (*y)(double))
{
    return [=](const ViewMapping& m, int w, int h) {
        return TrueCurve(w, h, t0, t1, [&](double t) { return ToPane(m, x(t), y(t)); });
    };
}

// y = f(x) across the whole view.
Truth Graph(double (*f)(double))
{
    return [=](const ViewMapping& m, int w, int h) {
        const double x0 = -m.originX / m.scaleX, x1 = (w - m.originX) / m.scaleX;
        return TrueCurve(w, h, x0, x1, [&](double x) { return ToPane(m, x, f(x)); });
    };
}

// y = f(x) for a step function that jumps only at multiples of width: each
// piece between two jumps on its own, nothing across a jump.
Truth Steps(double (*f)(double), double width)
{
    return [=](const ViewMapping& m, int w, int h) {
        const double x0 = -m.originX / m.scaleX, x1 = (w - m.originX) / m.scaleX;
        PixelMask mask(w, h);
        for (double k = std::floor(x0 / width); k * width < x1; ++k) {
            const double a = k * width, b = (k + 1) * width;
            // The piece's own ends: its value at a, and its limit at b.
            mask.Add(TrueCurve(w, h, a, b, [&](double x) { return ToPane(m, x, f(std::min(x, b - 1e-9))); }));
        }
        return mask;
    };
}

// The branches y = atan(1/x) + k pi of x tan(y) = 1, either side of x = 0.
Truth TanBranches()
{
    return [](const ViewMapping& m, int w, int h) {
        const double x0 = -m.originX / m.scaleX, x1 = (w - m.originX) / m.scaleX;
        PixelMask mask(w, h);
        for (int k = -4; k <= 4; ++k) {
            for (const auto& [a, b] : {std::pair{x0, -1e-9}, std::pair{1e-9, x1}}) {
                mask.Add(TrueCurve(w, h, a, b,
                                   [&](double x) { return ToPane(m, x, std::atan(1 / x) + k * 3.141592653589793); }));
            }
        }
        return mask;
    };
}

Truth Region(bool (*inside)(double, double))
{
    return [=](const ViewMapping& m, int w, int h) { return TrueRegion(m, w, h, inside); };
}

constexpr double kTwoPi = 6.283185307179586;

// A pen one pixel wide, antialiased, puts its colour in the two or three
// pixels nearest the true curve, whose centres lie within about a pixel of
// it: weighted by colour, the mean distance is near a third of a pixel, and
// half a pixel for a curve whose points are rounded to whole pixels before
// they are joined. The same ink a pixel off lies a pixel from the curve.
constexpr double kOffsetLimit = 0.65;

const GraphKind kKinds[] = {
    {"Explicit", "y=x^2", Graph([](double x) { return x * x; })},
    // Nearly flat, so that a curve drawn a pixel high or low is a pixel
    // across its direction too.
    {"ExplicitGentle", "y=0.2x+0.3", Graph([](double x) { return 0.2 * x + 0.3; })},
    {"ExplicitWithPoles", "y=tanx", Graph([](double x) { return std::tan(x); })},
    // A jump is never joined, whichever side the function is written on.
    {"ExplicitSteps", "y=floor(x)", Steps([](double x) { return std::floor(x); }, 1)},
    {"StepsWrittenFirst", "floor(x)=y", Steps([](double x) { return std::floor(x); }, 1)},
    {"SignWrittenFirst", "sgn(x)=y", Steps([](double x) { return x < 0 ? -1.0 : x > 0 ? 1.0 : 0.0; }, 1)},
    {"Sawtooth", "y=x-floor(2x)", Steps([](double x) { return x - std::floor(2 * x); }, 0.5)},
    {"StepsAsARelation", "floor(x)-y=0", Steps([](double x) { return std::floor(x); }, 1)},
    // No line along the poles of tan.
    {"TanInAProduct", "x*tan(y)=1", TanBranches()},
    {"Polar", "r=1+cosθ",
     Curve(0, kTwoPi, [](double t) { return (1 + std::cos(t)) * std::cos(t); },
           [](double t) { return (1 + std::cos(t)) * std::sin(t); })},
    // A parametric curve runs over the view's t range, 0 to 1 at first.
    {"Parametric", "{C-2}2cost{T}2sint", Curve(0, 1, [](double t) { return 2 * std::cos(t); },
                                             [](double t) { return 2 * std::sin(t); })},
    {"Implicit", "x^2{R}+y^2{R}=4",
     Curve(0, kTwoPi, [](double t) { return 2 * std::cos(t); }, [](double t) { return 2 * std::sin(t); })},
    {"Inequality", "x^2{R}+y^2{R}<4", Region([](double x, double y) { return x * x + y * y < 4; })},
    {"InequalityBelowACurve", "y<sinx", Region([](double x, double y) { return y < std::sin(x); })},
    // Drawn through the removable point, whichever side the function is
    // written on.
    {"RemovablePoint", "y=(x^2{R}-1)/(x-1", Graph([](double x) { return x + 1; })},
    {"RemovablePointWrittenFirst", "(x^2{R}-1)/(x-1{R}{R}=y", Graph([](double x) { return x + 1; })},
    // Written as a relation: no line along the point's column.
    {"RemovablePointAsARelation", "(x^2{R}-1)/(x-1{R}{R}-y=0", Graph([](double x) { return x + 1; })},
    // A point is a dot six pixels across.
    {"Point", "{C-2}1{T}1", Curve(0, 0, [](double) { return 1.0; }, [](double) { return 1.0; }), 4},
    // Through its asymptotes at θ = ±π/3 a hyperbola is not joined.
    {"PolarThroughItsAsymptotes", "r=1/(1-2cosθ",
     Curve(0, kTwoPi, [](double t) { return std::cos(t) / (1 - 2 * std::cos(t)); },
           [](double t) { return std::sin(t) / (1 - 2 * std::cos(t)); })},
    // π against its double's decimal, both sides times y - 1: true on the
    // line y = 1 alone, though their doubles are equal everywhere.
    {"ConstantRelationOnALine", "(y-1{R}π=(y-1{R}3.141592653589793", Graph([](double) { return 1.0; })},
};

class Graphs2D : public testing::TestWithParam<GraphKind> {};

// The pane matches the truth, by ink in the line's colour for a curve.
void ExpectTrueGraph(MainWindowDriver& window, const Truth& truth, const char* name, int tolerance)
{
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("2d-%1").arg(name));
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    const PixelMask reference = truth(StoredViewMapping(*view), pane.width(), pane.height());
    // A curve's ink is the line's own colour (at least a quarter of it over
    // the paper); a region's, any strong colour.
    const QRgb line = window.LineColour(0);
    std::function<bool(QRgb)> ink = IsInk;
    if (reference.HasCurve())
        ink = [line](QRgb pixel) { return LineColourAmount(pixel, line) >= 0.25; };
    const PixelDifference d = ComparePane(pane, reference, tolerance, ink);
    MainWindowDriver::Keep(DifferencePicture(pane, reference, tolerance, ink), QStringLiteral("2d-%1-diff").arg(name));
    std::printf("%s: %d true pixels, %d drawn, %d missing, %d spurious\n", name, d.reference, d.drawn, d.missing,
                d.spurious);
    // Antialiasing moves a line's colour at most a pixel either side of the
    // pen, inside the two-pixel tolerance; the axes, drawn over the graph,
    // hide a curve that runs a pixel from them, and such pixels count
    // neither way. A true graph misses nothing then: the budget of one
    // pixel in 200 is for rounding where a curve leaves the pane.
    EXPECT_GT(d.reference, 0);
    EXPECT_LE(d.missing, d.reference / 200) << d;
    EXPECT_LE(d.spurious, d.drawn / 200) << d;
    // A curve's ink, in the line's own colour, lies along the true curve,
    // not a pixel beside it: nearer the true curve than the curve moved a
    // pixel across its direction, either way.
    if (reference.HasCurve() && tolerance == 2) {
        const double offset = InkOffset(pane, reference, line);
        EXPECT_LE(offset, kOffsetLimit);
        for (const double by : {-1.0, 1.0}) {
            const double moved = InkOffset(pane, reference, line, by);
            std::printf("%s: ink %.2f px from the curve, %.2f from it moved by %+.0f\n", name, offset, moved, by);
            EXPECT_LT(offset, moved) << "moved by " << by;
        }
    }
    EXPECT_TRUE(window.messages.empty());
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after the graph was drawn";
}

TEST_P(Graphs2D, TheTypedEquationIsDrawnAsItsTrueGraph)
{
    const GraphKind& kind = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QString::fromUtf8(kind.keys));
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    ExpectTrueGraph(window, kind.truth, kind.name, kind.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Graphs2D, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<GraphKind>& info) { return std::string(info.param.name); });

// A false equation of constants that the doubles round alike: its line says
// so, and the pane draws nothing of it.
TEST(Graphs2DConstantRelation, PiAgainstItsDoublesDecimalDrawsNothing)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("π=3.141592653589793"));
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("2d-constant-relation"));
    const QRgb line = window.LineColour(0);
    int inked = 0;
    for (int y = 0; y < pane.height(); ++y) {
        for (int x = 0; x < pane.width(); ++x)
            inked += LineColourAmount(pane.pixel(x, y), line) >= 0.25;
    }
    EXPECT_EQ(inked, 0);
}

// An equation of constants true by exp and log alone is one truth for the
// whole view: the pane is filled within a few seconds (each box asking its
// proof again took more than 30), with ink everywhere but the axes.
TEST(Graphs2DConstantRelation, AnExactTruthFillsTheWholeViewAtOnce)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("e^ln(2){R}=2"));
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs(10));
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("2d-constant-truth"));
    const QRgb line = window.LineColour(0);
    int inked = 0;
    for (int y = 0; y < pane.height(); ++y) {
        for (int x = 0; x < pane.width(); ++x)
            inked += LineColourAmount(pane.pixel(x, y), line) >= 0.25;
    }
    EXPECT_GE(inked, 0.9 * pane.width() * pane.height());
}

// A branch that jumps from -1 to 2 at 1.5, away from both axes, written in
// each form a document holds, and through a user function: each piece is
// drawn over its own range, nothing across the jump.
TEST(Graphs2DJumps, ABranchIsCutAtItsJumpInEveryForm)
{
    auto piece = [](double v) { return v < 1.5 ? -1.0 : 2.0; };
    const struct {
        const char* name;
        const char* statements;
        bool xOfY;
    } cases[] = {
        {"YOfX", "Expr y=branch(if(-1,x<1.5),2);", false},
        {"WrittenFirst", "Expr branch(if(-1,x<1.5),2)=y;", false},
        {"XOfY", "Expr x=branch(if(-1,y<1.5),2);", true},
        {"Relation", "Expr y-branch(if(-1,x<1.5),2)=0;", false},
        {"UserFunction", "Expr y=function(f,x);Expr function(f,t)=branch(if(-1,t<1.5),2);", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = WriteTestFile(folder.path(), "jump.vlf",
                                           QByteArray("Vellumor 4;DrawGraph 1;") + QByteArray(c.statements));
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        ASSERT_TRUE(window.WaitForGraphs(60));
        const Truth truth = [&](const ViewMapping& m, int w, int h) {
            // Each side of the jump on its own, the value axis across.
            const double lo = c.xOfY ? (m.originY - h) / -m.scaleY : -m.originX / m.scaleX;
            const double hi = c.xOfY ? m.originY / -m.scaleY : (w - m.originX) / m.scaleX;
            auto at = [&](double v) {
                return c.xOfY ? ToPane(m, piece(v), v) : ToPane(m, v, piece(v));
            };
            PixelMask mask = TrueCurve(w, h, std::min(lo, hi), 1.5 - 1e-9, at);
            mask.Add(TrueCurve(w, h, 1.5, std::max(lo, hi), at));
            return mask;
        };
        ExpectTrueGraph(window, truth, (std::string("jump-") + c.name).c_str(), 2);
    }
}

// A hundred curves, every tenth with a pole, drawn grey over what lies
// under it; the first is y=x^2/1-0/25, the second y=x^2/2-1/25.
QString WriteHundredCurves(const QTemporaryDir& folder)
{
    std::string text = "Vellumor 4;DrawGraph 1;";
    for (int k = 0; k < 100; ++k)
        text += k % 10 == 3 ? "Expr y=1/(x-" + std::to_string(k) + "/50);"
                            : "Expr y=x^2/" + std::to_string(k % 9 + 1) + "-" + std::to_string(k) + "/25;";
    return WriteTestFile(folder.path(), "many.vlf", QByteArray::fromStdString(text));
}

// The pane drawn again at once, every plot in one step, as the picture
// shown must be: fault says what a difference means.
void ExpectPaneAsDrawnAgain(MainWindowDriver& window, A2DGraphView* view, const QImage& shown, const char* fault)
{
    const int64_t frame = view->lastFrameMicros;
    view->plotsPerDrawStep = std::max(view->plotsPerDrawStep, view->graphs.count);
    window.Doc()->RequestRedraw();
    ASSERT_TRUE(window.WaitForGraphs(30));
    ASSERT_NE(view->lastFrameMicros, frame);
    EXPECT_TRUE(window.GraphPane() == shown) << fault;
}

// A test that changes the graph workers gives back one a processor as it
// ends, before its window closes (which waits for the curves' jobs).
struct AllWorkersAgain {
    AllWorkersAgain() = default;
    AllWorkersAgain(const AllWorkersAgain&) = delete;
    AllWorkersAgain& operator=(const AllWorkersAgain&) = delete;
    ~AllWorkersAgain() { RestartGraphWorkers(0); }
};

// A document of more plots than one idle step draws, opened as a double
// click opens it: once its graphs are done the pane shows the picture that
// drawing every plot at once makes.
TEST(Graphs2DManyPlots, APictureDrawnInPartsIsTheWholeOne)
{
    QTemporaryDir folder;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(WriteHundredCurves(folder)));
    ASSERT_TRUE(window.WaitForGraphs(120));
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->graphs.count, 3 * view->plotsPerDrawStep);
    const QImage inParts = window.GraphPane();
    int ink = 0;
    for (int y = 0; y < inParts.height(); ++y) {
        for (int x = 0; x < inParts.width(); ++x)
            ink += qGray(inParts.pixel(x, y)) < 128;
    }
    EXPECT_GT(ink, 1000);

    ExpectPaneAsDrawnAgain(window, view, inParts, "");
}

// Curves that finish while others wait for a worker wake the interface
// thread once between its passes, and the last ones always wake it: opened
// with one worker, two and one a processor, the workers racing the
// interface thread, the pane at rest (the idle timer stopped, no redraw
// asked) shows the last curves finished, the picture that drawing every
// plot at once makes.
TEST(Graphs2DManyPlots, ThePaneAtRestShowsTheLastCurvesFinished)
{
    QTemporaryDir folder;
    const QString path = WriteHundredCurves(folder);
    const AllWorkersAgain allWorkersAgain;
    for (const int workers : {1, 2, 0}) {
        SCOPED_TRACE(workers);
        RestartGraphWorkers(workers);
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        DocState* doc = window.Doc();
        ASSERT_TRUE(window.RunUntil(
            [&] {
                return doc->IdleTimerId == 0 && doc->GraphBuildPhase == 0 && !doc->IsRedrawDue() && doc->Graphs &&
                    doc->Graphs->AreAllComplete() && !doc->Graphs->DrawsInParts();
            },
            120))
            << "the pane never came to rest";
        A2DGraphView* view = window.View2D();
        ASSERT_NE(view, nullptr);
        ExpectPaneAsDrawnAgain(window, view, window.GraphPane(),
                               "the pane at rest lacks what the workers finished last");
    }
}

// Thirty curves, fewer than one drawing step draws, computed while the
// interface thread is busy elsewhere (here: waiting for them): their redraw
// requests, coalesced while other curves wait for a worker, leave the
// interface thread woken, so that once its events are served, with no
// input and no timer, the pane shows every curve, the picture that drawing
// them all again makes. A request left raised with no wake-up waits for
// the idle timer's next period, the picture without the last curves.
TEST(Graphs2DManyPlots, TheLastCurvesFinishedAreShownBeforeTheWindowWaits)
{
    QTemporaryDir folder;
    std::string text = "Vellumor 4;DrawGraph 1;";
    constexpr int kCurves = 30;
    for (int k = 0; k < kCurves; ++k)
        text += "Expr y=x^2/" + std::to_string(k % 9 + 1) + "-" + std::to_string(k) + "/10;";
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    const AllWorkersAgain allWorkersAgain;
    // No worker: the curves wait in the queue until the interface thread
    // has served every event of the opening.
    StopWorkerPool();
    window.Frame()->OnDropFiles({WriteTestFile(folder.path(), "thirty.vlf", QByteArray::fromStdString(text))});
    DocState* doc = window.Doc();
    A2DGraphView* view = nullptr;
    ASSERT_TRUE(window.RunUntil([&] {
        view = window.View2D();
        return doc->GraphBuildPhase == 0 && doc->Graphs && view && view->graphs.count == kCurves;
    }));
    ASSERT_LE(view->graphs.count, view->plotsPerDrawStep);
    const auto serveEvents = [] {
        // What is queued, timers left out: the idle timer's period would
        // show the picture whatever woke the interface thread.
        while (QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents |
                                                                  QEventLoop::X11ExcludeTimers)) {
        }
    };
    serveEvents();
    ASSERT_FALSE(doc->Graphs->AreAllComplete());
    // The workers compute every curve meanwhile; once they have ended, each
    // request they made has been made.
    RestartGraphWorkers(0);
    ASSERT_TRUE(WaitForGraphsUntil(300000, [&] { return doc->Graphs->AreAllComplete(); }));
    StopWorkerPool();
    serveEvents();
    const QImage served = window.GraphPane();
    MainWindowDriver::Keep(served, QStringLiteral("last-curves-served"));
    RestartGraphWorkers(0);
    ExpectPaneAsDrawnAgain(window, view, served, "the pane waits without the curves the workers finished last");
}

// Curves that ask the document nothing are prepared on the workers, their
// derivatives with them: opened among many, each smooth curve settles its
// columns in runs, a bound of f and one of f' for each, not bounds a column.
TEST(Graphs2DManyPlots, CurvesPreparedOnTheWorkersSettleTheirColumnsInRuns)
{
    QTemporaryDir folder;
    std::string text = "Vellumor 4;DrawGraph 1;";
    constexpr int kCurves = 40;
    for (int k = 0; k < kCurves; ++k)
        text += "Expr y=" + std::string(k % 2 ? "x^3/8-x" : "atan(4*x)") + "+" + std::to_string(k) + "/20;";
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(WriteTestFile(folder.path(), "smooth.vlf", QByteArray::fromStdString(text))));
    ASSERT_TRUE(window.WaitForGraphs(120));
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    int curves = 0;
    for (AGraph* graph : view->graphs) {
        const auto* curve = dynamic_cast<const AFunctionOf_XorY*>(graph);
        if (!curve)
            continue;
        ++curves;
        EXPECT_LT(8 * curve->IntervalEvaluations(), curve->ColumnCount())
            << "curve " << curves << ": " << curve->IntervalEvaluations() << " bounds";
    }
    EXPECT_EQ(curves, kCurves);
}

// A curve edited among many is drawn again only where it was and is, over
// the picture kept from before: the pane then shows the picture that
// drawing every plot at once makes, the old curve gone.
TEST(Graphs2DManyPlots, ACurveEditedAmongManyRedrawsOnlyItsPlaceAndTheWholeIsRight)
{
    // The first curves are under every other.
    QTemporaryDir folder;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(WriteHundredCurves(folder)));
    ASSERT_TRUE(window.WaitForGraphs(120));
    window.TypeEquation(QStringLiteral("{END}"));
    ASSERT_TRUE(window.WaitForGraphs(120));
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    const int plots = view->plotsPerDrawStep;
    ASSERT_GT(view->graphs.count, 3 * plots);
    QImage before = window.GraphPane();
    // The first curve becomes y=x^2/1-0/2, 0.04 higher; Return goes on to
    // the next line, whose curve becomes y=x^2/2-1/255; then the third
    // becomes y=x^2/3-2/250, 0.072 higher, its plot kept among the same
    // plots all along.
    for (const char* keys : {"{BS}{RET}", "5{RET}", "{END}0{RET}"}) {
        SCOPED_TRACE(keys);
        window.Type(QString::fromLatin1(keys));
        ASSERT_TRUE(window.WaitForGraphs(120));
        ASSERT_NE(view->plotLayer, nullptr);
        EXPECT_TRUE(view->plotLayer->DrawsChangesOnly());
        const QImage edited = window.GraphPane();
        EXPECT_FALSE(edited == before);
        view->plotsPerDrawStep = view->graphs.count;
        window.Doc()->RequestRedraw();
        ASSERT_TRUE(window.WaitForGraphs(30));
        EXPECT_TRUE(window.GraphPane() == edited) << "the picture drawn again in its changes differs";
        view->plotsPerDrawStep = plots;
        before = edited;
    }
    MainWindowDriver::Keep(before, QStringLiteral("2d-many-edited"));
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Return in a long document draws every curve again; meanwhile the window
// answers: a key typed while that drawing is under way (the caret moved) is
// painted in the equation pane before the graph pane's picture is whole,
// and the picture then comes whole with the edited curves. The edit is the
// parameter every curve uses, so that Return draws them all, and one graph
// worker draws them, so that a machine with many processors takes as long
// as any: only a change's own rows are drawn again, and one curve's were
// drawn before a look at the pane could see the drawing under way.
TEST(Graphs2DManyPlots, AKeyTypedRightAfterReturnIsShownBeforeTheGraphsAreDone)
{
    std::string text = "Vellumor 4;DrawGraph 1;Expr a=1.25;";
    for (int k = 0; k < 2000; ++k)
        text += "Expr y=a*" + std::to_string(k % 40 + 1) + ".125*x-" + std::to_string(k % 9) + ";";
    QTemporaryDir folder;
    const QString path = WriteTestFile(folder.path(), "long.vlf", QByteArray::fromStdString(text));
    RestartGraphWorkers(1);
    const AllWorkersAgain allWorkersAgain;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path, 1100, 900));
    ASSERT_TRUE(window.WaitForGraphs(300));
    window.TypeEquation(QStringLiteral("{END}"));
    ASSERT_TRUE(window.WaitForGraphs(300));
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    const QImage before = window.GraphPane();

    window.Type(QStringLiteral("{BS}{RET}"));
    ASSERT_TRUE(window.RunUntil([&] { return view->DrawsInParts(); }, 120)) << "the picture was drawn at once";
    PaintCounter counter;
    window.EquationWindow()->installEventFilter(&counter);
    window.Type(QStringLiteral("{L}"));
    bool whole = false;
    ASSERT_TRUE(window.RunUntil(
        [&] {
            whole = whole || !view->DrawsInParts();
            return counter.paints > 0;
        },
        300));
    EXPECT_FALSE(whole) << "the key was painted only once the graphs were drawn";
    window.EquationWindow()->removeEventFilter(&counter);

    ASSERT_TRUE(window.WaitForGraphs(300));
    EXPECT_FALSE(view->DrawsInParts());
    EXPECT_FALSE(window.GraphPane() == before);
}

// Views opened from a document, where the axes or the view's shape would
// hide a fault: a jump at x = 0 with the axes hidden, so that a line joining
// it cannot hide under the y axis; x = f(y) in a view whose x runs over
// hundreds of units and whose y over two, so that a curve of y clipped by
// the y axis's values instead of the x axis's loses nearly all of itself.
TEST(Graphs2DOpenedViews, EachCurveIsItsTrueGraph)
{
    const struct {
        const char* name;
        const char* settings;
        const char* statement;
        Truth truth;
    } cases[] = {
        {"SignWithoutAxes", "2D.Axes 0;2D.GraphPaper 0;", "y=sgn(x)",
         Steps([](double x) { return x < 0 ? -1.0 : 1.0; }, 1)},
        {"FloorWithoutAxes", "2D.Axes 0;2D.GraphPaper 0;", "y=floor(x/2)",
         Steps([](double x) { return std::floor(x / 2); }, 2)},
        // 16 pixels to 25 units across and to 0.05 up: x from 0, y from -1.
        {"CurveOfYInAWideView", "2D.Scale 25 0.05 1 1;2D.BottomLeft -1 0;", "x=500+400*y",
         Curve(-5, 5, [](double t) { return 500 + 400 * t; }, [](double t) { return t; })},
        {"CurveOfYWrittenSecond", "2D.Scale 25 0.05 1 1;2D.BottomLeft -1 0;", "300+300*sin(3*y)=x",
         Curve(-5, 5, [](double t) { return 300 + 300 * std::sin(3 * t); }, [](double t) { return t; })},
        // x = f(y) in more views than the wide one: the view as it opens, one
        // whose y runs over hundreds of units and x over two, and one far
        // from the origin (the bottom left corner is written y first), where a clip measured from the wrong origin or
        // along the wrong axis leaves the curve short.
        {"CurveOfYInTheFirstView", "", "x=y^2/4-3",
         Curve(-40, 40, [](double t) { return t * t / 4 - 3; }, [](double t) { return t; })},
        {"CurveOfYInATallView", "2D.Scale 0.05 25 1 1;2D.BottomLeft -300 -1;", "x=sin(y/40)/2",
         Curve(-400, 1400, [](double t) { return std::sin(t / 40) / 2; }, [](double t) { return t; })},
        {"CurveOfYFarFromTheOrigin", "2D.BottomLeft -2000 1000;", "x=1004+3*sin(y)",
         Curve(-2020, -1960, [](double t) { return 1004 + 3 * std::sin(t); }, [](double t) { return t; })},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("Vellumor 4;DrawGraph 1;") + c.settings + "Expr " + c.statement + ";";
        QTemporaryDir folder;
        const QString path = WriteTestFile(folder.path(), "view.vlf", QByteArray::fromStdString(text));
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        ASSERT_EQ(window.Doc()->Lines.count, 1) << c.name << ": the document did not open";
        ASSERT_TRUE(window.WaitForGraphs());
        ExpectTrueGraph(window, c.truth, c.name, 2);
    }
}

// A curve 300 units (19,200 pixels) above the view, beyond the pixels the
// drawing clips to, dragged down into the view with Alt held, as a person
// pans, in strides that stay inside the view: once there it is computed
// again and drawn as its true graph, not as the clipped pixel it lay in.
TEST(Graphs2DLongScroll, ACurveDraggedInFromBeyondTheClipIsItsTrueGraph)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(QString(), 900, 700));
    window.TypeEquation("y=300+sin(400x)");
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    QWidget* pane = window.GraphWindow();
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    const ShortRect r = view->rect;
    const int height = r.bottom - r.top, stride = height / 3;
    const QPoint middle((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    for (int drags = 0; drags < 1000; ++drags) {
        const double pixelsToGo = (300 - (view->yMin + height / 2 * view->unitsY / 16)) * 16 / view->unitsY;
        if (pixelsToGo < 1)
            break;
        const int step = std::min(stride, static_cast<int>(std::ceil(pixelsToGo)));
        const QPoint from = middle - QPoint(0, step / 2);
        QTest::mousePress(pane, Qt::LeftButton, Qt::AltModifier, from);
        QTest::mouseMove(pane, from + QPoint(0, step));
        QTest::mouseRelease(pane, Qt::LeftButton, Qt::AltModifier, from + QPoint(0, step));
        window.Pass();
    }
    ASSERT_NEAR(view->yMin + height / 2 * view->unitsY / 16, 300, 1) << "the drags did not reach the curve";
    ASSERT_TRUE(window.WaitForGraphs());
    ExpectTrueGraph(window, Graph([](double x) { return 300 + std::sin(400 * x); }), "LongScroll", 2);
}

// A removable point a third of the way into a view zoomed in a million
// times, opened as a saved document: the curve is the cancelled form's,
// continuous through the point, written as a function or as a relation.
TEST(Graphs2DRemovablePoint, ZoomedInAMillionTimesTheCurveRunsThroughThePoint)
{
    const struct {
        const char* name;
        const char* statement;
        double x, y;  // the point
        double (*cancelled)(double);
    } cases[] = {
        {"Quotient", "y=(x^2-1)/(x-1)", 1, 2, [](double x) { return x + 1; }},
        {"QuotientWrittenFirst", "(x^2-1)/(x-1)=y", 1, 2, [](double x) { return x + 1; }},
        {"Sinc", "y=sin(x)/x", 0, 1, [](double x) { return x == 0 ? 1 : std::sin(x) / x; }},
        // As relations: no undecided band around the point.
        {"QuotientAsRelation", "(x^2-1)/(x-1)-y=0", 1, 2, [](double x) { return x + 1; }},
        {"SincAsRelation", "sin(x)/x-y=0", 0, 1, [](double x) { return x == 0 ? 1 : std::sin(x) / x; }},
    };
    for (const auto& c : cases) {
        // 16 pixels to 2.5e-7 units: 64 million pixels a unit.
        const std::string text = "Vellumor 4;DrawGraph 1;2D.Scale 2.5e-07 2.5e-07 1 1;2D.BottomLeft " +
                                 std::to_string(c.y - 3e-6) + " " + std::to_string(c.x - 4e-6) + ";Expr " +
                                 c.statement + ";";
        QTemporaryDir folder;
        const QString path = WriteTestFile(folder.path(), "zoomed.vlf", QByteArray::fromStdString(text));
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        ASSERT_TRUE(window.WaitForGraphs(60));
        ExpectTrueGraph(window, Graph(c.cancelled), c.name, 2);
    }
}

// Ein(x) = integral of (e^t - 1)/t from 0 to x, by its series sum x^k / (k k!).
double Ein(double x)
{
    double term = 1, sum = 0;
    for (int k = 1; k < 200 && term != 0; ++k) {
        term *= x / k;
        sum += term / k;
    }
    return sum;
}

// Si(x) = integral of sin(t)/t from 0 to x, by its series.
double Si(double x)
{
    double term = x, sum = x;
    for (int k = 1; k < 200 && term != 0; ++k) {
        term *= -x * x / ((2 * k) * (2 * k + 1));
        sum += term / (2 * k + 1);
    }
    return sum;
}

// A curve given by an integral whose integrand has no value at the fixed
// end, only a limit there (0/0 at t = 0), is drawn as the integral runs,
// and its line says nothing is wrong: it was undefined everywhere, the sum
// the curve is drawn from taking the integrand at the end.
TEST(Graphs2DIntegrals, AnIntegrandUndefinedAtItsFixedEndIsDrawn)
{
    const struct {
        const char* name;
        const char* statement;
        double (*f)(double);
    } cases[] = {
        {"LowerEnd", "y=integral((e^t-1)/t,t,0,x)", Ein},
        {"UpperEnd", "y=integral((e^t-1)/t,t,x,0)", [](double x) { return -Ein(x); }},
        {"Sine", "y=integral(sin(t)/t,t,0,x)", Si},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = WriteTestFile(folder.path(), "integral.vlf",
                                           QByteArray("Vellumor 4;DrawGraph 1;Expr ") + c.statement + ";");
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        ASSERT_TRUE(window.WaitForGraphs(60));
        EXPECT_TRUE(window.RunUntil([&] { return window.Doc()->Lines[0].status == 0; }))
            << window.Doc()->Lines[0].status;
        ExpectTrueGraph(window, Graph(c.f), (std::string("Integral") + c.name).c_str(), 2);
    }
    // Typed as a person types it.
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("y={CS-i}(e^t{R}-1)/t{T}t{T}0{T}x"));
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    ASSERT_EQ(EditorText(window.Doc()->Lines[0].formula), "y=integral((e^t-1)/t,t,0,x)");
    EXPECT_EQ(window.Doc()->Lines[0].status, 0);
    ExpectTrueGraph(window, Graph(Ein), "IntegralTyped", 2);
}

}  // namespace graphs2d_acceptance
