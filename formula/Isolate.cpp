#include "formula/Isolate.h"

#include "CoreUtilities/MemoryBudget.h"
#include "formula/ChildSlots.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/RealSigns.h"
#include "formula/Simplifier.h"
#include "formula/SubtreeValue.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeConstness.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {


void SwapSides(FormulaNode* equation)
{
    std::swap(equation->children[0], equation->children[1]);
}

// A copy of the node without its operand k; of two operands, the other one.
FormulaNode* CopyWithout(const FormulaNode* node, uint32_t k)
{
    if (node->childCount == 2)
        return CopyTree(node->children[1 - k]);
    FormulaNode* rest = MakeNode(node->kind, node->childCount - 1);
    if (!rest)
        return MakeNumberNode(0);
    uint32_t at = 0;
    for (uint32_t i = 0; i < node->childCount; ++i) {
        if (i != k)
            SetChild(rest, at++, CopyTree(node->children[i]));
    }
    // Copies that could not be made leave their slots empty.
    if (AbortFlag) {
        FreeTree(rest);
        return nullptr;
    }
    return rest;
}

// y^2, y^(-4), y^(2/3) take the same value at y and -y: undoing them
// gives both roots, unless y takes no negative value (|x|^2, (x^2)^2).
bool HasTwoRoots(const FormulaNode* power)
{
    PowerSign sign = power->childCount == 2 ? SignOfRealPower(power->children[1]) : PowerSign::Unknown;
    return (sign == PowerSign::EvenWhole || sign == PowerSign::EvenRoot) && !IsKnownNonNegative(power->children[0]);
}

// Names for the whole number that counts periods, in the order tried: the
// first that the equation does not use.
constexpr uint32_t kPeriodNames[] = {'n', 'k', 'm', 'j', 'l', 'p', 'q'};

FormulaNode* PeriodCounter(const FormulaNode* equation)
{
    for (uint32_t name : kPeriodNames) {
        if (!ContainsSymbol(equation, name))
            return MakeVariableNode(name);
    }
    return nullptr;
}

// cos, sec, cosh and sech take the same value at u and -u, and cos and sec
// again after every 2 pi: undoing them gives +-acos(O) + 2 pi n with n any
// whole number, so that no root is lost. A cosh of a value that is never
// negative needs no sign.
void UndoEvenFunction(const FormulaNode* p, FormulaNode* o, const FormulaNode* equation)
{
    WrapInUnary(o, p->kind + 6);
    if ((p->kind == KindCosh || p->kind == KindSech) && IsKnownNonNegative(p->children[0]))
        return;
    WrapInUnary(o, KindPlusOrMinus);
    if (p->kind == KindCosh || p->kind == KindSech)
        return;
    if (FormulaNode* n = PeriodCounter(equation))
        AddToNode(o, MakeProduct3(MakeNumberNode(2), MakeVariableNode(CodePi), n));
}

// sin and csc take each value twice in a period, tan and cot once in a
// period of pi: undoing them gives (-1)^n asin(O) + pi n and atan(O) + pi n
// with n any whole number, so that no root is lost.
void UndoPeriodicFunction(const FormulaNode* p, FormulaNode* o, const FormulaNode* equation)
{
    WrapInUnary(o, p->kind + 6);
    FormulaNode* n = PeriodCounter(equation);
    if (!n)
        return;
    if (p->kind == KindSin || p->kind == KindCsc)
        AppendFactor(o, MakePower(MakeNegation(MakeNumberNode(1)), CopyTree(n)));
    AddToNode(o, MakeProduct(MakeVariableNode(CodePi), n));
}

bool IsPeriodicFunctionKind(int32_t kind)
{
    return kind == KindSin || kind == KindTan || kind == KindCot || kind == KindCsc;
}

bool IsEvenFunctionKind(int32_t kind)
{
    return kind == KindCos || kind == KindSec || kind == KindCosh || kind == KindSech;
}

