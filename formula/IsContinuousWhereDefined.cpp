#include "formula/IsContinuousWhereDefined.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

// A kind is listed only when its value moves continuously with its
// operands wherever it is defined and finite. The inverses taken through a
// reciprocal (acot, acsc, asec and their hyperbolic kin) are left out: at
// the reciprocal's pole some of them jump between finite values.
constexpr int32_t kContinuousKinds[] = {
    KindNumber, KindVariable, KindLeftParen, KindParentheses, KindSum,  KindMinus, KindProduct,
    KindFraction, KindPower, KindSqrt, KindLn, KindLog, KindExp, KindAbs,
    KindSin, KindCos, KindTan, KindCot, KindCsc, KindSec, KindAsin, KindAcos, KindAtan,
    KindSinh, KindCosh, KindTanh, KindCoth, KindCsch, KindSech, KindAsinh, KindAcosh, KindAtanh,
};

constexpr int32_t kStepKinds[] = {KindFloor, KindCeil, KindSgn};

template <size_t n>
bool IsOneOf(int32_t kind, const int32_t (&kinds)[n])
{
    return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

bool EveryNode(const FormulaNode* tree, bool steps)
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(tree)); walk.Node(); walk.Next()) {
        const int32_t kind = walk.Node()->kind;
        if (!IsOneOf(kind, kContinuousKinds) && !(steps && IsOneOf(kind, kStepKinds)))
            return false;
    }
    return true;
}

}  // namespace

bool IsContinuousWhereDefined(const FormulaNode* tree)
{
    return EveryNode(tree, false);
}

bool IsContinuousApartFromSteps(const FormulaNode* tree)
{
    return EveryNode(tree, true);
}
