// Where a line's result text ("= value") goes: right of its formula, or
// under it when the pane has no room beside it.
#pragma once

#include <cstdint>

struct DocLine;
struct DocState;

// The result text's width as shown, 0 when the line shows none.
int32_t ResultTextWidth(DocLine* line);
// How far right of the formula the text starts (or, under it, how far in).
int32_t ResultTextGap(const DocState* doc);
// True when a result of that width would run past the right limit beside a
// formula that starts at left and is formulaWidth wide.
bool ResultGoesBelow(const DocState* doc, int32_t left, int32_t formulaWidth, int32_t resultWidth, int32_t right);
// The room a result under its formula takes, down to the next line or the
// line's status.
int32_t ResultBelowHeight(const DocState* doc);
// The rightmost column a result text may reach: the pane's, less its
// margin (the scroll bar is outside the pane).
int32_t EquationPaneRightLimit(const DocState* doc);
