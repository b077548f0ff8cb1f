/*
 * Draws contour lines of a formula in x and y. The one job part chooses levels from a coarse
 * sample, then sweeps a 50 by 50 grid of cells row by row from the bottom. It evaluates each node
 * once and passes node values and edge crossings up through columns and right through rowCarry.
 * Each cell splits along its diagonal into two triangles: crossings found by root search go into
 * points, and a triangle with two crossings of a level adds a segment joining them. The worker
 * appends under jobs.lock, which Draw, Trace and NearestPoint hold while they read.
 */
#include "graphs2d/AContourPlot.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/GraphJob.h"
#include "CoreUtilities/MemoryBudget.h"
#include "drawing/DDUtils.h"
#include "drawing/DrawingPort.h"
#include "evaluation/CompiledFormula.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/CurveNumerics.h"
#include "graphs2d/ViewMapping.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Corner k of a cell in cell units: bottom-left, top-left, top-right,
// bottom-right.
constexpr int32_t kCornerA[4] = {0, 0, 1, 1};
// Corner k lies at (cellX + kCornerA[k] * cellWidth, cellY + kCornerB[k] * cellHeight); corner 2,
// for example, is (1, 1), the top-right node.
constexpr int32_t kCornerB[4] = {0, 1, 1, 0};
// The five edges by corner pairs: left, diagonal, bottom, top, right.
constexpr int32_t kEdgeCorners[5][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}};
// Edge 1, the diagonal from corner 0 to corner 2, is shared by both triangles but by no
// neighbouring cell, so it is never inherited.
constexpr int32_t kEdgeLeft = 0, kEdgeBottom = 2, kEdgeTop = 3, kEdgeRight = 4;
// The two triangles by their edges.
constexpr int32_t kTriangleEdges[2][3] = {{0, 1, 3}, {1, 2, 4}};
// Root searches along an edge stop within this fraction of it.
constexpr double kEdgeTolerance = 0.01;

}  // namespace

// The formula is compiled and the grid set up before jobs.Start, so the first part finds columns
// and the grid bounds ready; the levels stay unchosen until that part runs.
AContourPlot::AContourPlot(CompiledFormula* f, double resolution, AGraphColor* color, const ViewMapping* mapping)
    : A2DGraph(mapping), formula(f), color(color), jobs(this, 1), levelCount(ContourLevelCount(resolution))
{
    formulaList[0] = formula;
    jobs.SetFormulas(formulaList, 1);
    if (formula)
        CompileFormula(formula);
    SetupGrid();
    if (this->color)
        this->color->ResumeFormulas();
    jobs.Start();
}

// The part is stopped first so no worker is still writing columns, points or segments while they
// are freed.
AContourPlot::~AContourPlot()
{
    StopJobs();
    BudgetFree(columns);
    points.Clear();
    segments.Clear();
    delete formula;
    delete color;
}

// Pixel edges map to world coordinates with a half-pixel shift, and y is negated because pixel
// rows grow downward, so gridTop comes from rect.top. Example: originX 100, ux 0.1 and left 0 give
// gridLeft = -10 - 0.05 = -10.05.
void AContourPlot::SetupGrid()
{
    const ShortRect& r = mapping->rect;
    const double ux = mapping->unitsPerPixelX, uy = mapping->unitsPerPixelY;
    const double h = ux / 2;
    gridLeft = (r.left - mapping->originX) * ux - h;
    gridRight = (r.right - mapping->originX) * ux - h;
    gridBottom = h - (r.bottom - mapping->originY) * uy;
    gridTop = h - (r.top - mapping->originY) * uy;
    cellWidth = (gridRight - gridLeft) / kCells;
    cellHeight = (gridTop - gridBottom) / kCells;
    BudgetFree(columns);
    // kCells + 1 entries, one per column of nodes, so columns[kCells] can hold the node on the
    // right edge of the last column.
    columns = static_cast<ContourColumn*>(BudgetMalloc((kCells + 1) * sizeof(ContourColumn), true));
    // Without columns the part returns at once and IsComplete reports the plot as done.
    if (!columns)
        PostFailure(FailureOutOfMemory);
    // Zeroing rowCarry and resetting row and column makes the next sweep start over at the
    // bottom-left cell.
    std::memset(rowCarry.crossings, 0, sizeof rowCarry.crossings);
    column = row = 0;
}

