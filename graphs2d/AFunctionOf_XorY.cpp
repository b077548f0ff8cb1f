#include "graphs2d/AFunctionOf_XorY.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/GraphJob.h"
#include "CoreUtilities/MemoryBudget.h"
#include "drawing/CoverageMask.h"
#include "drawing/DrawingPort.h"
#include "drawing/Rasteriser.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/PointEvaluator.h"
#include "formula/IsContinuousWhereDefined.h"
#include "formula/NodePoolSet.h"
#include "formula/SymbolCodes.h"
#include "graphmodel/GraphCodes.h"
#include "graphmodel/AGraphColor.h"
#include "graphs2d/CurveCondition.h"
#include "graphs2d/CurveProbes.h"
#include "graphs2d/PanePixels.h"
#include "graphs2d/ParameterBatch.h"
#include "graphs2d/PlotLayer.h"
#include "graphs2d/PlotTiles.h"
#include "graphs2d/TroublePoint.h"
#include "graphs2d/ViewMapping.h"
#include "numerics/IntervalLibrary.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr RgbColor kPoleGrey = 0xBFBFBF;
// Columns whose edges one batch run evaluates, and whose runs are cut
// together: a view's width, so that no run of a curve's columns is cut
// short at the end of a batch.
constexpr int32_t kBatchColumns = 2048;
constexpr int32_t kMaxUndefinedPieces = 512;
constexpr int32_t kMaxRefinePieces = 2048;
// Pieces a column undefined in part is searched in for a defined point.
constexpr int32_t kMaxDefinedSearch = 256;
constexpr double kInf = std::numeric_limits<double>::infinity();
// The closest two probes lie this share of a column apart.
constexpr double kLeastProbeStep = 0.001;
// How far, relative to a value, the rounding of its evaluation may carry
// it: far more than the few ulps an evaluation is off, so that a value
// change above it is one every probe sees.
constexpr double kRoundingNoise = 0x1p-30;

// Bounds this many times wider than a column's edge values and a pixel are
// looked at for a removable point nearby.
constexpr double kWideBounds = 16;
// Columns that share one bound of the derivative, which settles most of
// them on a smooth curve at a small part of the cost of a bound each.
constexpr int32_t kRunColumns = 16;
// The fewest columns that one bound is asked to settle together.
constexpr int32_t kLeastSettledRange = 2;
// Beside a turn of f, ranges of this many columns or more are cut untried,
// the part nearest the turn this many sixteenths of the range: f' nears 0
// there, and a bound over a range reaches as far past 0 as the range is
// long, while one over a range as far from the turn as it is long most
// often keeps one sign.
constexpr int32_t kUntriedBesideTurn = 6;
constexpr int32_t kNearTurnSixteenths = 6;
// The most pieces a column's mean value bound is taken over.
constexpr int32_t kMeanValuePieces = 4;

// A bound of f' that excludes 0: f' keeps one sign there.
bool SlopeHasOneSign(Interval slope)
{
    return slope.lo <= slope.hi && (slope.lo > 0 || slope.hi < 0);
}

// A bound of f' of one sign whose least change over a column, however
// little of it a probe spans, is clear of the rounding of values up to size.
bool SlopeProvesMonotone(Interval slope, double width, double size)
{
    if (!SlopeHasOneSign(slope))
        return false;
    const double least = std::min(std::fabs(slope.lo), std::fabs(slope.hi));
    const double most = std::max(std::fabs(slope.lo), std::fabs(slope.hi));
    return least > most * kRoundingNoise && least * kLeastProbeStep * width > size * kRoundingNoise;
}

// What a worker keeps while it computes a chunk: the evaluations, added to
// its curve's counts before its part is marked done, the derivative's
// bounds over the run of columns it is in, and the point evaluators of the
// curve's formula and derivative, made when the chunk starts.
struct ChunkScratch {
    int64_t points = 0;
    int64_t intervals = 0;
    int32_t run = -1;
    Interval runSlope{NAN, NAN};
    PointEvaluator value;
    PointEvaluator slope;
};
thread_local ChunkScratch chunkScratch;

// Adds the chunk's evaluations so far to its curve's counts.
void CountChunk(std::atomic<int64_t>& points, std::atomic<int64_t>& intervals)
{
    points.fetch_add(std::exchange(chunkScratch.points, 0), std::memory_order_relaxed);
    intervals.fetch_add(std::exchange(chunkScratch.intervals, 0), std::memory_order_relaxed);
}

// The end of piece i of n equal pieces of [a, b]; the last ends exactly at b.
double PieceEnd(double a, double b, int32_t i, int32_t n)
{
    return i == n ? b : a + (b - a) * i / n;
}

// What the edge values of a range of columns tell before any bound: whether
// they are finite and lie in pixels apart, and the first edge i (0 for
// none) where f turns, rising into it and falling from it or the other way.
struct EdgeOutlook {
    bool spread = false;
    int32_t turn = 0;
};

// The outlook of any range of a block's columns, read from the block's
// edges once: a range's halves are looked at again at every cut.
class EdgeOutlooks {
public:
    // Columns first .. first + count - 1, edges[i] f at the near edge of
    // column first + i; pixel: the value axis' pixel of a value.
    template <typename Pixel>
    void Read(const void* curve, int32_t first, int32_t count, const double* edges, Pixel pixel)
    {
        curve_ = curve;
        first_ = first;
        count_ = count;
        // Prefix counts: of edges not finite, of neighbouring edges in
        // pixels apart; and the next edge where f turns, count for none.
        unfinite_.assign(count + 2, 0);
        apart_.assign(count + 2, 0);
        nextTurn_.assign(count + 2, count);
        int32_t previousPixel = pixel(edges[0]);
        for (int32_t i = 0; i <= count; ++i) {
            const int32_t p = pixel(edges[i]);
            unfinite_[i + 1] = unfinite_[i] + !std::isfinite(edges[i]);
            apart_[i + 1] = apart_[i] + (p != previousPixel);
            previousPixel = p;
        }
        for (int32_t i = count - 1; i >= 1; --i) {
            const double before = edges[i] - edges[i - 1], after = edges[i + 1] - edges[i];
            const bool turns = (before > 0 && after < 0) || (before < 0 && after > 0);
            nextTurn_[i] = turns ? i : nextTurn_[i + 1];
        }
    }
    // Columns first to last of the block.
    EdgeOutlook Of(int32_t first, int32_t last) const
    {
        const int32_t i = first - first_, end = last + 1 - first_;
        if (unfinite_[end + 1] != unfinite_[i])
            return {};
        return {apart_[end + 1] != apart_[i + 1], nextTurn_[i + 1] < end ? nextTurn_[i + 1] - i : 0};
    }
    // Whether f turns between the edges of columns first to last of the
    // curve, where they lie in its block; false where that is not known.
    bool Turns(const void* curve, int32_t first, int32_t last) const
    {
        if (curve != curve_ || first < first_ || last >= first_ + count_)
            return false;
        return nextTurn_[first - first_ + 1] < last + 1 - first_;
    }
    void Forget() { curve_ = nullptr; }

private:
    const void* curve_ = nullptr;
    int32_t first_ = 0, count_ = 0;
    std::vector<int32_t> unfinite_, apart_, nextTurn_;
};

thread_local EdgeOutlooks edgeOutlooks;

bool IsNaNInterval(const Interval& v)
{
    return std::isnan(v.lo) || std::isnan(v.hi);
}

