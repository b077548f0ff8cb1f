#include "graphs2d/A2DInequality.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/GraphJob.h"
#include "CoreUtilities/MemoryBudget.h"
#include "drawing/CoverageMask.h"
#include "drawing/DrawingPort.h"
#include "document/BallTree.h"
#include "document/ProvenValueText.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/PointEvaluator.h"
#include "evaluation/ParameterValue.h"
#include "formula/BallValue.h"
#include "formula/CopyTree.h"
#include "formula/DocumentQueries.h"
#include "formula/FoldedConstants.h"
#include "formula/FormulaNode.h"
#include "formula/IsContinuousWhereDefined.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphmodel/GraphServices.h"
#include "graphs2d/CurveCondition.h"
#include "graphs2d/CurveNumerics.h"
#include "graphs2d/PanePixels.h"
#include "graphs2d/TroublePoint.h"
#include "graphs2d/ViewMapping.h"
#include "numerics/IntervalLibrary.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Sub-boxes a side when an undecided pixel is searched for a place where
// the relation may hold.
constexpr int32_t kSubBoxes = 5;
// Halvings of an undecided sub-box of a boundary pixel whose corners agree
// before the pixel is shaded as undecided.
constexpr int32_t kDecideDepth = 2;
// Halvings of a sub-box before it counts as a place where an equation may
// hold, or before an undefined one at the edge of the domain is given up.
// Where the terms of a formula cancel (two branches of x^y = y^x crossing),
// intervals over a fifth of a pixel are too wide to rule out a blob of
// pixels around the crossing; the blob shrinks with the square root of the
// box, so a few halvings thin it to the branches. Where intervals are tight
// a sub-box the curve crosses always has a part it crosses: nothing there
// changes.
constexpr int32_t kMayHoldDepth = 6;
// Halvings left from which a sub-box of a pixel at a pole is decided as
// beside it: by then it is a tenth of the pixel.
constexpr int32_t kPoleDepth = kMayHoldDepth - 1;
// Evaluations one pixel's search for a place where the relation may hold
// spends at most, far more than a pixel at the edge of a domain costs: a relation
// whose intervals narrow nowhere near the pixel's parts costs a bounded
// time a pixel and is marked undecided there.
constexpr int64_t kPixelSearchBudget = 20000;
// Evaluations a part spends on such searches at most, a pixel of its work
// at the start: about twice what the hardest relations drawn whole take.
// Once spent, the part marks the pixels it cannot decide undecided.
constexpr int64_t kSearchPerPixel = 16;
// Reaches either side of a pixel searched for such a point, or, further
// out deep in, this many times the square root of the pixel's size (as
// large, relative to the size of the coordinate): the mean-value test's
// slopes beside the point widen as the inverse square of the distance, so
// the band it cannot decide is as wide as the square root of a pixel.
constexpr double kTroubleReaches = 4;
constexpr double kTroubleRoots = 8;
// Points a side at which such a pixel is sampled, its edges included.
constexpr int32_t kTroubleSamples = 3;
// The evaluation count past which the running part searches no more.
thread_local int64_t tSearchEnd = std::numeric_limits<int64_t>::max();
// Removable points and jumps the running part found, by the axis and the
// other coordinate of the slice they were found on: the next pixel of a
// row asks for the same point, which it then only confirms. Cleared as a
// part starts, so that nothing outlives the formula's values.
struct FoundTrouble {
    int32_t axis = -1;
    double across = 0, reach = 0, point = 0;
    bool jump = false;
};
constexpr size_t kFoundTroubles = 64;
thread_local std::array<FoundTrouble, kFoundTroubles> tFoundTroubles;

// The pixel whose sub-boxes the running part searches, and whether a pole
// lies in or beside it (-1 before it is asked).
struct SearchedPixel {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int32_t poleNear = -1;
};
thread_local SearchedPixel tSearchedPixel;

// The plot whose part runs on this thread, for the ball arithmetic to ask
// whether it should stop.
thread_local const PlotJobs* tRunningJobs = nullptr;

bool RunningPartStopped()
{
    return tRunningJobs && tRunningJobs->StopRequested();
}

// Mask bytes are written by the part that owns their row and read by Draw
// and the trace meanwhile: relaxed atomics, ordered by the parts' done flags
// where it matters.
uint8_t LoadByte(const uint8_t* p)
{
    return __atomic_load_n(p, __ATOMIC_RELAXED);
}

void StoreByte(uint8_t* p, uint8_t v)
{
    __atomic_store_n(p, v, __ATOMIC_RELAXED);
}

// The end of piece i of n equal pieces of [a, b]; the last ends exactly at b.
double PieceEnd(double a, double b, int32_t i, int32_t n)
{
    return i == n ? b : a + (b - a) * i / n;
}

bool IsExactly(const Interval& v, double value)
{
    return v.lo == value && v.hi == value;
}

bool IsFiniteInterval(const Interval& v)
{
    return std::isfinite(v.lo) && std::isfinite(v.hi) && v.lo <= v.hi;
}

}  // namespace

int32_t MaskRowBytes(int32_t width)
{
    return (std::max(0, width) / 16) * 4 + 4;
}

bool SplitPixelRect(const ShortRect& r, ShortRect* first, ShortRect* second)
{
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= kLargestPixelRect && h <= kLargestPixelRect)
        return false;
    *first = *second = r;
    if (w > 1 && h < w) {
        first->right = second->left = static_cast<int16_t>(r.left + w / 2);
    } else {
        first->bottom = second->top = static_cast<int16_t>(r.top + h / 2);
    }
    return true;
}

namespace {

// A pixel box seen along one axis (0: x, 1: y) and across the other, with
// the difference of the relation's sides over it.
struct PixelSlice {
    PixelSlice(double x0, double x1, double y0, double y1, int32_t a, CompiledFormula* s)
        : axis(a), lo(a ? y0 : x0), hi(a ? y1 : x1), across0(a ? x0 : y0), across1(a ? x1 : y1), sides(s),
          at(MakePointEvaluator(s))
    {
    }
    double Mid() const { return 0.5 * (lo + hi); }
    double AcrossMid() const { return 0.5 * (across0 + across1); }
    double At(double along, double across) const { return axis ? at.AtXY(across, along) : at.AtXY(along, across); }
    // Bounds over [a0, a1] along and [c0, c1] across; undefined on part of
    // the box, or jumping in it, counts as not finite.
    Interval Over(double a0, double a1, double c0, double c1, int64_t& evaluations) const
    {
        ++evaluations;
        const Interval v = axis ? sides->EvaluateOverBoxXY(c0, c1, a0, a1) : sides->EvaluateOverBoxXY(a0, a1, c0, c1);
        return PartialDomainScope::TakeNotes() & (NotePartlyDefined | NoteWhollyUndefined | NoteJumped)
                   ? Interval{NAN, NAN}
                   : v;
    }

    int32_t axis;
    double lo, hi, across0, across1;
    CompiledFormula* sides;
    PointEvaluator at;
};

// The level of the slice's pixel by the signs of the sides' difference at
// points over it, beside a removable point (or a jump) at point.
int32_t SampledLevel(const PixelSlice& slice, bool jump, double point, double reach, int64_t& evaluations)
{
    const double lo = slice.lo, hi = slice.hi, across0 = slice.across0, across1 = slice.across1;
    // Nothing else leaves the finite over the pixel: not away from the
    // point, nor across the pixel where the cubic's values come from.
    const double keepOff[2] = {std::min(hi, point - reach), std::max(lo, point + reach)};
    if ((lo < keepOff[0] && !IsFiniteInterval(slice.Over(lo, keepOff[0], across0, across1, evaluations))) ||
        (keepOff[1] < hi && !IsFiniteInterval(slice.Over(keepOff[1], hi, across0, across1, evaluations))))
        return -1;
    // The cubic's nodes, in reaches from the point: either side of it
    // across a removable point, on the sample's own side across a jump.
    static constexpr double kAcross[4] = {-2, -1, 1, 2}, kOneSide[4] = {1, 2, 3, 4};
    const double* nodes = jump ? kOneSide : kAcross;
    for (int32_t side = jump ? -1 : 1; side <= 1; side += 2) {
        for (int32_t k = 0; k < 4; ++k) {
            const double node = point + side * nodes[k] * reach;
            if (!IsFiniteInterval(slice.Over(node, node, across0, across1, evaluations)))
                return -1;
        }
    }
    // Signs seen, by the side of the point (both alike across a removable
    // point). Values close to the point are its terms' rounding divided by
    // a vanishing difference: they come from the cubic through values out
    // where that rounding weighs little.
    bool negative[2] = {}, positive[2] = {};
    for (int32_t i = 0; i < kTroubleSamples; ++i) {
        const double along = PieceEnd(lo, hi, i, kTroubleSamples - 1);
        const int32_t side = jump && along > point ? 1 : 0;
        if (jump && along == point)
            continue;
        const double sign = jump && along < point ? -1 : 1;
        for (int32_t j = 0; j < kTroubleSamples; ++j) {
            const double across = PieceEnd(across0, across1, j, kTroubleSamples - 1);
            double g;
            if (std::fabs(along - point) >= reach) {
                g = slice.At(along, across);
            } else {
                double f[4];
                for (int32_t k = 0; k < 4; ++k)
                    f[k] = slice.At(point + sign * nodes[k] * reach, across);
                g = LagrangeCubic(nodes, f, (along - point) / (sign * reach));
            }
            ++evaluations;
            if (!std::isfinite(g))
                return -1;
            negative[side] |= g <= 0;
            positive[side] |= g >= 0;
        }
    }
    return (negative[0] && positive[0]) || (negative[1] && positive[1]) ? MaskFull : MaskClear;
}

}  // namespace

