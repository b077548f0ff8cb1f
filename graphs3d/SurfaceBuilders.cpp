/*
 * Turns the surface forms into graphs of a GraphSet. Explicit forms have their two free letters
 * renamed to u and v and are carried through their coordinate system; parametric forms take a
 * column of three entries; expressions in x and y, in complex z, and Rotate(...) surfaces are
 * first rebuilt into three coordinate trees. Every surface goes through AddSurface, which compiles
 * the trees and the condition, builds an AGridSurface that reads its ranges through pointers, and
 * adds a mapped companion in view 1 when the statement's transform asks for one. The flat styles 2
 * and 3 go to AddFlatPlot as density or contour plots instead.
 */
#include "graphs3d/SurfaceBuilders.h"

#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "formula/SymbolRename.h"
#include "formula/TableContext.h"
#include "formula/TreeQuery.h"
#include "graphmodel/A3DGraphView.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphFactoryFormulas.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/AContourPlot.h"
#include "graphs2d/ADensityPlot.h"
#include "graphs2d/GraphFactory.h"
#include "graphs2d/GraphSet.h"
#include "document/DocState.h"
#include "graphs3d/AGridSurface.h"
#include "rendering/ViewRenderContext.h"

#include <new>

namespace {

// Range slots of the range panel.
constexpr int32_t kSlotR = 7, kSlotTheta = 8, kSlotPhi = 9, kSlotU = 11, kSlotV = 12;

// The order must match the rows of pairs in RangeOf, which indexes that table by this value.
enum RangeName : int32_t { RangeX, RangeY, RangeZ, RangeR, RangeTheta, RangePhi, RangeU, RangeV };

// How each explicit form is parameterised: the variables that become u and
// v, the ranges they run over and the parameter slots they mark.
struct ExplicitForm {
    // A form code as registered in RegisterSurfaceBuilders.
    int32_t code;
    uint32_t toU, toV;
    RangeName uRange, vRange;
    int32_t slots[2];
};

// Slot -1 marks nothing. The rectangular forms run over the view's box ranges, which AddSurface
// marks on its own.
constexpr ExplicitForm kExplicitForms[] = {
    {5, CodeX, CodeY, RangeX, RangeY, {-1, -1}},
    {13, CodeX, CodeY, RangeX, RangeY, {-1, -1}},
    {6, CodeY, CodeZ, RangeY, RangeZ, {-1, -1}},
    {7, CodeX, CodeZ, RangeX, RangeZ, {-1, -1}},
    {8, CodeTheta, CodePhi, RangeTheta, RangePhi, {kSlotTheta, kSlotPhi}},
    {9, CodeR, CodePhi, RangeR, RangePhi, {kSlotR, kSlotPhi}},
    {10, CodeR, CodeTheta, RangeR, RangeTheta, {kSlotR, kSlotTheta}},
    {11, CodeTheta, CodeZ, RangeTheta, RangeZ, {kSlotTheta, -1}},
    {12, CodeR, CodeTheta, RangeR, RangeTheta, {kSlotR, kSlotTheta}},
    {14, CodeZ, CodeR, RangeZ, RangeR, {kSlotR, -1}},
};

// A linear search of kExplicitForms; null for any code not listed there, which every caller takes
// as "not an explicit surface".
const ExplicitForm* FindForm(int32_t code)
{
    for (const ExplicitForm& form : kExplicitForms) {
        if (form.code == code)
            return &form;
    }
    return nullptr;
}

// Hands back pointers into the view itself rather than copied values, so a surface built on them
// sees later edits to the view's ranges.
void RangeOf(A3DGraphView& view, RangeName name, const double** lo, const double** hi)
{
    double* const pairs[8][2] = {{&view.xMin, &view.xMax},         {&view.yMin, &view.yMax},
                                 {&view.zMin, &view.zMax},         {&view.rMin, &view.rMax},
                                 {&view.thetaMin, &view.thetaMax}, {&view.phiMin, &view.phiMax},
                                 {&view.uMin, &view.uMax},         {&view.vMin, &view.vMax}};
    *lo = pairs[name][0];
    *hi = pairs[name][1];
}

FormulaNode* U() { return MakeVariableNode(CodeU); }
FormulaNode* V() { return MakeVariableNode(CodeV); }

// The right side of an equation, or a lone expression itself.
const FormulaNode* RightSide(const FormulaNode* equation)
{
    // A node with exactly two children is read as an equation and gives its second child.
    return equation->childCount == 2 ? equation->children[1] : equation;
}

// Null for a missing column or an index past its entries, so a short column fails in
// ParametricSurfaceCoordinates instead of being read out of range.
const FormulaNode* Entry(const FormulaNode* column, uint32_t i)
{
    return column && i < column->childCount ? column->children[i] : nullptr;
}

// Null when the view's context is of another type; the builders then add no surface.
ViewRenderContext* ContextOf(A3DGraphView& view)
{
    return dynamic_cast<ViewRenderContext*>(view.context);
}

// The surface of the three trees (taken over) over the two ranges of the
// statement's 3D view, as the statement's row; marks the slots given (-1
// for none) and the view's box ranges.
// The ranges are pointers that the surface reads afresh; null ones name the
// view's ranges of uRange and vRange.
struct SurfaceRanges {
    // A given u0 must come with u1, and v0 with v1, because AddSurface looks up a range from the
    // view only when the first pointer of the pair is null.
    RangeName uRange, vRange;
    const double *u0 = nullptr, *u1 = nullptr, *v0 = nullptr, *v1 = nullptr;
};

void AddSurface(GraphSet& set, BuilderArguments& a, FormulaNode* x, FormulaNode* y, FormulaNode* z,
                SurfaceRanges ranges, std::initializer_list<int32_t> slots)
{
    // Only views 0 and 1 exist. Any other index, or a view without a ViewRenderContext, frees the
    // three trees and adds nothing.
    A3DGraphView* view = a.view >= 0 && a.view < 2 ? set.views3D[a.view] : nullptr;
    ViewRenderContext* context = view ? ContextOf(*view) : nullptr;
    if (!view || !context || !x || !y || !z) {
        FreeTree(x);
        FreeTree(y);
        FreeTree(z);
        return;
    }
    CompiledFormula* fx = set.Compile(x);
    CompiledFormula* fy = set.Compile(y);
    CompiledFormula* fz = set.Compile(z);
    // The condition is taken out of the options, so it is compiled once here and the arguments no
    // longer hold it.
    CompiledFormula* condition = set.CompileOptional(a.options.builderConditions);
    a.options.builderConditions = nullptr;
    if (!fx || !fy || !fz) {
        delete fx;
        delete fy;
        delete fz;
        delete condition;
        return;
    }
    // Example: BuildSurfaceOfRevolution gives v0 and v1 but leaves u0 null when there is no range
    // item, so u runs over the view's x range.
    const double *u0 = ranges.u0, *u1 = ranges.u1, *v0 = ranges.v0, *v1 = ranges.v1;
    if (!u0)
        RangeOf(*view, ranges.uRange, &u0, &u1);
    if (!v0)
        RangeOf(*view, ranges.vRange, &v0, &v1);
    auto* surface = new (std::nothrow) AGridSurface(fx, fy, fz, a.grain, a.opacity, a.colour, condition,
                                                    a.plottingMode, u0, u1, v0, v1, context);
    if (!surface) {
        delete fx;
        delete fy;
        delete fz;
        delete condition;
        return;
    }
    // From here the surface holds the colour; clearing it in the arguments keeps it from being
    // used again, while the local pointer is still lent to AddMappedSurface for cloning.
    AGraphColor* colour = a.colour;
    a.colour = nullptr;
    if (set.AddGraph3D(surface, a.view) != 0) {
        delete surface;
        return;
    }
    // The mapped companion is built from the compiled trees, which are still held by the surface
    // just added.
    AddMappedSurface(set, a.transform, a.view, fx->tree, fy->tree, fz->tree, condition ? condition->tree : nullptr,
                     a.plottingMode, colour, a.grain, a.opacity, u0, u1, v0, v1);
    for (int32_t slot : slots) {
        if (slot >= 0)
            set.MarkRangeUsed(slot);
    }
    // The rectangular box of view 1 is marked only when the surface itself lives there.
    set.MarkBoxRangesUsed(a.view == 1);
}

}  // namespace

