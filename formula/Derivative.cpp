#include "formula/Derivative.h"

#include "CoreUtilities/CoopThread.h"
#include "CoreUtilities/SpareArray.h"
#include "CoreUtilities/MemoryBudget.h"
#include "formula/Binders.h"
#include "formula/ChainRule.h"
#include "formula/CopyTree.h"
#include "formula/Definitions.h"
#include "formula/DerivativeMemo.h"
#include "formula/FoldedNumber.h"
#include "formula/FormulaNode.h"
#include "formula/FunctionProofs.h"
#include "formula/FunctionDefinitions.h"
#include "formula/NameRegistry.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/Simplifier.h"
#include "formula/Substitution.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeEquality.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeSplice.h"
#include "formula/TreeWalk.h"

#include <algorithm>
#include <initializer_list>
#include <string>

thread_local unsigned char KeepUnknownDerivatives = 0;

namespace {

// log x = ln x / ln 10
constexpr double kLogOfE = 0.4342944819032518;

// 1/ln 10 as its double, marked rounded: its decimal is not the number.
FormulaNode* LogOfE()
{
    FormulaNode* number = MakeNumberNode(kLogOfE);
    if (number)
        number->payload.number->roundingSteps = 1;
    return number;
}

// What one differentiation is by.
struct DerivativeBy {
    int32_t kind;
    const FormulaNode* variable;
    bool partial;
    // A partial derivative by a plain variable without the keep flag: what
    // does not hold the variable's code counts as constant.
    bool simple;
    uint32_t code;  // the variable's code, 0 when it is not a variable
    const FormulaNode* root;  // the subtree differentiated
    const DocState* doc;  // holds its parameters and slider fixed; may be null
    // A subtree's derivative depends on nothing but the subtree: simple,
    // without a document, no binder in the whole tree. The memo may then
    // give it.
    bool memo;
};

void DifferentiateBy(FormulaNode* node, const DerivativeBy& by);

FormulaNode* C(const FormulaNode* node)
{
    return CopyTree(node);
}

// The node of the built tree down the path of child positions; null when a
// failed build has no such node.
FormulaNode* At(FormulaNode* built, std::initializer_list<uint32_t> path)
{
    for (uint32_t i : path) {
        if (!built || i >= built->childCount)
            return nullptr;
        built = built->children[i];
    }
    return built;
}

// Normalises the node's content children before parents, passing over the
// targets, which their own differentiation left normal: the rule's own nodes
// (M^(n-1), ln M L', ...) and the copies are not normal as built.
void NormalizeAroundTargets(FormulaNode* node, std::initializer_list<FormulaNode*> targets)
{
    // Reversed pre-order puts every node after all of its descendants, and a
    // node's normalisation touches nothing but its own subtree.
    SpareArray<FormulaNode*> order;
    for (PreorderWalk walk(node); walk.Node();) {
        FormulaNode* visited = walk.Node();
        if (std::find(targets.begin(), targets.end(), visited) != targets.end()) {
            walk.SkipSubtree();
            continue;
        }
        if (order.Push(visited)) {
            SimplifyTree(node);
            return;
        }
        walk.Next();
    }
    for (int32_t k = order.count - 1; k >= 0; --k)
        NormalizeNode(order[k]);
}

// The node takes the built tree's content; then each target, a node inside
// the built tree, is differentiated, and the rest of the content normalised.
void BecomeAndDifferentiate(FormulaNode* node, FormulaNode* built, std::initializer_list<FormulaNode*> targets,
    const DerivativeBy& by)
{
    ReplaceNode(built, node);
    for (FormulaNode* target : targets) {
        if (target)
            DifferentiateBy(target, by);
    }
    NormalizeAroundTargets(node, targets);
}

// The node stays as an internal derivative node over its content.
void KeepAsDerivative(FormulaNode* node, const DerivativeBy& by)
{
    WrapInBinary(node, CopyTree(by.variable), 1, by.kind);
}

bool HoldsVariable(const FormulaNode* subtree, const DerivativeBy& by)
{
    return ContainsSymbol(subtree, by.code);
}

// The index of a summation, product or integral is no function of anything:
// it differentiates to 0 where it is bound inside the subtree differentiated
// (a derivative by the same name means the name outside), and also under a
// binder above it unless the derivative is by that very index.
bool IsBoundIndex(const FormulaNode* variable, const DerivativeBy& by)
{
    if (ReboundBinder(variable, variable, by.root))
        return true;
    return variable->payload.code != by.code && ReboundBinder(variable, variable, nullptr);
}

// Some name in the subtree is an index bound around it.
bool HoldsBoundIndex(const FormulaNode* subtree, const DerivativeBy& by)
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(subtree)); walk.Node(); walk.Next()) {
        if (walk.Node()->kind == KindVariable && IsBoundIndex(walk.Node(), by))
            return true;
    }
    return false;
}

// The exponent may be 0 for some value of an index bound around it: it
// holds such an index, and unless it is the index alone over a range of
// number bounds that leaves 0 out.
bool MayBeZeroByIndex(const FormulaNode* exponent, const DerivativeBy& by)
{
    if (exponent->kind == KindVariable && IsBoundIndex(exponent, by)) {
        const FormulaNode* binder = ReboundBinder(exponent, exponent, nullptr);
        if (binder && (binder->kind == KindSigma || binder->kind == KindCapitalPi) && binder->childCount == 3) {
            const FormulaNode* from = binder->children[1]->children[1];
            const FormulaNode* to = binder->children[2];
            if (IsNumberNode(from) && IsNumberNode(to))
                return NumberValue(from) <= 0 && NumberValue(to) >= 0;
        }
        return true;
    }
    return HoldsBoundIndex(exponent, by);
}

