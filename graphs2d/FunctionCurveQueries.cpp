// What the 2D view asks of an explicit curve while the user points at it:
// the hit test, the trace readout (snapped in the refined mode to a domain
// edge, pole, zero or extremum close by) and the nearest-point search the
// view brackets intersections with. All run on the single-job thread and
// read finished column records and fresh evaluations, changing nothing.
#include "evaluation/CompiledFormula.h"
#include "evaluation/PointEvaluator.h"
#include "graphmodel/AGraphColor.h"
#include "graphs2d/AFunctionOf_XorY.h"
#include "graphs2d/CurveNumerics.h"
#include "graphs2d/CurveProbes.h"
#include "graphs2d/TracedValue.h"
#include "graphs2d/ViewMapping.h"

#include <algorithm>
#include <cmath>

namespace {

// Starting bounds for the min/max scan in HitTest, so that any sample replaces them. If no sample
// is read, low stays +inf and high -inf, and the test fails.
constexpr double kInf = INFINITY;
// Columns on each side of the pointer's column that a hit looks at, and
// that a trace looks at for a feature to snap to.
constexpr int32_t kHitColumns = 2;
// The pointer's column comes first, then columns alternately left and right of it.
// SnapTraceToFeature returns on the first feature found, so the nearest column with a feature
// wins.
constexpr int32_t kFeatureOffsets[] = {0, -1, 1, -2, 2, -3, 3};
// Caps the bisection loops. They normally stop earlier, once the halved width falls below the
// parameter tolerance.
constexpr int32_t kHalvings = 1024;
// Caps the chord bisection in ClosestParameterByChords, which also stops on the tolerance.
constexpr int32_t kChordHalvings = 64;

// A NaN at either end of an enclosure counts as undefined somewhere in its interval.
bool IsDefined(const Interval& v)
{
    return !std::isnan(v.lo) && !std::isnan(v.hi);
}

// Zero counts as positive.
bool IsNegative(double v)
{
    // Makes sign tests two-way. A value going from 0 to positive is no change, while 0 to negative
    // is one.
    return v < 0;
}

}  // namespace

// A curve without a colour object counts as shown.
bool AFunctionOf_XorY::IsHidden() const
{
    return color && color->IsHidden();
}

// For y(x), columns count from the rect's left pixel. For x(y), they count upward from the bottom
// row, so a point on pixel row rect.bottom - 1 is column 0.
int32_t AFunctionOf_XorY::ColumnOfParameter(double t) const
{
    if (isYofX)
        return mapping->XToPixelClipped(t) - mapping->rect.left;
    return mapping->rect.bottom - mapping->YToPixelClipped(t) - 1;
}

// Only the coordinate the formula takes decides the column; the other is ignored.
int32_t AFunctionOf_XorY::ColumnOfPoint(double x, double y) const
{
    return ColumnOfParameter(isYofX ? x : y);
}

// Pixel size along the axis the formula's value is drawn on: vertical for y(x), horizontal for
// x(y).
double AFunctionOf_XorY::ValueUnitsPerPixel() const
{
    return isYofX ? mapping->unitsPerPixelY : mapping->unitsPerPixelX;
}

// Puts the parameter and the value into x and y according to the curve's orientation.
void AFunctionOf_XorY::StoreTrace(TraceInfo& trace, double t, double v) const
{
    (isYofX ? trace.x : trace.y) = t;
    (isYofX ? trace.y : trace.x) = v;
    // An enclosure of an earlier point would back digits of this one.
    trace.xEnclosure = trace.yEnclosure = Interval{NAN, NAN};
    // Also clears the proven numbers, so StoreTrace alone leaves a value without backing.
    trace.xProven = trace.yProven = ProvenNumber{};
}

// Used where the value is f at the traced parameter, so proving it at t is meaningful.
void AFunctionOf_XorY::StoreTracePoint(TraceInfo& trace, double t, double v) const
{
    trace.kind = TracePoint;
    StoreTrace(trace, t, v);
    // The value proven at the point itself, or where the ball arithmetic
    // cannot take the formula its enclosure there, which backs its digits.
    ProveTracedValue(formula, t, isYofX ? &trace.yProven : &trace.xProven,
                     isYofX ? &trace.yEnclosure : &trace.xEnclosure);
}

