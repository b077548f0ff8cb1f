// How a 2D plot computes on the graph worker pool: its jobs (one for a plot
// that computes in one part, or one per processor), the stop
// byte its parts poll, a done flag per part, and the mutex that guards the
// plot's results. The plot's ComputeChunk(i) answers GraphJobStopped when
// StopRequested() is set (its part then stays not done), else computes and
// ends with FinishPart(i).
//
// A plot may leave the preparation of its formulas (compiling them, making
// a derivative) to its parts: the first part that runs prepares them, on its
// worker, and the others wait for it. Until then the formulas must not be
// read: a reader off the workers asks IsPrepared and, when they are not,
// answers as for columns not yet computed. A stop waits for a preparation
// under way and keeps any not begun from starting.
#pragma once

#include "CoreUtilities/GraphJob.h"
#include "CoreUtilities/Mutex.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct CompiledFormula;
struct DocState;

class PlotJobs {
public:
    // parts: 1 for one job, 0 for one per processor.
    PlotJobs(GraphJobTarget* graph, int32_t parts);
    // Takes queued parts out and waits for running ones; the owner stops
    // first, while its formulas still exist.
    ~PlotJobs();
    PlotJobs(const PlotJobs&) = delete;
    PlotJobs& operator=(const PlotJobs&) = delete;

    // The formulas (colour formulas included) that Stop and Start reach;
    // the array stays the plot's and must live as long as these jobs.
    void SetFormulas(CompiledFormula* const* formulas, int32_t n);

    int32_t Parts() const { return count_; }
    // Lowers the formulas' stop requests and the stop byte, clears the done
    // flags and queues every part. A plot whose parts still run or wait is
    // stopped first, so that no job is ever queued twice.
    void Start();
    // Raises the stop byte and the formulas' stop requests, takes the queued
    // parts out (they never run) and waits for the running ones.
    void Stop();
    // Returns once no part runs or waits, without stopping any.
    void Wait();
    bool StopRequested() const { return stop_.load(std::memory_order_relaxed) != 0; }
    // Every part is done. Takes no lock: the pool asks it under its own.
    bool IsComplete() const;
    // Part i ends: under the mutex it is marked done and, when the plot is
    // now complete (or after every part when asked), the document is asked
    // for a redraw. Answers GraphJobDone for ComputeChunk to return.
    int32_t FinishPart(int32_t part, DocState* doc, bool redrawEveryPart = false);
    // The results came from elsewhere (the image cache): every part done,
    // nothing queued.
    void MarkAllDone();

    // From now on the formulas count as not prepared, until a part has run
    // Prepare. Before the first Start only.
    void LeavePreparationToParts() { prepared_.store(false, std::memory_order_relaxed); }
    // At the head of ComputeChunk: runs prepare() once, on the first part
    // that gets here, while the others wait; false, nothing run, when a stop
    // was asked for (the part then answers GraphJobStopped).
    template <typename Work>
    bool Prepare(Work prepare)
    {
        if (prepared_.load(std::memory_order_acquire))
            return true;
        MutexLock hold(prepareLock_);
        if (StopRequested())
            return false;
        if (!prepared_.load(std::memory_order_relaxed)) {
            prepare();
            prepared_.store(true, std::memory_order_release);
        }
        return true;
    }
    // The formulas may be read: prepared by the plot itself or by a part.
    bool IsPrepared() const { return prepared_.load(std::memory_order_acquire); }

    // Guards the plot's results; workers take it to publish.
    Mutex lock;

private:
    bool AnyJobUnfinished() const;

    // From NewGraphJobs.
    GraphJob* jobs_;
    int32_t count_;
    std::atomic<uint8_t> stop_{0};
    std::unique_ptr<std::atomic<uint8_t>[]> done_;
    CompiledFormula* const* formulas_ = nullptr;
    int32_t formulaCount_ = 0;
    // Held while a part prepares the formulas, and while a stop is raised,
    // so that a stop finds the preparation either done or never to begin.
    Mutex prepareLock_;
    std::atomic<bool> prepared_{true};
};
