/*
 * Keeps the formula's bracketed linear text when built; Changed renders the text again and
 * compares the two, and the destructor frees the kept copy.
 */
#include "editor/FormulaChangeCheck.h"

#include "CoreUtilities/MemoryBudget.h"
#include "formula/EditorState.h"
#include "formula/LinearFormulaText.h"

#include <cstring>

FormulaChangeCheck::FormulaChangeCheck(const EditorState* state) : state_(state)
{
    if (state_ && state_->root)
        before_ = FormulaToText(state_->root, true);
}

FormulaChangeCheck::~FormulaChangeCheck()
{
    BudgetFree(before_);
}

bool FormulaChangeCheck::Changed() const
{
    if (!state_ || !before_ || !state_->root)
        return true;
    char* after = FormulaToText(state_->root, true);
    // A second text that cannot be rendered counts as a change.
    const bool changed = !after || std::strcmp(after, before_) != 0;
    BudgetFree(after);
    return changed;
}
