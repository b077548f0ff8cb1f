#include "formula/PrepareTreeForGraphing.h"

#include "CoreUtilities/GrowArray.h"
#include "CoreUtilities/MemoryBudget.h"
#include "formula/CopyTree.h"
#include "formula/DerivativePasses.h"
#include "formula/ExactExponents.h"
#include "formula/ExactValue.h"
#include "formula/FoldedConstants.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/LoweringPasses.h"
#include "formula/MatrixPass.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/Simplifier.h"
#include "formula/Substitution.h"
#include "formula/SubtreeValue.h"
#include "formula/SymbolCodes.h"
#include "formula/SymbolRename.h"
#include "formula/TreeConstness.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeSplice.h"
#include "formula/TreeWalk.h"
#include "formula/VectorOperators.h"
#include "numerics/IntervalLibrary.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

bool IsProperAncestor(const FormulaNode* ancestor, const FormulaNode* node)
{
    for (const FormulaNode* up = node->parent; up; up = up->parent) {
        if (up == ancestor)
            return true;
    }
    return false;
}

// A subtree that could fold to a number. A walk from the top down that
// keeps the node found to keep a subtree from being constant (blocker)
// passes over every subtree holding it below its top without a look, where
// no index is bound above it (NoIndexBinderAbove): in y = sin(x + 1/100) x^2
// the x keeps each subtree above it from being constant, looked at once.
bool IsFoldable(const FormulaNode* node, DocState* doc, const FormulaNode** blocker = nullptr)
{
    if (node->kind == KindNumber || KeepsItsForm(node))
        return false;
    if (blocker && *blocker && IsProperAncestor(node, *blocker))
        return false;
    if (const FormulaNode* first = FirstNodeNotConstantAllowingBound(node, node, doc)) {
        if (blocker && first != node && NoIndexBinderAbove(first))
            *blocker = first;
        return false;
    }
    return !ContainsIntervalNode(node) && !UsesComplexNumbers(node, doc) && !ContainsKind(node, KindApplication) &&
        !ContainsKind(node, KindComma);
}

bool IsIfWithNumberCondition(const FormulaNode* piece)
{
    return piece->kind == KindIf && piece->childCount == 2 && IsNumberNode(piece->children[1]);
}

bool IsTrueNumber(const FormulaNode* number)
{
    double value = NumberValue(number);
    return !std::isnan(value) && value != 0;
}

void DeletePiecesAfter(FormulaNode* branch, uint32_t last)
{
    while (branch->childCount > last + 1)
        DeleteChild(branch, branch->childCount - 1);
}

void PruneBranch(FormulaNode* branch)
{
    for (uint32_t i = 0; i < branch->childCount;) {
        const FormulaNode* piece = branch->children[i];
        if (IsIfWithNumberCondition(piece)) {
            if (!IsTrueNumber(piece->children[1])) {
                DeleteChild(branch, i);
                continue;
            }
            DeletePiecesAfter(branch, i);
            break;
        }
        if (IsNumberNode(piece) && IsTrueNumber(piece)) {
            DeletePiecesAfter(branch, i);
            break;
        }
        ++i;
    }
    if (branch->childCount == 0) {
        BecomeNumber(branch, UndefinedReal);
        return;
    }
    if (branch->childCount != 1)
        return;
    CollapseToFirstChild(branch);
    if (IsIfWithNumberCondition(branch) && IsTrueNumber(branch->children[1]))
        DeleteOperand(branch, 1);
}

bool HasConstantValue(const FormulaNode* node, DocState* doc)
{
    return IsNumberNode(node) || IsFoldable(node, doc);
}

// A constant, or a constant once the symbol infinity counts as one (-inf,
// 0 - inf): the bound of an integral over a half line or the whole line.
bool IsConstantBound(const FormulaNode* node, DocState* doc)
{
    if (HasConstantValue(node, doc))
        return true;
    if (!ContainsSymbol(node, CodeInf))
        return false;
    FormulaNode* probe = CopyTree(node);
    if (!probe)
        return false;
    GrowArray<FormulaNode*> infinities;
    for (PreorderWalk walk(probe); walk.Node(); walk.Next()) {
        if (IsVariable(walk.Node(), CodeInf) && infinities.Push(walk.Node()) != 0)
            break;
    }
    for (FormulaNode* infinity : infinities)
        BecomeNumber(infinity, 1);
    infinities.Clear();
    bool constant = HasConstantValue(probe, doc);
    FreeTree(probe);
    return constant;
}