// The pixels a part found undefined in one run over its rectangles (rows
// of the rectangles and the view's columns, with a ring of neighbours), so
// that none is evaluated twice as a neighbour and as a pixel of its own.
class PixelDefinedness {
public:
    PixelDefinedness(const PixelRectList& rects, const ShortRect& view);
    bool IsUndefined(int32_t row, int32_t column) const { return !undefined.empty() && IsNoted(row, column); }
    void NoteUndefined(int32_t row, int32_t column);

private:
    // -1 outside the area.
    int32_t IndexOf(int32_t row, int32_t column) const;
    bool IsNoted(int32_t row, int32_t column) const;

    ShortRect area{0, 0, 0, 0};
    int32_t width = 0;
    std::vector<bool> undefined;
};

PixelDefinedness::PixelDefinedness(const PixelRectList& rects, const ShortRect& view)
{
    int32_t top = 0, bottom = 0;
    if (!RowRangeOfRects(rects, &top, &bottom))
        return;
    // A ring of neighbours around the rows and the view.
    area = ShortRect{static_cast<int16_t>(top - 1), static_cast<int16_t>(view.left - 1),
                     static_cast<int16_t>(bottom + 1), static_cast<int16_t>(view.right + 1)};
    width = area.right - area.left;
}

int32_t PixelDefinedness::IndexOf(int32_t row, int32_t column) const
{
    if (row < area.top || row >= area.bottom || column < area.left || column >= area.right)
        return -1;
    return (row - area.top) * width + (column - area.left);
}

bool PixelDefinedness::IsNoted(int32_t row, int32_t column) const
{
    const int32_t i = IndexOf(row, column);
    return i >= 0 && static_cast<size_t>(i) < undefined.size() && undefined[static_cast<size_t>(i)];
}

void PixelDefinedness::NoteUndefined(int32_t row, int32_t column)
{
    const int32_t i = IndexOf(row, column);
    if (i < 0)
        return;
    // Made at the first undefined pixel: a relation defined everywhere
    // needs none.
    if (undefined.empty())
        undefined.resize(static_cast<size_t>(width) * (area.bottom - area.top), false);
    undefined[static_cast<size_t>(i)] = true;
}

A2DInequality::A2DInequality(CompiledFormula* relation, CompiledFormula* boundary, AGraphColor* color,
                             int32_t evaluationMode, bool isEquation, const ViewMapping* mapping, int32_t parts,
                             RelationPart part, bool undecided)
    : A2DGraph(mapping), relation(relation), boundary(boundary),
      evaluationMode(evaluationMode >= CornerSample && evaluationMode <= ClassifiedBoundary ? evaluationMode
                                                                                          : ClassifiedBoundary),
      isEquation(isEquation), part(part), levelCap(undecided ? MaskLight : MaskFull), color(color), jobs(this, parts)
{
    formulaList[0] = relation;
    formulaList[1] = boundary;
    jobs.SetFormulas(formulaList, 5);
    queues.reset(new PixelRectList[jobs.Parts()]());
    // The benchmark measures computing, not recalling.
    imageCache.disabled = ShellIsBenchmarkRunning();
    AllocateMask();
    ResetMask();
    PrepareFormulas();
    StartJobs();
}

A2DInequality::~A2DInequality()
{
    StopJobs();
    for (int32_t i = 0; i < jobs.Parts(); ++i)
        queues[i].Clear();
    pending.Clear();
    BudgetFree(mask);
    delete relation;
    delete boundary;
    delete sides;
    delete slopes[0];
    delete slopes[1];
    FreeTree(exactSides);
    FreeTree(exactChange);
    FreeTree(exactAtPixels);
    FreeTree(exactTruth);
    delete color;
}

bool A2DInequality::AllocateMask()
{
    const ShortRect& r = mapping->rect;
    maskWidth = std::max(0, r.right - r.left);
    maskRows = std::max(0, r.bottom - r.top);
    maskRowBytes = MaskRowBytes(maskWidth);
    maskRect = r;
    computedMapping = *mapping;
    mask = nullptr;
    if (maskRows == 0)
        return true;
    mask = static_cast<uint8_t*>(BudgetMalloc(MaskBytes(), true));
    if (!mask) {
        PostFailure(FailureOutOfMemory);
        return false;
    }
    return true;
}

uint32_t A2DInequality::MaskBytes() const
{
    return static_cast<uint32_t>(maskRowBytes) * static_cast<uint32_t>(maskRows);
}

void A2DInequality::ResetMask()
{
    if (!mask)
        return;
    ZeroBytes(mask, MaskBytes());
    pending.count = 0;
    pending.Push(maskRect);
}

void A2DInequality::PrepareFormulas()
{
    // Apart, not as a batch: the workers run the relation while the
    // single-job thread runs the boundary.
    if (relation)
        CompileFormula(relation);
    if (boundary)
        CompileFormula(boundary);
    // One equation between two sides that cannot jump: where their
    // difference changes sign over a box on which it is continuous, the box
    // holds a solution.
    const FormulaNode* tree = relation ? relation->tree : nullptr;
    const bool single = tree && tree->childCount == 2 &&
                        (isEquation ? tree->kind == KindEquation
                                    : tree->kind == KindLess || tree->kind == KindLeq || tree->kind == KindGreater ||
                                          tree->kind == KindGeq);
    if (single)
        PrepareExactSides();

    if (single) {
        FormulaNode* difference = MakeDifference(CopyTree(tree->children[0]), CopyTree(tree->children[1]));
        if (IsContinuousApartFromSteps(difference)) {
            sidesHaveSteps = !IsContinuousWhereDefined(difference);
            sides = new CompiledFormula(difference, relation->doc);
            CompileFormula(sides);

            for (int32_t k = 0; k < 2; ++k) {
                slopes[k] = sides->MakeDerivative(k == 0 ? CodeX : CodeY);
                CompileFormula(slopes[k]);
            }
        } else {
            FreeTree(difference);
        }
    }
    formulaList[2] = sides;
    formulaList[3] = slopes[0];
    formulaList[4] = slopes[1];
}

namespace {

// The sign of a value proven in ball arithmetic, 0 by the rule of a line's
// value (a difference still around 0 at the highest precision is 0);
// kNoExactSign when not proven.
int32_t SignOf(const ProvenNumber& proven)
{
    if (proven.kind != ProvenKind::Digits || proven.im.kind != ProvenKind::Zero)
        return kNoExactSign;
    if (proven.re.kind == ProvenKind::Zero)
        return 0;
    return proven.re.mantissa[0] == '-' ? -1 : 1;
}

}  // namespace

void A2DInequality::PrepareExactSides()
{
    FreeTree(exactSides);
    FreeTree(exactChange);
    FreeTree(exactAtPixels);
    FreeTree(exactTruth);
    exactSides = exactChange = exactAtPixels = exactTruth = nullptr;
    constantSign.store(kNotAsked, std::memory_order_relaxed);
    constantLevel.store(kNotAsked, std::memory_order_relaxed);
    constantVerdict.store(kNotAsked, std::memory_order_relaxed);
    flatSides.store(-2, std::memory_order_relaxed);
    const FormulaNode* tree = relation->tree;
    constantSides = !relation->DependsOn(CodeX) && !relation->DependsOn(CodeY);
    FormulaNode* difference = MakeDifference(CopyTree(tree->children[0]), CopyTree(tree->children[1]));
    exactSides = ExactReadyCopy(difference, relation->doc);
    FreeTree(difference);
    // Sides of neither x nor y: the statement as its line decides it, a
    // region's strict relation standing for the non-strict one typed (equal
    // sides are region).
    if (constantSides) {
        FormulaNode* statement = CopyTree(tree);
        if (statement && part == RelationPart::NonStrictRegion)
            statement->kind = statement->kind == KindLess ? KindLeq
                              : statement->kind == KindGreater ? KindGeq
                                                               : static_cast<NodeKind>(statement->kind);
        FormulaNode* value = statement ? MakeTruthValue(statement) : nullptr;
        exactTruth = value ? ExactReadyCopy(value, relation->doc) : nullptr;
        FreeTree(value);
    }
    // The change of the difference between two points: less a copy of it
    // whose x and y are renamed u and v, which nothing else holds.
    FormulaNode* before = CopyTree(exactSides);
    bool renamed = before != nullptr;
    for (PreorderWalk walk(before); FormulaNode* node = walk.Node(); walk.Next()) {
        if (node->kind != KindVariable)
            continue;
        const uint32_t code = node->payload.code;
        renamed &= code != CodeU && code != CodeV;
        node->payload.code = code == CodeX ? CodeU : code == CodeY ? CodeV : code;
    }
    if (renamed)
        exactChange = MakeDifference(CopyTree(exactSides), before);
    else
        FreeTree(before);
    if (!renamed || constantSides)
        return;
    exactAtPixels = CopyTree(exactSides);
    std::vector<FormulaNode*> letters;
    for (PreorderWalk walk(exactAtPixels); FormulaNode* node = walk.Node(); walk.Next()) {
        if (IsVariable(node, CodeX) || IsVariable(node, CodeY))
            letters.push_back(node);
    }
    for (FormulaNode* letter : letters) {
        const uint32_t code = letter->payload.code;
        FormulaNode* quotient =
            MakeQuotient(MakeVariableNode(code), MakeVariableNode(code == CodeX ? CodeU : CodeV));
        if (!quotient) {
            FreeTree(exactAtPixels);
            exactAtPixels = nullptr;
            return;
        }
        ReplaceNode(quotient, letter);
    }
}

