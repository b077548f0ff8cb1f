// Sorting a table's rows and filling its computed columns. The document
// task fills the columns on its own thread while the interface thread may
// draw the table: the task builds each column's new texts and values aside
// and swaps them in under the table's cellLock, freeing the old ones after.
#include "document/DataTable.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/WideString.h"
#include "document/DocState.h"
#include "document/TableCellText.h"
#include "document/TableFunctions.h"
#include "evaluation/CompiledFormula.h"
#include "evaluation/PointEvaluator.h"
#include "evaluation/RunControl.h"
#include "formula/CopyTree.h"
#include "formula/DependsOnlyOn.h"
#include "formula/ExactValue.h"
#include "formula/FoldedNumber.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/TableContext.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"
#include "platform/NumberText.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDataRowSymbol = 14;

const char16_t* NonEmpty(const char16_t* text)
{
    return text && *text ? text : nullptr;
}

// A stable merge sort that never relies on the order being strict and weak:
// rows with undefined values compare equal to every row, which would let a
// library sort run past its range.
template <typename Less>
void MergeSort(std::vector<int32_t>& items, Less less)
{
    std::vector<int32_t> buffer(items.size());
    const size_t n = items.size();
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < hi)
                buffer[k++] = items[j++];
        }
        items.swap(buffer);
    }
}

// A formula column reads the data row and other columns. A column may carry
// a coordinate's name (a column x beside a column y=x^2): that name reads
// the column too, so it counts as the row's value here.
bool ReadsOnlyRowsAndColumns(const FormulaNode* formula, const DocState* doc)
{
    uint32_t columns[3] = {kNoVariable, kNoVariable, kNoVariable};
    int found = 0;
    for (PreorderWalk walk(const_cast<FormulaNode*>(formula)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        if (node->kind != KindVariable || !IsBuiltInVariable(node->payload.code) ||
            !IsTableFunctionName(node->payload.code, doc))
            continue;
        const uint32_t code = node->payload.code;
        if (std::find(columns, columns + found, code) != columns + found)
            continue;
        if (found == 3)
            return false;
        columns[found++] = code;
    }
    return DependsOnlyOnWithConditions(formula, doc, kDataRowSymbol, columns[0], columns[1], columns[2]);
}

bool Aborting()
{
    return AbortFlag.load(std::memory_order_relaxed) || DocumentTaskAbort.load(std::memory_order_relaxed);
}

// An aggregate's value in doubles, computed alone; null when memory is
// refused.
FormulaNode* AggregateDouble(const FormulaNode* aggregate, DocState* doc, const DataSlotColumns& slots)
{
    FormulaNode* copy = CopyTree(aggregate);
    auto* formula = copy ? new (std::nothrow) CompiledFormula(copy, doc) : nullptr;
    if (!formula) {
        FreeTree(copy);
        return nullptr;
    }
    CompileFormula(formula);
    const DataSlots in = DataSlotsAtRow(slots, 1);
    const double value = MakePointEvaluator(formula).AtRow(1, in.x, in.y, in.z);
    delete formula;
    return MakeNumberNode(value);
}

// An aggregate's rows written out, each part with an exact value (a sum of
// decimals, a count) written as that value: a mean is a fraction, a
// standard deviation the root of fractions. Null where that leaves more
// than a few nodes (a condition on the rows, which the proof decides).
FormulaNode* AggregateExact(const FormulaNode* aggregate, DocState* doc)
{
    constexpr uint32_t kMostNodesLeft = 64;
    bool failed = false;
    FormulaNode* rows = TableRowsWrittenOut(aggregate, doc, &failed);
    if (!rows)
        return nullptr;
    PreorderWalk walk(rows);
    while (FormulaNode* node = walk.Node()) {
        const std::optional<ExactRational> exact = ExactValueOf(node);
        FormulaNode* value = exact ? MakeExactNode(*exact) : nullptr;
        if (!value) {
            walk.Next();
            continue;
        }
        if (node == rows) {
            FreeTree(rows);
            return value;
        }
        ReplaceNode(value, node);
        walk.SkipSubtree();
    }
    if (CountNodes(rows) > kMostNodesLeft) {
        FreeTree(rows);
        return nullptr;
    }
    return rows;
}

// A formula that reads its own row beside an aggregate (x - Mean(x)): the
// aggregate reads its own rows, the same in every row, and is computed
// once for the column, where each row computed it again (ten thousand rows
// took a hundred million reads). In the formula compiled for the doubles it
// becomes its double; in the trees the cells are proven from, its exact
// value where it has one, else it is written out in each cell.
void SettleAggregates(FormulaNode* tree, DocState* doc, const DataSlotColumns& slots, bool exact)
{
    if (!tree)
        return;
    PreorderWalk walk(tree);
    while (FormulaNode* node = walk.Node()) {
        if (node == tree || (!IsAggregateKind(node->kind) && !IsMinMaxOfTableData(node, doc)) ||
            TableCellReadsItsRow(node, doc)) {
            walk.Next();
            continue;
        }
        if (FormulaNode* value = exact ? AggregateExact(node, doc) : AggregateDouble(node, doc, slots))
            ReplaceNode(value, node);
        walk.SkipSubtree();
    }
}

}  // namespace

bool TableRowLess(DataTableColumn* column, int32_t a, int32_t b, int32_t direction)
{
    const int32_t rowA = a + 1;
    const int32_t rowB = b + 1;
    if (column->GetKind() == 1 && column->values && rowA < column->valueCount && rowB < column->valueCount) {
        const double x = column->values[rowA];
        const double y = column->values[rowB];
        return direction > 0 ? x < y : x > y;
    }
    const char16_t* x = rowA < column->cells.count ? NonEmpty(column->cells[rowA]) : nullptr;
    const char16_t* y = rowB < column->cells.count ? NonEmpty(column->cells[rowB]) : nullptr;
    return WideCompare(x, y) * direction < 0;
}

