#include "editor/PastedText.h"

#include "editor/EditorCommands.h"
#include "editor/EditorStateLife.h"
#include "editor/TypedCharacters.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "platform/NumberText.h"

#include <vector>

namespace {

// An operand the text has opened and the caret is typing: what it has
// taken so far.
enum class Taken { Nothing, Number, Name, Bracket, Closed, Whole };

struct OpenOperand {
    FormulaNode* owner;
    Taken taken;
    // Brackets still open, or units of a number's exponent still to take.
    size_t depth;
};

bool IsDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

// Whether the operand goes on with the character at the start of the
// NUL-ended text. A number takes its e-notation whole (2/1e3 is 2/1000); a
// denominator takes the power of its number, name or bracket, which binds
// before the division (1/10^3, 1/(x+1)^2).
bool TakesCharacter(OpenOperand& open, const char32_t* at)
{
    const char32_t c = *at;
    const bool raised = c == '^' && open.owner->kind == KindFraction;
    switch (open.taken) {
    case Taken::Nothing:
        if (c == ' ' || c == '+' || IsMinusSign(c))
            return true;
        open.taken = IsDigit(c) ? Taken::Number : IsNameLetter(c) ? Taken::Name : c == '(' ? Taken::Bracket : Taken::Whole;
        if (open.taken == Taken::Bracket)
            open.depth = 1;
        return true;
    case Taken::Number:
        if (open.depth > 0) {
            --open.depth;
            return true;
        }
        if (const size_t units = ExponentLength(at)) {
            open.depth = units - 1;
            return true;
        }
        return IsDigit(c) || raised;
    case Taken::Name:
        // A function's brackets belong to it: e^sin(x).
        if (c == '(') {
            open.taken = Taken::Bracket;
            open.depth = 1;
            return true;
        }
        return IsNameLetter(c) || raised;
    case Taken::Bracket:
        if (c == '(')
            ++open.depth;
        else if (c == ')' && --open.depth == 0)
            open.taken = Taken::Closed;
        return true;
    case Taken::Closed:
        return raised;
    case Taken::Whole:
        return false;
    }
    return false;
}

// The node whose operand the key just typed opened: the power of ^, the
// fraction of /, the root of √ or sqrt; null for any other key.
FormulaNode* OpenedOwner(const EditorState* state, char32_t c)
{
    const FormulaNode* slot = state->current;
    FormulaNode* owner = slot ? slot->parent : nullptr;
    if (!owner || slot->kind != KindPlaceholder || state->mode != SelectionNode)
        return nullptr;
    if ((c == '^' && owner->kind == KindPower) || (c == '/' && owner->kind == KindFraction))
        return owner->childCount == 2 && owner->children[1] == slot ? owner : nullptr;
    const bool root = c == 0x221A || (c == 't' && owner->kind == KindSqrt);
    return root && owner->kind == KindSqrt ? owner : nullptr;
}

void TypeKey(EditorState* state, WindowHandle window, char32_t c)
{
    const uint32_t ch = static_cast<uint32_t>(c);
    HandleEditorKey(ch, ch, ch >= 'A' && ch <= 'Z' ? kKeyShift : 0, state, window);
}

}  // namespace

FormulaNode* FormulaOfTypedText(const std::u32string& text, DocState* doc, WindowHandle window,
                                TypedTextRefusals& refused)
{
    EditorState* state = NewEditorState();
    if (!state)
        return nullptr;
    state->document = doc;
    state->window = window;
    {
        CurrentEditorStateScope scope(state);
        RefusedCharacterList refusals;
        ResetCommandRepeat();
        std::vector<OpenOperand> open;
        // Line ends and other control characters part words as a space does.
        std::u32string keys = text;
        for (char32_t& c : keys) {
            if (c < ' ' || c == 0x7F)
                c = ' ';
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            const char32_t c = keys[i];
            while (!open.empty() && !TakesCharacter(open.back(), keys.c_str() + i)) {
                SetEditorSelection(open.back().owner, CaretAfter);
                open.pop_back();
                // What held the finished operand has taken all it may.
                if (!open.empty() && open.back().taken != Taken::Bracket)
                    open.back().taken = Taken::Whole;
            }
            TypeKey(state, window, c);
            if (FormulaNode* owner = OpenedOwner(state, c))
                open.push_back(OpenOperand{owner, Taken::Nothing, 0});
        }
        refused.characters = refusals.Characters();
        refused.numberCut = refusals.NumberCut();
        ResetCommandRepeat();
    }
    ClearUndoSnapshots(state);
    FormulaNode* tree = state->root;
    state->root = state->current = nullptr;
    FreeEditorState(state);
    if (tree && tree->kind == KindPlaceholder) {
        FreeTree(tree);
        return nullptr;
    }
    return tree;
}
