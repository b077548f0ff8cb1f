/*
 * Decides from formula trees alone whether an equation defines a variable, a parameter, a slider,
 * an indexed variable or a function, reads the value of signed-number and complex-constant right
 * sides, and gives the key a definition's left side is filed under. The document queries at the
 * end build on these tests. Parameter and slider queries read DocState::ParameterLines as the last
 * definitions pass stored them. Variable and function queries scan equation roots, narrowed
 * through LinesDefining by the name's letter and extended by the line under edit while the editor
 * is in formula mode. Small helpers such as IsTwoSidedEquation and WithoutMinus are shared by the
 * public tests.
 */
#include "document/DefinitionTests.h"

#include "document/DocState.h"
#include "formula/Definitions.h"
#include "formula/DependsOnlyOn.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeConstness.h"
#include "formula/TreeEquality.h"

namespace {

// IsImaginaryUnit compares only against this code, so any variable node carrying it counts as i.
constexpr uint32_t kImaginaryUnit = 'i';

bool IsTwoSidedEquation(const FormulaNode* node)
{
    // Accepts null, and rejects an equation node with any child count other than two.
    return node && node->kind == KindEquation && node->childCount == 2;
}

// A variable whose name is free for the user, or a numbered variable (x_1
// names a value of its own even though x is reserved).
bool IsDefinableName(const FormulaNode* node)
{
    // A plain variable qualifies only when unreserved; any other node must pass
    // IsNumberedVariable.
    if (node->kind == KindVariable)
        return !IsReservedVariable(node);
    return IsNumberedVariable(node);
}

bool IsNamedApplication(const FormulaNode* node)
{
    // The head must be a variable or an indexed variable, so f(x) and f_1(x) qualify while an
    // application of a compound head does not.
    return node->kind == KindApplication && node->childCount == 2 &&
        (node->children[0]->kind == KindVariable || IsIndexedVariable(node->children[0]));
}

const FormulaNode* WithoutMinus(const FormulaNode* node)
{
    // Strips exactly one unary minus: for -(-3) the inner minus stays, and IsSignedNumber then
    // rejects it.
    return node->kind == KindMinus && node->childCount == 1 ? node->children[0] : node;
}

// The root of each equation line's formula, in document order.
template <typename Test>
bool AnyEquationRoot(const DocState* doc, Test test)
{
    if (!doc)
        return false;
    for (const DocLine& line : doc->Lines) {
        // Lines without a formula or root are passed over, and the scan stops at the first root
        // the test accepts.
        if (line.kind == DocLineEquation && line.formula && line.formula->root && test(line.formula->root))
            return true;
    }
    return false;
}

// The letter a name is filed under in the document's index: a variable's
// code, or its base's for a subscripted name; 0 for any other tree.
uint32_t NameLetter(const FormulaNode* name)
{
    // For a_2 the base a gives the letter; a subscript whose base is not a variable gives 0.
    if (name && name->kind == KindSubscript && name->childCount >= 1)
        name = name->children[0];
    return name && name->kind == KindVariable ? name->payload.code : 0;
}

// The root of each equation line that may define the letter (every line
// for 0), and the line being edited, whose latest keys the index may not
// have seen yet.
template <typename Test>
bool AnyRootDefining(const DocState* doc, uint32_t letter, Test test)
{
    // Letter 0 has no index bucket, so every equation line is scanned instead.
    if (!doc || letter == 0)
        return AnyEquationRoot(doc, test);
    auto passes = [&](int32_t i) {
        // An index outside Lines, whether it comes from the index or from currentLine, counts as
        // not passing.
        if (i < 0 || i >= doc->Lines.count)
            return false;
        const DocLine& line = doc->Lines[i];
        return line.kind == DocLineEquation && line.formula && line.formula->root && test(line.formula->root);
    };
    for (int32_t i : doc->LinesDefining(letter)) {
        if (passes(i))
            return true;
    }
    // The edited line is tested even when LinesDefining already listed it, because its keys may
    // have changed since it was filed.
    return doc->EditMode == EditFormula && passes(doc->currentLine);
}

}  // namespace

