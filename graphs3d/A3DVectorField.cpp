/*
 * Draws a vector field as arrows. At each start point the three formulas give a vector, an
 * optional radius formula gives that arrow's radius, and formula colours give each arrow its own
 * colour. The job builds a new batch of packed floats, scales every vector so the longest reaches
 * arrowLength, and turns each one into an arrow. Batches live in a list guarded by listMutex. A
 * new batch marks all earlier ones as old; Draw and GetExtent still use the old batches until the
 * upload option on the user-interface thread frees them, once the job is complete.
 */
#include "graphs3d/A3DVectorField.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "CoreUtilities/MemoryBudget.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/PointEvaluator.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs3d/AnArrow3D.h"
#include "rendering/ViewRenderContext.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// A null colour counts as solid, so only the two formula kinds give per-arrow colours.
bool IsFormulaColor(const AGraphColor* color)
{
    const int32_t kind = color ? color->kind.load(std::memory_order_relaxed) : ColorSolid;
    return kind == ColorRgbFormulas || kind == ColorHsvFormulas;
}

// The arrow from base to tip, built; null when memory is refused.
AnArrow3D* MakeArrow(const float* from, const float* to, double radius, AGraphColor* color, bool fixedSize,
                    bool noHead, ViewRenderContext* context)
{
    auto* arrow = new (std::nothrow) AnArrow3D(from, to, radius, color, fixedSize, noHead, context);
    if (!arrow)
        PostFailure(FailureOutOfMemory);
    return arrow;
}

}  // namespace

// Accepts null; frees the arrows, their own colours and both budgeted arrays, then the batch
// itself.
void ArrowBatch::Free(ArrowBatch* batch)
{
    if (!batch)
        return;
    for (AnArrow3D* arrow : batch->arrows)
        delete arrow;
    batch->arrows.Clear();
    for (AGraphColor* c : batch->colors)
        delete c;
    batch->colors.Clear();
    BudgetFree(batch->items);
    BudgetFree(batch->radii);
    delete batch;
}

A3DVectorField::A3DVectorField(CompiledFormula* fx, CompiledFormula* fy, CompiledFormula* fz,
                               CompiledFormula* radius, AGraphColor* color, const double* arrowLength,
                               const PointStore* startPoints, ViewRenderContext* renderContext)
    : renderContext(renderContext), startPoints(startPoints), arrowLength(arrowLength), fx(fx), fy(fy), fz(fz),
      radius(radius), color(color), job(this)
{
    PrepareFormulas();
    if (color)
        color->NormalizeBrightness();
}

A3DVectorField::~A3DVectorField()
{
    // Stopping first means the job no longer writes to a batch while it is being freed.
    Stop();
    for (ArrowBatch* batch : batches)
        ArrowBatch::Free(batch);
    batches.Clear();
    delete fx;
    delete fy;
    delete fz;
    delete radius;
    delete color;
}

void A3DVectorField::PrepareFormulas()
{
    CompileFormulas3(fx, fy, fz);
    if (radius)
        CompileFormula(radius);
    if (color)
        color->ReleaseShader();
}

void A3DVectorField::Start()
{
    done = 0;
    stopRequested = 0;
    ResumeFormulas(color, fx, fy, fz, radius);
    EnqueueGraphJob(&job);
}

void A3DVectorField::Stop()
{
    stopRequested = 1;
    StopFormulas(color, fx, fy, fz, radius);
    CancelGraphJobs(this);
    WaitForGraphJob(&job);
}

bool A3DVectorField::UsesVariable(uint32_t code)
{
    for (const CompiledFormula* f : {fx, fy, fz, radius}) {
        if (f && f->DependsOn(code))
            return true;
    }
    return color && color->DependsOn(code);
}

void A3DVectorField::VariableChanged(uint32_t code)
{
    // Called stopped, by the start-point set that owns the plot.
    InvalidateConstants(color, fx, fy, fz, radius);
    if (UsesVariable(code))
        Restart();
}

