/*
 * Sorts a statement's formula tree into a numbered graph form by running ordered sequences of
 * shape tests: the first test that matches gives the code, and 0 means no form. ClassifyEquation
 * tries whole-list forms, reduces a comma list to its first item, then tests rotation,
 * expressions, differential equations, and equations with or without a graph variable alone on a
 * side. ClassifyEquationWithRewrite retries with primed symbols swapped and flags such a result
 * with kPrimedFormBit. The other public functions answer questions (3D view, surface, picture,
 * solid) by testing the code's low byte against ranges and lists, for one statement or a whole
 * list.
 */
#include "graphmodel/EquationFormClassifier.h"

#include "document/DefinitionTests.h"
#include "evaluation/LinearForm.h"
#include "formula/Definitions.h"
#include "formula/DependsOnlyOn.h"
#include "formula/EquationFormPredicates.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "formula/SymbolRename.h"
#include "formula/TableContext.h"
#include "formula/TreeConstness.h"
#include "formula/TreeQuery.h"
#include "formula/TreeWalk.h"
#include "graphmodel/AGraphColor.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// Fills an unused variable slot in the shape predicates' variable lists.
constexpr uint32_t kBlank = kNoVariable;

// One shape test of the ordered sequence.
struct FormTest {
    // Returned when the test matches; a code may appear in more than one sequence, as 29, 30 and
    // 39 do.
    int32_t code;
    bool planeOnly;  // skipped when the statement goes into a 3D view
    bool (*matches)(const FormulaNode* tree, DocState* doc);
};

// Runs the tests in list order and returns the first matching code, or 0. With only3D set,
// plane-only tests are skipped, so the same tree can yield a later, spatial code in a 3D view.
int32_t FirstMatch(std::initializer_list<FormTest> tests, const FormulaNode* tree, bool only3D, DocState* doc)
{
    for (const FormTest& test : tests) {
        if ((!only3D || !test.planeOnly) && test.matches(tree, doc))
            return test.code;
    }
    return 0;
}

