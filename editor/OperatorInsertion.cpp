/*
 * Turns operator, relation, comma and minus keys into edits of the current formula tree. Each
 * entry point first brings the selection to a node, or to a caret beside one, by splitting a
 * number, grouping a run or dealing with a gap, and gives up in any other mode. The key's kind and
 * that mode then pick an InsertionSteps operation: wrap the current node, add an operand before or
 * after it, or split a product at the caret. Relations and commas first climb to the level where
 * they belong. The steps that sign or bracket a new operand use the placeholder made by the step
 * just before.
 */
#include "editor/OperatorInsertion.h"

#include "CoreUtilities/WideString.h"
#include "document/DefinitionTests.h"
#include "editor/Deletion.h"
#include "editor/FormulaScrap.h"
#include "editor/InsertionSteps.h"
#include "editor/TemplateInsertion.h"
#include "editor/Typing.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/FunctionApplications.h"
#include "formula/NodeKindTable.h"
#include "formula/TakesArgumentList.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"

namespace {

EditorState* State()
{
    return GetCurrentEditorState();
}

bool IsSignKind(int32_t kind)
{
    return kind == KindPlusOrMinus || kind == KindMinusOrPlus || kind == KindMinus;
}

// Selects the operand wrapped last (the placeholder just made) and wraps it
// in the kind.
void WrapNewOperand(int32_t kind)
{
    // Null when the previous step ran out of memory; the kind is then left off.
    if (FormulaNode* box = LastInsertedPlaceholder()) {
        SetEditorSelection(box, SelectionNode);
        WrapCurrentUnary(kind);
    }
}

// An operand of a product, a sign, a function, the argument of a log, or the
// base of sin²: what the caret after it ends is the enclosing node.
bool InOperandContext(const FormulaNode* node)
{
    const FormulaNode* parent = node->parent;
    if (!parent)
        return false;
    int32_t index = IndexInParent(node);
    if (parent->kind == KindProduct || parent->kind == KindMinus || IsNamedFunctionKind(parent->kind))
        return true;
    if (parent->kind == KindLog && index == 0)
        return true;
    // For sin², the named function is the base of the power, so a caret after it climbs to the
    // power.
    return parent->kind == KindPower && index == 0 && IsNamedFunctionKind(node->kind);
}

FormulaNode* ClimbOperandContext(FormulaNode* node)
{
    // With the caret after x in 2·f x, where f is a named function node, x climbs to f and f to
    // the product, so a + then adds to all of 2·f x.
    while (InOperandContext(node))
        node = node->parent;
    return node;
}

// The variable the multiplication key follows keeps the mark that ends the
// recognition of typed names across it.
void MarkExplicitProduct(FormulaNode* variable)
{
    variable->EnsureLayoutBox();
    if (variable->Box())
        variable->Box()->flags |= kExplicitProductMark;
}

// A product f·(x) of a variable (or indexed variable) and parentheses becomes
// the application f(x).
bool MakeApplicationOfProduct(FormulaNode* product)
{
    return product && product->childCount == 2 && ApplyNameToBracket(product, 0);
}

void InsertText(int32_t mode)
{
    EditorState* state = State();
    // A selected placeholder turns into text itself; any other node first gets a new factor,
    // because MakeTextNode acts only on a placeholder.
    if (mode == CaretBefore)
        PrependOperand(KindProduct);
    else if (state->current->kind != KindPlaceholder)
        AppendOperand(KindProduct);
    MakeTextNode();
}

void InsertMatrix(int32_t mode)
{
    // At a caret, a new placeholder factor is added and becomes the matrix's content; with a
    // selection, the node itself is wrapped.
    if (mode == CaretAfter)
        AppendOperand(KindProduct);
    else if (mode == CaretBefore)
        PrependOperand(KindProduct);
    MakeOneByOneMatrix();
}

void InsertProduct(int32_t mode)
{
    EditorState* state = State();
    FormulaNode* variable = mode == CaretAfter && state->current->kind == KindVariable ? state->current : nullptr;
    if (mode == CaretAfter) {
        // Between factors, the new factor just joins the product; otherwise the product is built
        // around the enclosing operand context.
        if (CaretBetweenFactors())
            AppendOperand(KindProduct);
        else
            MultiplyAfterCaret();
    } else {
        PrependOperand(KindProduct);
    }
    if (variable) {
        // Wrapped, the variable's record holds the product and the variable
        // its first factor.
        MarkExplicitProduct(variable->kind == KindVariable ? variable : variable->children[0]);
    }
}

void InsertSum(int32_t mode)
{
    // With x·y and the caret after x, + splits the product into x + y.
    if (mode == SelectionNode)
        AppendOperand(KindSum);
    else if (mode == CaretBefore)
        PrependOperand(KindSum);
    else if (CaretBetweenFactors())
        SplitProductAt(KindSum);
    else
        AddAfterCaret();
}

void NegateBeforeCaret(int32_t kind)
{
    EditorState* state = State();
    FormulaNode* current = state->current;
    // A leading factor takes its product with it, so the sign goes on 2x as a whole and not on the
    // 2.
    if (current->parent && current->parent->kind == KindProduct && IndexInParent(current) == 0)
        state->current = current->parent;
    WrapCurrentUnary(kind);
}

void InsertSign(int32_t kind, int32_t mode)
{
    EditorState* state = State();
    if (mode == SelectionNode) {
        // A selected placeholder is signed in place; any other selected node gets a new term whose
        // placeholder is signed, so x becomes x + (−□).
        if (state->current->kind == KindPlaceholder) {
            WrapCurrentUnary(kind);
        } else {
            AppendOperand(KindSum);
            WrapNewOperand(kind);
        }
    } else if (mode == CaretBefore) {
        NegateBeforeCaret(kind);
    } else if (CaretBetweenFactors()) {
        SplitProductAt(KindSum);
        NegateBeforeCaret(kind);
    } else {
        AddAfterCaret();
        WrapNewOperand(kind);
    }
}

void InsertInfix(int32_t kind, int32_t mode)
{
    // Unlike sums and products, a caret after a node that is not between factors appends at that
    // node with no climb.
    if (mode == SelectionNode)
        AppendOperand(kind);
    else if (mode == CaretBefore)
        PrependOperand(kind);
    else if (CaretBetweenFactors())
        SplitProductAt(kind);
    else
        AppendOperand(kind);
}

void InsertPrefix(int32_t kind, int32_t mode)
{
    EditorState* state = State();
    if (mode != CaretAfter) {
        WrapCurrentUnary(kind);
    } else if (CaretBetweenFactors()) {
        // The prefix goes on the following factor: in a·b with the caret after a, it wraps b.
        FormulaNode* current = state->current;
        state->current = current->parent->children[IndexInParent(current) + 1];
        state->mode = CaretBefore;
        WrapCurrentUnary(kind);
    } else {
        AppendOperand(KindProduct);
        WrapNewOperand(kind);
    }
}

// The absolute value whose content ends where the caret stands after node.
FormulaNode* AbsEndingAfter(FormulaNode* node)
{
    for (FormulaNode* parent = node->parent; parent; node = parent, parent = parent->parent) {
        if (parent->kind == KindAbs)
            return parent;
        // The caret must end the content: in |a + b| with the caret after b, the search finds the
        // bars; with the caret after a, it fails.
        if (parent->children[parent->childCount - 1] != node)
            return nullptr;
    }
    return nullptr;
}

void InsertEnclosing(int32_t kind, int32_t mode)
{
    EditorState* state = State();
    FormulaNode* current = state->current;
    FormulaNode* closed = kind == KindAbs && mode == CaretAfter ? AbsEndingAfter(current) : nullptr;
    if (closed) {
        // The second bar of |x| closes the bars opened before it.
        SetEditorSelection(closed, CaretAfter);
    } else if (mode == SelectionNode) {
        WrapCurrentUnary(kind);
    } else if (mode == CaretBefore) {
        PrependOperand(KindProduct);
        WrapNewOperand(kind);
    } else if (kind == KindParentheses && current->kind == KindVariable &&
               IsUserFunctionDefined(current, state->document)) {
        // f( after a defined function f applies it.
        WrapCurrentBinary(KindApplication, true);
    } else {
        // This covers f( after a name that is not a defined function: a new bracketed factor is
        // appended.
        AppendOperand(KindProduct);
        WrapNewOperand(kind);
    }
}

void InsertPostfix(int32_t kind, int32_t mode)
{
    // Before a caret, the postfix goes on a new placeholder factor; otherwise it applies to the
    // current node.
    if (mode == CaretBefore) {
        PrependOperand(KindProduct);
        WrapNewOperand(kind);
    } else {
        WrapCurrentUnary(kind);
    }
}

void InsertTwoPlace(int32_t kind, int32_t mode)
{
    EditorState* state = State();
    bool first = mode != CaretBefore;
    // The current node is the first operand except at a caret before it, and except a selected
    // placeholder in an interval, which becomes the second.
    if (mode == SelectionNode && kind == KindInterval && state->current->kind == KindPlaceholder)
        first = false;
    WrapCurrentBinary(kind, first);
}

// The selection is brought to a node or a caret beside one; false when the
// command has nothing to act on.
bool PrepareOperatorSelection(int32_t kind)
{
    EditorState* state = State();
    // A gap beside a named function selects the function, so a power wraps it as in sin².
    if (state->mode == SelectionGap && kind == KindPower && IsNamedFunctionKind(state->current->kind))
        state->mode = SelectionNode;
    if (state->mode == SelectionGap)
        RemoveGapOperator();
    else if (state->mode == InNumber)
        SplitNumberAtCaret();
    // This check stands apart from the chain above, because those steps can change the mode.
    if (state->mode == SelectionRun)
        GroupSelectedRange();
    return state->mode == SelectionNode || state->mode == CaretAfter || state->mode == CaretBefore;
}

// Where = and the other relations go: up to the top of the statement, but
// not out of a list, a condition or a piece of a piecewise definition.
bool StopsRelationClimb(const FormulaNode* node, int32_t kind)
{
    const FormulaNode* parent = node->parent;
    if (!parent)
        return true;
    auto stops = [](int32_t k) {
        // Commas, conditions, branches and each kind numbered from KindRotate to KindNot keep
        // their relations inside them; so do parentheses directly inside one of these.
        return k == KindComma || k == KindIf || k == KindBranch || (k >= KindRotate && k <= KindNot);
    };
    if (stops(parent->kind))
        return true;
    if (parent->kind == KindParentheses && parent->parent && stops(parent->parent->kind))
        return true;
    // An = in any operand after the first of a substitution, Σ or Π stays there.
    if (kind == KindEquation && IndexInParent(node) >= 1 &&
        (parent->kind == KindSubstitution || parent->kind == KindSigma || parent->kind == KindCapitalPi))
        return true;
    return false;
}

bool IsTopOfStatement(const FormulaNode* node)
{
    const FormulaNode* parent = node->parent;
    if (!parent)
        return true;
    if (parent->kind == KindComma && !parent->parent)
        return true;
    // An operand of an application headed by a variable also counts as a statement top.
    return parent->kind == KindApplication && parent->childCount > 0 && parent->children[0]->kind == KindVariable;
}

bool RetypeGapRelation(int32_t kind)
{
    EditorState* state = State();
    FormulaNode* node = state->current;
    // A binary infix node at the statement top just takes the relation's kind: with its gap
    // selected, a < b becomes a = b.
    if (SyntaxClassOf(node) == SyntaxClass::Infix && node->childCount == 2 && IsTopOfStatement(node)) {
        node->kind = kind;
        return true;
    }
    FormulaNode* sum = node->parent;
    // In a − b, held as a sum whose second term is a minus node, the minus collapses into b and
    // the sum becomes the relation, giving a = b.
    if (node->kind == KindMinus && sum && sum->kind == KindSum && sum->childCount == 2 && IndexInParent(node) == 1 &&
        IsTopOfStatement(sum)) {
        CollapseToFirstChild(node);
        sum->kind = kind;
        SetEditorSelection(sum, SelectionGap);
        state->caret = 0;
        return true;
    }
    return false;
}

// A comma inside parentheses that hold no argument list turns them into a
// column vector, the program's point, and adds an entry; inside an entry of
// a column vector it adds the next entry. False when neither applies.
bool CommaAddsVectorEntry(FormulaNode* node)
{
    // Called only while StopsListClimb is false, so node has a parent.
    FormulaNode* parent = node->parent;
    if (parent->kind == KindParentheses && parent->childCount == 1 && IsColumnVector(parent->parent)) {
        // (a, b typed as a whole entry of a vector: its entries, not a
        // vector inside the entry. The parentheses' record takes their
        // content.
        CollapseToFirstChild(parent);
        node = parent;
        parent = node->parent;
    } else if (parent->kind == KindParentheses && parent->childCount == 1) {
        // low counts rows and high counts columns, as IsColumnVector reads them; with the
        // placeholder added below, (a, becomes a 2-by-1 column of a and □.
        parent->kind = KindMatrix;
        parent->payload.pair.low = 1;
        parent->payload.pair.high = 1;
    } else if (!IsColumnVector(parent)) {
        return false;
    }
    // At the size limit the comma is taken but adds no entry.
    if (parent->childCount >= static_cast<uint32_t>(kLargestMatrixExtent))
        return true;
    InsertPlaceholderChild(parent, static_cast<uint32_t>(IndexInParent(node) + 1));
    parent->payload.pair.low = static_cast<int16_t>(parent->childCount);
    return true;
}

// = typed right after < or > makes the relation ≤ or ≥, as the two keys read.
bool CompletesLessOrGreater(FormulaNode* box)
{
    FormulaNode* relation = box->parent;
    // Applies only while the right side of < or > is still its placeholder.
    if (box->kind != KindPlaceholder || !relation || relation->childCount != 2 || relation->children[1] != box)
        return false;
    if (relation->kind != KindLess && relation->kind != KindGreater)
        return false;
    relation->kind = relation->kind == KindLess ? KindLeq : KindGeq;
    return true;
}

bool StopsListClimb(const FormulaNode* node)
{
    const FormulaNode* parent = node->parent;
    if (!parent || parent->kind == KindComma)
        return true;
    // A comma stays inside an argument, except in the arguments of a total or partial derivative
    // operator, which it climbs past.
    if (parent->kind == KindApplication && IndexInParent(node) >= 1) {
        int32_t head = parent->children[0]->kind;
        return head != KindOpTotal && head != KindOpPartial;
    }
    if (parent->kind == KindBranch || parent->kind == KindSet || TakesArgumentList(parent->kind))
        return true;
    return parent->kind == KindParentheses && parent->parent && TakesArgumentList(parent->parent->kind);
}

}  // namespace