bool IsDefinitionEquation(const FormulaNode* node)
{
    if (!IsTwoSidedEquation(node))
        return false;
    const FormulaNode* left = node->children[0];
    // Unlike IsDefinableName, this accepts an indexed left side and an application head as well.
    return (left->kind == KindVariable && !IsReservedVariable(left)) || IsIndexedVariable(left) ||
        IsNamedApplication(left);
}

bool IsDefinitionLine(const FormulaNode* node)
{
    // Only the first item of a comma list decides; callers check each later item on its own.
    if (node && node->kind == KindComma && node->childCount > 0)
        node = node->children[0];
    return IsDefinitionEquation(node);
}

bool IsSliderDefinition(const FormulaNode* node, const DocState* doc)
{
    if (!IsTwoSidedEquation(node) || !IsDefinableName(node->children[0]))
        return false;
    const FormulaNode* slider = node->children[1];
    if (slider->kind != KindSlider || slider->childCount != 1)
        return false;
    const FormulaNode* arguments = slider->children[0];
    // Optional parentheses around the argument list are looked through.
    if (arguments->kind == KindParentheses && arguments->childCount == 1)
        arguments = arguments->children[0];
    // Two or three comma items: slider(0, 1) and slider(0, 1, 10) pass, while one item or four
    // fail.
    if (arguments->kind != KindComma || arguments->childCount < 2 || arguments->childCount > 3)
        return false;
    for (uint32_t i = 0; i < arguments->childCount; ++i) {
        // One argument that cannot be evaluated against doc rejects the whole slider.
        if (!IsEvaluableForResult(arguments->children[i], doc))
            return false;
    }
    return true;
}

bool IsParameterDefinition(const FormulaNode* node)
{
    // a = -4 passes as a signed number, a = 1 + 2i as a complex constant, and a = 2 + 3 fails both
    // tests.
    return IsTwoSidedEquation(node) && IsDefinableName(node->children[0]) &&
        (IsSignedNumber(node->children[1]) || IsComplexConstant(node->children[1]));
}

bool IsIndexedVariableDefinition(const FormulaNode* node)
{
    if (!IsTwoSidedEquation(node))
        return false;
    // The left side must be a subscript whose base is a built-in variable's code.
    const FormulaNode* left = node->children[0];
    // y₁ = x² is a curve; x₁ = 2 names a number, as a₁ = 2 does.
    return left->kind == KindSubscript && left->childCount >= 1 && left->children[0]->kind == KindVariable &&
        IsBuiltInVariable(left->children[0]->payload.code) && !DependsOnlyOn(node->children[1], nullptr, kNoVariable);
}

bool IsFunctionDefinitionOf(const FormulaNode* node, const FormulaNode* name)
{
    // The head is compared by tree equality, so f_1(x) = ... defines f_1 and not f.
    return IsTwoSidedEquation(node) && IsNamedApplication(node->children[0]) &&
        TreesEqual(node->children[0]->children[0], name);
}

bool IsSignedNumber(const FormulaNode* node)
{
    return WithoutMinus(node)->kind == KindNumber;
}

bool IsImaginaryUnit(const FormulaNode* node)
{
    return node->kind == KindVariable && node->payload.code == kImaginaryUnit;
}

bool IsImaginaryTerm(const FormulaNode* node)
{
    node = WithoutMinus(node);
    if (IsImaginaryUnit(node))
        return true;
    // Order is fixed once the minus is stripped: the product 3·i passes and i·3 fails.
    return node->kind == KindProduct && node->childCount == 2 && IsSignedNumber(node->children[0]) &&
        IsImaginaryUnit(node->children[1]);
}

bool IsComplexConstant(const FormulaNode* node)
{
    if (IsImaginaryTerm(node))
        return true;
    // The real part must come first: 2 + 3i passes and 3i + 2 fails.
    return node->kind == KindSum && node->childCount == 2 && IsSignedNumber(node->children[0]) &&
        IsImaginaryTerm(node->children[1]);
}

