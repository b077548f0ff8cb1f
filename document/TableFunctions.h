// The document's named table columns as functions and variables: the
// lookups behind the interpreters' table opcodes and a formula's reading of
// a column in the current data row. A key is the SymbolCode of the column's
// name; the first entry with the key wins (the table nearest the top, then
// the leftmost column). Every lookup only reads and may run on any thread;
// a key without an entry answers undefined (NaN, or the undefined interval).
#pragma once

#include "numerics/Interval.h"

#include <cstdint>

struct DataTable;
struct DocState;
struct FormulaNode;

// The value of data row `row` (from 1) of the key's column. A text column
// answers the text's identity (numerics/TextIdentity.h), which formulas
// compare as texts; an empty text cell is undefined.
double GetTableValue(uint32_t key, int32_t row, const DocState* doc);

// What the x, y and z slots hold while a row's coordinates are read: the
// row's values of the table columns named x, y and z, which stand in the
// coordinates' place in a data vector such as (x, y); 0 without such a
// column.
struct DataSlots {
    double x = 0, y = 0, z = 0;
};
// The columns named x, y and z, looked up once for a run over the rows
// (the list of names is read under its lock once, not three times a row).
struct DataSlotColumns {
    // The document names such a column; its table, null when the name's
    // table is gone, and its column.
    bool named[3] = {};
    const DataTable* table[3] = {};
    int32_t column[3] = {};
};
DataSlotColumns FindDataSlotColumns(const DocState* doc);
DataSlots DataSlotsAtRow(const DataSlotColumns& columns, int32_t row);
// The text of the cell, or null; valid only while the table stays
// unchanged. GetTableFunctionCellCopy answers a copy the caller frees with
// std::free, safe while the document task rewrites computed cells.
const char16_t* GetTableFunctionCellText(uint32_t key, int32_t row, const DocState* doc);
char16_t* GetTableFunctionCellCopy(uint32_t key, int32_t row, const DocState* doc);
bool IsTableTextFunction(uint32_t key, const DocState* doc);
// Copies of the formula that computes the key's column, prepared for
// computing and as typed, which the caller frees; false (nothing copied)
// when the key names no column a heading formula computes.
bool CopyTableFunctionFormulas(uint32_t key, const DocState* doc, FormulaNode** computed, FormulaNode** source);

// name(x): the key's column interpolated linearly; name(x, y): the key's
// table interpolated bilinearly; and their interval forms.
double TableFunctionValue1(uint32_t key, double x, const DocState* doc);
double TableFunctionValue2(uint32_t key, double x, double y, const DocState* doc);
Interval TableFunctionInterval1(uint32_t key, Interval x, const DocState* doc);
Interval TableFunctionInterval2(uint32_t key, Interval x, Interval y, const DocState* doc);

// The document's hooks for rebuilding the list and reading column values;
// at start-up.
void RegisterTableFunctionHooks();
