// A table typed into the real window: keys to the cell or heading being
// edited, and the texts its cells show.
#pragma once

#include <cstdint>
#include <string>

class MainWindowDriver;
struct DataTable;
struct DocState;

// Keys to the widget that has the focus (a table cell's or heading's
// editor), as a person's keys go: {R} Right, {U} Up, {T} Tab.
void KeysToFocus(MainWindowDriver& window, const char* keys);

// The text of a cell of the document's first table; empty when it shows none.
std::string CellText(DocState* doc, int32_t row, int32_t column);

// The document's first table, or null.
const DataTable* FirstTableOf(DocState* doc);

// A formula column added through Table > Add Formula, its heading typed
// (keys as KeysToFocus takes them) and left with Tab; the new column's
// index in the first table, or -1 when none was added.
int32_t AddFormulaColumn(MainWindowDriver& window, const std::string& heading);

// Waits until the document shows digits significant digits and every
// formula column of the first table is computed, its cell in lastRow
// shown; false when that takes longer than seconds.
bool WaitForFormulaColumns(MainWindowDriver& window, int digits, int32_t lastRow, double seconds);
