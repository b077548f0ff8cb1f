#include "document/TableCellText.h"

#include "document/DataTable.h"
#include "document/ProvenValueText.h"
#include "document/TableFunctions.h"
#include "numerics/ProvenNumber.h"
#include "formula/CopyTree.h"
#include "formula/NodeBuilders.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/SymbolCodes.h"
#include "formula/TableContext.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "platform/NumberText.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Columns computed from columns nested deeper than this are taken to refer
// to themselves.
constexpr int32_t kDeepestColumn = 16;
// An aggregate over more rows is not written out for a proof. A cell that
// reads its own row beside an aggregate writes out every row of it, so the
// work of its column grows with the square of the rows (about 5 s for 1000
// rows); a column whose cells read no row of their own is proven once.
constexpr int32_t kMostAggregateRows = 100000;
constexpr int32_t kMostAggregateRowsBesideARow = 1000;
// Column formulas put in for one cell at most: columns that read each other
// several times over would otherwise grow the cell's formula without end.
// A cell's number put in counts nowhere: an aggregate puts in one or a few
// a row, as many as its rows allow.
constexpr int32_t kMostColumnReads = 4096;

// One cell's filling: its row, which form of the formulas (typed or
// prepared), and the column names still to be put in.
struct RowFill {
    int32_t row;
    bool typed;
    DocState* doc;
    int32_t mostAggregateRows;
    int32_t readsLeft = kMostColumnReads;
    // A cell without a number (a text, an empty cell) is a value that does
    // not exist, which the proof carries through every operation and
    // condition; inside an aggregate's row the row counts nowhere instead.
    bool inAggregateRow = false;
    // Given up on for its size (a cycle, a deep chain, an aggregate over
    // too many rows) or for an aggregate's form it cannot write, not for a
    // cell without a number.
    bool tooLarge = false;
};

bool PutRowIn(FormulaNode* tree, RowFill& fill, int32_t depth);
FormulaNode* RowsOfAggregate(const FormulaNode* node, RowFill& fill, int32_t depth, bool* failed);

// The cell's text when it is a number (blanks around it dropped), else
// empty: a cell of a text column, an empty cell, or one whose text does
// not read as a number, which the doubles may read in part (3x as 3).
std::u16string CellNumberText(uint32_t key, int32_t row, const DocState* doc)
{
    if (IsTableTextFunction(key, doc))
        return {};
    char16_t* cell = GetTableFunctionCellCopy(key, row, doc);
    const std::u16string text = cell && IsNumberText(cell) ? WithoutBlanks(cell) : std::u16string();
    std::free(cell);
    return text;
}

// What the proof reads for a cell that holds no number: a value that does
// not exist, or null (failing the fill) inside an aggregate's row.
FormulaNode* NoNumber(RowFill& fill, bool* failed)
{
    FormulaNode* none = fill.inAggregateRow ? nullptr : MakeVariableNode(CodeLdots);
    *failed = none == nullptr;
    return none;
}

// The typed cell as a number whose text is the cell's, so that 0.1 is the
// decimal; see NoNumber for a cell that holds none.
FormulaNode* CellNumber(uint32_t key, RowFill& fill)
{
    const std::u16string cell = CellNumberText(key, fill.row, fill.doc);
    const double value = cell.empty() ? NAN : GetTableValue(key, fill.row, fill.doc);
    bool failed = false;
    if (!std::isfinite(value))
        return NoNumber(fill, &failed);
    FormulaNode* number = MakeNumberNode(value);
    // A longer text is read from its double, as an untyped number is.
    if (number && cell.size() < static_cast<size_t>(kTypedNumberUnits))
        SetTypedText(number, cell);
    return number;
}

// The text a text operand of a comparison stands for in the row: a text
// written in the formula or a text column's cell; empty for an empty cell.
std::u16string TextOperand(const FormulaNode* node, const RowFill& fill)
{
    if (node->kind == KindText)
        return node->Text() ? std::u16string(node->Text()) : std::u16string();
    char16_t* cell = GetTableFunctionCellCopy(node->payload.code, fill.row, fill.doc);
    std::u16string text = cell ? std::u16string(cell) : std::u16string();
    std::free(cell);
    return text;
}

bool IsTextOperand(const FormulaNode* node, const DocState* doc)
{
    return node->kind == KindText ||
           (node->kind == KindVariable && IsTableTextFunction(node->payload.code, doc));
}