// A linear search; each list holds only a handful of codes.
bool HasCode(std::initializer_list<int32_t> codes, int32_t code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Both ends are inclusive: InRange(c, 20, 23) holds for 20, 21, 22 and 23.
bool InRange(int32_t code, int32_t low, int32_t high)
{
    return code >= low && code <= high;
}

// Whole-tree list forms: 4D points, arrows, flows from a point or a surface.
int32_t ClassifyList(const FormulaNode* tree, bool only3D, DocState* doc)
{
    // The first hit wins, so the plane-only 2D arrow is tried before the 3D arrow, and in a 3D
    // view only the 3D test remains. Each coordinate system and variable order of a surface flow
    // is its own test with its own code.
    return FirstMatch(
        {
            {23, false, [](const FormulaNode* t, DocState* d) { return IsList4DPoints(t, d); }},
            {61, true, [](const FormulaNode* t, DocState* d) { return IsArrow2D(t, d); }},
            {62, false, [](const FormulaNode* t, DocState* d) { return IsArrow3D(t, d); }},
            {36, false, [](const FormulaNode* t, DocState* d) { return IsFlowFromPoint(t, d); }},
            {77, false,
             [](const FormulaNode* t, DocState* d) { return IsFlowFromParametricSurface(t, d, CodeX, CodeY, CodeZ); }},
            {78, false,
             [](const FormulaNode* t, DocState* d) {
                 return IsFlowFromParametricSurface(t, d, CodeR, CodeTheta, CodePhi);
             }},
            {79, false,
             [](const FormulaNode* t, DocState* d) {
                 return IsFlowFromParametricSurface(t, d, CodeR, CodeTheta, CodeZ);
             }},
            {68, false,
             [](const FormulaNode* t, DocState* d) { return IsFlowFromExplicitSurface(t, d, CodeX, CodeY, CodeZ); }},
            {69, false,
             [](const FormulaNode* t, DocState* d) { return IsFlowFromExplicitSurface(t, d, CodeY, CodeZ, CodeX); }},
            {70, false,
             [](const FormulaNode* t, DocState* d) { return IsFlowFromExplicitSurface(t, d, CodeZ, CodeY, CodeX); }},
            {71, false,
             [](const FormulaNode* t, DocState* d) {
                 return IsFlowFromExplicitSurface(t, d, CodeR, CodeTheta, CodePhi);
             }},
            {73, false,
             [](const FormulaNode* t, DocState* d) {
                 return IsFlowFromExplicitSurface(t, d, CodePhi, CodeR, CodeTheta);
             }},
            {72, false,
             [](const FormulaNode* t, DocState* d) {
                 return IsFlowFromExplicitSurface(t, d, CodeTheta, CodeR, CodePhi);
             }},
            {74, false,
             [](const FormulaNode* t, DocState* d) { return IsFlowFromExplicitSurface(t, d, CodeR, CodeTheta, CodeZ); }},
            {75, false,
             [](const FormulaNode* t, DocState* d) { return IsFlowFromExplicitSurface(t, d, CodeZ, CodeR, CodeTheta); }},
            {76, false,
             [](const FormulaNode* t, DocState* d) { return IsFlowFromExplicitSurface(t, d, CodeTheta, CodeR, CodeZ); }},
            {67, false, [](const FormulaNode* t, DocState* d) { return IsFlowFromImplicitSurface(d, t); }},
        },
        tree, only3D, doc);
}

// z = constant that needs complex numbers or a parameter of another line.
bool IsComplexPointEquation(const FormulaNode* eq, DocState* doc)
{
    // The left side must be z and the right side constant (dependent on no variable) yet use
    // complex numbers.
    return IsVariable(eq->children[0], CodeZ) && DependsOnlyOn(eq->children[1], doc, kBlank) &&
           UsesComplexNumbers(eq->children[1], doc);
}

// z = f(theta) with complex values: no surface z = f(r, theta) has a real
// height there, so the values trace a curve in the complex plane as theta
// runs over its range (e^(i theta) is the unit circle).
bool IsComplexCurveInTheta(const FormulaNode* eq, DocState* doc)
{
    // Theta must actually appear, so a constant complex z never reaches this test: the point test
    // (44) before it takes that first.
    return IsExplicitFor(eq, doc, CodeZ, CodeTheta, kBlank) && ContainsSymbol(eq, CodeTheta) &&
           UsesComplexNumbers(eq, doc);
}

// z on one side, a function of x, y, r and theta on the other.
bool IsMixedExplicitZ(const FormulaNode* eq, DocState* doc)
{
    return IsExplicitFor(eq, doc, CodeZ, CodeX, CodeY, CodeR, CodeTheta);
}

// Equations with a graph variable alone on a side.
int32_t ClassifyExplicit(const FormulaNode* eq, bool only3D, DocState* doc)
{
    // Forms 1 to 4 are plane-only and skipped in a 3D view. 13 is tested after 5 and 12, whose
    // variable sets its own contains, so those narrower codes win. Code 39 appears twice:
    // plane-only for complex curves in theta, and again for z = f(t) in any view.
    return FirstMatch(
        {
            {1, true, [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeY, CodeX, kBlank); }},
            {2, true, [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeX, CodeY, kBlank); }},
            {3, true, [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeR, CodeTheta, kBlank); }},
            {4, true, [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeTheta, CodeR, kBlank); }},
            {44, true, IsComplexPointEquation},
            {39, true, IsComplexCurveInTheta},
            {5, false, [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeZ, CodeX, CodeY); }},
            {6, false, [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeX, CodeY, CodeZ); }},
            {7, false, [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeY, CodeX, CodeZ); }},
            {8, false,
             [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeR, CodeTheta, CodePhi); }},
            {9, false,
             [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeTheta, CodeR, CodePhi); }},
            {10, false,
             [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodePhi, CodeR, CodeTheta); }},
            {11, false,
             [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeR, CodeTheta, CodeZ); }},
            {12, false,
             [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeZ, CodeR, CodeTheta); }},
            {14, false,
             [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeTheta, CodeR, CodeZ); }},
            {13, false, IsMixedExplicitZ},
            {29, true, [](const FormulaNode* t, DocState* d) { return IsImplicitPlaneEquation(t, d); }},
            {30, false, [](const FormulaNode* t, DocState* d) { return IsImplicitSpaceEquation(t, d); }},
            {39, false, [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeZ, CodeT, kBlank); }},
            {22, false, [](const FormulaNode* t, DocState* d) { return IsExplicitFor(t, d, CodeW, CodeZ, kBlank); }},
        },
        eq, only3D, doc);
}