// The boxes of one curve's antialiased drawing, every pixel they cover
// tinted once, by lines: a box covers a run of lines (pixel columns of
// y = f(x), rows of x = f(y)) over a run of pixels along them, and each
// line's runs are joined where its boxes meet. A steep curve's boxes run
// down hundreds of rows over a column or two: drawn by lines they cost
// their pixels, where a mask kept and read them row by row. A line keeps
// its last run in its place and the ones before in a list: the columns
// come in order, and a box mostly meets the one the column before added
// to the same line, the two joined as the box is added.
class BoxUnion {
public:
    // The lines the boxes lie in, [first, end), none added yet.
    void Begin(int32_t first, int32_t end)
    {
        first_ = first;
        lines_.assign(static_cast<size_t>(std::max(end - first, 0)), Run{0, 0, kNoLine});
        earlier_.clear();
        empty_ = true;
    }
    // Lines [first, end), pixels [from, to) along them.
    void Add(int32_t first, int32_t end, int32_t from, int32_t to)
    {
        empty_ = false;
        for (int32_t line = first; line < end; ++line) {
            Run& last = lines_[static_cast<size_t>(line - first_)];
            if (last.next != kNoLine && from <= last.to && to >= last.from) {
                last.from = std::min(last.from, from);
                last.to = std::max(last.to, to);
                continue;
            }
            uint32_t next = kNone;
            if (last.next != kNoLine) {
                earlier_.push_back(last);
                next = static_cast<uint32_t>(earlier_.size() - 1);
            }
            last = {from, to, next};
        }
    }
    void Clear() { lines_.clear(), earlier_.clear(), empty_ = true; }
    bool Empty() const { return empty_; }
    // Tints what was added by tintLine(line, from, to), each line's joined
    // runs in turn, then forgets it.
    template <typename TintLine>
    void Draw(TintLine tintLine)
    {
        for (size_t i = 0; i < lines_.size() && !empty_; ++i) {
            const Run& last = lines_[i];
            if (last.next == kNoLine)
                continue;
            const int32_t line = first_ + static_cast<int32_t>(i);
            if (last.next == kNone) {
                tintLine(line, last.from, last.to);
                continue;
            }
            // The line's few runs sorted by where they start.
            line_.clear();
            for (const Run* run = &last;; run = &earlier_[run->next]) {
                line_.push_back(*run);
                for (size_t q = line_.size() - 1; q > 0 && line_[q].from < line_[q - 1].from; --q)
                    std::swap(line_[q], line_[q - 1]);
                if (run->next == kNone)
                    break;
            }
            for (size_t r = 0; r < line_.size();) {
                const int32_t from = line_[r].from;
                int32_t to = line_[r].to;
                for (++r; r < line_.size() && line_[r].from <= to; ++r)
                    to = std::max(to, line_[r].to);
                tintLine(line, from, to);
            }
        }
        Clear();
    }

private:
    // A line's run without one before it, and a line without runs.
    static constexpr uint32_t kNone = UINT32_MAX, kNoLine = UINT32_MAX - 1;
    struct Run {
        int32_t from, to;
        uint32_t next;  // the run added to the line before it, in earlier_
    };
    int32_t first_ = 0;
    // Each line's last run, in its place: most lines have no other.
    std::vector<Run> lines_;
    // The runs a line's later run that did not meet them put aside.
    std::vector<Run> earlier_;
    std::vector<Run> line_;
    bool empty_ = true;
};

// The pixel each column is drawn at along the parameter axis, as the
// drawing mapping takes the column's centre: the same for every curve of a
// view, so each is found once a worker while the mappings that place and
// draw the columns stay, and not once a curve.
class ColumnPixels {
public:
    // For the columns a curve's work mapping placed, drawn by m; the key is
    // every value the pixels are found from, bit for bit.
    void Use(const ViewMapping& work, const ViewMapping& m, bool isYofX, int32_t count)
    {
        const double key[kKeys] = {isYofX ? 1.0 : 0.0,
                                   static_cast<double>(isYofX ? work.rect.left : work.rect.bottom),
                                   isYofX ? work.originX : work.originY,
                                   isYofX ? work.unitsPerPixelX : work.unitsPerPixelY,
                                   isYofX ? m.scaleX : m.scaleY,
                                   isYofX ? m.originX : m.originY,
                                   isYofX ? m.clipMinX : m.clipMinY,
                                   isYofX ? m.clipMaxX : m.clipMaxY};
        if (std::memcmp(key, key_, sizeof key) == 0 && std::ssize(pixels_) >= count)
            return;
        std::memcpy(key_, key, sizeof key);
        pixels_.assign(static_cast<size_t>(std::max(count, 0)), kUnknown);
    }
    // Column k's pixel, found by pixelOf(k) at its first use.
    template <class PixelOf>
    int32_t At(int32_t k, PixelOf pixelOf)
    {
        int32_t& p = pixels_[static_cast<size_t>(k)];
        if (p == kUnknown)
            p = pixelOf(k);
        return p;
    }
    void Clear() { std::memset(key_, 0, sizeof key_), pixels_.clear(); }

private:
    static constexpr int32_t kUnknown = INT32_MIN;
    static constexpr int kKeys = 8;
    double key_[kKeys] = {};
    std::vector<int32_t> pixels_;
};

// What a worker's drawings keep: the boxes of one curve, and its poles',
// tinted grey over them, the columns' pixels, and the runs of a box union
// to tint. Not inline: taken into a
// drawing's loop, the thread's address of it would be asked of the loader
// at each column.
struct DrawingScratch {
    BoxUnion boxes[2];
    ColumnPixels columns;
    std::vector<LineRun> lines;
};

__attribute__((noinline)) DrawingScratch& Scratch()
{
    thread_local DrawingScratch scratch;
    return scratch;
}

}  // namespace

AFunctionOf_XorY::AFunctionOf_XorY(CompiledFormula* f, bool isYofX, AGraphColor* color, int32_t evaluationMode,
                                   const ViewMapping* mapping, int32_t parts, CurveCondition* condition,
                                   CompiledFormula* unconditioned)
    : A2DGraph(mapping), formula(f), condition(condition && unconditioned ? condition : nullptr),
      unconditioned(condition && unconditioned ? unconditioned : nullptr), color(color),
      evaluationMode(evaluationMode >= EdgeSamples && evaluationMode <= RefinedBounds ? evaluationMode
                                                                                     : RefinedBounds),
      isYofX(isYofX), jobs(this, parts)
{
    // Half of the pair serves nothing.
    if (!this->condition) {
        delete condition;
        delete unconditioned;
    }
    formulaList[0] = formula;
    formulaList[2] = this->condition ? this->condition->Formula() : nullptr;
    formulaList[3] = this->unconditioned;
    jobs.SetFormulas(formulaList, 4);
    // Formulas bound to the document are prepared here, where the document
    // is read; those that ask it nothing are left to the first part, on its
    // worker, with the columns, so that thousands of curves are not prepared
    // one by one on this thread.
    if (formula && !formula->doc && !this->unconditioned)
        jobs.LeavePreparationToParts();
    else
        PrepareFormulas(true);
    const ShortRect& r = mapping->rect;
    AllocateColumns(std::max(0, isYofX ? r.right - r.left : r.bottom - r.top));
    // Nothing runs yet and no picture under way holds a plot not yet made:
    // stopping them would start every picture again for each new curve.
    columns.Reset();
    StartJobs();
}

AFunctionOf_XorY::~AFunctionOf_XorY()
{
    StopJobs();
    delete derivative;
    delete formula;
    delete condition;
    delete unconditioned;
    delete color;
}

bool AFunctionOf_XorY::AllocateColumns(int32_t count)
{
    if (!jobs.IsPrepared()) {
        columnsToMake = count;
        return true;
    }
    return MakeColumns(count);
}

bool AFunctionOf_XorY::MakeColumns(int32_t count)
{
    // Index 0, the left column or the bottom row, keeps its world position.
    if (columns.Allocate(count, true))
        return true;
    PostFailure(FailureOutOfMemory);
    return false;
}

void AFunctionOf_XorY::PrepareFormulas(bool derive)
{
    if (!formula)
        return;
    CompileFormula(formula);
    if (unconditioned)
        CompileFormula(unconditioned);
    continuousWhereDefined = IsContinuousWhereDefined(formula->tree);
    if (derive && formula->IsDifferentiable()) {
        delete derivative;
        derivative = formula->MakeDerivative(CodeU);
        if (derivative) {
            CompileFormula(derivative);
            derivative->ReleaseTree();
        }
    }
    formulaList[1] = derivative;
}

void AFunctionOf_XorY::StartJobs()
{
    if (color)
        color->ResumeFormulas();
    const bool made = jobs.IsPrepared();
    const int32_t count = made ? columns.Count() : columnsToMake;
    knownStatus = -1;
    if (made) {
        FindPendingColumns(count);
    } else {
        // Columns a part is still to make are all pending: no look at each
        // for each of the thousands of curves a long document builds at once.
        firstPending = 0;
        lastPending = std::max(0, count - 1);
        pendingAtStart = count;
    }
    work = *mapping;
    // Every start draws what no earlier one did, for the pane's kept picture.
    static std::atomic<uint64_t> serials{0};
    startSerial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
    if (pendingAtStart == count) {
        columns.SetEdgeBase(EdgeBase());
        valueScrolled = 0;
    }
    jobs.Start();
}

void AFunctionOf_XorY::FindPendingColumns(int32_t count)
{
    const auto pending = [&](int32_t k) { return !columns.Computed(k); };
    firstPending = count;
    lastPending = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (pending(k)) {
            firstPending = k;
            break;
        }
    }
    for (int32_t k = count - 1; k >= 0; --k) {
        if (pending(k)) {
            lastPending = k;
            break;
        }
    }
    pendingAtStart = 0;
    for (int32_t k = firstPending; k <= lastPending && k < count; ++k)
        pendingAtStart += pending(k);
}

