// The plot of an explicit function, y = f(x) over the view's pixel columns
// or x = f(y) over its pixel rows. Every column gets one record of how f
// behaves across it, from f at the column edges, the interval of f over the
// column and, in the refined mode, monotonicity probes and subdivision;
// drawing joins each column's span to its neighbours', so a continuous curve
// has no gaps at any slope, a jump becomes a vertical run, a pole a light
// grey bar and an undefined stretch nothing. f is a formula of u, the
// parameter (x for y = f(x), y for x = f(y)).
#pragma once

#include "graphs2d/A2DGraph.h"
#include "graphs2d/ColumnStore.h"
#include "graphs2d/PlotJobs.h"
#include "graphs2d/ViewMapping.h"
#include "numerics/Interval.h"

#include <atomic>
#include <cmath>
#include <cstdint>

class AGraphColor;
class CurveCondition;
struct CompiledFormula;

enum EvaluationMode : int32_t {
    EdgeSamples = 0,
    IntervalBounds = 1,
    RefinedBounds = 2,
};

class AFunctionOf_XorY : public A2DGraph {
public:
    // Takes over f and the colour. parts: the chunks the columns are
    // computed in, 0 for one per processor. Where f has a condition after
    // the comma folded in (undefined where it is not proven), the
    // condition and f without it, also taken over, decide the columns the
    // fold's intervals leave open.
    AFunctionOf_XorY(CompiledFormula* f, bool isYofX, AGraphColor* color, int32_t evaluationMode,
                     const ViewMapping* mapping, int32_t parts = 0, CurveCondition* condition = nullptr,
                     CompiledFormula* unconditioned = nullptr);
    ~AFunctionOf_XorY() override;
    AFunctionOf_XorY(const AFunctionOf_XorY&) = delete;
    AFunctionOf_XorY& operator=(const AFunctionOf_XorY&) = delete;

    int32_t ComputeChunk(int32_t part) override;
    bool IsComplete() override { return jobs.IsComplete(); }
    int32_t GetStatus() override;
    void VariableChanged(uint32_t code) override;
    void SetOption(int32_t code, double value) override;
    void Restart() override { RecomputeAll(); }
    bool HasResolution() override { return false; }
    void Draw() override;
    bool DrawsOnlyMasks() const override;
    bool DrawsOnSurfaces() const override;
    void DrawOn(const MaskSurface& surface, const PlotTiles& tiles) override;
    void PrefetchDrawing(const MaskSurface& surface, int32_t stage) const override;
    uint64_t DrawingStamp() const override;
    void ViewResized() override;
    void ViewScrolled(int32_t dx, int32_t dy) override;
    bool HitTest(double x, double y) override;
    TraceInfo Trace(double x, double y) override;
    // Found only in the refined mode: the other modes' columns say too
    // little about where the curve runs inside a column.
    NearestPointResult NearestPoint(double x, double y, double tolerance, double tLow, double tHigh) override;
    void Stop() override { StopJobs(); }

    // Read by the queries and the tests once the plot is complete (or
    // stopped, for the columns: a formula a part was to prepare may still
    // be uncompiled then).
    const ColumnStore& Columns() const { return columns; }
    int32_t ColumnCount() const { return columns.Count(); }
    // The parameter at the middle of column k, in the view of the last start.
    double ColumnCenter(int32_t k) const { return (EdgeOf(k) + EdgeOf(k + 1)) / 2; }
    int32_t Mode() const { return evaluationMode; }
    bool IsYofX() const { return isYofX; }
    CompiledFormula* Formula() const { return formula; }
    const AGraphColor* Color() const { return color; }
    // How many columns the last start left to compute.
    int32_t PendingAtStart() const { return pendingAtStart; }
    // Evaluations of f and its derivative the columns took since
    // construction, at points and over intervals: the work a test holds
    // down.
    int64_t PointEvaluations() const { return pointEvaluations.load(std::memory_order_relaxed); }
    int64_t IntervalEvaluations() const { return intervalEvaluations.load(std::memory_order_relaxed); }
    // Off, every column asks the probes whether f is monotone, as the
    // proof from the derivative's bounds must agree with them; recomputes.
    void UseMonotoneProof(bool on)
    {
        StopJobs();
        monotoneProof = on;
        RecomputeAll();
    }
    // Off, every column asks its own bound, as one bound over a range of
    // columns must settle them as their own would; recomputes.
    void SettleRangesTogether(bool on)
    {
        StopJobs();
        settleRanges = on;
        RecomputeAll();
    }

private:
    // The working values of one column's classification.
    struct Column {
        double a, b;      // parameter edges
        double lo, hi;    // f at the edges, smaller first
        double ilo, ihi;  // the interval of f over the column
        int32_t pieces;   // the subdivision the refinement starts from
        int32_t index;    // the column's, -1 for a stretch that is none
        // f only leaves the range of doubles at an edge: no pole.
        bool overflows = false;
        // An infinite bound comes from a removable point: drawn from f's
        // values.
        bool removable = false;
        // f at the near and far edges, as they come.
        double fa = NAN, fb = NAN;
        // The derivative's bound over the column, once asked.
        Interval slope{NAN, NAN};
    };