ArrowBatch* A3DVectorField::AllocateArrays(int32_t points)
{
    auto* batch = new (std::nothrow) ArrowBatch;
    // Six floats per point, the vector then the base: 1000 points take 24000 bytes. The check
    // keeps the byte count within the 32-bit size the allocator takes.
    const int64_t bytes = static_cast<int64_t>(points) * 6 * sizeof(float);
    if (batch && points > 0 && bytes < 0x7FFFFFFF)
        batch->items = static_cast<float*>(BudgetMalloc(static_cast<uint32_t>(bytes), false));
    // Zero points give a batch with no items, which is not a failure.
    if (!batch || (points > 0 && !batch->items)) {
        PostFailure(FailureOutOfMemory);
        ArrowBatch::Free(batch);
        return nullptr;
    }
    // A failed radii allocation only posts the failure: the batch goes on, and its arrows get
    // radius 0.
    if (radius && points > 0) {
        batch->radii = static_cast<double*>(BudgetMalloc(static_cast<uint32_t>(points * sizeof(double)), false));
        if (!batch->radii)
            PostFailure(FailureOutOfMemory);
    }
    MutexLock hold(listMutex);
    if (batches.Push(batch) != 0) {
        PostFailure(FailureOutOfMemory);
        ArrowBatch::Free(batch);
        return nullptr;
    }
    // Every earlier batch is old once this one is loaded.
    removeCount = batches.count - 1;
    return batch;
}

int32_t A3DVectorField::ComputeChunk(int32_t)
{
    const int32_t points = startPoints ? startPoints->count : 0;
    bool perArrowColors = IsFormulaColor(color);
    ArrowBatch* batch = AllocateArrays(points);
    if (!batch)
        return GraphJobNothingToDo;
    maxLength = 0;
    const PointEvaluator xAt = MakePointEvaluator(fx), yAt = MakePointEvaluator(fy), zAt = MakePointEvaluator(fz);
    const PointEvaluator radiusAt = MakePointEvaluator(radius);
    const GraphColorEvaluators colorAt = perArrowColors ? color->MakeEvaluators() : GraphColorEvaluators{};
    for (int32_t i = 0; i < points; ++i) {
        const SpacePoint p = *startPoints->At(i);
        const double v[3] = {xAt.AtUVXYZW(0, 0, p.x, p.y, p.z, 0), yAt.AtUVXYZW(0, 0, p.x, p.y, p.z, 0),
                             zAt.AtUVXYZW(0, 0, p.x, p.y, p.z, 0)};
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A vector with a non-finite length is skipped and count is not advanced, so the kept
        // items stay packed from the start.
        if (!std::isfinite(length))
            continue;
        maxLength = std::max(maxLength, length);
        float* item = batch->items + 6 * batch->count;
        const double all[6] = {v[0], v[1], v[2], p.x, p.y, p.z};
        for (int32_t k = 0; k < 6; ++k)
            item[k] = static_cast<float>(all[k]);
        if (batch->radii)
            batch->radii[batch->count] = radiusAt.AtUVXYZW(0, 0, p.x, p.y, p.z, 0);
        if (perArrowColors) {
            // An arrow's own colour; without one it takes the field's.
            double r = 0, g = 0, b = 0;
            color->EvaluateFormulas(colorAt, 0, 0, p.x, p.y, p.z, 0, r, g, b);
            auto* own = new (std::nothrow) AGraphColor(color->context, color->doc);
            if (own) {
                own->kind = ColorSolid;
                // Each channel in 0..1 is scaled to 255 and truncated: r = 0.5 gives 127 in bits
                // 16 to 23.
                own->rgb = (static_cast<RgbColor>(255 * r) << 16) | (static_cast<RgbColor>(255 * g) << 8) |
                           static_cast<RgbColor>(255 * b);
            }
            // After a failed colour, every arrow falls back to the field's colour: the per-arrow
            // colours are dropped and not made again.
            if (!own || batch->colors.Push(own) != 0) {
                delete own;
                PostFailure(FailureOutOfMemory);
                perArrowColors = false;
                for (AGraphColor* c : batch->colors)
                    delete c;
                batch->colors.Clear();
            }
        }
        // Checked once per point, after the item is written but before it is counted.
        if (stopRequested.load(std::memory_order_relaxed))
            return GraphJobStopped;
        ++batch->count;
    }
    // When every kept vector has length 0, or none was kept, 1 keeps the division below finite.
    if (maxLength == 0)
        maxLength = 1;
    // The longest vector is scaled to arrowLength. With arrowLength 2 and a longest vector of 4, s
    // is 0.5, so vector (4, 0, 0) at base (1, 1, 1) gets its tip at (3, 1, 1). A null or zero
    // arrowLength keeps the true lengths.
    const double s = arrowLength && *arrowLength != 0 ? *arrowLength / maxLength : 1;
    const bool fixedSize = points == 1;
    // Per-arrow colours are used only when every counted arrow has one.
    const bool withColors = batch->colors.count == batch->count;
    for (int32_t i = 0; i < batch->count; ++i) {
        float* item = batch->items + 6 * i;
        for (int32_t k = 0; k < 3; ++k)
            item[k] = static_cast<float>(item[3 + k] + s * item[k]);
        // The first three floats now hold the tip and the last three the base; an arrow that fails
        // to build is left out.
        AnArrow3D* arrow = MakeArrow(item + 3, item, batch->radii ? batch->radii[i] : 0,
                                    withColors ? batch->colors[i] : color, fixedSize, noHead, renderContext);
        if (!arrow)
            continue;
        // Locked for each push, as Draw and GetExtent walk the arrows under the same mutex.
        MutexLock hold(listMutex);
        if (batch->arrows.Push(arrow) != 0) {
            PostFailure(FailureOutOfMemory);
            delete arrow;
        }
    }
    done.store(1, std::memory_order_release);
    if (renderContext)
        renderContext->RequestRedraw();
    return GraphJobDone;
}

