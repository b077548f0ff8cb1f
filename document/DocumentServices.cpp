/*
 * Connects the formula and evaluation code to documents: each small adapter in the anonymous
 * namespace forwards one question (the slider variable and value, user functions, table functions
 * and their cells, defined parameters) to the document or to the table-function helpers.
 * RegisterDocumentServices gathers these adapters, with functions from other modules, into a
 * DocumentQueries table of structural questions and a DocumentValues table of values, and hands
 * each table over whole. It also registers subtree evaluation, the subtree prover and the picture
 * text hooks.
 */
#include "document/DocumentServices.h"

#include "document/BallTree.h"
#include "document/DefinitionTests.h"
#include "document/DocState.h"
#include "document/ParameterValues.h"
#include "document/PictureText.h"
#include "document/TableFunctions.h"
#include "evaluation/ParameterValue.h"
#include "evaluation/SubtreeEvaluation.h"
#include "formula/DocumentQueries.h"
#include "formula/SubtreeValue.h"

#include <cmath>

namespace {

uint32_t SliderVariable(const DocState* doc)
{
    return doc->GetSliderVariable();
}

const GrowArray<const char16_t*>* TableColumnNames(DocState* doc)
{
    // Rebuilds the cached list only when the document marks it stale, then clears the mark.
    // Otherwise the same array is returned unchanged, so callers see the document's own storage
    // and not a copy.
    if (doc->TableColumnNamesStale) {
        doc->TableColumnNames.Clear();
        doc->CollectTableColumnNames(doc->TableColumnNames);
        doc->TableColumnNamesStale = 0;
    }
    return &doc->TableColumnNames;
}

int32_t FindUserFunction(const DocState* doc, const FormulaNode* name)
{
    return doc->FindUserFunction(name);
}

bool IsTableFunction(const DocState* doc, uint32_t code)
{
    return FindTableFunction(doc->TableFunctions, code) != nullptr;
}

bool FlagsFirstColumn(const DocState* doc, uint32_t code)
{
    const TableFunctionEntry* entry = FindTableFunction(doc->TableFunctions, code);
    // False for a code with no table function; true only when its entry is column 0 and carries
    // the flag.
    return entry && entry->column == 0 && entry->flag;
}

int32_t TableColumnRowCount(const DocState* doc, uint32_t code)
{
    return doc->TableColumnRowCount(code);
}

bool DefinesParameter(const DocState* doc, uint32_t key)
{
    return IsParameterKeyDefined(key, doc);
}

bool DefinesSlider(const DocState* doc, uint32_t key)
{
    return IsSliderDefined(key, doc);
}

double SliderValue(const DocState* doc)
{
    return doc->GetSliderValue();
}

const UserFunction* UserFunctionAt(const DocState* doc, int32_t index)
{
    // An index at or past the function count gives null instead of reading beyond the list.
    return index < doc->UserFunctions.count ? doc->UserFunctions[index] : nullptr;
}

const char16_t* ColumnText(uint32_t code, int32_t row, const DocState* doc)
{
    return GetTableFunctionCellText(code, row, doc);
}

char16_t* ColumnTextCopy(uint32_t code, int32_t row, const DocState* doc)
{
    return GetTableFunctionCellCopy(code, row, doc);
}

bool HoldsText(uint32_t code, const DocState* doc)
{
    return IsTableTextFunction(code, doc);
}

}  // namespace

void RegisterDocumentServices()
{
    RegisterSubtreeEvaluation();
    SetSubtreeProver(&ProveDocumentValue);
    DocumentQueries queries;
    queries.sliderVariable = &SliderVariable;
    queries.findUserFunction = &FindUserFunction;
    queries.isTableFunction = &IsTableFunction;
    queries.isFlaggedFirstColumn = &FlagsFirstColumn;
    queries.tableColumnRowCount = &TableColumnRowCount;
    queries.definesParameter = &DefinesParameter;
    queries.definesSlider = &DefinesSlider;
    queries.tableColumnNames = &TableColumnNames;
    SetDocumentQueries(queries);
    DocumentValues values;
    values.sliderValue = &SliderValue;
    values.parameterValue = &DocumentParameterValue;
    values.columnText = &ColumnText;
    values.columnTextCopy = &ColumnTextCopy;
    values.isTextColumn = &HoldsText;
    values.tableReal1 = &TableFunctionValue1;
    values.tableReal2 = &TableFunctionValue2;
    values.tableInterval1 = &TableFunctionInterval1;
    values.tableInterval2 = &TableFunctionInterval2;
    values.userFunction = &UserFunctionAt;
    SetDocumentValues(values);
    RegisterPictureTextHooks();
}
