// The graph set's equation table, its range slots and the ranges of its
// views.
#include "graphmodel/A3DGraphView.h"
#include "graphmodel/A4DGraphView.h"
#include "graphmodel/AGraph.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphmodel/GraphServices.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Pointers to one view's min and max fields for a range, so a slot can read or write them in
// place; they stay valid only while the five views exist.
struct RangeRef {
    double* min;
    double* max;
};

// Every range a slot stands for, the one the panel shows first: the shown
// view's, where views not shown keep ranges of their own.
struct RangeHolders {
    // Five is the most holders any slot gets: slot 10 adds the t range of both 3D views, both 2D
    // views and the 4D view.
    RangeRef refs[5];
    int32_t count = 0;

    // No bound check: the switch in HoldersOf adds at most five per slot.
    void Add(double& min, double& max) { refs[count++] = RangeRef{&min, &max}; }
    // The range at min moves to the front.
    void PutFirst(const double* min)
    {
        // Starts at 1 because a match at 0 is already first. The rotate moves refs[k] to the front
        // and shifts the ones before it right, e.g. [a, b, p, q, d] with p's t range asked for
        // becomes [p, a, b, q, d]. Matching is by the min pointer alone.
        for (int32_t k = 1; k < count; ++k) {
            if (refs[k].min == min)
                std::rotate(refs, refs + k, refs + k + 1);
        }
    }
};

// Dereferences all five views, so it needs HasViews(). Slots 0-2 are the first 3D box, or the 4D
// view's x, y, z when it is active. Slot 3 is w, and holds nothing outside 4D. Slots 4-6 are the
// second 3D box. Slots 7-12 are parameter ranges shared across views.
RangeHolders HoldersOf(const GraphSet& set, int32_t slot)
{
    RangeHolders h;
    A3DGraphView& a = *set.views3D[0];
    A3DGraphView& b = *set.views3D[1];
    A2DGraphView& p = *set.views2D[0];
    A2DGraphView& q = *set.views2D[1];
    A4DGraphView& d = *set.view4D;
    const bool fourD = set.active == set.view4D;
    switch (slot) {
    case 0: fourD ? h.Add(d.xMin, d.xMax) : h.Add(a.xMin, a.xMax); break;
    case 1: fourD ? h.Add(d.yMin, d.yMax) : h.Add(a.yMin, a.yMax); break;
    case 2: fourD ? h.Add(d.zMin, d.zMax) : h.Add(a.zMin, a.zMax); break;
    case 3:
        if (fourD)
            h.Add(d.wMin, d.wMax);
        break;
    case 4: h.Add(b.xMin, b.xMax); break;
    case 5: h.Add(b.yMin, b.yMax); break;
    case 6: h.Add(b.zMin, b.zMax); break;
    case 7:
        h.Add(a.rMin, a.rMax), h.Add(b.rMin, b.rMax);
        h.Add(p.rMin, p.rMax), h.Add(q.rMin, q.rMax);
        break;
    case 8:
        h.Add(a.thetaMin, a.thetaMax), h.Add(b.thetaMin, b.thetaMax);
        h.Add(p.thetaMin, p.thetaMax), h.Add(q.thetaMin, q.thetaMax);
        break;
    case 9: h.Add(a.phiMin, a.phiMax), h.Add(b.phiMin, b.phiMax); break;
    case 10:
        h.Add(a.tMin, a.tMax), h.Add(b.tMin, b.tMax);
        h.Add(p.tMin, p.tMax), h.Add(q.tMin, q.tMax);
        h.Add(d.tMin, d.tMax);
        break;
    case 11: h.Add(a.uMin, a.uMax), h.Add(b.uMin, b.uMax), h.Add(d.uMin, d.uMax); break;
    case 12: h.Add(a.vMin, a.vMax), h.Add(b.vMin, b.vMax), h.Add(d.vMin, d.vMax); break;
    default: break;
    }
    // Otherwise the first 3D view's range stays first, as added. Example: slot 10 with the 4D view
    // active turns [a, b, p, q, d] into [d, a, b, p, q], so the panel reads the 4D view's t.
    if (set.active == set.views2D[0]) {
        for (const double* shown : {&p.tMin, &p.rMin, &p.thetaMin})
            h.PutFirst(shown);
    } else if (fourD) {
        for (const double* shown : {&d.tMin, &d.uMin, &d.vMin})
            h.PutFirst(shown);
    }
    return h;
}