int32_t A2DInequality::ExactSign(double x, double y) const
{
    if (!exactSides)
        return kNoExactSign;
    // Sides of neither x nor y are one value over the whole view: proven
    // once, and every box takes that answer, proven or not.
    if (constantSides) {
        const int32_t known = constantSign.load(std::memory_order_relaxed);
        if (known != kNotAsked)
            return known;
    }
    static const uint32_t codes[2] = {CodeX, CodeY};
    const double values[2] = {x, y};
    const int32_t sign = SignOf(ProveTreeValueAt(exactSides, 1, codes, values, 2, &RunningPartStopped));
    // A stopped proof answers nothing: it is asked again.
    if (constantSides && !jobs.StopRequested())
        constantSign.store(sign, std::memory_order_relaxed);
    return sign;
}

int32_t A2DInequality::ExactChange(double x0, double y0, double x1, double y1) const
{
    if (!exactChange)
        return kNoExactSign;
    static const uint32_t codes[4] = {CodeX, CodeY, CodeU, CodeV};
    const double values[4] = {x1, y1, x0, y0};
    return SignOf(ProveTreeValueAt(exactChange, 1, codes, values, 4, &RunningPartStopped));
}

int32_t A2DInequality::ConstantVerdict()
{
    if (!constantSides || !exactTruth)
        return kNoVerdict;
    const int32_t known = constantVerdict.load(std::memory_order_relaxed);
    if (known != kNotAsked)
        return known;
    const std::optional<Verdict> verdict = VerdictOfTruthValue([this](bool complex) {
        return ProveTreeValueAt(exactTruth, 1, nullptr, nullptr, 0, &RunningPartStopped, complex);
    });
    // A stopped proof answers nothing: it is asked again.
    if (jobs.StopRequested())
        return kNoVerdict;
    const int32_t answer = verdict ? static_cast<int32_t>(*verdict) : kNoVerdict;
    constantVerdict.store(answer, std::memory_order_relaxed);
    return answer;
}

int32_t A2DInequality::ConstantTruth()
{
    const int32_t verdict = ConstantVerdict();
    return verdict == static_cast<int32_t>(Verdict::True) ? 1 : verdict == static_cast<int32_t>(Verdict::False) ? 0 : -1;
}

bool A2DInequality::FlatSides(const Box& box)
{
    const int32_t known = flatSides.load(std::memory_order_relaxed);
    if (known != -2)
        return known == 1;
    // Slopes of neither x nor y make the difference a x + b y + c: a and b
    // are 0 where it changes by nothing across the box each way. (The
    // slopes' own constants are folded to doubles past any proof.)
    bool affine = exactSides != nullptr;
    for (const CompiledFormula* slope : slopes)
        affine &= slope && !slope->DependsOn(CodeX) && !slope->DependsOn(CodeY);
    const double xm = 0.5 * (box.x0 + box.x1), ym = 0.5 * (box.y0 + box.y1);
    const int32_t across = affine ? ExactChange(box.x0, ym, box.x1, ym) : 1;
    const int32_t up = across == 0 ? ExactChange(xm, box.y0, xm, box.y1) : across;
    // A stopped proof answers nothing: it is asked again.
    if (up != kNoExactSign || !jobs.StopRequested())
        flatSides.store(up == 0 ? 1 : 0, std::memory_order_relaxed);
    return up == 0;
}

void A2DInequality::StartJobs()
{
    // Dealing out the pending work touches the queues: no part may run.
    StopJobs();
    computedMapping = *mapping;
    if (color)
        color->ResumeFormulas();
    DistributePending();
    jobs.Start();
}

void A2DInequality::StopJobs()
{
    // The mask may be written from here on.
    thickRatio = 0;
    if (color)
        color->StopFormulas();
    jobs.Stop();
    CollectQueues();
}

void A2DInequality::CollectQueues()
{
    for (int32_t i = 0; i < jobs.Parts(); ++i) {
        for (const ShortRect& r : queues[i])
            pending.Push(r);
        queues[i].Clear();
    }
}

void A2DInequality::DistributePending()
{
    int32_t top0, bottom0;
    if (!RowRangeOfRects(pending, &top0, &bottom0))
        return;
    const int32_t parts = jobs.Parts();
    const int32_t band = (bottom0 - top0 + 1) / parts;
    while (pending.count > 0) {
        const ShortRect r = pending.PopLast();
        for (int32_t i = 0; i < parts; ++i) {
            const int32_t lo = top0 + i * (band + 1), hi = lo + band + 1;
            ShortRect piece = r;
            piece.top = static_cast<int16_t>(std::clamp<int32_t>(r.top, lo, hi));
            piece.bottom = static_cast<int16_t>(std::clamp<int32_t>(r.bottom, lo, hi));
            if (piece.top < piece.bottom && piece.left < piece.right)
                queues[i].Push(piece);
        }
    }
}

A2DInequality::Box A2DInequality::WorldBox(int32_t top, int32_t left, int32_t bottom, int32_t right) const
{
    // Every pixel is the box around its centre; a rectangle's box is the
    // union of its pixels' boxes, edge for edge the same numbers.
    const ViewMapping& m = computedMapping;
    return Box{(left - m.originX - 0.5) * m.unitsPerPixelX, (right - m.originX - 0.5) * m.unitsPerPixelX,
               -(bottom - m.originY - 0.5) * m.unitsPerPixelY, -(top - m.originY - 0.5) * m.unitsPerPixelY};
}

int32_t A2DInequality::ComputeChunk(int32_t part)
{
    if (!mask)
        return GraphJobNothingToDo;
    struct RunningPart {
        explicit RunningPart(const PlotJobs* jobs) { tRunningJobs = jobs; }
        ~RunningPart() { tRunningJobs = nullptr; }
    } running(&jobs);
    Interval plane = relation->EvaluateOverBoxXY(-kInf, kInf, -kInf, kInf);
    // Sides the doubles round alike (10^16 + 1 = 10^16) are told apart, or
    // found equal, by the ball arithmetic, once for the whole plane.
    const int32_t truth = ConstantTruth();
    if (truth >= 0)
        plane = Interval{static_cast<double>(truth), static_cast<double>(truth)};
    if (!jobs.StopRequested()) {
        planeTruthLow.store(plane.lo, std::memory_order_relaxed);
        planeTruthHigh.store(plane.hi, std::memory_order_relaxed);
    }
    if (color)
        color->EvaluateConstantColor();
    // A box that straddles the edge of the relation's domain is decided on
    // the part where it is defined: it may hold true points, so it is
    // subdivided like an undecided box, never dropped as undefined.
    PartialDomainScope domains;
    PixelRectList& queue = queues[part];
    PixelDefinedness known(queue, maskRect);
    int64_t evaluations = 1;
    int64_t pixels = 0;
    for (const ShortRect& r : queue)
        pixels += static_cast<int64_t>(std::max(0, r.right - r.left)) * std::max(0, r.bottom - r.top);
    tSearchEnd = evaluations + kSearchPerPixel * pixels;
    tFoundTroubles.fill(FoundTrouble{});
    const int32_t constant = ConstantLevel(truth, evaluations);
    bool stopped = false;
    while (!stopped && !(stopped = jobs.StopRequested()) && queue.count > 0) {
        const ShortRect r = queue.PopLast();
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        if (constant >= 0) {
            FillRect(r, constant);
            continue;
        }
        const Box box = WorldBox(r.top, r.left, r.bottom, r.right);
        const BoxValue value = RelationOver(box, evaluations);
        const Interval v = value.v;
        if (jobs.StopRequested()) {
            queue.Push(r);
            stopped = true;
            break;
        }
        ShortRect first, second;
        const bool decided = IsExactly(v, 1) || IsExactly(v, 0) || std::isnan(v.hi);
        const int32_t sign = decided || value.whollyUndefined || value.partlyDefined ? 0 : SlopesSign(box, evaluations);
        if ((IsExactly(v, 1) && !value.partlyDefined) || (sign != 0 && TruthOfSign(sign) == 1)) {
            FillRect(r);
        } else if (IsExactly(v, 0) || value.whollyUndefined || sign != 0) {
            // Certainly false, or undefined, throughout; or by the slopes.
        } else if (SplitPixelRect(r, &first, &second)) {
            // The first half is taken next.
            queue.Push(second);
            queue.Push(first);
        } else if (!DecidePixels(r, known, evaluations)) {
            // A stopped evaluation answers nothing worth keeping: the whole
            // rectangle is done again later.
            queue.Push(r);
            stopped = true;
        }
    }
    boxEvaluations.fetch_add(evaluations, std::memory_order_relaxed);
    if (stopped)
        return GraphJobStopped;
    return jobs.FinishPart(part, mapping->doc);
}

