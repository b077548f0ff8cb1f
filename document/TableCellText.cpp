#include "document/TableCellText.h"

#include "document/ProvenValueText.h"
#include "document/TableFunctions.h"
#include "numerics/ProvenNumber.h"
#include "formula/CopyTree.h"
#include "formula/NodeBuilders.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "platform/NumberText.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Columns computed from columns nested deeper than this are taken to refer
// to themselves.
constexpr int32_t kDeepestColumn = 16;
// Column names put in for one cell at most: columns that read each other
// several times over would otherwise grow the cell's formula without end.
constexpr int32_t kMostColumnReads = 4096;
// A sum, count or mean over more rows is left to the double arithmetic:
// each cell of its column writes out every row, so the work grows with the
// square of the rows.
constexpr int32_t kMostAggregateRows = 256;

// One cell's filling: its row, which form of the formulas (typed or
// prepared), and the column names still to be put in.
struct RowFill {
    int32_t row;
    bool typed;
    DocState* doc;
    int32_t readsLeft = kMostColumnReads;
    // Given up on for its size (a cycle, a deep chain), not for a cell
    // without a number.
    bool tooLarge = false;
};

bool PutRowIn(FormulaNode* tree, RowFill& fill, int32_t depth);
FormulaNode* RowsOfAggregate(const FormulaNode* node, RowFill& fill, int32_t depth, bool* failed);

// The typed cell as a number whose text is the cell's, so that 0.1 is the
// decimal; null when the cell holds no number.
FormulaNode* CellNumber(uint32_t key, int32_t row, const DocState* doc)
{
    if (IsTableTextFunction(key, doc))
        return nullptr;
    const double value = GetTableValue(key, row, doc);
    if (!std::isfinite(value))
        return nullptr;
    FormulaNode* number = MakeNumberNode(value);
    if (!number)
        return nullptr;
    if (char16_t* cell = GetTableFunctionCellCopy(key, row, doc)) {
        const char16_t* p = cell;
        while (*p == u' ')
            ++p;
        int32_t n = 0;
        while (p[n] && n + 1 < kTypedNumberUnits)
            ++n;
        // A longer text is read from its double, as an untyped number is.
        if (!p[n]) {
            for (int32_t i = 0; i < n; ++i)
                number->payload.number->text[i] = p[i];
        }
        std::free(cell);
    }
    return number;
}

// What stands for the column name in this row: the cell's number, or the
// formula that computes the column with the row put in.
FormulaNode* RowValueOf(uint32_t key, RowFill& fill, int32_t depth)
{
    if (--fill.readsLeft < 0) {
        fill.tooLarge = true;
        return nullptr;
    }
    FormulaNode* computed = nullptr;
    FormulaNode* source = nullptr;
    if (!CopyTableFunctionFormulas(key, fill.doc, &computed, &source))
        return CellNumber(key, fill.row, fill.doc);
    FormulaNode* formula = fill.typed ? source : computed;
    FreeTree(fill.typed ? computed : source);
    if (!PutRowIn(formula, fill, depth + 1)) {
        FreeTree(formula);
        return nullptr;
    }
    return formula;
}

bool PutRowIn(FormulaNode* tree, RowFill& fill, int32_t depth)
{
    if (depth > kDeepestColumn) {
        fill.tooLarge = true;
        return false;
    }
    return ReplaceEachBracketed(tree, [&fill, depth](FormulaNode* node, bool* failed) -> FormulaNode* {
        // An aggregate's column names read its own rows, not this one.
        if (IsAggregateKind(node->kind)) {
            FormulaNode* rows = RowsOfAggregate(node, fill, depth, failed);
            *failed = *failed || !rows;
            return rows;
        }
        if (node->kind != KindVariable || IsOperandOf(node, KindApplication, 0))
            return nullptr;
        FormulaNode* replacement = nullptr;
        if (node->payload.code == CodeDataRow)
            replacement = MakeNumberNode(fill.row);
        else if (IsTableFunctionName(node->payload.code, fill.doc))
            replacement = RowValueOf(node->payload.code, fill, depth);
        else
            return nullptr;
        *failed = replacement == nullptr;
        return replacement;
    });
}