void AContourPlot::ClearResults()
{
    // Readers hold the same lock, so they never walk the arrays while they are being cleared.
    MutexLock hold(jobs.lock);
    points.Clear();
    segments.Clear();
}

void AContourPlot::StopJobs()
{
    if (color)
        color->StopFormulas();
    jobs.Stop();
}

// The part must be stopped before the results and sweep position it writes are reset, and the
// colour resumed before it starts again. The levels are not cleared, so the lines keep their
// values across scrolls and resizes.
void AContourPlot::Restart()
{
    StopJobs();
    ClearResults();
    SetupGrid();
    if (color)
        color->ResumeFormulas();
    jobs.Start();
}

bool AContourPlot::IsComplete()
{
    // Before its first part has chosen the levels the plot is not done, or
    // the pane would take its empty picture for the finished one.
    const bool noLines = levelsChosen.load(std::memory_order_acquire) != 0 && !LevelsValid();
    // Done when the levels were chosen but came out invalid (nothing to draw), when columns was
    // lost to an out-of-memory failure, or when the part has finished.
    return noLines || !columns || jobs.IsComplete();
}

int32_t AContourPlot::GetStatus()
{
    // Only a finished sweep tells: before the first one nothing is known.
    if (!jobs.IsComplete())
        return MessageNone;
    MutexLock hold(jobs.lock);
    // A finished sweep without a single segment means no level crossed the view.
    return segments.count == 0 ? MessageUndefinedOrConstantInRegion : MessageNone;
}

void AContourPlot::VariableChanged(uint32_t code)
{
    if ((formula && formula->DependsOn(code)) || (color && color->DependsOn(code))) {
        // Running parts read the constants: they go stale only once no part runs.
        StopJobs();
        InvalidateConstants(color, formula);
        // Restart leaves levelsValid set, so the old levels are kept for the new formula values.
        Restart();
    }
}

void AContourPlot::SetOption(int32_t code, double value)
{
    if (code == OptionColor && color) {
        color->SetColorCode(value);
    } else if (code == OptionResolution) {
        // The sweep must be stopped before the levels it reads change.
        StopJobs();
        // Clearing both flags makes the next part call ComputeLevels, and keeps IsComplete from
        // calling the plot finished before that.
        levelCount = ContourLevelCount(value);
        levelsValid.store(0, std::memory_order_release);
        levelsChosen.store(0, std::memory_order_release);
        Restart();
    }
}

double AContourPlot::Evaluate(double x, double y)
{
    // With no formula every node is NaN, and the sign test never finds a crossing.
    return formula ? formula->EvaluateAtUVXYZW(0, 0, x, y, 0, 0) : NAN;
}

double AContourPlot::CornerX(int32_t corner) const
{
    return cellX + kCornerA[corner] * cellWidth;
}

double AContourPlot::CornerY(int32_t corner) const
{
    return cellY + kCornerB[corner] * cellHeight;
}

// Samples the centres of a 20 by 20 grid over the view, skipping non-finite values, for the range
// the levels come from. An all-NaN view leaves lo = +inf and hi = -inf, and a constant one gives
// hi == lo; both fail hi > lo and leave the levels invalid.
void AContourPlot::ComputeLevels()
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int32_t j = 0; j < 20; ++j) {
        const double y = gridBottom + (j + 0.5) * (gridTop - gridBottom) / 20;
        for (int32_t i = 0; i < 20; ++i) {
            const double v = Evaluate(gridLeft + (i + 0.5) * (gridRight - gridLeft) / 20, y);
            if (std::isfinite(v)) {
                lo = std::fmin(lo, v);
                hi = std::fmax(hi, v);
            }
        }
    }
    const bool valid = hi > lo && !jobs.StopRequested() && ChooseContourLevels(lo, hi, levelCount, levels);
    levelsValid.store(valid ? 1 : 0, std::memory_order_release);
    // A stopped attempt leaves levelsChosen at 0, so IsComplete does not mistake the unfinished
    // choice for a plot without lines, and the next part tries again.
    if (!jobs.StopRequested())
        levelsChosen.store(1, std::memory_order_release);
}