void AddMappedSurface(GraphSet& set, const TransformRecord* transform, int32_t primed, const FormulaNode* x,
                      const FormulaNode* y, const FormulaNode* z, const FormulaNode* conditions, int32_t plottingMode,
                      const AGraphColor* colour, double grain, double opacity, const double* uMin,
                      const double* uMax, const double* vMin, const double* vMax)
{
    // A companion is made only for a surface of view 0 whose transform has kind 4 and which has a
    // colour. It always goes into view 1.
    if (primed != 0 || !transform || transform->kind != 4 || !colour)
        return;
    ViewRenderContext* context = ContextOf(*set.views3D[1]);
    // The colour is cloned for view 1's context; the original stays with the view 0 surface.
    AGraphColor* copy = context ? colour->CloneFor(context) : nullptr;
    if (!copy)
        return;
    FormulaNode *mx = nullptr, *my = nullptr, *mz = nullptr;
    CompiledFormula* condition = nullptr;
    // The trees and the condition come back already mapped. Any of the three trees may be null,
    // and then nothing is added and all that was made is deleted.
    set.MapThroughSpaceTransform(transform, x, y, z, conditions, copy, &mx, &my, &mz, &condition);
    CompiledFormula* fx = set.CompileOptional(mx);
    CompiledFormula* fy = set.CompileOptional(my);
    CompiledFormula* fz = set.CompileOptional(mz);
    AGridSurface* surface = nullptr;
    if (fx && fy && fz)
        surface = new (std::nothrow) AGridSurface(fx, fy, fz, grain, opacity, copy, condition, plottingMode, uMin,
                                                  uMax, vMin, vMax, context);
    if (!surface) {
        delete fx;
        delete fy;
        delete fz;
        delete condition;
        delete copy;
        return;
    }
    // On a refused companion only the surface is deleted, since it now holds the compiled trees,
    // the condition and the colour copy.
    if (set.AddCompanion3D(surface) != 0) {
        delete surface;
        return;
    }
    // The companion always shows in view 1, so that view's box ranges are the ones marked.
    set.MarkBoxRangesUsed(true);
}

