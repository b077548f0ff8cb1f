/*
 * Looks up the message text for the code and, when it holds a %1 mark, replaces that mark with the
 * symbol name of the first table column that the line's statements read as a variable, or with
 * nothing when none does.
 */
#include "editor/LineStatusText.h"

#include "document/DocLine.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/TableContext.h"
#include "platform/MessageText.h"

std::u16string LineStatusText(const DocLine& line, int32_t code, const DocState* doc)
{
    std::u16string text = GetMessageText(code);
    const size_t mark = text.find(u"%1");
    if (mark == std::u16string::npos)
        return text;
    const FormulaNode* column = nullptr;
    for (int32_t i = 0; line.statements && i < line.statements->count && !column; ++i)
        column = ColumnReadAsVariable((*line.statements)[i], doc);
    return text.replace(mark, 2, column ? SymbolName(column->payload.code) : u"");
}
