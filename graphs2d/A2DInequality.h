// The plot of a relation in x and y: an inequality (or an And, Or or Not of
// them) shaded where it holds, or an implicit equation drawn where it holds.
// The view is filled in rectangles by interval evaluation: a rectangle on
// which the relation is certainly true is shaded at once, one on which it is
// certainly false is dropped, and an undecided one is halved until it is at
// most 10 pixels each way, whose pixels are then decided on their own boxes.
// So no pixel whose box is certainly false is shaded and none whose box is
// certainly true is left out; the undecided boundary pixels are shaded by
// the line's plotting mode. Each part owns a band of rows and a queue of
// rectangles in it; a stop puts what is left back into the pending list, so
// a pan or a resize computes only the exposed strips.
#pragma once

#include "graphs2d/A2DGraph.h"
#include "graphs2d/ImageCache.h"
#include "graphs2d/PixelRectList.h"
#include "graphs2d/PlotJobs.h"
#include "graphs2d/ViewMapping.h"
#include "numerics/Interval.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AGraphColor;
class PartialDomainScope;
class PixelDefinedness;
struct CompiledFormula;
struct FormulaNode;

// How the undecided pixels of an inequality are shaded.
enum InequalityMode : int32_t {
    // By the relation at the pixel's top-left corner.
    CornerSample = 0,
    // Light, as not decided.
    LightBoundary = 1,
    // Light when the pixel may hold the boundary, else by its corner.
    ClassifiedBoundary = 2,
};

// What a plot shows of a relation: all of it, or one of the two plots a
// non-strict inequality is drawn as (its strict region, its equality as the
// boundary line). Where the sides are equal over an area, that area is the
// region's, not a boundary line's (x - x >= 0 holds everywhere).
enum class RelationPart { Whole, NonStrictRegion, NonStrictLine };

// Mask levels: a pixel is shaded when the low bit of its level is set.
enum MaskLevel : int32_t {
    MaskClear = 0,
    MaskLight = 1,
    MaskFull = 3,
};

// SlopesSign: the sides' difference is 0 over the whole box.
constexpr int32_t kZeroOverBox = 2;
// ExactSign: not proven.
constexpr int32_t kNoExactSign = 3;

// Rectangles at most this many pixels each way are decided pixel by pixel.
constexpr int32_t kLargestPixelRect = 10;

// Bytes per mask row for a width in pixels: four pixels a byte, rounded up
// to whole words with room to spare.
int32_t MaskRowBytes(int32_t width);
// The halves of a rectangle too large to decide pixel by pixel: cut at the
// middle column when it is wider than high, else at the middle row. False
// for a rectangle small enough to be decided pixel by pixel.
bool SplitPixelRect(const ShortRect& r, ShortRect* first, ShortRect* second);

class A2DInequality : public A2DGraph {
public:
    // Takes over both formulas and the colour. relation is 1 where it holds
    // and 0 where not; boundary (or null) changes sign across the boundary
    // and serves hits and traces. parts: 0 for one per processor.
    // undecided: a condition of the statement could not be decided, so no
    // pixel is more than light.
    A2DInequality(CompiledFormula* relation, CompiledFormula* boundary, AGraphColor* color, int32_t evaluationMode,
                  bool isEquation, const ViewMapping* mapping, int32_t parts = 0,
                  RelationPart part = RelationPart::Whole, bool undecided = false);
    ~A2DInequality() override;
    A2DInequality(const A2DInequality&) = delete;
    A2DInequality& operator=(const A2DInequality&) = delete;

    int32_t ComputeChunk(int32_t part) override;
    bool IsComplete() override { return jobs.IsComplete(); }
    int32_t GetStatus() override;
    void VariableChanged(uint32_t code) override;
    void SetOption(int32_t code, double value) override;
    void Restart() override;
    bool HasResolution() override { return false; }
    void Draw() override;
    bool DrawsOnlyMasks() const override;
    void ViewResized() override;
    void ViewScrolled(int32_t dx, int32_t dy) override;
    bool HitTest(double x, double y) override;
    TraceInfo Trace(double x, double y) override;
    void Stop() override { StopJobs(); }
    NearestPointResult NearestPoint(double x, double y, double tolerance, double tLow, double tHigh) override;
    int GetHitPriority() override { return HitPriorityNext; }