namespace {

void AddExplicitSurface(GraphSet& set, BuilderArguments& a, int32_t code, const FormulaNode* rightSide)
{
    // An unlisted code, or a right side that cannot be copied and renamed, adds nothing.
    const ExplicitForm* form = FindForm(code);
    FormulaNode* f = form ? ExplicitSurfaceParameterised(code, rightSide) : nullptr;
    if (!f)
        return;
    FormulaNode *x = nullptr, *y = nullptr, *z = nullptr;
    ExplicitSurfaceCoordinates(code, f, &x, &y, &z);
    // The coordinate trees copy what they need from f, so the parameterised tree is freed at once.
    FreeTree(f);
    AddSurface(set, a, x, y, z, {form->uRange, form->vRange}, {form->slots[0], form->slots[1]});
}

// The 2D plot of a flat form in the statement's 2D view: style 2 a density
// plot of d, style 3 a contour plot of c (both taken over; c, in x and y,
// also makes the density plot's image under a map of the plane).
void AddFlatPlot(GraphSet& set, BuilderArguments& a, int32_t style, FormulaNode* d, FormulaNode* c)
{
    // Density keeps d and holds c back as the plane tree for its mapped image; contour keeps c and
    // has no use for d.
    FormulaNode* keep = style == 2 ? d : c;
    FormulaNode* plane = style == 2 ? c : nullptr;
    if (style != 2)
        FreeTree(d);
    // Frees the plane tree on every way out of the function, including the early returns.
    struct Release {
        FormulaNode* tree;
        ~Release() { FreeTree(tree); }
    } release{plane};
    A2DGraphView* view = a.view >= 0 && a.view < 2 ? set.views2D[a.view] : nullptr;
    if (!view) {
        FreeTree(keep);
        return;
    }
    // The kept tree is handed to Compile, so a failed compile returns without freeing it here.
    CompiledFormula* f = set.Compile(keep);
    if (!f)
        return;
    A2DGraph* plot = nullptr;
    if (style == 2)
        plot = new (std::nothrow) ADensityPlot(f, a.grain, a.colour, &view->drawMapping);
    else
        plot = new (std::nothrow) AContourPlot(f, a.grain, a.colour, &view->drawMapping);
    if (!plot) {
        delete f;
        return;
    }
    // The plot now holds the colour; the local copy is only lent to AddMappedDensity.
    AGraphColor* colour = a.colour;
    a.colour = nullptr;
    if (set.AddGraph2D(plot, a.view) != 0) {
        delete plot;
        return;
    }
    if (style == 2)
        set.AddMappedDensity(plane, a.view, colour, a.transform, a.grain);
    // The contour plot just added is the last graph of view 0, so its index is the count minus
    // one.
    if (style == 3 && a.view == 0)
        set.NoteComplexMapGraph(view->graphs.count - 1, a.transform);
}

// The flat forms: 1 a surface, 2 density, 3 contour, 0 nothing. In a 3D
// view the factory passes XYType 1.
int32_t StyleOf(const BuilderArguments& a)
{
    return SurfaceStyleFromXYType(a.xyType);
}

template <int32_t Code>
void BuildExplicit(GraphSet& set, BuilderArguments& a)
{
    const FormulaNode* f = RightSide(a.equation);
    // Only codes 5, 13 and 12 consult the XY type. Every other explicit form is always built as a
    // surface.
    const int32_t style = Code == 5 || Code == 13 || Code == 12 ? StyleOf(a) : 1;
    if (style == 1) {
        AddExplicitSurface(set, a, Code, f);
    } else if (style == 2 || style == 3) {
        FormulaNode* d = CopyTree(f);
        // The density copy gets x and y renamed to u and v, except for code 12, whose copy keeps
        // its letters as typed. The contour copy always keeps x and y.
        if (Code != 12)
            RenameXYToUV(d);
        AddFlatPlot(set, a, style, d, CopyTree(f));
    }
}

// Parametric surfaces: the column's entries in u and v, as typed, through
// the coordinate system of the form.
template <int32_t Code>
void BuildParametric(GraphSet& set, BuilderArguments& a)
{
    // Code 58 treats the whole statement as the column. The other parametric codes take the right
    // side of their equation.
    const FormulaNode* column = Code == 58 ? a.equation : RightSide(a.equation);
    FormulaNode *x, *y, *z;
    if (!ParametricSurfaceCoordinates(Code, column, &x, &y, &z))
        return;
    AddSurface(set, a, x, y, z, {RangeU, RangeV}, {kSlotU, kSlotV});
}

}  // namespace

