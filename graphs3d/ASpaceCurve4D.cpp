/*
 * Evaluates a 4D curve of t, or a list of 4D points, on one worker part into coordinates
 * normalised to the box taken at Start, and projects and joins them on the drawing thread every
 * frame. The constructors compile or expand the formulas, size the arrays by n and call Start.
 * ComputeChunk writes normalized, defined and largestSquaredNorm, then releases done. Draw reads
 * those only once IsComplete holds, and writes projected, inFront and pairs itself. Stop must come
 * before anything frees or resizes the arrays or invalidates constants, so no worker is still
 * reading them.
 */
#include "graphs3d/ASpaceCurve4D.h"

#include "CoreUtilities/GraphWorkerPool.h"
#include "CoreUtilities/MemoryBudget.h"
#include "evaluation/CompiledFormula.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/CurveCondition.h"
#include "graphs3d/ASpaceCurve.h"
#include "graphs3d/BudgetedBlock.h"
#include "rendering/MeshBuffer.h"
#include "rendering/ViewRenderContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The sample count follows SpaceCurveSampleCount: resolution 0.5 gives trunc(800 × 0.5 + 200) =
// 600 samples.
ASpaceCurve4D::ASpaceCurve4D(CompiledFormula* x, CompiledFormula* y, CompiledFormula* z, CompiledFormula* w,
                             CompiledFormula* condition, AGraphColor* color, double resolution,
                             ViewRenderContext* context, const Projection4D* projection, const double* tMin,
                             const double* tMax)
    : context(context), projection(projection), tMin(tMin), tMax(tMax), curve{x, y, z, w, condition}, color(color),
      n(SpaceCurveSampleCount(resolution)), form(0), job(this)
{
    CompileFormulas4(x, y, z, w);
    if (condition)
        CompileFormula(condition);
    if (color)
        color->NormalizeBrightness();
    AllocateArrays();
    Start();
}

// n and items come from the list's expansion; with a null list n stays 0, AllocateArrays does
// nothing, and ComputeChunk finds nothing to do.
ASpaceCurve4D::ASpaceCurve4D(CompiledFormula* list, AGraphColor* color, ViewRenderContext* context,
                             const Projection4D* projection)
    : context(context), projection(projection), list(list), color(color), form(1), job(this)
{
    if (list)
        list->MakeComponentFormulas4(&items, &n);
    if (color)
        color->NormalizeBrightness();
    AllocateArrays();
    Start();
}

ASpaceCurve4D::~ASpaceCurve4D()
{
    Stop();
    FreeArrays();
    // In list form all five slots are null, since curve starts zeroed.
    for (CompiledFormula* f : curve)
        delete f;
    if (items) {
        // Each item owns four component formulas, so there are 4 n of them.
        for (int32_t k = 0; k < 4 * n; ++k)
            delete items[k];
        BudgetFree(items);
    }
    delete list;
    delete color;
}

int32_t ASpaceCurve4D::FormulaCount() const
{
    // A curve passes all five slots, the condition slot possibly null; a list passes its 4 n
    // components, or none when the expansion produced no items.
    return form == 0 ? 5 : (items ? 4 * n : 0);
}

CompiledFormula* const* ASpaceCurve4D::Formulas() const
{
    return form == 0 ? curve : items;
}

bool ASpaceCurve4D::HasArrays() const
{
    // AllocateArrays frees everything when any block fails, so the five arrays are either all
    // present or all absent.
    return n > 0 && normalized && defined && projected && pairs && inFront;
}

void ASpaceCurve4D::AllocateArrays()
{
    if (n <= 0)
        return;
    normalized = BudgetedBlock<double>(4 * static_cast<int64_t>(n));
    defined = BudgetedBlock<uint8_t>(n, true);
    projected = BudgetedBlock<float>(3 * static_cast<int64_t>(n));
    pairs = BudgetedBlock<uint16_t>(2 * static_cast<int64_t>(n));
    inFront = BudgetedBlock<uint8_t>(n);
    if (!HasArrays())
        FreeArrays();
}

void ASpaceCurve4D::FreeArrays()
{
    ReleaseBlock(normalized);
    ReleaseBlock(defined);
    ReleaseBlock(projected);
    ReleaseBlock(pairs);
    ReleaseBlock(inFront);
    pairCount = 0;
}

void ASpaceCurve4D::Reset()
{
    if (defined)
        std::memset(defined, 0, static_cast<size_t>(n));
    // Zeroing the norm makes GetExtent report 0 until a new computation finishes.
    largestSquaredNorm = 0;
}

void ASpaceCurve4D::Start()
{
    done.store(0, std::memory_order_release);
    stopRequested.store(0, std::memory_order_relaxed);
    // The box as it is now: a zoom that changed it since the last frame is
    // seen at once, and the workers never read what a frame rewrites.
    if (projection)
        box = Box4DOf(*projection);
    // Only a curve has a condition; list points are never tested against one. The stop flag goes
    // to the proof so that it can end early.
    provenCondition.Prepare(form == 0 ? curve[4] : nullptr, &stopRequested);
    ResumeFormulaList(color, Formulas(), FormulaCount());
    EnqueueGraphJob(&job);
}

void ASpaceCurve4D::Stop()
{
    // The flag is set first, so a running loop returns GraphJobStopped at its next sample. The
    // wait then guarantees that no part is still running when the caller goes on.
    stopRequested.store(1, std::memory_order_relaxed);
    StopFormulaList(color, Formulas(), FormulaCount());
    CancelGraphJobs(this);
    WaitForGraphJob(&job);
}

void ASpaceCurve4D::Restart()
{
    Stop();
    Reset();
    Start();
}