// The part number is ignored. Levels are chosen on the first call after they were cleared. If they
// stay invalid, the sweep is skipped and the part finishes with no lines.
int32_t AContourPlot::ComputeChunk(int32_t)
{
    if (!columns)
        return GraphJobNothingToDo;
    if (color)
        color->EvaluateConstantColor();
    if (!LevelsValid())
        ComputeLevels();
    if (jobs.StopRequested())
        return GraphJobStopped;
    // A failed sweep ran out of memory for a point or segment. The results are dropped and columns
    // freed, so IsComplete, Draw and HitTest then treat the plot as finished and empty.
    if (LevelsValid() && !SweepGrid()) {
        {
            MutexLock hold(jobs.lock);
            points.Clear();
            segments.Clear();
        }
        BudgetFree(columns);
        columns = nullptr;
        PostFailure(FailureOutOfMemory);
    }
    if (jobs.StopRequested())
        return GraphJobStopped;
    return jobs.FinishPart(0, mapping->doc);
}

// row and column are members, so a sweep stopped part-way resumes at the same cell; column resets
// to 0 only when a new row begins. The stop check sits after corner evaluation but before anything
// is written to columns, rowCarry or points. The interrupted cell is therefore redone from intact
// shared state, with no duplicate crossings.
bool AContourPlot::SweepGrid()
{
    for (; row < kCells; ++row) {
        if (column == kCells)
            column = 0;
        for (; column < kCells; ++column) {
            BeginCell();
            EvaluateCorners();
            if (jobs.StopRequested())
                return true;
            SaveCornerValues();
            if (!FindCellCrossings())
                return false;
            SaveEdgeCrossings();
            if (!EmitCellSegments())
                return false;
        }
    }
    return true;
}

void AContourPlot::BeginCell()
{
    cellX = column * cellWidth + gridLeft;
    cellY = row * cellHeight + gridBottom;
    std::memset(edgeCrossings, 0, sizeof edgeCrossings);
}

// Example: cell (row 0, column 0) evaluates all four corners, (0, c) only corners 2 and 3, (r, 0)
// only corners 1 and 2, and every other cell only corner 2, giving one evaluation per node of the
// 51 by 51.
void AContourPlot::EvaluateCorners()
{
    // Every grid node is evaluated once: values flow up through columns and
    // to the right through rowCarry.
    bool known[4] = {false, false, false, false};
    if (row > 0) {
        cornerValues[0] = columns[column].value;
        cornerValues[3] = columns[column + 1].value;
        known[0] = known[3] = true;
    }
    if (column > 0) {
        cornerValues[1] = rowCarry.value;
        known[1] = true;
        if (row == 0) {
            // In the bottom row, columns[column] holds the previous cell's bottom-right node,
            // stored there by SaveCornerValues.
            cornerValues[0] = columns[column].value;
            known[0] = true;
        }
    }
    for (int32_t k = 0; k < 4; ++k) {
        if (!known[k])
            cornerValues[k] = Evaluate(CornerX(k), CornerY(k));
    }
}

// Writes only where a neighbour will read. The top-left becomes the bottom-left of the cell above,
// and the top-right the top-left of the right neighbour. In row 0 the bottom-right is also stored
// for the next cell. For the last column, the top-right then overwrites columns[kCells], so the
// row above finds top nodes there.
void AContourPlot::SaveCornerValues()
{
    if (row < kCells - 1)
        columns[column].value = cornerValues[1];
    if (column < kCells - 1)
        rowCarry.value = cornerValues[2];
    if (row == 0)
        columns[column + 1].value = cornerValues[3];
    if (column == kCells - 1)
        columns[kCells].value = cornerValues[2];
}

// Bottom and left crossings are copied from the cells that found them, so a crossing shared by two
// cells is one point with one index. The diagonal, top and right are searched here, plus the
// bottom in row 0 and the left in column 0.
bool AContourPlot::FindCellCrossings()
{
    const size_t bytes = static_cast<size_t>(levelCount) * sizeof(int32_t);
    bool inherited[5] = {false, false, false, false, false};
    if (row > 0) {
        std::memcpy(edgeCrossings[kEdgeBottom], columns[column].crossings, bytes);
        inherited[kEdgeBottom] = true;
    }
    if (column > 0) {
        std::memcpy(edgeCrossings[kEdgeLeft], rowCarry.crossings, bytes);
        inherited[kEdgeLeft] = true;
    }
    for (int32_t edge = 0; edge < 5; ++edge) {
        if (inherited[edge])
            continue;
        for (int32_t k = 0; k < levelCount; ++k) {
            // For level 1, corner values 0.5 and 1.5 give d0 = -0.5 and d1 = 0.5 and the edge is
            // searched; 1.0 and 1.5 give d0 = 0, which counts as above, so there is no search.
            const double d0 = cornerValues[kEdgeCorners[edge][0]] - levels[k];
            const double d1 = cornerValues[kEdgeCorners[edge][1]] - levels[k];
            // A node on the level counts as above it; NaN never crosses.
            if (((d0 < 0 && d1 >= 0) || (d0 >= 0 && d1 < 0)) && !FindEdgeCrossing(edge, k))
                return false;
        }
    }
    return true;
}