// The node is the variable differentiated by.
bool IsTheVariable(const FormulaNode* node, const DerivativeBy& by)
{
    return by.code && IsVariable(node, by.code) && !IsBoundIndex(node, by);
}

// A name the document holds at one value, a parameter or the slider's: it
// does not change with the variable, whatever the kind of derivative. The
// variable itself is never held, even where a line gives it a value.
bool IsHeldName(const FormulaNode* node, const DerivativeBy& by)
{
    return node->kind == KindVariable && (IsSubscriptBase(node) || node->payload.code != by.code) &&
        IsHeldByDocument(node, by.doc);
}

void DifferentiateVariable(FormulaNode* node, const DerivativeBy& by)
{
    uint32_t code = node->payload.code;
    if (IsBoundIndex(node, by))
        BecomeNumber(node, 0);
    else if (by.simple && code != by.code)
        BecomeNumber(node, 0);
    else if (IsConstantSymbol(code) || IsHeldName(node, by))
        BecomeNumber(node, 0);
    else if (by.code && code == by.code)
        BecomeNumber(node, 1);
    else
        KeepAsDerivative(node, by);
}

// (x, y) and (x, y, z) by their letters, their primed codes 10-12, or primed
// letters: a point moving in time t, kept whole by a total derivative.
bool IsPhaseVector(const FormulaNode* matrix)
{
    uint32_t count = matrix->childCount;
    if (count != 2 && count != 3)
        return false;
    bool letters = true;
    bool codes = true;
    bool primes = true;
    for (uint32_t k = 0; k < count; ++k) {
        const FormulaNode* cell = matrix->children[k];
        letters = letters && IsVariable(cell, 'x' + k);
        codes = codes && IsVariable(cell, 10 + k);
        primes = primes && cell->kind == KindPrime && cell->childCount == 1 && IsVariable(cell->children[0], 'x' + k);
    }
    return letters || codes || primes;
}

// Nothing in the subtree can change with the variable: its names are
// constants, bound indexes (k! in a sum over k) and names the document
// holds only.
bool IsConstantFor(const FormulaNode* subtree, const DerivativeBy& by)
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(subtree)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        if (node->kind == KindVariable && !IsConstantSymbol(node->payload.code) && !IsBoundIndex(node, by) &&
            !IsHeldName(node, by))
            return false;
        if (node->kind == KindBoundVariable || node->kind == KindApplication || TreesEqual(node, by.variable))
            return false;
    }
    return true;
}

// The expression with a copy of value put in for the binder's variable.
// The operands of a function written with one argument list (max(a, b)):
// the list that holds them.
FormulaNode* OperandHolder(FormulaNode* node)
{
    FormulaNode* list = node->childCount == 1 ? node->children[0] : node;
    while (list != node && list->kind == KindParentheses && list->childCount == 1)
        list = list->children[0];
    return list != node && list->kind == KindComma ? list : node;
}

FormulaNode* Relation(int32_t kind, FormulaNode* left, FormulaNode* right)
{
    return MakeBinaryNode(kind, left, right);
}

// Where the function has a kink or a jump: the piece its rule ends on when
// no other holds. It has no value; at a kink of a continuous function it
// says so, for a factor that is 0 there makes a product's derivative 0.
FormulaNode* KinkPiece(const FormulaNode* function)
{
    FormulaNode* piece = MakeNode(KindNoDerivative, 0);
    if (piece)
        piece->payload.code = SmoothnessOf(function->kind) == Smoothness::Kinks ? 1 : 0;
    return piece;
}

// A branch of the pieces in order, the last one holding where none before it
// does.
FormulaNode* Pieces(std::initializer_list<FormulaNode*> pieces)
{
    const auto count = static_cast<uint32_t>(pieces.size());
    auto at = [&](uint32_t i) { return pieces.begin()[i]; };
    FormulaNode* branch = MakeBinaryNode(KindBranch, at(count - 2), at(count - 1));
    for (uint32_t i = count - 2; i-- > 0;) {
        if (branch && at(i))
            PrependBranchPiece(at(i), branch);
        else
            FreeTree(at(i));
    }
    return branch;
}

// The integral of the integrand by the variable from lower to upper, taking
// them; null (freeing them) where one is missing or memory is refused.
FormulaNode* MakeIntegral(FormulaNode* integrand, FormulaNode* variable, FormulaNode* lower, FormulaNode* upper)
{
    FormulaNode* integral = MakeNode(KindIntegral, 4);
    FormulaNode* parts[] = {integrand, variable, lower, upper};
    bool whole = integral != nullptr;
    for (uint32_t k = 0; k < 4; ++k) {
        whole = whole && parts[k];
        if (integral) {
            integral->children[k] = parts[k];
            if (parts[k])
                parts[k]->parent = integral;
        } else {
            FreeTree(parts[k]);
        }
    }
    if (integral && !whole) {
        FreeTree(integral);
        return nullptr;
    }
    return integral;
}

FormulaNode* AtBound(const FormulaNode* expression, const FormulaNode* variable, const FormulaNode* value)
{
    FormulaNode* term = MakeSubstitution(C(expression), C(variable), C(value));
    if (term)
        PerformSubstitution(term);
    return term;
}

// A comparison whose truth changes where its two sides meet: a piece's
// condition, a truth inside And, Or or Not, a truth as a value.
bool IsRelation(const FormulaNode* node)
{
    switch (node->kind) {
    case KindLess:
    case KindLeq:
    case KindGreater:
    case KindGeq:
    case KindEquation:
    case KindNotEqual:
        return node->childCount == 2 && !IsOperandOf(node, KindSigma, 1) && !IsOperandOf(node, KindCapitalPi, 1) &&
               !IsOperandOf(node, KindSubstitution, 1);
    default:
        return false;
    }
}

