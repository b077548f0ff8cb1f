/*
 * Builds formula trees top down, each level drawing one uniform choice from the Mersenne Twister.
 * Any and Positive keep operands in their domains, NonZero keeps a bare 0 out of denominators, and
 * Unrestricted draws with no care for domains. At depth 0 every builder picks only among leaves,
 * so the recursion ends. Braced operand lists are evaluated left to right, so a seed fixes the
 * order of the draws.
 */
#include "support/RandomFormula.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "support/TreeFixture.h"

#include <algorithm>
#include <cstdlib>

FormulaNode* RandomFormula::Any(int depth)
{
    switch (Pick(depth > 0 ? 11 : 2)) {
    case 0: return Var("xyz"[Pick(3)]);
    case 1: return Num(Pick(5));
    case 2: return Node(KindSum, {Any(depth - 1), Any(depth - 1)});
    case 3: return Node(KindSum, {Any(depth - 1), Node(KindMinus, {Any(depth - 1)})});
    case 4: return Node(KindProduct, {Any(depth - 1), Any(depth - 1), Any(depth - 1)});
    case 5: return Node(KindProduct, {Any(depth - 1), Any(depth - 1)});
    case 6: return Node(KindFraction, {Any(depth - 1), NonZero(depth - 1)});
    // Whole exponents run from -2 to 3; case 8 uses fractions with numerators 1 to 3 over
    // denominators 2 to 3, such as 3/2.
    case 7: return Node(KindPower, {Any(depth - 1), Num(Pick(6) - 2)});
    case 8: return Node(KindPower, {Positive(depth - 1), Node(KindFraction, {Num(1 + Pick(3)), Num(2 + Pick(2))})});
    // The argument depth is capped at 1 whatever depth remains, keeping sine and cosine arguments
    // small.
    case 9: return Node(Pick(2) ? KindSin : KindCos, {Any(std::min(depth - 1, 1))});
    default: return Node(Pick(2) ? KindSqrt : KindLn, {Positive(depth - 1)});
    }
}

FormulaNode* RandomFormula::Unrestricted(int depth)
{
    auto operand = [this, depth] { return Unrestricted(depth - 1); };
    auto signedNumber = [this] {
        // Pick(7) - 3 spans -3 to 3; a negative n is built as Minus over its magnitude, e.g. n =
        // -2 gives Minus(2), so no number literal is negative.
        int n = Pick(7) - 3;
        return n < 0 ? Node(KindMinus, {Num(-n)}) : Num(n);
    };
    switch (Pick(depth > 0 ? 15 : 3)) {
    case 0: return Var("xy"[Pick(2)]);
    case 1: return signedNumber();
    case 2: return Var("ab"[Pick(2)]);
    case 3: return Node(KindSum, {operand(), operand()});
    case 4: return Node(KindSum, {operand(), Node(KindMinus, {operand()})});
    case 5: return Node(KindProduct, {operand(), operand()});
    case 6: return Node(KindFraction, {operand(), operand()});
    case 7: return Node(KindPower, {operand(), signedNumber()});
    case 8: {
        static const int kTops[] = {1, 2, -1, 3, 4};
        static const int kBottoms[] = {2, 3, 5, 4};
        int top = kTops[Pick(5)];
        // A top of -1 wraps the whole fraction in Minus, giving exponents such as -(1/5).
        FormulaNode* exponent = Node(KindFraction, {Num(std::abs(top)), Num(kBottoms[Pick(4)])});
        return Node(KindPower, {operand(), top < 0 ? Node(KindMinus, {exponent}) : exponent});
    }
    // The two-operand form carries a root index of 2 to 4.
    case 9: return Pick(2) ? Node(KindSqrt, {operand()}) : Node(KindSqrt, {operand(), Num(2 + Pick(3))});
    case 10: return Node(Pick(2) ? KindLn : KindLog, {operand()});
    case 11: return Node(KindAbs, {operand()});
    case 12: {
        static const int32_t kKinds[] = {KindSin, KindCos, KindTan, KindAtan};
        return Node(kKinds[Pick(4)], {operand()});
    }
    case 13: return Node(KindExp, {operand()});
    default: return Node(KindPower, {operand(), operand()});
    }
}

int RandomFormula::Pick(int n)
{
    // Uniform over 0 to n-1 inclusive; n must be at least 1.
    return std::uniform_int_distribution<int>(0, n - 1)(random_);
}

FormulaNode* RandomFormula::NonZero(int depth)
{
    FormulaNode* node = Any(depth);
    // Only a formula that is itself the number 0 is changed, to 3; zeros deeper in the tree stay.
    if (node->kind == KindNumber && node->payload.number->value == 0)
        node->payload.number->value = 3;
    return node;
}

FormulaNode* RandomFormula::Positive(int depth)
{
    // The variables are treated as positive leaves, and exp makes any operand positive.
    switch (depth > 0 ? Pick(5) : Pick(2)) {
    case 0: return Var("xyz"[Pick(3)]);
    case 1: return Num(1 + Pick(4));
    case 2: return Node(KindSum, {Positive(depth - 1), Positive(depth - 1)});
    case 3: return Node(KindProduct, {Positive(depth - 1), Positive(depth - 1)});
    default: return Node(KindExp, {Any(depth - 1)});
    }
}