A2DInequality::BoxValue A2DInequality::RelationOver(const Box& box, int64_t& evaluations)
{
    // The notes start clear: every evaluation in the part's scope comes
    // here, and each takes its own.
    BoxValue value{relation->EvaluateOverBoxXY(box.x0, box.x1, box.y0, box.y1), false, false};
    ++evaluations;
    const uint32_t notes = PartialDomainScope::TakeNotes();
    if (notes == 0)
        return value;
    value.partlyDefined = (notes & NotePartlyDefined) != 0;
    value.whollyUndefined = (notes & NoteWhollyUndefined) != 0 && std::isnan(value.v.hi);
    if ((notes & NoteJumped) && value.v.lo == 0 && value.v.hi == 1)
        value.v = ApartAtJumps(box, value.v, evaluations);
    return value;
}

Interval A2DInequality::ApartAtJumps(const Box& box, Interval v, int64_t& evaluations)
{
    // A step function jumps inside the box: its values on either side of
    // the jump may decide what their hull leaves open.
    const auto decided = [](Interval t) { return IsExactly(t, 0) || IsExactly(t, 1); };
    JumpGapScope gaps;
    const Interval apart = relation->EvaluateOverBoxXY(box.x0, box.x1, box.y0, box.y1);
    ++evaluations;
    if (!(PartialDomainScope::TakeNotes() & NoteSignSplit))
        return decided(apart) ? apart : v;
    // A sign was taken beside its operand's zeros only: the zeros are
    // asked apart, and the box is decided where both parts agree.
    if (!decided(apart))
        return v;
    JumpGapScope zeros(JumpGapScope::SignAtZero);
    const Interval atZero = relation->EvaluateOverBoxXY(box.x0, box.x1, box.y0, box.y1);
    ++evaluations;
    PartialDomainScope::TakeNotes();
    return atZero.lo == apart.lo && atZero.hi == apart.hi ? apart : v;
}

bool A2DInequality::DecidePixels(const ShortRect& r, PixelDefinedness& known, int64_t& evaluations)
{
    // The rectangle's pixels and a ring of neighbours around it, each
    // evaluated when first asked for: the ring only beside an undefined
    // pixel, and never a pixel the part found undefined before.
    constexpr int32_t kSide = kLargestPixelRect + 2;
    BoxValue values[kSide][kSide];
    bool evaluated[kSide][kSide] = {};
    auto valueAt = [&](int32_t row, int32_t column, const Box& b) -> const BoxValue& {
        const int32_t i = row - r.top + 1, j = column - r.left + 1;
        BoxValue& p = values[i][j];
        if (evaluated[i][j])
            return p;
        evaluated[i][j] = true;
        if (known.IsUndefined(row, column)) {
            p = BoxValue{Interval{NAN, NAN}, false, false};
            return p;
        }
        p = RelationOver(b, evaluations);
        if (std::isnan(p.v.hi))
            known.NoteUndefined(row, column);
        return p;
    };
    // An undefined pixel holds defined points only at the edge of the
    // domain, where a pixel beside it is defined; one amid undefined pixels
    // is decided by its own evaluation, not by searching its sub-boxes.
    auto besideDefined = [&](int32_t row, int32_t column) {
        for (int32_t dr = -1; dr <= 1; ++dr) {
            for (int32_t dc = -1; dc <= 1; ++dc) {
                if ((dr != 0 || dc != 0) &&
                    !std::isnan(valueAt(row + dr, column + dc, WorldBox(row + dr, column + dc, row + dr + 1,
                                                                         column + dc + 1))
                                    .v.hi))
                    return true;
            }
        }
        return false;
    };
    for (int32_t row = r.top; row < r.bottom; ++row) {
        for (int32_t column = r.left; column < r.right; ++column) {
            const Box p = WorldBox(row, column, row + 1, column + 1);
            const BoxValue& value = valueAt(row, column, p);
            const int32_t level = PixelLevel(
                p, value, [&] { return !value.whollyUndefined && besideDefined(row, column); }, evaluations);
            if (jobs.StopRequested())
                return false;
            if (level != MaskClear)
                StoreLevel(row, column, level);
        }
    }
    return true;
}

int32_t A2DInequality::PixelLevel(const Box& p, const BoxValue& value, const std::function<bool()>& besideDefined,
                                  int64_t& evaluations)
{
    const Interval pv = value.v;
    if (IsExactly(pv, 0))
        return MaskClear;
    if (IsExactly(pv, 1))
        return value.partlyDefined ? PartLevel(MaskFull) : MaskFull;
    if (std::isnan(pv.hi))
        return UndefinedPixelLevel(p, besideDefined(), evaluations);
    if (value.partlyDefined && !isEquation && evaluationMode == CornerSample)
        return AnySubBoxMayHold(p, evaluations);  // the corner may lie outside the domain
    return DecideUndecidedPixel(p, evaluations);
}

int32_t A2DInequality::ConstantLevel(int32_t truth, int64_t& evaluations)
{
    if (!constantSides)
        return -1;
    // Sides equal over the whole view are region, never a line.
    if (part == RelationPart::NonStrictLine)
        return MaskClear;
    if (truth >= 0)
        return truth == 1 ? MaskFull : MaskClear;
    if (ConstantVerdict() == static_cast<int32_t>(Verdict::Undecided))
        return MaskLight;
    const int32_t known = constantLevel.load(std::memory_order_relaxed);
    if (known != kNotAsked)
        return known;
    // Not proven: one pixel decided as any other is, its level every
    // pixel's. Its neighbours are as undefined as it is.
    const Box p = WorldBox(maskRect.top, maskRect.left, maskRect.top + 1, maskRect.left + 1);
    const int32_t level = PixelLevel(p, RelationOver(p, evaluations), [] { return false; }, evaluations);
    if (jobs.StopRequested())
        return -1;
    constantLevel.store(level, std::memory_order_relaxed);
    return level;
}

int32_t A2DInequality::UndefinedPixelLevel(const Box& box, bool besideDefined, int64_t& evaluations)
{
    // An equation undefined only at a removable point or a jump in the
    // pixel is decided as beside one; else the pixel holds defined points
    // only at the edge of the domain.
    if (isEquation && besideDefined) {
        const int32_t level = LevelBesideTrouble(box, evaluations);
        if (level >= 0)
            return level;
    }
    return besideDefined ? PartLevel(AnySubBoxMayHold(box, evaluations)) : MaskClear;
}

int32_t A2DInequality::DecideUndecidedPixel(const Box& box, int64_t& evaluations)
{
    if (isEquation) {
        // Extremes at proven corners decide before the doubles' corners,
        // which may differ in sign by rounding alone.
        if (const int32_t truth = TruthByExtremes(box, evaluations); truth >= 0)
            return truth == 1 ? MaskFull : MaskClear;
        const CornerAnswer corners = CornersProveSolution(box, evaluations);
        if (corners != CornerAnswer::Open)
            return corners == CornerAnswer::Holds ? MaskFull : MaskClear;
        if (const int32_t sign = SlopesSign(box, evaluations))
            return TruthOfSign(sign) == 1 ? MaskFull : MaskClear;
        const int32_t level = LevelBesideTrouble(box, evaluations);
        return level >= 0 ? level : AnySubBoxMayHold(box, evaluations);
    }
    switch (evaluationMode) {
    case CornerSample:
        return relation->EvaluateAtXY(box.x0, box.y1) == 1 ? MaskFull : MaskClear;
    case LightBoundary:
        return MaskLight;
    default:
        return ClassifyBoundaryPixel(box, evaluations);
    }
}

int32_t A2DInequality::LevelBesideTrouble(const Box& box, int64_t& evaluations)
{
    // Beside a point where terms cancel (x/x, (x^2-1)/(x-1)) or a quotient
    // jumps (x/abs(x)), the sides' bounds stay wide however small the box,
    // by the same share at every zoom, and no search narrows them: the
    // pixel is decided by the sign of the sides' difference at points
    // spread over it. Only a point the difference settles around on both
    // sides is taken, never a pole, and a jump's two sides are never
    // joined.
    if (!sides || sidesHaveSteps)
        return -1;
    PartialDomainScope domains;
    for (int32_t axis = 0; axis < 2; ++axis) {
        const PixelSlice slice(box.x0, box.x1, box.y0, box.y1, axis, sides);
        const double width = slice.hi - slice.lo, size = std::max(1.0, std::fabs(slice.Mid()));
        const double reach = TroubleReach(slice.lo, slice.hi);
        const double search = std::max(kTroubleReaches * reach, kTroubleRoots * std::sqrt(width * size));
        const double across = slice.AcrossMid(), a = slice.Mid() - search, b = slice.Mid() + search;
        auto over = [&](double lo, double hi) { return slice.Over(lo, hi, across, across, evaluations); };
        FoundTrouble& found = tFoundTroubles[std::hash<double>{}(across) % kFoundTroubles];
        if (found.axis == axis && found.across == across && found.reach == reach && a < found.point &&
            found.point < b) {
            // The point found for a pixel beside this one, and nothing
            // else in this one's search either side of it.
            const double d = reach * 0x1p-20;
            if (IsFiniteInterval(over(a, found.point - d)) && IsFiniteInterval(over(found.point + d, b)))
                return SampledLevel(slice, found.jump, found.point, reach, evaluations);
        }
        double point;
        TroubleKind kind = ClassifyTrouble(over, a, b, [this] { return jobs.StopRequested(); }, point);
        if (kind == TroubleKind::None)
            continue;
        // Bounds beside the point settle alike on both sides of a jump that
        // its terms' own bounds blur (x/abs(x)): the values either side
        // tell, a jump's step staying as the two points close in.
        if (kind == TroubleKind::Removable) {
            auto step = [&](double d) { return slice.At(point + d, across) - slice.At(point - d, across); };
            const double wide = step(reach), close = step(reach / 16);
            if (!std::isfinite(wide) || !std::isfinite(close))
                return -1;
            if (std::fabs(close) > std::max(0.5 * std::fabs(wide), width))
                kind = TroubleKind::Jump;
        }
        found = FoundTrouble{axis, across, reach, point, kind == TroubleKind::Jump};
        return SampledLevel(slice, found.jump, point, reach, evaluations);
    }
    return -1;
}

