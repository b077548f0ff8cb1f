/*
 * Plots data rows as 3D points with optional per-point formula colours, two text labels and sizes.
 * One job evaluates x, y and z for each row and keeps the rows whose values are finite and that
 * pass the condition. It packs kept rows into parallel arrays indexed by count. Label text is
 * copied into one of two buffers chosen by computingText. A mesh upload then splits the arrays
 * into MeshBuffer chunks and switches buffers, so shown labels stay valid while the next run
 * writes the other. meshPending is armed by every recomputation and gates the next upload.
 */
#include "graphs3d/AData3DPlot.h"

#include "CoreUtilities/GraphWorkerPool.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/PointEvaluator.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/DataRows.h"
#include "graphmodel/GraphCodes.h"
#include "graphs3d/BudgetedBlock.h"
#include "rendering/ViewRenderContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

bool Finite3(double a, double b, double c)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

}  // namespace

AData3DPlot::AData3DPlot(CompiledFormula* x, CompiledFormula* y, CompiledFormula* z, CompiledFormula* condition,
                         CompiledFormula* unused, CompiledFormula* firstLabel, CompiledFormula* secondLabel,
                         CompiledFormula* size, AGraphColor* color, ViewRenderContext* context, DocState*)
    : context(context), x(x), y(y), z(z), condition(condition), firstLabel(firstLabel), secondLabel(secondLabel),
      size(size), color(color), job(this)
{
    // The plot frees every formula it receives; this one is never read, so it is freed at once.
    delete unused;
    meshPending.Arm();
    // The row count is fixed here, and every array below is sized by it.
    rowCount = DataRowCount(x, y, z);
    CompileFormulas3(x, y, z);
    if (condition)
        CompileFormula(condition);
    if (size)
        CompileFormula(size);
    if (color)
        color->NormalizeBrightness();
    AllocateArrays();
    // Computation is queued at once, so a new plot needs no separate Start call.
    Start();
}

AData3DPlot::~AData3DPlot()
{
    Stop();
    FreeMeshes();
    FreeArrays();
    for (GrowArray<char16_t>& text : labelText)
        text.Clear();
    for (CompiledFormula* f : {x, y, z, condition, firstLabel, secondLabel, size})
        delete f;
    delete color;
}

bool AData3DPlot::NeedsPointColors() const
{
    return color && color->IsFormulaColor();
}

bool AData3DPlot::HasArrays() const
{
    // Each array that a present formula needs must exist; a label needs both its pointer array and
    // its offset array.
    return points && (!NeedsPointColors() || pointColors) && (!firstLabel || (firstLabels && labelOffsets[0])) &&
           (!secondLabel || (secondLabels && labelOffsets[1])) && (!size || sizes);
}

void AData3DPlot::AllocateArrays()
{
    // With no rows nothing is allocated, HasArrays is false, and ComputeChunk reports nothing to
    // do.
    if (rowCount <= 0)
        return;
    // The product is taken in 64 bits: 800,000,000 rows times 3 is 2.4 billion, which does not fit
    // in int32.
    points = BudgetedBlock<float>(3 * static_cast<int64_t>(rowCount));
    if (NeedsPointColors())
        pointColors = BudgetedBlock<float>(3 * static_cast<int64_t>(rowCount));
    if (firstLabel)
        firstLabels = BudgetedBlock<const char16_t*>(rowCount);
    if (secondLabel)
        secondLabels = BudgetedBlock<const char16_t*>(rowCount);
    if (size)
        sizes = BudgetedBlock<float>(rowCount);
    for (int32_t k = 0; k < 2; ++k) {
        if (k == 0 ? firstLabel != nullptr : secondLabel != nullptr)
            labelOffsets[k] = BudgetedBlock<int32_t>(rowCount);
    }
    // If any block was refused, all are freed, so computation never runs on a partial set.
    if (!HasArrays())
        FreeArrays();
}

void AData3DPlot::FreeArrays()
{
    ReleaseBlock(points);
    ReleaseBlock(pointColors);
    ReleaseBlock(firstLabels);
    ReleaseBlock(secondLabels);
    ReleaseBlock(sizes);
    ReleaseBlock(labelOffsets[0]);
    ReleaseBlock(labelOffsets[1]);
}

void AData3DPlot::FreeMeshes()
{
    delete[] meshes;
    meshes = nullptr;
    meshCount = 0;
}

void AData3DPlot::Start()
{
    // rowsDone is reset before the job is queued so IsComplete is false at once. Only the buffer
    // being written is cleared; the other may still back the meshes' labels.
    rowsDone.store(0, std::memory_order_release);
    stopRequested.store(0, std::memory_order_relaxed);
    labelText[computingText].Clear();
    CompiledFormula* const formulas[9] = {x, y, z, condition, firstLabel, secondLabel, size, nullptr, nullptr};
    ResumeFormulas9(color, formulas);
    EnqueueGraphJob(&job);
}