bool ParametricSurfaceCoordinates(int32_t code, const FormulaNode* column, FormulaNode** x, FormulaNode** y,
                                  FormulaNode** z)
{
    const FormulaNode *e0 = Entry(column, 0), *e1 = Entry(column, 1), *e2 = Entry(column, 2);
    if (!e0 || !e1 || !e2)
        return false;
    if (code == 27) {
        // For code 27 the column's second and third entries are passed in swapped order. Code 28
        // passes them in column order.
        SphericalToSpace(e0, e2, e1, x, y, z);
    } else if (code == 28) {
        CylindricalToSpace(e0, e1, e2, x, y, z);
    } else {
        *x = CopyTree(e0);
        *y = CopyTree(e1);
        *z = CopyTree(e2);
    }
    return true;
}

bool ExplicitSurfaceRanges(int32_t code, A3DGraphView& view, const double** uMin, const double** uMax,
                           const double** vMin, const double** vMax, int32_t (&slots)[2])
{
    // Gives the same ranges and slots that AddExplicitSurface would use, for callers that build
    // the surface themselves. On an unlisted code it returns false and leaves every output
    // untouched.
    const ExplicitForm* form = FindForm(code);
    if (!form)
        return false;
    RangeOf(view, form->uRange, uMin, uMax);
    RangeOf(view, form->vRange, vMin, vMax);
    slots[0] = form->slots[0];
    slots[1] = form->slots[1];
    return true;
}