bool IsColumnVector(const FormulaNode* node)
{
    return node && node->kind == KindMatrix && node->payload.pair.high == 1 &&
           node->payload.pair.low == static_cast<int32_t>(node->childCount);
}

void MultiplyAfterCaret()
{
    EditorState* state = State();
    state->current = ClimbOperandContext(state->current);
    AppendOperand(KindProduct);
}

void AddAfterCaret()
{
    EditorState* state = State();
    state->current = ClimbOperandContext(state->current);
    AppendOperand(KindSum);
}

void MakeOneByOneMatrix()
{
    EditorState* state = State();
    FormulaNode* wrapper = state->current;
    FormulaNode** before = wrapper->children;
    WrapCurrentUnary(KindMatrix);
    // A wrap always gives the record a new child array.
    if (wrapper->children != before && wrapper->kind == KindMatrix) {
        wrapper->payload.pair.low = 1;
        wrapper->payload.pair.high = 1;
    }
}

void MakeTextNode()
{
    EditorState* state = State();
    FormulaNode* box = state->current;
    if (!box || box->kind != KindPlaceholder)
        return;
    // A text node keeps its characters as a string in the children field, here empty with
    // childCount 0; if the string can't be had, the placeholder stays.
    char16_t* empty = WideDuplicateN(u"", 0);
    if (!empty)
        return;
    box->kind = KindText;
    box->children = reinterpret_cast<FormulaNode**>(empty);
    box->childCount = 0;
    state->mode = InText;
    state->caret = state->anchor = 0;
}

