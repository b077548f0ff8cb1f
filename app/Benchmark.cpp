/*
 * Runs a fixed series of animated graphing tests and builds a text report of their times.
 * RunBenchmarkStep calls RunBenchmark once per step and sets the demo pacing from its answer: wait
 * until the graphs are done, or until a clock time. Each call first reports the phase that just
 * ended, from the time since State.startTime. It then starts the next test or, for the later
 * tests, a spin of the finished graph. Past the last test, Finish clears the document, puts the
 * report and its rating in a new text block, and turns the demonstration off.
 */
#include "app/Benchmark.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/DemoPlayer.h"
#include "app/GraphPaneServices.h"
#include "CoreUtilities/Clock.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "document/DocumentReader.h"
#include "editor/COndrelView.h"
#include "editor/EditorStateLife.h"
#include "editor/EquationViewServices.h"
#include "editor/TextBlocks.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/TreeRewrite.h"
#include "graphs2d/GraphSet.h"
#include "rendering/ViewRenderContext.h"

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace {

// The formula shared by the opaque and transparent surface tests; its n is the slider variable the
// animation moves.
#define VL_SURFACE                                                                                             \
    "(sin(x*y)+1/2*cos(2*x)+1/3*sin(3*y)+1/4*cos(4*(x+y)))/(1+abs(sin(5*y)+1/2*cos(6*x)+1/3*sin(7*y)+1/4*cos(8*x)))" \
    "/(1+abs((sin(10*x*y)+1/2*cos(10*x)+1/3*sin(12*y)+1/4*cos(13*(x+y)))/"                                        \
    "(1+abs(sin(14*y)+1/2*cos(15*x)+1/3*sin(16*y)+1/4*cos(17*x)))))*n"

constexpr int32_t kZoomDefaultView = 6;
constexpr int32_t kViewStopSpinning = 1;
constexpr int32_t kViewSpinAboutMinusZ = 4;
constexpr int32_t kContourXYType = 3;
constexpr int32_t kDensityXYType = 2;
constexpr int32_t kSpinTicks = 120;
constexpr int32_t kDefaultPaneDivider = 32000;
constexpr int32_t kReportTextSize = 9;

// previousPhase is -1 outside a run, 0 after a test was started and 1 after a spin was started.
// current is the test being timed, next is the test to start, and subStep is 1 while a spin of
// current is still due.
struct BenchmarkState {
    int32_t previousPhase = -1;
    int32_t current = 0;
    int32_t next = 0;
    int32_t subStep = 0;
    double totalSeconds = 0;
    uint32_t startTime = 0;
    std::string report;
};

BenchmarkState State;
// The last finished run's report.
std::string FinishedReport;

// Divides by the milliseconds that 60 ticks take, the unit of every time in the report.
double Seconds(uint32_t milliseconds)
{
    return milliseconds / static_cast<double>(TicksToMilliseconds(60));
}

void ResetState()
{
    State = BenchmarkState{};
}

// The document holds only the test's formula, in a fresh first equation.
void PutFormula(DocState* doc, const BenchmarkTest& test)
{
    // Parsed before the document is cleared, so a formula that fails to parse leaves the document
    // empty.
    FormulaNode* tree = ParseFormulaString(test.formula);
    ClearDemoDocument();
    if (!tree)
        return;
    if (doc->Lines.count == 0 || !doc->Lines[0].formula) {
        // Without a first line holding a formula nothing takes the tree, so it is freed here.
        FreeTree(tree);
        return;
    }
    DocLine& line = doc->Lines[0];
    ReplaceNode(tree, GetEditorRoot(line.formula));
    line.formula->layoutValid = 0;
    // The caret after the formula, as if it had been typed.
    MakeEditorStateCurrent(line.formula, GetEquationView());
    SetEditorSelection(GetEditorRoot(line.formula), CaretAfter);
    // Mode 1 picks the contour style and mode 2 the density style; transparent tests draw at 0.7
    // opacity.
    if (test.mode == 1)
        line.XYType = kContourXYType;
    else if (test.mode == 2)
        line.XYType = kDensityXYType;
    if (test.transparent)
        line.Opacity = 0.7;
    line.Grain = 1;
}

void StartTest(CMainFrame* frame, DocState* doc, const BenchmarkTest& test)
{
    // The slider is set and synced to position 0 before the formula goes in and the document
    // recomputes.
    doc->SliderMin = test.sliderMin;
    doc->SliderMax = test.sliderMax;
    doc->SliderSteps = static_cast<int16_t>(test.steps);
    doc->SliderVariable = 'n';
    doc->SetAnimationSliderPosition(0);
    SyncGraphBarSlider();
    PutFormula(doc, test);
    doc->Recompute();
    if (doc->AnyLineUsesSliderVariable())
        doc->PlayAnimation();
    if (doc->Graphs)
        doc->Graphs->MarkRenderContextsDirty();
    DrawGraphInPane();
    if (doc->Graphs) {
        // Each test starts from the same zoom with spinning stopped; only the spin phase turns
        // spinning on.
        doc->Graphs->Zoom(kZoomDefaultView, WhichBoth);
        doc->Graphs->SetViewOption(kViewStopSpinning, WhichBoth);
    }
    if (frame && frame->EquationView())
        frame->EquationView()->InvalidateLayout();
}

void Finish(CMainFrame* frame, DocState* doc)
{
    // Lines are freed first, and the box for the report is then looked for at Lines[0]. If no box
    // is found, the report is kept only in FinishedReport.
    if (doc->Graphs)
        doc->Graphs->ClearAllGraphs();
    doc->FreeLines();
    State.report += FormatBenchmarkRating(State.totalSeconds);
    if (COndrelView* view = frame ? frame->EquationView() : nullptr) {
        view->OnNewTextBlock();
        COurEdit* box = doc->Lines.count > 0 ? TextBlockBox(doc->Lines[0].textBox) : nullptr;
        if (box) {
            SetTextBoxSelectionFace("monaco", box);
            SetTextBoxSelectionSize(kReportTextSize, box);
            ReplaceTextBoxSelection(State.report.data(), static_cast<int32_t>(State.report.size()), true, box);
        }
    }
    doc->PaneDivider = kDefaultPaneDivider;
    if (GetDocumentHooks().postGraphPaneResize)
        GetDocumentHooks().postGraphPaneResize(doc);
    doc->StopGraphing();
    if (doc->Graphs)
        doc->Graphs->ReleaseRenderResources();
    DestroyAllGLWindows();
    StartDemo(DemoOff, 0);
}

}  // namespace