std::array<A2DInequality::Box, kSubBoxes * kSubBoxes> A2DInequality::SubBoxes(const Box& box)
{
    // The diagonals first: a curve through the pixel most likely crosses
    // one of them.
    static const auto order = [] {
        std::vector<std::pair<int32_t, int32_t>> cells;
        for (int32_t i = 0; i < kSubBoxes; ++i)
            cells.emplace_back(i, i);
        for (int32_t i = 0; i < kSubBoxes; ++i) {
            if (i != kSubBoxes - 1 - i)
                cells.emplace_back(i, kSubBoxes - 1 - i);
        }
        for (int32_t i = 0; i < kSubBoxes; ++i) {
            for (int32_t j = 0; j < kSubBoxes; ++j) {
                if (i != j && i + j != kSubBoxes - 1)
                    cells.emplace_back(i, j);
            }
        }
        return cells;
    }();
    std::array<Box, kSubBoxes * kSubBoxes> pieces;
    int32_t count = 0;
    for (const auto& [i, j] : order) {
        pieces[count++] = Box{PieceEnd(box.x0, box.x1, i, kSubBoxes), PieceEnd(box.x0, box.x1, i + 1, kSubBoxes),
                              PieceEnd(box.y0, box.y1, j, kSubBoxes), PieceEnd(box.y0, box.y1, j + 1, kSubBoxes)};
    }
    return pieces;
}

int32_t A2DInequality::AnySubBoxMayHold(const Box& box, int64_t& evaluations)
{
    tSearchedPixel = SearchedPixel{box.x0, box.x1, box.y0, box.y1, -1};
    const auto pieces = SubBoxes(box);
    SearchBudget budget{std::min(evaluations + kPixelSearchBudget, tSearchEnd), false};
    if (AnyPieceMayHold(pieces.data(), kSubBoxes * kSubBoxes, kMayHoldDepth, evaluations, budget))
        return MaskFull;
    // Given up before the search ended: neither shown as holding nor left
    // blank.
    return budget.exhausted ? MaskLight : MaskClear;
}

std::array<A2DInequality::Box, 4> A2DInequality::QuartersOf(const Box& box)
{
    const double xm = 0.5 * (box.x0 + box.x1), ym = 0.5 * (box.y0 + box.y1);
    return {Box{box.x0, xm, box.y0, ym}, Box{xm, box.x1, ym, box.y1}, Box{box.x0, xm, ym, box.y1},
            Box{xm, box.x1, box.y0, ym}};
}

A2DInequality::BoxAnswer A2DInequality::AskBox(const Box& box, int32_t depth, int64_t& evaluations,
                                               SearchBudget& budget)
{
    const Interval v = RelationOver(box, evaluations).v;
    if (std::isnan(v.hi))
        return BoxAnswer::Undefined;
    if (v.hi != 1)
        return BoxAnswer::False;
    // Certainly true, or an inequality's boundary, which intervals find as
    // they are; an equation's undecided box must have a part that is too.
    if (v.lo == 1 || !isEquation)
        return BoxAnswer::MayHold;
    if (depth <= kPoleDepth && PoleInside(box, evaluations))
        return BoxAnswer::False;
    if (depth == 0)
        return BoxAnswer::MayHold;
    const CornerAnswer corners = CornersProveSolution(box, evaluations);
    if (corners != CornerAnswer::Open)
        return corners == CornerAnswer::Holds ? BoxAnswer::MayHold : BoxAnswer::False;
    if (const int32_t sign = SlopesSign(box, evaluations))
        return TruthOfSign(sign) == 1 ? BoxAnswer::MayHold : BoxAnswer::False;
    const std::array<Box, 4> parts = QuartersOf(box);
    return AnyPieceMayHold(parts.data(), 4, depth - 1, evaluations, budget) ? BoxAnswer::MayHold : BoxAnswer::False;
}

bool A2DInequality::PoleInside(const Box& box, int64_t& evaluations)
{
    if (!sides)
        return false;
    PartialDomainScope domains;
    auto over = [&](const Box& b) {
        const Interval g = sides->EvaluateOverBoxXY(b.x0, b.x1, b.y0, b.y1);
        ++evaluations;
        PartialDomainScope::TakeNotes();
        return g;
    };
    auto unbounded = [&](const Box& b) {
        const Interval g = over(b);
        return std::isinf(g.lo) || std::isinf(g.hi);
    };
    // Only a pixel with a pole in it or half a pixel beside it (where the
    // sides are not bounded, or not defined throughout: 0/0 leaves no
    // bound either): asked once a pixel.
    SearchedPixel& pixel = tSearchedPixel;
    if (pixel.poleNear < 0) {
        const double w = 0.5 * (pixel.x1 - pixel.x0), h = 0.5 * (pixel.y1 - pixel.y0);
        pixel.poleNear = !IsFiniteInterval(over(Box{pixel.x0 - w, pixel.x1 + w, pixel.y0 - h, pixel.y1 + h}));
    }
    if (pixel.poleNear == 0)
        return false;
    if (unbounded(box))
        return true;
    // Beside a pole the sides' terms grow together and their bounds cancel
    // at no depth (y/(x^2-1) = 1/(x-1) by x = 1): a box there whose corners
    // keep one sign holds no solution either.
    const PointEvaluator at = MakePointEvaluator(sides);
    bool negative = false, positive = false;
    for (double x : {box.x0, box.x1}) {
        for (double y : {box.y0, box.y1}) {
            const double g = at.AtXY(x, y);
            if (!std::isfinite(g) || g == 0)
                return false;
            negative |= g < 0;
            positive |= g > 0;
        }
    }
    return negative != positive;
}

bool A2DInequality::AnyPieceMayHold(const Box* pieces, int32_t count, int32_t depth, int64_t& evaluations,
                                    SearchBudget& budget)
{
    bool undefined[kSubBoxes * kSubBoxes] = {};
    bool anyDefined = false;
    for (int32_t i = 0; i < count; ++i) {
        if (budget.exhausted || evaluations >= budget.end) {
            budget.exhausted = true;
            return false;
        }
        const BoxAnswer answer = AskBox(pieces[i], depth, evaluations, budget);
        if (answer == BoxAnswer::MayHold)
            return true;
        if (jobs.StopRequested())
            return false;
        undefined[i] = answer == BoxAnswer::Undefined;
        anyDefined = anyDefined || !undefined[i];
    }
    // An undefined piece is searched only beside a defined one: at the edge
    // of the domain, not all over a region where nothing is defined.
    if (!anyDefined || depth == 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!undefined[i])
            continue;
        const std::array<Box, 4> parts = QuartersOf(pieces[i]);
        if (AnyPieceMayHold(parts.data(), 4, depth - 1, evaluations, budget))
            return true;
    }
    return false;
}

int32_t A2DInequality::PartLevel(int32_t level) const
{
    return level == MaskFull && !isEquation && evaluationMode != CornerSample ? MaskLight : level;
}

int32_t A2DInequality::ClassifyBoundaryPixel(const Box& box, int64_t& evaluations)
{
    // A pixel whose extremes lie at corners holds what they hold: one that
    // touches a strict inequality's boundary at a corner alone holds none
    // of it.
    if (const int32_t truth = TruthByExtremes(box, evaluations); truth >= 0)
        return truth == 1 ? MaskFull : MaskClear;
    const PointEvaluator at = MakePointEvaluator(relation);
    const double e = at.AtXY(box.x0, box.y1);
    const double others[] = {at.AtXY(box.x1, box.y0), at.AtXY(box.x1, box.y1), at.AtXY(box.x0, box.y0)};
    for (double o : others) {
        if (o != e)
            return MaskLight;
    }
    // The corners agree: the pixel takes their value unless some part of
    // it may take the other, which the slopes, or its sub-boxes, an
    // undecided one halved a few times more, rule out where interval
    // arithmetic can.
    if (const int32_t sign = SlopesSign(box, evaluations))
        return TruthOfSign(sign) == 1 ? MaskFull : MaskClear;
    const double other = e == 1 ? 0 : 1;
    for (const Box& piece : SubBoxes(box)) {
        if (MayTake(piece, other, kDecideDepth, evaluations))
            return MaskLight;
        if (jobs.StopRequested())
            return MaskClear;
    }
    return e == 1 ? MaskFull : MaskClear;
}