// Exact comparison of what a 3D view takes over from the other: a changed
// value means its graphs must compute again.
bool SameRanges(const A3DGraphView& a, const A3DGraphView& b)
{
    // Eighteen fields, compared with !=, so a NaN in either view counts as a change.
    const double x[] = {a.xMin, a.xMax, a.yMin, a.yMax, a.zMin, a.zMax, a.tMin, a.tMax, a.uMin,
                        a.uMax, a.vMin, a.vMax, a.rMin, a.rMax, a.thetaMin, a.thetaMax, a.phiMin, a.phiMax};
    const double y[] = {b.xMin, b.xMax, b.yMin, b.yMax, b.zMin, b.zMax, b.tMin, b.tMax, b.uMin,
                        b.uMax, b.vMin, b.vMax, b.rMin, b.rMax, b.thetaMin, b.thetaMax, b.phiMin, b.phiMax};
    for (int i = 0; i < 18; ++i) {
        if (x[i] != y[i])
            return false;
    }
    return true;
}

// The whole coordinate state of a 2D view, as one block.
void CopyCoordinates(A2DGraphView& to, const A2DGraphView& from)
{
    // Only these fields are copied, member by member; the caller must resize and restart the
    // graphs afterwards.
    to.tMin = from.tMin, to.tMax = from.tMax;
    to.rMin = from.rMin, to.rMax = from.rMax;
    to.thetaMin = from.thetaMin, to.thetaMax = from.thetaMax;
    to.unitsX = from.unitsX, to.unitsY = from.unitsY;
    to.originX = from.originX, to.originY = from.originY;
    to.scaleX = from.scaleX, to.scaleY = from.scaleY;
    to.xMin = from.xMin, to.yMin = from.yMin;
    to.tickKindX = from.tickKindX, to.tickKindY = from.tickKindY;
}

// The rows follow their view's graphs to their new numbers.
void RenumberGraphs(GrowArray<EquationGraphs>& rows, const AGraphView* view, const std::vector<int32_t>& moved)
{
    // moved maps each old number to its new one; -1 marks a graph taken out, which RowGraph then
    // reads as null. References to other views, or beyond moved, are left as they are.
    for (EquationGraphs& row : rows) {
        for (GraphRef& ref : row.pair) {
            if (ref.view == view && ref.graph >= 0 && static_cast<size_t>(ref.graph) < moved.size())
                ref.graph = moved[static_cast<size_t>(ref.graph)];
        }
    }
}

}  // namespace

bool GraphSet::IsValidRow(int32_t i) const
{
    return i >= 0 && i < equationGraphs.count;
}

// n is read before the push, so it is the new graph's number. A nonzero Push answer means failure.
// The new row's other pairs start with null views and emptyMessage 0.
int32_t GraphSet::AddMainGraph(AGraphView* view, AGraph* graph)
{
    const int32_t n = view->graphs.count;
    if (view->graphs.Push(graph))
        return 1;
    EquationGraphs row{};
    row.pair[0] = GraphRef{view, n};
    if (equationGraphs.Push(row) == 0)
        return 0;
    // Refused: the caller deletes the graph, so the view must not keep it.
    --view->graphs.count;
    return 1;
}

// Companions attach to the last row, the one the main graph just made; with no row there is
// nothing to attach to.
int32_t GraphSet::AddCompanion(AGraphView* view, AGraph* graph)
{
    if (equationGraphs.count == 0)
        return 1;
    const int32_t n = view->graphs.count;
    // The row names the companion only once the view holds it.
    if (view->graphs.Push(graph))
        return 1;
    equationGraphs[equationGraphs.count - 1].pair[1] = GraphRef{view, n};
    return 0;
}

// i picks views2D[0] or [1] and is not checked.
int32_t GraphSet::AddGraph2D(AGraph* graph, int32_t i)
{
    return AddMainGraph(views2D[i], graph);
}

int32_t GraphSet::AddGraph3D(AGraph* graph, int32_t i)
{
    return AddMainGraph(views3D[i], graph);
}

int32_t GraphSet::AddGraph4D(AGraph* graph)
{
    return AddMainGraph(view4D, graph);
}

int32_t GraphSet::AddCompanion2D(AGraph* graph)
{
    return AddCompanion(views2D[1], graph);
}