// Equations of vectors, derivatives and parameters.
int32_t ClassifyEquationGroup(const FormulaNode* eq, bool only3D, DocState* doc)
{
    // The data tests run ahead of the parametric ones, so an equation both accept gets a data
    // code. The parametric tests differ by coordinate triple and by parameters (blank, t, or u and
    // v), e.g. 19 takes t where 26 takes u and v. Plane-only tests are interleaved with spatial
    // ones, so in a 3D view the next spatial test gets the tree.
    return FirstMatch(
        {
            {52, false, [](const FormulaNode* t, DocState* d) { return IsXYZData(t, d); }},
            {53, false, [](const FormulaNode* t, DocState* d) { return IsCylindricalData(t, d); }},
            {54, false, [](const FormulaNode* t, DocState* d) { return IsSphericalData(t, d); }},
            {49, true, [](const FormulaNode* t, DocState* d) { return IsXYData(t, d); }},
            {50, true, [](const FormulaNode* t, DocState* d) { return IsPolarData(t, d); }},
            {46, true,
             [](const FormulaNode* t, DocState* d) { return IsParametric2D(t, CodeX, CodeY, d, kBlank); }},
            {47, true,
             [](const FormulaNode* t, DocState* d) { return IsParametric2D(t, CodeR, CodeTheta, d, kBlank); }},
            {16, true, [](const FormulaNode* t, DocState* d) { return IsVectorField2D(t, d); }},
            {64, false,
             [](const FormulaNode* t, DocState* d) {
                 return IsParametric3D(t, CodeX, CodeY, d, CodeZ, kBlank, kBlank);
             }},
            {65, false,
             [](const FormulaNode* t, DocState* d) {
                 return IsParametric3D(t, CodeR, CodeTheta, d, CodeZ, kBlank, kBlank);
             }},
            {66, false,
             [](const FormulaNode* t, DocState* d) {
                 return IsParametric3D(t, CodeR, CodeTheta, d, CodePhi, kBlank, kBlank);
             }},
            {17, false, [](const FormulaNode* t, DocState* d) { return IsVectorField3D(t, d); }},
            {18, false, [](const FormulaNode* t, DocState* d) { return IsParametric2D(t, CodeX, CodeY, d, CodeT); }},
            {15, false,
             [](const FormulaNode* t, DocState* d) { return IsParametric2D(t, CodeR, CodeTheta, d, CodeT); }},
            {59, true, [](const FormulaNode* t, DocState* d) { return IsColorMapEquation(t, CodeR, 'g', d, 'b'); }},
            {60, true, [](const FormulaNode* t, DocState* d) { return IsColorMapEquation(t, 'h', 's', d, CodeV); }},
            {19, false,
             [](const FormulaNode* t, DocState* d) { return IsParametric3D(t, CodeX, CodeY, d, CodeZ, CodeT, kBlank); }},
            {20, false, [](const FormulaNode* t, DocState* d) { return IsParametric4D(t, d, CodeT, kBlank); }},
            {21, false, [](const FormulaNode* t, DocState* d) { return IsParametric4D(t, d, CodeU, CodeV); }},
            {24, false,
             [](const FormulaNode* t, DocState* d) {
                 return IsParametric3D(t, CodeR, CodeTheta, d, CodePhi, CodeT, kBlank);
             }},
            {25, false,
             [](const FormulaNode* t, DocState* d) {
                 return IsParametric3D(t, CodeR, CodeTheta, d, CodeZ, CodeT, kBlank);
             }},
            {26, false,
             [](const FormulaNode* t, DocState* d) { return IsParametric3D(t, CodeX, CodeY, d, CodeZ, CodeU, CodeV); }},
            {27, false,
             [](const FormulaNode* t, DocState* d) {
                 return IsParametric3D(t, CodeR, CodeTheta, d, CodePhi, CodeU, CodeV);
             }},
            {28, false,
             [](const FormulaNode* t, DocState* d) {
                 return IsParametric3D(t, CodeR, CodeTheta, d, CodeZ, CodeU, CodeV);
             }},
            {43, true, [](const FormulaNode* t, DocState*) { return IsParameterDefinition(t); }},
            {29, true, [](const FormulaNode* t, DocState* d) { return IsImplicitPlaneEquation(t, d); }},
            {39, true, [](const FormulaNode* t, DocState* d) { return IsComplexPlaneEquation(t, d, CodeT); }},
            {40, false, [](const FormulaNode* t, DocState* d) { return IsComplexPlaneEquation(t, d, CodeZ); }},
            {30, false, [](const FormulaNode* t, DocState* d) { return IsImplicitSpaceEquation(t, d); }},
        },
        eq, only3D, doc);
}