// The conditions that the bound is off every jump of the integrand in its
// variable t (of floor, ceil, sgn or mod, or at a seam of its pieces); null
// when it has none.
FormulaNode* OffJumpsAt(const FormulaNode* f, const FormulaNode* t, const FormulaNode* bound)
{
    FormulaNode* all = nullptr;
    for (PreorderWalk walk(const_cast<FormulaNode*>(f)); walk.Node(); walk.Next()) {
        FormulaNode* node = walk.Node();
        FormulaNode* holder = OperandHolder(node);
        const FormulaNode* a = holder->childCount > 0 ? holder->children[0] : nullptr;
        FormulaNode* off = nullptr;
        if (SmoothnessOf(node->kind) == Smoothness::Jumps && a && !IsIndependentOf(node, t)) {
            FormulaNode* at = AtBound(a, t, bound);
            switch (node->kind) {
            case KindSgn: off = Relation(KindNotEqual, at, MakeNumberNode(0)); break;
            case KindMod:
                if (holder->childCount != 2) {
                    FreeTree(at);
                    break;
                }
                at = MakeQuotient(at, AtBound(holder->children[1], t, bound));
                off = Relation(KindNotEqual, at, MakeUnaryNode(KindFloor, C(at)));
                break;
            case KindFloor:
            case KindCeil: off = Relation(KindNotEqual, at, MakeUnaryNode(node->kind, C(at))); break;
            default: FreeTree(at); break;
            }
        } else if (IsRelation(node) && !IsIndependentOf(node, t)) {
            off = Relation(KindNotEqual, AtBound(node->children[0], t, bound), AtBound(node->children[1], t, bound));
        }
        if (off && all)
            AppendOperand(all, off, KindConditionList);
        else if (off)
            all = off;
    }
    return all;
}

// f(b), where b moves with the variable: at a jump of f there the integral
// has a kink, and no derivative.
FormulaNode* AtMovingBound(const FormulaNode* f, const FormulaNode* t, const FormulaNode* bound,
                           const DerivativeBy& by)
{
    FormulaNode* value = AtBound(f, t, bound);
    FormulaNode* off = IsConstantFor(bound, by) ? nullptr : OffJumpsAt(f, t, bound);
    if (!off)
        return value;
    FormulaNode* kink = MakeNode(KindNoDerivative, 0);
    if (kink)
        kink->payload.code = 1;
    return Pieces({MakeIfNode(off, value), kink});
}

// Leibniz: f(b) b' - f(a) a' + the integral of f' over the same bounds; the
// last term only when the integrand itself changes with the variable.
void DifferentiateIntegral(FormulaNode* node, const DerivativeBy& by)
{
    const FormulaNode* f = node->children[0];
    const FormulaNode* t = node->children[1];
    FormulaNode* upper = C(node->children[3]);
    FormulaNode* lower = C(node->children[2]);
    FormulaNode* built = MakeSum(MakeProduct(AtMovingBound(f, t, node->children[3], by), upper),
        MakeNegation(MakeProduct(AtMovingBound(f, t, node->children[2], by), lower)));
    FormulaNode* integrand = nullptr;
    bool byBound = t->kind == KindVariable && by.code && t->payload.code == by.code;
    if (built && !byBound && !IsIndependentOf(f, by.variable)) {
        FormulaNode* integral = MakeIntegral(C(f), C(t), C(node->children[2]), C(node->children[3]));
        if (integral) {
            integrand = integral->children[0];
            built = MakeSum(built, integral);
        }
    }
    if (!built || AbortFlag) {
        FreeTree(built);
        return;
    }
    BecomeAndDifferentiate(node, built, {upper, lower, integrand}, by);
}

// A letter for a second index over the same range that the product does
// not use; 0 when every candidate is taken.
uint32_t FreeIndexLetter(const FormulaNode* product, const DerivativeBy& by)
{
    for (char letter : {'j', 'm', 'l', 'p', 'q', 'r', 's', 'u', 'v', 'w'}) {
        auto code = static_cast<uint32_t>(letter);
        if (code != by.code && !ContainsSymbol(product, code) && !ContainsSymbol(by.variable, code))
            return code;
    }
    return 0;
}

// The product rule over the factors of prod_{k=a}^{b} f_k: the sum over k of
// f_k' times the product over j of (1 where j = k, else f_j). Unlike
// prod f * sum f'/f it holds where a factor is 0.
void DifferentiateProductOverIndex(FormulaNode* node, const DerivativeBy& by)
{
    const FormulaNode* body = node->children[0];
    const FormulaNode* range = node->children[1];
    const FormulaNode* k = range->children[0];
    uint32_t j = FreeIndexLetter(node, by);
    if (!j || k->kind != KindVariable) {
        KeepAsDerivative(node, by);
        return;
    }
    FormulaNode* jNode = MakeVariableNode(j);
    FormulaNode* others = AtBound(body, k, jNode);
    FormulaNode* piece = MakeIfNode(MakeBinaryNode(KindEquation, C(jNode), C(k)), MakeNumberNode(1));
    FormulaNode* factor = MakeBinaryNode(KindBranch, piece, others);
    FormulaNode* inner = MakeTernaryNode(KindCapitalPi, factor,
        MakeBinaryNode(KindEquation, jNode, C(range->children[1])), C(node->children[2]));
    FormulaNode* term = C(body);
    FormulaNode* built = MakeTernaryNode(KindSigma, MakeProduct(term, inner), C(range), C(node->children[2]));
    if (!built || AbortFlag) {
        FreeTree(built);
        return;
    }
    BecomeAndDifferentiate(node, built, {term}, by);
}

