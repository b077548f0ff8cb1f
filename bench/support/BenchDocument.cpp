/*
 * Builds a document of equation lines read from formula text, with a single view filling a pane
 * drawn into an offscreen surface that is made the current port, and drives it to a drawn frame.
 * The constructor brings up the application, the formula engine, the evaluation frame and the
 * worker threads, then the surface, before the document is initialised and its lines are appended.
 * DrawGraphToFirstFrame recomputes, runs the build phases to zero, then CompleteAndDraw ticks
 * until every graph is complete and draws. The destructor stops analysis and the document task
 * before the port is cleared and the surface disposed.
 */
#include "support/BenchDocument.h"

#include "CoreUtilities/ThreadStorage.h"
#include "document/DocumentTask.h"
#include "drawing/DDUtils.h"
#include "formula/EditorState.h"
#include "formula/FormulaEngine.h"
#include "graphs2d/GraphSet.h"
#include "support/FormulaReader.h"

#include <QGuiApplication>

namespace {

// The tick labels need the window system's fonts.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "GraphBench";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance())
        new QGuiApplication(argc, argv);
}

}  // namespace

BenchDocument::BenchDocument(const std::vector<std::string>& texts, int width, int height)
{
    // The pane: one view filling it.
    const ShortRect pane{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    EnsureApplication();
    InitFormulaEngine();
    EnsureEvalFrame();
    StartWorkerThreads();
    surface = NewOffscreenSurface(pane);
    SetCurrentPort(surface);
    doc.Init(nullptr);
    if (GraphSet* graphs = static_cast<GraphSet*>(doc.Graphs))
        graphs->SetLayoutRect(pane);
    for (const std::string& text : texts) {
        DocLine line;
        InitEquationLine(&line);
        line.formula = new EditorState;
        line.formula->root = ReadFormula(text.c_str());
        AppendDocLine(&doc.Lines, line);
    }
    doc.documentReady = true;
}

BenchDocument::~BenchDocument()
{
    doc.StopAnalysis();
    CancelDocumentTask(&doc);
    SetCurrentPort(nullptr);
    DisposeOffscreenSurface(surface);
}

void BenchDocument::DrawGraphToFirstFrame()
{
    doc.Recompute();
    doc.BeginGraphing();
    // This keeps calling IdleUpdate until the build phase reaches zero, with no limit on the
    // number of calls.
    while (doc.GraphBuildPhase != 0)
        doc.IdleUpdate();
    CompleteAndDraw();
}

void BenchDocument::CompleteAndDraw()
{
    // With no graph set, both the ticking and the draw are skipped.
    while (doc.Graphs && !doc.Graphs->AreAllComplete())
        doc.IdleTick();
    if (doc.Graphs)
        doc.Graphs->Draw(3, 1);
}