// The other side O undoes the operation of P on its operand k.
void ApplyInverseStep(const FormulaNode* p, uint32_t k, FormulaNode* o, const FormulaNode* equation)
{
    int32_t kind = p->kind;
    if (IsEvenFunctionKind(kind)) {
        UndoEvenFunction(p, o, equation);
        return;
    }
    if (IsPeriodicFunctionKind(kind)) {
        UndoPeriodicFunction(p, o, equation);
        return;
    }
    if ((kind >= KindSin && kind <= KindSec) || (kind >= KindSinh && kind <= KindSech)) {
        WrapInUnary(o, kind + 6);
        return;
    }
    if ((kind >= KindAsin && kind <= KindAsec) || (kind >= KindAsinh && kind <= KindAsech)) {
        WrapInUnary(o, kind - 6);
        return;
    }
    switch (kind) {
    case KindSum:
        AddToNode(o, MakeNegation(CopyWithout(p, k)));
        break;
    case KindProduct:
        DivideInPlace(o, CopyWithout(p, k));
        break;
    case KindMinus:
        NegateInPlace(o);
        break;
    case KindLog:
        if (p->childCount == 1)
            WrapInBinary(o, MakeNumberNode(10), 0, KindPower);
        else if (k == 0)
            WrapInBinary(o, CopyTree(p->children[1]), 0, KindPower);
        else {
            ReciprocalInPlace(o);
            WrapInBinary(o, CopyTree(p->children[0]), 0, KindPower);
        }
        break;
    case KindSqrt:
        if (p->childCount == 1)
            RaiseInPlace(o, MakeNumberNode(2));
        else if (k == 0)
            RaiseInPlace(o, CopyTree(p->children[1]));
        else {
            WrapInBinary(o, CopyTree(p->children[0]), 1, KindLog);
            ReciprocalInPlace(o);
        }
        break;
    case KindFraction:
        if (k == 0)
            AppendFactor(o, CopyTree(p->children[1]));
        else {
            DivideInPlace(o, CopyTree(p->children[0]));
            ReciprocalInPlace(o);
        }
        break;
    case KindPower:
        if (k == 0) {
            RaiseInPlace(o, MakeReciprocal(CopyTree(p->children[1])));
            if (HasTwoRoots(p))
                WrapInUnary(o, KindPlusOrMinus);
        } else if (p->children[0]->kind == KindVariable && p->children[0]->payload.code == CodeE)
            WrapInUnary(o, KindLn);
        else
            WrapInBinary(o, CopyTree(p->children[0]), 1, KindLog);
        break;
    case KindLn:
        WrapInBinary(o, MakeVariableNode(CodeE), 0, KindPower);
        break;
    case KindAbs:
        if (!IsKnownNonNegative(p->children[0]))
            WrapInUnary(o, KindPlusOrMinus);
        break;
    default:  // parentheses
        break;
    }
}

// Where an inverse step holds: the values the undone function can take.
// Each bound is a multiple of pi (pi times the number; NaN: no bound).
struct RangeOfInverse {
    int32_t kind;
    double low;
    double high;
    bool open;  // the bounds themselves are left out
};

constexpr double kNoBound = __builtin_nan("");

const RangeOfInverse kRangesOfInverses[] = {
    {KindSqrt, 0, kNoBound, false},
    {KindPower, 0, kNoBound, false},
    {KindAsin, -0.5, 0.5, false},
    {KindAcsc, -0.5, 0.5, false},
    {KindAcos, 0, 1, false},
    {KindAsec, 0, 1, false},
    {KindAtan, -0.5, 0.5, true},
    {KindAcot, 0, 1, true},
    {KindAcosh, 0, kNoBound, false},
    {KindAbs, 0, kNoBound, false},
    {KindAsech, 0, kNoBound, false},
};

bool IsEvenWholeNumberNode(const FormulaNode* node)
{
    if (node->kind != KindNumber)
        return false;
    double half = node->payload.number->value / 2;
    return half == static_cast<double>(static_cast<int64_t>(half));
}