// A piece whose condition is an equation of two different numbers (F' = 0
// where F' is 3) never holds: it leaves the branch.
void DropFailedPieces(FormulaNode* branch)
{
    for (uint32_t i = branch->kind == KindBranch ? branch->childCount : 0; i-- > 0 && branch->childCount > 1;) {
        const FormulaNode* piece = branch->children[i];
        const FormulaNode* condition = piece->kind == KindIf && piece->childCount == 2 ? piece->children[1] : nullptr;
        if (condition && condition->kind == KindEquation && condition->childCount == 2 &&
            IsNumberNode(condition->children[0]) && IsNumberNode(condition->children[1]) &&
            NumberValue(condition->children[0]) != NumberValue(condition->children[1]))
            DeleteOperand(branch, i);
    }
}

// A whole k of n choose k written out as a product of this many factors at
// most.
constexpr double kMostChoiceFactors = 1000;

// Gamma'(z + 1), the integral of t^z e^-t ln t over t from 0 to infinity,
// for z > -1, over a name t that z does not hold; takes z. Null when z
// holds every name tried.
FormulaNode* GammaSlope(FormulaNode* z)
{
    uint32_t code = 0;
    for (uint32_t name : {uint32_t(CodeT), uint32_t(CodeU), uint32_t(CodeV), uint32_t(CodeW), uint32_t('s')}) {
        if (!code && z && !ContainsSymbol(z, name))
            code = name;
    }
    if (!code) {
        FreeTree(z);
        return nullptr;
    }
    return MakeIntegral(MakeProduct3(MakePower(MakeVariableNode(code), z),
                                     MakePower(MakeVariableNode(CodeE), MakeNegation(MakeVariableNode(code))),
                                     MakeLn(MakeVariableNode(code))),
                        MakeVariableNode(code), MakeNumberNode(0), MakeVariableNode(CodeInf));
}

// x! = Gamma(x + 1), choose and besselj: the table has no digamma, so
// Gamma' is its integral, and below -1 it comes from the reflection
// formula, psi(x + 1) = psi(-x) - pi cot(pi x).
void DifferentiateSpecial(FormulaNode* node, const DerivativeBy& by)
{
    FormulaNode* f = node->childCount > 0 ? node->children[0] : nullptr;
    FormulaNode* g = node->childCount > 1 ? node->children[1] : nullptr;
    FormulaNode* built = nullptr;
    switch (node->kind) {
    case KindFact: {
        FormulaNode* mirrored = MakeSum(MakeNegation(C(f)), MakeNumberNode(-1));
        FormulaNode* within = GammaSlope(C(f));
        FormulaNode* outside = GammaSlope(C(mirrored));
        if (!within || !outside) {
            FreeTree(within);
            FreeTree(outside);
            FreeTree(mirrored);
            break;
        }
        // {F' Gamma'(F + 1) if F > -1, F' F! (Gamma'(-F) / (-F-1)! - pi cot(pi F))}
        built = Pieces({
            MakeIfNode(Relation(KindGreater, C(f), MakeNumberNode(-1)), MakeProduct(C(f), within)),
            MakeProduct3(C(f), MakeUnaryNode(KindFact, C(f)),
                         MakeDifference(MakeQuotient(outside, MakeUnaryNode(KindFact, mirrored)),
                                        MakeProduct(MakeVariableNode(CodePi),
                                                    MakeCot(MakeProduct(MakeVariableNode(CodePi), C(f)))))),
        });
        BecomeAndDifferentiate(node, built, {At(built, {0, 0, 0}), At(built, {1, 0})}, by);
        return;
    }
    case KindChoice:
        if (!g)
            break;
        // Of a whole k typed, the polynomial n (n - 1) ... (n - k + 1) / k!,
        // smooth where n - k is a negative whole number too (its factorial
        // has a pole there); else n! / (k! (n - k)!).
        if (IsWholeNumberNode(g) && NumberValue(g) >= 1 && NumberValue(g) <= kMostChoiceFactors) {
            uint32_t index = 0;
            for (uint32_t name : {uint32_t('j'), uint32_t('m'), uint32_t('n'), uint32_t('p'), uint32_t('q')}) {
                if (!index && !ContainsSymbol(f, name))
                    index = name;
            }
            if (index) {
                built = MakeQuotient(MakeTernaryNode(KindCapitalPi,
                                                     MakeDifference(C(f), MakeVariableNode(index)),
                                                     MakeBinaryNode(KindEquation, MakeVariableNode(index),
                                                                    MakeNumberNode(0)),
                                                     MakeNumberNode(NumberValue(g) - 1)),
                                     MakeUnaryNode(KindFact, C(g)));
                ReplaceNode(built, node);
                DifferentiateBy(node, by);
                return;
            }
        }
        built = MakeQuotient(MakeUnaryNode(KindFact, C(f)),
                             MakeProduct(MakeUnaryNode(KindFact, C(g)),
                                         MakeUnaryNode(KindFact, MakeDifference(C(f), C(g)))));
        ReplaceNode(built, node);
        DifferentiateBy(node, by);
        return;
    case KindDet: {
        // Jacobi: the sum over the rows of the determinant with that row
        // differentiated.
        const FormulaNode* m = f;
        while (m && m->kind == KindParentheses && m->childCount == 1)
            m = m->children[0];
        if (!m || m->kind != KindMatrix || node->childCount != 1)
            break;
        const int32_t rows = m->payload.pair.low;
        const int32_t columns = m->payload.pair.high;
        if (rows < 1 || rows != columns || static_cast<uint32_t>(rows * columns) != m->childCount)
            break;
        built = MakeNode(KindSum, static_cast<uint32_t>(rows));
        for (int32_t r = 0; built && r < rows; ++r) {
            FormulaNode* term = C(node);
            built->children[r] = term;
            if (!term) {
                built->childCount = static_cast<uint32_t>(r);
                FreeTree(built);
                built = nullptr;
                break;
            }
            term->parent = built;
        }
        if (!built)
            break;
        ReplaceNode(built, node);
        for (int32_t r = 0; r < rows; ++r) {
            FormulaNode* matrix = node->children[r]->children[0];
            while (matrix->kind == KindParentheses)
                matrix = matrix->children[0];
            for (int32_t c = 0; c < columns; ++c)
                DifferentiateBy(matrix->children[r * columns + c], by);
        }
        NormalizeChildrenAndNode(node);
        return;
    }
    case KindBesselJ: {
        // By its argument F of order N: (J(F, N - 1) - J(F, N + 1)) / 2 F';
        // by its order it has no rule.
        if (!g || !IsConstantFor(g, by))
            break;
        built = MakeProduct(MakeQuotient(MakeDifference(MakeBinaryNode(KindBesselJ, C(f), MakeSum(C(g), MakeNumberNode(-1))),
                                                        MakeBinaryNode(KindBesselJ, C(f), MakeSum(C(g), MakeNumberNode(1)))),
                                         MakeNumberNode(2)),
                            C(f));
        BecomeAndDifferentiate(node, built, {At(built, {1})}, by);
        return;
    }
    default:
        break;
    }
    KeepAsDerivative(node, by);
}

