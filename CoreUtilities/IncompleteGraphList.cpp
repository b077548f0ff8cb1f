/*
 * Keeps each view's possibly incomplete graphs in a doubly linked list threaded through the
 * graphs' own fields: watchedBy names the owning list even while the graph is off it, and
 * watchListed tells whether it is on. Dropping a complete graph unlinks it but keeps its owner, so
 * a later note lists it again.
 */
#include "CoreUtilities/IncompleteGraphList.h"

#include "CoreUtilities/GraphJobTarget.h"
#include "CoreUtilities/Mutex.h"
#include "CoreUtilities/ThreadLocks.h"

namespace {

// Caller holds GraphWatchMutex.
void Append(IncompleteGraphList& list, GraphJobTarget* graph)
{
    graph->watchBefore = list.last;
    graph->watchAfter = nullptr;
    (list.last ? list.last->watchAfter : list.first) = graph;
    list.last = graph;
    graph->watchListed = true;
    ++list.count;
}

// Caller holds GraphWatchMutex; the graph is listed in its own view's list.
void Unlink(GraphJobTarget* graph)
{
    IncompleteGraphList& list = *graph->watchedBy;
    (graph->watchBefore ? graph->watchBefore->watchAfter : list.first) = graph->watchAfter;
    (graph->watchAfter ? graph->watchAfter->watchBefore : list.last) = graph->watchBefore;
    graph->watchBefore = graph->watchAfter = nullptr;
    graph->watchListed = false;
    --list.count;
}

}  // namespace

void WatchGraph(IncompleteGraphList& list, GraphJobTarget* graph)
{
    MutexLock hold(GraphWatchMutex);
    // Unlinked first, so a graph moved to another view's list is never on two lists and the old
    // list's count stays right.
    if (graph->watchListed)
        Unlink(graph);
    graph->watchedBy = &list;
    Append(list, graph);
}

void StopWatchingGraph(GraphJobTarget* graph)
{
    MutexLock hold(GraphWatchMutex);
    if (graph->watchListed)
        Unlink(graph);
    graph->watchedBy = nullptr;
}

void StopWatchingAll(IncompleteGraphList& list, std::vector<const GraphJobTarget*>* incomplete)
{
    MutexLock hold(GraphWatchMutex);
    while (GraphJobTarget* graph = list.first) {
        if (incomplete && !graph->IsComplete())
            incomplete->push_back(graph);
        Unlink(graph);
        graph->watchedBy = nullptr;
    }
}

void NoteGraphMayBeIncomplete(GraphJobTarget* graph)
{
    if (!graph)
        return;
    MutexLock hold(GraphWatchMutex);
    if (graph->watchedBy && !graph->watchListed)
        Append(*graph->watchedBy, graph);
}

bool DropCompleteGraphs(IncompleteGraphList& list)
{
    MutexLock hold(GraphWatchMutex);
    while (GraphJobTarget* graph = list.first) {
        // Stops at the first incomplete graph, so complete graphs behind it stay listed until a
        // later pass.
        if (!graph->IsComplete())
            return false;
        Unlink(graph);
    }
    return true;
}

int32_t CountIncompleteGraphs(IncompleteGraphList& list)
{
    MutexLock hold(GraphWatchMutex);
    for (GraphJobTarget* graph = list.first; graph;) {
        // Read before Unlink, which clears watchAfter.
        GraphJobTarget* next = graph->watchAfter;
        if (graph->IsComplete())
            Unlink(graph);
        graph = next;
    }
    return list.count;
}
