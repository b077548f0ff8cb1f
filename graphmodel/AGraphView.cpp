#include "graphmodel/AGraphView.h"

#include "graphmodel/AGraph.h"

#include "CoreUtilities/Clock.h"
#include "CoreUtilities/GraphWorkerPool.h"

void DeleteGraphs(GrowArray<AGraph*>& graphs)
{
    for (AGraph* graph : graphs)
        delete graph;
    graphs.Clear();
    NoteGraphWorkChanged();
}

AGraphView::~AGraphView()
{
    FreeGraphs();
}

int32_t AGraphView::GetGraphStatus(int32_t i)
{
    return graphs[i]->GetStatus();
}

bool AGraphView::IsGraphComplete(int32_t i)
{
    return graphs[i]->IsComplete();
}

bool AGraphView::GraphHasResolution(int32_t i)
{
    return i >= 0 && i < graphs.count && graphs[i]->HasResolution();
}

bool AGraphView::AreAllGraphsComplete()
{
    // Read before looking: work queued or ended after this moves the count
    // past it, so a complete answer kept under it never hides that work.
    const uint64_t changes = GraphWorkChanges();
    const int32_t n = graphs.count;
    if (knownComplete_ && changes == completeChanges_ && n == completeCount_)
        return true;
    knownComplete_ = false;
    // Graphs finish about in the order they were queued: starting at the
    // one found incomplete last time, a build of n graphs costs about n
    // looks in all, not n for every question. An incomplete answer always
    // comes from a graph itself, so no missed signal can keep it.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = (incompleteSeen_ + i) % n;
        if (!graphs[k]->IsComplete()) {
            incompleteSeen_ = k;
            return false;
        }
    }
    knownComplete_ = true;
    completeChanges_ = changes;
    completeCount_ = n;
    return true;
}

bool AGraphView::ShowsAGraph()
{
    for (AGraph* graph : graphs) {
        if (!graph->IsComplete() || graph->GetStatus() == 0)
            return true;
    }
    return false;
}

void AGraphView::RestartAllGraphs()
{
    for (AGraph* graph : graphs)
        graph->Restart();
}

void AGraphView::WaitForGraphs()
{
    const uint32_t start = ClockMilliseconds();
    const uint32_t limit = static_cast<uint32_t>(TicksToMilliseconds(10));
    while (!AreAllGraphsComplete() && ClockMilliseconds() - start < limit)
        SleepMicroseconds(10000);
}