// A piece's condition that moves with the variable across a seam: a strict
// or non-strict inequality whose sides meet there.
bool IsSeamCondition(const FormulaNode* condition, const DerivativeBy& by)
{
    switch (condition->kind) {
    case KindLess:
    case KindLeq:
    case KindGreater:
    case KindGeq:
        return condition->childCount == 2 && !IsConstantFor(condition, by);
    default:
        return false;
    }
}

// The pieces of the branch from the first one on, as one value: the piece
// itself when it is the last and holds no condition.
FormulaNode* PiecesFrom(const FormulaNode* branch, uint32_t first)
{
    const uint32_t count = branch->childCount - first;
    if (count == 1 && branch->children[first]->kind != KindIf)
        return C(branch->children[first]);
    FormulaNode* rest = MakeNode(KindBranch, count);
    for (uint32_t i = 0; rest && i < count; ++i) {
        FormulaNode* piece = C(branch->children[first + i]);
        rest->children[i] = piece;
        if (!piece) {
            rest->childCount = i;
            FreeTree(rest);
            return nullptr;
        }
        piece->parent = rest;
    }
    return rest;
}

// A piecewise value: each piece's derivative where its condition holds
// around the point; on the seam of a piece whose condition is an inequality
// (its sides equal), the piece's derivative only where it meets the pieces
// after it in value and slope, else none: a jump, or a kink of a continuous
// function.
void DifferentiateBranch(FormulaNode* node, const DerivativeBy& by)
{
    const FormulaNode* first = node->childCount > 1 ? node->children[0] : nullptr;
    const bool seam = first && first->kind == KindIf && first->childCount == 2 &&
                      IsSeamCondition(first->children[1], by);
    bool later = false;
    for (uint32_t i = 1; i + 1 < node->childCount && !later; ++i) {
        const FormulaNode* piece = node->children[i];
        later = piece->kind == KindIf && piece->childCount == 2 && IsSeamCondition(piece->children[1], by);
    }
    if (!seam && !later) {
        for (uint32_t i = 0; i < node->childCount; ++i)
            DifferentiateBy(node->children[i], by);
        return;
    }
    const FormulaNode* v = first->children[0];
    const FormulaNode* condition = first->children[1];
    auto rest = [&] { return PiecesFrom(node, 1); };
    FormulaNode* built;
    if (!seam) {
        // The first piece as it is, the seams of the later ones in the rest.
        built = MakeBinaryNode(KindBranch, C(first), rest());
        BecomeAndDifferentiate(node, built, {At(built, {0}), At(built, {1})}, by);
        return;
    }
    FormulaNode* kink = MakeNode(KindNoDerivative, 0);
    if (kink)
        kink->payload.code = 1;
    // {V' if V = R and V' = R', none (a kink) if V = R, none (a jump)}.
    FormulaNode* onSeam = Pieces({
        MakeIfNode(MakeBinaryNode(KindConditionList, Relation(KindEquation, C(v), rest()),
                                  Relation(KindEquation, C(v), rest())),
                   C(v)),
        MakeIfNode(Relation(KindEquation, C(v), rest()), kink),
        MakeNode(KindNoDerivative, 0),
    });
    built = Pieces({
        MakeIfNode(Relation(KindEquation, C(condition->children[0]), C(condition->children[1])), onSeam),
        MakeIfNode(C(condition), C(v)),
        rest(),
    });
    BecomeAndDifferentiate(node, built,
                           {At(built, {0, 0, 0, 0}), At(built, {0, 0, 0, 1, 1, 0}), At(built, {0, 0, 0, 1, 1, 1}),
                            At(built, {1, 0}), At(built, {2})},
                           by);
    // The rest's pieces join the branch.
    if (node->kind == KindBranch && node->childCount == 3 && node->children[2]->kind == KindBranch)
        FlattenChild(node, 2);
}

