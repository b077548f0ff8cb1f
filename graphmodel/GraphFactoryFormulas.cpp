/*
 * Builds and rewrites the formula trees the graph factories make: variables replaced by trees or
 * by complex sums, spherical and cylindrical coordinates turned into x, y and z, an equation
 * solved for one variable, and formulas carried through a plane transform record. Most of the tree
 * arguments named const are copied with CopyTree before they are built into a result.
 * Substitutions go through temporary "variable = value" equations that SubstituteAndFree applies
 * in order and then frees, so a later equation also works on what an earlier one put into the
 * tree.
 */
#include "graphmodel/GraphFactoryFormulas.h"

#include "document/DocState.h"
#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "formula/EquationFormPredicates.h"
#include "formula/FormulaNode.h"
#include "formula/FunctionDefinitions.h"
#include "formula/Isolate.h"
#include "formula/NameRegistry.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/SetDefinitions.h"
#include "formula/SymbolCodes.h"
#include "formula/SymbolRename.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeSplice.h"
#include "formula/TreeWalk.h"
#include "graphmodel/AGraphColor.h"

#include <cmath>
#include <initializer_list>

namespace {

// The value is built into the equation as it is, not copied, so callers pass a fresh tree that the
// equation, and then FreeTree, owns.
FormulaNode* MakeEquationFor(uint32_t code, FormulaNode* value)
{
    return MakeBinaryNode(KindEquation, MakeVariableNode(code), value);
}

// Substitutes each equation in order and frees them.
void SubstituteAndFree(FormulaNode* tree, std::initializer_list<FormulaNode*> equations)
{
    // Order matters: each equation works on the tree the ones before it left, which
    // ApplyPlaneTransform relies on.
    for (FormulaNode* equation : equations) {
        SubstituteEquation(tree, equation);
        FreeTree(equation);
    }
}

// A null component gives null. Otherwise, once the primed symbols of the copy are swapped, its x'
// and y' are replaced by copies of the given x and y, and the formula passed in is left unchanged.
FormulaNode* MappedCopy(const FormulaNode* formula, const FormulaNode* x, const FormulaNode* y)
{
    if (!formula)
        return nullptr;
    FormulaNode* mapped = CopyTree(formula);
    SwapPrimedSymbols(mapped);
    SubstituteAndFree(mapped, {MakeEquationFor(CodeXPrimed, CopyTree(x)), MakeEquationFor(CodeYPrimed, CopyTree(y))});
    return mapped;
}

}  // namespace

// For a chain such as a < b < c with children a, b and c, this builds (a - b)*(b - c) and
// multiplies it onto product when there is one. Logic nodes, and relations with fewer than two
// children, give back product, or the number 1 when product is null. Product is taken into the
// result, not copied.
FormulaNode* ChainedRelationProduct(const FormulaNode* relation, FormulaNode* product)
{
    if (IsLogicKind(relation->kind) || relation->childCount < 2)
        return product ? product : MakeNumberNode(1);
    FormulaNode* const* o = relation->children;
    FormulaNode* q = MakeDifference(CopyTree(o[0]), CopyTree(o[1]));
    // Each further side adds the difference of its two neighbours, so four sides give three
    // factors.
    for (uint32_t i = 2; i < relation->childCount; ++i)
        q = MakeProduct(q, MakeDifference(CopyTree(o[i - 1]), CopyTree(o[i])));
    return product ? MakeProduct(product, q) : q;
}

// Renames in place, x before y.
void RenameXYToUV(FormulaNode* tree)
{
    RenameSymbol(tree, CodeX, CodeU);
    RenameSymbol(tree, CodeY, CodeV);
}

void ReplaceVariableByTree(FormulaNode* tree, uint32_t code, const FormulaNode* other)
{
    ReplaceVariablesByTrees(tree, {{code, other}});
}

// A variable that is the base of a subscript is left alone. When two replacements name the same
// code, the later one in the list wins, because found is overwritten. After a replacement the walk
// skips the inserted copy, so a replacement that holds its own variable, such as x by x + 1, is
// not expanded again.
void ReplaceVariablesByTrees(FormulaNode* tree, std::initializer_list<VariableReplacement> replacements)
{
    for (PreorderWalk walk(tree); walk.Node();) {
        FormulaNode* node = walk.Node();
        const VariableReplacement* found = nullptr;
        for (const VariableReplacement& r : replacements) {
            if (IsVariable(node, r.code) && !IsSubscriptBase(node))
                found = &r;
        }
        if (found) {
            ReplaceNode(CopyTree(found->tree), node);
            walk.SkipSubtree();
        } else {
            walk.Next();
        }
    }
}

// Variable a becomes b + i*c; the temporary sum is freed because each replacement gets its own
// copy.
void ReplaceVariableByComplex(FormulaNode* tree, uint32_t a, uint32_t b, uint32_t c)
{
    FormulaNode* complex =
        MakeSum(MakeVariableNode(b), MakeProduct(MakeVariableNode(CodeI), MakeVariableNode(c)));
    ReplaceVariableByTree(tree, a, complex);
    FreeTree(complex);
}

// The arguments are passed crossed: z becomes c + i*b, with c the real part.
void ReplaceZByComplex(uint32_t b, FormulaNode* tree, uint32_t c)
{
    ReplaceVariableByComplex(tree, CodeZ, c, b);
}

