#include "document/TableCellText.h"

#include "document/ProvenValueText.h"
#include "document/TableFunctions.h"
#include "numerics/ProvenNumber.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "platform/NumberText.h"

#include <cmath>
#include <cstdlib>

namespace {

// Columns computed from columns nested deeper than this are taken to refer
// to themselves.
constexpr int32_t kDeepestColumn = 16;
// Column names put in for one cell at most: columns that read each other
// several times over would otherwise grow the cell's formula without end.
constexpr int32_t kMostColumnReads = 4096;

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