// Functions smooth only piecewise: the derivative where the pieces' rule
// says it exists, and the kept derivative, which has no value, at a kink or
// a jump. The copies of F and G named as targets are differentiated.
void DifferentiateKinked(FormulaNode* node, const DerivativeBy& by)
{
    FormulaNode* holder = OperandHolder(node);
    const uint32_t count = holder->childCount;
    const FormulaNode* f = count > 0 ? holder->children[0] : nullptr;
    const FormulaNode* g = count > 1 ? holder->children[1] : nullptr;
    FormulaNode* built;
    switch (node->kind) {
    case KindAbs:
        // {sgn(F) F' if F != 0, 0 if F' = 0}: |F| is o(h) where F and F' are 0.
        built = Pieces({MakeIfNode(Relation(KindNotEqual, C(f), MakeNumberNode(0)), MakeProduct(MakeSgn(C(f)), C(f))),
                        MakeIfNode(Relation(KindEquation, C(f), MakeNumberNode(0)), MakeNumberNode(0)),
                        KinkPiece(node)});
        BecomeAndDifferentiate(node, built, {At(built, {0, 0, 1}), At(built, {1, 1, 0})}, by);
        DropFailedPieces(node);
        return;
    case KindSgn:
    case KindFloor:
    case KindCeil: {
        // 0 where the function is flat: F off 0, or off a whole number.
        FormulaNode* edge = node->kind == KindSgn ? MakeNumberNode(0) : MakeUnaryNode(node->kind, C(f));
        built = Pieces({MakeIfNode(Relation(KindNotEqual, C(f), edge), MakeNumberNode(0)), KinkPiece(node)});
        BecomeAndDifferentiate(node, built, {}, by);
        return;
    }
    case KindMod:
        if (count != 2)
            break;
        // mod(F, G) = F - G floor(F / G): F' - G' floor(F / G) off the jumps.
        built = Pieces({MakeIfNode(Relation(KindNotEqual, MakeQuotient(C(f), C(g)),
                                            MakeUnaryNode(KindFloor, MakeQuotient(C(f), C(g)))),
                                   MakeDifference(C(f), MakeProduct(C(g), MakeUnaryNode(KindFloor,
                                                                                        MakeQuotient(C(f), C(g)))))),
                        KinkPiece(node)});
        BecomeAndDifferentiate(node, built, {At(built, {0, 0, 0}), At(built, {0, 0, 1, 0, 0})}, by);
        return;
    case KindMin:
    case KindMax: {
        if (count < 2)
            break;
        // Of more operands, the first against the min or max of the rest.
        FormulaNode* rest = nullptr;
        if (count > 2) {
            rest = C(node);
            if (!rest || !DeleteChild(OperandHolder(rest), 0))
                break;
            g = rest;
        }
        const int32_t wins = node->kind == KindMax ? KindGreater : KindLess;
        // {F' if F wins, G' if G wins, F' if F' = G'}: at a tie the slopes
        // must meet.
        built = Pieces({MakeIfNode(Relation(wins, C(f), C(g)), C(f)), MakeIfNode(Relation(wins, C(g), C(f)), C(g)),
                        MakeIfNode(Relation(KindEquation, C(f), C(g)), C(f)), KinkPiece(node)});
        FreeTree(rest);
        BecomeAndDifferentiate(node, built,
                               {At(built, {0, 0}), At(built, {1, 0}), At(built, {2, 0}), At(built, {2, 1, 0}),
                                At(built, {2, 1, 1})},
                               by);
        DropFailedPieces(node);
        return;
    }
    case KindAnd:
    case KindOr:
    case KindNot: {
        // A truth is flat but where the sides of one of its comparisons meet.
        FormulaNode* off = nullptr;
        for (PreorderWalk walk(node); walk.Node(); walk.Next()) {
            const FormulaNode* relation = walk.Node();
            if (!IsRelation(relation) || IsConstantFor(relation, by))
                continue;
            FormulaNode* apart = Relation(KindNotEqual, C(relation->children[0]), C(relation->children[1]));
            if (off)
                AppendOperand(off, apart, KindConditionList);
            else
                off = apart;
        }
        if (!off) {
            BecomeNumber(node, 0);
            return;
        }
        built = Pieces({MakeIfNode(off, MakeNumberNode(0)), KinkPiece(node)});
        BecomeAndDifferentiate(node, built, {}, by);
        return;
    }
    case KindArg:
        // Im(F' / F), off the cut along the negative reals, where arg jumps.
        built = Pieces({MakeIfNode(MakeBinaryNode(KindOr, Relation(KindNotEqual, MakeImagPart(C(f)), MakeNumberNode(0)),
                                                  Relation(KindGreater, MakeRealPart(C(f)), MakeNumberNode(0))),
                                   MakeImagPart(MakeQuotient(C(f), C(f)))),
                        KinkPiece(node)});
        BecomeAndDifferentiate(node, built, {At(built, {0, 0, 0, 0})}, by);
        return;
    case KindClamp:
        if (count != 3)
            break;
        // clamp(F, L, H) = max(min(F, H), L), as the interpreters have it.
        built = MakeUnaryNode(KindMax, MakeBinaryNode(KindComma,
            MakeUnaryNode(KindMin, MakeBinaryNode(KindComma, C(f), C(holder->children[2]))), C(g)));
        ReplaceNode(built, node);
        DifferentiateKinked(node, by);
        return;
    default:
        break;
    }
    KeepAsDerivative(node, by);
}

void DifferentiateChild(FormulaNode* node, uint32_t i, const DerivativeBy& by)
{
    if (i < node->childCount)
        DifferentiateBy(node->children[i], by);
}