void AFunctionOf_XorY::StopJobs()
{
    knownStatus = -1;
    StopPlotLayers();
    if (color)
        color->StopFormulas();
    jobs.Stop();
}

void AFunctionOf_XorY::RecomputeAll()
{
    StopJobs();
    // A store that shared its states makes its own again.
    if (!columns.Reset())
        PostFailure(FailureOutOfMemory);
    StartJobs();
}

double AFunctionOf_XorY::EdgeBase() const
{
    // 0 while the view lies within a few hundred thousand pixels of it, the
    // common case, where a float of f itself is fine enough.
    const ShortRect& r = work.rect;
    const double fromZero = isYofX ? (r.top + r.bottom) / 2 - work.originY : (r.left + r.right) / 2 - work.originX;
    if (!(std::fabs(fromZero) >= 0x1p17))
        return 0;
    return fromZero / (isYofX ? work.scaleY : work.scaleX);
}

double AFunctionOf_XorY::UnitsPerColumn() const
{
    return isYofX ? work.unitsPerPixelX : work.unitsPerPixelY;
}

double AFunctionOf_XorY::EdgeOf(int32_t k) const
{
    // Pixel column left + k, or pixel row bottom - 1 - k; the edge lies half
    // a pixel below the centre in parameter terms.
    if (isYofX)
        return (work.rect.left + k - work.originX - 0.5) * work.unitsPerPixelX;
    return (work.originY - (work.rect.bottom - 1 - k) - 0.5) * work.unitsPerPixelY;
}

void AFunctionOf_XorY::EvaluateEdges(int32_t first, int32_t count, double* out)
{
    thread_local std::vector<double> u;
    u.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        u[i] = EdgeOf(first + i);
    // The condition's doubles decide no edge: where the fold's intervals
    // prove it, or the condition does, f is its value without it.
    EvaluateAtParameters(unconditioned ? unconditioned : formula, u.data(), count, out);
}

// Outside a chunk of this curve the entries serve.
double AFunctionOf_XorY::ValueAt(double u)
{
    ++chunkScratch.points;
    return chunkScratch.value.formula == formula ? chunkScratch.value.At(u) : formula->EvaluateAt(u);
}

double AFunctionOf_XorY::SlopeAt(double u)
{
    ++chunkScratch.points;
    return chunkScratch.slope.formula == derivative ? chunkScratch.slope.At(u) : derivative->EvaluateAt(u);
}

Interval AFunctionOf_XorY::ValueOver(double a, double b)
{
    ++chunkScratch.intervals;
    return formula->EvaluateOverInterval(a, b);
}

Interval AFunctionOf_XorY::SlopeOver(double a, double b)
{
    ++chunkScratch.intervals;
    return derivative->EvaluateOverInterval(a, b);
}

int32_t AFunctionOf_XorY::ComputeChunk(int32_t part)
{
    // On a worker the derivative's trees come from the worker's own pools,
    // made and freed within the preparation; without them the curve goes
    // without the derivative's proofs. The columns' first touch is the
    // worker's too.
    if (!jobs.Prepare([this] {
            {
                const OwnNodePools pools;
                PrepareFormulas(pools.Ready());
            }
            MakeColumns(columnsToMake);
        }))
        return GraphJobStopped;
    if (!columns.Exists())
        return GraphJobNothingToDo;
    chunkScratch = {};
    chunkScratch.value = MakePointEvaluator(formula);
    chunkScratch.slope = MakePointEvaluator(derivative);
    const int32_t result = ComputeColumns(part);
    CountChunk(pointEvaluations, intervalEvaluations);
    // The formulas may be compiled again, or freed, once the chunk is done.
    chunkScratch.value = {};
    chunkScratch.slope = {};
    return result;
}

int32_t AFunctionOf_XorY::ComputeColumns(int32_t part)
{
    if (color)
        color->EvaluateConstantColor();
    const int32_t n = lastPending - firstPending + 1;
    if (n > 0) {
        const int32_t per = n / jobs.Parts() + 1;
        const int32_t start = firstPending + part * per;
        const int32_t end = std::min(columns.Count() - 1, start + per - 1);
        // Kept for the thread: a block the size of a curve's edges, made and
        // given back for each curve, would leave the store's sealed edges
        // among holes the allocator walks at every curve.
        thread_local std::vector<double> edges;
        edges.resize(kBatchColumns + 1);
        for (int32_t block = start; block <= end; block += kBatchColumns) {
            const int32_t last = std::min(end, block + kBatchColumns - 1);
            bool pending = false;
            for (int32_t k = block; k <= last && !pending; ++k)
                pending = !columns.Computed(k);
            if (!pending)
                continue;
            EvaluateEdges(block, last - block + 2, edges.data());
            chunkScratch.points += last - block + 2;
            if (jobs.StopRequested())
                return GraphJobStopped;
            if (!EvaluateRange(block, last, edges.data()))
                return GraphJobStopped;
        }
    }
    // Counted before the part ends: a look at the complete curve sees every
    // evaluation it took.
    CountChunk(pointEvaluations, intervalEvaluations);
    const int32_t done = jobs.FinishPart(part, work.doc);
    // The last part leaves the curve as it stays until a restart.
    // The strips of a pane begin at the view's tiles: the packed edges'
    // runs begin where the strips' readings do.
    if (jobs.IsComplete())
        columns.Seal(isYofX ? FirstColumnRead(work, work.rect.left) : 0);
    return done;
}

bool AFunctionOf_XorY::EvaluateRange(int32_t first, int32_t last, const double* edges)
{
    if (evaluationMode == RefinedBounds && settleRanges)
        edgeOutlooks.Read(this, first, last - first + 1, edges, [this](double v) { return ValuePixel(v); });
    const bool done = EvaluateRuns(first, last, edges, 0);
    edgeOutlooks.Forget();
    return done;
}

bool AFunctionOf_XorY::EvaluateRuns(int32_t first, int32_t last, const double* edges, int32_t turnsBeside)
{
    for (;;) {
        const int32_t count = last - first + 1;
        const bool together = count >= kLeastSettledRange && evaluationMode == RefinedBounds && settleRanges;
        const EdgeOutlook look = together ? edgeOutlooks.Of(first, last) : EdgeOutlook{};
        // Where f turns between the edges, f' changes sign and no bound of it
        // proves f monotone: the columns round the turn are settled alone, the
        // ranges either side apart. Edges in pixels apart leave no bound of f
        // over the range in one pixel either: such a range is cut at its turn
        // without a bound over the whole, two columns are settled alone.
        const bool turns = look.turn > 0;
        if (together && !(turns && look.spread)) {
            // Elsewhere f' is asked first, and f only where f' keeps one sign:
            // the bounds over a range that settles nothing cost one run, not
            // two. Edges in one pixel are asked whether f's bound is too.
            const bool hopeless = turnsBeside != 0 && count >= kUntriedBesideTurn;
            Interval slope{NAN, NAN};
            const bool provable = monotoneProof && continuousWhereDefined && derivative;
            if (look.spread && provable && !hopeless)
                slope = SlopeOver(EdgeOf(first), EdgeOf(last + 1));
            if (!look.spread || SlopeHasOneSign(slope)) {
                const Interval v = ValueOver(EdgeOf(first), EdgeOf(last + 1));
                if (SettleInOnePixel(first, last, edges, v) ||
                    (!turns && SettleMonotoneRange(first, last, edges, v, slope)))
                    return !jobs.StopRequested();
            }
            if (!turns) {
                // Halves, down to a few columns: a curve leaving the view
                // settles its columns beyond the edge in a few bounds. Beside
                // one turn, the part nearest it is the shorter.
                int32_t middle = first + (last - first) / 2;
                if (hopeless && turnsBeside == TurnBefore)
                    middle = first + count * kNearTurnSixteenths / 16 - 1;
                else if (hopeless && turnsBeside == TurnAfter)
                    middle = last - count * kNearTurnSixteenths / 16;
                return EvaluateRuns(first, middle, edges, turnsBeside & TurnBefore) &&
                       EvaluateRuns(middle + 1, last, edges + (middle + 1 - first), turnsBeside & TurnAfter);
            }
        }
        if (turns && count > 2) {
            const int32_t near = first + look.turn - 1;
            if (!EvaluateRuns(first, near - 1, edges, (turnsBeside & TurnBefore) | TurnAfter) ||
                !EvaluateRuns(near, near + 1, edges + (near - first), 0))
                return false;
            // The columns past the turn in this same call: a curve that turns
            // every few columns would nest a call for each turn.
            edges += near + 2 - first;
            first = near + 2;
            turnsBeside = TurnBefore | (turnsBeside & TurnAfter);
            continue;
        }
        for (int32_t k = first; k <= last; ++k) {
            if (!columns.Computed(k))
                EvaluateColumn(k, edges[k - first], edges[k - first + 1]);
            if (jobs.StopRequested())
                return false;
        }
        return true;
    }
}

