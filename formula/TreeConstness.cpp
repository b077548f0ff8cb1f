/*
 * Decides whether formula nodes and whole trees count as constant by asking each node an ordered
 * list of rules that answer true, false or nothing. Flags in a Question switch on the rules for
 * parameters, bound summation indices, booleans and partial operators, and a stop node limits how
 * far binding searches reach up the tree. The tree predicates walk in pre-order and fail at the
 * first node that no rule accepts. IsBoundLocally, NoIndexBinderAbove and UsesComplexNumbers
 * answer related questions about index binders and complex-only constructs.
 */
#include "formula/TreeConstness.h"

#include "formula/Definitions.h"
#include "formula/DocumentQueries.h"
#include "formula/EquationFormPredicates.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "formula/TableContext.h"
#include "formula/TreeWalk.h"

namespace {


// None means the rule has nothing to say and the next rule is asked; True or False ends the
// search.
enum class Answer { None, True, False };

Answer From(bool value)
{
    return value ? Answer::True : Answer::False;
}

struct Question {
    const FormulaNode* node;
    const DocState* doc;
    uint32_t flags;
    // Binders at or above stop are not counted by IsBoundLocally, a loop above it makes LoopIndex
    // answer False, and FunctionName does not judge stop itself.
    const FormulaNode* stop;
};

bool IsIndexEquationOf(const FormulaNode* equation, uint32_t code)
{
    return equation->kind == KindEquation && equation->childCount == 2 && IsVariable(equation->children[0], code);
}

bool IsIndexEquation(const FormulaNode* equation)
{
    return equation->kind == KindEquation && equation->childCount == 2;
}

bool IsSumOrProductKind(int32_t kind)
{
    return kind == KindSigma || kind == KindCapitalPi;
}

bool IsLoopKind(int32_t kind)
{
    return kind == KindSumLoop || kind == KindProductLoop;
}

// Where the index equation of a summation, product or loop stands; -1 for
// other nodes.
int IndexEquationSlot(const FormulaNode* node)
{
    // Summations and products carry the index equation in the middle slot, loops in the first; any
    // other operand count binds nothing.
    if (node->childCount != 3)
        return -1;
    if (IsSumOrProductKind(node->kind))
        return 1;
    if (IsLoopKind(node->kind))
        return 0;
    return -1;
}

bool IsWellFormedSumOrProduct(const FormulaNode* node)
{
    return IsSumOrProductKind(node->kind) && node->childCount == 3 && IsIndexEquation(node->children[1]);
}

bool IsWellFormedLoop(const FormulaNode* node)
{
    return IsLoopKind(node->kind) && node->childCount == 3 && IsIndexEquation(node->children[0]);
}

bool BindsCode(const FormulaNode* node, uint32_t code)
{
    int slot = IndexEquationSlot(node);
    return slot >= 0 && IsIndexEquationOf(node->children[slot], code);
}

bool IsFreeToBind(uint32_t code, const DocState* doc)
{
    // Built-in symbols and the document's slider variable cannot be rebound by an index equation.
    return !IsBuiltInSymbol(code) && code != DocSliderVariable(doc);
}

bool HeadsApplication(const FormulaNode* node)
{
    // True only when the node is the first child of an application, the function being applied.
    return HasParentKind(node, KindApplication) && node->parent->children[0] == node;
}

// 1: constant-preserving kinds.
Answer PreservingKind(const Question& q)
{
    // A derivative at a kink changes with nothing: it has no value anywhere.
    if (q.node->kind == KindNoDerivative)
        return Answer::True;
    // Kinds flagged constant-preserving in the kind table count as constant; kinds missing from
    // the table fall through.
    const NodeKindEntry* entry = NodeKindEntryOf(q.node->kind);
    return entry && entry->constantPreserving ? Answer::True : Answer::None;
}

// 2: a placeholder never has a value; a bound variable is the caller's.
Answer PlaceholderOrBound(const Question& q)
{
    if (q.node->kind == KindPlaceholder)
        return Answer::False;
    return q.node->kind == KindBoundVariable ? Answer::True : Answer::None;
}

// 3: pi, degree, e, and i when no summation takes it as its index.
Answer NamedConstant(const Question& q)
{
    if (q.node->kind != KindVariable)
        return Answer::None;
    uint32_t code = q.node->payload.code;
    // A column named pi or e reads its cells.
    if (IsTableFunctionName(code, q.doc))
        return Answer::None;
    if (code == CodePi || code == CodeDegree || code == 'e')
        return Answer::True;
    // i is constant only when no summation, product or loop anywhere above binds it; the null stop
    // searches up to the root.
    if (code == 'i' && !IsBoundLocally(q.node, nullptr, q.doc))
        return Answer::True;
    return Answer::None;
}

// 4: function names are constant exactly when the document defines them.
Answer FunctionName(const Question& q)
{
    const FormulaNode* node = q.node;
    // A name heading an application, unless it is stop, is decided by whether the document defines
    // that function; an undefined one answers False, so no later rule such as Parameter can accept
    // it.
    if ((node->kind == KindVariable || node->kind == KindSubscript) && node != q.stop && HeadsApplication(node))
        return From(DocHasUserFunction(q.doc, node));
    // A variable inside a subscripted name heading an application takes the answer for the whole
    // subscript.
    if (node->kind == KindVariable && HasParentKind(node, KindSubscript) && HeadsApplication(node->parent))
        return From(DocHasUserFunction(q.doc, node->parent));
    if (node->kind == KindApplication && node->childCount > 0)
        return From(DocHasUserFunction(q.doc, node->children[0]));
    return Answer::None;
}

// 5: the partial-derivative operator at the head of an application.
Answer PartialOperator(const Question& q)
{
    const FormulaNode* node = q.node;
    if (!(q.flags & kAllowPartialOperator) || node->kind != KindOpPartial || node->childCount == 0)
        return Answer::None;
    // Accepted only with its flag, only as the head of an application, and only when its first
    // child is a variable.
    return HeadsApplication(node) && node->children[0]->kind == KindVariable ? Answer::True : Answer::None;
}

// 6: summations and products with their indices.
Answer SummationIndex(const Question& q)
{
    const FormulaNode* node = q.node;
    if (!(q.flags & kAllowBoundIndex))
        return Answer::None;
    if (IsWellFormedSumOrProduct(node))
        return Answer::True;
    // A variable counts when an enclosing summation, product or loop below stop binds its name.
    if (node->kind == KindVariable && IsBoundLocally(node, q.stop, q.doc))
        return Answer::True;
    // The index equation itself, directly under a summation or product.
    if (node->kind == KindEquation && node->parent && IsSumOrProductKind(node->parent->kind))
        return Answer::True;
    return Answer::None;
}

// 7: loops made for compiling, and their indices below stop.
Answer LoopIndex(const Question& q)
{
    const FormulaNode* node = q.node;
    // Loops are accepted without any flag, unlike summations and products.
    if (IsWellFormedLoop(node))
        return Answer::True;
    if (node->kind == KindEquation && node->parent && IsLoopKind(node->parent->kind))
        return Answer::True;
    if (node->kind != KindVariable || !IsFreeToBind(node->payload.code, q.doc))
        return Answer::None;
    bool passedStop = false;
    // The nearest loop binding the name decides: True while it lies below stop, False once the
    // walk has passed stop; stop itself is never checked as a binder.
    for (const FormulaNode* up = node->parent; up; up = up->parent) {
        if (up == q.stop)
            passedStop = true;
        else if (IsLoopKind(up->kind) && BindsCode(up, node->payload.code))
            return From(!passedStop);
    }
    return Answer::None;
}

// 8: free parameters: names that are no graphing variable and no table
// column read row by row, numbered variables, and texts compared in
// equations.
Answer Parameter(const Question& q)
{
    const FormulaNode* node = q.node;
    if (!(q.flags & kAllowParameters))
        return Answer::None;
    if (node->kind == KindVariable) {
        uint32_t code = node->payload.code;
        // An ellipsis symbol is never a parameter.
        if (code == CodeLdots)
            return Answer::False;
        // The x of x₁ is part of a parameter's name, no graph variable.
        if (node->parent && IsNumberedVariable(node->parent) && node->parent->children[0] == node)
            return Answer::True;
        // Any other non-built-in name is a parameter unless it is a table column name read outside
        // an aggregate context.
        if (!IsBuiltInVariable(code) &&
            (!IsTableFunctionName(code, q.doc) || IsInTableAggregateContext(q.doc, node, q.stop)))
            return Answer::True;
        return Answer::None;
    }
    if (IsNumberedVariable(node))
        return Answer::True;
    // Text counts only as an operand of an equation or a not-equal.
    if (node->kind == KindText && (HasParentKind(node, KindEquation) || HasParentKind(node, KindNotEqual)))
        return Answer::True;
    return Answer::None;
}

// 9: truth values when the caller takes them.
Answer Boolean(const Question& q)
{
    // Either boolean flag is enough.
    return (q.flags & (kAllowBooleans | kAllowBooleansToo)) && IsBooleanKind(q.node->kind) ? Answer::True
                                                                                        : Answer::None;
}

// 10: conditions of an if, of an aggregate or of a table function, and
// the operands of And, Or and Not, which take truths as an if does.
Answer Condition(const Question& q)
{
    const FormulaNode* node = q.node;
    if (!IsBooleanKind(node->kind) && node->kind != KindEquation)
        return Answer::None;
    // Every ancestor is checked, not just the parent, so a comparison nested anywhere under an
    // And, an aggregate or a table function counts; for an if, only the chain through its second
    // operand does.
    for (const FormulaNode* child = node; child->parent; child = child->parent) {
        const FormulaNode* up = child->parent;
        if ((up->kind == KindIf && up->childCount > 1 && up->children[1] == child) || IsAggregateKind(up->kind) ||
            IsMinMaxOfTableData(up, q.doc) || IsInterpolateOfTable(up, q.doc) || up->kind == KindAnd ||
            up->kind == KindOr || up->kind == KindNot)
            return Answer::True;
    }
    return Answer::None;
}

// Argument lists of the functions that take several arguments.
bool TakesList(const FormulaNode* function, uint32_t items)
{
    // Min, max, application, And, Or and aggregates take any number of items; the rest need an
    // exact count: mod 2, clamp 3, Interpolate 2 or 3.
    switch (function->kind) {
    case KindMin:
    case KindMax:
    case KindApplication:
    case KindAnd:
    case KindOr:
        return true;
    case KindInterpolate:
        return items == 2 || items == 3;
    case KindClamp:
        return items == 3;
    case KindMod:
        return items == 2;
    default:
        return IsAggregateKind(function->kind);
    }
}

bool HasListArgument(const FormulaNode* node, uint32_t items)
{
    const FormulaNode* argument = ArgumentThroughParentheses(node);
    // The argument must be a comma list of exactly items entries.
    return argument && argument->kind == KindComma && argument->childCount == items;
}

// 11: table elements, argument lists, and mod, clamp and Interpolate with
// their lists.
Answer ArgumentList(const Question& q)
{
    const FormulaNode* node = q.node;
    switch (node->kind) {
    case KindSubscript:
        return node->childCount > 0 && UsesTableColumnPointwise(node->children[0], q.doc) ? Answer::True
                                                                                           : Answer::None;
    case KindComma: {
        const FormulaNode* up = node->parent;
        // The list's owner is found past any parentheses; a comma at the root or under a node that
        // takes no list of this length is not constant.
        while (up && up->kind == KindParentheses)
            up = up->parent;
        return From(up && TakesList(up, node->childCount));
    }
    case KindMod:
        return HasListArgument(node, 2) ? Answer::True : Answer::None;
    case KindClamp:
        return HasListArgument(node, 3) ? Answer::True : Answer::None;
    case KindInterpolate:
        return IsInterpolateOfTable(node, q.doc) ? Answer::True : Answer::None;
    default:
        return Answer::None;
    }
}

// In order; the first rule that answers decides, and a node no rule takes is
// not constant.
constexpr Answer (*kConstantRules[])(const Question&) = {
    PreservingKind, PlaceholderOrBound, NamedConstant, FunctionName, PartialOperator, SummationIndex,
    LoopIndex,      Parameter,          Boolean,       Condition,    ArgumentList,
};

// The first node in pre-order that fails the test; null when none does.
template <typename Test>
const FormulaNode* FirstFailing(const FormulaNode* root, Test test)
{
    // Pre-order visits a node before its children, so a failing parent is reported before anything
    // beneath it.
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        if (!test(walk.Node()))
            return walk.Node();
    }
    return nullptr;
}

