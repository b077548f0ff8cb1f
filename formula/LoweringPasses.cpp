/*
 * Rewrites formula trees in place into forms that later stages take. A definite integral becomes a
 * weighted-sum tree, which a helper class builds from copies of the integrand, variable and
 * limits, with its substitutions carried out before it replaces the integral. A hat becomes a unit
 * vector or v/|v|, and a color equation becomes an HSV vector equation. Each public pass walks the
 * tree in postorder, so inner nodes are lowered before the nodes that hold them. New trees are
 * built from copies of the old node's parts and then replace it.
 */
#include "formula/LoweringPasses.h"

#include "formula/Binders.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/Substitution.h"
#include "formula/SubtreeValue.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeConstness.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"

#include <cmath>

namespace {

// The summation's weights: 3/8, 7/6 and 23/24.
constexpr double kWeight1 = 0.375;
// The sample points are a + i*h, with h = (b - a)/512 and i running from 0 to 512. The end terms
// carry the weights at i = 0, 1, 2 and 510, 511, 512, and the Sigma gives weight 1 to i = 3
// through 509.
constexpr double kWeight2 = 1.1666666666666667;
constexpr double kWeight3 = 0.9583333333333334;
constexpr double kIntervals = 512;
constexpr double kFirstInnerPoint = 3;
constexpr double kLastInnerPoint = 509;
constexpr double kInsideEnd = 67108864;

// Builds the weighted sum from copies of the integral's parts.
class WeightedSum {
public:
    // The children are read as integrand, variable, lower and upper. The inside flags are decided
    // once here, so Build does not evaluate the ends again.
    WeightedSum(const FormulaNode* integral, uint32_t index, DocState* doc)
        : f_(integral->children[0]), x_(integral->children[1]), a_(integral->children[2]),
          b_(integral->children[3]), index_(index), insideA_(UndefinedAt(a_, doc)), insideB_(UndefinedAt(b_, doc))
    {
    }

    FormulaNode* Build() const
    {
        // Where f has no value at a constant end, that end's sample moves (b - a)/2^26 inward;
        // otherwise the end itself is sampled.
        FormulaNode* first = insideA_ ? MakeSum(Copy(a_), Inside()) : Copy(a_);
        FormulaNode* last = insideB_ ? MakeDifference(Copy(b_), Inside()) : Copy(b_);
        FormulaNode* left = MakeSum(Weighted(kWeight1, first), Weighted(kWeight2, MakeSum(Copy(a_), Step(1))));
        FormulaNode* middle = MakeSum(Weighted(kWeight3, MakeSum(Copy(a_), Step(2))),
            Weighted(kWeight3, MakeDifference(Copy(b_), Step(2))));
        FormulaNode* right =
            MakeSum(Weighted(kWeight2, MakeDifference(Copy(b_), Step(1))), Weighted(kWeight1, last));
        FormulaNode* ends = MakeTernaryNode(KindSum, left, middle, right);
        // Each inner point is a + i*(b - a)/512, with i the index variable: for a = 0 and b = 1, i
        // = 3 gives 3/512.
        FormulaNode* point = MakeSum(Copy(a_),
            MakeQuotient(MakeProduct(MakeVariableNode(index_), Width()), MakeNumberNode(kIntervals)));
        FormulaNode* inner = MakeTernaryNode(KindSigma, At(point),
            MakeBinaryNode(KindEquation, MakeVariableNode(index_), MakeNumberNode(kFirstInnerPoint)),
            MakeNumberNode(kLastInnerPoint));
        // Every weight shares the factor h, so the whole tree is h * (end terms + Sigma).
        return MakeProduct(Step(1), MakeSum(ends, inner));
    }

private:
    // Every part is built from fresh copies, so the integral's own subtrees stay untouched until
    // ReplaceNode removes them.
    static FormulaNode* Copy(const FormulaNode* node) { return CopyTree(node); }
    // b - a
    FormulaNode* Width() const { return MakeDifference(Copy(b_), Copy(a_)); }
    // steps * (b - a) / 512 as (b - a) / (512 / steps)
    FormulaNode* Step(int steps) const { return MakeQuotient(Width(), MakeNumberNode(kIntervals / steps)); }
    // (b - a) / 2^26: far enough inside that f's rounding near a removable
    // point stays small, near enough that its slope moves the sum by less.
    FormulaNode* Inside() const { return MakeQuotient(Width(), MakeNumberNode(kInsideEnd)); }
    // f at the point, as a substitution to be carried out.
    FormulaNode* At(FormulaNode* point) const { return MakeSubstitution(Copy(f_), Copy(x_), point); }
    // The end is a constant where f has no value.
    bool UndefinedAt(const FormulaNode* end, DocState* doc) const
    {
        // An end that is not constant cannot be evaluated, so it is sampled as written.
        if (!IsConstantTree(end, doc))
            return false;
        FormulaNode* value = At(Copy(end));
        if (!value)
            return false;
        ExpandSubstitutions(value);
        // Only a constant result that evaluates to NaN counts; an infinite value does not mark the
        // end as undefined.
        const bool undefined = IsConstantTree(value, doc) && std::isnan(EvaluateSubtreeReal(value, doc));
        FreeTree(value);
        return undefined;
    }
    FormulaNode* Weighted(double weight, FormulaNode* point) const
    {
        return MakeProduct(MakeNumberNode(weight), At(point));
    }

