#include "graphmodel/AGraphView.h"

#include "graphmodel/AGraph.h"

#include "CoreUtilities/Clock.h"
#include "CoreUtilities/GraphWorkerPool.h"

#include <algorithm>
#include <vector>

void DeleteGraphs(GrowArray<AGraph*>& graphs)
{
    for (AGraph* graph : graphs) {
        // Out of its view's list first: the view never reaches a graph
        // half destroyed.
        StopWatchingGraph(graph);
        delete graph;
    }
    graphs.Clear();
}

namespace {

// Graphs set aside, deleted a few at a time by the user-interface thread.
GrowArray<AGraph*> SetAside;


void DeleteAsideUnlessKept(AGraph* graph, bool busy)
{
    if (!busy && SetAside.Push(graph) == 0)
        return;
    StopWatchingGraph(graph);
    delete graph;
}

}  // namespace

void SetGraphAside(AGraph* graph)
{
    DeleteAsideUnlessKept(graph, !graph->IsComplete());
}

void AGraphView::TakeGraphs(GrowArray<AGraph*>& into)
{
    // Unwatched, a graph goes on computing; the list, emptied, is watched
    // afresh when filled again.
    StopWatchingAll(incomplete_);
    watched_ = 0;
    into.Clear();
    into.storage = graphs.storage;
    into.count = graphs.count;
    into.capacity = graphs.capacity;
    graphs.storage = nullptr;
    graphs.count = graphs.capacity = 0;
}

void AGraphView::SetGraphsAside()
{
    // Only listed graphs and those not yet watched can be incomplete.
    std::vector<const GraphJobTarget*> busy;
    StopWatchingAll(incomplete_, &busy);
    for (int32_t i = std::min(watched_, graphs.count); i < graphs.count; ++i) {
        if (!graphs[i]->IsComplete())
            busy.push_back(graphs[i]);
    }
    std::sort(busy.begin(), busy.end());
    for (AGraph* graph : graphs)
        DeleteAsideUnlessKept(graph, std::binary_search(busy.begin(), busy.end(), graph));
    graphs.Clear();
    watched_ = 0;
}

bool FreeGraphsSetAside(int32_t milliseconds)
{
    const uint64_t start = ClockMicroseconds();
    const uint64_t budget = static_cast<uint64_t>(milliseconds) * 1000;
    // A clock reading every few graphs: each costs about a microsecond.
    while (SetAside.count > 0) {
        for (int k = 0; k < 16 && SetAside.count > 0; ++k)
            delete SetAside.PopLast();
        if (milliseconds > 0 && ClockMicroseconds() - start >= budget)
            break;
    }
    if (SetAside.count == 0)
        SetAside.Clear();
    return SetAside.count > 0;
}

AGraphView::~AGraphView()
{
    FreeGraphs();
    StopWatchingAll(incomplete_);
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

void AGraphView::WatchNewGraphs()
{
    // The last graph watched is still ours unless the list was emptied
    // (its graphs deleted, which takes them out of ours) and filled again.
    if (graphs.count < watched_ || (watched_ > 0 && graphs[watched_ - 1]->watchedBy != &incomplete_)) {
        StopWatchingAll(incomplete_);
        watched_ = 0;
    }
    for (; watched_ < graphs.count; ++watched_)
        WatchGraph(incomplete_, graphs[watched_]);
}

bool AGraphView::AreAllGraphsComplete()
{
    WatchNewGraphs();
    return DropCompleteGraphs(incomplete_);
}

int32_t AGraphView::CountIncompleteGraphs()
{
    WatchNewGraphs();
    return ::CountIncompleteGraphs(incomplete_);
}

int32_t AGraphView::CountIncompleteGraphsByAsking()
{
    int32_t n = 0;
    for (AGraph* graph : graphs)
        n += graph->IsComplete() ? 0 : 1;
    return n;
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
    ++restarts;
    for (AGraph* graph : graphs)
        graph->Restart();
}

void AGraphView::WaitForGraphs()
{
    WaitForGraphsUntil(static_cast<uint32_t>(TicksToMilliseconds(10)), [this] { return AreAllGraphsComplete(); });
}
