// Caret and selection moves on the current editor state: the arrows, Tab and
// Shift+Tab, Shift+arrows and the closing parenthesis.
#pragma once

#include <cstdint>

struct FormulaNode;

// Codes 5632-5648, 5650 (End), 5651 (Home), 5652 (Shift+End) and 5653
// (Shift+Home); any other code does nothing.
void MoveCaret(int32_t code);
void MoveCaretRight();
void MoveCaretLeft();
// Shift+Right (direction 1) and Shift+Left (-1); a key back toward where the
// Shift+arrows began gives the selection before the last step again.
void ExtendSelection(int32_t direction);
// Shift+End (1) and Shift+Home (-1): the selection grows to the line's end
// or start.
void ExtendSelectionToEnd(int32_t direction);
// The selection was set another way, or the formula changed: the next
// Shift+arrow starts from the selection as it is.
void ForgetSelectionSteps();
// Ctrl+Shift+Left (-1) and Ctrl+Shift+Right (1) with no selection: the term
// before or after the caret, up to the sum, relation or list holding it.
void SelectTermBesideCaret(int32_t direction);
// End: the caret at the end of the formula, out of any script, fraction or
// name it stood in; an empty last place is selected instead.
void MoveCaretToEnd();
// Home: the caret at the start of the formula.
void MoveCaretToStart();

// Extends a structural selection from the node of the remembered selection
// to a point of the formula, as a drag of the mouse would; installed by the
// mouse selection code. Without it Shift+arrows extend only inside texts
// and names.
using SelectionDragFunction = void (*)(float x, float y);
void SetSelectionDragFunction(SelectionDragFunction function);
