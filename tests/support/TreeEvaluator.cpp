/*
 * Evaluates formula trees over complex numbers at a point of real variable values, for tests that
 * check a rewrite keeps a formula's value. Evaluate is the recursive core: it dispatches on node
 * kind through EvaluateNode, hands one-argument functions to Function and powers to Power, and
 * turns any infinite result into NaN, the single undefined value. SameValues collects the before
 * tree's free variables, draws pseudo-random points for them and compares both trees at each with
 * Close, which counts two undefined values as equal.
 */
#include "support/TreeEvaluator.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "support/LinearText.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kPiValue = 3.141592653589793;
// The one undefined value: every path that cannot evaluate returns it, and Close treats any value
// with a NaN part as undefined.
constexpr Complex kUndefined(NAN, NAN);

bool IsReal(Complex z)
{
    return z.imag() == 0;
}

// Real bases and exponents take the real pow when its result is real: (-2)^2 gives 4, but
// (-8)^(1/3) falls to the complex principal value, about 1+1.732i. A zero base reaches the second
// test only with a non-real exponent, where a positive real part gives 0; real 0^0 takes the first
// path and gives 1.
Complex Power(Complex base, Complex exponent)
{
    // Real powers where they are real, so that x^2 at negative x stays real.
    if (IsReal(base) && IsReal(exponent) &&
        (base.real() >= 0 || exponent.real() == std::trunc(exponent.real())))
        return std::pow(base.real(), exponent.real());
    if (base == Complex(0, 0))
        return exponent.real() > 0 ? Complex(0, 0) : kUndefined;
    return std::pow(base, exponent);
}

// Zero and NaN come back as they are, so sgn of -0 stays -0 and NaN stays undefined.
double Sign(double x)
{
    return x > 0 ? 1 : x < 0 ? -1 : x;
}

// Functions of one argument on the principal branch; reciprocal functions divide into 1, so cot 0
// is not finite and Evaluate makes it undefined. Floor, ceiling and factorial are defined only for
// real arguments, the factorial through tgamma(x+1): 3 gives tgamma(4) = 6.
Complex Function(int32_t kind, Complex z)
{
    switch (kind) {
    case KindSin: return std::sin(z);
    case KindCos: return std::cos(z);
    case KindTan: return std::tan(z);
    case KindCot: return 1.0 / std::tan(z);
    case KindCsc: return 1.0 / std::sin(z);
    case KindSec: return 1.0 / std::cos(z);
    case KindAsin: return std::asin(z);
    case KindAcos: return std::acos(z);
    case KindAtan: return std::atan(z);
    case KindAcot: return std::atan(1.0 / z);
    case KindAcsc: return std::asin(1.0 / z);
    case KindAsec: return std::acos(1.0 / z);
    case KindSinh: return std::sinh(z);
    case KindCosh: return std::cosh(z);
    case KindTanh: return std::tanh(z);
    case KindCoth: return 1.0 / std::tanh(z);
    case KindCsch: return 1.0 / std::sinh(z);
    case KindSech: return 1.0 / std::cosh(z);
    case KindAsinh: return std::asinh(z);
    case KindAcosh: return std::acosh(z);
    case KindAtanh: return std::atanh(z);
    case KindAcoth: return std::atanh(1.0 / z);
    case KindAcsch: return std::asinh(1.0 / z);
    case KindAsech: return std::acosh(1.0 / z);
    case KindLn: return std::log(z);
    case KindExp: return std::exp(z);
    case KindAbs: return std::abs(z);
    case KindSgn: return IsReal(z) ? Sign(z.real()) : z / std::abs(z);
    case KindFloor: return IsReal(z) ? std::floor(z.real()) : kUndefined;
    case KindCeil: return IsReal(z) ? std::ceil(z.real()) : kUndefined;
    case KindFact: return IsReal(z) ? std::tgamma(z.real() + 1) : kUndefined;
    case KindParentheses: return z;
    case KindMinus: return -z;
    default: return kUndefined;
    }
}

Complex Evaluate(const FormulaNode* node, const TestPoint& point);

// The two items of a comma list, or of a single operand that is one.
bool TwoArguments(const FormulaNode* node, const TestPoint& point, Complex& a, Complex& b)
{
    // A node with one child takes that child as the list, so mod(7, 3) works whether the comma
    // list is the node itself or its only operand; both items must be real, else the caller
    // returns undefined.
    const FormulaNode* list = node->childCount == 1 ? node->children[0] : node;
    if (list->childCount != 2)
        return false;
    a = Evaluate(list->children[0], point);
    b = Evaluate(list->children[1], point);
    return IsReal(a) && IsReal(b);
}

