// The graph worker pool: one worker thread per processor, started once, that
// takes the oldest ready job and asks its graph to compute that part. A job
// whose dependency graph is not complete waits in a deferred queue and is
// offered again each time the dependency finishes a part.
//
// A graph that stops, restarts or goes away raises its own stop flag, calls
// CancelGraphJobs (on itself or its jobs) and then WaitForGraphJob on each of its jobs, from
// the same thread: the cancel does not wake a thread already waiting.
#pragma once

#include "CoreUtilities/GraphJob.h"

#include <cstdint>

class GraphJobTarget;

// The monotonic clock in milliseconds, for the waits below.
uint64_t GraphWaitNowMs();

// GetProcessorCount() jobs of the graph: one part per processor.
GraphJob* NewGraphJobsPerProcessor(GraphJobTarget* graph);

// Queues a finished job behind every ready job and wakes the workers.
void EnqueueGraphJob(GraphJob* job);
// Queues n consecutive jobs of an array in index order, under one lock.
void EnqueueGraphJobs(GraphJob* first, int32_t n);
// While one lives, jobs queued behind other ready jobs wake no worker: a
// worker is awake for the queue already, and the rest are woken once, when
// the last hold ends, where thousands of curves built in a row woke a
// worker each. A job queued on an empty queue wakes one as ever.
class GraphWakeHold {
public:
    GraphWakeHold();
    ~GraphWakeHold();
    GraphWakeHold(const GraphWakeHold&) = delete;
    GraphWakeHold& operator=(const GraphWakeHold&) = delete;
};
// Takes every queued or deferred job of the graph out of the queues and marks
// it stopped; the other jobs keep their order. Running jobs are left alone.
void CancelGraphJobs(GraphJobTarget* graph);
// The same for n consecutive jobs of an array, in time of n whatever the
// queues hold: thousands of graphs restarted at once each cancel theirs.
void CancelGraphJobs(GraphJob* first, int32_t n);

// Some job waits in the ready queue: a worker will take it. A hint, read
// without the queue's lock.
bool AreGraphJobsReady();

// The processors this process may run on, asked once, no more than the
// workers whose stacks an address-space limit leaves room for; an override
// wins.
int32_t GetProcessorCount();
// n becomes the processor count; 0 makes the next GetProcessorCount ask the
// system again.
void SetProcessorCountOverride(int32_t n);

// A count that grows each time a job ends (done, stopped or nothing to do),
// so that a thread waiting for graphs sleeps until one may have completed
// instead of looking again and again.
uint32_t GraphProgressCount();
// Blocks until the count is no longer seen or the milliseconds have passed.
void WaitForGraphProgress(uint32_t seen, uint32_t milliseconds);

// Waits until done() holds, looking again whenever a job ends, at most the
// milliseconds on the real clock; answers done().
template <typename Done>
bool WaitForGraphsUntil(uint32_t milliseconds, Done done)
{
    const uint64_t deadline = GraphWaitNowMs() + milliseconds;
    for (;;) {
        // Read before the look: a job ending after the look changes it.
        const uint32_t seen = GraphProgressCount();
        if (done())
            return true;
        const uint64_t now = GraphWaitNowMs();
        if (now >= deadline)
            return false;
        WaitForGraphProgress(seen, static_cast<uint32_t>(deadline - now));
    }
}

// Starts GetProcessorCount() workers, unless workers run already. Any
// thread may call it; the first job queued calls it when nothing did before.
void StartGraphWorkers();
// Makes every worker end and waits for them. A worker may run one more job
// after the stop; queued jobs stay queued for the next start.
void StopWorkerPool();
// Stops the pool and starts it again with n workers (0: one per processor).
void RestartGraphWorkers(int32_t n);
