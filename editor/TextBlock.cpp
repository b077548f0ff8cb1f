/*
 * Deletes a text block's box, then returns its budget charge, then deletes its document; releasing
 * the charge zeroes it, so a later release passes zero.
 */
#include "editor/TextBlock.h"

#include "CoreUtilities/MemoryBudget.h"
#include "editor/COurEdit.h"

#include <QTextDocument>

TextBlock::TextBlock() = default;

TextBlock::~TextBlock()
{
    delete box;
    ReleaseBudgetCharge();
    delete document;
}

void TextBlock::ReleaseBudgetCharge()
{
    UnchargeBudget(budgetCharge);
    budgetCharge = 0;
}
