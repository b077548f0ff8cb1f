#include "editor/TypedCharacters.h"

#include "editor/EditorCommands.h"
#include "editor/EditedText.h"
#include "editor/Typing.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeRewrite.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr EditorCommandCode kPowerCommand = KindPower;
constexpr EditorCommandCode kSubscriptTemplate = 6310;
constexpr EditorCommandCode kPrimeCommand = 4172;

struct Range {
    uint32_t first;
    uint32_t last;
};

// The blocks of the alphabets, where letters are, less the few signs some
// of them hold.
constexpr Range kLetterRanges[] = {
    {0x00B5, 0x00B5},   {0x00C0, 0x00D6},   {0x00D8, 0x00F6},   {0x00F8, 0x02AF},   {0x0370, 0x0373},
    {0x0376, 0x037D},   {0x037F, 0x037F},   {0x0386, 0x0386},   {0x0388, 0x03F5},   {0x03F7, 0x0481},
    {0x048A, 0x052F},   {0x0531, 0x0556},   {0x0561, 0x0587},   {0x05D0, 0x05EA},   {0x0620, 0x064A},
    {0x10A0, 0x10FF},   {0x1E00, 0x1FBC},   {0x2102, 0x2102},   {0x2107, 0x2107},   {0x210A, 0x2113},
    {0x2115, 0x2115},   {0x2119, 0x211D},   {0x2124, 0x2124},   {0x2128, 0x2128},   {0x212C, 0x212D},
    {0x212F, 0x2139},   {0x2202, 0x2202},   {0x3041, 0x309F},   {0x30A1, 0x30FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xAC00, 0xD7A3},   {0x1D400, 0x1D7FF},
};

// A character typed into an exponent or an index: the key it stands for.
struct ScriptKey {
    uint32_t ch;
    uint32_t key;
};

constexpr ScriptKey kSuperscripts[] = {
    {0x2070, '0'}, {0x00B9, '1'}, {0x00B2, '2'}, {0x00B3, '3'}, {0x2074, '4'}, {0x2075, '5'}, {0x2076, '6'},
    {0x2077, '7'}, {0x2078, '8'}, {0x2079, '9'}, {0x207A, '+'}, {0x207B, '-'}, {0x207D, '('}, {0x207E, ')'},
    {0x207F, 'n'}, {0x2071, 'i'},
};

constexpr ScriptKey kSubscripts[] = {
    {0x2080, '0'}, {0x2081, '1'}, {0x2082, '2'}, {0x2083, '3'}, {0x2084, '4'}, {0x2085, '5'}, {0x2086, '6'},
    {0x2087, '7'}, {0x2088, '8'}, {0x2089, '9'}, {0x208A, '+'}, {0x208B, '-'}, {0x208D, '('}, {0x208E, ')'},
};

struct VulgarFraction {
    uint32_t ch;
    int numerator;
    int denominator;
};

constexpr VulgarFraction kFractions[] = {
    {0x00BC, 1, 4},  {0x00BD, 1, 2},  {0x00BE, 3, 4},  {0x2150, 1, 7},  {0x2151, 1, 9},  {0x2152, 1, 10},
    {0x2153, 1, 3},  {0x2154, 2, 3},  {0x2155, 1, 5},  {0x2156, 2, 5},  {0x2157, 3, 5},  {0x2158, 4, 5},
    {0x2159, 1, 6},  {0x215A, 5, 6},  {0x215B, 1, 8},  {0x215C, 3, 8},  {0x215D, 5, 8},  {0x215E, 7, 8},
};

// Letters of the mathematical alphabets that stand outside their block,
// in the places the block leaves empty for them.
constexpr ScriptKey kLetterlikeForms[] = {
    {0x210E, 'h'}, {0x212C, 'B'}, {0x2130, 'E'}, {0x2131, 'F'}, {0x210B, 'H'}, {0x2110, 'I'}, {0x2112, 'L'},
    {0x2133, 'M'}, {0x211B, 'R'}, {0x212F, 'e'}, {0x210A, 'g'}, {0x2134, 'o'}, {0x212D, 'C'}, {0x210C, 'H'},
    {0x2111, 'I'}, {0x211C, 'R'}, {0x2128, 'Z'}, {0x2102, 'C'}, {0x210D, 'H'}, {0x2115, 'N'}, {0x2119, 'P'},
    {0x211A, 'Q'}, {0x211D, 'R'}, {0x2124, 'Z'},
};

// The Greek of the mathematical alphabets, after the 25 capitals and nabla:
// the 25 small letters, then the partial sign and the letters' other forms.
constexpr uint32_t kMathGreekTail[] = {0x2202, 0x03F5, 0x03D1, 0x03F0, 0x03D5, 0x03F1, 0x03D6};

RefusedCharacterList* refusals = nullptr;