// Column records may carry their value ends in either order. Only the value range is sorted here;
// the parameter ends are taken as given.
void AFunctionOf_XorY::StoreTraceRanges(TraceInfo& trace, double tLow, double tHigh, double vLow, double vHigh) const
{
    (isYofX ? trace.xLow : trace.yLow) = tLow;
    (isYofX ? trace.xHigh : trace.yHigh) = tHigh;
    (isYofX ? trace.yLow : trace.xLow) = std::min(vLow, vHigh);
    (isYofX ? trace.yHigh : trace.xHigh) = std::max(vLow, vHigh);
}

// Evaluates at the point only, so an undefined t gives a NaN value rather than failing.
PlotPoint AFunctionOf_XorY::CurvePoint(double t) const
{
    const double v = formula->EvaluateAt(t);
    return isYofX ? PlotPoint{t, t, v} : PlotPoint{t, v, t};
}

// Accepts a point within four pixels of the value range covered by up to five columns around the
// pointer's column. For example, ranges spanning 1.0 to 2.0 with 0.1 units per pixel accept values
// from 0.6 to 2.4.
bool AFunctionOf_XorY::HitTest(double x, double y)
{
    if (!HasColumns() || IsHidden())
        return false;
    const int32_t k = ColumnOfPoint(x, y);
    double low = kInf, high = -kInf;
    // Clamped at both view edges, so near an edge fewer columns are read.
    for (int32_t j = std::max(0, k - kHitColumns); j <= std::min(columns.Count() - 1, k + kHitColumns); ++j) {
        const ColumnSample c = columns.At(j);
        if (c.state == NotComputed)
            continue;
        // An exterior interval may leave the ends the wrong way round.
        for (double v : {c.low, c.high}) {
            if (std::isnan(v))
                continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    const double v = isYofX ? y : x;
    const double u = ValueUnitsPerPixel();
    return low - 4 * u <= v && v <= high + 4 * u;
}

TraceInfo AFunctionOf_XorY::Trace(double x, double y)
{
    TraceInfo trace;
    const int32_t k = ColumnOfPoint(x, y);
    // An out-of-range column or hidden curve returns the default-constructed trace.
    if (!HasColumns() || k < 0 || k >= columns.Count() || IsHidden())
        return trace;
    const ColumnSample c = columns.At(k);
    const int32_t state = c.state;
    // Where the condition was left open, no point of the curve is shown.
    if (state == NotComputed || state == Undecided)
        return trace;
    const double t = isYofX ? x : y;
    // Width of one column in parameter units. The traced interval below is h wide and centred on
    // t, not on the column's own edges.
    const double h = UnitsPerColumn();
    // This mode keeps no ranges: the trace is the plain point value.
    if (evaluationMode == EdgeSamples) {
        StoreTracePoint(trace, t, formula->EvaluateAt(t));
        return trace;
    }
    StoreTraceRanges(trace, t - h / 2, t + h / 2, c.low, c.high);
    trace.kind = TraceIntervalPoint;
    // The midpoint of the column range stands as the value until a refined step replaces it.
    StoreTrace(trace, t, (c.low + c.high) / 2);
    // This mode stops at the recorded column range, without refining or snapping.
    if (evaluationMode == IntervalBounds)
        return trace;
    // Where f is monotone over the interval, or the column is unbounded, the point value is taken.
    // Otherwise the enclosure is recomputed over the interval centred on t.
    if ((state == EdgeSampled && IsMonotoneOnInterval(t - h / 2, t + h / 2)) || state == Unbounded) {
        StoreTracePoint(trace, t, formula->EvaluateAt(t));
    } else if (state == EdgeSampled) {
        const Interval v = formula->EvaluateOverInterval(t - h / 2, t + h / 2);
        StoreTraceRanges(trace, t - h / 2, t + h / 2, v.lo, v.hi);
        StoreTrace(trace, t, (v.lo + v.hi) / 2);
    }
    // May overwrite everything above with a snapped point, or with TraceNothing.
    SnapTraceToFeature(t, h, k, trace);
    return trace;
}

// Builds a one-off column record from fresh evaluations so that neighbours outside the view can be
// classified like stored ones.
int32_t AFunctionOf_XorY::ClassifyInterval(double a, double b)
{
    const double fa = formula->EvaluateAt(a), fb = formula->EvaluateAt(b);
    const Interval v = formula->EvaluateOverInterval(a, b);
    Column c{a, b, fa, fb, v.lo, v.hi, 2, -1};
    // When f falls across the interval, lo and hi are swapped before the record is classified.
    if (fa > fb)
        std::swap(c.lo, c.hi);
    return ClassifyRefined(c);
}

// Off-screen neighbours get an interval of the same width just beyond the end.
int32_t AFunctionOf_XorY::NeighbourState(int32_t j, double a, double b)
{
    if (j < 0)
        return ClassifyInterval(a - (b - a), a);
    if (j >= columns.Count())
        return ClassifyInterval(b, b + (b - a));
    return columns.StateOf(j);
}

// Per column, an undefined state looks for a domain edge, an unbounded state for a pole, and any
// other decided state first for a zero crossing and then for an extremum. The last of these is
// tried only when neither neighbour is IntervalBounded.
void AFunctionOf_XorY::SnapTraceToFeature(double t, double h, int32_t k, TraceInfo& trace)
{
    trace.snapped = 0;
    for (int32_t o : kFeatureOffsets) {
        const int32_t j = k + o;
        if (j < 0 || j >= columns.Count())
            continue;
        // The interval is placed relative to t, not to stored column edges. For example, t = 2, h
        // = 0.1 and o = -1 give a = 1.85 and b = 1.95.
        const double a = t + (o - 0.5) * h, b = t + (o + 0.5) * h;
        const int32_t state = columns.StateOf(j);
        double fx = NAN, fy = NAN;
        bool found = false;
        // The value is f at the point found (an edge, an extremum), not
        // the feature's own (a crossing's 0, an asymptote's infinity).
        bool valueAtPoint = false;
        if (state == Undefined) {
            // A column with undefined columns on both sides sits inside an undefined stretch, so
            // no edge is sought there.
            const bool lonely = NeighbourState(j - 1, a, b) == Undefined && NeighbourState(j + 1, a, b) == Undefined;
            found = valueAtPoint = !lonely && LocateDomainEdge(a, b, fx, fy);
        } else if (state == Unbounded) {
            found = LocateAsymptote(a, b, fx, fy);
        } else if (state != NotComputed && state != Undecided && NeighbourState(j - 1, a, b) != IntervalBounded &&
                   NeighbourState(j + 1, a, b) != IntervalBounded) {
            const SpaceSegment s{a, b, 0, 0, 0, 0};
            SpacePoint root{};
            if (HasSingleSignChange(formula, a, b) && FindRootBetween(formula, 0, 0, s, &root)) {
                fx = root.x;
                fy = 0;
                found = true;
            } else if (HasSingleSignChange(derivative, a, b) && FindRootBetween(derivative, 0, 0, s, &root)) {
                fx = root.x;
                fy = formula->EvaluateAt(fx);
                found = valueAtPoint = true;
            }
        }
        if (!found)
            continue;
        const int32_t column = ColumnOfParameter(fx);
        // A feature that falls outside the view ends the search and blanks the trace, rather than
        // trying farther columns.
        if (column < 0 || column >= columns.Count()) {
            trace.kind = TraceNothing;
            return;
        }
        // A value at the point found is proven as anywhere else.
        trace.kind = TracePoint;
        trace.snapped = 1;
        if (valueAtPoint)
            StoreTracePoint(trace, fx, fy);
        else
            StoreTrace(trace, fx, fy);
        return;
    }
}

// Requires opposite signs at a and b, then follows sign flips across the probe points from a's
// sign. It accepts exactly one flip and rejects NaN anywhere, or a zero that is still zero a
// tolerance further on.
bool AFunctionOf_XorY::HasSingleSignChange(CompiledFormula* g, double a, double b)
{
    if (!g)
        return false;
    const double tol = ParameterTolerance(a, b);
    const PointEvaluator gAt = MakePointEvaluator(g);
    const double ga = gAt.At(a), gb = gAt.At(b);
    if (std::isnan(ga) || std::isnan(gb) || IsNegative(ga) == IsNegative(gb))
        return false;
    // A zero at a that persists just below a is a flat stretch, not a crossing.
    if (ga == 0 && gAt.At(a - tol) == 0)
        return false;
    bool negative = IsNegative(ga);
    int32_t changes = 0;
    for (double p : kValueProbes) {
        const double x = a + p * (b - a);
        const double v = gAt.At(x);
        if (std::isnan(v) || (v == 0 && gAt.At(x + tol) == 0))
            return false;
        if (IsNegative(v) != negative) {
            negative = !negative;
            if (++changes > 1)
                return false;
        }
    }
    return changes == 1;
}

// Each round halves w and moves each end inward while the slice beside it has a finite enclosure.
// The pole is left in the shrinking gap, which must end up no wider than four tolerances.
bool AFunctionOf_XorY::LocateAsymptote(double a, double b, double& x, double& y)
{
    const double tol = ParameterTolerance(a, b);
    double lo = a, hi = b, w = b - a;
    for (int32_t i = 0; i < kHalvings; ++i) {
        w /= 2;
        if (w < tol)
            break;
        const Interval left = formula->EvaluateOverInterval(lo, lo + w);
        // An undefined slice means this is not a plain pole, so the search gives up.
        if (!IsDefined(left))
            return false;
        if (std::isfinite(left.lo) && std::isfinite(left.hi))
            lo += w;
        const Interval right = formula->EvaluateOverInterval(hi - w, hi);
        if (!IsDefined(right))
            return false;
        if (std::isfinite(right.lo) && std::isfinite(right.hi))
            hi -= w;
    }
    if (hi - lo > 4 * tol)
        return false;
    // The pole lies beyond the column when the function is infinite just
    // outside the end that never moved.
    if (lo == a && std::isinf(formula->EvaluateAt(a - 2 * tol)))
        return false;
    if (hi == b && std::isinf(formula->EvaluateAt(b + 2 * tol)))
        return false;
    x = (lo + hi) / 2;
    // Values within a tolerance of zero are shown as exactly 0.
    if (std::fabs(x) < tol)
        x = 0;
    y = formula->EvaluateAt(x);
    if (std::isinf(y))
        return true;
    // When the midpoint is finite, an end where f is infinite is reported instead.
    for (double end : {lo, hi}) {
        const double v = formula->EvaluateAt(end);
        if (std::isinf(v)) {
            x = end;
            y = v;
            return true;
        }
    }
    // Otherwise the sign is taken from the enclosure: +inf if it reaches +inf, else -inf.
    y = formula->EvaluateOverInterval(lo, hi).hi == kInf ? kInf : -kInf;
    return true;
}

bool AFunctionOf_XorY::LocateDomainEdge(double a, double b, double& x, double& y)
{
    // With both ends undefined there is no defined side to grow from.
    if (std::isnan(formula->EvaluateAt(a)) && std::isnan(formula->EvaluateAt(b)))
        return false;
    const double tol = ParameterTolerance(a, b);
    double lo = a, hi = b, w = b - a;
    // Moves each end inward while the slice beside it is defined, narrowing onto the boundary
    // between the defined and undefined parts.
    for (int32_t i = 0; i < kHalvings; ++i) {
        w /= 2;
        if (w <= tol)
            break;
        if (IsDefined(formula->EvaluateOverInterval(lo, lo + w)))
            lo += w;
        if (IsDefined(formula->EvaluateOverInterval(hi - w, hi)))
            hi -= w;
    }
    // An end counts as an edge if it moved, or if f is defined just outside the column there.
    const bool leftEdge = lo != a || !std::isnan(formula->EvaluateAt(a - tol));
    const bool rightEdge = hi != b || !std::isnan(formula->EvaluateAt(b + tol));
    if (leftEdge && rightEdge) {
        // A single point where the function is undefined.
        if (hi - lo > 4 * tol)
            return false;
        x = (lo + hi) / 2;
        if (std::fabs(x) < tol)
            x = 0;
        y = NAN;
        return true;
    }
    if (!leftEdge && !rightEdge)
        return false;
    // The side that does not count must be undefined a column further on.
    const double probe = leftEdge ? lo + (b - a) : hi - (b - a);
    if (!std::isnan(formula->EvaluateAt(probe)))
        return false;
    x = leftEdge ? lo : hi;
    if (std::fabs(x) < 2 * tol)
        x = 0;
    y = formula->EvaluateAt(x);
    return true;
}

// Bisects [lo, hi], each time keeping the half whose chord lies nearer the point (p, v). It stops
// after kChordHalvings rounds or once the half-width falls below tolerance, returns lo, and fails
// on a non-finite midpoint.
bool AFunctionOf_XorY::ClosestParameterByChords(double p, double v, double lo, double hi, double& t)
{
    const WorldPoint target{p, v};
    const PointEvaluator f = MakePointEvaluator(formula);
    double fl = f.At(lo), fr = f.At(hi);
    for (int32_t i = 0; i < kChordHalvings; ++i) {
        const double m = (lo + hi) / 2;
        const double fm = f.At(m);
        if (!std::isfinite(fm))
            return false;
        const double left = PointSegmentDistanceSquared(target, {lo, fl}, {m, fm});
        const double right = PointSegmentDistanceSquared(target, {m, fm}, {hi, fr});
        if (right > left) {
            hi = m;
            fr = fm;
        } else {
            lo = m;
            fl = fm;
        }
        if ((hi - lo) / 2 < ParameterTolerance(lo, hi))
            break;
    }
    t = lo;
    return true;
}

int32_t AFunctionOf_XorY::MarchBudget(int32_t k, double bound, int32_t direction) const
{
    // Clamping to -1 and Count lets an off-view bound cover every column up to the edge.
    const int32_t last = std::clamp(ColumnOfParameter(bound), -1, columns.Count());
    // Five steps, plus ten for each consecutive EdgeSampled column toward the bound, stopping at
    // the first other state. For example, two such columns give 25 steps.
    int32_t budget = 5;
    for (int32_t j = k + direction; j >= 0 && j < columns.Count() && (j - last) * direction <= 0; j += direction) {
        if (columns.StateOf(j) != EdgeSampled)
            break;
        budget += 10;
    }
    return budget;
}

NearestPointResult AFunctionOf_XorY::NearestPoint(double x, double y, double tolerance, double tLow, double tHigh)
{
    NearestPointResult result;
    if (evaluationMode != RefinedBounds || !HasColumns() || IsHidden())
        return result;
    double p = isYofX ? x : y;
    const double v = isYofX ? y : x;
    // k weights squared value differences so that distance is measured in parameter-axis units,
    // with a pixel counting the same along both axes.
    const double r = mapping->unitsPerPixelY / mapping->unitsPerPixelX;
    double k = r * r;
    if (!isYofX) {
        // For x(y) the parameter is y, so a horizontal tolerance is converted into vertical units.
        tolerance *= r;
        k = 1 / (r * r);
    }
    const bool ranged = std::isfinite(tLow) || std::isfinite(tHigh);
    // With a range given, p first moves to the closest chord point in it.
    if (ranged && !ClosestParameterByChords(p, v, tLow, tHigh, p))
        return result;
    const int32_t column = ColumnOfParameter(p);
    // Only a column sampled at its edges is marched.
    if (column < 0 || column >= columns.Count() || columns.StateOf(column) != EdgeSampled)
        return result;
    const PointEvaluator f = MakePointEvaluator(formula);
    const double fp = f.At(p);
    // Ten steps per column, so each ten budget steps that MarchBudget adds cover one column.
    const double step = UnitsPerColumn() / 10;
    int32_t steps = 0;
    // Out from p while the curve keeps moving away from (p, f(p)), at most
    // to the tolerance.
    auto march = [&](int32_t direction) {
        const double bound = p + direction * tolerance;
        const int32_t budget = MarchBudget(column, bound, direction);
        double s = p, previous = 0;
        for (int32_t i = 0; i < budget; ++i) {
            double next = s + direction * step;
            const bool last = (next - bound) * direction >= 0;
            if (last)
                next = bound;
            const double fv = f.At(next);
            if (!std::isfinite(fv))
                break;
            const double d = (next - p) * (next - p) + k * (fv - fp) * (fv - fp);
            // Stops where the curve turns back toward (p, f(p)).
            if (d < previous)
                break;
            s = next;
            previous = d;
            ++steps;
            if (last)
                break;
        }
        return s;
    };
    const double right = march(1);
    const double left = march(-1);
    result.before = CurvePoint(left);
    result.nearest = CurvePoint(p);
    result.after = CurvePoint(right);
    const auto value = [this](const PlotPoint& q) { return isYofX ? q.y : q.x; };
    // The point is found only when a range was searched, or when the two marches together took
    // more than 44 steps, and all three values are finite.
    if ((ranged || steps > 44) && std::isfinite(value(result.before)) && std::isfinite(value(result.nearest)) &&
        std::isfinite(value(result.after)))
        result.found = 1;
    return result;
}