int32_t GraphSet::AddCompanion3D(AGraph* graph)
{
    return AddCompanion(views3D[1], graph);
}

// While graphs are held, the loop does not run at all; only the spoiled flag records the option.
// Once value is replaced at k 2 it stays replaced for k 3. Example: colour 3 reaches pairs 0 and 1
// as 3 and pairs 2 and 3 as 8.
void GraphSet::SetEquationOption(int32_t i, int32_t code, double value)
{
    if (!IsValidRow(i))
        return;
    // A held graph would miss the option: the next build makes them all.
    keptSpoiled_ = keptSpoiled_ || keeping_;
    const EquationGraphs row = equationGraphs[i];
    for (int32_t k = 0; k < 4 && !keeping_; ++k) {
        // The further companions follow the line's hiding, else draw dark
        // grey.
        if (k == 2 && code == OptionColor && value != kHiddenColorCode)
            value = 8;
        if (row.pair[k].view)
            row.pair[k].view->SetGraphOption(code, value, row.pair[k].graph);
    }
}

// While held, the first 2D view's graphs live in kept_, not in the view's list. Out-of-range or -1
// numbers give null.
AGraph* GraphSet::RowGraph(const GraphRef& ref) const
{
    if (!ref.view)
        return nullptr;
    const GrowArray<AGraph*>& list = keeping_ && ref.view == views2D[0] ? kept_ : ref.view->graphs;
    return ref.graph >= 0 && ref.graph < list.count ? list[ref.graph] : nullptr;
}

bool GraphSet::EquationHasResolution(int32_t i) const
{
    AGraph* main = IsValidRow(i) ? RowGraph(equationGraphs[i].pair[0]) : nullptr;
    return main && main->HasResolution();
}

bool GraphSet::EquationHasResolution(const int32_t* rows, int32_t count)
{
    for (int32_t k = 0; rows && k < count; ++k) {
        if (EquationHasResolution(rows[k]))
            return true;
    }
    return false;
}

// An empty row's message waits until its main graph completes; until then, and for a missing
// graph, the answer is MessageNone.
int32_t GraphSet::GetEquationStatus(int32_t i) const
{
    AGraph* main = IsValidRow(i) ? RowGraph(equationGraphs[i].pair[0]) : nullptr;
    if (main && equationGraphs[i].emptyMessage)
        return main->IsComplete() ? equationGraphs[i].emptyMessage : MessageNone;
    return main ? main->GetStatus() : MessageNone;
}

// Invalid or emptied rows count as complete, so callers waiting on rows do not stall on them.
bool GraphSet::IsEquationComplete(int32_t i) const
{
    AGraph* main = IsValidRow(i) ? RowGraph(equationGraphs[i].pair[0]) : nullptr;
    return !main || main->IsComplete();
}

// True only for a line of exactly one row whose main graph sits in the first 2D view.
bool GraphSet::IsLineMainGraph(const GrowArray<int32_t>* rows, const AGraph* graph) const
{
    if (!rows || rows->count != 1 || !IsValidRow((*rows)[0]))
        return false;
    const GraphRef main = equationGraphs[(*rows)[0]].pair[0];
    return main.view == views2D[0] && RowGraph(main) == graph;
}

// The first call takes every graph of the first 2D view into kept_. Later calls only take out more
// rows. The restart count and rectangle are saved so RestoreKeptGraphs can tell whether the view
// changed meanwhile. When the setup is not plain, nothing is held and the answer is false.
bool GraphSet::KeepGraphsExcept(const int32_t* rows, int32_t count)
{
    if (!keeping_) {
        // Only rows of plain graphs in the first view alone are kept: a
        // companion, a map's plot or a range slot ties them to others.
        const bool plain = keepable_ && HasViews() && active == views2D[0] && !second &&
            complexMapGraphs.count == 0 && views2D[1]->graphs.count == 0 && views3D[0]->graphs.count == 0 &&
            views3D[1]->graphs.count == 0 && view4D->graphs.count == 0 &&
            std::none_of(std::begin(rangeUsed), std::end(rangeUsed), [](uint8_t used) { return used != 0; });
        if (!plain)
            return false;
        views2D[0]->TakeGraphs(kept_);
        keeping_ = true;
        keptSpoiled_ = false;
        keptRestarts_ = views2D[0]->restarts;
        keptRect_ = views2D[0]->rect;
        ClearTraces();
    }
    for (int32_t k = 0; rows && k < count; ++k) {
        if (!IsValidRow(rows[k]))
            continue;
        // All four references of a taken-out row are cleared, so RowGraph answers null for it from
        // now on.
        for (GraphRef& ref : equationGraphs[rows[k]].pair) {
            if (ref.view == views2D[0] && ref.graph >= 0 && ref.graph < kept_.count && kept_[ref.graph]) {
                SetGraphAside(kept_[ref.graph]);
                kept_[ref.graph] = nullptr;
            }
            ref = GraphRef{nullptr, 0};
        }
    }
    return true;
}

