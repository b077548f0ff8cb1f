/*
 * Moves the selected term or factor through the formula, in the direction held by
 * TermMoveDirection. It can step a term within an operand list or into a neighbouring sum, root,
 * fraction, power, sigma or integral. It can carry a term across equals signs, changing its sign
 * or dividing by it, factor a term out of a sum, or lift a factor out of a root, fraction,
 * parentheses or power. MoveTermCommand sets the direction and dispatches through
 * MoveSelectedTerm. InsertFactorBeside and InsertFactorInto read the same global to choose which
 * side a factor lands on. Rewrites that hold only for odd roots or non-negative values check exact
 * rational exponents or IsKnownNonNegative first.
 */
#include "formula/TermMoves.h"

#include "CoreUtilities/MemoryBudget.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/ExactExponents.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/RealSigns.h"
#include "formula/Simplifier.h"
#include "formula/SubtreeValue.h"
#include "formula/TreeConstness.h"
#include "formula/TreeEquality.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeSplice.h"
#include "formula/TreeWalk.h"

#include <utility>

// Set by each command before any move. A positive value means toward higher operand indices,
// otherwise lower ones. Index steps such as i + direction assume the value is 1 or -1.
int TermMoveDirection = 1;

namespace {

bool IsOperandListKind(int32_t kind)
{
    // Lists in which a term can step past its neighbour instead of leaving the parent.
    return kind == KindProduct || kind == KindSum || kind == KindEquation || kind == KindComma;
}

// A factor free of the bound variable passes into and out of a summation
// or an integral; into a product operator it would be taken once for each
// index value.
bool IsLinearOperatorKind(int32_t kind)
{
    return kind == KindSigma || kind == KindIntegral;
}

bool CanAbsorbFactor(int32_t kind)
{
    // Exactly the kinds that MoveIntoNeighbour has a case for.
    switch (kind) {
    case KindSigma:
    case KindIntegral:
    case KindSum:
    case KindEquation:
    case KindSqrt:
    case KindPower:
    case KindParentheses:
    case KindFraction:
        return true;
    default:
        return false;
    }
}

// Once memory ran out the moved node may have gone with the refusal; the
// command frame then puts the formula and the selection back.
void Select(FormulaNode* node)
{
    if (node && !AbortFlag)
        SetEditorSelection(node, SelectionNode);
}

// A factor of numbers that is 0 cannot be divided out. (One without a value
// leaves the formula without one either way.)
bool IsZeroConstant(const FormulaNode* factor)
{
    EditorState* state = GetCurrentEditorState();
    DocState* doc = state ? state->document : nullptr;
    // Only a constant tree is evaluated, so a factor with variables is never treated as zero.
    if (!IsConstantTree(factor, doc))
        return false;
    ComplexValue value = EvaluateSubtreeComplex(factor, doc);
    // An undefined (NaN) value compares unequal to 0 and so does not count as zero.
    return value.re == 0 && value.im == 0;
}

// Every factor of the product but the one is known not to be negative.
bool OthersAreNonNegative(const FormulaNode* product, const FormulaNode* factor)
{
    for (uint32_t k = 0; k < product->childCount; ++k) {
        if (product->children[k] != factor && !IsKnownNonNegative(product->children[k]))
            return false;
    }
    return true;
}

// (a b)^(p/q) = a^(p/q) b^(p/q) for real a and b: with an odd q (the real
// odd roots multiply), or where a or b is known not to be negative.
bool PowerSplitsOverProduct(const FormulaNode* exponent, const FormulaNode* product, const FormulaNode* factor)
{
    int64_t p = 0;
    int64_t q = 1;
    // Worked cases: exponent 1/3 gives q = 3, which is odd, so the split holds. Exponent 1/2 needs
    // one side known non-negative. An exponent with no exact rational value also falls to that
    // sign test.
    if (ExactRationalValue(exponent, &p, &q) && q % 2 != 0)
        return true;
    return IsKnownNonNegative(factor) || OthersAreNonNegative(product, factor);
}

// Whether the term depends on the operator's bound variable: the integration
// variable, or the index of a summation or product.
bool DependsOnBoundVariable(const FormulaNode* term, const FormulaNode* boundOperator)
{
    // With no bound operand, the term is taken to depend on it, so nothing is moved.
    if (boundOperator->childCount < 2)
        return true;
    const FormulaNode* bound = boundOperator->children[1];
    // A bound operand written as an equation, as k = 1, names its variable on the left side.
    if (bound->kind == KindEquation && bound->childCount > 0)
        bound = bound->children[0];
    for (PreorderWalk walk(const_cast<FormulaNode*>(term)); walk.Node(); walk.Next()) {
        // Any node of the term that is structurally equal to the bound variable counts as a
        // dependence.
        if (TreesEqual(walk.Node(), bound))
            return true;
    }
    return false;
}

void InsertOperandAt(FormulaNode* node, uint32_t at, FormulaNode* operand)
{
    // Takes ownership of the operand. When the operand is null or the resize fails, the operand is
    // freed and the node stays unchanged.
    if (!operand || !ResizeChildArray(node, node->childCount + 1u)) {
        FreeTree(operand);
        return;
    }
    // Shifts operands up from the new last slot down to at + 1. When at equals the old count, the
    // loop does nothing and the operand is appended.
    for (uint32_t i = node->childCount - 1u; i > at; --i)
        node->children[i] = node->children[i - 1];
    node->children[at] = operand;
    operand->parent = node;
}

// Takes the factor out of its product. A product of two becomes the other
// factor; the neighbour pointer, when given, follows it there. Null, with
// the factor left in place, when memory ran out.
FormulaNode* RemoveFactor(FormulaNode* factor, FormulaNode** neighbour = nullptr)
{
    FormulaNode* product = factor->parent;
    // Read before detaching, because detaching from a two-factor product turns the product node
    // into the remaining factor. The neighbour then lives at the product's address.
    bool collapses = product->childCount == 2;
    FormulaNode* removed = DetachOperand(product, static_cast<uint32_t>(IndexInParent(factor)));
    if (removed && collapses && neighbour)
        *neighbour = product;
    return removed;
}

// A slot whose content leaves is given the number 1, so that the node keeps
// its shape. Null, with the child left in place, when memory ran out.
FormulaNode* TakeOutLeavingOne(FormulaNode* child)
{
    FormulaNode* parent = child->parent;
    uint32_t at = static_cast<uint32_t>(IndexInParent(child));
    FormulaNode* one = MakeNumberNode(1);
    if (!one)
        return nullptr;
    // The 1 takes the vacated slot. For example, taking b out of a/b leaves a/1.
    parent->children[at] = one;
    one->parent = parent;
    child->parent = nullptr;
    return child;
}

// The sum or equation takes the factor into each of its operands: copies,
// simplified, into all but the operand nearest the factor, which takes the
// factor itself. Answers the node that holds the factor.
FormulaNode* MultiplyIntoOperands(FormulaNode* list, FormulaNode* factor)
{
    int32_t count = list->childCount;
    // The operand nearest the factor is operand 0 when moving right and the last when moving left.
    // The others are visited from the far end inward, each getting a simplified copy.
    int32_t nearest = TermMoveDirection > 0 ? 0 : count - 1;
    for (int32_t k = 0; k < count; ++k) {
        int32_t i = TermMoveDirection > 0 ? count - 1 - k : k;
        if (i == nearest)
            continue;
        FormulaNode* operand = list->children[i];
        InsertFactorInto(operand, CopyTree(factor));
        // Once memory runs out, the factor is freed and null is returned, so Select does nothing.
        if (AbortFlag) {
            FreeTree(factor);
            return nullptr;
        }
        SimplifyAndCleanUp(list->children[i]);
    }
    // The original factor, not a copy, goes unsimplified into the nearest operand. For example,
    // moving 2 right into (a + b) gives 2a first in the list and 2b from a copy.
    return InsertFactorInto(list->children[nearest], factor);
}

void SwapOperands(FormulaNode* node, uint32_t a, uint32_t b)
{
    std::swap(node->children[a], node->children[b]);
}

void MoveIntoNeighbour(FormulaNode* term, FormulaNode* neighbour)
{
    switch (neighbour->kind) {
    case KindSigma:
    case KindIntegral:
        // A factor that uses the summation index or integration variable stays outside.
        if (DependsOnBoundVariable(term, neighbour) || !RemoveFactor(term, &neighbour))
            return;
        Select(InsertFactorInto(neighbour->children[0], term));
        return;
    case KindSum:
    case KindEquation:
        if (RemoveFactor(term, &neighbour))
            Select(MultiplyIntoOperands(neighbour, term));
        return;
    case KindSqrt: {
        // c root(b, n) = root(c^n b, n): for an even n only where c is not
        // negative.
        int64_t index = 2;
        int64_t one = 1;
        // A one-child root has index 2. A two-child root needs an exact whole index, as in root(b,
        // 3); anything else moves nothing.
        if (neighbour->childCount == 2 && !(ExactRationalValue(neighbour->children[1], &index, &one) && one == 1))
            return;
        // Worked case: 2·sqrt(b) becomes sqrt(2^2·b), which simplifies to sqrt(4b). -2·sqrt(b) is
        // refused because the index is even. Index 0 is always refused.
        if ((index % 2 == 0 && !IsKnownNonNegative(term)) || index == 0 || !RemoveFactor(term, &neighbour))
            return;
        FormulaNode* power = MakePower(term, MakeNumberNode(static_cast<double>(index)));
        if (!power)
            return;
        SimplifyTree(power);
        Select(InsertFactorInto(neighbour->children[0], power));
        return;
    }
    case KindParentheses: {
        FormulaNode* product = term->parent;
        bool collapses = product->childCount == 2;
        if (!RemoveFactor(term, &neighbour))
            return;
        FormulaNode* content = neighbour->children[0];
        FormulaNode* holder = content->kind == KindSum || content->kind == KindEquation
            ? MultiplyIntoOperands(content, term)
            : InsertFactorInto(content, term);
        // Parentheses that stood in a product of two are no longer needed.
        if (!AbortFlag && collapses && neighbour->kind == KindParentheses) {
            // Record before collapsing whether the factor became the whole content. After the
            // collapse, the parentheses node stands for that content, so holder must point to it.
            bool holderIsContent = holder == neighbour->children[0];
            CollapseToFirstChild(neighbour);
            if (holderIsContent)
                holder = neighbour;
        }
        Select(holder);
        return;
    }
    case KindFraction: {
        if (!RemoveFactor(term, &neighbour))
            return;
        // A factor 1/d moving into a fraction joins the denominator, so (1/d)·(a/b) becomes
        // a/(d·b). Its numerator 1 is freed.
        if (term->kind == KindFraction && term->childCount == 2 && IsNumberWithValue(term->children[0], 1)) {
            FormulaNode* denominator = DetachOperand(term, 1);
            // term has become its numerator, the 1 (or stayed whole when memory ran out).
            FreeTree(term);
            Select(InsertFactorInto(neighbour->children[1], denominator));
        } else {
            Select(InsertFactorInto(neighbour->children[0], term));
        }
        return;
    }
    case KindPower: {
        // Same base as the power: b·b^n becomes b^(n+1). The moved copy of b is freed, and the
        // exponent gains 1 and is simplified.
        if (TreesEqual(term, neighbour->children[0])) {
            if (!RemoveFactor(term, &neighbour))
                return;
            FreeTree(term);
            FormulaNode* exponent = neighbour->children[1];
            AddToNode(exponent, MakeNumberNode(1));
            SimplifyTree(exponent);
            Select(neighbour->children[0]);
            return;
        }
        // c b^n = (c^(1/n) b)^n: for a whole n, odd or with c not negative.
        int64_t n = 0;
        int64_t one = 1;
        // Worked case: 8·b^3 becomes (8^(1/3)·b)^3, which simplifies to (2b)^3. For an even n, as
        // with 8·b^2, the factor must be known non-negative.
        if (!ExactRationalValue(neighbour->children[1], &n, &one) || one != 1 || n == 0 ||
            (n % 2 == 0 && !IsKnownNonNegative(term)))
            return;
        if (!RemoveFactor(term, &neighbour))
            return;
        FormulaNode* root = MakePower(term, MakeReciprocal(CopyTree(neighbour->children[1])));
        if (!root)
            return;
        SimplifyTree(root);
        Select(InsertFactorInto(neighbour->children[0], root));
        return;
    }
    default:
        return;
    }
}

void MoveWithinOperator(int type, FormulaNode* term)
{
    FormulaNode* list = term->parent;
    uint32_t i = static_cast<uint32_t>(IndexInParent(term));
    int direction = TermMoveDirection;
    // Type 1 carries the term to the end of its list in the move direction. Other types take one
    // step. Type 2 in a product may instead enter a neighbour that can absorb it. The caller
    // ensures the term is not already at that end, so the neighbour index is valid.
    if (type == 1) {
        if (direction < 0) {
            for (uint32_t k = i; k > 0; --k)
                SwapOperands(list, k, k - 1);
        } else {
            for (uint32_t k = i; k + 1 < list->childCount; ++k)
                SwapOperands(list, k, k + 1);
        }
        Select(term);
        return;
    }
    FormulaNode* neighbour = list->children[i + direction];
    if (type == 2 && list->kind == KindProduct && CanAbsorbFactor(neighbour->kind)) {
        MoveIntoNeighbour(term, neighbour);
        return;
    }
    SwapOperands(list, i, i + direction);
    Select(term);
}

// The term changes sign on every other side of its equation.
void MoveTermAcrossEquals(FormulaNode* term)
{
    FormulaNode* sum = term->parent;
    FormulaNode* equation = sum->parent;
    // A binding equation takes no moved terms.
    if (IsBindingEquation(equation))
        return;
    int direction = TermMoveDirection;
    uint32_t j = static_cast<uint32_t>(IndexInParent(sum));
    uint32_t target = j + direction;
    // Detaching from a two-term sum turns the sum node into the remaining term. If that term is in
    // parentheses, they are dropped next.
    if (!DetachOperand(sum, static_cast<uint32_t>(IndexInParent(term))))
        return;
    if (sum->kind == KindParentheses)
        CollapseToFirstChild(sum);
    auto receive = [direction](FormulaNode* side, FormulaNode* negated) {
        if (direction < 0)
            AppendOperand(side, negated, KindSum);
        else
            PrependOperand(side, negated, KindSum);
    };
    // Each side other than the source and target gets a negated copy, which is then simplified.
    // The target gets the term itself.
    for (uint32_t k = 0; k < equation->childCount; ++k) {
        if (k == j || k == target)
            continue;
        receive(equation->children[k], MakeNegation(CopyTree(term)));
        SimplifyTree(equation->children[k]);
    }
    bool wasNegated = term->kind == KindMinus;
    FormulaNode* negated = MakeNegation(term);
    receive(equation->children[target], negated);
    if (AbortFlag)
        return;
    // A term already negated, as -a, would arrive as -(-a). Two collapses leave a in the negated
    // node, which is then selected.
    if (wasNegated) {
        CollapseToFirstChild(negated);
        CollapseToFirstChild(negated);
    }
    Select(negated);
}

// The factor divides every other side of its equation.
void MoveFactorAcrossEquals(FormulaNode* factor)
{
    // Dividing both sides by a constant 0 is refused.
    if (IsZeroConstant(factor))
        return;
    FormulaNode* product = factor->parent;
    FormulaNode* equation = product->parent;
    if (IsBindingEquation(equation))
        return;
    int direction = TermMoveDirection;
    uint32_t j = static_cast<uint32_t>(IndexInParent(product));
    uint32_t target = j + direction;
    if (!RemoveFactor(factor))
        return;
    if (product->kind == KindParentheses)
        CollapseToFirstChild(product);
    FormulaNode* reciprocal = MakeReciprocal(factor);
    if (!reciprocal)
        return;
    NormalizeNode(reciprocal);
    // The direction is flipped so that InsertFactorBeside puts 1/c at the front of each side,
    // nearest the equals sign. No return lies between here and the restore.
    TermMoveDirection = -direction;
    for (uint32_t k = 0; k < equation->childCount; ++k) {
        if (k == j || k == target)
            continue;
        InsertFactorBeside(equation->children[k], CopyTree(reciprocal));
        SimplifyTree(equation->children[k]);
    }
    Select(InsertFactorBeside(equation->children[target], reciprocal));
    TermMoveDirection = direction;
}

void FactorOutOfSum(FormulaNode* term, FormulaNode* sum)
{
    if (IsZeroConstant(term))
        return;
    // Every term of the sum, the selected one included, is divided by a copy of the factor,
    // simplified and sign-cleaned. The factor then stands beside the sum, after it when moving
    // right. For example, selecting 2 in 2a + 4b leaves (a + 2b) with 2 beside it.
    FormulaNode* factor = CopyTree(term);
    for (uint32_t i = 0; i < sum->childCount; ++i) {
        FormulaNode* t = sum->children[i];
        DivideInPlace(t, CopyTree(factor));
        SimplifyTree(t);
        CleanUpSigns(t);
    }
    Select(InsertFactorBeside(sum, factor));
}

// The factor leaves its product for the place beside the product's parent.
void MoveFactorOut(FormulaNode* term, FormulaNode* product)
{
    FormulaNode* parent = product->parent;
    // A factor leaves a summation or integral only from its body, operand 0, and only when it does
    // not use the bound variable.
    bool bound = IsLinearOperatorKind(parent->kind) && parent->children[0] == product;
    if (bound) {
        if (DependsOnBoundVariable(term, parent) || !RemoveFactor(term))
            return;
        Select(InsertFactorBeside(parent, term));
        return;
    }
    switch (parent->kind) {
    case KindSqrt:
        // sqrt(a b) = sqrt(a) sqrt(b) where a or b is not negative.
        if (parent->childCount != 1 || !(IsKnownNonNegative(term) || OthersAreNonNegative(product, term)) ||
            !RemoveFactor(term))
            return;
        Select(InsertFactorBeside(parent, MakeSqrt(term)));
        return;
    case KindFraction: {
        bool denominator = parent->children[1] == product;
        if (!RemoveFactor(term))
            return;
        // Leaving a denominator, the factor goes out as its reciprocal: a/(b·c) with c taken gives
        // a/b beside 1/c.
        Select(InsertFactorBeside(parent, denominator ? MakeReciprocal(term) : term));
        return;
    }
    case KindParentheses: {
        FormulaNode* power = parent->parent;
        // From (a·b)^n the factor leaves as its own power a^n beside the power. The exponent is
        // copied and simplified, and the product's parentheses are removed.
        if (power && power->kind == KindPower && power->children[0] == parent) {
            if (!PowerSplitsOverProduct(power->children[1], product, term) || !RemoveFactor(term))
                return;
            CollapseToFirstChild(parent);
            FormulaNode* exponent = CopyTree(power->children[1]);
            if (exponent)
                SimplifyTree(exponent);
            Select(InsertFactorBeside(power, MakePower(term, exponent)));
            return;
        }
        if (RemoveFactor(term))
            Select(InsertFactorBeside(parent, term));
        return;
    }
    case KindMinus:
        if (RemoveFactor(term))
            Select(InsertFactorBeside(parent, term));
        return;
    default:
        return;
    }
}

bool IsAtEnd(const FormulaNode* node, int direction)
{
    // The sign of the direction picks which end is checked: the last operand for a positive
    // direction, the first otherwise.
    int32_t i = IndexInParent(node);
    return direction > 0 ? i == node->parent->childCount - 1 : i == 0;
}

FormulaNode* CurrentNode()
{
    EditorState* state = GetCurrentEditorState();
    return state ? state->current : nullptr;
}

}  // namespace

