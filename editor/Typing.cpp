#include "editor/Typing.h"

#include "CoreUtilities/WideString.h"
#include "document/DefinitionTests.h"
#include "editor/EditedText.h"
#include "editor/EditorCommands.h"
#include "editor/EditorPredicates.h"
#include "editor/InsertionSteps.h"
#include "editor/TypedCharacters.h"
#include "editor/TypedNames.h"
#include "editor/TypesetAtoms.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/FunctionApplications.h"
#include "formula/NameRegistry.h"
#include "formula/NamedSymbolTable.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeSplice.h"
#include "formula/TreeWalk.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Limits of a number's typed text: digits anywhere in it take what its
// text holds, each read exactly, and the separator goes in no later than
// this.
constexpr int32_t kLongestNumberText = kTypedNumberUnits - 1;
constexpr int32_t kLongestBeforeSeparator = 21;

EditorState* State()
{
    return GetCurrentEditorState();
}

bool IsLetter(uint32_t ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

bool IsTrigKind(int32_t kind)
{
    return kind >= KindSin && kind <= KindAsec;
}

uint8_t& MarkOf(FormulaNode* node)
{
    static uint8_t none = 0;
    node->EnsureLayoutBox();
    if (!node->Box()) {
        none = 0;
        return none;
    }
    return node->Box()->flags;
}

bool HasProductMark(const FormulaNode* node)
{
    return node->Box() && (node->Box()->flags & kExplicitProductMark);
}

void SetInside(EditorState* state, int32_t mode, int32_t position)
{
    state->mode = mode;
    state->caret = state->anchor = position;
}

bool InsertChildAt(FormulaNode* parent, uint32_t index, FormulaNode* child)
{
    uint32_t count = parent->childCount;
    if (count >= kMaxChildCount || !ResizeChildArray(parent, count + 1)) {
        FreeTree(child);
        return false;
    }
    for (uint32_t i = count; i > index; --i)
        parent->children[i] = parent->children[i - 1];
    parent->children[index] = child;
    child->parent = parent;
    return true;
}

// A new operand of the kind next to the node: in its parent when the parent
// has the kind, else the node becomes a two-operand node of the kind.
// Answers the new operand; null when memory ran out (nothing changed).
FormulaNode* OperandBeside(FormulaNode* node, FormulaNode* operand, int32_t kind, bool after)
{
    if (!operand)
        return nullptr;
    FormulaNode* parent = node->parent;
    if (parent && parent->kind == kind) {
        uint32_t index = static_cast<uint32_t>(IndexInParent(node)) + (after ? 1 : 0);
        return InsertChildAt(parent, index, operand) ? operand : nullptr;
    }
    if (!WrapInBinary(node, operand, after ? 1 : 0, kind))
        return nullptr;
    return operand;
}

FormulaNode* PlaceholderAfter(FormulaNode* node)
{
    const bool marked = node->kind == KindVariable && HasProductMark(node);
    FormulaNode* box = OperandBeside(node, MakePlaceholderNode(), KindProduct, true);
    // Made a product of, the node's record holds the product: the mark that
    // ends a name stays with the variable.
    if (box && marked && box->parent == node && node->childCount == 2) {
        MarkOf(node) &= static_cast<uint8_t>(~kExplicitProductMark);
        MarkOf(node->children[0]) |= kExplicitProductMark;
    }
    return box;
}

// A term before a unary minus, else a factor.
FormulaNode* PlaceholderBefore(FormulaNode* node)
{
    return OperandBeside(node, MakePlaceholderNode(), node->kind == KindMinus ? KindSum : KindProduct, false);
}

// The caret after parentheses under a sign or a function stands after the
// sign or function, so what is typed next multiplies the whole of it.
FormulaNode* LiftParentheses(FormulaNode* node)
{
    if (node->kind != KindParentheses)
        return node;
    while (node->parent && (node->parent->kind == KindMinus || IsNamedFunctionKind(node->parent->kind)))
        node = node->parent;
    return node;
}

void CollapseGap(EditorState* state)
{
    if (EditorOperations& ops = GetEditorOperations(); ops.removeGapOperator) {
        ops.removeGapOperator();
        return;
    }
    FormulaNode* current = state->current;
    if (SyntaxClassOf(current) == SyntaxClass::Prefix && current->childCount > 0)
        SetEditorSelection(current->children[0], CaretBefore);
    else if (state->caret >= 0 && state->caret < current->childCount)
        SetEditorSelection(current->children[state->caret], CaretAfter);
    else
        SetEditorSelection(current, SelectionNode);
}

void EraseRange(std::u16string& text, EditorState* state)
{
    int32_t length = static_cast<int32_t>(text.size());
    int32_t lo = std::clamp(std::min(state->caret, state->anchor), 0, length);
    int32_t hi = std::clamp(std::max(state->caret, state->anchor), 0, length);
    text.erase(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
    state->caret = state->anchor = lo;
}

// The empty box a typed atom goes into: the selection emptied, or a new
// operand at the caret. Null where nothing can be typed.
FormulaNode* SlotAtCaret()
{
    EditorState* state = State();
    for (int step = 0; step < 4; ++step) {
        FormulaNode* current = state->current;
        switch (state->mode) {
        case SelectionRun:
            GroupSelectedRange();
            continue;
        case SelectionNode: {
            if (current->kind == KindPlaceholder)
                return current;
            FormulaNode* box = MakePlaceholderNode();
            if (!box)
                return nullptr;
            ReplaceNode(box, current);
            return current;
        }
        case SelectionGap:
            CollapseGap(state);
            continue;
        case InNumber:
            // The digits selected are what is typed over.
            SplitNumberAtCaret();
            if (state->mode == InNumber)
                return nullptr;
            continue;
        case CaretAfter:
            return PlaceholderAfter(LiftParentheses(current));
        case CaretBefore:
            return PlaceholderBefore(current);
        default:
            return nullptr;
        }
    }
    return nullptr;
}

uint32_t VariableCodeFor(uint32_t ch)
{
    if (IsLetter(ch) || (ch >= CodePi && ch <= CodeLdots))
        return ch;
    return InternSymbolName(CodePointText(ch).c_str());
}

std::u16string VariableName(const FormulaNode* node)
{
    uint32_t code = node->payload.code & 0xFFFF;
    if (code >= kFirstRegistryCode) {
        const char16_t* name = SymbolName(code);
        return name ? std::u16string(name) : std::u16string();
    }
    return std::u16string(1, static_cast<char16_t>(code));
}

// A variable's name as typed: a Greek letter made from its name is spelt.
std::u16string SpeltName(const FormulaNode* node)
{
    std::u16string name = VariableName(node);
    const char16_t* spelt = name.size() == 1 ? SpeltGreekName(name[0]) : nullptr;
    return spelt ? std::u16string(spelt) : name;
}

// The letters typed last: the names of the variables of the product that
// end at the node, read backwards until a factor that is no unmarked
// variable; each name matched against them is one look at this text.
class LetterRun {
public:
    explicit LetterRun(const FormulaNode* node)
    {
        const FormulaNode* product = node->parent;
        if (!product || product->kind != KindProduct)
            return;
        for (int32_t i = IndexInParent(node); i >= 0; --i) {
            const FormulaNode* factor = product->children[i];
            if (factor->kind != KindVariable || HasProductMark(factor))
                break;
            std::u16string letters = SpeltName(factor);
            if (letters.empty() || backwards_.size() + letters.size() > kLongestName)
                break;
            backwards_.append(letters.rbegin(), letters.rend());
            ends_.push_back(static_cast<int32_t>(backwards_.size()));
            firsts_.push_back(i);
        }
    }

    // The index of the factor where the name begins, or -1.
    int32_t Match(const char16_t* name) const
    {
        if (!name)
            return -1;
        size_t length = WideLength(name);
        if (length == 0 || length > backwards_.size())
            return -1;
        for (size_t k = 0; k < length; ++k) {
            if (backwards_[k] != name[length - 1 - k])
                return -1;
        }
        for (size_t j = 0; j < ends_.size(); ++j) {
            if (ends_[j] == static_cast<int32_t>(length))
                return firsts_[j];
        }
        return -1;
    }

private:
    // No name the editor recognises is longer.
    static constexpr size_t kLongestName = 256;
    std::u16string backwards_;
    std::vector<int32_t> ends_;
    std::vector<int32_t> firsts_;
};

// Factors first..last of the product give way to the replacement (their
// nodes are the caller's); a product left with one operand becomes it.
// Answers the node that now stands for the replacement.
FormulaNode* ReplaceFactors(FormulaNode* product, int32_t first, int32_t last, FormulaNode* replacement)
{
    std::vector<FormulaNode*> kept;
    for (int32_t i = 0; i < product->childCount; ++i) {
        if (i == first)
            kept.push_back(replacement);
        if (i < first || i > last)
            kept.push_back(product->children[i]);
    }
    if (kept.size() == 1) {
        TransplantNode(replacement, product);
        return product;
    }
    ResizeChildArray(product, static_cast<uint32_t>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) {
        product->children[i] = kept[i];
        kept[i]->parent = product;
    }
    return replacement;
}

void FreeNodes(const std::vector<FormulaNode*>& nodes)
{
    for (FormulaNode* node : nodes)
        FreeTree(node);
}

std::vector<FormulaNode*> FactorRange(const FormulaNode* product, int32_t first, int32_t last)
{
    return std::vector<FormulaNode*>(product->children + first, product->children + last + 1);
}

// mod typed after an operand, as in x mod 3: the factors before the name
// are the dividend and what follows it the divisor.
void MakeInfixMod(FormulaNode* product, int32_t first, int32_t last, FormulaNode* mod, FormulaNode* divisor)
{
    FormulaNode* dividend = first == 1 ? product->children[0] : MakeNode(KindProduct, static_cast<uint32_t>(first));
    FormulaNode* pair = dividend ? MakeNode(KindComma, 2) : nullptr;
    if (!pair) {
        if (dividend && first > 1)
            FreeNode(dividend);
        FreeNode(mod);
        // A divisor made here holds no children of its own.
        if (divisor->parent != product)
            FreeNode(divisor);
        return;
    }
    if (first > 1) {
        for (int32_t i = 0; i < first; ++i) {
            dividend->children[i] = product->children[i];
            dividend->children[i]->parent = dividend;
        }
    }
    pair->children[0] = dividend;
    pair->children[1] = divisor;
    dividend->parent = divisor->parent = pair;
    mod->children[0] = pair;
    pair->parent = mod;
    std::vector<FormulaNode*> letters = FactorRange(product, first, last);
    FormulaNode* placed = ReplaceFactors(product, 0, product->childCount - 1, mod);
    FreeNodes(letters);
    FormulaNode* slot = placed->children[0]->children[1];
    SetEditorSelection(slot, slot->kind == KindPlaceholder ? SelectionNode : CaretAfter);
}

// The letters first..last of the product become the function; what follows
// them is its argument.
void ConvertLettersToFunction(FormulaNode* product, int32_t first, int32_t last, int32_t kind)
{
    int32_t count = product->childCount;
    int32_t following = count - 1 - last;
    FormulaNode* function = MakeNode(kind, 1);
    if (!function)
        return;
    FormulaNode* argument = nullptr;
    if (following == 0) {
        argument = MakePlaceholderNode();
    } else if (following == 1) {
        argument = product->children[count - 1];
    } else {
        argument = MakeNode(KindProduct, static_cast<uint32_t>(following));
        if (argument) {
            for (int32_t i = 0; i < following; ++i) {
                argument->children[i] = product->children[last + 1 + i];
                argument->children[i]->parent = argument;
            }
        }
    }
    if (!argument) {
        FreeNode(function);
        return;
    }
    if (kind == KindMod && first > 0)
        return MakeInfixMod(product, first, last, function, argument);
    function->children[0] = argument;
    argument->parent = function;
    std::vector<FormulaNode*> letters = FactorRange(product, first, last);
    FormulaNode* placed = ReplaceFactors(product, first, count - 1, function);
    FreeNodes(letters);
    FormulaNode* inside = placed->children[0];
    SetEditorSelection(inside, inside->kind == KindPlaceholder ? SelectionNode : CaretBefore);
}

// The letters first..last of the product become the named symbol.
void ConvertLettersToSymbol(FormulaNode* product, int32_t first, int32_t last, uint32_t code)
{
    FormulaNode* symbol = MakeVariableNode(code);
    if (!symbol)
        return;
    std::vector<FormulaNode*> letters = FactorRange(product, first, last);
    FormulaNode* placed = ReplaceFactors(product, first, last, symbol);
    FreeNodes(letters);
    SetEditorSelection(placed, CaretAfter);
}

// The variable just typed takes the name the letters from factor first on
// spell; those letters go.
void MergeLettersIntoName(FormulaNode* node, int32_t first, uint32_t code)
{
    if (!code)
        return;
    FormulaNode* product = node->parent;
    int32_t last = IndexInParent(node);
    if (first < last) {
        std::vector<FormulaNode*> letters = FactorRange(product, first, last - 1);
        node = ReplaceFactors(product, first, last, node);
        FreeNodes(letters);
    }
    node->payload.code = code;
    SetEditorSelection(node, CaretAfter);
}

// The kinds whose names typing recognises, longer names before the shorter
// names they end with.
const std::vector<int32_t>& RecognisedKinds()
{
    static const std::vector<int32_t> kinds = [] {
        std::vector<int32_t> list;
        auto range = [&list](int32_t a, int32_t b) {
            for (int32_t k = a; k <= b; ++k)
                list.push_back(k);
        };
        range(KindAsin, KindAsec);
        range(KindAsinh, KindLog);
        range(KindSin, KindSec);
        range(KindSinh, KindSech);
        range(KindGrad, KindLap);
        range(KindFloor, KindCeil);
        range(KindLn, KindReal);
        // Drawn as a radical, yet typed by name as often as the others.
        list.push_back(KindSqrt);
        // Drawn as bars; written and read back as abs(...).
        list.push_back(KindAbs);
        for (int32_t k = KindReal + 1; k < kFirstTableKind + kNodeKindCount; ++k) {
            if (NodeKindEntryOf(k)->routine == TypesetRoutine::FunctionName)
                list.push_back(k);
        }
        return list;
    }();
    return kinds;
}

bool TryFunctionNames(FormulaNode* node, const LetterRun& run)
{
    for (const FunctionSpelling& spelling : FunctionSpellings()) {
        int32_t first = run.Match(spelling.name);
        if (first >= 0) {
            ConvertLettersToFunction(node->parent, first, IndexInParent(node), spelling.kind);
            return true;
        }
    }
    for (int32_t kind : RecognisedKinds()) {
        int32_t first = run.Match(NodeKindEntryOf(kind)->name);
        if (first >= 0) {
            ConvertLettersToFunction(node->parent, first, IndexInParent(node), kind);
            return true;
        }
    }
    return false;
}

// A name typing makes a symbol of: a named symbol's code, or a Greek
// letter's character.
struct SymbolSpelling {
    const char16_t* name;
    uint32_t code;
    char16_t letter;
};

// Longer names first, so that theta wins over eta.
const std::vector<SymbolSpelling>& SymbolSpellings()
{
    static const std::vector<SymbolSpelling> spellings = [] {
        std::vector<SymbolSpelling> list;
        // The ellipsis is not spelt out.
        for (int i = 0; i < 5; ++i)
            list.push_back({NamedSymbolTable[i].name, NamedSymbolTable[i].code, 0});
        for (const GreekName& greek : GreekNames())
            list.push_back({greek.name, 0, greek.letter});
        std::stable_sort(list.begin(), list.end(), [](const SymbolSpelling& a, const SymbolSpelling& b) {
            return WideLength(a.name) > WideLength(b.name);
        });
        return list;
    }();
    return spellings;
}

bool TrySymbolNames(FormulaNode* node, const LetterRun& run)
{
    for (const SymbolSpelling& spelling : SymbolSpellings()) {
        int32_t first = run.Match(spelling.name);
        if (first < 0)
            continue;
        const char16_t letter[2] = {spelling.letter, 0};
        const uint32_t code = spelling.code ? spelling.code : InternSymbolName(letter);
        if (!code)
            return false;
        ConvertLettersToSymbol(node->parent, first, IndexInParent(node), code);
        return true;
    }
    return false;
}

bool TryKnownNames(FormulaNode* node, const LetterRun& run)
{
    const GrowArray<const char16_t*>& names = GetNamesInUse();
    for (int32_t n = 0; n < names.count; ++n) {
        const char16_t* name = names[n];
        if (!name || WideLength(name) < 2)
            continue;
        int32_t first = run.Match(name);
        if (first < 0)
            continue;
        MergeLettersIntoName(node, first, InternSymbolName(name));
        return true;
    }
    return false;
}

// A name the document defines as a function, typed just before a bracket,
// applies the function to what the bracket holds.
void ApplyDefinedFunctionBefore(FormulaNode* name)
{
    FormulaNode* product = name ? name->parent : nullptr;
    if (!product || name->kind != KindVariable || product->kind != KindProduct)
        return;
    // The bracket first: asking whether the name is defined walks the lines.
    const uint32_t i = static_cast<uint32_t>(IndexInParent(name));
    if (i + 1 >= product->childCount || product->children[i + 1]->kind != KindParentheses ||
        !IsUserFunctionDefined(name, State()->document))
        return;
    ApplyNameToBracket(product, i);
}

// The letter h typed before the argument of a trigonometric function, with
// only postfix marks and first operands between: the function turns
// hyperbolic.
bool MakeHyperbolicBefore(EditorState* state)
{
    for (FormulaNode* n = state->current; n->parent; n = n->parent) {
        FormulaNode* p = n->parent;
        if (IsTrigKind(p->kind)) {
            p->kind += KindSinh - KindSin;
            SetEditorSelection(p->children[0], CaretBefore);
            return true;
        }
        bool firstOperand = IndexInParent(n) == 0 &&
                            (SyntaxClassOf(p) == SyntaxClass::Infix || p->kind == KindPower);
        if (SyntaxClassOf(p) != SyntaxClass::Postfix && !firstOperand)
            return false;
    }
    return false;
}

// Whether the expression the caret ends goes on into the node's parent:
// a row of terms or factors, a postfix mark or a sign. Any other parent is
// a template, and the node fills one of its slots (a bracket's content, an
// integrand, an argument, a numerator, an exponent); relations and
// branches keep their sides apart.
bool ExpressionContinuesIntoParent(const FormulaNode* node)
{
    const FormulaNode* parent = node->parent;
    if (!parent)
        return false;
    const int32_t kind = parent->kind;
    if ((kind >= KindEquation && kind <= KindGeq) || kind == KindBranch)
        return false;
    const SyntaxClass syntax = SyntaxClassOf(parent);
    return syntax == SyntaxClass::Infix || syntax == SyntaxClass::Postfix || kind == KindMinus ||
           kind == KindPlusOrMinus || kind == KindMinusOrPlus;
}

// The f of "if" typed after an i: the i goes and the expression before the
// caret, within the slot the caret is in, becomes the first operand of if.
bool MakeIfAfter(EditorState* state)
{
    EditorOperations& ops = GetEditorOperations();
    if (!ops.deleteLeft || !ops.insertOperatorNode)
        return false;
    ops.deleteLeft();
    FormulaNode* n = state->current;
    while (ExpressionContinuesIntoParent(n))
        n = n->parent;
    SetEditorSelection(n, SelectionNode);
    ops.insertOperatorNode(KindIf);
    return true;
}

void StoreNumberEdit(FormulaNode* number, const std::u16string& text)
{
    SetNumberText(number, text);
}

bool SeparatorRefused(const FormulaNode* number, const std::u16string& text)
{
    double value = NumberValue(number);
    return static_cast<int32_t>(text.size()) > kLongestBeforeSeparator - 1 ||
           text.find(DecimalSeparator) != std::u16string::npos || std::isinf(value) || std::isnan(value);
}

}  // namespace

int32_t MatchTrailingLetters(const FormulaNode* node, const char16_t* name)
{
    return LetterRun(node).Match(name);
}

bool IsFunctionTypedByName(int32_t kind)
{
    const std::vector<int32_t>& kinds = RecognisedKinds();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

namespace {

// The derivative operator a fraction spells: d over d and a variable, or
// the same with ∂. 0 when the fraction is anything else.
int32_t SpelledDerivative(const FormulaNode* numerator, const FormulaNode* denominator)
{
    if (numerator->kind != KindVariable || HasProductMark(numerator) || denominator->kind != KindProduct ||
        denominator->childCount != 2)
        return 0;
    const FormulaNode* mark = denominator->children[0];
    const FormulaNode* variable = denominator->children[1];
    if (mark->kind != KindVariable || HasProductMark(mark) || variable->kind != KindVariable ||
        VariableName(mark) != VariableName(numerator))
        return 0;
    const std::u16string name = VariableName(mark);
    return name == u"d" ? KindOpTotal : name == u"\u2202" ? KindOpPartial : 0;
}

// The variable just typed ends d/dx (or ∂/∂x): the fraction becomes the
// derivative operator in x, applied to what is typed next. True when it did.
bool MakeDerivativeOperator(FormulaNode* node)
{
    FormulaNode* denominator = node->parent;
    FormulaNode* fraction = denominator ? denominator->parent : nullptr;
    EditorOperations& ops = GetEditorOperations();
    if (!fraction || fraction->kind != KindFraction || fraction->childCount != 2 ||
        fraction->children[1] != denominator || denominator->children[1] != node || !ops.insertTemplate)
        return false;
    const int32_t op = SpelledDerivative(fraction->children[0], denominator);
    FormulaNode* box = op ? MakePlaceholderNode() : nullptr;
    FormulaNode* variable = box ? MakeVariableNode(node->payload.code) : nullptr;
    if (!variable) {
        FreeTree(box);
        return false;
    }
    ReplaceNode(box, fraction);
    SetEditorSelection(fraction, SelectionNode);
    ops.insertTemplate(op == KindOpTotal ? 6153 : 6154);
    // The template leaves its empty variable slot selected.
    FormulaNode* slot = State()->current;
    FormulaNode* application = slot->parent ? slot->parent->parent : nullptr;
    if (slot->kind != KindPlaceholder || !application || application->kind != KindApplication ||
        application->childCount != 2) {
        FreeTree(variable);
        return true;
    }
    ReplaceNode(variable, slot);
    FormulaNode* argument = application->children[1];
    SetEditorSelection(argument, argument->kind == KindPlaceholder ? SelectionNode : CaretAfter);
    return true;
}

}  // namespace

void RecogniseTypedName(FormulaNode* node)
{
    FormulaNode* parent = node->parent;
    if (!parent || node->kind != KindVariable)
        return;
    if (IsTrigKind(parent->kind) && IsVariable(node, 'h') && parent->childCount == 1) {
        parent->kind += KindSinh - KindSin;
        node->kind = KindPlaceholder;
        node->payload.code = 0;
        SetEditorSelection(node, SelectionNode);
        return;
    }
    if (parent->kind != KindProduct || MakeDerivativeOperator(node))
        return;
    LetterRun run(node);
    if (TryFunctionNames(node, run) || TrySymbolNames(node, run))
        return;
    TryKnownNames(node, run);
    // A merge leaves the selection on the name's surviving record.
    ApplyDefinedFunctionBefore(State()->current);
}

void InsertVariableAtCaret(uint32_t ch)
{
    EditorState* state = State();
    FormulaNode* box = state->current;
    if (!box || box->kind != KindPlaceholder)
        return;
    uint32_t code = VariableCodeFor(ch);
    if (!code)
        return;
    box->kind = KindVariable;
    box->payload.code = code;
    MarkOf(box) &= static_cast<uint8_t>(~3u);
    SetEditorSelection(box, CaretAfter);
    RecogniseTypedName(box);
}

namespace {

// The String command's name in the typing: letters typed after it join into
// one variable until another command. The variable is the node the caret
// stood after when the last letter went in.
struct TypedName {
    bool active = false;
    const FormulaNode* variable = nullptr;
} typedName;

// The letter joins the name being typed; false when no name is typed here.
bool ExtendTypedName(EditorState* state, uint32_t ch)
{
    FormulaNode* current = state->current;
    if (!typedName.active || !typedName.variable || typedName.variable != current || state->mode != CaretAfter ||
        current->kind != KindVariable || !IsLetter(ch))
        return false;
    const std::u16string name = VariableName(current) + static_cast<char16_t>(ch);
    const uint32_t code = InternSymbolName(name.c_str());
    if (!code)
        return true;
    current->payload.code = code;
    return true;
}

}  // namespace

void StartTypedName()
{
    EditorState* state = State();
    if (!state || !state->current)
        return;
    const bool caret = state->mode == CaretAfter;
    typedName = TypedName{};
    if (CanMakeStringFromSelection()) {
        MakeNameFromLetters();
        if (!caret)
            return;
        SetEditorSelection(state->current, CaretAfter);
        typedName.variable = state->current;
    }
    typedName.active = true;
}

void EndTypedName()
{
    typedName = TypedName{};
}

void InsertLetter(uint32_t ch)
{
    EditorState* state = State();
    if (!state || !state->current)
        return;
    FormulaNode* current = state->current;
    if (state->mode == InIdentifier) {
        InsertIntoIdentifier(ch);
        return;
    }
    if (typedName.active) {
        if (!ExtendTypedName(state, ch)) {
            // The name's first letter: a variable of its own, not a name
            // to recognise.
            FormulaNode* box = SlotAtCaret();
            if (!box)
                return;
            state->current = box;
            state->mode = SelectionNode;
            if (const uint32_t code = VariableCodeFor(ch)) {
                box->kind = KindVariable;
                box->payload.code = code;
                MarkOf(box) &= static_cast<uint8_t>(~3u);
                SetEditorSelection(box, CaretAfter);
            }
        }
        typedName.variable = state->current;
        return;
    }
    if (state->mode == CaretAfter && ch == 'f' && IsVariable(current, 'i') && MakeIfAfter(state))
        return;
    if (state->mode == CaretBefore && ch == 'h' && MakeHyperbolicBefore(state))
        return;
    FormulaNode* box = SlotAtCaret();
    if (!box)
        return;
    state->current = box;
    state->mode = SelectionNode;
    InsertVariableAtCaret(ch);
}

FormulaNode* MakeTypedNumber(int32_t value)
{
    FormulaNode* number = MakeNumberNode(value);
    if (!number)
        return nullptr;
    char16_t buffer[kNumberTextUnits] = {};
    FormatNumberText(number->payload.number->value, buffer);
    SetNumberText(number, buffer);
    return number;
}

void ReplaceWithDigit(uint32_t ch)
{
    EditorState* state = State();
    FormulaNode* number = MakeTypedNumber(static_cast<int32_t>(ch) - '0');
    if (!number)
        return;
    ReplaceNode(number, state->current);
    SetEditorSelection(state->current, CaretAfter);
}

bool TypeAtomAtCaret(FormulaNode* atom)
{
    EditorState* state = State();
    FormulaNode* box = atom && state && state->current ? SlotAtCaret() : nullptr;
    if (!box) {
        FreeTree(atom);
        return false;
    }
    ReplaceNode(atom, box);
    SetEditorSelection(box, CaretAfter);
    return true;
}

void EndNameAtCaret()
{
    EditorState* state = State();
    if (state && state->current && state->mode == CaretAfter && state->current->kind == KindVariable)
        MarkOf(state->current) |= kExplicitProductMark;
}

bool TypeLogBase(uint32_t ch)
{
    EditorState* state = State();
    FormulaNode* slot = state ? state->current : nullptr;
    FormulaNode* log = slot ? slot->parent : nullptr;
    if (!log || state->mode != SelectionNode || slot->kind != KindPlaceholder || log->kind != KindLog ||
        log->childCount != 1 || PreviousEditorCommand() != 'g')
        return false;
    FormulaNode* base = MakeTypedNumber(static_cast<int32_t>(ch) - '0');
    if (!base || !ResizeChildArray(log, 2)) {
        FreeTree(base);
        return false;
    }
    log->children[1] = base;
    base->parent = log;
    SetEditorSelection(base, CaretAfter);
    return true;
}

void LeaveLogBase()
{
    EditorState* state = State();
    FormulaNode* base = state ? state->current : nullptr;
    FormulaNode* log = base ? base->parent : nullptr;
    if (log && state->mode == CaretAfter && base->kind == KindNumber && log->kind == KindLog && log->childCount == 2 &&
        log->children[1] == base && log->children[0]->kind == KindPlaceholder)
        SetEditorSelection(log->children[0], SelectionNode);
}

bool NumberRefusesDigits(const EditorState* state)
{
    if (!state || !state->current || state->current->kind != KindNumber)
        return false;
    const auto length = static_cast<int32_t>(TypedNumberText(state->current).size());
    if (state->mode == CaretAfter || state->mode == CaretBefore)
        return length >= kLongestNumberText;
    // A selected run is deleted before the digit goes in.
    return state->mode == InNumber && state->caret == state->anchor && length >= kLongestNumberText;
}

void InsertDigit(uint32_t ch)
{
    EditorState* state = State();
    if (!state || !state->current)
        return;
    FormulaNode* current = state->current;
    std::u16string digit(1, static_cast<char16_t>(ch));
    if (current->kind == KindNumber && (state->mode == CaretAfter || state->mode == CaretBefore)) {
        if (NumberRefusesDigits(state))
            return ReportRefusedDigit();
        std::u16string text = TypedNumberText(current);
        if (state->mode == CaretAfter) {
            StoreNumberEdit(current, text + digit);
        } else {
            StoreNumberEdit(current, digit + text);
            SetInside(state, InNumber, 1);
        }
        return;
    }
    if (state->mode == InNumber) {
        std::u16string text = TypedNumberText(current);
        EraseRange(text, state);
        if (static_cast<int32_t>(text.size()) >= kLongestNumberText)
            return ReportRefusedDigit();
        text.insert(static_cast<size_t>(state->caret), digit);
        StoreNumberEdit(current, text);
        SetInside(state, InNumber, state->caret + 1);
        return;
    }
    if (state->mode == InText || state->mode == InIdentifier || state->mode == SelectionCells || TypeLogBase(ch))
        return;
    FormulaNode* box = SlotAtCaret();
    if (!box)
        return;
    state->current = box;
    state->mode = SelectionNode;
    ReplaceWithDigit(ch);
}

void InsertDecimalPoint()
{
    static bool repeating = false;
    EditorState* state = State();
    if (!state || !state->current)
        return;
    FormulaNode* current = state->current;
    std::u16string separator(1, DecimalSeparator);
    int32_t mode = state->mode;
    if (current->kind == KindNumber && (mode == CaretAfter || mode == CaretBefore || mode == InNumber)) {
        std::u16string text = TypedNumberText(current);
        if (mode == InNumber)
            EraseRange(text, state);
        if (SeparatorRefused(current, text))
            return;
        if (mode == CaretAfter) {
            // The value stays: "2." is still 2.
            double value = current->payload.number->value;
            StoreNumberEdit(current, text + separator);
            current->payload.number->value = value;
        } else if (mode == CaretBefore) {
            StoreNumberEdit(current, separator + text);
            SetInside(state, InNumber, 1);
        } else {
            text.insert(static_cast<size_t>(state->caret), separator);
            StoreNumberEdit(current, text);
            SetInside(state, InNumber, state->caret + 1);
        }
        return;
    }
    if (mode == SelectionNode && current->kind == KindPlaceholder) {
        FormulaNode* number = MakeNumberNode(0);
        if (!number)
            return;
        SetNumberText(number, u"0" + separator);
        number->payload.number->value = 0;
        ReplaceNode(number, current);
        SetEditorSelection(current, CaretAfter);
        return;
    }
    bool typesZeroFirst = mode == SelectionNode || mode == SelectionRun || mode == SelectionGap ||
                          mode == CaretAfter || mode == CaretBefore;
    if (!typesZeroFirst || repeating)
        return;
    repeating = true;
    DoEditorCommand('0');
    InsertDecimalPoint();
    repeating = false;
}

void BackslashCommand()
{
    EditorState* state = State();
    if (!state || !state->current)
        return;
    FormulaNode* current = state->current;
    if (IsCommandNameVariable(current)) {
        std::u16string name = VariableName(current);
        if (name.size() <= 1) {
            current->kind = KindPlaceholder;
            current->payload.code = 0;
        } else if (uint32_t code = InternSymbolName(name.c_str() + 1)) {
            current->payload.code = code;
        }
        SetEditorSelection(current, SelectionNode);
        return;
    }
    if (state->mode == InText || state->mode == SelectionCells)
        return;
    FormulaNode* box = current->kind == KindPlaceholder ? current : PlaceholderAfter(LiftParentheses(current));
    uint32_t code = InternSymbolName(u"\\");
    if (!box || !code)
        return;
    box->kind = KindVariable;
    box->payload.code = code;
    MarkOf(box) &= static_cast<uint8_t>(~3u);
    state->current = box;
    SetInside(state, InIdentifier, 1);
}

void InsertIntoText(uint32_t ch)
{
    EditorState* state = State();
    FormulaNode* current = state ? state->current : nullptr;
    if (!current || current->kind != KindText)
        return;
    std::u16string text = EditedText(current).Text();
    EraseRange(text, state);
    std::u16string inserted = CodePointText(ch);
    text.insert(static_cast<size_t>(state->caret), inserted);
    if (SetTextNodeText(current, text))
        SetInside(state, InText, state->caret + static_cast<int32_t>(inserted.size()));
}

void InsertIntoIdentifier(uint32_t ch)
{
    EditorState* state = State();
    FormulaNode* current = state ? state->current : nullptr;
    if (!current || current->kind != KindVariable)
        return;
    std::u16string name = VariableName(current);
    EraseRange(name, state);
    std::u16string inserted = CodePointText(ch);
    name.insert(static_cast<size_t>(state->caret), inserted);
    uint32_t code = InternSymbolName(name.c_str());
    if (!code)
        return;
    current->payload.code = code;
    // A name cut down to one letter is a plain variable again, with no
    // inside for a caret.
    if (EditedText(current).IsName())
        SetInside(state, InIdentifier, state->caret + static_cast<int32_t>(inserted.size()));
    else
        SetEditorSelection(current, CaretAfter);
}

void OpenTextAtCaret()
{
    EditorState* state = State();
    if (!state || !state->current)
        return;
    FormulaNode* box = SlotAtCaret();
    char16_t* empty = box ? WideDuplicateN(u"", 0) : nullptr;
    if (!empty)
        return;
    box->kind = KindText;
    box->children = reinterpret_cast<FormulaNode**>(empty);
    state->current = box;
    SetInside(state, InText, 0);
}

void MakeNameFromLetters()
{
    EditorState* state = State();
    if (!state || !state->current)
        return;
    FormulaNode* current = state->current;
    if (state->mode == CaretAfter && current->kind == KindVariable && current->parent &&
        current->parent->kind == KindProduct) {
        FormulaNode* product = current->parent;
        int32_t last = IndexInParent(current);
        int32_t first = last;
        while (first > 0 && product->children[first - 1]->kind == KindVariable &&
               !HasProductMark(product->children[first - 1]))
            --first;
        if (first == 0 && last == product->childCount - 1) {
            SetEditorSelection(product, SelectionNode);
        } else {
            state->current = product;
            state->mode = SelectionRun;
            state->caret = first;
            state->anchor = last;
            GroupSelectedRange();
        }
    } else if (state->mode == SelectionRun) {
        GroupSelectedRange();
    }
    FormulaNode* product = state->current;
    if (state->mode != SelectionNode || product->kind != KindProduct)
        return;
    std::u16string name;
    for (int32_t i = 0; i < product->childCount; ++i) {
        if (product->children[i]->kind != KindVariable)
            return;
        name += VariableName(product->children[i]);
    }
    uint32_t code = InternSymbolName(name.c_str());
    FormulaNode* variable = code ? MakeVariableNode(code) : nullptr;
    if (!variable)
        return;
    ReplaceNode(variable, product);
    SetEditorSelection(product, SelectionNode);
}
