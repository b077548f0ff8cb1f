// The companions of the first view's graphs under the document's map of the
// plane: a graph given by a formula in x and y is pulled back by
// substitution when the plane is given in primed letters (kind 1); a graph
// given by its points is pushed through the map when the primed plane is
// given in the plane's letters (kind 2). A graph that cannot take its kind's
// way is noted for the map's plot, which redraws it through the map. A
// graph of the second view (primed) has no companion.
#include "document/DocState.h"
#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphFactoryFormulas.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/A2DInequality.h"
#include "graphs2d/AColorPlot.h"
#include "graphs2d/AData2DPlot.h"
#include "graphs2d/ADensityPlot.h"
#include "graphs2d/AParametricCurve.h"
#include "graphs2d/APointPlot.h"
#include "graphs2d/AnArrowPlot.h"
#include "graphs2d/GraphSet.h"

#include <initializer_list>
#include <new>

namespace {

// Values of a transform's kind field: kind 1 companions are made by pulling formulas back by
// substitution, kind 2 companions by pushing points forward through the map.
constexpr uint32_t kPulledBack = 1;
constexpr uint32_t kPushedForward = 2;

// A transform's kind counts only when both of its components are present. A null transform, or one
// missing either component, reads as 0, which matches neither kind, so no companion is made and
// the graph is not noted either.
uint32_t KindOf(const TransformRecord* transform)
{
    return transform && transform->components[0] && transform->components[1] ? transform->kind : 0;
}

// A copy of the tree in the other plane's letters; null for null.
FormulaNode* PulledBack(const FormulaNode* tree, const TransformRecord* transform)
{
    // The caller's tree is never changed: the transform is applied to the copy, which the caller
    // then owns.
    FormulaNode* copy = tree ? CopyTree(tree) : nullptr;
    if (copy)
        ApplyPlaneTransform(copy, transform);
    return copy;
}

// Null entries may be passed, since deleting a null pointer does nothing, so callers can hand over
// every formula whether it compiled or not.
void DeleteAll(std::initializer_list<CompiledFormula*> formulas)
{
    for (CompiledFormula* f : formulas)
        delete f;
}

}  // namespace

// True only for a graph of the first view whose transform has the asked kind. With kind 1 asked
// and a transform of kind 2, or the reverse, the graph is noted and false is returned. A transform
// of kind 0 gives false and nothing is noted.
bool GraphSet::TakesCompanion(int32_t primed, const TransformRecord* transform, uint32_t kind)
{
    if (primed != 0 || !transform)
        return false;
    // The graph noted below is taken as the first view's last one, so the graph itself must
    // already have been pushed there before its companion is asked for.
    const uint32_t k = KindOf(transform);
    if (k == kind)
        return true;
    // The other kind of plane map: the map's plot redraws the graph.
    if (k == kPulledBack || k == kPushedForward)
        NoteComplexMapGraph(views2D[0]->graphs.count - 1, transform);
    return false;
}

// The formulas and the colour are deleted here only when plot is null, since no plot then holds
// them; otherwise they stay with the plot. A plot that AddCompanion2D refuses, with a nonzero
// result, is deleted.
void GraphSet::AddCompanionPlot(A2DGraph* plot, std::initializer_list<CompiledFormula*> formulas, AGraphColor* colour)
{
    if (!plot) {
        DeleteAll(formulas);
        delete colour;
        return;
    }
    // A companion that cannot be recorded is only not shown.
    if (AddCompanion2D(plot) != 0)
        delete plot;
}

// Either output may be null, so every caller checks both before building a plot from them.
void GraphSet::CompileMappedPoint(const FormulaNode* x, const FormulaNode* y, const TransformRecord* transform,
                                  CompiledFormula** mappedX, CompiledFormula** mappedY)
{
    FormulaNode *mx = nullptr, *my = nullptr;
    MapThroughPlaneTransform(x, transform, y, &mx, &my);
    *mappedX = CompileOptional(mx);
    *mappedY = CompileOptional(my);
}