void InsertOperatorNode(int32_t kind)
{
    EditorState* state = State();
    if (!state || !state->current)
        return;
    if (state->mode == SelectionCells) {
        ApplyScrapToCellBlock(kind);
        return;
    }
    if (!PrepareOperatorSelection(kind))
        return;
    int32_t mode = state->mode;
    // abs( typed by name: the bars are its brackets, and the closing one
    // leaves them.
    if (kind == KindParentheses && mode == SelectionNode && state->current->kind == KindPlaceholder &&
        state->current->parent && state->current->parent->kind == KindAbs)
        return;
    if (kind == KindText) {
        InsertText(mode);
        return;
    }
    if (kind == KindMatrix) {
        InsertMatrix(mode);
        return;
    }
    if (kind == KindProduct) {
        InsertProduct(mode);
        return;
    }
    if (kind == KindSum) {
        InsertSum(mode);
        return;
    }
    if (IsSignKind(kind)) {
        InsertSign(kind, mode);
        return;
    }
    if (kind == KindDot || kind == KindCross) {
        WrapDotOrCross(kind, mode != CaretBefore);
        return;
    }
    // Kinds without a table entry, or numbered below KindMatrix, insert nothing; all others go by
    // their syntax class.
    const NodeKindEntry* entry = NodeKindEntryOf(kind);
    if (!entry || kind < KindMatrix)
        return;
    switch (entry->syntaxClass) {
    case SyntaxClass::Infix: InsertInfix(kind, mode); break;
    case SyntaxClass::Prefix: InsertPrefix(kind, mode); break;
    case SyntaxClass::Enclosing: InsertEnclosing(kind, mode); break;
    case SyntaxClass::Postfix: InsertPostfix(kind, mode); break;
    case SyntaxClass::TwoPlace: InsertTwoPlace(kind, mode); break;
    default: break;
    }
}

