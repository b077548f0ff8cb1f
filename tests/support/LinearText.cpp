/*
 * Copies a formula's linear text, or an editor root's, into a std::string.
 */
#include "support/LinearText.h"

#include "CoreUtilities/MemoryBudget.h"
#include "editor/EditorStateLife.h"
#include "formula/LinearFormulaText.h"

std::string LinearText(const FormulaNode* node, bool bracket)
{
    char* text = FormulaToText(node, bracket);
    if (!text)
        return "<no text>";
    std::string result(text);
    // The string is copied from the buffer first, so freeing it here is safe to order this way.
    BudgetFree(text);
    return result;
}

std::string EditorText(const EditorState* state, bool bracket)
{
    return state ? LinearText(GetEditorRoot(state), bracket) : "<none>";
}
