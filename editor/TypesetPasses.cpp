// The passes that prepare a tree for measuring: numbers, parentheses,
// script levels and the marks of table functions.
#include "editor/TypesetDriver.h"

#include "editor/TypesetLayout.h"
#include "formula/EquationFormPredicates.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/TableContext.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// Levels run from 2 at the root to this deepest level.
constexpr uint8_t kDeepestLevel = 4;

SyntaxClass ClassOf(int32_t kind)
{
    const NodeKindEntry* entry = NodeKindEntryOf(kind);
    // A kind missing from the table counts as a leaf, which never takes parentheses as infix or
    // prefix.
    return entry ? entry->syntaxClass : SyntaxClass::Leaf;
}

bool IsInfix(int32_t kind)
{
    return ClassOf(kind) == SyntaxClass::Infix;
}

bool IsNamedFunction(int32_t kind)
{
    const NodeKindEntry* entry = NodeKindEntryOf(kind);
    return entry && entry->routine == TypesetRoutine::FunctionName;
}

bool IsSign(int32_t kind)
{
    return kind == KindMinus || kind == KindPlusOrMinus || kind == KindMinusOrPlus;
}

bool IsAnyOf(int32_t kind, std::initializer_list<int32_t> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Some factor of the product is a fraction or holds a named function.
bool HasFractionOrFunctionFactor(const FormulaNode* product)
{
    for (uint32_t i = 0; i < product->childCount; ++i) {
        FormulaNode* factor = product->children[i];
        if (factor->kind == KindFraction)
            return true;
        // A named function nested anywhere inside a factor counts, not only at its top.
        for (PreorderWalk walk(factor); walk.Node(); walk.Next()) {
            if (IsNamedFunction(walk.Node()->kind))
                return true;
        }
    }
    return false;
}

// The rows for a product, dot or cross parent.
bool NeedsParenthesesAsFactor(int32_t c, int32_t p, uint32_t i, const FormulaNode* parent)
{
    uint32_t n = parent->childCount;
    // The checks run in order, and the first that matches decides. Powers and named functions are
    // never bracketed as factors.
    if (c == KindPower || IsNamedFunction(c))
        return false;
    if (c == KindMinus && n > 1) {
        // The first factor looks at the second one; every other factor looks at the one before it.
        const FormulaNode* neighbour = parent->children[i == 0 ? 1 : i - 1];
        if (IsEllipsisSymbol(neighbour))
            return false;
    }
    // A prefix operator other than root, d and ∂ is bracketed unless it is the last factor.
    if (ClassOf(c) == SyntaxClass::Prefix && !IsAnyOf(c, {KindSqrt, KindOpTotal, KindOpPartial}) && i + 1 != n)
        return true;
    if (p == KindProduct && IsAnyOf(c, {KindDot, KindCross}))
        return true;
    if (c == KindProduct && IsAnyOf(p, {KindDot, KindCross}))
        return false;
    // Any other infix kind, or a sign, is bracketed inside a product, dot or cross.
    return IsInfix(c) || IsSign(c);
}

// From the row for a relation or condition child on.
bool NeedsParenthesesFromRelations(int32_t c, int32_t p, uint32_t i, const FormulaNode* parent)
{
    // An equation is bracketed except inside the listed parents, which hold relations themselves.
    if (c == KindEquation)
        return !IsAnyOf(p, {KindSigma, KindCapitalPi, KindComma, KindLeftParen, KindBranch, KindIf, KindSubscript});
    if (c == KindIf)
        return !IsAnyOf(p, {KindLeftParen, KindBranch, KindComma});
    if (IsAnyOf(p, {KindProduct, KindDot, KindCross}))
        return NeedsParenthesesAsFactor(c, p, i, parent);
    return false;
}

// From the row for a list inside an equation on.
bool NeedsParenthesesByParentClass(int32_t c, int32_t p, uint32_t i, const FormulaNode* parent)
{
    // A list on a side of an equation is bracketed.
    if (c == KindComma && p == KindEquation)
        return true;
    if (p == KindPower) {
        // An exponent is never bracketed. A base is bracketed when it is a row, a sign, a power or
        // a fraction, as in (a+b)² or (a^b)^c.
        if (i == 1)
            return false;
        return IsInfix(c) || IsSign(c) || IsAnyOf(c, {KindProduct, KindDot, KindCross, KindPower, KindFraction});
    }
    // Under an infix parent, only a child of the same kind is bracketed, such as a sum inside a
    // sum.
    if (IsInfix(p))
        return c == p;
    if (IsNamedFunction(p) && c == KindProduct)
        return parent->childCount > 0 && HasFractionOrFunctionFactor(parent->children[0]);
    SyntaxClass parentClass = ClassOf(p);
    // Prefix parents other than the parentheses and the root bracket rows other than products, and
    // dot and cross.
    if (parentClass == SyntaxClass::Prefix && p != KindLeftParen && p != KindSqrt)
        return (IsInfix(c) && c != KindProduct) || IsAnyOf(c, {KindDot, KindCross});
    // Postfix parents other than substitution bracket rows and prefix operators.
    if (parentClass == SyntaxClass::Postfix && p != KindSubstitution)
        return IsInfix(c) || ClassOf(c) == SyntaxClass::Prefix;
    return false;
}

bool RaisesLevel(const FormulaNode* parent, uint32_t i)
{
    switch (parent->kind) {
    case KindSigma: case KindCapitalPi: case KindSubstitution: case KindSubscript:
    case KindLog: case KindGrad: case KindSqrt: case KindBesselJ:
        return i > 0;
    case KindOpTotal: case KindOpPartial:
        return i == 1;
    case KindPower: case KindSn:
        // The cast is needed only because BoxOf takes a non-const node.
        return i == 1 && !BoxOf(const_cast<FormulaNode*>(parent)).wideMark;
    default:
        return false;
    }
}

// x's digits over 10^e: its shortest decimal with the power moved, so that
// the mantissa's digits are x's own (2^70 over 10^21 is 1.1805916207174113,
// where dividing the doubles gives 1.1805916207174112).
double ScaleDown(double x, int32_t e)
{
    char text[48];
    // For x = 12345 and e = 4, the text has no 'e', so the shift is −4. "12345e-4" is then written
    // and parsed as 1.2345.
    char* end = text + FormatDoubleBytes(text, x, 17);
    char* power = std::find(text, end, 'e');
    // When no 'e' is found, power is end and the exponent is written at the text's end.
    const long shift = (power == end ? 0 : std::strtol(power + 1, nullptr, 10)) - e;
    *power = 'e';
    *std::to_chars(power + 1, text + sizeof text - 1, shift).ptr = '\0';
    return ParseNarrowDouble(text);
}

void SetNumberText(FormulaNode* number, const char16_t* text)
{
    std::u16string_view units(text);
    // Text longer than the typed field is cut to kTypedNumberUnits − 1 units.
    SetTypedText(number, units.substr(0, kTypedNumberUnits - 1));
}

void SplitNumber(FormulaNode* node)
{
    NumberPayload* number = node->payload.number;
    if (!number)
        return;
    double parsed = ParseNumberText(std::u16string(number->TypedText()).c_str());
    // A number whose typed text still reads as its value is left as typed.
    if (parsed == number->value)
        return;
    char16_t mantissa[kNumberTextUnits];
    int32_t e = 0;
    FormatNumberMantissa(number->value, mantissa, &e);
    FormulaNode* exponent = e ? MakeNumberNode(e) : nullptr;
    // If making the exponent node or the Sn wrapper fails, the number falls back to its whole
    // text.
    if (e && (!exponent || !WrapInBinary(node, exponent, 1, KindSn))) {
        // No memory for the split: the whole number in one text.
        FormatNumberText(number->value, mantissa);
        SetNumberText(node, mantissa);
        return;
    }
    if (!exponent) {
        SetNumberText(node, mantissa);
        return;
    }
    // After the wrap, node is the Sn node and the number with its payload is its first child.
    FormulaNode* moved = node->children[0];
    SetNumberText(moved, mantissa);
    // The value is scaled to match the mantissa now shown, so the parts still multiply out to the
    // original.
    moved->payload.number->value = ScaleDown(moved->payload.number->value, e);
    char16_t exponentText[kNumberTextUnits];
    FormatNumberText(e, exponentText);
    SetNumberText(exponent, exponentText);
}

}  // namespace