void InsertRelation(int32_t kind)
{
    EditorState* state = State();
    if (!state || !state->current)
        return;
    // A selected gap that can't be retyped falls through and is treated like a selected node.
    if (state->mode == SelectionGap && RetypeGapRelation(kind))
        return;
    if (kind == KindEquation && CompletesLessOrGreater(state->current))
        return;
    if (state->mode == InNumber)
        SplitNumberAtCaret();
    if (state->mode == SelectionRun)
        GroupSelectedRange();
    int32_t mode = state->mode;
    if (mode != SelectionNode && mode != SelectionGap && mode != CaretAfter && mode != CaretBefore)
        return;
    if (mode == CaretAfter) {
        FormulaNode* saved = state->current;
        // Only a product that is the whole formula splits, so x·y with the caret after x and =
        // gives x = y.
        if (CaretBetweenFactors() && !state->current->parent->parent) {
            SplitProductAt(kind);
            return;
        }
        // CaretBetweenFactors may have moved current, so the climb starts from the original node.
        state->current = saved;
    }
    FormulaNode* node = state->current;
    // = after x in a + x climbs to, and then relates, the whole a + x.
    while (!StopsRelationClimb(node, kind))
        node = node->parent;
    // At the root, = turns the product f·(x) into the application f(x).
    if (!node->parent && kind == KindEquation)
        MakeApplicationOfProduct(node);
    state->current = node;
    state->mode = SelectionNode;
    AppendOperand(kind);
}