// A comparison of two texts (a text column's cell with a text, as the
// formula compares them) decided in the row: an equation that holds, 0 = 0,
// or one that fails, 0 = 1, for the one rule of conditions to take. Where a
// side is an empty cell the texts are neither equal nor unequal: a side
// without a value, so the comparison fails as a number's with an empty cell
// does (inside an aggregate's row the row counts nowhere). Null for any
// other node.
FormulaNode* TextComparison(const FormulaNode* node, RowFill& fill, bool* failed)
{
    if ((node->kind != KindEquation && node->kind != KindNotEqual) || node->childCount != 2 ||
        !IsTextOperand(node->children[0], fill.doc) || !IsTextOperand(node->children[1], fill.doc))
        return nullptr;
    const std::u16string a = TextOperand(node->children[0], fill), b = TextOperand(node->children[1], fill);
    FormulaNode* side = nullptr;
    if (a.empty() || b.empty()) {
        side = NoNumber(fill, failed);
        if (!side)
            return nullptr;
    } else {
        side = MakeNumberNode((a == b) == (node->kind == KindEquation) ? 0 : 1);
    }
    FormulaNode* decided = MakeBinaryNode(KindEquation, MakeNumberNode(0), side);
    *failed = decided == nullptr;
    return decided;
}

// What stands for the column name in this row: the cell's number, or the
// formula that computes the column with the row put in.
FormulaNode* RowValueOf(uint32_t key, RowFill& fill, int32_t depth)
{
    FormulaNode* computed = nullptr;
    FormulaNode* source = nullptr;
    if (!CopyTableFunctionFormulas(key, fill.doc, &computed, &source))
        return CellNumber(key, fill);
    if (--fill.readsLeft < 0) {
        FreeTree(computed);
        FreeTree(source);
        fill.tooLarge = true;
        return nullptr;
    }
    FormulaNode* formula = fill.typed ? source : computed;
    FreeTree(fill.typed ? computed : source);
    if (!PutRowIn(formula, fill, depth + 1)) {
        FreeTree(formula);
        return nullptr;
    }
    return formula;
}

// The row a table column at a row (q_2) reads, as the evaluator reads it
// (the index's whole part); -1 for any other node, and for an index that
// names no data row.
int32_t SubscriptRow(const FormulaNode* node, const DocState* doc)
{
    if (node->kind != KindSubscript || node->childCount != 2 || node->children[0]->kind != KindVariable ||
        node->children[1]->kind != KindNumber || !IsTableFunctionName(node->children[0]->payload.code, doc))
        return -1;
    const double index = std::trunc(node->children[1]->payload.number->value);
    return index >= 1 && index <= kMostAggregateRows ? static_cast<int32_t>(index) : -1;
}

// The column at its row, the subscript's: the cell's number or the
// column's formula with that row put in.
FormulaNode* SubscriptValue(const FormulaNode* node, int32_t row, RowFill& fill, int32_t depth, bool* failed)
{
    RowFill at{row, fill.typed, fill.doc, fill.mostAggregateRows, fill.readsLeft, fill.inAggregateRow};
    FormulaNode* value = RowValueOf(node->children[0]->payload.code, at, depth);
    fill.readsLeft = at.readsLeft;
    fill.tooLarge = fill.tooLarge || at.tooLarge;
    *failed = value == nullptr;
    return value;
}