// How many doubles either side of value reach error past it, and one more
// for the rounding of the value itself, as a number's rounding steps.
int32_t StepsWithin(double value, double error)
{
    const double spacing = std::nextafter(std::fabs(value), INFINITY) - std::fabs(value);
    return EncodeNumberSteps(std::ceil(error / spacing) + 1);
}

// A definite integral that is a constant gets its value by adaptive
// quadrature, enclosed as far as its error estimate reaches, and no value
// where that backs no digit; one that depends on a graph's variable is left to the
// weighted sum, and so is one whose quadrature was cut short.
void ComputeConstantIntegrals(FormulaNode* root, DocState* doc)
{
    for (PostorderWalk walk(root); walk.Node(); walk.Next()) {
        FormulaNode* node = walk.Node();
        if (node->kind != KindIntegral || node->childCount != 4 || node->children[1]->kind != KindVariable ||
            !IsConstantBound(node->children[2], doc) || !IsConstantBound(node->children[3], doc))
            continue;
        // Constant but for its own variable: with a number in its place the
        // integrand folds.
        FormulaNode* probe = MakeSubstitution(CopyTree(node->children[0]), CopyTree(node->children[1]), MakeNumberNode(0.5));
        if (probe)
            PerformSubstitution(probe);
        bool constant = probe && HasConstantValue(probe, doc);
        FreeTree(probe);
        if (!constant)
            continue;
        double a = EvaluateSubtreeReal(node->children[2], doc);
        double b = EvaluateSubtreeReal(node->children[3], doc);
        IntegralValue integral = IntegrateSubtreeReal(node->children[0], node->children[1]->payload.code, a, b, doc);
        if (std::isnan(integral.value) && ShouldAbortComputation())
            continue;
        const std::string source = FoldedSourceOf(node);
        BecomeNumber(node, integral.value);
        if (IsNumberNode(node) && !std::isnan(integral.value)) {
            node->payload.number->roundingSteps = StepsWithin(integral.value, integral.error);
            MarkFoldedNumber(node, source);
        }
    }
}

}  // namespace

