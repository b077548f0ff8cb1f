/*
 * Samples a 3D parametric curve x(t), y(t), z(t) at n evenly spaced values of t and hands the
 * points, optional radii and optional per-point colours to an ACurve3D, which builds the tube and
 * draws it. Rebuild stops the job, sizes the arrays from the resolution and makes the ACurve3D
 * over them. Start prepares the condition and enqueues ComputeChunk, which fills the arrays,
 * builds the tube and sets done. Changes of variable, colour or resolution stop the job before
 * anything it reads is altered.
 */
#include "graphs3d/ASpaceCurve.h"

#include "CoreUtilities/GraphWorkerPool.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/PointEvaluator.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/CurveCondition.h"
#include "graphs3d/ACurve3D.h"
#include "graphs3d/BudgetedBlock.h"
#include "graphs3d/LimitGrain.h"
#include "graphs3d/ProvenCondition.h"
#include "rendering/ViewRenderContext.h"

#include <cmath>
#include <limits>
#include <new>

int32_t SpaceCurveSampleCount(double resolution)
{
    // If LimitGrain gives 1 this yields 1000 samples, and 0.5 gives 600.
    return static_cast<int32_t>(std::trunc(800 * LimitGrain(resolution) + 200));
}

ASpaceCurve::ASpaceCurve(CompiledFormula* x, CompiledFormula* y, CompiledFormula* z, CompiledFormula* radius,
                         CompiledFormula* condition, AGraphColor* color, double resolution, double opacity,
                         ViewRenderContext* context, const double* tMin, const double* tMax)
    : context(context), tMin(tMin), tMax(tMax), x(x), y(y), z(z), radius(radius), condition(condition),
      color(color), opacity(opacity), resolution(resolution), n(SpaceCurveSampleCount(resolution)), job(this)
{
    CompileFormulas3(x, y, z);
    if (radius)
        CompileFormula(radius);
    if (condition)
        CompileFormula(condition);
    if (color)
        color->NormalizeBrightness();
    // Rebuild allocates the arrays, makes the curve and starts the job.
    Rebuild(resolution);
}

ASpaceCurve::~ASpaceCurve()
{
    // Stopped first; the curve, which was built over the arrays, is deleted before they are freed.
    Stop();
    delete curve;
    FreeArrays();
    delete x;
    delete y;
    delete z;
    delete radius;
    delete condition;
    delete color;
}

bool ASpaceCurve::NeedsPointColors() const
{
    // Patterns and pictures have nothing to give a curve's points: those
    // curves show the plain colour.
    return color && color->IsFormulaColor();
}

bool ASpaceCurve::HasArrays() const
{
    // Needs points, radii when a radius formula exists, colours when needed, and the curve's own
    // arrays.
    return points && (!radius || radii) && (!NeedsPointColors() || pointColors) && curve && curve->HasArrays();
}

void ASpaceCurve::AllocateArrays()
{
    points = BudgetedBlock<float>(3 * static_cast<int64_t>(n));
    if (radius)
        radii = BudgetedBlock<double>(n);
    if (NeedsPointColors())
        pointColors = BudgetedBlock<float>(3 * static_cast<int64_t>(n), true);
    // All or nothing: a partial allocation is freed, leaving points null so that Rebuild makes no
    // curve.
    if (!points || (radius && !radii) || (NeedsPointColors() && !pointColors))
        FreeArrays();
}

void ASpaceCurve::FreeArrays()
{
    ReleaseBlock(points);
    ReleaseBlock(radii);
    ReleaseBlock(pointColors);
}

void ASpaceCurve::Rebuild(double newResolution)
{
    Stop();
    delete curve;
    curve = nullptr;
    FreeArrays();
    resolution = newResolution;
    n = SpaceCurveSampleCount(resolution);
    AllocateArrays();
    // Without points the curve stays null and HasArrays stays false, so the job does nothing.
    if (points)
        curve = new (std::nothrow)
            ACurve3D(n, points, radii, pointColors, color, resolution, opacity, false, context);
    Start();
}

void ASpaceCurve::Start()
{
    // done is cleared before queueing, so the last run's result is not taken as current.
    done.store(0, std::memory_order_release);
    stopRequested.store(0, std::memory_order_relaxed);
    provenCondition.Prepare(condition, &stopRequested);
    ResumeFormulas(color, x, y, z, radius, condition);
    EnqueueGraphJob(&job);
}

void ASpaceCurve::Stop()
{
    stopRequested.store(1, std::memory_order_relaxed);
    StopFormulas(color, x, y, z, radius, condition);
    CancelGraphJobs(this);
    WaitForGraphJob(&job);
}