template <typename T, size_t N>
const T* Find(const T (&table)[N], uint32_t ch)
{
    for (const T& row : table) {
        if (row.ch == ch)
            return &row;
    }
    return nullptr;
}

// The exponent or index last typed as superscript or subscript characters:
// the next such character goes on in it.
struct ScriptRun {
    const FormulaNode* owner = nullptr;
    int32_t kind = 0;
    bool closed = false;
    // Made by a dead key or a compose sequence.
    bool composed = false;
} lastScript;

bool composing = false;

// The node of the kind whose second operand holds the node.
FormulaNode* ScriptOwner(FormulaNode* node, int32_t kind)
{
    for (; node && node->parent; node = node->parent) {
        if (node->parent->kind == kind && node->parent->childCount == 2 && node->parent->children[1] == node)
            return node->parent;
    }
    return nullptr;
}

// The caret at the end of what the script holds, inside signs, sums,
// products and a bracket still open.
void CaretAtScriptEnd(FormulaNode* owner, bool bracketClosed)
{
    FormulaNode* node = owner->children[1];
    while (node->childCount > 0 &&
           (node->kind == KindMinus || node->kind == KindSum || node->kind == KindProduct ||
            (node->kind == KindParentheses && !bracketClosed)))
        node = node->children[node->childCount - 1];
    SetEditorSelection(node, node->kind == KindPlaceholder ? SelectionNode : CaretAfter);
}

bool TypeScript(uint32_t key, int32_t kind, EditorCommandCode opener)
{
    EditorState* state = GetCurrentEditorState();
    // The caret stands after the script, or in the empty box of the bracket
    // it opened.
    FormulaNode* const last = const_cast<FormulaNode*>(lastScript.owner);
    const bool atScript = (state->mode == CaretAfter && state->current == last) ||
                          (state->current->kind == KindPlaceholder && ScriptOwner(state->current, kind) == last);
    const bool goOn = last && atScript && last->kind == kind && lastScript.kind == kind &&
                      PreviousEditorCommand() == kInsertCharacterCommand;
    if (goOn) {
        CaretAtScriptEnd(last, lastScript.closed);
    } else {
        DoEditorCommand(opener);
        // Made on an empty box, the script's base is selected first.
        FormulaNode* current = state->current;
        if (!ScriptOwner(current, kind) && current->parent && current->parent->kind == kind &&
            current->parent->childCount == 2 && current->parent->children[0] == current)
            SetEditorSelection(current->parent->children[1], SelectionNode);
    }
    const bool wasClosed = goOn && lastScript.closed;
    DoEditorCommand(KeyToEditorCommand(key, key, 0));
    FormulaNode* owner = ScriptOwner(state->current, kind);
    lastScript = ScriptRun{};
    if (!owner)
        return true;
    // A bracket just opened keeps the caret in its empty box: the keys
    // typed next, raised or not, are what it holds (a dead ^ and ( then
    // n+1 is x^(n+1)).
    if (state->current->kind != KindPlaceholder)
        SetEditorSelection(owner, CaretAfter);
    lastScript = ScriptRun{owner, kind, key == ')' || (wasClosed && key != '('), composing};
    return true;
}

// A node of the kind over the two operands; null, with both freed, when
// memory ran out.
FormulaNode* MakePair(int32_t kind, FormulaNode* first, FormulaNode* second)
{
    FormulaNode* pair = first && second ? MakeNode(kind, 2) : nullptr;
    if (!pair) {
        FreeTree(first);
        FreeTree(second);
        return nullptr;
    }
    pair->children[0] = first;
    pair->children[1] = second;
    first->parent = second->parent = pair;
    return pair;
}

FormulaNode* MakeFraction(const VulgarFraction& f)
{
    return MakePair(KindFraction, MakeTypedNumber(f.numerator), MakeTypedNumber(f.denominator));
}

// ½ after a number is a mixed number: 2½ is (2 + 1/2).
bool TypeMixedNumber(FormulaNode* fraction)
{
    EditorState* state = GetCurrentEditorState();
    FormulaNode* number = state->current;
    if (state->mode != CaretAfter || number->kind != KindNumber)
        return false;
    FormulaNode* sum = MakePair(KindSum, CopyTreeForEdit(number), fraction);
    if (sum && ReplaceBracketed(sum, number))
        SetEditorSelection(number, CaretAfter);
    return true;
}

}  // namespace

bool IsNameLetter(uint32_t ch)
{
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))
        return true;
    return std::any_of(std::begin(kLetterRanges), std::end(kLetterRanges),
                       [ch](const Range& r) { return ch >= r.first && ch <= r.last; });
}