FormulaNode* PiTimes(double multiple)
{
    if (multiple == 0)
        return MakeNumberNode(0);
    FormulaNode* pi = MakeVariableNode(CodePi);
    if (multiple == 1)
        return pi;
    FormulaNode* half = MakeQuotient(pi, MakeNumberNode(2));
    return multiple < 0 ? MakeNegation(half) : half;
}

// The range of P that limits the solutions when P's operand k is undone:
// an even root's, also written as a power (x^0.5, x^(1/4), x^(2/3) take no
// negative value, yet y^2, y^4, y^(3/2) ... may be taken of one); none for
// odd roots, and none for whole powers, whose inverse O^(1/n) is itself no
// more than the root.
const RangeOfInverse* RangeUndone(const FormulaNode* p, uint32_t k)
{
    if (p->kind == KindSqrt && (k != 0 || (p->childCount == 2 && !IsEvenWholeNumberNode(p->children[1]))))
        return nullptr;
    if (p->kind == KindPower) {
        PowerSign sign = p->childCount == 2 ? SignOfRealPower(p->children[1]) : PowerSign::Unknown;
        if (k != 0 || (sign != PowerSign::EvenRoot && sign != PowerSign::NonNegativeBase))
            return nullptr;
    }
    for (const RangeOfInverse& range : kRangesOfInverses) {
        if (range.kind == p->kind)
            return &range;
    }
    return nullptr;
}

// The condition under which undoing P on the other side O gives a solution
// (y = sqrt(x) gives x = y^2 only for y >= 0, y = atan(x) gives x = tan y
// only for |y| < pi/2); null where every value of O does.
FormulaNode* ConditionOfInverse(const FormulaNode* p, uint32_t k, const FormulaNode* o)
{
    const RangeOfInverse* range = RangeUndone(p, k);
    if (!range)
        return nullptr;
    FormulaNode* value = CopyTree(o);
    if (!value)
        return nullptr;
    SimplifyTree(value);
    if (value->kind == KindNumber) {
        // A number either meets the condition, which then says nothing,
        // or it is kept to show why there is no solution.
        constexpr double kPi = 3.141592653589793;
        double v = value->payload.number->value;
        double low = range->low * kPi;
        double high = range->high != range->high ? INFINITY : range->high * kPi;
        if (range->open ? (v > low && v < high) : (v >= low && v <= high)) {
            FreeTree(value);
            return nullptr;
        }
    }
    if (range->high != range->high)
        return MakeBinaryNode(range->open ? KindGreater : KindGeq, value, MakeNumberNode(range->low));
    return MakeTernaryNode(range->open ? KindLess : KindLeq, PiTimes(range->low), value, PiTimes(range->high));
}

// The solution holds only where every condition does: the other side
// becomes if(solution, conditions), undefined elsewhere.
void AttachConditions(FormulaNode* other, std::vector<FormulaNode*>& conditions)
{
    FormulaNode* all = nullptr;
    for (FormulaNode* condition : conditions) {
        SimplifyTree(condition);
        all = all ? MakeBinaryNode(KindAnd, all, condition) : condition;
    }
    conditions.clear();
    if (all)
        WrapInBinary(other, all, 1, KindIf);
}

void IsolateInEquation(EditorState* state, FormulaNode* equation)
{
    FormulaNode* term = state->current;
    std::vector<std::pair<FormulaNode*, uint32_t>> steps;  // node, operand toward the term
    FormulaNode* node = term;
    for (; node->parent != equation; node = node->parent)
        steps.emplace_back(node->parent, static_cast<uint32_t>(IndexInParent(node)));
    uint32_t side = static_cast<uint32_t>(IndexInParent(node));
    FormulaNode* other = equation->children[1 - side];
    std::vector<FormulaNode*> conditions;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (FormulaNode* condition = ConditionOfInverse(step->first, step->second, other))
            conditions.push_back(condition);
        ApplyInverseStep(step->first, step->second, other, equation);
    }
    SimplifyTree(other);
    CleanUpSigns(other);
    AttachConditions(other, conditions);
    // The term is copied out first: replacing its own ancestor frees it.
    FormulaNode* isolated = equation->children[side];
    ReplaceNode(CopyTree(term), isolated);
    SetEditorSelection(isolated, SelectionNode);
}

