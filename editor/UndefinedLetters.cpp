#include "editor/UndefinedLetters.h"

#include "document/DefinitionTests.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "formula/DocumentQueries.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"

#include <algorithm>
#include <vector>

namespace {

// A one-letter variable that means nothing the document or the program
// gives it; without a document, one that no document could define away.
bool IsUndefinedLetter(const DocState* doc, const FormulaNode* node)
{
    if (node->kind != KindVariable)
        return false;
    const uint32_t code = node->payload.code;
    if (code > 0xFFFF || IsReservedSymbol(code))
        return false;
    if (doc && (code == DocSliderVariable(doc) || DocIsTableFunction(doc, code) || IsVariableDefinedByALine(code, doc) ||
                IsUserFunctionDefined(node, doc)))
        return false;
    if (code < 256)
        return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
    const char16_t* name = SymbolName(code);
    return name && name[0] && !name[1];
}

bool EndsRun(const FormulaNode* node)
{
    return node->layoutBox && (node->layoutBox->flags & kExplicitProductMark);
}

void CollectRuns(const DocState* doc, const FormulaNode* node, std::vector<uint32_t>& letters)
{
    if (node->kind == KindProduct) {
        std::vector<uint32_t> run;
        auto finish = [&] {
            if (run.size() >= 2)
                for (uint32_t code : run)
                    if (std::find(letters.begin(), letters.end(), code) == letters.end())
                        letters.push_back(code);
            run.clear();
        };
        for (uint32_t i = 0; i < node->childCount; ++i) {
            const FormulaNode* factor = node->children[i];
            if (factor->kind != KindVariable) {
                finish();
            } else if (IsUndefinedLetter(doc, factor)) {
                run.push_back(factor->payload.code);
            }
            // A space or a product sign typed after the letter ends the run.
            if (EndsRun(factor))
                finish();
        }
        finish();
    }
    if (node->kind == KindText)
        return;
    for (uint32_t i = 0; i < node->childCount; ++i)
        CollectRuns(doc, node->children[i], letters);
}

std::u16string LetterName(uint32_t code)
{
    if (code < 256)
        return std::u16string(1, static_cast<char16_t>(code));
    const char16_t* name = SymbolName(code);
    return name ? std::u16string(name) : std::u16string();
}

}  // namespace

bool MayNoteUndefinedLetters(const FormulaNode* root)
{
    std::vector<uint32_t> letters;
    if (root)
        CollectRuns(nullptr, root, letters);
    return letters.size() >= 2;
}

std::u16string UndefinedLettersNote(const DocState* doc, const DocLine& line)
{
    const FormulaNode* root = line.kind == DocLineEquation && line.formula ? line.formula->root : nullptr;
    if (!doc || !root)
        return std::u16string();
    std::vector<uint32_t> letters;
    CollectRuns(doc, root, letters);
    if (letters.size() < 2)
        return std::u16string();
    std::u16string note;
    for (size_t i = 0; i < letters.size(); ++i)
        note += (i ? u", " : u"") + LetterName(letters[i]);
    return note + u" are not defined: each stands for 1.";
}
