// A table typed into the real window: keys to the cell or heading being
// edited, and the texts its cells show.
#pragma once

#include <cstdint>
#include <string>

class MainWindowDriver;
struct DocState;

// Keys to the widget that has the focus (a table cell's or heading's
// editor), as a person's keys go: {R} Right, {U} Up, {T} Tab.
void KeysToFocus(MainWindowDriver& window, const char* keys);

// The text of a cell of the document's first table; empty when it shows none.
std::string CellText(DocState* doc, int32_t row, int32_t column);