    // Read by the tests and the benchmark once the plot is stopped or
    // complete.
    // The level of a pixel of the drawing mapping (inside the mask's rect).
    int32_t LevelAt(int32_t row, int32_t column) const;
    const uint8_t* Mask() const { return mask; }
    int32_t MaskBytesPerRow() const { return maskRowBytes; }
    const ShortRect& MaskRect() const { return maskRect; }
    const PixelRectList& Pending() const { return pending; }
    int32_t Mode() const { return evaluationMode; }
    bool IsEquation() const { return isEquation; }
    // Interval evaluations since construction (rectangles, pixels and
    // sub-boxes).
    int64_t BoxEvaluations() const { return boxEvaluations.load(std::memory_order_relaxed); }
    const ImageCache& Cache() const { return imageCache; }

private:
    struct Box {
        double x0, x1, y0, y1;
    };

    bool AllocateMask();
    void ResetMask();
    void PrepareFormulas();
    void StartJobs();
    void StopJobs();
    void DistributePending();
    void CollectQueues();
    uint32_t MaskBytes() const;
    Box WorldBox(int32_t top, int32_t left, int32_t bottom, int32_t right) const;
    // Decides the pixels of a rectangle small enough to be decided one by
    // one; false when stopped, nothing kept.
    bool DecidePixels(const ShortRect& r, PixelDefinedness& known, int64_t& evaluations);
    // The relation's truth over a box, the jumps of step functions in it
    // taken into account.
    struct BoxValue {
        Interval v;
        // Undefined on part of the box, the value that of the rest.
        bool partlyDefined;
        // Undefined, over the whole box.
        bool whollyUndefined;
    };
    BoxValue RelationOver(const Box& box, int64_t& evaluations);
    // The undecided value v of a box a step function jumps in, asked again
    // on either side of the jump.
    Interval ApartAtJumps(const Box& box, Interval v, int64_t& evaluations);
    // A pixel's level from its box's value; besideDefined is asked only
    // for a pixel undefined throughout.
    int32_t PixelLevel(const Box& p, const BoxValue& value, const std::function<bool()>& besideDefined,
                       int64_t& evaluations);
    // Every pixel's level when the relation holds neither x nor y, from
    // its truth (-1: not proven) or else one pixel's; -1 for any other.
    int32_t ConstantLevel(int32_t truth, int64_t& evaluations);
    // A pixel's level when its own box left the relation undefined;
    // besideDefined: a pixel beside it is defined.
    int32_t UndefinedPixelLevel(const Box& box, bool besideDefined, int64_t& evaluations);
    // A pixel's level when its own box left the relation undecided.
    int32_t DecideUndecidedPixel(const Box& box, int64_t& evaluations);
    int32_t AnySubBoxMayHold(const Box& box, int64_t& evaluations);
    // The level of a pixel beside a removable point or a jump of the sides'
    // difference, along x or y, from its values at points over the pixel;
    // -1 when there is no such point near or the values cannot be had.
    int32_t LevelBesideTrouble(const Box& box, int64_t& evaluations);
    // The 5 x 5 sub-boxes of a pixel, the diagonals first.
    static std::array<Box, 25> SubBoxes(const Box& box);
    // Some part of the box may take the truth value (0 or 1): an undecided
    // box is searched by its quarters depth times.
    bool MayTake(const Box& box, double truth, int32_t depth, int64_t& evaluations);
    // What the sides' difference at the box's corners proves: a solution
    // where it changes sign there and is continuous over the box, or where
    // it is 0 at every corner; none where the doubles cannot tell the sides
    // apart at any corner but the ball arithmetic finds one sign at all.
    enum class CornerAnswer { Holds, Fails, Open };
    CornerAnswer CornersProveSolution(const Box& box, int64_t& evaluations);
    // The sign the difference of the relation's sides keeps over the box
    // by its value at the centre and its slopes over the box (the
    // mean-value form), 0 when it may change: where the sides' own
    // intervals cannot cancel (two branches crossing at a saddle of the
    // difference, a thin region between terms of one variable), this one
    // narrows with the square of the box.
    // kZeroOverBox when the doubles cannot tell the sides apart over the
    // box and the ball arithmetic finds them equal at its centre and
    // corners (x - x >= 0).
    int32_t SlopesSign(const Box& box, int64_t& evaluations);
    // The slopes of the sides' difference over the box and its value at
    // the centre; false where they prove nothing (not finite, an edge of
    // the domain or a jump inside).
    bool SlopesOver(const Box& box, Interval* gx, Interval* gy, Interval* centre, int64_t& evaluations);
    // The sign of the sides' difference at a point, by its interval there
    // or else the ball arithmetic; kNoExactSign when not proven.
    int32_t CornerSign(double x, double y) const;
    // Whether v is an edge of pixels WorldBox makes (across: an x), and
    // whether its double is the edge or rounds it.
    enum { kNoPixelEdge, kExactPixelEdge, kRoundedPixelEdge };
    int32_t PixelEdge(double v, bool across) const;
    // (x, y) is a corner of pixels that its doubles round.
    bool IsRoundedPixelCorner(double x, double y) const;
    // The box with each edge that rounds a pixel edge moved a few doubles
    // outward: it holds the pixels' own box.
    Box Enclosing(const Box& box) const;
    // The exact sign at the corner of pixels (x, y) stands for,
    // kNoExactSign where it is not proven.
    int32_t ExactSignAtPixelCorner(double x, double y) const;
    // The signs of the sides' difference where it is least and greatest
    // over the box: at corners, where it is affine or each slope keeps one
    // sign there; false where it is neither or a sign is not proven.
    bool ExtremeSigns(const Box& box, Interval gx, Interval gy, int32_t* least, int32_t* greatest);
    // The relation's truth over a pixel by those signs, 1 for an equation
    // with a solution in it; -1 where they leave it open.
    int32_t TruthByExtremes(const Box& box, int64_t& evaluations);
    bool SlopesRuleOut(const Box& box, int64_t& evaluations)
    {
        const int32_t sign = SlopesSign(box, evaluations);
        return sign == 1 || sign == -1;
    }
    // Where the doubles cannot tell the sides apart: the sign of their
    // difference at the centre if the ball arithmetic finds it the same at
    // the corners too, kZeroOverBox for 0 there, else 0.
    int32_t ExactSignOver(const Box& box);
    // The sides' difference is 0 in doubles at every corner of the box.
    bool CornersRoundAlike(const Box& box) const;
    // The sign of the sides' difference at (x, y) in ball arithmetic, 0 by
    // the rule of a line's value (a difference still around 0 at the
    // highest precision is 0); kNoExactSign when not proven.
    int32_t ExactSign(double x, double y) const;
    // The relation's truth (1 or 0) where its sides' difference has the
    // sign, kZeroOverBox standing for 0.
    double TruthOfSign(int32_t sign) const;
    // A relation of neither x nor y decided as its line decides it, once
    // for the whole view: a Verdict, or kNoVerdict where the ball
    // arithmetic cannot evaluate it.
    int32_t ConstantVerdict();
    // That verdict as 1 or 0, or -1 when not proven.
    int32_t ConstantTruth();
    // Both slopes of the sides' difference are constants the ball
    // arithmetic proves 0 (x sqrt(2)^2 = 2 x, sin(pi) y = 0): the
    // difference is one value over any box where it is defined. Asked
    // over a box where it is.
    bool FlatSides(const Box& box);
    // The sign of the change of the sides' difference from (x0, y0) to
    // (x1, y1) in ball arithmetic; kNoExactSign when not proven.
    int32_t ExactChange(double x0, double y0, double x1, double y1) const;
    // The ball-ready copy of the sides' difference, made again when a
    // slider it holds moves.
    void PrepareExactSides();
    enum class BoxAnswer { False, MayHold, Undefined };
    static std::array<Box, 4> QuartersOf(const Box& box);
    // What the box's interval says: false, undefined, or that the relation
    // may hold: true, an inequality's boundary, or an equation undecided on
    // some part of the box depth halvings down.
    // The evaluations one pixel's search may spend: past the end it gives
    // up and the pixel is marked undecided.
    struct SearchBudget {
        int64_t end;
        bool exhausted;
    };
    BoxAnswer AskBox(const Box& box, int32_t depth, int64_t& evaluations, SearchBudget& budget);
    // A pole of the sides' difference lies in or beside the searched pixel,
    // and the box holds it or the difference keeps one sign at the box's
    // corners: a small box searched deep that still holds a pole (two
    // crossing, or one of a common factor) holds no solution of its own, a
    // curve through it passing through the boxes beside it too; beside a
    // pole, where the bounds of terms that grow together never cancel, a
    // box the curve crosses changes sign at its corners.
    bool PoleInside(const Box& box, int64_t& evaluations);
    // Some piece may hold the relation; with depth halvings left, undefined
    // pieces beside a defined one are searched by their quarters.
    bool AnyPieceMayHold(const Box* pieces, int32_t count, int32_t depth, int64_t& evaluations,
                         SearchBudget& budget);
    // The level of a pixel whose box lies partly outside the relation's
    // domain: an inequality shaded on part of it takes the partial level.
    int32_t PartLevel(int32_t level) const;
    int32_t ClassifyBoundaryPixel(const Box& box, int64_t& evaluations);
    // Publishes a level; only the part owning the row writes it.
    void StoreLevel(int32_t row, int32_t column, int32_t level);
    void FillRect(const ShortRect& r, int32_t level = MaskFull);
    bool IsSet(int32_t row, int32_t column) const;
    void ConsiderBoundaryPixel(int32_t col, int32_t row, double xm, double ym, double k, double& best,
                               double& bx, double& by) const;
    bool CanTrace() const;
    // The drawing mapping is no longer the one the mask was computed for.
    bool MappingMoved() const;
    // Widens an equation's drawn mask into thickMask to the line width in
    // half pixels and, on a pane of ratio device pixels a logical one, on
    // until it holds ratio times its pixels: as much of the pane, counted
    // in logical pixels, as the curve holds unscaled. thickShare takes up
    // what whole sixteenths of a pixel leave over.
    void WidenEquation(const uint8_t* drawn, int32_t halves, double ratio);