template <typename Test>
bool EveryNode(const FormulaNode* root, Test test)
{
    return FirstFailing(root, test) == nullptr;
}

}  // namespace

bool IsBoundLocally(const FormulaNode* variable, const FormulaNode* stop, const DocState* doc)
{
    uint32_t code = variable->payload.code;
    // stop itself never counts as bound, and neither does a name that cannot be an index.
    if (variable == stop || !IsFreeToBind(code, doc))
        return false;
    // The walk ends below stop, so a binder at stop or above it does not count.
    for (const FormulaNode* up = variable->parent; up && up != stop; up = up->parent) {
        if (BindsCode(up, code))
            return true;
    }
    return false;
}

bool IsConstantNode(const FormulaNode* node, const DocState* doc, uint32_t flags, const FormulaNode* stop)
{
    Question question{node, doc, flags, stop};
    for (auto rule : kConstantRules) {
        Answer answer = rule(question);
        if (answer != Answer::None)
            return answer == Answer::True;
    }
    return false;
}

bool IsConstantTree(const FormulaNode* root, const DocState* doc)
{
    // With no flags only the unflagged rules apply, so parameters, summation indices and booleans
    // make the tree non-constant.
    return EveryNode(root, [doc](const FormulaNode* node) { return IsConstantNode(node, doc, 0, nullptr); });
}