// Differential equations, tested before any other equation.
int32_t ClassifyDifferential(const FormulaNode* eq, bool only3D, DocState* doc)
{
    // Every test here is plane-only, so in a 3D view this returns 0 and the equation falls through
    // to the other groups.
    return FirstMatch(
        {
            {37, true,
             [](const FormulaNode* t, DocState* d) {
                 // dy/dx on the left, with a right side in x and y only.
                 return IsDerivativeOf(t->children[0], CodeY, CodeX) && DependsOnlyOn(t->children[1], d, CodeX, CodeY);
             }},
            {42, true,
             [](const FormulaNode* t, DocState* d) {
                 // dz/dt on the left, with a right side in z only.
                 return IsDerivativeOf(t->children[0], CodeZ, CodeT) && DependsOnlyOn(t->children[1], d, CodeZ);
             }},
            {38, true,
             [](const FormulaNode* t, DocState* d) {
                 // The time derivative of x and y on the left, a pair in x and y on the right.
                 return IsTimeDerivativeOfXY(t->children[0]) && IsVectorOf2(t->children[1], CodeX, CodeY, d);
             }},
        },
        eq, only3D, doc);
}

// Some variable, other than a subscript's base, is a graph variable.
bool HasGraphVariable(const FormulaNode* tree)
{
    // Visits the nodes in preorder and stops at the first graph variable whose parent is not a
    // subscript, so the x of x₁ does not count.
    for (PreorderWalk walk(const_cast<FormulaNode*>(tree)); walk.Node(); walk.Next()) {
        if (IsGraphVariableNode(walk.Node()) && !HasParentKind(walk.Node(), KindSubscript))
            return true;
    }
    return false;
}

// Expressions, vectors and relations.
int32_t ClassifyExpression(const FormulaNode* tree, bool only3D, DocState* doc)
{
    // Vector and data shapes come first; the dependency tests run only if none matches.
    int32_t code = FirstMatch(
        {
            {51, false, [](const FormulaNode* t, DocState* d) { return IsDataVector3(t, d); }},
            {63, false, [](const FormulaNode* t, DocState* d) { return IsConstantVector3(t, d); }},
            {48, true, [](const FormulaNode* t, DocState* d) { return IsDataVector2(t, d); }},
            {45, true, [](const FormulaNode* t, DocState* d) { return IsVectorOf2(t, kBlank, kBlank, d); }},
            {55, true, [](const FormulaNode* t, DocState* d) { return IsVectorOf2(t, CodeT, kBlank, d); }},
            {56, false, [](const FormulaNode* t, DocState* d) { return IsVectorOf3(t, d, CodeT, kBlank, kBlank); }},
            {58, false, [](const FormulaNode* t, DocState* d) { return IsVectorOf3(t, d, CodeU, CodeV, kBlank); }},
        },
        tree, only3D, doc);
    // A tree with no graph variable, such as 2 + 3, gets 0 without further tests.
    if (code || !HasGraphVariable(tree))
        return code;
    // 31 and 32 are plane-only, so in a 3D view only 33 and 41 are tried.
    code = FirstMatch(
        {
            {31, true, [](const FormulaNode* t, DocState* d) { return DependsOnlyOn(t, d, CodeX); }},
            {32, true, [](const FormulaNode* t, DocState* d) { return DependsOnlyOn(t, d, CodeY); }},
            {33, false, [](const FormulaNode* t, DocState* d) { return IsPlaneExpression(t, d); }},
            {41, false, [](const FormulaNode* t, DocState* d) { return DependsOnlyOn(t, d, CodeZ); }},
        },
        tree, only3D, doc);
    // Relations are plane-only, so a 3D view stops here; otherwise the non-strict test runs before
    // the strict one.
    if (code || only3D)
        return code;
    return FirstMatch(
        {
            {35, true, [](const FormulaNode* t, DocState* d) { return IsNonStrictPlaneRelation(t, d); }},
            {34, true, [](const FormulaNode* t, DocState* d) { return IsPlaneRelation(t, d); }},
        },
        tree, only3D, doc);
}