bool NeedsParentheses(int32_t c, int32_t p, uint32_t i, const FormulaNode* parent)
{
    if (c == KindText || c == KindVariable)
        return false;
    if (p == KindSum) {
        // In a sum, any Σ term but the last is bracketed, so that Σk + 1 is not misread.
        if (c == KindSigma)
            return i + 1 != parent->childCount || NeedsParenthesesByParentClass(c, p, i, parent);
        return NeedsParenthesesFromRelations(c, p, i, parent) || NeedsParenthesesByParentClass(c, p, i, parent);
    }
    // Parentheses and substitution never bracket their children.
    if (IsAnyOf(p, {KindParentheses, KindSubstitution}))
        return false;
    // A body of several terms is bracketed: Σ(k+1) must not read as (Σk)+1.
    if (IsAnyOf(p, {KindSigma, KindCapitalPi}))
        return i == 0 && ((IsInfix(c) && c != KindProduct) || IsAnyOf(c, {KindDot, KindCross}));
    // Relations, conditions and factors go through the relation rows; everything else is decided
    // by the parent's class.
    if (c == KindEquation || c == KindIf || IsAnyOf(p, {KindProduct, KindDot, KindCross}))
        return NeedsParenthesesFromRelations(c, p, i, parent);
    return NeedsParenthesesByParentClass(c, p, i, parent);
}