bool IsConstantTreeWithParameters(const FormulaNode* root, const DocState* doc)
{
    return EveryNode(root, [=](const FormulaNode* node) {
        // root is passed as stop, so a loop above the tree makes its index answer False and the
        // root is not judged as a function name.
        return IsConstantNode(node, doc, kAllowParameters | kAllowBooleans, root);
    });
}

bool IsConstantTreeAllowingBound(const FormulaNode* root, const FormulaNode* stop, const DocState* doc)
{
    return FirstNodeNotConstantAllowingBound(root, stop, doc) == nullptr;
}

const FormulaNode* FirstNodeNotConstantAllowingBound(const FormulaNode* root, const FormulaNode* stop,
                                                     const DocState* doc)
{
    return FirstFailing(root, [=](const FormulaNode* node) {
        // Intervals pass outright; every other node needs the bound-index rules.
        return node->kind == KindInterval || IsConstantNode(node, doc, kAllowBoundIndex, stop);
    });
}

bool NoIndexBinderAbove(const FormulaNode* node)
{
    for (const FormulaNode* up = node->parent; up; up = up->parent) {
        // Any summation, product or loop kind counts, whatever its shape or index.
        if (IsSumOrProductKind(up->kind) || IsLoopKind(up->kind))
            return false;
    }
    return true;
}