    CompiledFormula* relation;
    CompiledFormula* boundary;
    PixelRectList pending{};
    int32_t evaluationMode;
    bool isEquation;
    RelationPart part;
    // The levels a pixel may take: MaskFull, or MaskLight where a condition
    // could not be decided.
    int32_t levelCap;
    AGraphColor* color;
    uint8_t* mask = nullptr;
    int32_t maskRowBytes = 0;
    ShortRect maskRect{0, 0, 0, 0};
    int32_t maskWidth = 0;
    int32_t maskRows = 0;
    // The relation over the whole plane, from the last part that started.
    std::atomic<double> planeTruthLow{0};
    std::atomic<double> planeTruthHigh{1};
    ImageCache imageCache;
    // The complete mask widened for an equation's curve, thickHalves and
    // at the pane's pixel ratio thickRatio, as drawn, and the share of the
    // line's colour it is drawn in; thickRatio 0 when it is no longer the
    // mask's.
    std::vector<uint8_t> thickMask;
    double thickRatio = 0;
    int32_t thickHalves = 0;
    double thickShare = 1;
    std::atomic<int64_t> boxEvaluations{0};
    // The drawing mapping when the parts last started: what they compute
    // from, so that they never read the view's mapping while it changes.
    ViewMapping computedMapping;
    // The formulas Stop and Start reach: the relation and the boundary.
    // The difference of the two sides of one equation or inequality, when
    // they cannot jump; else null.
    CompiledFormula* sides = nullptr;
    // Its partial derivatives by x and y, for the mean-value test; null
    // without sides.
    CompiledFormula* slopes[2] = {};
    // The sides hold step functions: they are continuous only over boxes
    // where those take one value.
    bool sidesHaveSteps = false;
    // The difference of one comparison's sides, ready for the ball
    // arithmetic (the document's definitions put in); read by the parts,
    // made only while none runs.
    FormulaNode* exactSides = nullptr;
    // Its value at (x, y) less its value at (u, v), made with it.
    FormulaNode* exactChange = nullptr;
    // The same with x / u for x and y / v for y, made with it: at a pixel's
    // corner, its offsets from the origin over the scales, exact where the
    // corner's doubles round (the scale no power of two).
    FormulaNode* exactAtPixels = nullptr;
    // For sides of neither x nor y, the relation's truth value as its line
    // proves it, made with it.
    FormulaNode* exactTruth = nullptr;
    // The relation holds neither x nor y: one truth for the whole view.
    bool constantSides = false;
    // ExactSign's answer for such sides, kNotAsked before it is asked.
    static constexpr int32_t kNotAsked = -2;
    mutable std::atomic<int32_t> constantSign{kNotAsked};
    // ConstantVerdict's answer, kNotAsked before it is asked.
    static constexpr int32_t kNoVerdict = -1;
    std::atomic<int32_t> constantVerdict{kNotAsked};
    // ConstantLevel's answer where that truth is not proven.
    std::atomic<int32_t> constantLevel{kNotAsked};
    // FlatSides's answer; -2 before it is asked.
    std::atomic<int32_t> flatSides{-2};
    CompiledFormula* formulaList[5] = {};
    PlotJobs jobs;
    // Queue i belongs to part i while it runs.
    std::unique_ptr<PixelRectList[]> queues;
};