void GraphSet::DropKeptGraphs()
{
    // Held graphs left in kept_ are set aside, not given back to the view.
    for (AGraph* graph : kept_) {
        if (graph)
            SetGraphAside(graph);
    }
    kept_.Clear();
    keeping_ = false;
}

// Any change since the hold, or a view that gained graphs or lost its place, clears everything; -1
// tells the caller to build again.
int32_t GraphSet::RestoreKeptGraphs()
{
    A2DGraphView* view = views2D[0];
    const bool unchanged = keeping_ && !keptSpoiled_ && view->restarts == keptRestarts_ &&
        view->rect.left == keptRect_.left && view->rect.top == keptRect_.top &&
        view->rect.right == keptRect_.right && view->rect.bottom == keptRect_.bottom && active == view &&
        !second && view->graphs.count == 0;
    if (!unchanged) {
        ClearAllGraphs();
        return -1;
    }
    // The graphs close up in their order; each row follows its graph.
    std::vector<int32_t> moved(static_cast<size_t>(kept_.count), -1);
    int32_t n = 0;
    for (int32_t i = 0; i < kept_.count; ++i) {
        if (kept_[i]) {
            moved[static_cast<size_t>(i)] = n;
            kept_[n++] = kept_[i];
        }
    }
    kept_.count = n;
    RenumberGraphs(equationGraphs, view, moved);
    view->graphs.Clear();
    view->graphs = kept_;
    // kept_ is emptied without freeing its storage, which the view's list now uses.
    kept_.storage = nullptr;
    kept_.count = kept_.capacity = 0;
    keeping_ = false;
    return n;
}

// Example: rows [5, 2], with g0 in row 2, g1 in row 5 and g2 in no row, gives places [1, 0, 0].
// Sorting gives the order [g1, g2, g0] and moved [2, 0, 1].
void GraphSet::DrawRowsInOrder(const int32_t* rows, int32_t count)
{
    A2DGraphView* view = views2D[0];
    const int32_t n = view->graphs.count;
    // Each graph's place: its row's among the rows given; a graph no row
    // names follows the one before it. A row's own graphs keep their order.
    std::vector<int32_t> place(static_cast<size_t>(n), -1);
    for (int32_t k = 0; rows && k < count; ++k) {
        if (!IsValidRow(rows[k]))
            continue;
        for (const GraphRef& ref : equationGraphs[rows[k]].pair) {
            if (ref.view == view && ref.graph >= 0 && ref.graph < n && place[static_cast<size_t>(ref.graph)] < 0)
                place[static_cast<size_t>(ref.graph)] = k;
        }
    }
    // last starts at 0, so graphs before any named one sort with the first row.
    for (int32_t g = 0, last = 0; g < n; ++g) {
        int32_t& p = place[static_cast<size_t>(g)];
        p = p < 0 ? last : p;
        last = p;
    }
    // Already in order: no graph moves and no row is renumbered.
    if (std::is_sorted(place.begin(), place.end()))
        return;
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t g = 0; g < n; ++g)
        order[static_cast<size_t>(g)] = g;
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return place[static_cast<size_t>(a)] < place[static_cast<size_t>(b)];
    });
    std::vector<int32_t> moved(static_cast<size_t>(n));
    // The list is overwritten in place, so the pointers are read from this copy.
    std::vector<AGraph*> graphs(view->graphs.begin(), view->graphs.end());
    for (int32_t to = 0; to < n; ++to) {
        const int32_t from = order[static_cast<size_t>(to)];
        moved[static_cast<size_t>(from)] = to;
        view->graphs[to] = graphs[static_cast<size_t>(from)];
    }
    RenumberGraphs(equationGraphs, view, moved);
    // The traced graph keeps pointing at the same graph after the move.
    if (view->tracedGraph >= 0 && view->tracedGraph < n)
        view->tracedGraph = moved[static_cast<size_t>(view->tracedGraph)];
}