// Searches between the edge's corners for f = level to within 1% of the edge, passing in the
// signed differences already computed. A failed search leaves the slot 0. The stored value is
// points.count after the push, which is the new point's index plus 1, so 0 keeps meaning no
// crossing.
bool AContourPlot::FindEdgeCrossing(int32_t edge, int32_t level)
{
    const int32_t c0 = kEdgeCorners[edge][0], c1 = kEdgeCorners[edge][1];
    const SpaceSegment s{CornerX(c0), CornerX(c1), CornerY(c0), CornerY(c1), 0, 0};
    SpacePoint root;
    if (!FindRootOnSegment(formula, levels[level], kEdgeTolerance, cornerValues[c0] - levels[level],
                           cornerValues[c1] - levels[level], s, &root))
        return true;  // the edge stays uncrossed for this level
    // The lock covers only the append, so readers can draw the points found so far while the sweep
    // goes on.
    MutexLock hold(jobs.lock);
    if (points.Push({root.x, root.y, static_cast<int16_t>(level)}) != 0)
        return false;
    edgeCrossings[edge][level] = points.count;
    return true;
}

// Hands this cell's top edge to the cell above and its right edge to the cell on the right, only
// where such a cell exists. It must run after FindCellCrossings has filled those edges.
void AContourPlot::SaveEdgeCrossings()
{
    const size_t bytes = static_cast<size_t>(levelCount) * sizeof(int32_t);
    if (row < kCells - 1)
        std::memcpy(columns[column].crossings, edgeCrossings[kEdgeTop], bytes);
    if (column < kCells - 1)
        std::memcpy(rowCarry.crossings, edgeCrossings[kEdgeRight], bytes);
}

// With finite corners, the sign test marks zero or two edges of a triangle for a level. Exactly
// two recorded crossings make a segment, and a triangle left with one by a failed root search
// draws nothing. Indices are stored 0-based, undoing the +1 of edgeCrossings.
bool AContourPlot::EmitCellSegments()
{
    for (int32_t k = 0; k < levelCount; ++k) {
        for (const auto& triangle : kTriangleEdges) {
            int32_t ends[3], n = 0;
            for (int32_t edge : triangle) {
                if (edgeCrossings[edge][k])
                    ends[n++] = edgeCrossings[edge][k];
            }
            if (n != 2)
                continue;
            MutexLock hold(jobs.lock);
            if (segments.Push({ends[0] - 1, ends[1] - 1}) != 0)
                return false;
        }
    }
    return true;
}

RgbColor AContourPlot::LevelColor(int32_t k) const
{
    // Without a colour object the default graph colour is shaded.
    return ShadeOfColor(color ? color->rgb.load(std::memory_order_relaxed) : kDefaultGraphRgb, k, levelCount);
}

void AContourPlot::Draw()
{
    if (!color || color->IsHidden() || !columns || !LevelsValid())
        return;
    // Inks are computed before the port is acquired and the lock taken, so both are held only
    // while drawing.
    RgbColor inks[kMaxContourLevels];
    for (int32_t k = 0; k < levelCount; ++k)
        inks[k] = LevelColor(k);
    if (!AcquirePortDC())
        return;
    {
        MutexLock hold(jobs.lock);
        for (int32_t i = 0; i < segments.count; ++i) {
            const ContourSegment& s = *segments.At(i);
            const ContourPoint& a = *points.At(s.first);
            const ContourPoint& b = *points.At(s.second);
            // Both ends of a segment lie on the same level, so the first end's levelIndex picks
            // the ink.
            PortSetForeColor(inks[a.levelIndex]);
            PortMoveTo(mapping->XToPixelClipped(a.x), mapping->YToPixelClipped(a.y));
            PortLineToIncludingEnd(mapping->XToPixelClipped(b.x), mapping->YToPixelClipped(b.y));
        }
    }
    ReleasePortDC();
}