// Chooses ClassifyExplicit over ClassifyEquationGroup: a graph variable alone on either side, or a
// subscripted one on the left with a non-constant right side.
bool StartsExplicitGroup(const FormulaNode* eq)
{
    const FormulaNode* left = eq->children[0];
    // A subscripted x with a constant beside it is a name (x₁ = 2), no graph.
    return IsGraphVariableNode(left) ||
           (IsSubscriptedGraphVariable(left) && !DependsOnlyOn(eq->children[1], nullptr, kNoVariable)) ||
           IsGraphVariableNode(eq->children[1]);
}

// The first item of a comma list, or the tree.
const FormulaNode* FirstItem(const FormulaNode* tree)
{
    // An empty comma list yields the list itself, not an item.
    return tree->kind == KindComma && tree->childCount > 0 ? tree->children[0] : tree;
}

// A chained relation a < x < b with constant ends.
bool IsRangeOfX(const FormulaNode* item, DocState* doc)
{
    // Three children, low bound, x and high bound, as in 0 < x < 3; both bounds must be constant.
    return item->kind == KindLess && item->childCount == 3 && IsVariable(item->children[1], CodeX) &&
           DependsOnlyOn(item->children[0], doc, kBlank) && DependsOnlyOn(item->children[2], doc, kBlank);
}

// An equation of two sides in x and y, both linear: the axis of a rotation.
bool IsLinearAxis(const FormulaNode* item, DocState* doc)
{
    // Each side must depend on x and y only and be linear; one nonlinear side rejects the axis.
    if (!IsTwoSidedEquation(item))
        return false;
    for (const FormulaNode* side : {item->children[0], item->children[1]}) {
        if (!DependsOnlyOn(side, doc, CodeX, CodeY) || !IsLinearInXYZ(side, doc))
            return false;
    }
    return true;
}

int32_t FormOf(int32_t code)
{
    // Keeps the low byte, the form number that the range tests compare; any bits above it are
    // dropped.
    return code & 0xFF;
}

// Whether XYType, as the line stores it, selects a surface: an integer
// masked with 3 is 1. A value no integer holds is taken as a surface, the
// style a line has when nothing is said.
bool IsSurfaceStyle(double xyType)
{
    // Non-finite or out-of-range values would make the cast undefined, so they count as a surface
    // first. Then 5 & 3 is 1, a surface, while 2 & 3 is 2, not one.
    if (!std::isfinite(xyType) || std::fabs(xyType) >= 2147483647.0)
        return true;
    return (static_cast<int32_t>(xyType) & 3) == 1;
}

template <typename Test>
bool EveryStatement(FormulaNode* const* list, int32_t count, Test test)
{
    // A null list is false, while a non-null list with count 0 is true.
    if (!list)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!test(list[i]))
            return false;
    }
    return true;
}

template <typename Test>
bool SomeStatement(FormulaNode* const* list, int32_t count, Test test)
{
    // A null list and an empty one are both false.
    if (!list)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (test(list[i]))
            return true;
    }
    return false;
}

// The test of InvolvesThirdAxis on one statement as it stands.
bool IsSpatialShape(DocState* doc, const FormulaNode* tree)
{
    // Only the first list item is tested; expressions in x alone or y alone are excluded from the
    // expression case.
    const FormulaNode* item = FirstItem(tree);
    if (IsPlaneExpression(item, doc) && !DependsOnlyOn(item, doc, CodeX) && !DependsOnlyOn(item, doc, CodeY))
        return true;
    if (IsExplicitFor(item, doc, CodeZ, CodeR, CodeTheta) || IsExplicitFor(item, doc, CodeZ, CodeX, CodeY) ||
        DependsOnlyOn(item, doc, CodeZ))
        return true;
    // The count check guards the read of children[1].
    return item->childCount == 2 && IsVariable(item->children[0], CodeZ) && IsPlaneExpression(item->children[1], doc);
}

}  // namespace