bool A2DInequality::MayTake(const Box& box, double truth, int32_t depth, int64_t& evaluations)
{
    const BoxValue value = RelationOver(box, evaluations);
    const Interval v = value.v;
    if (std::isnan(v.hi))
        return !value.whollyUndefined;
    if (!(v.lo <= truth && truth <= v.hi))
        return false;
    if (v.lo == v.hi || depth == 0)
        return true;
    if (!value.partlyDefined) {
        if (const int32_t sign = SlopesSign(box, evaluations))
            return TruthOfSign(sign) == truth;
    }
    for (const Box& quarter : QuartersOf(box)) {
        if (MayTake(quarter, truth, depth - 1, evaluations))
            return true;
    }
    return false;
}

A2DInequality::CornerAnswer A2DInequality::CornersProveSolution(const Box& box, int64_t& evaluations)
{
    if (!sides)
        return CornerAnswer::Open;
    bool negative = false, positive = false;
    int32_t zeros = 0;
    const PointEvaluator at = MakePointEvaluator(sides);
    for (double x : {box.x0, box.x1}) {
        for (double y : {box.y0, box.y1}) {
            const double g = at.AtXY(x, y);
            negative |= g < 0;
            positive |= g > 0;
            zeros += g == 0;
        }
    }
    if (zeros == 4) {
        // Sides the doubles round alike at every corner: the ball
        // arithmetic tells them apart (x (1 + 10^-17) = x), or finds them
        // equal at every corner (x - x = 0, x + y = y + x), where the
        // relation holds over a region whose pixels intervals never decide.
        // Unproven, the doubles' equality stands.
        negative = positive = false;
        zeros = 0;
        for (double x : {box.x0, box.x1}) {
            for (double y : {box.y0, box.y1}) {
                const int32_t sign = ExactSign(x, y);
                if (sign == kNoExactSign)
                    return CornerAnswer::Holds;
                negative |= sign < 0;
                positive |= sign > 0;
                zeros += sign == 0;
            }
        }
        if (zeros == 4)
            return TruthOfSign(kZeroOverBox) == 1 ? CornerAnswer::Holds : CornerAnswer::Fails;
        if (zeros == 0 && (!negative || !positive))
            return CornerAnswer::Fails;
    }
    // A curve through a corner alone keeps to its pixels.
    if (!negative || !positive)
        return CornerAnswer::Open;
    // Continuous over the box: finite there, with no jump and no edge of
    // the domain inside.
    PartialDomainScope domains;
    const Interval g = sides->EvaluateOverBoxXY(box.x0, box.x1, box.y0, box.y1);
    ++evaluations;
    const bool continuous =
        IsFiniteInterval(g) && (PartialDomainScope::TakeNotes() & (NotePartlyDefined | NoteJumped)) == 0;
    return continuous ? CornerAnswer::Holds : CornerAnswer::Open;
}

double A2DInequality::TruthOfSign(int32_t sign) const
{
    if (sign == kZeroOverBox && part != RelationPart::Whole)
        return part == RelationPart::NonStrictRegion ? 1 : 0;
    const int32_t g = sign == kZeroOverBox ? 0 : sign;
    switch (relation->tree->kind) {
    case KindLess: return g < 0;
    case KindLeq: return g <= 0;
    case KindGreater: return g > 0;
    case KindGeq: return g >= 0;
    default: return g == 0;
    }
}

bool A2DInequality::SlopesOver(const Box& pixels, Interval* gx, Interval* gy, Interval* centre,
                               int64_t& evaluations)
{
    if (!sides)
        return false;
    const Box box = Enclosing(pixels);
    const double xm = 0.5 * (box.x0 + box.x1), ym = 0.5 * (box.y0 + box.y1);
    // Over the whole box, or the slopes prove nothing: they must be finite
    // everywhere on it, with no edge of the domain inside.
    PartialDomainScope domains;
    *gx = slopes[0]->EvaluateOverBoxXY(box.x0, box.x1, box.y0, box.y1);
    *gy = slopes[1]->EvaluateOverBoxXY(box.x0, box.x1, box.y0, box.y1);
    *centre = sides->EvaluateOverBoxXY(xm, xm, ym, ym);
    evaluations += 3;
    // A slope may jump (that of an absolute value): its bounds still hold.
    uint32_t notes = PartialDomainScope::TakeNotes() & (NotePartlyDefined | NoteWhollyUndefined);
    if (sidesHaveSteps) {
        // The sides are differentiable over the box only where no step
        // function jumps in it.
        sides->EvaluateOverBoxXY(box.x0, box.x1, box.y0, box.y1);
        ++evaluations;
        notes |= PartialDomainScope::TakeNotes();
    }
    auto finite = [](Interval v) { return std::isfinite(v.lo) && std::isfinite(v.hi) && v.lo <= v.hi; };
    return !(notes & (NotePartlyDefined | NoteWhollyUndefined | NoteJumped)) && finite(*gx) && finite(*gy) &&
           finite(*centre);
}

int32_t A2DInequality::CornerSign(double x, double y) const
{
    // The interval at the point proves most signs; only one around 0 asks
    // the ball arithmetic. A pixel's corner whose doubles round (the scale
    // no power of two) is judged over the doubles a few steps around it,
    // and near 0 at the corner itself.
    const bool rounded = IsRoundedPixelCorner(x, y);
    const auto around = [rounded](double v, double toward) {
        for (int32_t step = 0; rounded && step < 4; ++step)
            v = std::nextafter(v, toward);
        return v;
    };
    const Interval g =
        sides->EvaluateOverBoxXY(around(x, -kInf), around(x, kInf), around(y, -kInf), around(y, kInf));
    PartialDomainScope::TakeNotes();
    if (g.lo > 0 || g.hi < 0)
        return g.lo > 0 ? 1 : -1;
    if (!rounded && g.lo == 0 && g.hi == 0)
        return 0;
    const int32_t sign = rounded ? ExactSignAtPixelCorner(x, y) : kNoExactSign;
    return sign != kNoExactSign ? sign : ExactSign(x, y);
}

int32_t A2DInequality::PixelEdge(double v, bool across) const
{
    // The edge WorldBox makes of a pixel edge whose offset from the origin
    // is a whole or half number, exact in doubles, and whether v is that
    // offset over the scale or rounds it.
    const ViewMapping& m = computedMapping;
    const double scale = across ? m.scaleX : m.scaleY, origin = across ? m.originX : m.originY;
    const double offset = std::round(across ? v * scale + origin + 0.5 : origin + 0.5 + v * scale) - origin - 0.5;
    if ((across ? offset * m.unitsPerPixelX : -offset * m.unitsPerPixelY) != v)
        return kNoPixelEdge;
    return std::fma(v, scale, -offset) == 0 ? kExactPixelEdge : kRoundedPixelEdge;
}

bool A2DInequality::IsRoundedPixelCorner(double x, double y) const
{
    const int32_t across = PixelEdge(x, true), up = PixelEdge(y, false);
    return across != kNoPixelEdge && up != kNoPixelEdge && (across == kRoundedPixelEdge || up == kRoundedPixelEdge);
}

A2DInequality::Box A2DInequality::Enclosing(const Box& box) const
{
    // A few steps: the edge's double lies within two of the offset over
    // the scale, from the rounding of the scale's reciprocal and of their
    // product.
    const auto out = [&](double v, bool across, double toward) {
        for (int32_t step = PixelEdge(v, across) == kRoundedPixelEdge ? 0 : 4; step < 4; ++step)
            v = std::nextafter(v, toward);
        return v;
    };
    return Box{out(box.x0, true, -kInf), out(box.x1, true, kInf), out(box.y0, false, -kInf),
               out(box.y1, false, kInf)};
}

int32_t A2DInequality::ExactSignAtPixelCorner(double x, double y) const
{
    if (!exactAtPixels)
        return kNoExactSign;
    // The corner is each edge's offset from the origin over the scale.
    const ViewMapping& m = computedMapping;
    static const uint32_t codes[4] = {CodeX, CodeU, CodeY, CodeV};
    const double values[4] = {std::round(x * m.scaleX + m.originX + 0.5) - m.originX - 0.5, m.scaleX,
                              std::round(m.originY + 0.5 + y * m.scaleY) - m.originY - 0.5, m.scaleY};
    return SignOf(ProveTreeValueAt(exactAtPixels, 1, codes, values, 4, &RunningPartStopped));
}

