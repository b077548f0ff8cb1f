#include "CoreUtilities/GraphWorkerPool.h"

#include "CoreUtilities/CoopThread.h"
#include "CoreUtilities/EngineThread.h"
#include "CoreUtilities/GraphJobTarget.h"
#include "CoreUtilities/IncompleteGraphList.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/ShortageGuard.h"
#include "CoreUtilities/SystemInfo.h"
#include "CoreUtilities/ThreadLocks.h"
#include "CoreUtilities/ThreadStorage.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

// Jobs in their order, linked through the jobs themselves.
struct GraphJobQueue {
    GraphJob* first = nullptr;
    GraphJob* last = nullptr;
    // Changed under PoolMutex; read without it by AreGraphJobsReady.
    std::atomic<int32_t> count{0};

    bool IsEmpty() const { return !first; }
    void PushBack(GraphJob* job)
    {
        job->queuedIn = this;
        job->queuedBefore = last;
        job->queuedAfter = nullptr;
        (last ? last->queuedAfter : first) = job;
        last = job;
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void Remove(GraphJob* job)
    {
        (job->queuedBefore ? job->queuedBefore->queuedAfter : first) = job->queuedAfter;
        (job->queuedAfter ? job->queuedAfter->queuedBefore : last) = job->queuedBefore;
        job->queuedIn = nullptr;
        job->queuedBefore = job->queuedAfter = nullptr;
        count.store(count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }
};

namespace {

// Guarded by PoolMutex. Made at first use and never destroyed, so workers
// still blocked at process exit never meet a dead queue.
struct PoolQueues {
    GraphJobQueue ready;
    GraphJobQueue deferred;
};

PoolQueues& Queues()
{
    static PoolQueues* queues = new PoolQueues;
    return *queues;
}

// Changed under PoolMutex; workers also read it between jobs.
std::atomic<bool> PoolStop{false};

// Guarded by PoolMutex: the holds of wakes in force (GraphWakeHold), and
// whether a job queued under them woke nobody.
int32_t WakeHolds = 0;
bool WakeOwed = false;

// Guarded by StartMutex, which a first job takes from any thread: the
// workers' handles and their count.
pthread_mutex_t StartMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_t* Workers = nullptr;
int32_t WorkerCount = 0;
// Set by the first start; a pool stopped on purpose is not started again by
// the jobs queued after it.
std::atomic<bool> WorkersEverStarted{false};

std::atomic<int32_t> ProcessorCount{0};

// The progress count and the threads asleep on it; a job's end wakes them
// only when there are any, so that workers pay nothing while nobody waits.
std::atomic<uint32_t> ProgressWord{0};
std::atomic<int32_t> ProgressSleepers{0};

void AnnounceProgress()
{
    // Both sequentially consistent: either the sleeper's count is seen here,
    // or the sleeper's kernel look at the word sees the new count.
    ProgressWord.fetch_add(1, std::memory_order_seq_cst);
    if (ProgressSleepers.load(std::memory_order_seq_cst) > 0)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&ProgressWord), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// The next job to run: the first ready one, unless its dependency is
// incomplete, in which case it is deferred and the answer is null. Also null,
// with ended set, when the pool stops with nothing ready. Caller holds
// PoolMutex.
GraphJob* TakeReadyJob(PoolQueues& queues, bool& ended)
{
    while (queues.ready.IsEmpty()) {
        if (PoolStop.load(std::memory_order_relaxed)) {
            ended = true;
            return nullptr;
        }
        pthread_cond_wait(&PoolCondition, &PoolMutex);
    }
    GraphJob* job = queues.ready.first;
    queues.ready.Remove(job);
    if (job->dependency && !job->dependency->IsComplete()) {
        queues.deferred.PushBack(job);
        return nullptr;
    }
    return job;
}

// The jobs waiting on the graph go to the back of the ready queue, in their
// order; true when any did. Caller holds PoolMutex.
bool ReleaseDeferredJobs(PoolQueues& queues, const GraphJobTarget* graph)
{
    bool moved = false;
    for (GraphJob* job = queues.deferred.first; job;) {
        GraphJob* next = job->queuedAfter;
        if (job->dependency == graph) {
            queues.deferred.Remove(job);
            queues.ready.PushBack(job);
            moved = true;
        }
        job = next;
    }
    return moved;
}

// A queued job leaves its queue, stopped. Caller holds PoolMutex.
void TakeOut(GraphJob* job)
{
    job->queuedIn->Remove(job);
    job->state.store(GraphJobStopped, std::memory_order_release);
}

void RunGraphJob(PoolQueues& queues, GraphJob* job)
{
    // Without a frame the interpreters would write through null, and a part
    // that runs out of memory cannot go on: either way the part counts as
    // stopped (failure 36 is posted) and the graph stays incomplete.
    int32_t result = GraphJobStopped;
    if (EnsureEvalFrame()) {
        job->state.store(GraphJobRunning, std::memory_order_relaxed);
        RunWithinMemory([&] { result = job->graph->ComputeChunk(job->part); });
    }
    {
        MutexLock hold(PoolMutex);
        // Only a move makes jobs ready; waking the idle workers for nothing
        // after every part would cost more than the parts themselves.
        if (ReleaseDeferredJobs(queues, job->graph))
            pthread_cond_broadcast(&PoolCondition);
    }
    // While the job runs its graph cannot go away: listed now, the graph
    // is looked at again whatever the part did to its completeness.
    NoteGraphMayBeIncomplete(job->graph);
    {
        // The last touch of the job: once the state is announced, its graph
        // may free it.
        MutexLock hold(job->lock);
        job->state.store(result, std::memory_order_release);
        job->done.Broadcast();
    }
    AnnounceProgress();
}

void* GraphWorkerMain(void*)
{
    SetDebuggerThreadName(pthread_self(), "GraphWorker");
    BackOwnHeapAhead();
    PoolQueues& queues = Queues();
    // A worker that finds a job ready takes it even when the stop has just
    // been raised, and then ends.
    while (!PoolStop.load(std::memory_order_relaxed)) {
        bool ended = false;
        GraphJob* job;
        {
            MutexLock hold(PoolMutex);
            job = TakeReadyJob(queues, ended);
        }
        if (ended)
            break;
        if (job)
            RunGraphJob(queues, job);
    }
    return nullptr;
}

}  // namespace

GraphJob* NewGraphJobsPerProcessor(GraphJobTarget* graph)
{
    return NewGraphJobs(graph, GetProcessorCount());
}

void EnqueueGraphJob(GraphJob* job)
{
    EnqueueGraphJobs(job, 1);
}

void EnqueueGraphJobs(GraphJob* first, int32_t n)
{
    if (!WorkersEverStarted.load(std::memory_order_acquire))
        StartGraphWorkers();
    // Listed before any part can run, so that no look at the graph's view
    // finds it complete in between.
    for (int32_t i = 0; i < n; ++i) {
        if (i == 0 || first[i].graph != first[i - 1].graph)
            NoteGraphMayBeIncomplete(first[i].graph);
    }
    PoolQueues& queues = Queues();
    MutexLock hold(PoolMutex);
    // A worker sleeps only on an empty queue, so jobs queued behind others
    // are taken by a worker that is awake or woken for them: under a hold
    // they wake nobody until it ends.
    const bool behindOthers = !queues.ready.IsEmpty();
    for (int32_t i = 0; i < n; ++i) {
        // A job is in one queue once at most: queued again, it keeps its place.
        if (!first[i].queuedIn)
            queues.ready.PushBack(first + i);
        first[i].state.store(GraphJobQueued, std::memory_order_relaxed);
    }
    if (WakeHolds > 0 && behindOthers) {
        WakeOwed = true;
        return;
    }
    // One worker per job is enough: waking every idle worker for a lone job
    // makes them all queue up for the lock and costs more than the job.
    if (n == 1)
        pthread_cond_signal(&PoolCondition);
    else
        pthread_cond_broadcast(&PoolCondition);
}

GraphWakeHold::GraphWakeHold()
{
    MutexLock hold(PoolMutex);
    ++WakeHolds;
}

GraphWakeHold::~GraphWakeHold()
{
    MutexLock hold(PoolMutex);
    if (--WakeHolds > 0 || !WakeOwed)
        return;
    WakeOwed = false;
    if (!Queues().ready.IsEmpty())
        pthread_cond_broadcast(&PoolCondition);
}

void CancelGraphJobs(GraphJobTarget* graph)
{
    PoolQueues& queues = Queues();
    MutexLock hold(PoolMutex);
    for (GraphJobQueue* queue : {&queues.ready, &queues.deferred}) {
        for (GraphJob* job = queue->first; job;) {
            GraphJob* next = job->queuedAfter;
            if (job->graph == graph)
                TakeOut(job);
            job = next;
        }
    }
    // Parts taken out leave the graph incomplete.
    NoteGraphMayBeIncomplete(graph);
}

void CancelGraphJobs(GraphJob* first, int32_t n)
{
    MutexLock hold(PoolMutex);
    for (int32_t i = 0; i < n; ++i) {
        if (first[i].queuedIn) {
            TakeOut(first + i);
            NoteGraphMayBeIncomplete(first[i].graph);
        }
    }
}

bool AreGraphJobsReady()
{
    return Queues().ready.count.load(std::memory_order_relaxed) > 0;
}

uint64_t GraphWaitNowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

uint32_t GraphProgressCount()
{
    return ProgressWord.load(std::memory_order_seq_cst);
}

void WaitForGraphProgress(uint32_t seen, uint32_t milliseconds)
{
    if (milliseconds == 0)
        return;
    timespec timeout{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    ProgressSleepers.fetch_add(1, std::memory_order_seq_cst);
    // The kernel sleeps only while the word still holds the count seen.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&ProgressWord), FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
    ProgressSleepers.fetch_sub(1, std::memory_order_relaxed);
}

int32_t GetProcessorCount()
{
    int32_t count = ProcessorCount.load(std::memory_order_relaxed);
    if (count == 0) {
        count = std::min(SystemProcessorCount(), ThreadsThatFit(SystemAddressSpaceLimit(), EngineThreadStackBytes));
        ProcessorCount.store(count, std::memory_order_relaxed);
    }
    return count;
}

void SetProcessorCountOverride(int32_t n)
{
    ProcessorCount.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

void StartGraphWorkers()
{
    MutexLock start(StartMutex);
    // A second start would lose the handles of the running workers.
    if (Workers)
        return;
    {
        MutexLock hold(PoolMutex);
        PoolStop.store(false, std::memory_order_relaxed);
    }
    const int32_t count = GetProcessorCount();
    Workers = new pthread_t[count];
    WorkerCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (StartEngineThread(&GraphWorkerMain, nullptr, &Workers[WorkerCount]))
            ++WorkerCount;
    }
    WorkersEverStarted.store(true, std::memory_order_release);
}

void StopWorkerPool()
{
    {
        MutexLock hold(PoolMutex);
        PoolStop.store(true, std::memory_order_relaxed);
        pthread_cond_broadcast(&PoolCondition);
    }
    MutexLock start(StartMutex);
    if (!Workers)
        return;
    for (int32_t i = 0; i < WorkerCount; ++i)
        pthread_join(Workers[i], nullptr);
    delete[] Workers;
    Workers = nullptr;
    WorkerCount = 0;
}

void RestartGraphWorkers(int32_t n)
{
    StopWorkerPool();
    SetProcessorCountOverride(n);
    StartGraphWorkers();
}