FormulaNode* ExplicitSurfaceParameterised(int32_t code, const FormulaNode* rightSide)
{
    const ExplicitForm* form = FindForm(code);
    if (!form || !rightSide)
        return nullptr;
    FormulaNode* f = CopyTree(rightSide);
    if (!f)
        return nullptr;
    // Works on a copy, so the caller's right side keeps its letters.
    RenameSymbol(f, form->toU, CodeU);
    RenameSymbol(f, form->toV, CodeV);
    // Spherical radius where the form means it.
    if (form->toU == CodeR && (code == 9 || code == 10))
        RenameSymbol(f, CodeSphericalRadius, CodeU);
    return f;
}

bool ExplicitSurfaceCoordinates(int32_t code, const FormulaNode* f, FormulaNode** x, FormulaNode** y,
                                FormulaNode** z)
{
    // The coordinate builders copy u and v where they use them, so these two are freed at the end
    // on every path.
    FormulaNode* u = U();
    FormulaNode* v = V();
    bool known = true;
    switch (code) {
    case 5:
    // Each case builds a fresh u and v tree for its coordinates. Example: code 5 gives x = u, y =
    // v, z = f.
    case 13: *x = U(), *y = V(), *z = CopyTree(f); break;
    case 6: *x = CopyTree(f), *y = U(), *z = V(); break;
    case 7: *x = U(), *y = CopyTree(f), *z = V(); break;
    // In the spherical and cylindrical cases the position of f among the three arguments differs
    // from case to case; u and v stand for the form's two renamed letters.
    case 8: SphericalToSpace(f, v, u, x, y, z); break;
    case 9: SphericalToSpace(u, v, f, x, y, z); break;
    case 10: SphericalToSpace(u, f, v, x, y, z); break;
    case 11: CylindricalToSpace(f, u, v, x, y, z); break;
    case 12: CylindricalToSpace(u, v, f, x, y, z); break;
    case 14: CylindricalToSpace(v, f, u, x, y, z); break;
    // For an unknown code nothing is written to x, y or z, and false is returned.
    default: known = false; break;
    }
    FreeTree(u);
    FreeTree(v);
    return known;
}

// One wrapper per form code, so each has the plain builder signature that SetFormBuilder
// registers. Codes 5 and 13 both go through BuildZOfXY, so code 13 is built with code 5's table
// row.
void BuildZOfXY(GraphSet& set, BuilderArguments& a) { BuildExplicit<5>(set, a); }
void BuildXOfYZ(GraphSet& set, BuilderArguments& a) { BuildExplicit<6>(set, a); }
void BuildYOfXZ(GraphSet& set, BuilderArguments& a) { BuildExplicit<7>(set, a); }
void BuildSphericalR(GraphSet& set, BuilderArguments& a) { BuildExplicit<8>(set, a); }
void BuildSphericalTheta(GraphSet& set, BuilderArguments& a) { BuildExplicit<9>(set, a); }
void BuildSphericalPhi(GraphSet& set, BuilderArguments& a) { BuildExplicit<10>(set, a); }
void BuildCylindricalR(GraphSet& set, BuilderArguments& a) { BuildExplicit<11>(set, a); }
void BuildCylindricalZ(GraphSet& set, BuilderArguments& a) { BuildExplicit<12>(set, a); }
void BuildCylindricalTheta(GraphSet& set, BuilderArguments& a) { BuildExplicit<14>(set, a); }
void BuildParametricSurface(GraphSet& set, BuilderArguments& a) { BuildParametric<58>(set, a); }
void BuildParametricSurfaceXYZ(GraphSet& set, BuilderArguments& a) { BuildParametric<26>(set, a); }
void BuildSphericalParametricSurface(GraphSet& set, BuilderArguments& a) { BuildParametric<27>(set, a); }
void BuildCylindricalParametricSurface(GraphSet& set, BuilderArguments& a) { BuildParametric<28>(set, a); }