namespace {

// A kind that none of the passes of structure (unit vectors, matrices,
// vector operators, derivatives, substitutions, integrals, primes,
// branches, parentheses) rewrites, and none of them makes from a tree of
// such kinds alone.
bool IsPlainKind(int32_t kind)
{
    switch (kind) {
    case KindNumber:
    case KindVariable:
    case KindSum:
    case KindProduct:
    case KindEquation:
    case KindMinus:
    case KindFraction:
    case KindPower:
    case KindSin:
    case KindCos:
    case KindTan:
    case KindLog:
    case KindSqrt:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool PrepareTreeForGraphing(DocState* doc, FormulaNode* root)
{
    // Most statements (a curve's y = f(x)) hold plain kinds alone: one
    // look finds that, where each pass of structure walked the whole tree,
    // the matrix and derivative passes several times, twice a statement.
    bool plain = true;
    for (PreorderWalk walk(root); plain && walk.Node(); walk.Next())
        plain = IsPlainKind(walk.Node()->kind);
    if (!plain) {
        LowerUnitVectors(root);
        MatrixPass(root, doc);
        ExpandVectorOperators(root);
        EvaluateDerivatives(root, doc);
        MatrixPass(root, doc);
        for (int run = 0; run < kMaxDerivativeMatrixRuns; ++run) {
            EvaluateDerivatives(root, doc);
            MatrixPass(root, doc);
            if (!ContainsMatrix(root))
                break;
        }
        ExpandSubstitutions(root);
        ComputeConstantIntegrals(root, doc);
        LowerDefiniteIntegrals(root, doc);
    }
    // Each pass runs, whatever the one before did.
    bool changed = LowerColorEquations(root);
    if (!plain)
        FoldPrimedVariables(root);
    changed = WriteExactExponentsAsFractions(root) || changed;
    changed = FoldConstantSubtrees(root, doc) || changed;
    if (!plain)
        PruneConstantBranches(root);
    // The passes of structure tell nothing of what they did.
    return changed || !plain;
}

namespace {

// A folded number stands for its subtree in interval runs too, as the
// doubles within this many steps of it; a subtree whose enclosure is wider
// (its arithmetic cancelled) stays, and is computed in interval arithmetic
// there.
constexpr int64_t kMaxRoundingSteps = 255;
// Where interval arithmetic gives the subtree no value, the error of the
// functions themselves is all there is to go by.
constexpr int64_t kFunctionSteps = 2;

// The node is the statement, or a side of a statement that is an equation:
// the value a line shows.
bool IsLineValue(const FormulaNode* root, const FormulaNode* node)
{
    return node == root || (node->parent == root && root->kind == KindEquation);
}

// How far the subtree's true value may lie from its rounded value, in
// doubles: as far as the ends of its interval value.
int64_t RoundingStepsOf(double value, Interval enclosure)
{
    if (IsUndefinedInterval(enclosure))
        return kFunctionSteps;
    if (IsExteriorInterval(enclosure))
        return kMaxRoundingSteps + 1;
    return std::max(DoublesApart(value, enclosure.lo), DoublesApart(value, enclosure.hi));
}

// The value's denominator is a power of two, as every double's is.
bool IsDyadic(const ExactRational& value)
{
    const ExactInteger& d = denominator(value);
    return boost::multiprecision::lsb(d) == boost::multiprecision::msb(d);
}

// A number without typed text stands for the shortest decimal that reads
// as its double (as the exact arithmetic reads it): a folded value is that
// decimal only where the double's shortest text is the value itself (0.25,
// 10^20, not 2^-60, whose shortest text is another number).
bool ShortestTextIsExact(double value, const ExactRational& exact)
{
    char narrow[32];
    const auto end = std::to_chars(narrow, narrow + sizeof narrow, value).ptr;
    char16_t wide[32] = {};
    std::copy(narrow, end, wide);
    return ExactFromDecimalText(wide, static_cast<size_t>(end - narrow), u'.') == exact;
}

}  // namespace

bool FoldConstantSubtrees(FormulaNode* root, DocState* doc)
{
    bool folded = false;
    const FormulaNode* blocker = nullptr;
    PreorderWalk walk(root);
    while (FormulaNode* node = walk.Node()) {
        // A line's value, or a constant, with an exact value of its own
        // folds to it when a double holds it (10^16), known exact, and
        // otherwise stays a tree, whole, as typed: a line shows it exactly,
        // and where the doubles cannot tell sides apart the graphs ask the
        // exact arithmetic, which must not take a rounded double for it
        // (x (1 + 10^-17) = x holds on x = 0 alone).
        const bool foldable = IsFoldable(node, doc, &blocker);
        if ((foldable || IsLineValue(root, node)) && node->kind != KindNumber) {
            if (const std::optional<ExactRational> exact = ExactValueOf(node)) {
                // Only a fraction over a power of two can be a double: the
                // k/100 of a curve is not, and is neither rounded nor read.
                const double value = IsDyadic(*exact) ? static_cast<double>(*exact) : NAN;
                if (!std::isnan(value) && ExactFromDouble(value) == *exact && ShortestTextIsExact(value, *exact)) {
                    blocker = nullptr;
                    BecomeNumber(node, value);
                    folded = true;
                    walk.SkipSubtree();
                    continue;
                }
                // A sum or product over an index folds with its enclosure
                // as below: kept whole it would add up its terms again at
                // every point of a graph.
                if (!ContainsKind(node, KindSigma) && !ContainsKind(node, KindCapitalPi)) {
                    walk.SkipSubtree();
                    continue;
                }
            }
        }
        if (foldable) {
            // One compile gives the value and its enclosure. The number
            // keeps what it was folded from, which a proof in ball
            // arithmetic takes in its place (sin(pi) is 0; the sine of pi's
            // double is not).
            RealAndInterval both = EvaluateSubtreeRealAndInterval(node, doc);
            double value = both.real;
            int64_t steps = std::isnan(value) ? 0 : RoundingStepsOf(value, both.interval);
            if (!std::isnan(value) && steps <= kMaxRoundingSteps) {
                const std::string source = FoldedSourceOf(node);
                blocker = nullptr;
                BecomeNumber(node, value);
                folded = true;
                if (IsNumberNode(node)) {
                    node->payload.number->roundingSteps = static_cast<int32_t>(steps);
                    MarkFoldedNumber(node, source);
                }
                walk.SkipSubtree();
                continue;
            }
        }
        walk.Next();
    }
    return folded;
}

void PruneConstantBranches(FormulaNode* root)
{
    for (PreorderWalk walk(root); walk.Node(); walk.Next()) {
        if (walk.Node()->kind == KindBranch)
            PruneBranch(walk.Node());
    }
}

void FlattenNestedLists(FormulaNode* root)
{
    for (uint32_t i = 0; root->kind == KindComma && i < root->childCount;) {
        const FormulaNode* item = root->children[i];
        // The spliced items are looked at again: they may be lists too.
        if (item->kind == KindComma && item->childCount > 0 && FlattenChild(root, i))
            continue;
        ++i;
    }
}