FormulaNode* InsertFactorBeside(FormulaNode* node, FormulaNode* factor)
{
    if (!factor)
        return nullptr;
    FormulaNode* parent = node->parent;
    // A node in parentheses that are a factor of a product is set free: the parentheses dissolve,
    // and the factor joins the outer product next to them. The index is taken before the collapse.
    if (parent && parent->kind == KindParentheses && parent->parent && parent->parent->kind == KindProduct) {
        FormulaNode* product = parent->parent;
        uint32_t at = static_cast<uint32_t>(IndexInParent(parent));
        CollapseToFirstChild(parent);
        InsertOperandAt(product, TermMoveDirection > 0 ? at + 1 : at, factor);
        return factor;
    }
    // A factor of a product gains a sibling, placed after it when moving right and before it
    // otherwise.
    if (parent && parent->kind == KindProduct) {
        uint32_t at = static_cast<uint32_t>(IndexInParent(node));
        InsertOperandAt(parent, TermMoveDirection > 0 ? at + 1 : at, factor);
        return factor;
    }
    if (TermMoveDirection > 0)
        AppendFactor(node, factor);
    else
        PrependFactor(node, factor);
    return factor;
}

FormulaNode* InsertFactorInto(FormulaNode* node, FormulaNode* factor)
{
    if (!factor)
        return nullptr;
    // Entering means going past parentheses and a unary minus. The factor then lands on the side
    // facing where it came from, which is the reverse of InsertFactorBeside's choice.
    if (node->kind == KindParentheses)
        CollapseToFirstChild(node);
    if (node->kind == KindMinus && node->childCount == 1)
        node = node->children[0];
    FormulaNode* parent = node->parent;
    if (parent && parent->kind == KindProduct) {
        uint32_t at = static_cast<uint32_t>(IndexInParent(node));
        InsertOperandAt(parent, TermMoveDirection > 0 ? at : at + 1, factor);
        return factor;
    }
    // A lone 1 is replaced by the factor, so no 1·c appears. The returned node is where the factor
    // now stands.
    if (IsNumberWithValue(node, 1)) {
        TransplantNode(factor, node);
        return node;
    }
    if (TermMoveDirection > 0)
        PrependFactor(node, factor);
    else
        AppendFactor(node, factor);
    return factor;
}