// An expression in x and y (or in r and theta alone) graphed as z = the
// expression.
void BuildExpressionInXY(GraphSet& set, BuilderArguments& a)
{
    const FormulaNode* e = a.equation;
    const int32_t style = StyleOf(a);
    if (style == 2 || style == 3) {
        FormulaNode* d = CopyTree(e);
        RenameXYToUV(d);
        AddFlatPlot(set, a, style, d, CopyTree(e));
        return;
    }
    if (style != 1)
        return;
    // Any x or y picks the rectangular form. So does an expression with neither r nor theta, such
    // as a constant. Example: "r^2" goes to code 12, while "x + r" goes to code 5.
    const bool rectangular = ContainsSymbol(e, CodeX) || ContainsSymbol(e, CodeY) ||
                             (!ContainsSymbol(e, CodeR) && !ContainsSymbol(e, CodeTheta));
    AddExplicitSurface(set, a, rectangular ? 5 : 12, e);
}

// An expression in the complex variable z, graphed over the plane z = u + i v.
void BuildExpressionInZ(GraphSet& set, BuilderArguments& a)
{
    const int32_t style = StyleOf(a);
    if (style == 2 || style == 3) {
        FormulaNode* d = CopyTree(a.equation);
        FormulaNode* c = CopyTree(a.equation);
        // The density copy is written in u and v, and the contour copy in x and y, matching the
        // letters AddFlatPlot expects of each.
        ReplaceZByComplex(CodeV, d, CodeU);
        ReplaceZByComplex(CodeY, c, CodeX);
        AddFlatPlot(set, a, style, d, c);
        return;
    }
    if (style != 1)
        return;
    FormulaNode* z = CopyTree(a.equation);
    ReplaceZByComplex(CodeV, z, CodeU);
    // The condition and the colour formulas are rewritten in place, so they are read in the same u
    // and v as the surface.
    if (a.options.builderConditions)
        ReplaceZByComplex(CodeV, a.options.builderConditions, CodeU);
    if (a.colour && (a.colour->kind == ColorRgbFormulas || a.colour->kind == ColorHsvFormulas)) {
        for (CompiledFormula* f : {a.colour->red, a.colour->green, a.colour->blue}) {
            if (f && f->tree)
                ReplaceZByComplex(CodeV, f->tree, CodeU);
        }
    }
    // Here x = u and y = v run over the view's x and y ranges. The slot -1 marks nothing.
    AddSurface(set, a, U(), V(), z, {RangeX, RangeY}, {-1});
}