void ASpaceCurve::Restart()
{
    Stop();
    done.store(0, std::memory_order_release);
    // The curve restarts as well, then Start queues a fresh computation.
    if (curve)
        curve->Restart();
    Start();
}

int32_t ASpaceCurve::ComputeChunk(int32_t)
{
    if (!HasArrays())
        return GraphJobNothingToDo;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Samples span tMin to tMax inclusively: 0 to 1 with n = 1000 gives dt = 1/999.
    const double t0 = *tMin, dt = (*tMax - t0) / (n - 1);
    const bool perPoint = pointColors && NeedsPointColors();
    const PointEvaluator xAt = MakePointEvaluator(x), yAt = MakePointEvaluator(y), zAt = MakePointEvaluator(z);
    const PointEvaluator radiusAt = MakePointEvaluator(radius);
    const GraphColorEvaluators colorAt = perPoint ? color->MakeEvaluators() : GraphColorEvaluators{};
    for (int32_t i = 0; i < n; ++i) {
        const double t = i * dt + t0;
        const double px = xAt.At(t), py = yAt.At(t), pz = zAt.At(t);
        const double r = radius ? radiusAt.AtUVXYZW(t, 0, px, py, pz, 0) : 0;
        bool defined = std::isfinite(px) && std::isfinite(py) && std::isfinite(pz) && std::isfinite(r);
        // Non-finite values, or a point the condition hides, leave the sample undefined.
        defined = defined && provenCondition.Shows(t, 0, px, py, pz);
        float* p = points + 3 * i;
        // An undefined sample is written as NaN so the curve breaks there.
        p[0] = defined ? static_cast<float>(px) : nan;
        p[1] = defined ? static_cast<float>(py) : nan;
        p[2] = defined ? static_cast<float>(pz) : nan;
        if (radii)
            radii[i] = r;
        if (perPoint) {
            double cr = 0, cg = 0, cb = 0;
            color->EvaluateFormulas(colorAt, t, 0, px, py, pz, 0, cr, cg, cb);
            pointColors[3 * i] = static_cast<float>(cr);
            pointColors[3 * i + 1] = static_cast<float>(cg);
            pointColors[3 * i + 2] = static_cast<float>(cb);
        }
        if (stopRequested.load(std::memory_order_relaxed))
            return GraphJobStopped;
    }
    // The tube is built only after every sample is in place, and before done is published.
    curve->BuildTube();
    done.store(1, std::memory_order_release);
    if (context)
        context->RequestRedraw();
    return GraphJobDone;
}

int32_t ASpaceCurve::GetStatus()
{
    if (!curve || !IsComplete())
        return MessageNone;
    // A piece is drawn between two neighbouring points that are.
    bool drawn = false;
    // Only x is checked because an undefined sample has all three as NaN; the loop ends at the
    // first neighbouring pair that are both present.
    for (int32_t i = 1; i < n && !drawn; ++i)
        drawn = !std::isnan(points[3 * i - 3]) && !std::isnan(points[3 * i]);
    return OpenConditionStatus(curve->GetStatus(), drawn, provenCondition.OpenPoints());
}

bool ASpaceCurve::DependsOn(uint32_t code) const
{
    for (const CompiledFormula* f : {x, y, z, radius, condition}) {
        if (f && f->DependsOn(code))
            return true;
    }
    return color && color->DependsOn(code);
}

void ASpaceCurve::VariableChanged(uint32_t code)
{
    if (DependsOn(code)) {
        // Running parts read the constants: they go stale only once no part runs.
        Stop();
        InvalidateConstants(color, x, y, z, radius, condition);
        Restart();
    }
}

void ASpaceCurve::SetOption(int32_t code, double value)
{
    switch (code) {
    case OptionUploadMesh:
    case OptionUploadProgress:
    // These pass straight through to the curve.
    case 7:
        if (curve)
            curve->SetOption(code, value);
        return;
    case OptionOpacity:
        opacity = value;
        if (curve)
            curve->SetOption(code, value);
        return;
    case OptionColor: {
        if (!color)
            return;
        const bool needed = NeedsPointColors();
        color->SetColorCode(value);
        color->NormalizeBrightness();
        // A curve that now needs point colours, or no longer does, gets
        // arrays for its new colour.
        if (needed != NeedsPointColors())
            Rebuild(resolution);
        return;
    }
    // Rebuild recounts the samples and reallocates every array for the new resolution.
    case OptionResolution: Rebuild(value); return;
    default: return;
    }
}

bool ASpaceCurve::Draw()
{
    return curve ? curve->Draw() : true;
}

double ASpaceCurve::GetExtent()
{
    return curve ? curve->GetExtent() : 0;
}