// Unlike the other builders, this one frees its own parts on failure: both compiled formulas and
// the colour copy are deleted and null is returned. The boundary is optional, so fs may be null,
// but the relation and the colour are required. Every companion here is drawn through the second
// view's mapping.
A2DInequality* GraphSet::MappedRelation(const FormulaNode* relation, const FormulaNode* boundary,
                                        const AGraphColor* colour, const TransformRecord* transform,
                                        int32_t plottingMode, bool isEquation, bool undecided)
{
    FormulaNode* r = PulledBack(relation, transform);
    FormulaNode* s = PulledBack(boundary, transform);
    CompiledFormula* fr = CompileOptional(r);
    CompiledFormula* fs = CompileOptional(s);
    AGraphColor* copy = colour ? colour->Clone() : nullptr;
    A2DInequality* plot = nullptr;
    if (fr && copy)
        plot = new (std::nothrow)
            A2DInequality(fr, fs, copy, plottingMode, isEquation, &views2D[1]->drawMapping, 0, RelationPart::Whole,
                          undecided);
    // A null plot covers both a missing formula or colour and an allocation refused by
    // new(std::nothrow), which reports the refusal as null.
    if (!plot) {
        DeleteAll({fr, fs});
        delete copy;
    }
    return plot;
}

// A variable of 1 gives the equation x = f, and any other value gives y = f. The equation is
// transformed in place before its boundary is taken, so both are in the primed letters.
void GraphSet::AddMappedFunctionCurve(const FormulaNode* f, int32_t primed, const AGraphColor* colour,
                                      const TransformRecord* transform, int32_t plottingMode, int32_t variable)
{
    if (!f || !TakesCompanion(primed, transform, kPulledBack))
        return;
    // The curve as the equation y = f (x = f), its boundary y - f.
    FormulaNode* equation =
        MakeBinaryNode(KindEquation, MakeVariableNode(variable == 1 ? CodeX : CodeY), CopyTree(f));
    // Without the equation there is nothing to transform or compile, so no companion is made.
    if (!equation)
        return;
    ApplyPlaneTransform(equation, transform);
    // Built from the sides that are already transformed, so the boundary needs no transform of its
    // own. Here, unlike in MappedRelation, a boundary that fails to compile keeps the plot from
    // being made.
    FormulaNode* boundary = MakeDifference(CopyTree(equation->children[0]), CopyTree(equation->children[1]));
    CompiledFormula* fe = CompileOptional(equation);
    CompiledFormula* fb = CompileOptional(boundary);
    AGraphColor* copy = colour ? colour->Clone() : nullptr;
    A2DInequality* plot = nullptr;
    if (fe && fb && copy)
        plot = new (std::nothrow) A2DInequality(fe, fb, copy, plottingMode, true, &views2D[1]->drawMapping);
    AddCompanionPlot(plot, {fe, fb}, copy);
}

void GraphSet::AddMappedInequality(const FormulaNode* relation, int32_t primed, const AGraphColor* colour,
                                   const TransformRecord* transform, int32_t plottingMode, const FormulaNode* boundary,
                                   bool isEquation, bool undecided)
{
    if (!relation || !TakesCompanion(primed, transform, kPulledBack))
        return;
    // Nothing is passed to be freed, since MappedRelation has already freed its parts when it
    // returns null.
    AddCompanionPlot(MappedRelation(relation, boundary, colour, transform, plottingMode, isEquation, undecided), {},
                     nullptr);
}

void GraphSet::AddMappedBoundary(const FormulaNode* relation, const FormulaNode* boundary, const AGraphColor* colour,
                                 const TransformRecord* transform, int32_t primed, int32_t plottingMode,
                                 bool undecided)
{
    // The new plot is recorded in the last equation graph's entry, so at least one must exist. The
    // plot goes straight into the second view's list rather than through AddCompanion2D.
    if (!relation || equationGraphs.count == 0 || !TakesCompanion(primed, transform, kPulledBack))
        return;
    A2DInequality* plot = MappedRelation(relation, boundary, colour, transform, plottingMode, true, undecided);
    if (!plot)
        return;
    A2DGraphView* view = views2D[1];
    // The count before the push is the index the plot takes. For example, with 4 graphs already
    // there, number is 4, and it is stored in pair[3] only once the push has succeeded.
    const int32_t number = view->graphs.count;
    if (view->graphs.Push(plot) != 0) {
        delete plot;
        return;
    }
    equationGraphs[equationGraphs.count - 1].pair[3] = GraphRef{view, number};
}