void AData3DPlot::Stop()
{
    // Same order as in Restart: flag, then formulas, then cancel, then wait for the job to finish.
    stopRequested.store(1, std::memory_order_relaxed);
    CompiledFormula* const formulas[9] = {x, y, z, condition, firstLabel, secondLabel, size, nullptr, nullptr};
    StopFormulas9(color, formulas);
    CancelGraphJobs(this);
    WaitForGraphJob(&job);
}

void AData3DPlot::Restart()
{
    Stop();
    // Armed between the stop and the start, so the first upload after the new run completes loads
    // the new arrays.
    meshPending.Arm();
    Start();
}

bool AData3DPlot::IsComplete()
{
    // With rowCount 0 the plot counts as complete right after Start.
    return rowsDone.load(std::memory_order_acquire) >= rowCount;
}

int32_t AData3DPlot::KeepLabel(const char16_t* text)
{
    // The text is copied with its terminating zero, and the offset of its first character is
    // returned. Offsets are kept instead of pointers because the store can still move while it
    // grows. A null text or a refused push gives -1.
    if (!text)
        return -1;
    GrowArray<char16_t>& store = labelText[computingText];
    const int32_t offset = store.count;
    for (const char16_t* c = text;; ++c) {
        if (store.Push(*c) != 0)
            return -1;
        if (*c == 0)
            return offset;
    }
}

int32_t AData3DPlot::ComputeChunk(int32_t)
{
    if (!HasArrays())
        return GraphJobNothingToDo;
    // Colours are written only when the array exists and the colour is still a formula kind.
    const bool perPoint = pointColors && NeedsPointColors();
    CompiledFormula* const labelFormulas[2] = {firstLabel, secondLabel};
    const char16_t** const labels[2] = {firstLabels, secondLabels};
    // count restarts at 0, so each run rewrites the arrays from their start.
    count = 0;
    const DataSlotColumns slots = FindDataSlotColumns(x->doc);
    const PointEvaluator xAt = MakePointEvaluator(x), yAt = MakePointEvaluator(y), zAt = MakePointEvaluator(z);
    const PointEvaluator conditionAt = MakePointEvaluator(condition), sizeAt = MakePointEvaluator(size);
    const GraphColorEvaluators colorAt = perPoint ? color->MakeEvaluators() : GraphColorEvaluators{};
    // Rows are numbered from 1 to rowCount inclusive.
    for (int32_t row = 1; row <= rowCount; ++row) {
        const DataSlots in = DataSlotsAtRow(slots, row);
        const double px = xAt.AtRow(row, in.x, in.y, in.z), py = yAt.AtRow(row, in.x, in.y, in.z),
                     pz = zAt.AtRow(row, in.x, in.y, in.z);
        // A row with any non-finite coordinate is dropped; with a condition, the row is kept only
        // when it gives exactly 1.
        bool used = Finite3(px, py, pz);
        if (used && condition)
            used = conditionAt.AtRow(row, px, py, pz) == 1;
        if (used) {
            for (int32_t k = 0; k < 2; ++k) {
                if (!labels[k])
                    continue;
                // A copy taken under the table's lock: the cell's own text
                // may be replaced while this row is read.
                char16_t* text = CopyDataRowText(labelFormulas[k], row);
                // A null copy or a refused copy stores -1, which later becomes a null label.
                labelOffsets[k][count] = KeepLabel(text);
                std::free(text);
            }
            if (sizes)
                sizes[count] = static_cast<float>(sizeAt.AtRow(row, px, py, pz));
            if (perPoint) {
                double r = 0, g = 0, b = 0;
                color->EvaluateFormulasForRow(colorAt, row, px, py, pz, r, g, b);
                // A non-finite colour component turns the whole point black.
                if (!Finite3(r, g, b))
                    r = g = b = 0;
                pointColors[3 * count] = static_cast<float>(r);
                pointColors[3 * count + 1] = static_cast<float>(g);
                pointColors[3 * count + 2] = static_cast<float>(b);
            }
            float* p = points + 3 * count;
            p[0] = static_cast<float>(px);
            p[1] = static_cast<float>(py);
            p[2] = static_cast<float>(pz);
            ++count;
        }
        if (stopRequested.load(std::memory_order_relaxed))
            return GraphJobStopped;
        // The last row is not published here: with rowCount = 5 rowsDone goes 1 to 4 in the loop
        // and reaches 5 only after labels and extent are set, so IsComplete never sees
        // half-finished arrays.
        if (row < rowCount)
            rowsDone.store(row, std::memory_order_release);
    }
    // The copied text no longer moves: point the labels into it.
    const char16_t* text = labelText[computingText].storage;
    for (int32_t k = 0; k < 2; ++k) {
        for (int32_t i = 0; labels[k] && i < count; ++i)
            labels[k][i] = labelOffsets[k][i] < 0 ? nullptr : text + labelOffsets[k][i];
    }
    // The extent comes from the bounding radius of the kept points, or 0 without a context.
    extent = context ? context->GetBoundingRadius(points, count) : 0;
    rowsDone.store(rowCount, std::memory_order_release);
    if (context)
        context->RequestRedraw();
    return GraphJobDone;
}

