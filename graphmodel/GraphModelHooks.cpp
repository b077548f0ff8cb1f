#include "graphmodel/GraphModelHooks.h"

#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "formula/CopyTree.h"
#include "graphmodel/EquationFormClassifier.h"

#include <vector>

namespace {

StatementSummary ClassifyStatement(FormulaNode* statement, double xyType, DocState* doc)
{
    StatementForm form = ClassifyForAnalysis(statement, xyType, doc);
    StatementSummary summary;
    summary.graphable = form.graphable;
    summary.needs3D = form.needs3D;
    summary.is4D = form.is4D;
    summary.primed = form.primed;
    summary.styled = form.hasSymbolOrLabel;
    return summary;
}

// A line's statements asked about from the menus and the analysis, on
// copies: classifying reads a form with its primed symbols swapped in place,
// a write under the value task, which reads the same trees meanwhile.
template <typename Ask>
bool OnCopies(const DocLine* line, Ask ask)
{
    if (!line->statements)
        return false;
    std::vector<FormulaNode*> copies;
    copies.reserve(static_cast<size_t>(line->statements->count));
    for (int32_t i = 0; i < line->statements->count; ++i)
        copies.push_back(CopyTree((*line->statements)[i]));
    const bool answer = ask(copies.data(), static_cast<int32_t>(copies.size()));
    for (FormulaNode* copy : copies)
        FreeTree(copy);
    return answer;
}

bool LineAllSurfaceForms(const DocLine* line, DocState* doc)
{
    return OnCopies(line, [doc](FormulaNode* const* list, int32_t count) {
        return AllSurfaceForms(list, count, doc->viewLayout.firstView3D, doc->viewLayout.view4D, doc);
    });
}

// Use Transparency: some statement of the line draws a surface or solid.
bool LineAnySolidIn3D(const DocLine* line, DocState* doc)
{
    return OnCopies(line, [doc](FormulaNode* const* list, int32_t count) { return AnySolidIn3D(list, count, doc); });
}

// A pasted picture marks the line's points when the line draws only points
// or data.
bool LineAllPointOrDataForms(const DocLine* line, DocState* doc)
{
    return OnCopies(line, [doc](FormulaNode* const* list, int32_t count) {
        return AllPointOrDataForms(list, count, doc->viewLayout.firstView3D, doc->viewLayout.view4D, doc);
    });
}

bool StatementTakesPicture(FormulaNode* statement, DocState* doc)
{
    return FormTakesPicture(statement, doc->viewLayout.firstView3D, doc->viewLayout.view4D, doc);
}

}  // namespace

void RegisterGraphModelHooks()
{
    DocumentHooks& hooks = GetDocumentHooks();
    hooks.classifyStatement = &ClassifyStatement;
    hooks.allSurfaceForms = &LineAllSurfaceForms;
    hooks.formTakesPicture = &StatementTakesPicture;
    hooks.anySolidIn3D = &LineAnySolidIn3D;
    hooks.allPointOrDataForms = &LineAllPointOrDataForms;
}
