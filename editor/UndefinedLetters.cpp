#include "editor/UndefinedLetters.h"

#include "document/DefinitionTests.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "editor/TypedCharacters.h"
#include "formula/DocumentQueries.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"

#include <algorithm>
#include <vector>

namespace {

// The letter has a meaning: the program's (x, e) or the document's.
bool IsDefinedLetter(const DocState* doc, uint32_t code)
{
    return IsReservedSymbol(code) || (doc && (code == DocSliderVariable(doc) || DocIsTableFunction(doc, code) ||
                                              IsVariableDefinedByALine(code, doc)));
}

// A one-letter variable that means nothing the document or the program
// gives it; without a document, one that no document could define away.
bool IsUndefinedLetter(const DocState* doc, const FormulaNode* node)
{
    if (node->kind != KindVariable)
        return false;
    const uint32_t code = node->payload.code;
    if (code > 0xFFFF || IsDefinedLetter(doc, code) || (doc && IsUserFunctionDefined(node, doc)))
        return false;
    if (code < 256)
        return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
    return IsOneLetterName(code);
}

// Letters of other alphabets drawn as a Latin letter is.
struct LookAlike {
    char16_t letter;
    char latin;
};

constexpr LookAlike kLookAlikes[] = {
    // Cyrillic.
    {u'\u0430', 'a'}, {u'\u0435', 'e'}, {u'\u043E', 'o'}, {u'\u0440', 'p'}, {u'\u0441', 'c'}, {u'\u0443', 'y'},
    {u'\u0445', 'x'}, {u'\u0456', 'i'}, {u'\u0458', 'j'}, {u'\u0455', 's'}, {u'\u0501', 'd'}, {u'\u04BB', 'h'},
    {u'\u051B', 'q'}, {u'\u051D', 'w'}, {u'\u0410', 'A'}, {u'\u0412', 'B'}, {u'\u0415', 'E'}, {u'\u041A', 'K'},
    {u'\u041C', 'M'}, {u'\u041D', 'H'}, {u'\u041E', 'O'}, {u'\u0420', 'P'}, {u'\u0421', 'C'}, {u'\u0422', 'T'},
    {u'\u0425', 'X'}, {u'\u0406', 'I'}, {u'\u0408', 'J'}, {u'\u0405', 'S'},
    // Greek.
    {u'\u03BF', 'o'}, {u'\u0391', 'A'}, {u'\u0392', 'B'}, {u'\u0395', 'E'}, {u'\u0396', 'Z'}, {u'\u0397', 'H'},
    {u'\u0399', 'I'}, {u'\u039A', 'K'}, {u'\u039C', 'M'}, {u'\u039D', 'N'}, {u'\u039F', 'O'}, {u'\u03A1', 'P'},
    {u'\u03A4', 'T'}, {u'\u03A5', 'Y'}, {u'\u03A7', 'X'},
    // Turkish dotless i, where a US keyboard has i.
    {u'\u0131', 'i'},
};

// The Latin letter a variable of another alphabet looks like; else 0.
char LatinLookAlike(const FormulaNode* node)
{
    if (node->kind != KindVariable || !IsOneLetterName(node->payload.code))
        return 0;
    const char16_t letter = SymbolName(node->payload.code)[0];
    for (const LookAlike& pair : kLookAlikes)
        if (pair.letter == letter)
            return pair.latin;
    return 0;
}

// The Latin letter an undefined letter of another alphabet looks like, when
// that one means something here; else 0.
char DefinedLookAlike(const DocState* doc, const FormulaNode* node)
{
    const char latin = LatinLookAlike(node);
    return latin && IsUndefinedLetter(doc, node) && IsDefinedLetter(doc, static_cast<uint8_t>(latin)) ? latin : 0;
}

bool HasLookAlike(const FormulaNode* root)
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next())
        if (LatinLookAlike(walk.Node()))
            return true;
    return false;
}

bool EndsRun(const FormulaNode* node)
{
    return node->Box() && (node->Box()->flags & kExplicitProductMark);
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
    return letters.size() >= 2 || (root && HasLookAlike(root));
}

std::u16string UndefinedLettersNote(const DocState* doc, const DocLine& line)
{
    const FormulaNode* root = line.kind == DocLineEquation && line.formula ? line.formula->root : nullptr;
    if (!doc || !root)
        return std::u16string();
    std::vector<uint32_t> letters;
    CollectRuns(doc, root, letters);
    std::u16string note;
    for (size_t i = 0; letters.size() >= 2 && i < letters.size(); ++i)
        note += (i ? u", " : u"") + LetterName(letters[i]);
    if (!note.empty())
        note += u" are not defined: each stands for 1.";
    // A letter of another alphabet typed for a Latin one that means
    // something here is another name, worth 1: the line says so.
    std::vector<uint32_t> named;
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        const char latin = DefinedLookAlike(doc, node);
        if (!latin || std::find(named.begin(), named.end(), node->payload.code) != named.end())
            continue;
        named.push_back(node->payload.code);
        note += (note.empty() ? u"" : u" ") + CharacterWithCode(SymbolName(node->payload.code)[0]) + u" looks like " +
                std::u16string(1, static_cast<char16_t>(latin)) + u" but is another letter: it is not defined and stands for 1.";
    }
    return note;
}