bool AFunctionOf_XorY::SettleInOnePixel(int32_t first, int32_t last, const double* edges, Interval v)
{
    // One bound over the columns that lies in one pixel, most often one
    // clipped beyond the view, holds each column's bound there too: every
    // column whose edges lie in that pixel is drawn from them, as its own
    // bound would have it.
    if (!std::isfinite(v.lo) || !std::isfinite(v.hi) || !(v.lo <= v.hi))
        return false;
    const int32_t pixel = ValuePixel(v.lo);
    if (ValuePixel(v.hi) != pixel)
        return false;
    // The columns drawn from their edges are published a run at a time.
    int32_t run = first;
    const auto publishRun = [&](int32_t end) {
        columns.PublishEdgeRange(run, end - 1, edges + (run - first), work, isYofX);
        run = end + 1;
    };
    // Whether f at the near edge lies in the pixel, found as the far edge
    // of the column before.
    bool nearIn = !std::isnan(edges[0]) && ValuePixel(edges[0]) == pixel;
    for (int32_t k = first; k <= last; ++k) {
        const double fa = edges[k - first], fb = edges[k - first + 1];
        const bool farIn = !std::isnan(fb) && ValuePixel(fb) == pixel;
        const bool in = nearIn && farIn;
        nearIn = farIn;
        if (columns.Computed(k)) {
            publishRun(k);
        } else if (!in) {
            publishRun(k);
            EvaluateColumn(k, fa, fb);
            if (jobs.StopRequested())
                return true;
        }
    }
    publishRun(last + 1);
    return true;
}

bool AFunctionOf_XorY::SettleMonotoneRange(int32_t first, int32_t last, const double* edges, Interval v,
                                           Interval slope)
{
    // f defined and finite over the columns, continuous there, and its
    // derivative's bound of one sign: f is monotone across each of them,
    // its edge values its whole span, as each column's own proof would
    // find at three bounds or more a column.
    if (!monotoneProof || !continuousWhereDefined || !derivative)
        return false;
    if (!std::isfinite(v.lo) || !std::isfinite(v.hi) || !(v.lo <= v.hi))
        return false;
    for (int32_t i = 0; i <= last - first + 1; ++i) {
        if (!std::isfinite(edges[i]))
            return false;
    }
    const double size = std::max(std::fabs(v.lo), std::fabs(v.hi));
    if (std::isnan(slope.lo))
        slope = SlopeOver(EdgeOf(first), EdgeOf(last + 1));
    if (!SlopeProvesMonotone(slope, UnitsPerColumn(), size))
        return false;
    int32_t run = first;
    for (int32_t k = first; k <= last + 1; ++k) {
        if (k > last || columns.Computed(k)) {
            columns.PublishEdgeRange(run, k - 1, edges + (run - first), work, isYofX);
            run = k + 1;
        }
    }
    return true;
}

void AFunctionOf_XorY::EvaluateColumn(int32_t k, double fa, double fb)
{
    Column c{EdgeOf(k), EdgeOf(k + 1), fa, fb, NAN, NAN, 2, k};
    c.fa = fa;
    c.fb = fb;
    // Swapped only when in order the wrong way, so that NaN stays put.
    if (fa > fb)
        std::swap(c.lo, c.hi);
    if (evaluationMode != EdgeSamples) {
        Interval v = ValueOver(c.a, c.b);
        c.ilo = v.lo;
        c.ihi = v.hi;
    }
    if (jobs.StopRequested())
        return;
    int32_t state;
    bool fromEdges = false;
    if (evaluationMode == EdgeSamples) {
        state = std::isnan(c.lo) || std::isnan(c.hi) ? Undefined : EdgeSampled;
        fromEdges = true;
    } else if (evaluationMode == IntervalBounds) {
        state = IntervalBounded;
        if (std::isnan(c.ilo) || std::isnan(c.ihi))
            state = Undefined;
        else if (c.ilo == -kInf && c.ihi == kInf)
            state = Unbounded;
    } else {
        state = ClassifyRefined(c);
        if (state == NotComputed)
            return;
        fromEdges = state == EdgeSampled;
    }
    // The point mode's edges are f without its condition: each column asks
    // the condition; the other modes' intervals prove it but where they
    // leave a column undefined.
    if (condition && (state == Undefined || evaluationMode == EdgeSamples)) {
        state = DecideByCondition(c, state, &fromEdges);
        if (jobs.StopRequested())
            return;
    }
    const Interval bounds{c.ilo, c.ihi};
    if (!columns.Publish(k, state, fa, fb, fromEdges ? nullptr : &bounds, work, isYofX))
        PostFailure(FailureOutOfMemory);
}

int32_t AFunctionOf_XorY::DecideByCondition(Column& c, int32_t state, bool* fromEdges)
{
    // f without the condition over the parts where it is proven: its hull
    // is the column's span, so a column with true points is drawn where
    // they are and a curve stops at its bound.
    Interval span{kInf, -kInf};
    bool whole = false;
    const auto take = [&](double v) {
        if (std::isfinite(v)) {
            span.lo = std::min(span.lo, v);
            span.hi = std::max(span.hi, v);
        }
    };
    const int32_t open = condition->Parts(c.a, c.b, jobs, [&](double p, double q) {
        if (p == c.a && q == c.b) {
            whole = true;
            return;
        }
        if (p < q && evaluationMode != EdgeSamples) {
            ++chunkScratch.intervals;
            const Interval v = unconditioned->EvaluateOverInterval(p, q);
            if (std::isfinite(v.lo) && std::isfinite(v.hi)) {
                take(v.lo);
                take(v.hi);
                return;
            }
        }
        take(unconditioned->EvaluateAt(p));
        take(unconditioned->EvaluateAt(q));
    });
    if (jobs.StopRequested())
        return state;
    // Proven over the whole column, the condition leaves f as it is there.
    if (whole)
        return state;
    if (span.lo <= span.hi) {
        c.ilo = span.lo;
        c.ihi = span.hi;
        *fromEdges = false;
        return IntervalBounded;
    }
    // Left open where f itself is defined and the fold proved no part of
    // the column: nothing of it is drawn, and the line says why.
    const double middle = c.a + (c.b - c.a) / 2;
    if (open > 0 && (evaluationMode == EdgeSamples || IsNaNInterval({c.ilo, c.ihi})) &&
        !(std::isnan(c.lo) && std::isnan(c.hi) && std::isnan(unconditioned->EvaluateAt(middle)))) {
        c.ilo = c.ihi = NAN;
        *fromEdges = false;
        return Undecided;
    }
    // Where the condition fails, the point mode draws nothing of the
    // column; the others keep what the fold's intervals proved of it.
    if (evaluationMode == EdgeSamples) {
        c.ilo = c.ihi = NAN;
        *fromEdges = false;
        return Undefined;
    }
    return state;
}

int32_t AFunctionOf_XorY::ClassifyRefined(Column& c)
{
    int32_t state;
    if (TestUndefinedColumn(c))
        state = Undefined;
    else if (!continuousWhereDefined && SplitAtJump(c))
        state = Jumped;
    else if (TestUnboundedColumn(c))
        state = Unbounded;
    else if (c.overflows || c.removable)
        state = IntervalBounded;
    else
        state = TestNeedsBounds(c) ? IntervalBounded : EdgeSampled;
    return jobs.StopRequested() ? NotComputed : state;
}

bool AFunctionOf_XorY::TestUndefinedColumn(Column& c)
{
    if (!std::isnan(c.ilo) && !std::isnan(c.ihi))
        return false;
    if (!std::isnan(c.lo) && !std::isnan(c.hi) && !std::isnan(ValueAt((c.a + c.b) / 2))) {
        // Defined at both edges and the middle: the interval arithmetic may
        // only have rounded past the edge of the domain. Split until every
        // piece is defined.
        for (int32_t m = 2; m <= kMaxUndefinedPieces; m *= 2) {
            c.ilo = kInf;
            c.ihi = -kInf;
            bool defined = true;
            for (int32_t i = 0; i < m && defined; ++i) {
                Interval v = ValueOver(PieceEnd(c.a, c.b, i, m), PieceEnd(c.a, c.b, i + 1, m));
                defined = !IsNaNInterval(v);
                if (defined) {
                    c.ilo = std::min(c.ilo, v.lo);
                    c.ihi = std::max(c.ihi, v.hi);
                }
            }
            if (jobs.StopRequested())
                return false;
            if (defined) {
                c.pieces = 2 * m;
                return false;
            }
        }
    }
    BoundDefinedPart(c);
    // Undefined at a point that f's values pass smoothly: a 0/0 whose
    // terms the interval arithmetic cannot cancel. Its values draw it.
    if (std::isnan(c.ilo) && (!std::isnan(c.lo) || !std::isnan(c.hi)) &&
        (SettlesAroundUndefinedPoint(c) || IsRemovablePoint(c.a, c.b)))
        SpanAcrossRemovablePoint(c);
    return true;
}