void MoveSelectedTerm(int type)
{
    FormulaNode* term = CurrentNode();
    if (!term || !term->parent)
        return;
    FormulaNode* parent = term->parent;
    int direction = TermMoveDirection;
    int32_t i = IndexInParent(term);
    // A term not yet at the end of its list steps within it, except in a binding equation. A term
    // at the end falls through to leave its parent.
    if (IsOperandListKind(parent->kind) && !IsAtEnd(term, direction)) {
        if (!IsBindingEquation(parent))
            MoveWithinOperator(type, term);
        return;
    }
    switch (parent->kind) {
    case KindMinus:
    case KindParentheses:
        // The selection climbs instead of moving: to the parent in node-selection mode, otherwise
        // it stays on the term.
        Select(GetCurrentEditorState()->mode == SelectionNode ? parent : term);
        return;
    case KindSigma:
    case KindIntegral:
        // Only the body, operand 0, can give up a factor, which leaves 1 behind.
        if (i != 0 || DependsOnBoundVariable(term, parent) || !TakeOutLeavingOne(term))
            return;
        Select(InsertFactorBeside(parent, term));
        return;
    case KindFraction:
        if (!TakeOutLeavingOne(term))
            return;
        if (i == 0) {
            Select(InsertFactorBeside(parent, term));
        } else {
            // Taken from a denominator, a/1 collapses to a, and 1/b then stands beside it.
            CollapseToFirstChild(parent);
            Select(InsertFactorBeside(parent, MakeReciprocal(term)));
        }
        return;
    case KindPower: {
        // x^n = x x^(n-1) holds at x = 0 and for negative x only for a
        // number n of at least 1.
        int64_t p = 0;
        int64_t q = 1;
        // The base leaves as a copy while the exponent drops by 1. For example, x^3 becomes x·x^2.
        // An exponent below 1, as 1/2, or with no exact value, is refused.
        if (i != 0 || !ExactRationalValue(parent->children[1], &p, &q) || p < q)
            return;
        FormulaNode* exponent = parent->children[1];
        AddToNode(exponent, MakeNumberNode(-1));
        SimplifyTree(exponent);
        CleanUpSigns(exponent);
        Select(InsertFactorBeside(parent, CopyTree(term)));
        return;
    }
    case KindSum: {
        FormulaNode* equation = parent->parent;
        // A term at the end of a sum that is an equation side crosses the equals sign when a side
        // lies beyond in the move direction. Otherwise it is factored out of the sum.
        if (equation && equation->kind == KindEquation && !IsAtEnd(parent, direction))
            MoveTermAcrossEquals(term);
        else
            FactorOutOfSum(term, parent);
        return;
    }
    case KindProduct: {
        FormulaNode* outer = parent->parent;
        if (!outer)
            return;
        if (outer->kind == KindEquation) {
            if (!IsAtEnd(parent, direction))
                MoveFactorAcrossEquals(term);
            return;
        }
        if (outer->kind == KindSum) {
            FactorOutOfSum(term, outer);
            return;
        }
        // In -(c·d) inside a sum, the factor is taken out of the sum above the minus.
        if (outer->kind == KindMinus && outer->parent && outer->parent->kind == KindSum) {
            FactorOutOfSum(term, outer->parent);
            return;
        }
        MoveFactorOut(term, parent);
        return;
    }
    default:
        return;
    }
}