Complex EvaluateNode(const FormulaNode* node, const TestPoint& point);

// A piece's condition: an equation or its negation compares its two sides.
bool PieceHolds(const FormulaNode* condition, const TestPoint& point)
{
    // Equations compare exactly, without Close's tolerance, and fail when either side is
    // undefined; any other condition holds only where it evaluates to exactly 1, as the relations
    // and and-lists return for true.
    if ((condition->kind == KindEquation || condition->kind == KindNotEqual) && condition->childCount == 2) {
        const Complex a = Evaluate(condition->children[0], point), b = Evaluate(condition->children[1], point);
        return !std::isnan(a.real()) && !std::isnan(b.real()) && (a == b) == (condition->kind == KindEquation);
    }
    return Evaluate(condition, point) == Complex(1, 0);
}

// Infinities count as undefined: a formula that passes through one (1/0,
// ln 0) has no value a rewrite must keep.
Complex Evaluate(const FormulaNode* node, const TestPoint& point)
{
    // Each nested Evaluate applies this too, so an infinity inside a subtree leaves the whole
    // value undefined, unless a branch never evaluates that subtree.
    Complex value = EvaluateNode(node, point);
    return std::isfinite(value.real()) && std::isfinite(value.imag()) ? value : kUndefined;
}

Complex EvaluateNode(const FormulaNode* node, const TestPoint& point)
{
    switch (node->kind) {
    case KindNumber:
        return node->payload.number->value;
    case KindVariable: {
        // Codes 1 and 5 are checked before the point, so no point can rebind them; e and i come
        // after it, but FreeVariables leaves them out, so SameValues never binds them.
        uint32_t code = node->payload.code;
        if (code == 1)
            return kPiValue;
        if (code == 5)
            return kPiValue / 180;
        auto found = point.find(code);
        if (found != point.end())
            return found->second;
        if (code == 'e')
            return std::exp(1.0);
        if (code == 'i')
            return Complex(0, 1);
        return kUndefined;
    }
    case KindSum: {
        // An empty sum is 0 and an empty product 1.
        Complex total = 0;
        for (uint32_t i = 0; i < node->childCount; ++i)
            total += Evaluate(node->children[i], point);
        return total;
    }
    case KindProduct: {
        Complex total = 1;
        for (uint32_t i = 0; i < node->childCount; ++i)
            total *= Evaluate(node->children[i], point);
        return total;
    }
    case KindFraction:
        return Evaluate(node->children[0], point) / Evaluate(node->children[1], point);
    case KindPower:
        return Power(Evaluate(node->children[0], point), Evaluate(node->children[1], point));
    case KindSqrt:
        if (node->childCount == 2)
            return Power(Evaluate(node->children[0], point), 1.0 / Evaluate(node->children[1], point));
        return Power(Evaluate(node->children[0], point), 0.5);
    case KindLog:
        if (node->childCount == 2)
            return std::log(Evaluate(node->children[0], point)) / std::log(Evaluate(node->children[1], point));
        return std::log10(Evaluate(node->children[0], point));
    case KindSn:
        // Scientific notation: the first child times ten to the power of the second.
        return Evaluate(node->children[0], point) * std::pow(10.0, Evaluate(node->children[1], point));
    case KindMod:
    case KindMin:
    case KindMax: {
        Complex a, b;
        if (!TwoArguments(node, point, a, b))
            return kUndefined;
        double x = a.real();
        double y = b.real();
        // The remainder takes the sign of the divisor: x = -7, y = 3 gives -7 - 3*floor(-2.33) =
        // -7 + 9 = 2; y = 0 gives NaN, which Evaluate reports as undefined.
        if (node->kind == KindMod)
            return x - y * std::floor(x / y);
        return node->kind == KindMin ? std::fmin(x, y) : std::fmax(x, y);
    }
    case KindBranch:
        // The first piece whose condition holds; a last piece without one
        // holds where none before it does.
        for (uint32_t i = 0; i < node->childCount; ++i) {
            const FormulaNode* piece = node->children[i];
            // A piece that is not an if-node is the fallback and ends the search even if pieces
            // follow it; an if-piece without exactly two children is skipped.
            if (piece->kind != KindIf)
                return Evaluate(piece, point);
            if (piece->childCount == 2 && PieceHolds(piece->children[1], point))
                return Evaluate(piece->children[0], point);
        }
        return kUndefined;
    case KindIf: {
        // if(value, condition): the value where the condition holds.
        if (node->childCount != 2)
            return kUndefined;
        return PieceHolds(node->children[1], point) ? Evaluate(node->children[0], point) : kUndefined;
    }
    case KindAnd: {
        // Every condition holds.
        for (uint32_t i = 0; i < node->childCount; ++i) {
            const Complex holds = Evaluate(node->children[i], point);
            // The first condition not equal to 1 decides: undefined if its real part is NaN, else
            // 0; an empty list gives 1.
            if (holds != Complex(1, 0))
                return std::isnan(holds.real()) ? kUndefined : 0.0;
        }
        return 1.0;
    }
    case KindLess:
    case KindLeq:
    case KindGreater:
    case KindGeq: {
        if (node->childCount != 2)
            return kUndefined;
        const Complex a = Evaluate(node->children[0], point), b = Evaluate(node->children[1], point);
        // Complex or undefined sides make the comparison undefined rather than false; true and
        // false come back as 1 and 0, which PieceHolds and the and-list test for.
        if (!IsReal(a) || !IsReal(b) || std::isnan(a.real()) || std::isnan(b.real()))
            return kUndefined;
        const double x = a.real(), y = b.real();
        const bool holds = node->kind == KindLess ? x < y : node->kind == KindLeq ? x <= y
                                                          : node->kind == KindGreater ? x > y : x >= y;
        return holds ? 1.0 : 0.0;
    }
    default:
        // Any other kind with one child goes to Function, which also answers undefined for kinds
        // it does not list; other child counts are undefined.
        if (node->childCount == 1)
            return Function(node->kind, Evaluate(node->children[0], point));
        return kUndefined;
    }
}