bool AFunctionOf_XorY::SettlesAroundUndefinedPoint(const Column& c)
{
    if (!continuousWhereDefined)
        return false;
    // f at points closing in on p from one side, each 64 times closer: by
    // the last step a limit has settled, where near a pole or a logarithm
    // the values go on changing as much or more.
    auto settles = [&](double p, double side) {
        double previous = NAN, change = kInf;
        for (int32_t k = 6; k <= 30; k += 6) {
            const double v = ValueAt(p + std::ldexp(side, -k));
            if (!std::isfinite(v))
                return false;
            if (!std::isnan(previous)) {
                const double d = std::fabs(v - previous);
                if (k == 30 && !(d <= change / 4))
                    return false;
                change = d;
            }
            previous = v;
        }
        return true;
    };
    const double w = c.b - c.a;
    for (double p : {c.a, (c.a + c.b) / 2, c.b}) {
        if (std::isnan(ValueAt(p)))
            return settles(p, w) && settles(p, -w);
    }
    return false;
}

// A column undefined in part is drawn over the part where f is defined, so
// that a curve reaches the end of its domain, down a vertical tangent
// there, and a curve zoomed out into one column is drawn. Where the domain
// edge cuts the operand of a root, logarithm or inverse function, interval
// evaluation gives the image of the defined part; the part counts once a
// point of it is found.
void AFunctionOf_XorY::BoundDefinedPart(Column& c)
{
    PartialDomainScope domains;
    const Interval whole = ValueOver(c.a, c.b);
    c.ilo = c.ihi = NAN;
    if (IsNaNInterval(whole) || std::isnan(FindDefinedPoint(c.a, c.b)))
        return;
    double lo = whole.lo, hi = whole.hi;
    const bool finite = std::isfinite(lo) && std::isfinite(hi) && lo <= hi;
    if (!finite && IsRemovablePoint(c.a, c.b)) {
        SpanOfPointValues(c);
        return;
    }
    RefineBounds(c.a, c.b, lo, hi, 2);
    if (!jobs.StopRequested()) {
        c.ilo = lo;
        c.ihi = hi;
    }
}

double AFunctionOf_XorY::FindDefinedPoint(double a, double b)
{
    for (double t : {a, b, (a + b) / 2}) {
        if (!std::isnan(ValueAt(t)))
            return t;
    }
    // Depth first through the halves that the interval arithmetic finds
    // defined in part, the lower half first; each piece is asked at its
    // middle.
    struct Piece {
        double a, b;
    };
    constexpr int32_t kMaxPieces = 128;
    Piece stack[kMaxPieces];
    int32_t count = 0;
    stack[count++] = {a, b};
    for (int32_t budget = kMaxDefinedSearch; budget > 0 && count > 0 && !jobs.StopRequested(); --budget) {
        const Piece p = stack[--count];
        const double m = (p.a + p.b) / 2;
        if (m <= p.a || m >= p.b)
            continue;
        if (!std::isnan(ValueAt(m)))
            return m;
        for (const Piece half : {Piece{m, p.b}, Piece{p.a, m}}) {
            if (count < kMaxPieces && !IsNaNInterval(ValueOver(half.a, half.b)))
                stack[count++] = half;
        }
    }
    return NAN;
}

bool AFunctionOf_XorY::TestUnboundedColumn(Column& c)
{
    if (c.ilo != -kInf && c.ihi != kInf)
        return false;
    if (std::isinf(c.lo) || std::isinf(c.hi)) {
        // f infinite at an edge and still a quarter column inside has left
        // the range of doubles there: no pole, the curve leaves the view.
        const double quarter = (c.b - c.a) / 4;
        c.overflows = (std::isinf(ValueAt(c.a)) && std::isinf(ValueAt(c.a + quarter))) ||
                      (std::isinf(ValueAt(c.b)) && std::isinf(ValueAt(c.b - quarter)));
        return !c.overflows;
    }
    // A monotone column with an infinite bound is drawn from its edges.
    if (IsMonotoneOnInterval(c.a, c.b))
        return false;
    c.removable = IsRemovablePoint(c.a, c.b) && SpanAcrossRemovablePoint(c);
    return !c.removable;
}

bool AFunctionOf_XorY::SplitAtJump(Column& c)
{
    if (!std::isfinite(c.ilo) || !std::isfinite(c.ihi) || !(c.ilo < c.ihi))
        return false;
    auto noted = [&](double a, double b) {
        PartialDomainScope notes;
        const Interval v = ValueOver(a, b);
        return NotedBounds{v, (PartialDomainScope::TakeNotes() & NoteJumped) != 0};
    };
    Interval left, right;
    if (!LocateJump(noted, c.a, c.b, [this] { return jobs.StopRequested(); }, left, right))
        return false;
    // The pieces' bounds, the lower first; they must leave a gap wider
    // than a pixel between them.
    const bool up = left.hi < right.lo;
    const Interval lower = up ? left : right, upper = up ? right : left;
    if (ValuePixel(lower.hi) == ValuePixel(upper.lo))
        return false;
    // A piece need not run towards the gap: a sawtooth's rises away from
    // its edge's value to the top of the jump. Each keeps the end of its
    // bounds farther from its edge's value.
    auto reach = [](const Interval& piece, double edge) {
        return std::fabs(piece.hi - edge) >= std::fabs(piece.lo - edge) ? piece.hi : piece.lo;
    };
    c.ilo = reach(left, c.fa);
    c.ihi = reach(right, c.fb);
    return true;
}

bool AFunctionOf_XorY::TestNeedsBounds(Column& c)
{
    if (ValuePixel(c.lo) == ValuePixel(c.ilo) && ValuePixel(c.ihi) == ValuePixel(c.hi))
        return false;
    if (c.ilo == -kInf || c.ihi == kInf)
        return false;
    // Proven monotone, f's edge values are its span, however little
    // halving the column tightens its bound.
    if (IsProvedMonotone(c))
        return false;
    // Around an extremum f's own bound spans many pixels where f moves by a
    // small part of one: the mean value bound settles most such columns.
    if (MeanValueInEdgePixels(c))
        return false;
    if (c.pieces == 2) {
        const double m = (c.a + c.b) / 2;
        Interval left = ValueOver(c.a, m);
        Interval right = ValueOver(m, c.b);
        // Halving does not tighten the bound: it is the function's own.
        if ((std::max(left.hi, right.hi) - std::min(left.lo, right.lo)) / (c.ihi - c.ilo) > 0.999)
            return true;
    }
    // Bounds far wider than the edge values beside a removable point come
    // from its cancelling terms, which may carry the edge values a long way
    // off too where the point lies close to an edge.
    const double valueUnits = isYofX ? work.unitsPerPixelY : work.unitsPerPixelX;
    if (continuousWhereDefined && c.ihi - c.ilo > kWideBounds * (c.hi - c.lo + valueUnits) && SpanNearRemovablePoint(c))
        return true;
    if (IsMonotoneOnInterval(c.a, c.b))
        return false;
    // Bounds still shrinking at the finest cut are wide from the
    // dependency of f's terms, not from f: where f is continuous its values
    // draw the column.
    if (!RefineBounds(c.a, c.b, c.ilo, c.ihi, c.pieces) && continuousWhereDefined && !SpanNearRemovablePoint(c))
        SpanOfPointValues(c);
    return true;
}

bool AFunctionOf_XorY::MeanValueInEdgePixels(Column& c)
{
    if (!monotoneProof || !continuousWhereDefined || !derivative || !std::isfinite(c.ilo) || !std::isfinite(c.ihi) ||
        c.ilo > c.ihi)
        return false;
    if (std::isnan(c.slope.lo))
        c.slope = SlopeOver(c.a, c.b);
    // f(t) = f(m) + f'(s) (t - m) for some s between m and t, over each of
    // n pieces: the bound's excess over f shrinks as the square of a
    // piece's width where f' is near 0.
    const auto bound = [&](double a, double b, Interval slope) {
        const double m = a + (b - a) / 2;
        if (!std::isfinite(slope.lo) || !std::isfinite(slope.hi) || slope.lo > slope.hi)
            return Interval{NAN, NAN};
        return IntervalAdd(ValueOver(m, m), IntervalMultiply(slope, IntervalSubtract({a, b}, {m, m})));
    };
    for (int32_t n = 1; n <= kMeanValuePieces; n *= 2) {
        double lo = c.ilo, hi = c.ihi, pieceLo = kInf, pieceHi = -kInf;
        for (int32_t i = 0; i < n; ++i) {
            const double a = PieceEnd(c.a, c.b, i, n), b = PieceEnd(c.a, c.b, i + 1, n);
            const Interval v = bound(a, b, n == 1 ? c.slope : SlopeOver(a, b));
            if (!(v.lo <= v.hi))
                return false;
            pieceLo = std::min(pieceLo, v.lo);
            pieceHi = std::max(pieceHi, v.hi);
        }
        lo = std::max(lo, pieceLo);
        hi = std::min(hi, pieceHi);
        if (ValuePixel(c.lo) == ValuePixel(lo) && ValuePixel(c.hi) == ValuePixel(hi))
            return true;
    }
    return false;
}