    const FormulaNode* f_;
    const FormulaNode* x_;
    const FormulaNode* a_;
    const FormulaNode* b_;
    uint32_t index_;
    bool insideA_, insideB_;
};

bool IsDefiniteIntegral(const FormulaNode* node)
{
    return node->kind == KindIntegral && node->childCount == 4;
}

FormulaNode* UnitVector(int axis)
{
    // The comparisons give 1 on the chosen axis and 0 elsewhere, so axis 1 builds (0, 1, 0).
    return MakeVector3(MakeNumberNode(axis == 0), MakeNumberNode(axis == 1), MakeNumberNode(axis == 2));
}

void LowerUnitVector(FormulaNode* hat)
{
    const FormulaNode* v = hat->children[0];
    for (int axis = 0; axis < 3; ++axis) {
        // Only a bare variable with code CodeX, CodeX + 1 or CodeX + 2 maps to an axis.
        if (IsVariable(v, CodeX + axis)) {
            ReplaceNode(UnitVector(axis), hat);
            return;
        }
    }
    ReplaceNode(MakeQuotient(CopyTree(v), MakeAbs(CopyTree(v))), hat);
}

}  // namespace

void IntegralToWeightedSum(FormulaNode* integral, DocState* doc)
{
    // A code of 0 means no free internal index was left, and the integral is kept.
    uint32_t index = FreeInternalIndexCode(integral, 0);
    if (!IsDefiniteIntegral(integral) || !index)
        return;
    FormulaNode* sum = WeightedSum(integral, index, doc).Build();
    // The sum still holds pending substitutions of each point into f; they are carried out before
    // the sum enters the tree.
    ExpandSubstitutions(sum);
    ReplaceNode(sum, integral);
}

void LowerDefiniteIntegrals(FormulaNode* root, DocState* doc)
{
    // Postorder lowers an inner integral first, so the copies made for an outer one already hold
    // the inner sum.
    for (PostorderWalk walk(root); walk.Node(); walk.Next()) {
        if (IsDefiniteIntegral(walk.Node()))
            IntegralToWeightedSum(walk.Node(), doc);
    }
}

void LowerUnitVectors(FormulaNode* root)
{
    for (PostorderWalk walk(root); walk.Node(); walk.Next()) {
        if (walk.Node()->kind == KindHat && walk.Node()->childCount == 1)
            LowerUnitVector(walk.Node());
    }
}

bool LowerColorEquations(FormulaNode* root)
{
    // A zero code means the name could not be interned, and nothing is lowered.
    uint32_t color = InternSymbolName(u"color");
    if (!color)
        return false;
    bool lowered = false;
    for (PostorderWalk walk(root); walk.Node(); walk.Next()) {
        FormulaNode* node = walk.Node();
        // Only a two-sided equation whose left side is exactly the color variable qualifies.
        if (node->kind != KindEquation || node->childCount != 2 || !IsVariable(node->children[0], color))
            continue;
        FormulaNode* hsv = MakeVector3(MakeVariableNode('h'), MakeVariableNode('s'), MakeVariableNode('v'));
        // The right side becomes the hue, and saturation and value are fixed at 1.
        FormulaNode* value = MakeVector3(CopyTree(node->children[1]), MakeNumberNode(1), MakeNumberNode(1));
        ReplaceNode(MakeBinaryNode(KindEquation, hsv, value), node);
        lowered = true;
    }
    return lowered;
}