// After parentheses the argument must be a comma list of 2 to 4 items: a curve in x (an expression
// in x or y = f(x)), a linear axis, then items that are each an x range or constant.
bool IsRotateSurface(const FormulaNode* tree, DocState* doc)
{
    if (tree->kind != KindRotate)
        return false;
    const FormulaNode* list = ArgumentThroughParentheses(tree);
    if (!list || list->kind != KindComma || list->childCount < 2 || list->childCount > 4)
        return false;
    const FormulaNode* curve = list->children[0];
    if (!DependsOnlyOn(curve, doc, CodeX) && !IsExplicitFor(curve, doc, CodeY, CodeX, kBlank))
        return false;
    if (!IsLinearAxis(list->children[1], doc))
        return false;
    for (uint32_t i = 2; i < list->childCount; ++i) {
        const FormulaNode* item = list->children[i];
        if (!IsRangeOfX(item, doc) && !AllNodesConstant(item, doc, kExtraNone))
            return false;
    }
    return true;
}

int32_t ClassifyEquation(FormulaNode* tree, bool only3D, DocState* doc)
{
    if (!tree)
        return 0;
    // List forms are tested on the whole tree, comma and all, before the list is cut down to its
    // first item.
    if (int32_t code = ClassifyList(tree, only3D, doc))
        return code;
    if (tree->kind == KindComma) {
        // Every item after the first must be constant; an empty list has no form.
        if (tree->childCount == 0 || !ExtraItemsAreConstant(tree, doc))
            return 0;
        // From here on only the first item is classified.
        tree = tree->children[0];
    }
    // Tested before the equation split, since a rotation's tree is not an equation; 80 is its
    // code.
    if (IsRotateSurface(tree, doc))
        return 80;
    if (tree->kind != KindEquation)
        return ClassifyExpression(tree, only3D, doc);
    if (tree->childCount != 2)
        return 0;
    // Differential tests run before the explicit and group tests, so an equation both accept gets
    // the differential code.
    if (int32_t code = ClassifyDifferential(tree, only3D, doc))
        return code;
    return StartsExplicitGroup(tree) ? ClassifyExplicit(tree, only3D, doc) : ClassifyEquationGroup(tree, only3D, doc);
}

int32_t ClassifyEquationWithRewrite(FormulaNode* tree, bool only3D, bool only4D, DocState* doc)
{
    if (!tree)
        return 0;
    // The tree as written is tried first; the primed rewrite runs only when that gives 0.
    int32_t code = ClassifyEquation(tree, only3D, doc);
    if (code == 0) {
        // The tree is swapped in place, classified, and swapped again before returning, so it is
        // changed during the retry.
        SwapPrimedSymbols(tree);
        code = ClassifyEquation(tree, only3D, doc);
        SwapPrimedSymbols(tree);
        // The 4D forms have no second view to be drawn in.
        if (InRange(code, 20, 23))
            code = 0;
        else if (code)
            code |= kPrimedFormBit;
    }
    // only4D keeps just the codes 20 to 23; a primed 4D result is already 0 by this point.
    if (only4D && !InRange(code, 20, 23))
        code = 0;
    // Outside a data plot a column read row by row has no value to graph
    // with, unless it bears a coordinate's name: then the name is the
    // coordinate, and y = 2x graphs beside a table with a column x.
    if (code && !InRange(FormOf(code), 48, 54) && ColumnReadAsVariable(tree, doc))
        code = 0;
    return code;
}

StatementForm ClassifyForAnalysis(FormulaNode* tree, double xyType, DocState* doc)
{
    StatementForm form;
    if (!tree)
        return form;
    // Classified as for a plane view, with no 4D restriction.
    form.code = ClassifyEquationWithRewrite(tree, false, false, doc);
    // A definition line graphs only when it defines a parameter or an indexed variable; any other
    // definition that has a form is not graphable.
    form.graphable = form.code != 0 && (!IsDefinitionLine(tree) || IsParameterDefinition(tree) ||
                                        IsIndexedVariableDefinition(tree));
    form.needs3D = NeedsThreeDView(form.code, xyType);
    form.is4D = InRange(form.code, 20, 23);
    form.primed = (form.code & kPrimedFormBit) != 0;
    form.hasSymbolOrLabel = HasSymbolOrLabelOption(form.code, tree, doc);
    return form;
}