bool AFunctionOf_XorY::RefineBounds(double a, double b, double& lo, double& hi, int32_t n)
{
    if (n > kMaxRefinePieces)
        return true;
    // The tightest pixel ends seen: pixels grow downwards and values upwards
    // in a column, the other way round in a row.
    const int32_t sign = isYofX ? -1 : 1;
    int32_t bestLo = -sign * 32768 + (isYofX ? -1 : 0);
    int32_t bestHi = sign * 32768 + (isYofX ? 0 : -1);
    double previousWidth = kInf;
    // The middles of the pieces whose bounds reached lo and hi; none yet
    // for the bounds the caller gave.
    double lowAt = NAN, highAt = NAN;
    for (;;) {
        const int32_t pl = ValuePixel(lo), ph = ValuePixel(hi);
        bool improved = false;
        if (sign * pl > sign * bestLo) {
            bestLo = pl;
            improved = true;
        }
        if (sign * ph < sign * bestHi) {
            bestHi = ph;
            improved = true;
        }
        if (!improved) {
            const bool coversPixels = sign * ph > sign * pl;
            if (!((hi - lo) / previousWidth < 0.7 && coversPixels))
                return true;
            // Bounds that shrink without drawing fewer pixels, as about a
            // turn of f across a pixel's edge, are settled where f is found
            // in both end pixels: a finer cut cannot leave either out.
            if (PixelsMetByValues(lo, hi, lowAt, highAt))
                return true;
        }
        previousWidth = hi - lo;
        double newLo = kInf, newHi = -kInf;
        for (int32_t i = 0; i < n; ++i) {
            const double from = PieceEnd(a, b, i, n), to = PieceEnd(a, b, i + 1, n);
            Interval v = ValueOver(from, to);
            if (v.lo < newLo) {
                newLo = v.lo;
                lowAt = from + (to - from) / 2;
            }
            if (v.hi > newHi) {
                newHi = v.hi;
                highAt = from + (to - from) / 2;
            }
        }
        if (jobs.StopRequested() || newLo > newHi)
            return true;
        lo = newLo;
        hi = newHi;
        n *= 2;
        if (n > kMaxRefinePieces)
            return false;
    }
}

bool AFunctionOf_XorY::PixelsMetByValues(double lo, double hi, double lowAt, double highAt)
{
    const auto metAt = [&](double t, double end) {
        if (std::isnan(t))
            return false;
        const Interval v = ValueOver(t, t);
        const int32_t pixel = ValuePixel(end);
        return v.lo <= v.hi && ValuePixel(v.lo) == pixel && ValuePixel(v.hi) == pixel;
    };
    return metAt(lowAt, lo) && metAt(highAt, hi);
}

