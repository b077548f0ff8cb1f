// The equation pane's input helpers the view and the layout share.
#pragma once

#include "CoreUtilities/ShortRect.h"

#include <cstdint>

struct DocState;
struct EditorState;

// A formula's rectangle in the pane: as wide as its widest display line (the
// wrap width when it wraps) and as high as all its lines.
struct FormulaRect {
    ShortRect rect;
};
FormulaRect FormulaRectOf(EditorState* state);

// The caret's hint: 28 at the end of an exponent, 29 at the end of a
// denominator, 30 on a product written like f(x), else 0.
int32_t EditHintCode(DocState* doc);

// A cell of the range panel takes the keys, as a press on it gives them: the
// edit under way ends; row -1 edits no cell yet. selectAll: the cell's text
// selected, else the caret at point.
void BeginRangePanelEdit(DocState* doc, int32_t row, int32_t side, ShortPoint point, bool selectAll);
// From the keyboard: Tab (forward) to the first row's lowest value, Shift+Tab
// to the last row's highest, selected; false when the panel shows no row.
bool EditRangePanelByKeys(DocState* doc, bool forward);
// Tab out of the panel: its edit ends; forward the keyboard goes on to the
// first line, which is edited as a click on it edits it.
void LeaveRangePanelByKeys(DocState* doc, bool forward);