    // Compiles f (and f without its condition) and, with derive, makes and
    // compiles its derivative.
    void PrepareFormulas(bool derive);
    void StartJobs();
    // The first and last of the count columns not computed yet, and how
    // many lie between them.
    void FindPendingColumns(int32_t count);
    void StopJobs();
    void RecomputeAll();
    // The value the columns keep their edges' values as offsets from.
    double EdgeBase() const;
    // The parameter at the near edge of column k; the far edge is k + 1.
    double EdgeOf(int32_t k) const;
    double UnitsPerColumn() const;
    // The column a function of x's drawing by m reads first for the pixels
    // from pixel from on: one a pixel, and the pen's width into them from
    // the left; a column before for the rounding.
    int32_t FirstColumnRead(const ViewMapping& m, int32_t from) const
    {
        return from - m.XToPixelClipped(ColumnCenter(0)) - m.lineWidth - 1;
    }
    // The value axis' clipped pixel of a value, as computed and as drawn;
    // inline, as every column asks for its ends'.
    int32_t ValuePixel(double v) const { return isYofX ? work.YToPixelClipped(v) : work.XToPixelClipped(v); }
    int32_t DrawnPixel(double v) const { return isYofX ? mapping->YToPixelClipped(v) : mapping->XToPixelClipped(v); }
    // f at the edges first .. first + count, through the batch interpreter
    // where the formula allows it.
    void EvaluateEdges(int32_t first, int32_t count, double* out);
    int32_t ComputeColumns(int32_t part);
    // Columns first to last, edges[i] f at the near edge of column first + i;
    // false when a stop was asked for.
    bool EvaluateRange(int32_t first, int32_t last, const double* edges);
    // The same for a range of the columns EvaluateRange was given, in runs
    // that one bound settles where it can. turnsBeside: where f turns just
    // beside the range, TurnBefore its first column, TurnAfter its last.
    enum : int32_t { TurnBefore = 1, TurnAfter = 2 };
    bool EvaluateRuns(int32_t first, int32_t last, const double* edges, int32_t turnsBeside);
    // Columns first to last, when one bound over them lies in one pixel:
    // false, none computed, when it does not.
    // v is f's bound over them.
    bool SettleInOnePixel(int32_t first, int32_t last, const double* edges, Interval v);
    // Columns first to last, when f is proven monotone across them: drawn
    // from their edges; false, none computed, when it is not. slope is the
    // derivative's bound over them, NaN when not yet asked.
    bool SettleMonotoneRange(int32_t first, int32_t last, const double* edges, Interval v, Interval slope);
    void EvaluateColumn(int32_t k, double fa, double fb);
    // The state of a column the condition decides, its span in c (from
    // its edges when *fromEdges is set), from the state found so far.
    int32_t DecideByCondition(Column& c, int32_t state, bool* fromEdges);
    // The column's state, its bounds in c; NotComputed when stopped.
    int32_t ClassifyRefined(Column& c);
    bool TestUndefinedColumn(Column& c);
    void BoundDefinedPart(Column& c);
    // A point of [a, b] where f is defined; NaN when none is found.
    double FindDefinedPoint(double a, double b);
    bool TestUnboundedColumn(Column& c);
    // f is a step function that jumps once inside the column by more than a
    // pixel: c's bounds become how far each piece runs from its edge's value
    // towards the jump, the near piece's in ilo, the far piece's in ihi.
    bool SplitAtJump(Column& c);
    // The span of a column holding a removable point.
    bool SpanAcrossRemovablePoint(Column& c);
    // The span of a column whose bounds stay wide beside a removable point;
    // false when no such point lies near.
    bool SpanNearRemovablePoint(Column& c);
    // The column's span from the smooth curve through f at centre +- reach
    // and +- 2 reach; false when f is not finite there.
    bool SpanBySmoothNeighbours(Column& c, double centre, double reach);
    double SmoothReach(const Column& c) const;
    bool TestNeedsBounds(Column& c);
    // f's bound from its value at the middle and the derivative's bound
    // times the reach from there, where f is continuous and both are
    // finite, lies in the pixels of its edge values.
    bool MeanValueInEdgePixels(Column& c);
    // False when the bounds were still shrinking at the finest cut.
    bool RefineBounds(double a, double b, double& lo, double& hi, int32_t n);
    // f's bounds at the two points lie in the pixels of lo and hi: f takes
    // a value in each, and no bound over the column draws fewer pixels.
    bool PixelsMetByValues(double lo, double hi, double lowAt, double highAt);
    // The column's span from f at its edges and probes; false when f is
    // infinite or nowhere defined there.
    bool SpanOfPointValues(Column& c);
    // f, continuous where defined, has an infinite or undefined bound over
    // [a, b] only at a point around which it stays bounded.
    bool IsRemovablePoint(double a, double b);
    // The same, with the point.
    bool FindRemovablePoint(double a, double b, double& point);
    // f, continuous where defined, is undefined at an edge or the middle of
    // the column and tends to a finite value on both sides of that point.
    bool SettlesAroundUndefinedPoint(const Column& c);
    bool IsProvedMonotone(Column& c);
    bool IsMonotoneOnInterval(double a, double b);
    // The queries the view puts while the user points at the curve.
    int32_t ColumnOfParameter(double t) const;
    int32_t ColumnOfPoint(double x, double y) const;
    double ValueUnitsPerPixel() const;
    bool IsHidden() const;
    // The readout in (parameter, value) terms, stored by the orientation.
    void StoreTrace(TraceInfo& trace, double t, double v) const;
    // A traced point of the curve, with its value's enclosure there.
    void StoreTracePoint(TraceInfo& trace, double t, double v) const;
    void StoreTraceRanges(TraceInfo& trace, double tLow, double tHigh, double vLow, double vHigh) const;
    PlotPoint CurvePoint(double t) const;
    void SnapTraceToFeature(double t, double h, int32_t k, TraceInfo& trace);
    int32_t ClassifyInterval(double a, double b);
    int32_t NeighbourState(int32_t j, double a, double b);
    bool HasSingleSignChange(CompiledFormula* g, double a, double b);
    bool LocateAsymptote(double a, double b, double& x, double& y);
    bool LocateDomainEdge(double a, double b, double& x, double& y);
    bool ClosestParameterByChords(double p, double v, double lo, double hi, double& t);
    int32_t MarchBudget(int32_t k, double bound, int32_t direction) const;
    // The spans column k draws: its own, or across a jump the two pieces,
    // each from its edge's value to how far it runs.
    template <class Draw>
    void ForEachDrawnPiece(int32_t k, const ColumnSample& c, Draw draw) const
    {
        if (c.state != Jumped) {
            draw(c.low, c.high);
            return;
        }
        double near, far;
        columns.EdgeValues(k, near, far);
        draw(std::fmin(near, c.low), std::fmax(near, c.low));
        draw(std::fmin(far, c.high), std::fmax(far, c.high));
    }
    void DrawLines();
    // The status from the columns, once they are complete.
    int32_t FindStatus() const;
    void DrawAntialiased(const MaskSurface* onto, const PlotTiles* tiles);
    // count columns, none computed; for a curve whose part is still to
    // prepare it, the count that part makes. MakeColumns makes them here.
    // False, FailureOutOfMemory posted, when memory is refused.
    bool AllocateColumns(int32_t count);
    bool MakeColumns(int32_t count);
    // The columns may be read off the workers: made, by the plot itself or
    // by its first part.
    bool HasColumns() const { return jobs.IsPrepared() && columns.Exists(); }