void DifferentiateProduct(FormulaNode* node, const DerivativeBy& by)
{
    // S times R, R the other factors as one product.
    if (node->childCount > 2) {
        FormulaNode* rest = MakeNode(KindProduct, node->childCount - 1u);
        if (!rest)
            return;
        for (uint32_t k = 1; k < node->childCount; ++k) {
            rest->children[k - 1] = node->children[k];
            node->children[k]->parent = rest;
        }
        if (!ResizeChildArray(node, 2)) {
            for (uint32_t k = 1; k < node->childCount; ++k)
                node->children[k]->parent = node;
            FreeNode(rest);
            return;
        }
        node->children[1] = rest;
        rest->parent = node;
    }
    FormulaNode* s = node->children[0];
    FormulaNode* r = node->children[1];
    if (IsNumberNode(s) || (by.simple && !HoldsVariable(s, by))) {
        DifferentiateBy(r, by);
    } else if (by.simple && !HoldsVariable(r, by)) {
        node->children[0] = r;
        node->children[1] = s;
        DifferentiateBy(s, by);
    } else {
        // S R' + R S'
        FormulaNode* built = MakeSum(MakeProduct(C(s), C(r)), MakeProduct(C(r), C(s)));
        BecomeAndDifferentiate(node, built, {At(built, {0, 1}), At(built, {1, 1})}, by);
    }
}

// (v u' - u v') / v^2
void DifferentiateFraction(FormulaNode* node, const DerivativeBy& by)
{
    const FormulaNode* u = node->children[0];
    const FormulaNode* v = node->children[1];
    FormulaNode* built = MakeQuotient(MakeSum(MakeProduct(C(v), C(u)), MakeNegation(MakeProduct(C(u), C(v)))),
        MakeSquare(C(v)));
    BecomeAndDifferentiate(node, built, {At(built, {0, 0, 1}), At(built, {0, 1, 0, 1})}, by);
}

void DifferentiatePower(FormulaNode* node, const DerivativeBy& by)
{
    const FormulaNode* m = node->children[0];
    const FormulaNode* l = node->children[1];
    FormulaNode* built;
    if (IsVariable(m, CodeE)) {
        // e^L L'
        built = MakeProduct(MakePower(C(m), C(l)), C(l));
        BecomeAndDifferentiate(node, built, {At(built, {1})}, by);
    } else if (IsNumberNode(l)) {
        // n M^(n-1) M'
        // n - 1 exactly: 1.5 - 1 is 0.5, a long typed 1.0000000000000001
        // - 1 is 0.0000000000000001, not the doubles' 0.
        FormulaNode* lowered = MakeFoldedNumber(FoldedOf(l) - FoldedOf(1));
        FormulaNode* power = MakePower(C(m), lowered ? lowered : MakeSum(C(l), MakeNumberNode(-1)));
        if (IsTheVariable(m, by)) {
            BecomeAndDifferentiate(node, MakeProduct(C(l), power), {}, by);
        } else {
            built = MakeProduct3(C(l), power, C(m));
            BecomeAndDifferentiate(node, built, {At(built, {2})}, by);
        }
    } else if (!IsConstantFor(l, by) &&
               (!by.code || HoldsVariable(l, by) || !by.partial || KeepUnknownDerivatives)) {
        // (An exponent of constants, bound indexes and held names alone
        // takes the last rule: it is no function of anything.)
        // M^L (ln M L' + L/M M')
        built = MakeProduct(C(node),
            MakeSum(MakeProduct(MakeLn(C(m)), C(l)), MakeProduct(MakeQuotient(C(l), C(m)), C(m))));
        BecomeAndDifferentiate(node, built, {At(built, {1, 0, 1}), At(built, {1, 1, 1})}, by);
    } else {
        // L M^(L-1) M', L free of the variable
        FormulaNode* exponent = MayBeZeroByIndex(l, by) ? C(l) : nullptr;
        FormulaNode* power = MakePower(C(m), MakeSum(C(l), MakeNumberNode(-1)));
        if (IsTheVariable(m, by)) {
            BecomeAndDifferentiate(node, MakeProduct(C(l), power), {}, by);
        } else {
            built = MakeProduct3(C(l), power, C(m));
            BecomeAndDifferentiate(node, built, {At(built, {2})}, by);
        }
        // x^k in a sum over k: the term of k = 0 is the constant 1, whose
        // derivative is 0 also at x = 0, where 0 x^-1 has no value.
        if (exponent)
            PrependBranchPiece(MakeIfNode(MakeBinaryNode(KindEquation, exponent, MakeNumberNode(0)), MakeNumberNode(0)),
                node);
    }
}