const BenchmarkTest BenchmarkTests[kBenchmarkTestCount] = {
    {0, "Function", "e^(-(x-(4*n))^2)*sum(cos(pi*k*x)^2/k,k=1,10)", 0, 1, 100, 0, 0},
    {0, "Parametric curve", "r=cos(2*n*theta)", 0, 1, 100, 0, 0},
    {0, "Contour plot", "x^2+y^2+sin(3*x)+sin(3*(y-n))", -2, 2, 100, 1, 0},
    {0, "Differential equation", "function(optotal(t),vector(x,y))=vector(-y,x+2*sin(2*pi*n*x))", 0, 1, 100, 0, 0},
    {0, "Inequality", "cos(4*pi*(r+2*n))<0", 0, 1, 100, 0, 0},
    {0, "Complex inequality", "Re(cos(4*pi*(r+2*n)))<0", 0, 1, 100, 0, 0},
    {0, "Color plot", "'color'=arg((e^(2*pi*i*n)*(x+i*y)+1)*(x+i*y))", 0, 1, 100, 0, 0},
    {0, "Density plot", "x^2+y^2+sin(n*x)+sin(n*y)", 0, 5, 100, 2, 0},
    {0, "Coordinate transform", "prime(z)=z+i*z*e^(-abs(z-e^(i*n))^2)", 0, 4, 50, 0, 0},
    {0, "Inverse transform", "z=prime(z)*e^(i*pi*n)", 0, 1, 50, 0, 0},
    {0, "Parametric curve", "vector(x,y,z)=vector(sin(n*pi*t),2*t,cos(n*pi*t))", 0, 6, 100, 0, 0},
    {1, "Surface", VL_SURFACE, 0, 1, 100, 0, 0},
    {1, "Implicit #1", "x^2+y^2+z^2+sin(n*x)+sin(n*y)+sin(n*z)=1", 3, 9, 100, 0, 0},
    {1, "Implicit #2", "cos((4*pi*sqrt(sin(x)^2+sin((y-n))^2+sin(z)^2)))=0,x<0", -2, 2, 100, 0, 0},
    {1, "Color animation", "x^2+y^2+z^2+sin(4*x)+sin(4*y)+sin(4*z)=1,'color'=sin(n+x*y*z)", 0, 6, 100, 0, 0},
    {2, "Concentric spheres", "cos(2*pi*sqrt(x^2+y^2+z^2))=0,x<n", -2, 2, 100, 0, 0},
    {1, "Transparent surface", VL_SURFACE, 0, 1, 100, 0, 1},
    {1, "Transparent implicit", "x^2+y^2+z^2+sin(n*x)+sin(n*y)+sin(n*z)=1", 3, 9, 100, 0, 1},
    {1, "Differential equation", "function(optotal(t),vector(x,y,z))=vector(y,-x,-z+x^2),phi=pi*n,'radius'=0.02", 0,
     1, 50, 0, 0},
};