namespace {

// The value of y on the axis line at the given x: a copy of the axis with x
// put in, solved for y; null when it cannot be solved.
FormulaNode* AxisHeightAt(const FormulaNode* axis, double x)
{
    // Substitution happens only when both trees were made. SolveForVariable then has to leave the
    // copy solved for y, or null is returned.
    FormulaNode* equation = CopyTree(axis);
    FormulaNode* at = MakeNumberNode(x);
    if (equation && at)
        ReplaceVariableByTree(equation, CodeX, at);
    FreeTree(at);
    if (!equation || !SolveForVariable(CodeY, equation)) {
        FreeTree(equation);
        return nullptr;
    }
    return equation;
}

// The point (X, Y) turned by theta about the line y = m x + k in the plane
// z = 0, its plane turning towards negative z for a positive angle.
void TurnAboutSlopedAxis(const FormulaNode* X, const FormulaNode* Y, const FormulaNode* k, const FormulaNode* m,
                         const FormulaNode* theta, FormulaNode** x, FormulaNode** y, FormulaNode** z)
{
    // Each lambda builds a fresh tree on every call, because every place in the result needs its
    // own copy. (c, s) is the unit direction of the line, found from its slope m.
    auto norm = [&] { return MakeSqrt(MakeOnePlusSquare(CopyTree(m))); };
    auto c = [&] { return MakeReciprocal(norm()); };
    auto s = [&] { return MakeQuotient(CopyTree(m), norm()); };
    auto C = [&] { return MakeCos(CopyTree(theta)); };
    auto S = [&] { return MakeSin(CopyTree(theta)); };
    auto oneMinusC = [&] { return MakeDifference(MakeNumberNode(1), C()); };
    // Example: m = 0 gives c = 1 and s = 0, so x = X, y = k + (Y - k) cos theta and z = -(Y - k)
    // sin theta.
    auto yk = [&] { return MakeDifference(CopyTree(Y), CopyTree(k)); };
    *x = MakeSum(MakeProduct(CopyTree(X), MakeSum(MakeProduct(oneMinusC(), MakeSquare(c())), C())),
                 MakeProduct(yk(), MakeProduct3(oneMinusC(), c(), s())));
    *y = MakeSum(MakeSum(CopyTree(k), MakeProduct(CopyTree(X), MakeProduct3(oneMinusC(), c(), s()))),
                 MakeProduct(yk(), MakeSum(MakeProduct(oneMinusC(), MakeSquare(s())), C())));
    *z = MakeProduct(S(), MakeDifference(MakeProduct(CopyTree(X), s()), MakeProduct(yk(), c())));
}

// The point (X, Y) turned by theta about the vertical line x = k.
void TurnAboutVerticalAxis(const FormulaNode* X, const FormulaNode* Y, const FormulaNode* k,
                           const FormulaNode* theta, FormulaNode** x, FormulaNode** y, FormulaNode** z)
{
    // Example: theta = pi/2 and X = k + 1 give x = k, y = Y and z = 1.
    auto xk = [&] { return MakeDifference(CopyTree(X), CopyTree(k)); };
    *x = MakeSum(MakeProduct(MakeCos(CopyTree(theta)), xk()), CopyTree(k));
    *y = CopyTree(Y);
    *z = MakeProduct(MakeSin(CopyTree(theta)), xk());
}

// Matches a < x < b by shape alone; the middle child is not checked, and children 0 and 2 are read
// as the ends.
bool IsRangeOfXItem(const FormulaNode* item) { return item && item->kind == KindLess && item->childCount == 3; }

// Owns one tree and frees it when the holder goes out of scope, so every early return in
// BuildSurfaceOfRevolution releases what was built.
struct TreeHolder {
    FormulaNode* tree = nullptr;
    TreeHolder() = default;
    explicit TreeHolder(FormulaNode* t) : tree(t) {}
    TreeHolder(const TreeHolder&) = delete;
    TreeHolder& operator=(const TreeHolder&) = delete;
    ~TreeHolder() { FreeTree(tree); }
};

}  // namespace