// Tries the levels in index order for a sign change of f - level within 4 pixels each way, and
// stores the first level found in hitLevel for Trace.
bool AContourPlot::HitTest(double x, double y)
{
    if (!columns || !color || color->IsHidden() || !LevelsValid() || !formula)
        return false;
    for (int32_t k = 0; k < levelCount; ++k) {
        if (HasSignChangeAround(formula, levels[k], x, y, 4 * mapping->unitsPerPixelX,
                                4 * mapping->unitsPerPixelY)) {
            hitLevel = k;
            return true;
        }
    }
    return false;
}

// Example: 0.01 units per pixel in x and 0.02 in y give aspect 0.5, so 10 pixels of y (0.2 units)
// scale to 0.1, the same as 10 pixels of x. Comparing squared distances picks the same segment as
// comparing distances.
int32_t AContourPlot::NearestSegment(double x, double y, int32_t level) const
{
    // Distances count in pixels: y is scaled by the aspect.
    const double aspect = mapping->unitsPerPixelX / mapping->unitsPerPixelY;
    const WorldPoint p{x, aspect * y};
    int32_t best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int32_t i = 0; i < segments.count; ++i) {
        const ContourSegment& s = *segments.At(i);
        const ContourPoint& a = *points.At(s.first);
        if (level >= 0 && a.levelIndex != level)
            continue;
        const ContourPoint& b = *points.At(s.second);
        const double d = PointSegmentDistanceSquared(p, {a.x, aspect * a.y}, {b.x, aspect * b.y});
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Starts from the nearest point on the nearest segment of hitLevel, which the last HitTest set,
// found in aspect-scaled space and then unscaled. A search within 2 pixels moves it onto f =
// level, and the result is snapped to axes within 4 pixels. Any step that finds nothing returns a
// default TraceInfo.
TraceInfo AContourPlot::Trace(double x, double y)
{
    TraceInfo trace;
    if (!columns || !color || color->IsHidden() || !LevelsValid() || !formula)
        return trace;
    const double aspect = mapping->unitsPerPixelX / mapping->unitsPerPixelY;
    WorldPoint start;
    {
        // Segments are read under the lock, as NearestSegment requires; only the start point
        // leaves this block.
        MutexLock hold(jobs.lock);
        const int32_t i = NearestSegment(x, y, hitLevel);
        if (i < 0)
            return trace;
        const ContourSegment& s = *segments.At(i);
        const ContourPoint& a = *points.At(s.first);
        const ContourPoint& b = *points.At(s.second);
        start = NearestPointOnSegment({x, aspect * y}, {a.x, aspect * a.y}, {b.x, aspect * b.y});
    }
    start.y /= aspect;
    const double level = levels[hitLevel];
    const double ux = mapping->unitsPerPixelX, uy = mapping->unitsPerPixelY;
    WorldPoint found;
    if (!FindImplicitPointNear(formula, level, start, 2 * ux, 2 * uy, {x, y}, &found))
        return trace;
    trace.kind = TraceContourLevel;
    trace.t = level;
    trace.x = found.x;
    trace.y = found.y;
    SnapTraceToAxes(formula, level, 4 * ux, 4 * uy, &trace);
    return trace;
}

// tLow is unused, and tHigh is taken as the level value; an infinite tHigh asks for the level of
// the nearest segment over all levels. The tolerance is in x units and is converted for y: with
// 0.01 units per pixel in x and 0.02 in y, a tolerance of 0.05 becomes 0.1.
NearestPointResult AContourPlot::NearestPoint(double x, double y, double tolerance, double, double tHigh)
{
    NearestPointResult result;
    if (!columns || !color || color->IsHidden() || !LevelsValid() || !formula)
        return result;
    double level = tHigh;
    if (tHigh == std::numeric_limits<double>::infinity()) {
        MutexLock hold(jobs.lock);
        const int32_t i = NearestSegment(x, y, -1);
        if (i < 0)
            return result;
        level = levels[points.At(segments.At(i)->first)->levelIndex];
    }
    result = FindImplicitCrossings(formula, level, {x, y}, tolerance,
                                   tolerance * mapping->unitsPerPixelY / mapping->unitsPerPixelX);
    result.nearest.t = level;
    result.after.t = level;
    return result;
}