bool PutRowIn(FormulaNode* tree, RowFill& fill, int32_t depth)
{
    if (depth > kDeepestColumn) {
        fill.tooLarge = true;
        return false;
    }
    return ReplaceEachBracketed(tree, [&fill, depth](FormulaNode* node, bool* failed) -> FormulaNode* {
        // An aggregate's column names read its own rows, not this one.
        if (IsAggregateKind(node->kind) || IsMinMaxOfTableData(node, fill.doc)) {
            FormulaNode* rows = RowsOfAggregate(node, fill, depth, failed);
            *failed = *failed || !rows;
            return rows;
        }
        if (const int32_t row = SubscriptRow(node, fill.doc); row > 0)
            return SubscriptValue(node, row, fill, depth, failed);
        if (FormulaNode* decided = TextComparison(node, fill, failed); decided || *failed)
            return decided;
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

// An operand of an aggregate after its value: a condition on the row
// (a comparison, an equation, a logical statement), or else its weight.
bool IsRowCondition(const FormulaNode* operand)
{
    return IsBooleanKind(operand->kind) || operand->kind == KindEquation;
}

// The sum of the pieces, 0 for none; null when memory is refused.
FormulaNode* SumOf(std::vector<FormulaNode*>& pieces)
{
    FormulaNode* total =
        pieces.empty() ? MakeNumberNode(0) : MakeNode(KindSum, static_cast<uint32_t>(pieces.size()));
    if (!total || pieces.empty())
        return total;
    for (size_t i = 0; i < pieces.size(); ++i) {
        pieces[i]->parent = total;
        total->children[i] = pieces[i];
    }
    pieces.clear();
    return total;
}

// Sum(x), Count, Mean and StdDev, with conditions (Sum(x, x > 1), Mean(x,
// q = 6)) or a weight, written out row by row, each row's piece with that
// row's cells in place ({x_j if x_j > 1, 0}), so that the conditions are
// decided as every other condition is, not in doubles, and the value is
// proven as a line's is: the sum of the values, the count (the sum of the
// weights), the mean their quotient, the standard deviation sqrt(mean of
// the squares - square of the mean). A row whose value or conditions read a
// cell without a number counts nowhere, as in the aggregate's own
// computing. Null (*failed) when memory is refused or the aggregate is too
// large to write (fill.tooLarge): the cell then says it could not be proven.
FormulaNode* RowsOfAggregate(const FormulaNode* node, RowFill& fill, int32_t depth, bool* failed)
{
    const FormulaNode* list = node->childCount == 1 ? node->children[0] : nullptr;
    while (list && list->kind == KindParentheses && list->childCount == 1)
        list = list->children[0];
    const bool listed = list && list->kind == KindComma;
    FormulaNode* const* operands = listed ? list->children : node->children;
    const uint32_t count = listed ? list->childCount : node->childCount;
    // A second operand that is no condition is a weight: the count adds it
    // up over the rows where it is not 0.
    const bool weighted = count == 2 && !IsRowCondition(operands[1]);
    // min and max over the rows are written as the min or max of the
    // rows' values, which leaves no place for a condition.
    const bool extreme = !IsAggregateKind(node->kind);
    if (extreme && count != 1)
        fill.tooLarge = true;
    bool written = count >= 1;
    for (uint32_t i = 1; written && !weighted && i < count; ++i)
        written = IsRowCondition(operands[i]);
    const int32_t rows = written ? MaxTableLengthOfTree(const_cast<FormulaNode*>(node), fill.doc) : 0;
    if (rows > fill.mostAggregateRows)
        fill.tooLarge = true;
    written = written && !fill.tooLarge;
    // The pieces of the values' sum, of their squares' and of the count.
    std::vector<FormulaNode*> pieces[3];
    const bool wants[3] = {node->kind != KindCount, node->kind == KindStdDev,
                           node->kind != KindAggregateSum && !extreme};
    for (int32_t row = 1; row <= rows && written; ++row) {
        RowFill inner{row, fill.typed, fill.doc, fill.mostAggregateRows, fill.readsLeft, true};
        FormulaNode* value = CopyTree(operands[0]);
        FormulaNode* condition = nullptr;
        if (weighted) {
            FormulaNode* weight = CopyTree(operands[1]);
            FormulaNode* zero = MakeNumberNode(0);
            if (weight && zero)
                condition = MakeBinaryNode(KindNotEqual, weight, zero);
            else {
                FreeTree(weight);
                FreeTree(zero);
            }
        } else if (count > 1) {
            condition = MakeNode(KindConditionList, count - 1);
            for (uint32_t i = 1; condition && i < count; ++i) {
                FormulaNode* item = CopyTree(operands[i]);
                condition->children[i - 1] = item;
                if (item) {
                    item->parent = condition;
                } else {
                    FreeTree(condition);
                    condition = nullptr;
                }
            }
        }
        // A condition reads a cell without a number as a value that does
        // not exist, as every condition does: no order holds and nothing is
        // equal, and an Or with one side true holds. The value and a
        // weight read there leave the row out.
        bool counts = value && (count == 1 || condition) && PutRowIn(value, inner, depth + 1);
        if (counts && condition) {
            inner.inAggregateRow = weighted;
            counts = PutRowIn(condition, inner, depth + 1);
        }
        fill.readsLeft = inner.readsLeft;
        written = value && (count == 1 || condition) && !inner.tooLarge;
        fill.tooLarge = fill.tooLarge || inner.tooLarge;
        // The weight with the row put in, where the count adds weights.
        const FormulaNode* weight = weighted && condition ? condition->children[0] : nullptr;
        for (int k = 0; k < 3 && counts && written; ++k) {
            if (!wants[k])
                continue;
            FormulaNode* term = k == 2 ? (weight ? CopyTree(weight) : MakeNumberNode(1)) : CopyTree(value);
            if (term && k == 1)
                term = MakeSquare(term);
            // Where the row counts: {term if condition, 0}, or the term alone.
            FormulaNode* copy = condition ? CopyTree(condition) : nullptr;
            FormulaNode* zero = condition ? MakeNumberNode(0) : nullptr;
            written = term && (!condition || (copy && zero));
            if (!written) {
                FreeTree(term);
                FreeTree(copy);
                FreeTree(zero);
                break;
            }
            pieces[k].push_back(condition ? MakeBinaryNode(KindBranch, MakeBinaryNode(KindIf, term, copy), zero)
                                          : term);
        }
        FreeTree(value);
        FreeTree(condition);
    }
    FormulaNode* totals[3] = {};
    if (extreme && written) {
        // No row, no value: the proof says it could not.
        FormulaNode* values = pieces[0].empty() ? nullptr : SumOf(pieces[0]);
        for (FormulaNode* piece : pieces[0])
            FreeTree(piece);
        if (values)
            values->kind = node->kind;
        fill.tooLarge = fill.tooLarge || pieces[0].empty();
        *failed = values == nullptr;
        return values;
    }
    for (int k = 0; k < 3 && written; ++k) {
        if (wants[k]) {
            totals[k] = SumOf(pieces[k]);
            written = totals[k] != nullptr;
        }
    }
    for (auto& list : pieces)
        for (FormulaNode* piece : list)
            FreeTree(piece);
    if (!written) {
        for (FormulaNode* total : totals)
            FreeTree(total);
        *failed = true;
        return nullptr;
    }
    FormulaNode* total = nullptr;
    switch (node->kind) {
    case KindAggregateSum: total = totals[0]; break;
    case KindCount: total = totals[2]; break;
    case KindMean: total = MakeQuotient(totals[0], totals[2]); break;
    default:
        // StdDev: the count stands twice.
        if (FormulaNode* count2 = CopyTree(totals[2])) {
            FormulaNode* mean = MakeQuotient(totals[0], count2);
            total = MakeSqrt(MakeDifference(MakeQuotient(totals[1], totals[2]), MakeSquare(mean)));
        } else {
            for (FormulaNode* part : totals)
                FreeTree(part);
        }
        break;
    }
    *failed = total == nullptr;
    return total;
}

// A copy of the formula with the row put in, or null; *tooLarge tells
// when that is for its size.
FormulaNode* RowCopy(const FormulaNode* formula, int32_t row, bool typed, DocState* doc, bool* tooLarge)
{
    FormulaNode* copy = formula ? CopyTree(formula) : nullptr;
    RowFill fill{row, typed, doc,
                 TableCellReadsItsRow(formula, doc) ? kMostAggregateRowsBesideARow : kMostAggregateRows};
    if (copy && !PutRowIn(copy, fill, 0)) {
        FreeTree(copy);
        *tooLarge = fill.tooLarge;
        return nullptr;
    }
    return copy;
}

}  // namespace

FormulaNode* TableRowsWrittenOut(const FormulaNode* node, DocState* doc, bool* failed)
{
    RowFill fill{0, true, doc, kMostAggregateRows};
    if (const int32_t row = SubscriptRow(node, doc); row > 0)
        return SubscriptValue(node, row, fill, 0, failed);
    if (!IsAggregateKind(node->kind) && !IsMinMaxOfTableData(node, doc))
        return nullptr;
    FormulaNode* rows = RowsOfAggregate(node, fill, 0, failed);
    *failed = *failed || rows == nullptr;
    return rows;
}

bool TableCellReadsItsRow(const FormulaNode* formula, const DocState* doc)
{
    // A function's body may read the row too: it is taken to.
    return UsesTableColumnPointwise(formula, doc) || ContainsSymbol(formula, CodeDataRow) ||
           ContainsKind(formula, KindApplication);
}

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