// Forms 5, 12, 13, 33 and 41 may be drawn as a surface or not, so the line's XYType decides; the
// rest are spatial by code alone, e.g. 62 to 80, which take in the 3D arrow, the surface flows and
// rotation.
bool NeedsThreeDView(int32_t code, double xyType)
{
    int32_t form = FormOf(code);
    if (HasCode({5, 12, 13, 33, 41}, form))
        return IsSurfaceStyle(xyType);
    return InRange(form, 6, 11) || HasCode({14, 17, 19, 30, 36, 40, 56, 58}, form) || InRange(form, 24, 28) ||
           InRange(form, 51, 54) || InRange(form, 62, 80);
}

bool IsSurfaceForm(FormulaNode* tree, bool only3D, bool only4D, DocState* doc)
{
    // Each call classifies again, primed retry included, so it briefly rewrites the tree.
    int32_t form = FormOf(ClassifyEquationWithRewrite(tree, only3D, only4D, doc));
    return InRange(form, 5, 14) || InRange(form, 21, 22) || InRange(form, 26, 28) || HasCode({33, 41, 58, 80}, form);
}

bool AllSurfaceForms(FormulaNode* const* list, int32_t count, bool only3D, bool only4D, DocState* doc)
{
    return EveryStatement(list, count, [=](FormulaNode* tree) { return IsSurfaceForm(tree, only3D, only4D, doc); });
}

// The surface codes of IsSurfaceForm, plus 44 to 50.
bool FormTakesPicture(FormulaNode* tree, bool only3D, bool only4D, DocState* doc)
{
    int32_t form = FormOf(ClassifyEquationWithRewrite(tree, only3D, only4D, doc));
    return InRange(form, 5, 14) || InRange(form, 21, 22) || InRange(form, 26, 28) || InRange(form, 44, 50) ||
           HasCode({33, 41, 58, 80}, form);
}

bool IsPointOrDataForm(FormulaNode* tree, bool only3D, bool only4D, DocState* doc)
{
    // The same 44 to 50 that FormTakesPicture adds to the surface codes.
    return InRange(FormOf(ClassifyEquationWithRewrite(tree, only3D, only4D, doc)), 44, 50);
}

bool AllPointOrDataForms(FormulaNode* const* list, int32_t count, bool only3D, bool only4D, DocState* doc)
{
    return EveryStatement(list, count,
                          [=](FormulaNode* tree) { return IsPointOrDataForm(tree, only3D, only4D, doc); });
}

bool IsSolidIn3D(FormulaNode* tree, DocState* doc)
{
    // Always classified as for a 3D view, so plane-only tests are skipped.
    int32_t form = FormOf(ClassifyEquationWithRewrite(tree, true, false, doc));
    if (InRange(form, 5, 14) || InRange(form, 21, 22) || InRange(form, 26, 28) || InRange(form, 63, 66) ||
        HasCode({30, 33, 41, 58, 80}, form))
        return true;
    // Curves, fields and flows are tubes only when given a radius.
    return (HasCode({17, 19, 24, 25, 36, 56}, form) || InRange(form, 67, 79)) && HasRadiusOption(tree);
}

bool AnySolidIn3D(FormulaNode* const* list, int32_t count, DocState* doc)
{
    return SomeStatement(list, count, [=](FormulaNode* tree) { return IsSolidIn3D(tree, doc); });
}

// Tests shapes directly rather than form codes. When the tree as written fails, the test is run
// again with primed symbols swapped, and the tree is swapped back before returning.
bool InvolvesThirdAxis(DocState* doc, FormulaNode* tree)
{
    if (!tree)
        return false;
    if (IsSpatialShape(doc, tree))
        return true;
    SwapPrimedSymbols(tree);
    bool spatial = IsSpatialShape(doc, tree);
    SwapPrimedSymbols(tree);
    return spatial;
}

bool AnyEquationIs3D(FormulaNode* const* list, int32_t count, DocState* doc)
{
    return SomeStatement(list, count, [=](FormulaNode* tree) { return InvolvesThirdAxis(doc, tree); });
}

bool IsColorAssignment(const FormulaNode* eq, uint32_t a, uint32_t b, uint32_t c, const DocState* doc,
                       const AGraphColor* colour)
{
    // a, b and c name the left-hand variables in order. A hidden colour refuses the assignment; a
    // null colour does not.
    return IsTwoSidedEquation(eq) && IsVariableTriple(eq->children[0], a, b, c) &&
           IsColorTriple(eq->children[1], doc) && !(colour && colour->IsHidden());
}