#undef VL_SURFACE

std::string FormatBenchmarkHeader(int32_t paneWidth, int32_t paneHeight)
{
    std::ostringstream out;
    out << "Please e-mail these results to benchmark@kestrane.com\r\r"
        << "Vellumor " << "4.0" << " benchmark test \r"
        << "Graph pane is " << paneWidth << " x " << paneHeight << " pixels.\r"
        << "Timer resolution: " << 1.0 / TicksToMilliseconds(60) << " seconds.\r";
    return out.str();
}

std::string FormatBenchmarkTestName(const BenchmarkTest& test)
{
    std::ostringstream out;
    out << '\r' << std::left << std::setw(32) << test.name << std::right << std::setw(4) << test.steps << " steps";
    return out.str();
}

// Negative times print as 0. E.g. 2.5 s gives 250 hundredths, printed as "   2.50 seconds ".
std::string FormatBenchmarkSeconds(double seconds)
{
    // Rounded to hundredths, so that 3.05 s reads 3.05 and not 3.04.
    const long long hundredths = std::llround(std::max(0.0, seconds) * 100);
    char text[48];
    std::snprintf(text, sizeof text, "%4lld.%02lld seconds ", hundredths / 100, hundredths % 100);
    return text;
}

std::string FormatBenchmarkRates(double frames, double triangles, double seconds, bool is3D)
{
    std::ostringstream out;
    // A time of zero or less divides by 1, so the rate is the raw count; triangles per second are
    // shown only for 3D tests.
    const double s = seconds > 0 ? seconds : 1;
    out << std::fixed << std::setprecision(1) << std::setw(6) << frames / s << " frames/s ";
    if (is3D)
        out << std::setw(8) << static_cast<long long>(triangles / s) << " triangles/s ";
    return out.str();
}

std::string FormatBenchmarkRating(double totalSeconds)
{
    std::ostringstream out;
    // Only time counted in phase 0 enters totalSeconds, so spins are reported as rates but not
    // rated. A total of 0 rates 0.
    out << std::setprecision(4) << "\r\rRating: " << (totalSeconds > 0 ? kBenchmarkRatingScale / totalSeconds : 0.0)
        << " VLMarks\r\r";
    return out.str();
}

