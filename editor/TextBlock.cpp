#include "editor/TextBlock.h"

#include "CoreUtilities/MemoryBudget.h"
#include "editor/COurEdit.h"

#include <QTextDocument>

TextBlock::TextBlock() : text(new QTextDocument)
{
    text->setDocumentMargin(2);
}

TextBlock::~TextBlock()
{
    delete box;
    ReleaseBudgetCharge();
    readCursor = QTextCursor();
    delete text;
}

void TextBlock::ReleaseBudgetCharge()
{
    UnchargeBudget(budgetCharge);
    budgetCharge = 0;
}