double SignedNumberValue(const FormulaNode* node)
{
    const FormulaNode* number = WithoutMinus(node);
    // Precondition: IsSignedNumber(node) holds, since payload.number is read without a kind check.
    double value = number->payload.number->value;
    // The value is negated only when a minus was stripped, so -(4) gives -4.
    return number == node ? value : -value;
}

ComplexValue ComplexConstantValue(const FormulaNode* node)
{
    if (IsSignedNumber(node))
        return {SignedNumberValue(node), 0};
    ComplexValue value{0, 0};
    const FormulaNode* imaginary = node;
    if (node->kind == KindSum) {
        value.re = SignedNumberValue(node->children[0]);
        imaginary = node->children[1];
    }
    // The outer minus and the coefficient's own sign multiply: 2 + -(3·i) gives re 2, sign -1,
    // coefficient 3, so im is -3.
    double sign = imaginary->kind == KindMinus ? -1 : 1;
    imaginary = WithoutMinus(imaginary);
    // A bare i contributes a coefficient of 1 before the sign is applied.
    value.im = sign * (IsImaginaryUnit(imaginary) ? 1 : SignedNumberValue(imaginary->children[0]));
    return value;
}

uint32_t DefinedVariableKey(const FormulaNode* definition)
{
    const FormulaNode* left = definition->children[0];
    if (left->kind == KindVariable)
        return left->payload.code;
    // A function definition's application left side, and a subscript that is not a numbered
    // variable, both give 0.
    return IsNumberedVariable(left) ? NumberedVariableKey(left) : 0;
}

namespace {

// The lines as the last definitions pass found them, never the formulas
// the editor may be changing: the value task asks while the user types.
bool AnyParameterLine(uint32_t key, bool slider, const DocState* doc)
{
    if (!doc)
        return false;
    for (const DefinedParameter& entry : doc->ParameterLines) {
        // Key and slider flag must both match, so a slider line never counts as a parameter
        // definition of the same key.
        if (entry.key == key && entry.slider == slider)
            return true;
    }
    return false;
}

}  // namespace

bool IsParameterKeyDefined(uint32_t key, const DocState* doc)
{
    return AnyParameterLine(key, false, doc);
}

bool IsSliderDefined(uint32_t key, const DocState* doc)
{
    return AnyParameterLine(key, true, doc);
}

bool IsVariableDefinedByALine(uint32_t code, const DocState* doc)
{
    // A numbered key is filed under its letter: those are read line by line.
    return AnyRootDefining(doc, code <= 0xFFFF ? code : 0, [code](const FormulaNode* root) {
        if (!IsDefinitionLine(root))
            return false;
        // A single definition is treated as a one-item list, so both shapes share the loop below.
        const uint32_t count = root->kind == KindComma ? root->childCount : 1;
        for (uint32_t i = 0; i < count; ++i) {
            const FormulaNode* item = root->kind == KindComma ? root->children[i] : root;
            // Each item is checked again because IsDefinitionLine vouched only for the first.
            if (IsDefinitionEquation(item) && DefinedVariableKey(item) == code)
                return true;
        }
        return false;
    });
}

bool IsUserFunctionDefined(const FormulaNode* name, const DocState* doc)
{
    return AnyRootDefining(doc, NameLetter(name), [name](const FormulaNode* root) {
        // A lone equation is judged by IsFunctionDefinitionOf alone.
        if (root->kind != KindComma)
            return IsFunctionDefinitionOf(root, name);
        // A list whose first item is not a definition is skipped entirely, even if a later item
        // would define the function.
        if (!IsDefinitionLine(root))
            return false;
        for (uint32_t i = 0; i < root->childCount; ++i) {
            if (IsFunctionDefinitionOf(root->children[i], name))
                return true;
        }
        return false;
    });
}