bool IsEvaluableForResult(const FormulaNode* root, const DocState* doc)
{
    return EveryNode(root, [doc](const FormulaNode* node) {
        // Style key names fail before any rule is asked.
        if (node->kind == KindVariable && IsStyleKeyName(node->payload.code))
            return false;
        // The slider variable and intervals pass; otherwise bound indices, parameters and booleans
        // are all allowed.
        return node->kind == KindInterval || IsVariable(node, DocSliderVariable(doc)) ||
               IsConstantNode(node, doc, kAllowBoundIndex | kAllowParameters | kAllowBooleans, nullptr);
    });
}

bool UsesComplexNumbers(const FormulaNode* root, const DocState* doc)
{
    // The test fails at the first of the listed kinds or at an i that nothing binds, so complex is
    // true as soon as one is found.
    bool complex = !EveryNode(root, [doc](const FormulaNode* node) {
        switch (node->kind) {
        case KindOverline:
        case KindArg:
        case KindImag:
        case KindReal:
        case KindRe:
        case KindIm:
            return false;
        case KindVariable:
            return !(node->payload.code == 'i' && !IsBoundLocally(node, nullptr, doc));
        default:
            return true;
        }
    });
    // Otherwise the tree still counts as complex when UsesDefinedParameter reports it for the
    // document.
    return complex || UsesDefinedParameter(root, doc);
}