void GraphSet::AddMappedDensity(const FormulaNode* f, int32_t primed, const AGraphColor* colour,
                                const TransformRecord* transform, double grain)
{
    if (!f || !TakesCompanion(primed, transform, kPulledBack))
        return;
    // ReplaceZByComplex rewrites a copy, so f stays intact. Once PulledBack has made its own copy,
    // this intermediate tree is freed.
    FormulaNode* z = CopyTree(f);
    if (z)
        ReplaceZByComplex(CodeY, z, CodeX);
    FormulaNode* d = PulledBack(z, transform);
    FreeTree(z);
    // The renaming runs only on a pulled-back tree that exists; without fd no plot is made.
    if (d)
        RenameXYToUV(d);
    CompiledFormula* fd = CompileOptional(d);
    AGraphColor* copy = colour ? colour->Clone() : nullptr;
    ADensityPlot* plot = nullptr;
    if (fd && copy)
        plot = new (std::nothrow) ADensityPlot(fd, grain, copy, &views2D[1]->drawMapping);
    AddCompanionPlot(plot, {fd}, copy);
}

void GraphSet::AddMappedColorPlot(const FormulaNode* entries, const FormulaNode* extra, bool isHSV, int32_t primed,
                                  const AGraphColor* colour, const TransformRecord* transform)
{
    // A colour plot needs exactly three entry formulas. Any other count gives no companion, and
    // because the check short-circuits, TakesCompanion is not reached and nothing is noted for the
    // map's plot.
    if (!entries || entries->childCount != 3 || !TakesCompanion(primed, transform, kPulledBack))
        return;
    CompiledFormula* parts[3] = {};
    for (uint32_t k = 0; k < 3; ++k) {
        FormulaNode* entry = PulledBack(entries->children[k], transform);
        if (entry)
            RenameXYToUV(entry);
        parts[k] = CompileOptional(entry);
    }
    FormulaNode* value = PulledBack(extra, transform);
    CompiledFormula* fv = CompileOptional(value);
    AGraphColor* copy = colour ? colour->Clone() : nullptr;
    AColorPlot* plot = nullptr;
    // The extra value is optional, so fv may be null, but all three entries and the colour are
    // required.
    if (parts[0] && parts[1] && parts[2] && copy)
        plot = new (std::nothrow)
            AColorPlot(parts[0], parts[1], parts[2], fv, isHSV, copy, &views2D[1]->drawMapping);
    AddCompanionPlot(plot, {parts[0], parts[1], parts[2], fv}, copy);
}

void GraphSet::AddMappedParametricCurve(const TransformRecord* transform, int32_t primed, const FormulaNode* x,
                                        const FormulaNode* y, uint32_t parameter, const AGraphColor* colour,
                                        double grain, const double* rangeMin, const double* rangeMax)
{
    // A missing x or y returns before TakesCompanion, so such a graph is not noted for the map's
    // plot.
    if (!x || !y || !TakesCompanion(primed, transform, kPushedForward))
        return;
    CompiledFormula *fx, *fy;
    CompileMappedPoint(x, y, transform, &fx, &fy);
    AGraphColor* copy = colour ? colour->Clone() : nullptr;
    AParametricCurve* plot = nullptr;
    if (fx && fy && copy) {
        // The parameter is renamed to u only after both formulas have compiled, so the companion
        // curve reads its parameter under that letter whatever it was called in the source graph.
        fx->RenameSymbol(parameter, CodeU);
        fy->RenameSymbol(parameter, CodeU);
        plot = new (std::nothrow) AParametricCurve(fx, fy, copy, grain, TraceParametric, &views2D[1]->drawMapping,
                                                   rangeMin, rangeMax);
    }
    AddCompanionPlot(plot, {fx, fy}, copy);
}