int32_t AData3DPlot::GetStatus()
{
    // The message appears only when the run finished and every row was dropped as non-finite or by
    // the condition.
    return IsComplete() && count == 0 ? MessageUndefinedOrInfiniteForRanges : MessageNone;
}

void AData3DPlot::VariableChanged(uint32_t code)
{
    CompiledFormula* const formulas[9] = {x, y, z, condition, firstLabel, secondLabel, size, nullptr, nullptr};
    bool uses = color && color->DependsOn(code);
    for (const CompiledFormula* f : formulas)
        uses = uses || (f && f->DependsOn(code));
    if (uses) {
        // Running parts read the constants: they go stale only once no part runs.
        Stop();
        // Only the seven real formulas are invalidated; the two null slots are left out. Restart
        // then stops again, arms the mesh, and starts.
        InvalidateFormulaList(color, formulas, 7);
        Restart();
    }
}

void AData3DPlot::SetOption(int32_t code, double value)
{
    switch (code) {
    case OptionUploadMesh: {
        // Returns without touching the meshes unless meshPending yields a take for the current
        // completion state.
        if (!meshPending.TakeIfComplete(IsComplete()))
            return;
        FreeMeshes();
        if (count > 0 && HasArrays()) {
            // Chunks are count / kMaxIndexedVertices rounded up: 2·kMaxIndexedVertices + 1 points
            // give three chunks, the last with one point.
            const int32_t chunks = static_cast<int32_t>((count + kMaxIndexedVertices - 1) / kMaxIndexedVertices);
            meshes = new (std::nothrow) MeshBuffer[chunks];
            // If the array is refused, meshCount is 0 and Draw shows nothing.
            meshCount = meshes ? chunks : 0;
            for (int32_t k = 0; k < meshCount; ++k) {
                const int32_t first = k * static_cast<int32_t>(kMaxIndexedVertices);
                const int32_t n = std::min<int32_t>(count - first, kMaxIndexedVertices);
                meshes[k].SetPoints(points + 3 * first, pointColors ? pointColors + 3 * first : nullptr,
                                    firstLabels ? firstLabels + first : nullptr,
                                    secondLabels ? secondLabels + first : nullptr, sizes ? sizes + first : nullptr,
                                    static_cast<uint32_t>(n), context);
            }
        }
        // The meshes now show this text; the next computation writes the
        // other.
        labelText[1 - computingText].Clear();
        // Before the switch, labels point into labelText[computingText]; afterwards that buffer is
        // left alone until the next upload clears it.
        computingText = 1 - computingText;
        return;
    }
    case OptionColor: {
        if (!color)
            return;
        const bool needed = NeedsPointColors();
        color->SetColorCode(value);
        color->NormalizeBrightness();
        // Moving between a formula colour and a plain one changes whether pointColors is needed,
        // so the arrays are reallocated and the rows recomputed. Otherwise the new colour applies
        // without a recomputation.
        if (needed != NeedsPointColors()) {
            Stop();
            FreeArrays();
            AllocateArrays();
            meshPending.Arm();
            Start();
        }
        return;
    }
    default: return;
    }
}

bool AData3DPlot::Draw()
{
    if (meshCount == 0 || !HasArrays() || !context || !color)
        return true;
    const bool hidden = color->kind == ColorHidden;
    // A hidden colour still syncs each mesh but draws nothing; otherwise one flat colour is set
    // for all meshes.
    if (!hidden)
        context->SetFlatColor(color->rgb);
    for (int32_t k = 0; k < meshCount; ++k) {
        if (meshes[k].state == MeshEmpty)
            continue;
        if (hidden)
            meshes[k].Sync();
        else
            meshes[k].Draw();
    }
    return true;
}

bool AData3DPlot::GetDataBounds(double* xMin, double* xMax, double* yMin, double* yMax, double* zMin,
                                double* zMax)
{
    if (!IsComplete() || !points || count == 0)
        return false;
    double lo[3], hi[3];
    // Bounds are seeded from the first kept point, so count must be at least 1 here; float
    // coordinates are widened to double.
    for (int32_t a = 0; a < 3; ++a)
        lo[a] = hi[a] = points[a];
    for (int32_t i = 1; i < count; ++i) {
        for (int32_t a = 0; a < 3; ++a) {
            lo[a] = std::min<double>(lo[a], points[3 * i + a]);
            hi[a] = std::max<double>(hi[a], points[3 * i + a]);
        }
    }
    *xMin = lo[0], *xMax = hi[0], *yMin = lo[1], *yMax = hi[1], *zMin = lo[2], *zMax = hi[2];
    return true;
}