bool AFunctionOf_XorY::SpanOfPointValues(Column& c)
{
    double lo = kInf, hi = -kInf;
    auto take = [&](double t) {
        const double v = ValueAt(t);
        if (!std::isnan(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    take(c.a);
    for (double q : kValueProbes)
        take(c.a + q * (c.b - c.a));
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return false;
    c.ilo = lo;
    c.ihi = hi;
    return true;
}

bool AFunctionOf_XorY::SpanAcrossRemovablePoint(Column& c)
{
    return SpanBySmoothNeighbours(c, 0.5 * (c.a + c.b), SmoothReach(c)) || SpanOfPointValues(c);
}

bool AFunctionOf_XorY::SpanNearRemovablePoint(Column& c)
{
    // Bounds that stay wide at the finest cut beside a removable point come
    // from the cancelling terms, and so do the scattered values there. The
    // curve is then taken from points as far out from the point itself, so
    // that none of them lies where the rounding weighs.
    const double reach = SmoothReach(c);
    const double mid = 0.5 * (c.a + c.b);
    double point;
    return FindRemovablePoint(mid - reach, mid + reach, point) && SpanBySmoothNeighbours(c, point, reach);
}

double AFunctionOf_XorY::SmoothReach(const Column& c) const
{
    // A few columns out; deep in, further: there the rounding still weighs
    // a share of a pixel a few columns out, and the bend over the longer
    // reach is still far below one.
    return TroubleReach(c.a, c.b);
}

bool AFunctionOf_XorY::SpanBySmoothNeighbours(Column& c, double centre, double reach)
{
    // Values close to a removable point are its terms' rounding divided by
    // a vanishing difference: zoomed in, they scatter over pixels, even at
    // the column's edges. A function continuous around the point is smooth
    // across a few columns: the column is decided by the cubic through f
    // at two points either side, out where the rounding weighs little. The
    // cubic follows the curve's bend, which a line through the neighbours
    // misses by a good part of a pixel on a curved graph.
    if (!continuousWhereDefined)
        return false;
    double f[4];
    static constexpr double kNodes[4] = {-2, -1, 1, 2};
    for (int32_t i = 0; i < 4; ++i) {
        f[i] = ValueAt(centre + kNodes[i] * reach);
        if (!std::isfinite(f[i]))
            return false;
    }
    // The cubic at s reaches from the centre.
    auto cubic = [&](double s) { return LagrangeCubic(kNodes, f, s); };
    double lo = kInf, hi = -kInf;
    constexpr int32_t kSteps = 16;
    for (int32_t i = 0; i <= kSteps; ++i) {
        const double v = cubic((PieceEnd(c.a, c.b, i, kSteps) - centre) / reach);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return false;
    c.ilo = lo;
    c.ihi = hi;
    return true;
}

bool AFunctionOf_XorY::IsRemovablePoint(double a, double b)
{
    double point;
    return FindRemovablePoint(a, b, point);
}

bool AFunctionOf_XorY::FindRemovablePoint(double a, double b, double& point)
{
    return continuousWhereDefined &&
           ClassifyTrouble([this](double lo, double hi) { return ValueOver(lo, hi); }, a, b,
                           [this] { return jobs.StopRequested(); }, point) == TroubleKind::Removable;
}

// Where f cannot jump and bounds of its derivative over the column keep
// one sign, f is strictly monotone there. The probes then find the same,
// unless the change of f between the two closest probes drowns in the
// rounding of f or the derivative's least value in the rounding of the
// derivative: only a proof with a margin over both stands in for them. The
// bounds over the column's run of columns hold over the column too; when
// they are too wide, the column's own are tried.
bool AFunctionOf_XorY::IsProvedMonotone(Column& c)
{
    if (!monotoneProof || !continuousWhereDefined || !derivative)
        return false;
    const double ends[] = {c.lo, c.hi, c.ilo, c.ihi};
    double size = 0;
    for (double v : ends) {
        if (!std::isfinite(v))
            return false;
        size = std::max(size, std::fabs(v));
    }
    // An exterior interval: f may be infinite inside.
    if (c.ilo > c.ihi)
        return false;
    const auto proves = [&](Interval slope) { return SlopeProvesMonotone(slope, c.b - c.a, size); };
    const int32_t run = c.index / kRunColumns;
    if (c.index >= 0 && chunkScratch.run != run) {
        chunkScratch.run = run;
        const int32_t first = run * kRunColumns, end = std::min(ColumnCount(), first + kRunColumns);
        // Where the run's edges turn, f' changes sign: no bound of it
        // proves f monotone there.
        chunkScratch.runSlope = edgeOutlooks.Turns(this, first, end - 1) ? Interval{NAN, NAN}
                                                                         : SlopeOver(EdgeOf(first), EdgeOf(end));
    }
    if (c.index >= 0 && proves(chunkScratch.runSlope))
        return true;
    c.slope = SlopeOver(c.a, c.b);
    return proves(c.slope);
}

bool AFunctionOf_XorY::IsMonotoneOnInterval(double a, double b)
{
    const double w = b - a;
    double da = NAN, db = NAN;
    if (derivative) {
        da = SlopeAt(a);
        const int32_t s = da >= 0 ? 1 : -1;
        for (double p : kDerivativeProbes) {
            const double v = SlopeAt(a + p * w);
            if (p == 1.0)
                db = v;
            if (v == 0)
                continue;
            if ((v > 0 ? 1 : -1) != s)
                return false;
        }
    }
    const double fa = ValueAt(a), fb = ValueAt(b);
    if (derivative) {
        for (double d : {da, db}) {
            if ((d < 0 && fa < fb) || (d > 0 && fa > fb))
                return false;
        }
    }
    // Equal values, infinities where f has overflowed too, make no step.
    auto step = [](double to, double from) { return to == from ? 0 : to - from; };
    double previous = ValueAt(a + kValueProbes[0] * w);
    const double d = step(previous, fa);
    if (std::isnan(d))
        return false;
    const int32_t direction = d < 0 ? -1 : 1;
    for (size_t i = 1; i < std::size(kValueProbes); ++i) {
        const double v = ValueAt(a + kValueProbes[i] * w);
        const double change = step(v, previous);
        if (std::isnan(change))
            return false;
        if (change != 0) {
            if ((change < 0 ? -1 : 1) != direction)
                return false;
            previous = v;
        }
    }
    return true;
}

int32_t AFunctionOf_XorY::GetStatus()
{
    if (!IsComplete())
        return MessageNone;
    if (knownStatus < 0)
        knownStatus = FindStatus();
    return knownStatus;
}

int32_t AFunctionOf_XorY::FindStatus() const
{
    const ShortRect& r = mapping->rect;
    double vlo, vhi;
    if (isYofX) {
        vhi = -(r.top - mapping->originY - 0.5) * mapping->unitsPerPixelY;
        vlo = -(r.bottom - mapping->originY - 0.5) * mapping->unitsPerPixelY;
    } else {
        vlo = (r.left - mapping->originX - 0.5) * mapping->unitsPerPixelX;
        vhi = (r.right - mapping->originX - 0.5) * mapping->unitsPerPixelX;
    }
    // A column whose every value is infinite (y = 1/0) holds no curve to be
    // found elsewhere: it is infinite there, not out of view.
    const auto infinite = [](const ColumnSample& c) {
        return std::isinf(c.low) && std::isinf(c.high) && c.low == c.high;
    };
    // An undefined column holds a span only over a defined part.
    const auto shown = [&](const ColumnSample& c) {
        return c.state != Unbounded && !infinite(c) && !std::isnan(c.low) && !std::isnan(c.high);
    };
    // A column in view is looked for first past the columns whose edges
    // both lie beyond one end of it, a comparison each: most of a curve that
    // leaves the view steeply lies there. An exterior interval leaves its
    // ends the wrong way round.
    bool anyInView = false;
    columns.ForEachSpanReaching(0, columns.Count(), vlo, vhi, [&](int32_t, const ColumnSample& c) {
        anyInView = shown(c) && vhi > std::min(c.low, c.high) && vlo < std::max(c.low, c.high);
        return !anyInView;
    });
    // Columns the condition left open are not drawn, and the line says so.
    bool anyUndecided = false;
    if (condition) {
        columns.ForEachSpan([&](int32_t, const ColumnSample& c) {
            anyUndecided = c.state == Undecided;
            return !anyUndecided;
        });
    }
    if (anyInView)
        return OpenConditionStatus(MessageNone, true, anyUndecided);
    bool anyUnbounded = false, anyShown = false;
    columns.ForEachSpan([&](int32_t, const ColumnSample& c) {
        anyUnbounded |= c.state == Unbounded || infinite(c);
        anyShown = shown(c);
        return !anyShown;
    });
    const int32_t status =
        anyShown ? MessageCurveOutsideRegion : anyUnbounded ? MessageInfiniteInDomain : MessageUndefinedInDomain;
    return OpenConditionStatus(status, anyShown, anyUndecided);
}

void AFunctionOf_XorY::VariableChanged(uint32_t code)
{
    const bool columns = formula && formula->DependsOn(code);
    if (!columns && !(color && color->DependsOn(code)))
        return;
    // Running parts read the constants: they go stale only once no part runs.
    StopJobs();
    InvalidateConstants(color, formula, derivative, unconditioned, condition ? condition->Formula() : nullptr);
    if (columns) {
        if (condition)
            condition->Refresh();
        RecomputeAll();
    }
    else
        StartJobs();  // every column stays; the jobs finish at once and ask for a redraw
}

void AFunctionOf_XorY::SetOption(int32_t code, double value)
{
    if (code == OptionPlottingMode) {
        // Running parts read the mode: it changes once none runs.
        StopJobs();
        for (int32_t mode : {EdgeSamples, IntervalBounds, RefinedBounds}) {
            if (value == mode)
                evaluationMode = mode;
        }
        RecomputeAll();
    } else if (code == OptionColor && color) {
        color->SetColorCode(value);
    }
}

void AFunctionOf_XorY::Draw()
{
    if (!color || color->IsHidden() || !HasColumns() || !LockPortSurface())
        return;
    if (mapping->lineWidth >= 2)
        DrawAntialiased(nullptr, nullptr);
    else
        DrawLines();
    UnlockPortSurface();
}

bool AFunctionOf_XorY::DrawsOnSurfaces() const
{
    return DrawsOnlyMasks();
}

void AFunctionOf_XorY::DrawOn(const MaskSurface& surface, const PlotTiles& tiles)
{
    if (color && !color->IsHidden() && HasColumns() && DrawsOnSurfaces())
        DrawAntialiased(&surface, &tiles);
}

void AFunctionOf_XorY::PrefetchDrawing(const MaskSurface& surface, int32_t stage) const
{
    // The whole record: the drawing reads its fields from one end to the
    // other (the stamp, the colour, the mapping of the columns, the store).
    if (stage == 0) {
        for (size_t at = 0; at < sizeof *this; at += 64)
            __builtin_prefetch(reinterpret_cast<const char*>(this) + at);
        return;
    }
    if (stage == 1 && color)
        __builtin_prefetch(color);
    // The first column a strip of a function of x reads, as the drawing
    // finds it: only once the curve is prepared, as the drawing reads it,
    // since the worker preparing it makes its columns meanwhile.
    if (isYofX && HasColumns() && columns.Count() > 0)
        columns.Prefetch(FirstColumnRead(*mapping, std::max<int32_t>(surface.bounds.left, mapping->rect.left)), stage);
}

uint64_t AFunctionOf_XorY::DrawingStamp() const
{
    if (!color || !jobs.IsComplete())
        return 0;
    const uint64_t rgb = color->rgb.load(std::memory_order_relaxed) & 0xFFFFFF;
    return startSerial << 25 | (color->IsHidden() ? uint64_t{1} << 24 : 0) | rgb;
}

bool AFunctionOf_XorY::DrawsOnlyMasks() const
{
    // Thin lines at screen resolution are drawn as lines.
    return mapping->lineWidth >= 2;
}

void AFunctionOf_XorY::DrawLines()
{
    const RgbColor rgb = color->rgb.load(std::memory_order_relaxed);
    // Each column inks its own pixel line, so the order does not matter.
    columns.ForEachSpan([&](int32_t k, const ColumnSample& c) {
        if (c.state == NotComputed || std::isnan(c.low) || std::isnan(c.high))
            return true;
        const RgbColor ink = c.state == Unbounded ? kPoleGrey : rgb;
        ForEachDrawnPiece(k, c, [&](double low, double high) {
            const int16_t lowPixel = static_cast<int16_t>(DrawnPixel(low));
            const int16_t highPixel = static_cast<int16_t>(DrawnPixel(high));
            if (isYofX) {
                const int16_t h = SaturateToShort(mapping->XToPixel(ColumnCenter(k)));
                DrawTintedVerticalLine(mapping->rect, {lowPixel, h}, {highPixel, h}, ink, 1);
            } else {
                const int16_t v = SaturateToShort(mapping->YToPixel(ColumnCenter(k)));
                DrawTintedHorizontalLine(mapping->rect, {v, lowPixel}, {v, highPixel}, ink, 1);
            }
        });
        return true;
    });
}

// Every call the walk of the columns makes is taken inline: a curve's
// column, one edge to read and a box of a few pixels to add, costs less
// than the calls between the lambdas that share its steps.
__attribute__((flatten)) void AFunctionOf_XorY::DrawAntialiased(const MaskSurface* onto, const PlotTiles* tiles)
{
    const ShortRect& r = mapping->rect;
    if (r.bottom <= r.top || r.right <= r.left)
        return;
    // A surface of the workers' and the port alike take the boxes by lines.
    DrawingScratch& scratch = Scratch();
    BoxUnion* const boxes = scratch.boxes;
    const auto box = [&](BoxUnion& into, int32_t top, int32_t left, int32_t bottom, int32_t right) {
        if (isYofX)
            into.Add(left, right, top, bottom);
        else
            into.Add(top, bottom, left, right);
    };
    const auto draw = [&](BoxUnion& boxes, RgbColor ink) {
        if (onto) {
            std::vector<LineRun>& lines = scratch.lines;
            lines.clear();
            boxes.Draw([&](int32_t line, int32_t from, int32_t to) { lines.push_back({line, from, to}); });
            TintLinesOn(*onto, isYofX, lines.data(), lines.size(), ink);
        } else
            boxes.Draw([&](int32_t line, int32_t from, int32_t to) { TintPortLine(isYofX, line, from, to, ink); });
    };
    // The view, or the part of it a surface holds: nothing else is drawn.
    ShortRect clip = r;
    if (onto && !IntersectShortRects(r, onto->bounds, clip))
        return;
    const bool paints = !onto || onto->base;
    const int32_t f = mapping->lineWidth;
    // A box of the curve into the mask, clipped; by tiles, each tile's
    // share of it noted and drawn only in the tile's rows.
    const auto put = [&](BoxUnion& into, int32_t top, int32_t left, int32_t bottom, int32_t right) {
        top = std::max<int32_t>(top, clip.top);
        left = std::max<int32_t>(left, clip.left);
        bottom = std::min<int32_t>(bottom, clip.bottom);
        right = std::min<int32_t>(right, clip.right);
        if (top >= bottom || left >= right)
            return;
        if (!tiles) {
            box(into, top, left, bottom, right);
            return;
        }
        // Most boxes, a pen's width across, lie in one tile.
        int32_t t = (left - r.left) / kPlotTileColumns;
        if (!tiles->draw && right <= r.left + (t + 1) * kPlotTileColumns) {
            if (tiles->reach)
                tiles->reach[t].Add(top, bottom);
            if (paints)
                box(into, top, left, bottom, right);
            return;
        }
        for (; r.left + t * kPlotTileColumns < right; ++t) {
            const int32_t from = std::max(left, r.left + t * kPlotTileColumns);
            const int32_t to = std::min(right, r.left + (t + 1) * kPlotTileColumns);
            if (tiles->reach)
                tiles->reach[t].Add(top, bottom);
            const int32_t drawTop = tiles->draw ? std::max<int32_t>(top, tiles->draw[t].top) : top;
            const int32_t drawBottom = tiles->draw ? std::min<int32_t>(bottom, tiles->draw[t].bottom) : bottom;
            if (paints && drawTop < drawBottom)
                box(into, drawTop, from, drawBottom, to);
        }
    };
    // The columns [first, end) read, for the columns of the clip a function
    // of x draws; a column after for the rounding.
    const int32_t at0 = isYofX && columns.Count() > 0 ? mapping->XToPixelClipped(ColumnCenter(0)) : 0;
    const auto reading = [&](int32_t from, int32_t to) {
        return isYofX ? std::pair{FirstColumnRead(*mapping, from), to - at0 + 1} : std::pair{0, columns.Count()};
    };
    // The values whose columns' boxes miss the clip, not visited: a value's
    // box misses it from the pixel past on, and up to the pixel before. The
    // clipped conversion never falls as a value grows along x, nor rises as
    // it grows along y, whose rows count down: a value found to draw at or
    // beyond one of those pixels proves the same of every value past it.
    const double scale = isYofX ? mapping->scaleY : mapping->scaleX;
    const double origin = isYofX ? mapping->originY : mapping->originX;
    const int32_t past = isYofX ? clip.bottom + f - 1 : clip.right;
    const int32_t before = isYofX ? clip.top - 1 : clip.left - f;
    const double atPast = (past - origin) / scale, atBefore = (before - origin) / scale;
    const double pastEnd = DrawnPixel(atPast) >= past ? atPast : NAN;
    const double beforeEnd = DrawnPixel(atBefore) <= before ? atBefore : NAN;
    // Low values of y lie at the bottom; an axis the other way round is not
    // trusted with the order.
    const bool ordered = isYofX ? scale < 0 : scale > 0;
    const double low = !ordered ? NAN : isYofX ? pastEnd : beforeEnd;
    const double high = !ordered ? NAN : isYofX ? beforeEnd : pastEnd;
    const double lowest = std::isnan(low) ? -INFINITY : low, highest = std::isnan(high) ? INFINITY : high;
    // A column's edge values are its neighbours' too: the pixels of the
    // last span's two are kept for the next.
    double seen[2] = {NAN, NAN};
    int32_t seenPixel[2] = {0, 0};
    const auto pixelOf = [&](double v) {
        return v == seen[0] ? seenPixel[0] : v == seen[1] ? seenPixel[1] : DrawnPixel(v);
    };
    // The rectangles of the columns, the poles' apart, in one walk; the
    // unions gather them in any order.
    const auto fillColumns = [&](int32_t first, int32_t end) {
        columns.ForEachSpanReaching(first, end, lowest, highest, [&](int32_t k, const ColumnSample& c) {
            if (c.state == NotComputed || std::isnan(c.low) || std::isnan(c.high))
                return true;
            BoxUnion& into = boxes[c.state == Unbounded];
            ForEachDrawnPiece(k, c, [&](double low, double high) {
                const int32_t p0 = pixelOf(low), p1 = pixelOf(high);
                seen[0] = low;
                seen[1] = high;
                seenPixel[0] = p0;
                seenPixel[1] = p1;
                const int32_t lo = std::min(p0, p1), hi = std::max(p0, p1);
                // The pixels are clipped, so the box's edges lie well
                // within 16 bits.
                const int32_t at = scratch.columns.At(k, [&](int32_t j) {
                    const double centre = ColumnCenter(j);
                    return isYofX ? mapping->XToPixelClipped(centre) : mapping->YToPixelClipped(centre);
                });
                if (isYofX)
                    put(into, lo - f + 1, at, hi + 1, at + f);
                else
                    put(into, at, lo, at + f, hi + f);
            });
            return true;
        });
    };
    // Only the runs of tiles that are drawn are read.
    const auto fill = [&] {
        if (!tiles || !tiles->draw || !isYofX) {
            const auto [first, end] = reading(clip.left, clip.right);
            fillColumns(first, end);
            return;
        }
        const int32_t lastTile = (clip.right - 1 - r.left) / kPlotTileColumns;
        for (int32_t t = (clip.left - r.left) / kPlotTileColumns; t <= lastTile; ++t) {
            if (tiles->draw[t].Empty())
                continue;
            int32_t u = t;
            while (u < lastTile && !tiles->draw[u + 1].Empty())
                ++u;
            const auto [first, end] = reading(std::max<int32_t>(clip.left, r.left + t * kPlotTileColumns),
                                              std::min<int32_t>(clip.right, r.left + (u + 1) * kPlotTileColumns));
            fillColumns(first, end);
            t = u;
        }
    };
    const auto ink = [&](RgbColor c) { return PaneCurveInk(c, mapping->pixelsPerScreenPixelX, f); };
    try {
        for (int32_t i : {0, 1})
            boxes[i].Begin(isYofX ? clip.left : clip.top, isYofX ? clip.right : clip.bottom);
        scratch.columns.Use(work, *mapping, isYofX, columns.Count());
        fill();
        // A strip the curve passes by, or without poles, has no ink to mix.
        if (!boxes[0].Empty())
            draw(boxes[0], ink(color->rgb.load(std::memory_order_relaxed)));
        if (!boxes[1].Empty())
            draw(boxes[1], ink(kPoleGrey));
    } catch (const std::bad_alloc&) {
        boxes[0].Clear();
        boxes[1].Clear();
        scratch.columns.Clear();
        PostFailure(FailureOutOfMemory);
    }
}

void AFunctionOf_XorY::ViewResized()
{
    const ShortRect& r = mapping->rect;
    const int32_t count = std::max(0, isYofX ? r.right - r.left : r.bottom - r.top);
    StopJobs();
    AllocateColumns(count);
    StartJobs();
}

void AFunctionOf_XorY::ViewScrolled(int32_t dx, int32_t dy)
{
    // Columns a part is still to make are computed afresh, in the new view.
    if (jobs.IsPrepared() && !columns.Exists())
        return;
    StopJobs();
    if (!jobs.IsPrepared()) {
        StartJobs();
        return;
    }
    bool kept = columns.Shift(isYofX ? dx : -dy);
    // A column settled where its values lay beyond the clip, all in one
    // clipped pixel, holds nothing about the pixels a long scroll along the
    // values brings into the view: well before that, every column is
    // computed again.
    valueScrolled += isYofX ? dy : dx;
    if (std::abs(valueScrolled) >= kValueScrollKept)
        kept = columns.Reset() && kept;
    if (!kept)
        PostFailure(FailureOutOfMemory);
    StartJobs();
}