void DifferentiateByKind(FormulaNode* node, const DerivativeBy& by)
{
    FormulaNode* f = node->childCount ? node->children[0] : nullptr;
    FormulaNode* built;
    FormulaNode* inner = nullptr;
    if (SmoothnessOf(node->kind) != Smoothness::Smooth && !(node->kind == KindAbs && ContainsMatrix(node))) {
        if (IsConstantFor(node, by))
            BecomeNumber(node, 0);
        else
            DifferentiateKinked(node, by);
        return;
    }
    switch (node->kind) {
    case KindNumber:
        // The typed text stays; the typesetter writes a value it no longer
        // matches anew.
        node->payload.number->value = 0;
        return;
    case KindVariable:
        DifferentiateVariable(node, by);
        return;
    case KindMatrix:
        if (!by.partial && by.code == CodeT && IsPhaseVector(node)) {
            KeepAsDerivative(node, by);
            return;
        }
        [[fallthrough]];
    case KindSum:
        for (uint32_t i = 0; i < node->childCount; ++i)
            DifferentiateBy(node->children[i], by);
        return;
    case KindBranch:
        DifferentiateBranch(node, by);
        return;
    case KindFact:
    case KindChoice:
    case KindDet:
    case KindBesselJ:
        if (IsConstantFor(node, by))
            BecomeNumber(node, 0);
        else
            DifferentiateSpecial(node, by);
        return;
    case KindProduct:
        DifferentiateProduct(node, by);
        return;
    case KindFraction:
        if (node->childCount == 2)
            DifferentiateFraction(node, by);
        return;
    case KindPower:
        if (node->childCount == 2)
            DifferentiatePower(node, by);
        return;
    case KindLn:
        // F' / F
        built = MakeQuotient(C(f), C(f));
        BecomeAndDifferentiate(node, built, {At(built, {0})}, by);
        return;
    case KindLog:
        if (node->childCount == 2) {
            // ln A / ln B
            ReplaceNode(MakeQuotient(MakeLn(C(f)), MakeLn(C(node->children[1]))), node);
            DifferentiateBy(node, by);
            return;
        }
        // (log e F') / F
        built = MakeQuotient(MakeProduct(LogOfE(), C(f)), C(f));
        BecomeAndDifferentiate(node, built, {At(built, {0, 1})}, by);
        return;
    case KindSqrt:
        if (node->childCount == 2) {
            // A^(1/n)
            ReplaceNode(MakePower(C(f), MakeReciprocal(C(node->children[1]))), node);
            DifferentiateBy(node, by);
            return;
        }
        // F' / (2 sqrt F)
        built = MakeQuotient(C(f), MakeProduct(MakeNumberNode(2), MakeSqrt(C(f))));
        BecomeAndDifferentiate(node, built, {At(built, {0})}, by);
        return;
    case KindAbs:
        if (ContainsMatrix(node)) {
            KeepAsDerivative(node, by);
            return;
        }
        break;
    case KindMinus:
    case KindSigma:
    case KindLeftParen:
    case KindImag:
    case KindReal:
    case KindIf:
    case KindAggregateSum:
    case KindCount:
    case KindMean:
    case KindStdDev:
    case KindRe:
    case KindIm:
    case KindInf:
    case KindSup:
    case KindTrace:
    case KindColumnElement:
        DifferentiateChild(node, 0, by);
        return;
    case KindSumLoop:
        DifferentiateChild(node, 2, by);
        return;
    case KindIntegral:
        if (node->childCount == 4) {
            DifferentiateIntegral(node, by);
            return;
        }
        break;
    case KindCapitalPi:
        if (node->childCount == 3 && node->children[1]->kind == KindEquation &&
            node->children[1]->childCount == 2) {
            DifferentiateProductOverIndex(node, by);
            return;
        }
        break;
    case KindBranchPiece:
        DifferentiateChild(node, 1, by);
        return;
    case KindBoundVariable:
        // A parameter of a function definition; the parameter differentiated
        // by was met as the variable itself.
    case KindConditionList:
        BecomeNumber(node, 0);
        return;
    default:
        break;
    }
    if (IsConstantFor(node, by)) {
        BecomeNumber(node, 0);
        return;
    }
    if (f && (built = ChainRuleDerivative(node->kind, f, &inner)))
        BecomeAndDifferentiate(node, built, {inner}, by);
    else
        KeepAsDerivative(node, by);
}

void DifferentiateBy(FormulaNode* node, const DerivativeBy& by)
{
    CoopYield();
    if (ShouldAbortComputation()) {
        if (FormulaNode* infinity = MakeVariableNode(CodeInf))
            ReplaceNode(infinity, node);
        return;
    }
    // What has no derivative has none of higher order either.
    if (node->kind == KindNoDerivative)
        return;
    if (!by.code && TreesEqual(node, by.variable)) {
        BecomeNumber(node, 1);
        return;
    }
    if (by.partial && IsIndependentOf(node, by.variable)) {
        if (KeepUnknownDerivatives && !IsConstantFor(node, by))
            KeepAsDerivative(node, by);
        else
            BecomeNumber(node, 0);
        return;
    }
    std::string key;
    if (by.memo && TakeRememberedDerivative(node, by.code, key))
        return;
    DifferentiateByKind(node, by);
    NormalizeChildrenAndNode(node);
    // What a stop or a refused allocation left is no derivative to keep.
    if (!key.empty() && !AbortFlag.load(std::memory_order_relaxed))
        RememberDerivative(std::move(key), node);
}

// No node of the whole tree around the node binds a name.
bool IsOutsideEveryBinder(const FormulaNode* node)
{
    while (node->parent)
        node = node->parent;
    for (PreorderWalk walk(const_cast<FormulaNode*>(node)); walk.Node(); walk.Next()) {
        if (BinderVariable(walk.Node()) || BinderScope(walk.Node()))
            return false;
    }
    return true;
}

}  // namespace

void Differentiate(FormulaNode* node, int32_t kind, const FormulaNode* variable, const DocState* doc)
{
    bool isVariable = variable->kind == KindVariable;
    bool partial = kind == KindPartialDerivative;
    bool simple = partial && isVariable && !KeepUnknownDerivatives;
    DerivativeBy by{kind, variable, partial, simple, isVariable ? variable->payload.code : 0u, node, doc,
        simple && !doc && DerivativeMemoOn() && IsOutsideEveryBinder(node)};
    DifferentiateBy(node, by);
}

bool IsIndependentOf(const FormulaNode* subtree, const FormulaNode* variable)
{
    if (variable->kind == KindVariable)
        return !ContainsSymbol(subtree, variable->payload.code);
    for (PreorderWalk walk(const_cast<FormulaNode*>(subtree)); walk.Node(); walk.Next()) {
        if (TreesEqual(walk.Node(), variable))
            return false;
    }
    return true;
}