void GraphSet::AddMappedPoint(const TransformRecord* transform, int32_t primed, const FormulaNode* x,
                              const FormulaNode* y, const AGraphColor* colour, const FormulaNode* symbol,
                              const FormulaNode* label, const FormulaNode* fontSize)
{
    if (!x || !y || !TakesCompanion(primed, transform, kPushedForward))
        return;
    CompiledFormula *fx, *fy;
    CompileMappedPoint(x, y, transform, &fx, &fy);
    // Symbol, label and font size are compiled as they stand, without mapping; only the position
    // goes through the plane map. Each of them may be null, and none is required.
    CompiledFormula* fs = CompileCopy(symbol);
    CompiledFormula* fl = CompileCopy(label);
    CompiledFormula* ff = CompileCopy(fontSize);
    AGraphColor* copy = colour ? colour->Clone() : nullptr;
    APointPlot* plot = nullptr;
    if (fx && fy && copy)
        plot = new (std::nothrow) APointPlot(fx, fy, fs, fl, ff, copy, false, &views2D[1]->drawMapping);
    AddCompanionPlot(plot, {fx, fy, fs, fl, ff}, copy);
}

void GraphSet::AddMappedArrow(const TransformRecord* transform, int32_t primed, const FormulaNode* x1,
                              const FormulaNode* y1, const FormulaNode* x2, const FormulaNode* y2,
                              const AGraphColor* colour)
{
    if (!x1 || !y1 || !x2 || !y2 || !TakesCompanion(primed, transform, kPushedForward))
        return;
    // f[0] and f[1] hold the first end mapped, and f[2] and f[3] the second; all four are needed
    // for the arrow.
    CompiledFormula* f[4];
    CompileMappedPoint(x1, y1, transform, &f[0], &f[1]);
    CompileMappedPoint(x2, y2, transform, &f[2], &f[3]);
    AGraphColor* copy = colour ? colour->Clone() : nullptr;
    AnArrowPlot* plot = nullptr;
    if (f[0] && f[1] && f[2] && f[3] && copy)
        plot = new (std::nothrow) AnArrowPlot(f[0], f[1], f[2], f[3], copy, &views2D[1]->drawMapping);
    AddCompanionPlot(plot, {f[0], f[1], f[2], f[3]}, copy);
}

void GraphSet::AddMappedData2D(const TransformRecord* transform, int32_t primed, const FormulaNode* x,
                               const FormulaNode* y, const FormulaNode* conditions, const FormulaNode* radius,
                               const FormulaNode* symbol, const FormulaNode* label, const FormulaNode* fontSize,
                               const AGraphColor* colour, DocState* document)
{
    if (!x || !y || !TakesCompanion(primed, transform, kPushedForward))
        return;
    CompiledFormula *fx, *fy;
    CompileMappedPoint(x, y, transform, &fx, &fy);
    FormulaNode* atRow = conditions ? CopyTree(conditions) : nullptr;
    // The condition's x and y are replaced by the row's own x and y formulas, so it is decided on
    // the unmapped point. The caller's conditions tree is untouched, since only the copy is
    // rewritten.
    if (atRow)
        ReplaceVariablesByTrees(atRow, {{CodeX, x}, {CodeY, y}});
    CompiledFormula* fc = CompileOptional(atRow);
    CompiledFormula* fr = CompileCopy(radius);
    CompiledFormula* fs = CompileCopy(symbol);
    CompiledFormula* fl = CompileCopy(label);
    CompiledFormula* ff = CompileCopy(fontSize);
    AGraphColor* copy = colour ? colour->Clone() : nullptr;
    AData2DPlot* plot = nullptr;
    // A condition that could not be made would show rows it hides.
    if (fx && fy && copy && (fc || !conditions))
        plot = new (std::nothrow) AData2DPlot(fx, fy, copy, fc, fr, fs, fl, ff, &views2D[1]->drawMapping, document);
    AddCompanionPlot(plot, {fx, fy, fc, fr, fs, fl, ff}, copy);
}
