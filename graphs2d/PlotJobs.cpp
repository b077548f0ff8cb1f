/*
 * Runs a plot's parts on the graph worker pool. The constructor makes the jobs and a done flag per
 * part. Start clears the stop byte and the flags, then queues every part. Stop raises the stop
 * byte under prepareLock_, cancels queued parts and waits for running ones. Each part ends through
 * FinishPart, which marks it done under the plot's mutex.
 */
#include "graphs2d/PlotJobs.h"

#include "CoreUtilities/GraphWorkerPool.h"
#include "evaluation/CompiledFormula.h"
#include "graphmodel/GraphServices.h"
#include "graphs2d/CurveNumerics.h"

PlotJobs::PlotJobs(GraphJobTarget* graph, int32_t parts)
    : count_(parts >= 1 ? parts : GetProcessorCount())
{
    jobs_ = NewGraphJobs(graph, count_);
    // The trailing () zeroes every flag, so the plot reads as not complete until its parts finish.
    done_.reset(new std::atomic<uint8_t>[count_]());
}

PlotJobs::~PlotJobs()
{
    // Raised before cancelling, so running parts that poll StopRequested end early and Wait
    // returns sooner.
    stop_.store(1, std::memory_order_relaxed);
    CancelGraphJobs(jobs_, count_);
    Wait();
    DeleteGraphJobs(jobs_);
}

void PlotJobs::SetFormulas(CompiledFormula* const* formulas, int32_t n)
{
    formulas_ = formulas;
    formulaCount_ = n;
}

bool PlotJobs::AnyJobUnfinished() const
{
    for (int32_t i = 0; i < count_; ++i) {
        if (!jobs_[i].IsFinished())
            return true;
    }
    return false;
}

void PlotJobs::Start()
{
    // Queuing a part that still runs or waits would queue it twice.
    if (AnyJobUnfinished())
        Stop();
    ResumeFormulaList(nullptr, formulas_, formulaCount_);
    stop_.store(0, std::memory_order_relaxed);
    for (int32_t i = 0; i < count_; ++i)
        done_[i].store(0, std::memory_order_relaxed);
    EnqueueGraphJobs(jobs_, count_);
}

void PlotJobs::Stop()
{
    {
        // The formulas' programs are touched below only once no part is
        // preparing them.
        MutexLock hold(prepareLock_);
        stop_.store(1, std::memory_order_relaxed);
    }
    StopFormulaList(nullptr, formulas_, formulaCount_);
    CancelGraphJobs(jobs_, count_);
    Wait();
}

void PlotJobs::Wait()
{
    for (int32_t i = 0; i < count_; ++i)
        WaitForGraphJob(&jobs_[i]);
}

bool PlotJobs::IsComplete() const
{
    return AllBytesNonZero(done_.get(), count_);
}

int32_t PlotJobs::FinishPart(int32_t part, DocState* doc, bool redrawEveryPart)
{
    MutexLock hold(lock);
    done_[part].store(1, std::memory_order_release);
    // Under the lock only the last part to finish sees every flag set. With 4 parts, the fourth to
    // finish, whatever its index, asks for the redraw.
    if (redrawEveryPart || IsComplete())
        DocRequestRedraw(doc);
    return GraphJobDone;
}

void PlotJobs::MarkAllDone()
{
    for (int32_t i = 0; i < count_; ++i)
        done_[i].store(1, std::memory_order_release);
}
