// The text of a computed table cell: the column's formula with the row's
// cells in place of the column names it reads, shown by the rule of a
// line's value, so that a cell shows only digits its value backs.
#pragma once

#include <cstddef>
#include <cstdint>

struct DocState;
struct FormulaNode;

// What reads a table's cells at rows of its own, made ready for the ball
// arithmetic as a line's value is: an aggregate over the rows (Sum, Count,
// Mean, StdDev, a min or max over table data) written out row by row, each
// row's cells in place, its conditions left to the one rule every
// condition follows; a column at a row (q_2) that row's cell. Null for any
// other node; null, setting *failed, where it cannot be written (too many
// rows, a min or max with a condition, a cell without a number, memory
// refused).
FormulaNode* TableRowsWrittenOut(const FormulaNode* node, DocState* doc, bool* failed);

// Whether the column's formula reads the row its cell stands in (a column
// name outside every aggregate, the row's number, a call of a function
// whose body may read either); a formula that does not shows the same
// value in every row.
bool TableCellReadsItsRow(const FormulaNode* formula, const DocState* doc);

// Writes the cell of data row `row` (from 1) of the column that formula
// computes, given prepared for computing and as typed (the column's
// computedFormula and valueSource); false, writing nothing, when it reads a
// cell that holds no number (a text, an empty cell) or memory is refused:
// the caller then writes the value its evaluator computed. A formula too
// large to put together (columns that read each other over and over, in a
// cycle or a deep chain) says its value could not be proven.
bool FormatTableCellValue(const FormulaNode* computed, const FormulaNode* source, int32_t row, DocState* doc,
                          char16_t* text, size_t capacity);