void MoveTermCommand(int type, int direction)
{
    // The direction must be set before dispatch, since every helper reads the global. A selection
    // left on parentheses has them removed.
    TermMoveDirection = direction;
    MoveSelectedTerm(type);
    if (AbortFlag)
        return;
    FormulaNode* current = CurrentNode();
    if (current && current->kind == KindParentheses)
        CollapseToFirstChild(current);
    InvalidateFormulaLayout();
}

void MoveFactorDown()
{
    FormulaNode* term = CurrentNode();
    if (!term || !term->parent)
        return;
    TermMoveDirection = -1;
    FormulaNode* parent = term->parent;
    FormulaNode* moved = nullptr;
    // A numerator factor moves into the denominator as term^-1, simplified and placed before the
    // denominator. A bare numerator leaves 1 behind.
    if (parent->kind == KindFraction && parent->children[0] == term) {
        if (!TakeOutLeavingOne(term))
            return;
        moved = MakePower(term, MakeNumberNode(-1));
        if (!moved)
            return;
        SimplifyAndCleanUp(moved);
        InsertFactorBeside(parent->children[1], moved);
    } else if (parent->kind == KindProduct && parent->parent && parent->parent->kind == KindFraction &&
        parent->parent->children[0] == parent) {
        FormulaNode* fraction = parent->parent;
        if (!RemoveFactor(term))
            return;
        moved = MakePower(term, MakeNumberNode(-1));
        if (!moved)
            return;
        SimplifyAndCleanUp(moved);
        InsertFactorBeside(fraction->children[1], moved);
    }
    // When neither case applies, moved is null and nothing is selected, but the layout is still
    // invalidated.
    Select(moved);
    InvalidateFormulaLayout();
}