// The operand is a constant of the value (0, or 1 where that is asked).
bool IsConstantOf(const FormulaNode* operand, double value, DocState* doc)
{
    if (!IsConstantTree(operand, doc))
        return false;
    ComplexValue v = EvaluateSubtreeComplex(operand, doc);
    return v.re == value && v.im == 0;
}

// P's value does not hang on its operand k (0 x, 0/x, x^0, 1^x, log(1, x),
// root(1, x)), or it has none (x/0, log(x, 1), root(x, 0)): no inverse step
// gives the term back, and the roots (every x, or none) are no formula for
// it.
bool IgnoresOperand(const FormulaNode* p, uint32_t k, DocState* doc)
{
    auto other = [p](uint32_t i) { return p->childCount == 2 ? p->children[i] : nullptr; };
    switch (p->kind) {
    case KindProduct:
        for (uint32_t i = 0; i < p->childCount; ++i) {
            if (i != k && IsConstantOf(p->children[i], 0, doc))
                return true;
        }
        return false;
    case KindFraction:
        return other(1 - k) && IsConstantOf(other(1 - k), 0, doc);
    case KindLog:
        return other(1 - k) && IsConstantOf(other(1 - k), 1, doc);
    case KindPower:
    case KindSqrt:
        // x^0 and root(x, 0); 0^x, 1^x, root(0, x) and root(1, x).
        if (!other(1 - k))
            return false;
        return k == 0 ? IsConstantOf(other(1), 0, doc)
                      : IsConstantOf(other(0), 0, doc) || IsConstantOf(other(0), 1, doc);
    default:
        return false;
    }
}

bool IsOperandOneOfEquation(const FormulaNode* node)
{
    const FormulaNode* parent = node->parent;
    return parent && parent->kind == KindEquation && parent->childCount == 2 && parent->children[1] == node;
}

}  // namespace

bool IsInvertibleKind(int32_t kind)
{
    if (kind >= KindSin && kind <= KindAsech)
        return true;
    switch (kind) {
    case KindProduct:
    case KindSum:
    case KindMinus:
    case KindLog:
    case KindSqrt:
    case KindParentheses:
    case KindFraction:
    case KindPower:
    case KindLn:
    case KindAbs:
        return true;
    default:
        return false;
    }
}

bool IsolateCurrentNode()
{
    EditorState* state = GetCurrentEditorState();
    if (!state || !state->current || !state->current->parent)
        return false;
    FormulaNode* term = state->current;
    if (term->parent->kind == KindEquation) {
        if (!IsOperandOneOfEquation(term) || IsBindingEquation(term->parent))
            return false;
        SwapSides(term->parent);
        return true;
    }
    FormulaNode* equation = term->parent;
    while (equation && equation->kind != KindEquation)
        equation = equation->parent;
    // The index k = 1 of a summation names k; it is not solved.
    if (!equation || equation->childCount != 2 || IsBindingEquation(equation))
        return false;
    FormulaNode* blocking = nullptr;
    for (FormulaNode *node = term->parent, *below = term; node != equation; below = node, node = node->parent) {
        if (!IsInvertibleKind(node->kind) ||
            IgnoresOperand(node, static_cast<uint32_t>(IndexInParent(below)), state->document)) {
            blocking = node;
            break;
        }
    }
    if (blocking)
        SetEditorSelection(blocking, SelectionNode);
    else
        IsolateInEquation(state, equation);
    if (IsOperandOneOfEquation(state->current))
        SwapSides(state->current->parent);
    return true;
}

void IsolateSelection()
{
    if (IsolateCurrentNode())
        InvalidateFormulaLayout();
}

FormulaNode* IsolateNode(FormulaNode* node)
{
    EditorState temporary;
    temporary.current = node;
    CurrentEditorStateScope scope(&temporary);
    IsolateCurrentNode();
    return temporary.current;
}