void InsertListSeparator()
{
    EditorState* state = State();
    if (!state || !state->current)
        return;
    if (state->mode == SelectionRun)
        GroupSelectedRange();
    if (state->mode == InNumber)
        SplitNumberAtCaret();
    int32_t mode = state->mode;
    if (mode != SelectionNode && mode != SelectionGap && mode != CaretAfter && mode != CaretBefore)
        return;
    FormulaNode* node = state->current;
    FormulaNode* parent = node->parent;
    // Inside the parentheses of a root product f·(x), the product first becomes f(x), so the comma
    // then gives f(x, □).
    if (parent && parent->kind == KindParentheses && parent->parent && !parent->parent->parent &&
        IndexInParent(parent) == 1 && MakeApplicationOfProduct(parent->parent)) {
        // The parentheses' record now holds their content.
        node = parent;
    }
    // At each level, a column vector can take the comma as a new entry instead.
    while (!StopsListClimb(node)) {
        if (CommaAddsVectorEntry(node))
            return;
        node = node->parent;
    }
    state->current = node;
    state->mode = SelectionNode;
    AppendOperand(KindComma);
}

void InsertMinusSign()
{
    EditorState* state = State();
    if (!state || !state->current)
        return;
    if (state->mode == SelectionRun)
        GroupSelectedRange();
    int32_t mode = state->mode;
    if (mode == CaretAfter && CaretBetweenFactors()) {
        FormulaNode* current = state->current;
        // Between factors, the minus goes on the next factor: a·b with the caret after a becomes
        // a·(−b), with the caret before b.
        FormulaNode* next = current->parent->children[IndexInParent(current) + 1];
        state->current = next;
        WrapCurrentUnary(KindMinus);
        // The wrapper keeps next's record, so its first child is the former factor; if it has no
        // child, the caret goes before next itself.
        SetEditorSelection(next->childCount ? next->children[0] : next, CaretBefore);
        return;
    }
    if (mode == SelectionNode || mode == CaretAfter || mode == CaretBefore)
        WrapCurrentUnary(KindMinus);
}