void MoveFactorUp()
{
    FormulaNode* term = CurrentNode();
    if (!term || !term->parent)
        return;
    TermMoveDirection = 1;
    FormulaNode* parent = term->parent;
    FormulaNode* moved = nullptr;
    if (parent->kind == KindFraction && parent->children[1] == term) {
        if (!TakeOutLeavingOne(term))
            return;
        // The 1 left in the denominator is collapsed away, so the fraction node becomes its
        // numerator. term^-1 then stands beside it.
        CollapseToFirstChild(parent);
        moved = MakePower(term, MakeNumberNode(-1));
        if (!moved)
            return;
        SimplifyTree(moved);
        InsertFactorBeside(parent, moved);
    } else if (parent->kind == KindProduct && parent->parent && parent->parent->kind == KindFraction &&
        parent->parent->children[1] == parent) {
        FormulaNode* fraction = parent->parent;
        if (!RemoveFactor(term))
            return;
        moved = MakePower(term, MakeNumberNode(-1));
        if (!moved)
            return;
        SimplifyTree(moved);
        InsertFactorBeside(fraction->children[0], moved);
    }
    Select(moved);
    InvalidateFormulaLayout();
}

void SwapWithNeighbour(int direction)
{
    FormulaNode* term = CurrentNode();
    // Swaps only when a neighbour exists in that direction. No Select is made, so the selection
    // stays on the same node.
    if (term && term->parent && !IsAtEnd(term, direction)) {
        uint32_t i = static_cast<uint32_t>(IndexInParent(term));
        SwapOperands(term->parent, i, i + direction);
    }
    InvalidateFormulaLayout();
}

bool CanMoveSelectedTerm()
{
    FormulaNode* term = CurrentNode();
    if (!term || !term->parent)
        return false;
    const FormulaNode* parent = term->parent;
    // These are the parent kinds with a case in MoveSelectedTerm. A power, sigma or integral gives
    // up only its operand 0, the base or body.
    switch (parent->kind) {
    case KindProduct:
    case KindSum:
    case KindEquation:
    case KindComma:
    case KindMinus:
    case KindParentheses:
    case KindFraction:
        return true;
    case KindPower:
    case KindSigma:
    case KindIntegral:
        return parent->children[0] == term;
    default:
        return false;
    }
}