bool A2DInequality::ExtremeSigns(const Box& box, Interval gx, Interval gy, int32_t* least, int32_t* greatest)
{
    // Affine sides take their extremes at corners whatever the signs of
    // their slopes; others where each slope keeps one sign over the box.
    const bool affine =
        !slopes[0]->DependsOn(CodeX) && !slopes[0]->DependsOn(CodeY) && !slopes[1]->DependsOn(CodeX) &&
        !slopes[1]->DependsOn(CodeY);
    auto keepsSign = [](Interval g) { return g.lo >= 0 || g.hi <= 0; };
    if (!affine && !(keepsSign(gx) && keepsSign(gy)))
        return false;
    *least = 2;
    *greatest = -2;
    auto take = [&](double x, double y) {
        const int32_t sign = CornerSign(x, y);
        *least = std::min(*least, sign);
        *greatest = std::max(*greatest, sign);
        return sign != kNoExactSign;
    };
    if (affine) {
        for (double x : {box.x0, box.x1}) {
            for (double y : {box.y0, box.y1}) {
                if (!take(x, y))
                    return false;
            }
        }
        return true;
    }
    // Rising along x (gx >= 0): least at x0, greatest at x1.
    const bool risesX = gx.lo >= 0, risesY = gy.lo >= 0;
    return take(risesX ? box.x0 : box.x1, risesY ? box.y0 : box.y1) &&
           take(risesX ? box.x1 : box.x0, risesY ? box.y1 : box.y0);
}

int32_t A2DInequality::TruthByExtremes(const Box& box, int64_t& evaluations)
{
    PartialDomainScope domains;
    Interval gx, gy, centre;
    int32_t least, greatest;
    if (!SlopesOver(box, &gx, &gy, &centre, evaluations) || !ExtremeSigns(box, gx, gy, &least, &greatest))
        return -1;
    if (least == 0 && greatest == 0)
        return static_cast<int32_t>(TruthOfSign(kZeroOverBox));
    // An equation holds at a point between its extremes, the difference
    // being continuous over the box.
    if (isEquation)
        return least <= 0 && 0 <= greatest;
    // An inequality's truth follows the sign of the difference: where both
    // extremes agree, so does every point between them.
    const double low = TruthOfSign(least), high = TruthOfSign(greatest);
    return low == high ? static_cast<int32_t>(low) : -1;
}

int32_t A2DInequality::SlopesSign(const Box& pixels, int64_t& evaluations)
{
    const Box box = Enclosing(pixels);
    // What is evaluated here notes nothing for the caller.
    PartialDomainScope domains;
    Interval gx, gy, centre;
    if (!SlopesOver(box, &gx, &gy, &centre, evaluations))
        return 0;
    const double xm = 0.5 * (box.x0 + box.x1), ym = 0.5 * (box.y0 + box.y1);
    // The offsets from the centre hold 0: enclosures of the box's half
    // widths, whatever the rounding of the midpoint.
    const Interval dx = IntervalSubtract(Interval{box.x0, box.x1}, Interval{xm, xm});
    const Interval dy = IntervalSubtract(Interval{box.y0, box.y1}, Interval{ym, ym});
    const Interval change = IntervalAdd(IntervalMultiply(gx, dx), IntervalMultiply(gy, dy));
    const Interval v = IntervalAdd(centre, change);
    if (v.lo > 0 || v.hi < 0)
        return v.lo > 0 ? 1 : -1;
    // Extremes at corners: their exact signs decide where they agree, a
    // difference such as x (b b - 3) whose slope the doubles lose included.
    int32_t least, greatest;
    if (ExtremeSigns(box, gx, gy, &least, &greatest) && (least > 0 || greatest < 0 || greatest == least))
        return least > 0 ? 1 : greatest < 0 ? -1 : kZeroOverBox;
    // The sides round alike at the centre, and their terms cancel in the
    // slopes (y + 10^16 + 1 = y + 10^16, x - x >= 0) or round alike at
    // every corner too (x (1 + 10^-17) > x): the doubles cannot tell them
    // apart anywhere in the box.
    if (!(centre.lo <= 0 && 0 <= centre.hi))
        return 0;
    // With slopes exactly 0 the difference is its value at the centre
    // throughout (2 x against x sqrt(2)^2, whose doubles differ).
    if (FlatSides(box)) {
        const int32_t sign = ExactSign(xm, ym);
        return sign == kNoExactSign ? 0 : sign == 0 ? kZeroOverBox : sign;
    }
    return IsExactly(change, 0) || CornersRoundAlike(box) ? ExactSignOver(box) : 0;
}

bool A2DInequality::CornersRoundAlike(const Box& box) const
{
    const PointEvaluator at = MakePointEvaluator(sides);
    for (double x : {box.x0, box.x1}) {
        for (double y : {box.y0, box.y1}) {
            if (at.AtXY(x, y) != 0)
                return false;
        }
    }
    return true;
}

int32_t A2DInequality::ExactSignOver(const Box& box)
{
    const int32_t sign = ExactSign(0.5 * (box.x0 + box.x1), 0.5 * (box.y0 + box.y1));
    if (sign == kNoExactSign)
        return 0;
    for (double x : {box.x0, box.x1}) {
        for (double y : {box.y0, box.y1}) {
            if (ExactSign(x, y) != sign)
                return 0;
        }
    }
    return sign == 0 ? kZeroOverBox : sign;
}

void A2DInequality::StoreLevel(int32_t row, int32_t column, int32_t level)
{
    const int32_t c = column - maskRect.left;
    uint8_t* p = mask + static_cast<size_t>(row - maskRect.top) * maskRowBytes + c / 4;
    const int32_t shift = 6 - 2 * (c % 4);
    StoreByte(p, static_cast<uint8_t>((LoadByte(p) & ~(3 << shift)) | ((level & levelCap) << shift)));
}

void A2DInequality::FillRect(const ShortRect& r, int32_t level)
{
    const int32_t c0 = r.left - maskRect.left, c1 = r.right - maskRect.left;
    for (int32_t row = r.top; row < r.bottom; ++row) {
        uint8_t* line = mask + static_cast<size_t>(row - maskRect.top) * maskRowBytes;
        for (int32_t byte = c0 / 4; byte * 4 < c1; ++byte) {
            uint8_t bits = 0;
            for (int32_t c = std::max(c0, byte * 4); c < std::min(c1, byte * 4 + 4); ++c)
                bits |= static_cast<uint8_t>((level & levelCap) << (6 - 2 * (c % 4)));
            StoreByte(line + byte, static_cast<uint8_t>(LoadByte(line + byte) | bits));
        }
    }
}

int32_t A2DInequality::LevelAt(int32_t row, int32_t column) const
{
    const int32_t c = column - maskRect.left;
    const uint8_t byte = LoadByte(mask + static_cast<size_t>(row - maskRect.top) * maskRowBytes + c / 4);
    return (byte >> (6 - 2 * (c % 4))) & 3;
}

bool A2DInequality::IsSet(int32_t row, int32_t column) const
{
    return (LevelAt(row + maskRect.top, column + maskRect.left) & 1) != 0;
}

int32_t A2DInequality::GetStatus()
{
    if (!IsComplete())
        return MessageNone;
    if (planeTruthLow.load(std::memory_order_relaxed) == 0 && planeTruthHigh.load(std::memory_order_relaxed) == 0)
        return isEquation ? MessageNotSatisfiedAnywhere : MessageFalseEverywhere;
    const uint32_t bytes = MaskBytes();
    for (uint32_t i = 0; i < bytes; ++i) {
        if (LoadByte(mask + i))
            return levelCap == MaskFull ? MessageNone : MessageConditionUndecidedLight;
    }
    return isEquation ? MessageNotSatisfiedInRegion : MessageFalseInRegion;
}

void A2DInequality::VariableChanged(uint32_t code)
{
    const bool inRelation = relation && relation->DependsOn(code);
    if (!inRelation && !(color && color->DependsOn(code)))
        return;
    // Running parts read the constants: they go stale only once no part runs.
    StopJobs();
    InvalidateConstants(color, relation, boundary, sides, slopes[0], slopes[1]);
    if (!mask)
        return;
    if (inRelation && exactSides) {
        // The slider's value is written into the ball arithmetic's copy.
        PrepareExactSides();
    }
    if (inRelation && code != DocSliderVariable(relation->doc)) {
        Restart();
    } else if (inRelation) {
        // The slider moved: a value seen before shows its stored mask.
        StopJobs();
        if (imageCache.Recall(DocSliderValue(relation->doc), mask, MaskBytes()))
            pending.count = 0;
        else
            ResetMask();
        StartJobs();
    } else if (color && color->DependsOn(code)) {
        // The mask stays; the parts finish at once and ask for a redraw.
        StartJobs();
    }
}

void A2DInequality::SetOption(int32_t code, double value)
{
    if (code == OptionPlottingMode) {
        for (int32_t mode : {CornerSample, LightBoundary, ClassifiedBoundary}) {
            if (value == mode)
                evaluationMode = mode;
        }
        // Masks of the other mode must not come back with the slider.
        imageCache.Clear();
        StopJobs();
        ResetMask();
        StartJobs();
    } else if (code == OptionColor && color) {
        color->SetColorCode(value);
    }
}

void A2DInequality::Restart()
{
    imageCache.Clear();
    StopJobs();
    ResetMask();
    StartJobs();
}

bool A2DInequality::MappingMoved() const
{
    const ViewMapping& m = *mapping;
    const ViewMapping& c = computedMapping;
    return !EqualShortRects(m.rect, c.rect) || m.originX != c.originX || m.originY != c.originY ||
           m.scaleX != c.scaleX || m.scaleY != c.scaleY;
}

