/*
 * Keeps one set of document callbacks for the whole program and passes each query on to it. A null
 * document or an unset callback gives the empty-document answer instead of making a call.
 */
#include "formula/DocumentQueries.h"

namespace {

DocumentQueries Queries;

}  // namespace

void SetDocumentQueries(const DocumentQueries& queries)
{
    // The whole table is replaced at once, so a callback left null in the new set falls back to
    // its default, even if an earlier set had one.
    Queries = queries;
}

uint32_t DocSliderVariable(const DocState* doc)
{
    return doc && Queries.sliderVariable ? Queries.sliderVariable(doc) : 'n';
}

int32_t DocFindUserFunction(const DocState* doc, const FormulaNode* name)
{
    return doc && Queries.findUserFunction ? Queries.findUserFunction(doc, name) : -1;
}

bool DocHasUserFunction(const DocState* doc, const FormulaNode* name)
{
    // A found user function is any index of 0 or more; the -1 default counts as none.
    return DocFindUserFunction(doc, name) >= 0;
}

bool DocIsTableFunction(const DocState* doc, uint32_t code)
{
    return doc && Queries.isTableFunction && Queries.isTableFunction(doc, code);
}

bool DocIsFlaggedFirstColumn(const DocState* doc, uint32_t code)
{
    return doc && Queries.isFlaggedFirstColumn && Queries.isFlaggedFirstColumn(doc, code);
}

int32_t DocTableColumnRowCount(const DocState* doc, uint32_t code)
{
    return doc && Queries.tableColumnRowCount ? Queries.tableColumnRowCount(doc, code) : 0;
}

bool DocDefinesParameter(const DocState* doc, uint32_t key)
{
    return doc && Queries.definesParameter && Queries.definesParameter(doc, key);
}

bool DocDefinesSlider(const DocState* doc, uint32_t key)
{
    return doc && Queries.definesSlider && Queries.definesSlider(doc, key);
}

const GrowArray<const char16_t*>& DocTableColumnNames(DocState* doc)
{
    // A function-local static gives an empty array that lasts, so the returned reference stays
    // valid when there are no names.
    static const GrowArray<const char16_t*> none;
    const GrowArray<const char16_t*>* names = doc && Queries.tableColumnNames ? Queries.tableColumnNames(doc) : nullptr;
    return names ? *names : none;
}