void RunBenchmarkStep()
{
    const BenchmarkNext next = RunBenchmark(GetMainFrame());
    // GraphsDone asks for the next call once graphing finishes, and Time asks for it at next.due;
    // Finished changes no pacing.
    if (next.wait == BenchmarkWait::GraphsDone)
        SetDemoPacing(false, true, 0);
    else if (next.wait == BenchmarkWait::Time)
        SetDemoPacing(true, false, next.due);
}

std::string GetBenchmarkReport()
{
    // While a run is under way this is the report so far; otherwise it is the last finished one.
    return State.previousPhase == -1 ? FinishedReport : State.report;
}

int32_t GetBenchmarkPhase()
{
    return State.previousPhase;
}

BenchmarkNext RunBenchmark(CMainFrame* frame)
{
    // Without a main frame the run is abandoned and its state reset.
    if (!frame) {
        ResetState();
        return {BenchmarkWait::Finished, 0};
    }
    DocState* doc = GetDocState();
    const uint32_t now = ClockMilliseconds();
    // Unsigned subtraction keeps the difference right across a wrap of the 32-bit millisecond
    // clock.
    const double elapsed = Seconds(now - State.startTime);
    switch (State.previousPhase) {
    // -1: a run begins, and the header measures the pane as shown, falling back to the document's
    // stored rectangle.
    case -1: {
        State.totalSeconds = 0;
        // The pane as shown: a demonstration's fresh document has not measured it yet.
        const CGraphView* pane = frame->GraphView();
        State.report = pane ? FormatBenchmarkHeader(pane->width(), pane->height())
                            : FormatBenchmarkHeader(ShortRectWidth(doc->graphPaneRect),
                                                    ShortRectHeight(doc->graphPaneRect));
        break;
    }
    // 0: a test's graphs have finished, and that time counts toward the rating.
    case 0:
        State.totalSeconds += elapsed;
        State.report += FormatBenchmarkSeconds(elapsed);
        break;
    // 1: a spin has finished, and the frames and triangles since the last reset are reported as
    // rates for the test spun.
    default:
        State.report += FormatBenchmarkRates(GetFramesPresented(), static_cast<double>(GetTrianglesDrawn()), elapsed,
                                             BenchmarkTests[State.current].kind != 0);
        break;
    }

    BenchmarkNext next;
    // State.next passes the last test either by the increment below or by a spin setting it to
    // current + 1.
    if (State.next >= kBenchmarkTestCount) {
        Finish(frame, doc);
        FinishedReport = State.report;
        ResetState();
        return {BenchmarkWait::Finished, 0};
    }
    if (State.subStep == 0) {
        const BenchmarkTest& test = BenchmarkTests[State.next];
        StartTest(frame, doc, test);
        State.report += FormatBenchmarkTestName(test);
        next.wait = BenchmarkWait::GraphsDone;
        State.previousPhase = 0;
        State.current = State.next;
        // Tests before kFirstSpunBenchmarkTest move on at once. From it on, each test is followed
        // by a spin of the same test, and the spin branch sets next to current + 1.
        if (State.next < kFirstSpunBenchmarkTest)
            ++State.next;
        else
            State.subStep = 1;
    } else {
        // Two seconds of spinning the finished graph.
        doc->StopAnimation();
        if (doc->Graphs)
            doc->Graphs->SetViewOption(kViewSpinAboutMinusZ, WhichBoth);
        next.wait = BenchmarkWait::Time;
        next.due = now + static_cast<uint32_t>(TicksToMilliseconds(kSpinTicks));
        State.previousPhase = 1;
        State.next = State.current + 1;
        State.subStep = 0;
    }
    // The counters and start time are reset after the test or spin has been started, so the next
    // phase measures only what follows.
    ResetFramesPresented();
    ResetTrianglesDrawn();
    State.startTime = ClockMilliseconds();
    return next;
}