// Rotate(curve, axis [, angle] [, a < x < b]): the curve y = f(x) of the
// plane z = 0 turned about a line of that plane, swept over u (along the
// curve) and v (the fraction of the angle turned).
void BuildSurfaceOfRevolution(GraphSet& set, BuilderArguments& a)
{
    // Needs a comma list of at least the curve and the axis; anything else adds nothing.
    const FormulaNode* list = a.equation ? ArgumentThroughParentheses(a.equation) : nullptr;
    if (!list || list->kind != KindComma || list->childCount < 2)
        return;
    const FormulaNode* curve = list->children[0];
    if (curve->kind == KindEquation && curve->childCount == 2)
        curve = curve->children[1];
    const FormulaNode* axis = list->children[1];
    const FormulaNode* angle = nullptr;
    const FormulaNode* range = nullptr;
    // Only items 2 and 3 are read. A non-inequality is taken as the angle only at index 2, and an
    // inequality of the wrong shape is ignored.
    for (uint32_t i = 2; i < list->childCount && i < 4; ++i) {
        const FormulaNode* item = list->children[i];
        if (item->kind != KindLess) {
            if (i == 2)
                angle = item;
        } else if (IsRangeOfXItem(item)) {
            range = item;
        }
    }
    // With no angle given the surface makes a full turn of 2pi.
    TreeHolder fullTurn(angle ? nullptr : MakeNumberNode(6.283185307179586));
    // v runs from 0 to 1, so theta sweeps from 0 up to the whole angle.
    TreeHolder theta(MakeProduct(CopyTree(angle ? angle : fullTurn.tree), V()));
    // With a range, X = a + u (b - a) maps u from 0 to 1 onto [a, b]. Without one, X is u itself
    // over the view's x range.
    TreeHolder X(range ? MakeSum(CopyTree(range->children[0]),
                                 MakeProduct(U(), MakeDifference(CopyTree(range->children[2]),
                                                                 CopyTree(range->children[0]))))
                       : U());
    TreeHolder Y(CopyTree(curve));
    if (!theta.tree || !X.tree || !Y.tree)
        return;
    // Puts X in place of x, so Y is the curve's height at the swept point.
    ReplaceVariableByTree(Y.tree, CodeX, X.tree);

    FormulaNode *x = nullptr, *y = nullptr, *z = nullptr;
    // An axis naming y is read as y = m x + k. Example: for y = 2x + 3, k = 3 and mk = 5, so m =
    // 2.
    if (ContainsSymbol(axis, CodeY)) {
        TreeHolder k(AxisHeightAt(axis, 0));
        TreeHolder mk(AxisHeightAt(axis, 1));
        if (!k.tree || !mk.tree)
            return;
        TreeHolder m(MakeDifference(CopyTree(mk.tree), CopyTree(k.tree)));
        TurnAboutSlopedAxis(X.tree, Y.tree, k.tree, m.tree, theta.tree, &x, &y, &z);
    } else if (ContainsSymbol(axis, CodeX)) {
        TreeHolder k(CopyTree(axis));
        if (!k.tree || !SolveForVariable(CodeX, k.tree))
            return;
        TurnAboutVerticalAxis(X.tree, Y.tree, k.tree, theta.tree, &x, &y, &z);
    } else {
        return;
    }
    // Static, because the surface keeps these pointers and reads them later.
    static constexpr double kUnit[2] = {0, 1};
    SurfaceRanges ranges{RangeX, RangeV, nullptr, nullptr, &kUnit[0], &kUnit[1]};
    if (range) {
        ranges.u0 = &kUnit[0];
        ranges.u1 = &kUnit[1];
    }
    AddSurface(set, a, x, y, z, ranges, {-1});
}

void RegisterSurfaceBuilders()
{
    const struct {
        int32_t code;
        FormBuilder builder;
    } table[] = {
        {5, &BuildZOfXY},
        {13, &BuildZOfXY},
        {6, &BuildXOfYZ},
        {7, &BuildYOfXZ},
        {8, &BuildSphericalR},
        {9, &BuildSphericalTheta},
        {10, &BuildSphericalPhi},
        {11, &BuildCylindricalR},
        {12, &BuildCylindricalZ},
        {14, &BuildCylindricalTheta},
        {26, &BuildParametricSurfaceXYZ},
        {27, &BuildSphericalParametricSurface},
        {28, &BuildCylindricalParametricSurface},
        {58, &BuildParametricSurface},
        {33, &BuildExpressionInXY},
        {41, &BuildExpressionInZ},
        {80, &BuildSurfaceOfRevolution},
    };
    // Each form code is given its builder. A code listed twice would keep whichever builder
    // SetFormBuilder ends up holding.
    for (const auto& entry : table)
        SetFormBuilder(entry.code, entry.builder);
}