int32_t ASpaceCurve4D::ComputeChunk(int32_t)
{
    // A curve without T bounds has nothing to compute, and done stays 0.
    if (!HasArrays() || (form == 0 && (!tMin || !tMax)))
        return GraphJobNothingToDo;
    const double t0 = form == 0 ? *tMin : 0;
    // Samples include both ends. For T from −1 to 1 with n = 200, dt = 2/199 and i = 199 gives t =
    // 1. With n = 1, dt = 0 and the only sample is at tMin. A list uses t = 0 throughout.
    const double dt = form == 0 && n > 1 ? (*tMax - t0) / (n - 1) : 0;
    double largest = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double t = i * dt + t0;
        double p[4];
        for (int32_t k = 0; k < 4; ++k)
            p[k] = form == 0 ? curve[k]->EvaluateAt(t) : items[4 * i + k]->EvaluateAt(0);
        bool ok = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]);
        // The condition is tested only on finite points, with t as its first argument.
        ok = ok && provenCondition.Shows(t, 0, p[0], p[1], p[2], p[3]);
        // Tested after each sample and before anything is written for it. A stopped run never sets
        // done, so Draw never uses its partial arrays.
        if (stopRequested.load(std::memory_order_relaxed))
            return GraphJobStopped;
        double out[4];
        // Points that the box normalisation rejects count as undefined as well.
        ok = ok && NormalizeTo4DBox(box, p, out);
        defined[i] = ok;
        if (ok) {
            std::memcpy(normalized + 4 * i, out, sizeof out);
            // The norm is taken in normalised space: the point (0.5, 0.5, 0.5, 0.5) gives 1.
            largest = std::max(largest, out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
        }
    }
    // The norm is stored before done is released, so anyone who sees completion also sees the new
    // extent.
    largestSquaredNorm = largest;
    done.store(1, std::memory_order_release);
    if (context)
        context->RequestRedraw();
    return GraphJobDone;
}

int32_t ASpaceCurve4D::GetStatus()
{
    if (!IsComplete())
        return MessageNone;
    // A single defined sample is enough for a normal status. The `defined` test ends the loop when
    // the arrays are absent, which falls through to the undefined message.
    for (int32_t i = 0; i < n && defined; ++i) {
        if (defined[i])
            return OpenConditionStatus(MessageNone, true, provenCondition.OpenPoints());
    }
    return OpenConditionStatus(MessageUndefinedOrInfiniteForRanges, false, provenCondition.OpenPoints());
}

bool ASpaceCurve4D::DependsOn(uint32_t code) const
{
    if (form == 1)
        return list && list->DependsOn(code);
    for (const CompiledFormula* f : curve) {
        if (f && f->DependsOn(code))
            return true;
    }
    return color && color->DependsOn(code);
}

void ASpaceCurve4D::VariableChanged(uint32_t code)
{
    if (DependsOn(code)) {
        // Running parts read the constants: they go stale only once no part runs.
        Stop();
        InvalidateFormulaList(color, Formulas(), FormulaCount());
        // Restart stops again, clears the flags and the norm, and computes with the refreshed
        // constants.
        Restart();
    }
}

void ASpaceCurve4D::SetOption(int32_t code, double value)
{
    if (code == OptionColor && color) {
        // A colour change needs no recomputation, because Draw reads rgb on every frame.
        color->SetColorCode(value);
        color->NormalizeBrightness();
    } else if (code == OptionResolution && form == 0) {
        // A list keeps one point per item.
        Stop();
        // The arrays are sized by n, so they are freed before n changes and reallocated after.
        FreeArrays();
        n = SpaceCurveSampleCount(value);
        AllocateArrays();
        Reset();
        Start();
    }
}

double ASpaceCurve4D::GetExtent()
{
    return std::sqrt(largestSquaredNorm.load());
}

bool ASpaceCurve4D::Draw()
{
    // Cleared first, so a frame that draws nothing reports zero pairs.
    pairCount = 0;
    if (!color || color->kind == ColorHidden || !HasArrays() || !projection || !context || !IsComplete())
        return true;
    for (int32_t i = 0; i < n; ++i) {
        inFront[i] = 0;
        if (!defined[i])
            continue;
        const double p[4] = {normalized[4 * i], normalized[4 * i + 1], normalized[4 * i + 2], normalized[4 * i + 3]};
        Vec3 out;
        double depth;
        // Projected every frame, so the curve follows the 4D rotation. A negative depth marks a
        // point as behind.
        Project4DPoint(*projection, p, out, depth);
        projected[3 * i] = static_cast<float>(out.x);
        projected[3 * i + 1] = static_cast<float>(out.y);
        projected[3 * i + 2] = static_cast<float>(out.z);
        inFront[i] = depth >= 0;
    }
    context->SetFlatColor(color->rgb);
    // Pairs index 16 bits: a long list is drawn in runs of at most 65,536
    // points, each run starting where the last one ended.
    const int32_t run = static_cast<int32_t>(kMaxIndexedVertices) - 1;
    for (int32_t base = 0; base + 1 < n; base += run) {
        const int32_t last = std::min(n - 1, base + run);
        int32_t count = 0;
        for (int32_t i = base; i < last; ++i) {
            // A segment needs both ends defined and both in front.
            if (defined[i] && defined[i + 1] && inFront[i] && inFront[i + 1]) {
                // The indices are relative to base, which keeps them within 16 bits.
                pairs[2 * count] = static_cast<uint16_t>(i - base);
                pairs[2 * count + 1] = static_cast<uint16_t>(i + 1 - base);
                ++count;
            }
        }
        if (count == 0)
            continue;
        // The vertex array starts at the run's first point and holds last − base + 1 points.
        context->SetVertexArray(projected + 3 * base, last - base + 1);
        context->DrawLines(pairs, count, true);
        pairCount += count;
    }
    return true;
}