void DataTable::SortRows(int32_t column, int32_t direction)
{
    const int32_t rows = RowCount();
    if (column < 0 || column >= columns.count || rows < 3)
        return;
    DataTableColumn* key = columns[column];
    key->GetKind();
    {
        MutexLock hold(cellLock);
        key->ParseValues();
    }
    std::vector<int32_t> order(static_cast<size_t>(rows - 1));
    for (int32_t i = 0; i < rows - 1; ++i)
        order[static_cast<size_t>(i)] = i;
    MergeSort(order, [key, direction](int32_t a, int32_t b) { return TableRowLess(key, a, b, direction); });
    std::vector<char16_t*> moved(order.size());
    MutexLock hold(cellLock);
    for (DataTableColumn* c : columns) {
        if (c->cells.count != rows)
            continue;
        for (size_t k = 0; k < order.size(); ++k)
            moved[k] = c->cells[order[k] + 1];
        for (size_t k = 0; k < order.size(); ++k)
            c->cells[static_cast<int32_t>(k) + 1] = moved[k];
        c->needsMeasure = 1;
    }
}

void DataTable::ComputeFormulaColumns(DocState* doc)
{
    // 1. The columns to fill, each with its compiled formula.
    // computed and source: the formula as prepared and as typed, whose
    // copies prove each cell's digits.
    struct Job {
        DataTableColumn* column;
        CompiledFormula* formula;
        FormulaNode* computed;
        FormulaNode* source;
    };
    std::vector<Job> jobs;
    // Columns named x, y or z are read in the coordinates' places.
    const DataSlotColumns slots = FindDataSlotColumns(doc);
    for (DataTableColumn* column : columns) {
        bool wanted;
        {
            MutexLock hold(cellLock);
            wanted = column->needsCompute && column->computedFormula;
        }
        if (!wanted || !ReadsOnlyRowsAndColumns(column->computedFormula, doc))
            continue;
        FormulaNode* copy = CopyTree(column->computedFormula);
        FormulaNode* computed = copy ? CopyTree(column->computedFormula) : nullptr;
        FormulaNode* source = computed ? CopyTree(column->valueSource) : nullptr;
        if (copy && TableCellReadsItsRow(copy, doc)) {
            SettleAggregates(copy, doc, slots, false);
            SettleAggregates(computed, doc, slots, true);
            SettleAggregates(source, doc, slots, true);
        }
        auto* formula = copy ? new (std::nothrow) CompiledFormula(copy, doc) : nullptr;
        if (!formula) {
            FreeTree(copy);
            FreeTree(computed);
            FreeTree(source);
            continue;
        }
        CompileFormula(formula);
        jobs.push_back(Job{column, formula, computed, source});
    }

    // 2. Each column's cells from the top, aside; then swapped in.
    const int32_t digits = DisplayDigits;
    DisplayDigits = doc->LockedSignificantDigits();
    for (Job& job : jobs) {
        DataTableColumn* column = job.column;
        const int32_t count = column->cells.count;
        std::vector<char16_t*> texts(static_cast<size_t>(std::max(count, 1)), nullptr);
        auto* values = new (std::nothrow) double[static_cast<size_t>(std::max(count, 1))];
        if (!values)
            break;
        std::fill(values, values + std::max(count, 1), NAN);
        bool complete = true;
        const PointEvaluator at = MakePointEvaluator(job.formula);
        // A formula that reads no row of its own (Sum(x), Mean(x, q = 6))
        // shows one value in every row: proven once, not once a row.
        const bool once = !TableCellReadsItsRow(job.computed, doc);
        std::u16string first;
        for (int32_t j = 1; j < count; ++j) {
            if (Aborting()) {
                complete = false;
                break;
            }
            // One value for every row, in doubles too: an aggregate over n
            // rows computed again in each row took n squared reads.
            if (once && j > 1) {
                values[j] = values[1];
                texts[static_cast<size_t>(j)] = WideDuplicateN(first.c_str(), first.size());
                continue;
            }
            const DataSlots in = DataSlotsAtRow(slots, j);
            const double value = at.AtRow(j, in.x, in.y, in.z);
            if (Aborting()) {
                complete = false;
                break;
            }
            values[j] = value;
            char16_t text[64];
            if (!FormatTableCellValue(job.computed, job.source, j, doc, text, 64))
                FormatNumberWithPrefix(text, 64, nullptr, value);
            texts[static_cast<size_t>(j)] = WideDuplicateN(text, WideLength(text));
            first = text;
        }
        double* oldValues;
        {
            MutexLock hold(cellLock);
            for (int32_t j = 1; j < count && j < column->cells.count; ++j)
                std::swap(column->cells[j], texts[static_cast<size_t>(j)]);
            oldValues = column->values;
            column->values = values;
            column->valueCount = std::max(count, 1);
            column->needsMeasure = 1;
            // A column cut short is filled again from the top next time.
            if (complete)
                column->needsCompute = 0;
        }
        for (char16_t* text : texts)
            std::free(text);
        delete[] oldValues;
        doc->RequestResultsRefresh();
    }
    DisplayDigits = digits;

    // 3. The compiled formulas go.
    for (Job& job : jobs) {
        delete job.formula;
        FreeTree(job.computed);
        FreeTree(job.source);
    }
}