    // f and its derivative at a point and over an interval, counted.
    double ValueAt(double u);
    double SlopeAt(double u);
    Interval ValueOver(double a, double b);
    Interval SlopeOver(double a, double b);

    CompiledFormula* formula;
    CompiledFormula* derivative = nullptr;
    // The condition folded into f, and f without it, whose values the
    // columns' edges are; both null for a curve with no condition.
    CurveCondition* condition;
    CompiledFormula* unconditioned;
    // f cannot jump: where it is finite, its derivative's sign rules.
    bool continuousWhereDefined = false;
    bool monotoneProof = true;
    bool settleRanges = true;
    // Pixels the view has scrolled along the values since every column was
    // computed afresh.
    int64_t valueScrolled = 0;
    std::atomic<int64_t> pointEvaluations{0};
    std::atomic<int64_t> intervalEvaluations{0};
    AGraphColor* color;
    int32_t evaluationMode;
    bool isYofX;
    // The columns the first part makes, for a curve left to its parts.
    int32_t columnsToMake = 0;
    int32_t firstPending = 0;
    int32_t lastPending = -1;
    int32_t pendingAtStart = 0;
    // The status of the complete columns, asked at every status refresh of
    // thousands of lines; -1 until asked again after a start or a stop.
    int32_t knownStatus = -1;
    // Which start the columns are from, for DrawingStamp.
    uint64_t startSerial = 0;
    // The formulas Stop and Start reach: f, its derivative, the condition
    // and f without it.
    CompiledFormula* formulaList[4] = {};
    // The view's mapping as the last start found it. The workers read this
    // copy: the interface thread moves the view's own while they run.
    ViewMapping work;
    PlotJobs jobs;
    ColumnStore columns{jobs.lock};
};