// Slots outside 0-12 are ignored.
void GraphSet::MarkRangeUsed(int32_t slot)
{
    if (slot >= 0 && slot < kRangeSlotCount)
        rangeUsed[slot] = 1;
}

void GraphSet::MarkBoxRangesUsed(bool secondBox)
{
    // The second box is slots 4-6, the first 0-2.
    const int32_t first = secondBox ? 4 : 0;
    for (int32_t slot = first; slot < first + 3; ++slot)
        MarkRangeUsed(slot);
}

void GraphSet::Mark4DRangesUsed()
{
    // Slots 0-3: x, y, z and w of the 4D view.
    for (int32_t slot = 0; slot < 4; ++slot)
        MarkRangeUsed(slot);
}

void GraphSet::GetRangeValue(int32_t slot, double& min, double& max) const
{
    const RangeHolders h = HoldersOf(*this, slot);
    // The first holder is the shown view's range. Slot 3 outside 4D has none and reads (0, 0).
    min = h.count ? *h.refs[0].min : 0;
    max = h.count ? *h.refs[0].max : 0;
}

void GraphSet::ReportRange(int32_t slot)
{
    double min, max;
    GetRangeValue(slot, min, max);
    DocSetRangePanelRow(doc, slot, min, max);
}

void GraphSet::ReportUsedRanges()
{
    for (int32_t slot = 0; slot < kRangeSlotCount; ++slot) {
        if (rangeUsed[slot])
            ReportRange(slot);
    }
}

// Every holder is written, so all views sharing a parameter range move together. Slot 3 outside 4D
// writes nothing.
void GraphSet::SetRangeValue(int32_t slot, bool isMax, double value)
{
    const RangeHolders h = HoldersOf(*this, slot);
    for (int32_t k = 0; k < h.count; ++k)
        *(isMax ? h.refs[k].max : h.refs[k].min) = value;
}

// Only the 2D views take typed edges. The document is marked modified whichever views are chosen.
void GraphSet::SetRanges(double a, double b, double c, double d, int32_t which)
{
    // The edges typed are the edges shown.
    if (which == WhichActive || which == WhichBoth)
        views2D[0]->SetEdges(a, b, c, d);
    if (which == WhichSecond || which == WhichBoth)
        views2D[1]->SetEdges(a, b, c, d);
    ShellSetDocModified(true);
}

// i is the view that receives, from view 1 - i. With the 2D view active, its graphs always
// restart. Otherwise the 3D views are compared before the camera copy, which would make them
// equal, and restart only when their ranges differed.
void GraphSet::CopyOtherRange(int32_t i)
{
    if (i != 0 && i != 1)
        return;
    if (active == views2D[0]) {
        CopyCoordinates(*views2D[i], *views2D[1 - i]);
        ResizeViews();
        views2D[i]->RestartAllGraphs();
    } else {
        A3DGraphView& to = *views3D[i];
        const bool same = SameRanges(to, *views3D[1 - i]);
        to.CopyCameraFrom(*views3D[1 - i]);
        if (!same) {
            to.RestartAllGraphs();
            DocResetRangePanel(doc);
            ShellRedrawEquationPane(doc);
            ShellInvalidateGraphPane(doc);
        }
    }
    ShellRedrawGraphPane(doc);
}

bool GraphSet::CanExtendRangesToData() const
{
    // second may be null; the active view exists while the views do.
    return active->CanExtendRangesToData() || (second && second->CanExtendRangesToData());
}

void GraphSet::ExtendRangesToData()
{
    active->ExtendRangesToData();
    if (second)
        second->ExtendRangesToData();
}

void GraphSet::AllVariableChanged(uint32_t code)
{
    // While held, the first 2D view's graphs sit in kept_ and miss this change, so the hold is
    // spoiled and RestoreKeptGraphs rebuilds.
    keptSpoiled_ = keptSpoiled_ || keeping_;
    for (int32_t i = 0; i < 5; ++i) {
        for (AGraph* graph : View(i)->graphs)
            graph->VariableChanged(code);
    }
    ClearTraces();
}