// Sum(x, x > 1), Count and Mean with conditions written out row by row,
// each row's piece {x_j if x_j > 1, 0} with that row's cells in place, so
// that the conditions are decided as every other condition is, not in
// doubles; a row whose value or conditions read a cell without a number
// counts nowhere, as in the aggregate's own computing. Null (*failed) for
// any other aggregate (a weight, too many rows or reads) and when memory
// is refused: the cell then shows the value its column computed.
FormulaNode* RowsOfAggregate(const FormulaNode* node, RowFill& fill, int32_t depth, bool* failed)
{
    const FormulaNode* list = node->childCount == 1 ? node->children[0] : nullptr;
    while (list && list->kind == KindParentheses && list->childCount == 1)
        list = list->children[0];
    const bool listed = list && list->kind == KindComma;
    FormulaNode* const* operands = listed ? list->children : node->children;
    const uint32_t count = listed ? list->childCount : node->childCount;
    bool written = node->kind != KindStdDev && count >= 2;
    for (uint32_t i = 1; written && i < count; ++i)
        written = IsBooleanKind(operands[i]->kind);
    const int32_t rows = written ? MaxTableLengthOfTree(const_cast<FormulaNode*>(node), fill.doc) : 0;
    written = written && rows <= kMostAggregateRows;
    // The pieces of the values' sum and of the count.
    const bool valueToo = node->kind != KindCount;
    const bool countToo = node->kind != KindAggregateSum;
    std::vector<FormulaNode*> pieces[2];
    for (int32_t row = 1; row <= rows && written; ++row) {
        RowFill inner{row, fill.typed, fill.doc, fill.readsLeft};
        FormulaNode* conditions = MakeNode(KindConditionList, count - 1);
        FormulaNode* value = CopyTree(operands[0]);
        bool counts = conditions && value && PutRowIn(value, inner, depth + 1);
        for (uint32_t i = 1; counts && i < count; ++i) {
            FormulaNode* condition = CopyTree(operands[i]);
            if (condition) {
                condition->parent = conditions;
                conditions->children[i - 1] = condition;
            }
            counts = condition && PutRowIn(condition, inner, depth + 1);
        }
        fill.readsLeft = inner.readsLeft;
        written = conditions && value && !inner.tooLarge;
        if (counts && countToo)
            pieces[1].push_back(MakeBinaryNode(
                KindBranch, MakeBinaryNode(KindIf, MakeNumberNode(1), CopyTree(conditions)), MakeNumberNode(0)));
        if (counts && valueToo) {
            pieces[0].push_back(
                MakeBinaryNode(KindBranch, MakeBinaryNode(KindIf, value, conditions), MakeNumberNode(0)));
        } else {
            FreeTree(value);
            FreeTree(conditions);
        }
    }
    FormulaNode* totals[2] = {nullptr, nullptr};
    for (int k = 0; k < 2 && written; ++k) {
        if (k == 0 ? !valueToo : !countToo)
            continue;
        totals[k] = pieces[k].empty() ? MakeNumberNode(0) : MakeNode(KindSum, static_cast<uint32_t>(pieces[k].size()));
        for (size_t i = 0; totals[k] && i < pieces[k].size(); ++i) {
            pieces[k][i]->parent = totals[k];
            totals[k]->children[i] = pieces[k][i];
        }
        if (totals[k])
            pieces[k].clear();
        written = totals[k] != nullptr;
    }
    for (auto& list : pieces)
        for (FormulaNode* piece : list)
            FreeTree(piece);
    if (!written) {
        FreeTree(totals[0]);
        FreeTree(totals[1]);
        *failed = true;
        return nullptr;
    }
    FormulaNode* total = node->kind == KindAggregateSum ? totals[0]
                         : node->kind == KindCount     ? totals[1]
                                                       : MakeBinaryNode(KindFraction, totals[0], totals[1]);
    *failed = total == nullptr;
    return total;
}

// A copy of the formula with the row put in, or null; *tooLarge tells
// when that is for its size.
FormulaNode* RowCopy(const FormulaNode* formula, int32_t row, bool typed, DocState* doc, bool* tooLarge)
{
    FormulaNode* copy = formula ? CopyTree(formula) : nullptr;
    RowFill fill{row, typed, doc};
    if (copy && !PutRowIn(copy, fill, 0)) {
        FreeTree(copy);
        *tooLarge = fill.tooLarge;
        return nullptr;
    }
    return copy;
}

}  // namespace

bool FormatTableCellValue(const FormulaNode* computed, const FormulaNode* source, int32_t row, DocState* doc,
                          char16_t* text, size_t capacity)
{
    bool tooLarge = false;
    FormulaNode* value = RowCopy(computed, row, false, doc, &tooLarge);
    FormulaNode* typed = value ? RowCopy(source, row, true, doc, &tooLarge) : nullptr;
    if (tooLarge) {
        // Too large to put together for a proof: no digit the double
        // arithmetic computed is shown as if it were one.
        ProvenNumber unproven;
        unproven.kind = ProvenKind::Unproven;
        WriteProvenValue(unproven, nullptr, text, capacity, nullptr);
        FreeTree(value);
        return true;
    }
    const bool written = value && typed;
    // A cell holds a real value: one only off the real line has none.
    if (written && !FormatProvenReal(value, typed, doc, nullptr, text, capacity, nullptr))
        FormatNumberWithPrefix(text, capacity, nullptr, NAN);
    FreeTree(value);
    FreeTree(typed);
    return written;
}