void SplitLongNumbers(FormulaNode* root)
{
    // Splitting wraps a number into an Sn node, so this must run before the parentheses pass that
    // judges those nodes.
    for (PostorderWalk walk(root); walk.Node(); walk.Next()) {
        if (walk.Node()->kind == KindNumber)
            SplitNumber(walk.Node());
    }
}

void InsertNeededParentheses(FormulaNode* root)
{
    // Each parent's child slots are rewritten in place, and the child keeps its subtree under the
    // new parentheses node.
    for (PostorderWalk walk(root); walk.Node(); walk.Next()) {
        FormulaNode* parent = walk.Node();
        for (uint32_t i = 0; i < parent->childCount; ++i) {
            FormulaNode* child = parent->children[i];
            if (!NeedsParentheses(child->kind, parent->kind, i, parent))
                continue;
            FormulaNode* parentheses = MakeNode(KindParentheses, 1);
            // When memory runs out, the pass stops; the parentheses already inserted stay.
            if (!parentheses)
                return;
            parentheses->children[0] = child;
            child->parent = parentheses;
            parentheses->parent = parent;
            parent->children[i] = parentheses;
        }
    }
}

void AssignScriptLevels(FormulaNode* root)
{
    if (!root)
        return;
    // The root starts at level 2; every other level comes from its parent in pre-order.
    BoxOf(root).scriptLevel = 2;
    for (PreorderWalk walk(root); walk.Node(); walk.Next()) {
        FormulaNode* parent = walk.Node();
        uint8_t level = BoxOf(parent).scriptLevel;
        for (uint32_t i = 0; i < parent->childCount; ++i) {
            // A child that raises its level at level 4 stays at 4.
            uint8_t childLevel = RaisesLevel(parent, i) ? std::min<uint8_t>(level + 1, kDeepestLevel) : level;
            BoxOf(parent->children[i]).scriptLevel = childLevel;
        }
    }
}

void MarkTableFunctionNames(FormulaNode* root, const DocState* doc, bool columnFormula)
{
    // A column named like a coordinate is data in a formula column and in a
    // data plot; elsewhere the name is the coordinate, and shows plain.
    const bool coordinatesAreData = columnFormula || (doc && IsDataStatement(root, doc));
    // Every node is visited, so a mark left from an earlier layout is cleared where it no longer
    // applies.
    for (PreorderWalk walk(root); walk.Node(); walk.Next()) {
        FormulaNode* node = walk.Node();
        LayoutBox& box = BoxOf(node);
        // A variable is marked when it names a table function and either coordinates are data, it
        // is not a built-in variable, or it stands in a table aggregate.
        bool marked = node->kind == KindVariable && doc && IsTableFunctionName(node->payload.code, doc) &&
                      (coordinatesAreData || !IsBuiltInVariable(node->payload.code) ||
                       IsInTableAggregateContext(doc, node, root->parent));
        box.flags = marked ? box.flags | kTableFunctionMark : box.flags & ~kTableFunctionMark;
    }
}