bool Close(Complex a, Complex b)
{
    // Two undefined values match and one alone fails; otherwise the tolerance is relative to the
    // larger magnitude and absolute near zero: 1000 and 1000.0000005 differ by 5e-7, within
    // 1e-9*1000 = 1e-6.
    bool aUndefined = std::isnan(a.real()) || std::isnan(a.imag());
    bool bUndefined = std::isnan(b.real()) || std::isnan(b.imag());
    if (aUndefined || bUndefined)
        return aUndefined && bUndefined;
    if (a == b)
        return true;
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

}  // namespace

Complex EvaluateTree(const FormulaNode* node, const TestPoint& point)
{
    return Evaluate(node, point);
}

std::set<uint32_t> FreeVariables(const FormulaNode* node)
{
    std::set<uint32_t> codes;
    // An explicit stack instead of recursion; the set drops repeats, so a variable that appears
    // three times gives one code.
    std::vector<const FormulaNode*> pending{node};
    while (!pending.empty()) {
        const FormulaNode* next = pending.back();
        pending.pop_back();
        if (next->kind == KindVariable && next->payload.code != 1 && next->payload.code != 5 &&
            next->payload.code != 'e' && next->payload.code != 'i')
            codes.insert(next->payload.code);
        for (uint32_t i = 0; i < next->childCount; ++i)
            pending.push_back(next->children[i]);
    }
    return codes;
}

::testing::AssertionResult SameValues(const FormulaNode* before, const FormulaNode* after, double low, double high)
{
    // Points bind only the variables of the before tree; a variable found only in after stays
    // unbound there and evaluates undefined, so the comparison fails unless before is undefined
    // too.
    std::set<uint32_t> codes = FreeVariables(before);
    // A fixed seed gives every call the same five points, so a failure repeats on each run.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> value(low, high);
    for (int trial = 0; trial < 5; ++trial) {
        TestPoint point;
        for (uint32_t code : codes)
            point[code] = value(random);
        Complex a = Evaluate(before, point);
        Complex b = Evaluate(after, point);
        if (!Close(a, b)) {
            auto failure = ::testing::AssertionFailure();
            // The message shows both trees, their values and the point as #code=value pairs.
            failure << LinearText(before) << " = " << a << " but " << LinearText(after) << " = " << b << " at";
            for (auto [code, v] : point)
                failure << " #" << code << "=" << v;
            return failure;
        }
    }
    return ::testing::AssertionSuccess();
}