uint32_t PlainCharacterOf(uint32_t ch)
{
    if (ch >= 0xFF01 && ch <= 0xFF5E)  // fullwidth forms
        return ch - 0xFF01 + '!';
    if (const ScriptKey* form = Find(kLetterlikeForms, ch))
        return form->key;
    if (ch >= 0x1D400 && ch < 0x1D6A4) {  // Latin, thirteen styles of A-Z and a-z
        const uint32_t i = (ch - 0x1D400) % 52;
        return i < 26 ? 'A' + i : 'a' + i - 26;
    }
    if (ch == 0x1D6A4 || ch == 0x1D6A5)  // dotless i and j
        return ch == 0x1D6A4 ? 0x0131 : 0x0237;
    if (ch >= 0x1D6A8 && ch < 0x1D7CA) {  // Greek, five styles of 58
        const uint32_t i = (ch - 0x1D6A8) % 58;
        if (i < 25)
            return i == 17 ? 0x03F4 : 0x0391 + i;
        if (i == 25)
            return 0x2207;
        return i < 51 ? 0x03B1 + i - 26 : kMathGreekTail[i - 51];
    }
    if (ch == 0x1D7CA || ch == 0x1D7CB)  // digamma
        return ch == 0x1D7CA ? 0x03DC : 0x03DD;
    if (ch >= 0x1D7CE && ch <= 0x1D7FF)  // digits, five styles
        return '0' + (ch - 0x1D7CE) % 10;
    return ch;
}

bool IsSymbolCharacter(uint32_t ch)
{
    return Find(kSuperscripts, ch) || Find(kSubscripts, ch) || Find(kFractions, ch) || ch == 0x221E || ch == 0x2033 ||
           ch == 0x2034;
}

bool TypeSymbolCharacter(uint32_t ch)
{
    EditorState* state = GetCurrentEditorState();
    if (!state || !state->current)
        return false;
    if (const ScriptKey* up = Find(kSuperscripts, ch))
        return TypeScript(up->key, KindPower, kPowerCommand);
    if (const ScriptKey* down = Find(kSubscripts, ch))
        return TypeScript(down->key, KindSubscript, kSubscriptTemplate);
    if (const VulgarFraction* f = Find(kFractions, ch)) {
        FormulaNode* fraction = MakeFraction(*f);
        if (fraction && !TypeMixedNumber(fraction))
            TypeAtomAtCaret(fraction);
        return true;
    }
    switch (ch) {
    case 0x221E:
        InsertLetter(CodeInf);
        return true;
    case 0x2033:  // double prime
    case 0x2034:  // triple prime
        for (uint32_t i = 0; i < ch - 0x2031; ++i)
            DoEditorCommand(kPrimeCommand);
        return true;
    default:
        return false;
    }
}

bool TypeIntoComposedExponent(uint32_t key)
{
    EditorState* state = GetCurrentEditorState();
    FormulaNode* const owner = const_cast<FormulaNode*>(lastScript.owner);
    const EditorCommandCode previous = PreviousEditorCommand();
    const bool afterScript = previous == kInsertCharacterCommand || previous == '.' || (previous >= '0' && previous <= '9');
    if (!state || !owner || !lastScript.composed || lastScript.closed || lastScript.kind != KindPower ||
        state->mode != CaretAfter || state->current != owner || !afterScript)
        return false;
    CaretAtScriptEnd(owner, false);
    if (key == '.')
        InsertDecimalPoint();
    else
        InsertDigit(key);
    SetEditorSelection(owner, CaretAfter);
    return true;
}

uint32_t AccentOfComposedCharacter(uint32_t ch)
{
    return ch == '"' ? 0x00A8 : ch;
}

ComposedTyping::ComposedTyping() : outer_(composing)
{
    composing = true;
}

ComposedTyping::~ComposedTyping()
{
    composing = outer_;
}

std::u16string CharacterWithCode(uint32_t ch)
{
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
    std::u16string text = CodePointText(ch) + u" (";
    text.append(code, code + std::char_traits<char>::length(code));
    return text + u")";
}

std::u16string RefusedCharacterMessage(uint32_t ch)
{
    return u"The character " + CharacterWithCode(ch) + u" has no meaning in a formula and was not typed.";
}

void ReportRefusedCharacter(uint32_t ch)
{
    if (refusals) {
        refusals->Add(ch);
        return;
    }
    // The keys typed after the refused one go on into the formula, and the
    // box stays so that a fast typist still reads it; the newest names the
    // last refused character.
    CloseNoticeBoxes();
    ShowNoticeBox(RefusedCharacterMessage(ch), u"Vellumor", MessageBoxIcon::Information);
}

void ReportRefusedDigit()
{
    if (refusals)
        refusals->CutNumber();
}

RefusedCharacterList::RefusedCharacterList() : outer_(refusals)
{
    refusals = this;
}

RefusedCharacterList::~RefusedCharacterList()
{
    refusals = outer_;
}

void RefusedCharacterList::Add(uint32_t ch)
{
    if (characters_.find(static_cast<char32_t>(ch)) == std::u32string::npos)
        characters_ += static_cast<char32_t>(ch);
}