// A node with no children answers false.
bool IsFlowForm(const FormulaNode* equation)
{
    return equation->childCount > 0 && equation->children[0]->kind != KindMatrix;
}

// NaN, an infinity or a value too large for int32 gives 1. Otherwise the value is truncated and
// its low two bits are kept: 6.7 gives 6 & 3 = 2, and -1 gives 3.
int32_t SurfaceStyleFromXYType(double xyType)
{
    if (!std::isfinite(xyType) || std::fabs(xyType) >= 2147483647.0)
        return 1;
    return static_cast<int32_t>(xyType) & 3;
}

FormulaNode* FindVariable(FormulaNode* tree, uint32_t code)
{
    for (PreorderWalk walk(tree); walk.Node(); walk.Next()) {
        if (IsVariable(walk.Node(), code))
            return walk.Node();
    }
    return nullptr;
}

bool SolveForVariable(uint32_t code, FormulaNode* equation)
{
    // Only the first occurrence in preorder is isolated.
    FormulaNode* variable = FindVariable(equation, code);
    if (!variable)
        return false;
    FormulaNode* isolated = IsolateNode(variable);
    // Isolate may stop at an operation it cannot undo, or isolate inside an
    // equation nested in this one: only the variable alone on the left of
    // this equation solves it. Two roots (y = +-sqrt x) are no one solution.
    if (!isolated || !IsVariable(isolated, code) || isolated->parent != equation || equation->kind != KindEquation ||
        !IsChildAt(isolated, 0) || ContainsPlusMinus(equation))
        return false;
    // Removes the isolated variable from the left side, leaving the equation node with the solving
    // side; the answer is DeleteOperand's.
    return DeleteOperand(equation, 0);
}

FormulaNode* MakeProductOfCopies(const FormulaNode* a, const FormulaNode* b, const FormulaNode* c,
                                 const FormulaNode* d)
{
    // All four operands are copied; the result is a*(b*c*d).
    return MakeProduct(CopyTree(a), MakeProduct3(CopyTree(b), CopyTree(c), CopyTree(d)));
}

// a, b, c as radius, angle from the z axis and angle around it: a = 2, b = pi/2, c = 0 gives x =
// 2, y = 0, z = 0.
void SphericalToSpace(const FormulaNode* a, const FormulaNode* b, const FormulaNode* c, FormulaNode** x,
                      FormulaNode** y, FormulaNode** z)
{
    *x = MakeProduct3(CopyTree(a), MakeSin(CopyTree(b)), MakeCos(CopyTree(c)));
    *y = MakeProduct3(CopyTree(a), MakeSin(CopyTree(b)), MakeSin(CopyTree(c)));
    *z = MakeProduct(CopyTree(a), MakeCos(CopyTree(b)));
}

// Radius a and angle b in the plane, with c carried into z unchanged.
void CylindricalToSpace(const FormulaNode* a, const FormulaNode* b, const FormulaNode* c, FormulaNode** x,
                        FormulaNode** y, FormulaNode** z)
{
    *x = MakeProduct(CopyTree(a), MakeCos(CopyTree(b)));
    *y = MakeProduct(CopyTree(a), MakeSin(CopyTree(b)));
    *z = CopyTree(c);
}

void ApplyPlaneTransform(FormulaNode* tree, const TransformRecord* record)
{
    // Only records of kind 1 with both components set rewrite the tree; anything else leaves it
    // untouched.
    if (!record || record->kind != 1 || !record->components[0] || !record->components[1])
        return;
    FormulaNode* radius =
        MakeSqrt(MakeSum(MakeSquare(MakeVariableNode(CodeX)), MakeSquare(MakeVariableNode(CodeY))));
    FormulaNode* angle = MakeBinaryNode(KindPointAngle, MakeVariableNode(CodeX), MakeVariableNode(CodeY));
    // r and theta are replaced first, by expressions in x and y, so the x and y substitutions that
    // follow also reach inside them: r becomes the square root of the sum of the squared
    // components.
    SubstituteAndFree(tree, {MakeEquationFor(CodeR, radius), MakeEquationFor(CodeTheta, angle),
                             MakeEquationFor(CodeX, CopyTree(record->components[0])),
                             MakeEquationFor(CodeY, CopyTree(record->components[1]))});
    RenameSymbol(tree, CodeXPrimed, CodeX);
    RenameSymbol(tree, CodeYPrimed, CodeY);
}

void MapThroughPlaneTransform(const FormulaNode* x, const TransformRecord* record, const FormulaNode* y,
                              FormulaNode** mappedX, FormulaNode** mappedY)
{
    *mappedX = MappedCopy(record->components[0], x, y);
    *mappedY = MappedCopy(record->components[1], x, y);
}

void MapColorFormulas(AGraphColor* colour, const FormulaNode* e1, const FormulaNode* e2, const FormulaNode* e3)
{
    for (CompiledFormula* formula : {colour->red, colour->green, colour->blue}) {
        // A missing formula, or one without a tree, is skipped; the rest are rewritten in place,
        // with their primed symbols swapped and the three equations applied in order.
        if (!formula || !formula->tree)
            continue;
        SwapPrimedSymbols(formula->tree);
        for (const FormulaNode* equation : {e1, e2, e3})
            SubstituteEquation(formula->tree, equation);
    }
}