int32_t A3DVectorField::GetStatus()
{
    // Only the newest batch is judged, and only once the job is complete. One arrow with all six
    // floats finite is enough for no message; an empty batch gives the undefined message.
    if (!IsComplete())
        return MessageNone;
    MutexLock hold(listMutex);
    const ArrowBatch* batch = batches.count > 0 ? batches[batches.count - 1] : nullptr;
    for (int32_t i = 0; batch && i < batch->count; ++i) {
        const float* item = batch->items + 6 * i;
        if (std::all_of(item, item + 6, [](float c) { return std::isfinite(c); }))
            return MessageNone;
    }
    return MessageUndefinedOrInfiniteForRanges;
}

void A3DVectorField::SetOption(int32_t code, double value)
{
    switch (code) {
    case OptionUploadMesh: {
        if (!IsComplete())
            return;
        MutexLock hold(listMutex);
        // With three batches and removeCount 2, batches 0 and 1 are freed, the last one moves to
        // slot 0 and count becomes 1.
        for (int32_t i = 0; i < removeCount; ++i)
            ArrowBatch::Free(batches[i]);
        MoveBytes(batches.storage, batches.storage + removeCount,
                  sizeof(ArrowBatch*) * (batches.count - removeCount));
        batches.count -= removeCount;
        removeCount = 0;
        for (ArrowBatch* batch : batches) {
            for (AnArrow3D* arrow : batch->arrows)
                arrow->SetOption(OptionUploadMesh, value);
        }
        return;
    }
    case OptionColor:
        if (color) {
            color->SetColorCode(value);
            color->NormalizeBrightness();
        }
        return;
    // The arrows take the new resolution themselves; the field does not run again.
    case OptionResolution: {
        MutexLock hold(listMutex);
        for (ArrowBatch* batch : batches) {
            for (AnArrow3D* arrow : batch->arrows)
                arrow->SetOption(OptionResolution, value);
        }
        return;
    }
    case OptionVectorLength:
        Stop();
        // A nonzero value drops the arrow heads, which are fixed when the arrows are built, so the
        // job runs again.
        noHead = value != 0;
        Restart();
        Start();
        return;
    default: return;
    }
}

bool A3DVectorField::Draw()
{
    // A hidden colour draws nothing and still counts as success.
    if (color && color->IsHidden())
        return true;
    MutexLock hold(listMutex);
    for (ArrowBatch* batch : batches) {
        for (AnArrow3D* arrow : batch->arrows)
            arrow->Draw();
    }
    return true;
}

double A3DVectorField::GetExtent()
{
    // The largest arrow extent over all batches, old ones included; 0 when there are no arrows.
    MutexLock hold(listMutex);
    double extent = 0;
    for (ArrowBatch* batch : batches) {
        for (AnArrow3D* arrow : batch->arrows)
            extent = std::max(extent, arrow->GetExtent());
    }
    return extent;
}
