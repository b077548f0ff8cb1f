/*
 * Computes the exact value of small arithmetic trees of whole numbers as a fraction of 64-bit
 * integers, and rewrites power exponents with such values as written fractions. ValueOf recurses
 * through the tree and passes every intermediate result through Reduced, which keeps each part
 * below kLimit. ExactRationalValue exposes that value. WriteExactExponentsAsFractions walks the
 * tree in postorder and uses MayWriteExponentAsFraction to pick powers; for each exponent with an
 * exact value, it puts MakeRationalNode's p, -p, p/q or -(p/q) in its place.
 */
#include "formula/ExactExponents.h"

#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"

#include <cmath>
#include <cstdlib>
#include <numeric>

namespace {

// Numerators and denominators stay below this, so that no product of two
// overflows.
constexpr int64_t kLimit = int64_t{1} << 30;
// Largest exponent magnitude that ValueOf multiplies out, so 2^8 is evaluated and 2^9 is refused.
constexpr int kMaxWholePower = 8;

struct Rational {
    int64_t p = 0;
    int64_t q = 1;
};

// Moves the sign into p and divides by the gcd, then checks the limit, so large but reducible
// inputs still fit; (4, -6) becomes (-2, 3), and (0, 5) becomes (0, 1) because gcd(0, 5) is 5.
bool Reduced(int64_t p, int64_t q, Rational* r)
{
    if (q == 0)
        return false;
    if (q < 0) {
        p = -p;
        q = -q;
    }
    int64_t g = std::gcd(p < 0 ? -p : p, q);
    if (g > 1) {
        p /= g;
        q /= g;
    }
    if (p >= kLimit || p <= -kLimit || q >= kLimit)
        return false;
    *r = Rational{p, q};
    return true;
}

bool ValueOf(const FormulaNode* node, Rational* r, int depth)
{
    // Bounds recursion on deeply nested trees.
    if (depth > 64)
        return false;
    switch (node->kind) {
    case KindNumber: {
        double v = NumberValue(node);
        // The negated comparison also rejects NaN; the floor test rejects non-integers such as
        // 2.5.
        if (!(std::fabs(v) < static_cast<double>(kLimit)) || v != std::floor(v))
            return false;
        *r = Rational{static_cast<int64_t>(v), 1};
        return true;
    }
    case KindParentheses:
        return node->childCount == 1 && ValueOf(node->children[0], r, depth + 1);
    case KindMinus:
        if (node->childCount != 1 || !ValueOf(node->children[0], r, depth + 1))
            return false;
        r->p = -r->p;
        return true;
    case KindSum:
    case KindProduct: {
        if (node->childCount == 0)
            return false;
        Rational total = node->kind == KindSum ? Rational{0, 1} : Rational{1, 1};
        for (uint32_t i = 0; i < node->childCount; ++i) {
            Rational term;
            if (!ValueOf(node->children[i], &term, depth + 1))
                return false;
            // Both parts of both operands are below 2^30, so each product is below 2^60 and the
            // sum of two such products still fits in int64.
            bool fits = node->kind == KindSum ? Reduced(total.p * term.q + term.p * total.q, total.q * term.q, &total)
                                              : Reduced(total.p * term.p, total.q * term.q, &total);
            if (!fits)
                return false;
        }
        *r = total;
        return true;
    }
    case KindFraction: {
        Rational top;
        Rational bottom;
        return node->childCount == 2 && ValueOf(node->children[0], &top, depth + 1) &&
            ValueOf(node->children[1], &bottom, depth + 1) && Reduced(top.p * bottom.q, top.q * bottom.p, r);
    }
    case KindPower: {
        Rational base;
        Rational exponent;
        // Refuses 0^0 and zero to a negative power.
        if (node->childCount != 2 || !ValueOf(node->children[0], &base, depth + 1) ||
            !ValueOf(node->children[1], &exponent, depth + 1) || exponent.q != 1 ||
            std::abs(exponent.p) > kMaxWholePower || (base.p == 0 && exponent.p <= 0))
            return false;
        Rational power{1, 1};
        for (int64_t k = 0; k < std::abs(exponent.p); ++k) {
            if (!Reduced(power.p * base.p, power.q * base.q, &power))
                return false;
        }
        // A negative exponent inverts through Reduced, which also fixes the sign: (-2/3)^-3 gives
        // -8/27, and Reduced(27, -8) gives -27/8.
        return exponent.p >= 0 ? (*r = power, true) : Reduced(power.q, power.p, r);
    }
    default:
        return false;
    }
}

bool IsFractionOfWholeNumbers(const FormulaNode* node)
{
    return node->kind == KindFraction && node->childCount == 2 && IsWholeNumberNode(node->children[0]) &&
        IsWholeNumberNode(node->children[1]);
}

}  // namespace

bool ExactRationalValue(const FormulaNode* node, int64_t* p, int64_t* q)
{
    Rational r;
    if (!ValueOf(node, &r, 0))
        return false;
    *p = r.p;
    *q = r.q;
    return true;
}

bool IsWrittenRationalExponent(const FormulaNode* exponent)
{
    if (IsWholeNumberNode(exponent) || IsFractionOfWholeNumbers(exponent))
        return true;
    return exponent->kind == KindMinus && exponent->childCount == 1 &&
        (IsFractionOfWholeNumbers(exponent->children[0]) || IsWholeNumberNode(exponent->children[0]));
}

FormulaNode* MakeRationalNode(int64_t p, int64_t q)
{
    // p is above -kLimit, so negating it cannot overflow.
    FormulaNode* magnitude = MakeNumberNode(static_cast<double>(p < 0 ? -p : p));
    if (q != 1)
        magnitude = MakeQuotient(magnitude, MakeNumberNode(static_cast<double>(q)));
    return p < 0 ? MakeNegation(magnitude) : magnitude;
}

bool MayWriteExponentAsFraction(const FormulaNode* power)
{
    // Skipping exponents already written as rationals means a rewritten exponent is never
    // rewritten again.
    return power->kind == KindPower && power->childCount == 2 && !IsVariable(power->children[0], CodeE) &&
           !IsWrittenRationalExponent(power->children[1]);
}

bool WriteExactExponentsAsFractions(FormulaNode* root)
{
    bool written = false;
    for (PostorderWalk walk(root); walk.Node(); walk.Next()) {
        FormulaNode* node = walk.Node();
        if (!MayWriteExponentAsFraction(node))
            continue;
        FormulaNode* exponent = node->children[1];
        int64_t p = 0;
        int64_t q = 1;
        if (!ExactRationalValue(exponent, &p, &q))
            continue;
        // A null node leaves the exponent untouched and written unchanged.
        if (FormulaNode* fraction = MakeRationalNode(p, q)) {
            ReplaceNode(fraction, exponent);
            written = true;
        }
    }
    return written;
}
