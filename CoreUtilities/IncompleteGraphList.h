// The graphs of one view that may be incomplete, so that the question "is
// every graph complete?", asked at every idle pass, reads a few graphs and
// not thousands. A graph joins its view's list whenever work of it is
// queued, cancelled or ends (the pool says so), and leaves it only when it is
// seen complete. Graphs that finish are thus found without a word from them,
// and a graph goes back to work only through the pool, which lists it first.
// Every operation takes GraphWatchMutex; any thread may list a graph.
#pragma once

#include <cstdint>
#include <vector>

class GraphJobTarget;

struct IncompleteGraphList {
    // Listed first is longest listed: graphs finish about in that order.
    GraphJobTarget* first = nullptr;
    GraphJobTarget* last = nullptr;
    int32_t count = 0;
};

// The graph belongs to the list's view from now on, and is listed.
void WatchGraph(IncompleteGraphList& list, GraphJobTarget* graph);
// The graph belongs to no view any longer and leaves the list it is on.
void StopWatchingGraph(GraphJobTarget* graph);
// Every listed graph leaves the list and belongs to no view any longer;
// those not complete are added to the list given.
void StopWatchingAll(IncompleteGraphList& list, std::vector<const GraphJobTarget*>* incomplete = nullptr);
// The graph's work changed: it goes on its view's list unless there already
// or watched by none.
void NoteGraphMayBeIncomplete(GraphJobTarget* graph);
// Drops the complete graphs from the front of the list up to the first
// incomplete one; true when none is left, every graph being complete.
bool DropCompleteGraphs(IncompleteGraphList& list);
// Drops every complete graph of the list and answers how many remain.
int32_t CountIncompleteGraphs(IncompleteGraphList& list);
