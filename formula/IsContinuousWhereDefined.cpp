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

}  // namespace

bool IsContinuousWhereDefined(const FormulaNode* tree)
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(tree)); walk.Node(); walk.Next()) {
        if (std::find(std::begin(kContinuousKinds), std::end(kContinuousKinds), walk.Node()->kind) ==
            std::end(kContinuousKinds))
            return false;
    }
    return true;
}