void A2DInequality::Draw()
{
    if (!color || color->IsHidden())
        return;
    if (MappingMoved()) {
        // The view changed its drawing mapping without telling its plots
        // (switching to or from its supersampled surface): the mask belongs
        // to another mapping and is made afresh.
        StopJobs();
        imageCache.Clear();
        BudgetFree(mask);
        AllocateMask();
        ResetMask();
        if (mask)
            StartJobs();
        return;
    }
    if (!mask)
        return;
    const bool complete = IsComplete();
    if (complete)
        imageCache.Store(mask, MaskBytes());
    if (!LockPortSurface())
        return;
    // While parts still run they write the mask: a snapshot is drawn. Once
    // they are all done (their done flags read with acquire) nothing writes
    // it until this thread starts them again, and it is drawn as it is.
    std::vector<uint8_t> snapshot;
    if (!complete) {
        snapshot.resize(MaskBytes());
        for (size_t i = 0; i < snapshot.size(); ++i)
            snapshot[i] = LoadByte(mask + i);
    }
    const uint8_t* drawn = complete ? mask : snapshot.data();
    // An equation's pixels make a curve one pixel wide: widened to the
    // pane's line width in half pixels as every other curve is drawn, and on
    // a scaled screen, whose pixels are smaller, on to as much ink a logical
    // pixel as it has unscaled.
    RgbColor rgb = color->rgb.load(std::memory_order_relaxed);
    const int32_t halves = isEquation ? 2 * mapping->lineWidth / std::max(1, mapping->pixelsPerScreenPixelX) : 2;
    const double ratio = isEquation ? PanePixelRatio() : 1;
    if (halves > 2 || ratio > 1) {
        // A complete mask changes only after StopJobs: its widened copy is
        // made once and drawn again until then, or until the width changes.
        if (!complete || thickRatio != ratio || thickHalves != halves) {
            WidenEquation(drawn, halves, ratio);
            thickRatio = complete ? ratio : 0;
            thickHalves = halves;
        }
        drawn = thickMask.data();
        rgb = InkShare(rgb, thickShare);
    }
    DrawMaskTinted(drawn, maskRowBytes, maskRect, rgb, mapping->rect);
    UnlockPortSurface();
}

void A2DInequality::WidenEquation(const uint8_t* drawn, int32_t halves, double ratio)
{
    int32_t made = 0;
    const auto widen = [&](int32_t sixteenths) {
        made = sixteenths;
        thickMask.assign(MaskBytes(), 0);
        ThickenMask(drawn, thickMask.data(), maskRowBytes, maskWidth, maskRows, sixteenths / 16, sixteenths % 16);
        return static_cast<double>(CountMaskPixels(thickMask.data(), maskRowBytes, maskRows));
    };
    thickShare = 1;
    if (ratio <= 1) {
        widen(8 * halves);
        return;
    }
    // The least width in sixteenths of a pixel, from the line width on,
    // that holds ratio times the pixels: ratio + 1 pixels hold more.
    const double wanted = ratio * static_cast<double>(CountMaskPixels(drawn, maskRowBytes, maskRows));
    int32_t low = 8 * halves - 1, high = std::max(8 * halves, 16 * (static_cast<int32_t>(std::ceil(ratio)) + 1));
    double atHigh = widen(high);
    while (high - low > 1) {
        const int32_t middle = low + (high - low) / 2;
        const double at = widen(middle);
        if (at >= wanted) {
            high = middle;
            atHigh = at;
        } else {
            low = middle;
        }
    }
    if (made != high)
        widen(high);
    if (atHigh > 0)
        thickShare = std::min(1.0, wanted / atHigh);
}

bool A2DInequality::DrawsOnlyMasks() const
{
    return true;
}

void A2DInequality::ViewResized()
{
    StopJobs();
    imageCache.Clear();
    uint8_t* oldMask = mask;
    const ShortRect oldRect = maskRect;
    const int32_t oldRowBytes = maskRowBytes;
    AllocateMask();
    if (mask && oldMask) {
        // The bottom-left corners coincide.
        const int32_t dx = maskRect.left - oldRect.left, dy = maskRect.bottom - oldRect.bottom;
        const RECT moved{oldRect.left + dx, oldRect.top + dy, oldRect.right + dx, oldRect.bottom + dy};
        const int32_t top = std::max<int32_t>(moved.top, maskRect.top);
        const int32_t left = std::max<int32_t>(moved.left, maskRect.left);
        const int32_t bottom = std::min<int32_t>(moved.bottom, maskRect.bottom);
        const int32_t right = std::min<int32_t>(moved.right, maskRect.right);
        if (top < bottom && left < right) {
            ShortRect overlap, source;
            SetShortRect(overlap, top, left, bottom, right);
            SetShortRect(source, top - dy, left - dx, bottom - dy, right - dx);
            CopyMaskRect(oldMask, oldRowBytes, ShortPoint{oldRect.top, oldRect.left}, source, mask, maskRowBytes,
                         maskRect, overlap);
            OffsetAndClipRects(pending, dx, dy, maskRect);
            AddUncoveredStrips(pending, moved, maskRect);
        } else {
            ResetMask();
        }
    } else if (mask) {
        ResetMask();
    }
    BudgetFree(oldMask);
    if (mask)
        StartJobs();
}

void A2DInequality::ViewScrolled(int32_t dx, int32_t dy)
{
    if (!mask)
        return;
    StopJobs();
    ScrollMask(mask, maskRowBytes, maskRect, dx, dy);
    OffsetAndClipRects(pending, dx, dy, maskRect);
    const RECT moved{maskRect.left + dx, maskRect.top + dy, maskRect.right + dx, maskRect.bottom + dy};
    AddUncoveredStrips(pending, moved, maskRect);
    imageCache.Clear();
    StartJobs();
}

bool A2DInequality::CanTrace() const
{
    return mask && boundary && color && !color->IsHidden();
}

bool A2DInequality::HitTest(double x, double y)
{
    if (!CanTrace())
        return false;
    return HasSignChangeAround(boundary, 0, x, y, 4 * mapping->unitsPerPixelX, 4 * mapping->unitsPerPixelY);
}

NearestPointResult A2DInequality::NearestPoint(double x, double y, double tolerance, double, double)
{
    if (!CanTrace())
        return NearestPointResult{};
    return FindImplicitCrossings(boundary, 0, WorldPoint{x, y}, tolerance,
                                 tolerance * mapping->unitsPerPixelY / mapping->unitsPerPixelX);
}

void A2DInequality::ConsiderBoundaryPixel(int32_t col, int32_t row, double xm, double ym, double k, double& best,
                                          double& bx, double& by) const
{
    if (col < 0 || row < 0 || col >= maskWidth || row >= maskRows || !IsSet(row, col))
        return;
    bool inside = true;
    for (int32_t dr = -1; dr <= 1 && inside; ++dr) {
        for (int32_t dc = -1; dc <= 1 && inside; ++dc) {
            const int32_t r = std::clamp(row + dr, 0, maskRows - 1), c = std::clamp(col + dc, 0, maskWidth - 1);
            inside = IsSet(r, c);
        }
    }
    if (inside)
        return;
    const ViewMapping& m = *mapping;
    const double x = (col + maskRect.left - m.originX) * m.unitsPerPixelX;
    const double y = -(row + maskRect.top - m.originY) * m.unitsPerPixelY;
    const double d = (x - xm) * (x - xm) + k * (y - ym) * (y - ym);
    if (d < best) {
        best = d;
        bx = x;
        by = y;
    }
}

TraceInfo A2DInequality::Trace(double x, double y)
{
    TraceInfo readout;
    if (!CanTrace())
        return readout;
    const ViewMapping& m = *mapping;
    const int32_t px = m.XToPixelClipped(x) - maskRect.left, py = m.YToPixelClipped(y) - maskRect.top;
    const double ratio = m.unitsPerPixelX / m.unitsPerPixelY;
    const double k = ratio * ratio;
    double best = kInf, bx = 0, by = 0;
    double limit = std::max(maskWidth, maskRows);
    for (int32_t d = 0; d <= limit; ++d) {
        const double before = best;
        for (int32_t c = px - d; c <= px + d; ++c) {
            ConsiderBoundaryPixel(c, py - d, x, y, k, best, bx, by);
            if (d > 0)
                ConsiderBoundaryPixel(c, py + d, x, y, k, best, bx, by);
        }
        for (int32_t r = py - d + 1; r <= py + d - 1; ++r) {
            ConsiderBoundaryPixel(px - d, r, x, y, k, best, bx, by);
            ConsiderBoundaryPixel(px + d, r, x, y, k, best, bx, by);
        }
        // Nothing beyond the best distance found can be nearer.
        if (best < before)
            limit = std::sqrt(best) * m.scaleX + 1;
    }
    if (best == kInf)
        return readout;
    WorldPoint point{};
    if (FindImplicitPointNear(boundary, 0, WorldPoint{bx, by}, 2 * m.unitsPerPixelX, 2 * m.unitsPerPixelY,
                              WorldPoint{x, y}, &point)) {
        readout.x = point.x;
        readout.y = point.y;
        readout.kind = TracePoint;
        SnapTraceToAxes(boundary, 0, 4 * m.unitsPerPixelX, 4 * m.unitsPerPixelY, &readout);
    }
    return readout;
}
