// The tree's constants as exact numbers of the exact-arithmetic library:
// a decimal is its fraction, pi, e and i themselves, and each operation and
// elementary function is taken exactly, so that sin(pi) is 0 and not a
// ball around it.
#include "modules/BallExact.h"

#include "formula/BallModuleTable.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "modules/BallEvaluator.h"

#include <flint/flint.h>
#include <flint/fmpq.h>

// The exact-arithmetic headers are C: their inline functions take memory
// as void pointers, which C++ converts only when asked.
namespace {
// Wraps a void pointer so that it converts to any object pointer on demand. C++ will not assign a
// plain void* to a typed pointer, but the inline functions of the ca headers do that with what
// flint_malloc returns.
struct AnyPointer {
    void* p;
    template <typename T>
    operator T*() const
    {
        return static_cast<T*>(p);
    }
};
}  // namespace
// These macros are in force only while ca.h and ca_mat.h are included, and are undone right after.
// The parenthesised name calls the real allocator, not the macro, and the result is wrapped so
// that it converts to whatever pointer type the header assigns it to.
#define flint_malloc(size) AnyPointer{(flint_malloc)(size)}
#define flint_realloc(pointer, size) AnyPointer{(flint_realloc)(pointer, size)}
#define flint_calloc(count, size) AnyPointer{(flint_calloc)(count, size)}
#include <ca.h>
#include <ca_mat.h>
#undef flint_malloc
#undef flint_realloc
#undef flint_calloc

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>

namespace {

// Past these an exact number grows too large to be worth its time: such a
// question is left Unknown, and the ball shows what it holds.
constexpr int64_t kLargestTenPower = 2000;
// Whole-number exponents, and both parts of a rational exponent, must lie within ±4096. Each
// conversion visits at most 400 nodes and goes at most 64 levels deep; past any of these the
// conversion answers false.
constexpr slong kLargestWholePower = 4096;
constexpr int32_t kMostNodes = 400;
constexpr int32_t kDeepest = 64;

// Owns one ca_t inside the context it was made with. It must be destroyed before that context is
// cleared, which the scoped use inside each question ensures.
struct Exact {
    ca_t v;
    ca_ctx_struct* ctx;
    explicit Exact(ca_ctx_struct* c) : ctx(c) { ca_init(v, ctx); }
    ~Exact() { ca_clear(v, ctx); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
};

// One exact-arithmetic context per thread, shared by nested sessions. users counts the
// ExactSession objects alive, and the cached answers live and die with the context.
struct Session {
    ca_ctx_t ctx;
    int32_t users = 0;
    // Answers already found: each precision of a proof asks again.
    std::map<std::tuple<int, const void*, const void*, int64_t>, std::pair<Exactly, std::string>> answers;
};

// Null outside any ExactSession. Every exact question then answers Unmodelled without touching the
// library.
thread_local Session* current = nullptr;

// True when n fits a signed word and lies within ±kLargestWholePower. For example, 4096 passes and
// 4097 fails.
bool Small(const fmpz_t n)
{
    return fmpz_fits_si(n) && fmpz_get_si(n) >= -kLargestWholePower && fmpz_get_si(n) <= kLargestWholePower;
}

// Maps the library's three-way truth onto Exactly. T_UNKNOWN becomes Unknown, never a guess.
Exactly FromTruth(truth_t t)
{
    return t == T_TRUE ? Exactly::Yes : t == T_FALSE ? Exactly::No : Exactly::Unknown;
}

// A decimal text ("-1.25e-7", "12") as its exact fraction; false past the
// sizes kept.
bool ReadDecimal(const char* text, fmpq_t out)
{
    // Trace for "-1.25e-7": sign negative, digits "125", shift -2 from the two digits after the
    // point, then -7 from the exponent, so shift is -9. The result is -125/10^9, which the
    // fraction setter reduces. For "12", shift is 0 and the denominator is 1.
    std::string digits;
    int64_t shift = 0;
    bool negative = false;
    bool point = false;
    const char* p = text;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    for (; *p && *p != 'e' && *p != 'E'; ++p) {
        // Only the first point is taken. A second point falls to the else branch, so "1.2.3" is
        // refused.
        if (*p == '.' && !point) {
            point = true;
        } else if (*p >= '0' && *p <= '9') {
            digits.push_back(*p);
            // Each digit after the point divides by ten once more. The digits themselves are kept
            // as one whole number.
            shift -= point ? 1 : 0;
        } else {
            return false;
        }
    }
    // Text with no digits at all (".", "-") is refused, as is text with more than 400 digits.
    if (digits.empty() || digits.size() > 400)
        return false;
    if (*p) {
        char* end = nullptr;
        const long long power = std::strtoll(p + 1, &end, 10);
        // The whole exponent text must be a number in range. A trailing character such as "e5x"
        // leaves end off the terminator and is refused.
        if (!end || *end || power > kLargestTenPower || power < -kLargestTenPower)
            return false;
        shift += power;
    }
    if (shift > kLargestTenPower || shift < -kLargestTenPower)
        return false;
    fmpz_t m, ten;
    fmpz_init(m);
    fmpz_init(ten);
    fmpz_set_str(m, digits.c_str(), 10);
    if (negative)
        fmpz_neg(m, m);
    fmpz_set_ui(ten, 10);
    // ten becomes 10^|shift|. A non-negative shift multiplies it into the numerator and resets the
    // denominator to 1.
    fmpz_pow_ui(ten, ten, static_cast<ulong>(shift < 0 ? -shift : shift));
    if (shift >= 0) {
        fmpz_mul(m, m, ten);
        fmpz_one(ten);
    }
    fmpq_set_fmpz_frac(out, m, ten);
    fmpz_clear(m);
    fmpz_clear(ten);
    return true;
}

// Turns a formula tree into one exact ca number within the caller's scope and context. It also
// carries the letter to substitute and the counters that cap and track the walk.
struct Converter {
    BallScope& scope;
    ca_ctx_struct* ctx;
    // Counts every node visited by this converter across Convert and Slope together. The cap
    // therefore bounds the whole question, not one subtree.
    int32_t nodes = 0;
    // A letter that stands for another tree's value (an integral's variable
    // at an end of its range); null for none.
    const FormulaNode* substitute = nullptr;
    uint32_t substituteCode = 0;

    bool Convert(const FormulaNode* node, ca_t out, int32_t depth);
    bool Slope(const FormulaNode* node, ca_t out, ca_t slope, int32_t depth);
    bool FunctionSlope(int32_t kind, const ca_t x, const ca_t dx, ca_t out, ca_t slope);
    bool PowerSlope(const FormulaNode* base, const FormulaNode* exponent, bool root, ca_t out, ca_t slope,
                    int32_t depth);
    // Times the substituted letter was met: none, and a subtree is constant.
    int32_t substituted = 0;

    // A child index past childCount answers false instead of reading outside the array.
    bool Child(const FormulaNode* node, uint32_t i, ca_t out, int32_t depth)
    {
        return i < node->childCount && Convert(node->children[i], out, depth + 1);
    }

    // The query's decimal text is preferred, since it is exact ("0.1" becomes 1/10). Without that
    // text, the node's double is used only when it was typed and not folded.
    bool Number(const FormulaNode* node, ca_t out)
    {
        char text[96];
        if (scope.query->numberText && scope.query->numberText(node, text, sizeof text)) {
            fmpq_t q;
            fmpq_init(q);
            const bool read = ReadDecimal(text, q);
            if (read)
                ca_set_fmpq(out, q, ctx);
            fmpq_clear(q);
            return read;
        }
        const NumberPayload* number = node->payload.number;
        // A folded constant's rounded double is not its exact value.
        if (!number || !std::isfinite(number->value) || number->roundingSteps != 0)
            return false;
        // The double's binary value is taken exactly. For example, 0.1 reaching here is not 1/10.
        ca_set_d(out, number->value, ctx);
        return true;
    }

    // A sum's index: its ball is the whole number exactly.
    bool WholeBound(const acb_struct* value, ca_t out)
    {
        // The index converts only when its ball has zero imaginary part and its real part contains
        // exactly one integer.
        fmpz_t n;
        fmpz_init(n);
        const bool whole = arb_is_zero(acb_imagref(value)) && arb_get_unique_fmpz(n, acb_realref(value));
        if (whole)
            ca_set_fmpz(out, n, ctx);
        fmpz_clear(n);
        return whole;
    }

    bool Variable(const FormulaNode* node, ca_t out)
    {
        // The innermost binding of the letter: a point the whole query is
        // asked at is its double, exactly (a traced or plotted point); a
        // variable an integral or a sum binds runs over a ball of values.
        for (size_t i = scope.bound.size(); i-- > 0;) {
            // The search runs from the innermost binding outwards, so an inner binding of the same
            // letter hides an outer one.
            if (scope.bound[i].code != node->payload.code)
                continue;
            if (scope.bound[i].whole)
                return WholeBound(scope.bound[i].value, out);
            // A binding's position in scope.bound is matched to the query's boundValues at the
            // same index. A binding past boundCount, such as a ball variable of an integral, has
            // no exact point and fails.
            const BallQuery* query = scope.query;
            if (i >= static_cast<size_t>(query->boundCount) || !query->boundValues ||
                !std::isfinite(query->boundValues[i]))
                return false;
            ca_set_d(out, query->boundValues[i], ctx);
            return true;
        }
        // A bound-variable node with no binding is not a constant and fails. Named constants are
        // recognised only for plain variables.
        if (node->kind != KindVariable)
            return false;
        switch (node->payload.code) {
        case CodePi: ca_pi(out, ctx); return true;
        case CodeE: ca_one(out, ctx); ca_exp(out, out, ctx); return true;
        // One degree is exactly pi/180.
        case CodeDegree: ca_pi(out, ctx); ca_div_ui(out, out, 180, ctx); return true;
        case CodeI:
            // In real arithmetic i has no value, so conversion fails.
            if (!scope.complex)
                return false;
            ca_i(out, ctx);
            return true;
        default: return false;
        }
    }

    // base^exponent with the branches of the ball evaluator: a rational
    // power with an odd denominator of a negative real base is the real
    // root in real arithmetic, any other power of a base not positive the
    // principal one in complex arithmetic.
    bool Power(const ca_t base, const ca_t exponent, ca_t out)
    {
        fmpq_t q;
        fmpq_init(q);
        bool ok = false;
        if (ca_get_fmpq(q, exponent, ctx)) {
            // Whole exponent: a negative power is taken only when the base is proven nonzero. For
            // example, 0^-1 and an undecided base both answer false.
            if (fmpz_is_one(fmpq_denref(q))) {
                if (Small(fmpq_numref(q)) &&
                    !(fmpz_sgn(fmpq_numref(q)) < 0 && ca_check_is_zero(base, ctx) != T_FALSE)) {
                    ca_pow_fmpz(out, base, fmpq_numref(q), ctx);
                    ok = true;
                }
            } else if (Small(fmpq_numref(q)) &&
                       Small(fmpq_denref(q))) {
                ok = RationalPower(base, q, out);
            }
        } else if (scope.complex || Positive(base)) {
            // The principal power as e^(exponent ln base): the library
            // keeps its own power of an irrational exponent unsimplified
            // (e^(ln 2) is not found to be 2), its exp and log are.
            ok = ca_check_is_zero(base, ctx) == T_FALSE;
            if (ok) {
                ca_log(out, base, ctx);
                ca_mul(out, out, exponent, ctx);
                ca_exp(out, out, ctx);
            }
        }
        fmpq_clear(q);
        return ok;
    }

    // Positive only when proven greater than zero. An undecided comparison counts as not positive.
    bool Positive(const ca_t x)
    {
        Exact zero(ctx);
        return ca_check_gt(x, zero.v, ctx) == T_TRUE;
    }

    bool RationalPower(const ca_t base, const fmpq_t q, ca_t out)
    {
        // A zero base gives 0 for a positive exponent and false otherwise. A base not proven zero
        // or nonzero answers false.
        const truth_t zero = ca_check_is_zero(base, ctx);
        if (zero == T_TRUE) {
            if (fmpz_sgn(fmpq_numref(q)) <= 0)
                return false;
            ca_zero(out, ctx);
            return true;
        }
        if (zero != T_FALSE)
            return false;
        // Real arithmetic with an odd denominator takes the real root of a negative base. For
        // (-8)^(1/3), the magnitude 8 gives 2, and the odd numerator negates it to -2. For
        // (-8)^(2/3) the result is 4.
        if (!scope.complex && fmpz_is_odd(fmpq_denref(q))) {
            const truth_t negative = ca_check_is_negative_real(base, ctx);
            if (negative == T_UNKNOWN)
                return false;
            if (negative == T_TRUE) {
                Exact magnitude(ctx);
                ca_neg(magnitude.v, base, ctx);
                ca_pow_fmpq(out, magnitude.v, q, ctx);
                if (fmpz_is_odd(fmpq_numref(q)))
                    ca_neg(out, out, ctx);
                return true;
            }
        }
        ca_pow_fmpq(out, base, q, ctx);
        return true;
    }

    // sinh, cosh, tanh and their reciprocals through e^x.
    bool Hyperbolic(int32_t kind, const ca_t x, ca_t out)
    {
        // sinh = (e^x - e^-x)/2 and cosh = (e^x + e^-x)/2. The other four are built from these two
        // by division or inversion.
        Exact up(ctx), down(ctx), s(ctx), c(ctx);
        ca_exp(up.v, x, ctx);
        ca_inv(down.v, up.v, ctx);
        ca_sub(s.v, up.v, down.v, ctx);
        ca_div_ui(s.v, s.v, 2, ctx);
        ca_add(c.v, up.v, down.v, ctx);
        ca_div_ui(c.v, c.v, 2, ctx);
        switch (kind) {
        case KindSinh: ca_set(out, s.v, ctx); return true;
        case KindCosh: ca_set(out, c.v, ctx); return true;
        case KindTanh: ca_div(out, s.v, c.v, ctx); return true;
        case KindCoth: ca_div(out, c.v, s.v, ctx); return true;
        case KindSech: ca_inv(out, c.v, ctx); return true;
        case KindCsch: ca_inv(out, s.v, ctx); return true;
        default: return false;
        }
    }

    // The determinant (or the trace) of a square matrix of elements, as
    // the balls take Det, Trace and |M|; false for any other operand.
    bool Square(const FormulaNode* node, bool trace, ca_t out, int32_t depth)
    {
        // Parentheses around the operand are peeled off. Only a KindMatrix with equal row and
        // column counts and n*n elements is accepted.
        while (node && node->kind == KindParentheses && node->childCount == 1)
            node = node->children[0];
        if (!node || node->kind != KindMatrix)
            return false;
        const slong n = node->payload.pair.low;
        if (n <= 0 || n != node->payload.pair.high || static_cast<slong>(node->childCount) != n * n)
            return false;
        ca_mat_t m;
        ca_mat_init(m, n, n, ctx);
        bool ok = true;
        for (slong k = 0; k < n * n && ok; ++k)
            ok = Convert(node->children[k], ca_mat_entry(m, k / n, k % n), depth + 1);
        if (ok) {
            if (trace)
                ca_mat_trace(out, m, ctx);
            else
                ca_mat_det(out, m, ctx);
        }
        ca_mat_clear(m, ctx);
        return ok;
    }

    // A function of one argument: false for one not modelled here.
    bool Function(int32_t kind, const ca_t x, ca_t out)
    {
        // Sec and Csc are the inverses of cos and sin. Any kind not listed answers false, so the
        // caller gives up.
        switch (kind) {
        case KindSin: ca_sin(out, x, ctx); return true;
        case KindCos: ca_cos(out, x, ctx); return true;
        case KindTan: ca_tan(out, x, ctx); return true;
        case KindCot: ca_cot(out, x, ctx); return true;
        case KindSec: ca_cos(out, x, ctx); ca_inv(out, out, ctx); return true;
        case KindCsc: ca_sin(out, x, ctx); ca_inv(out, out, ctx); return true;
        case KindExp: ca_exp(out, x, ctx); return true;
        case KindLn: ca_log(out, x, ctx); return true;
        case KindAsin: ca_asin(out, x, ctx); return true;
        case KindAcos: ca_acos(out, x, ctx); return true;
        case KindAtan: ca_atan(out, x, ctx); return true;
        case KindAbs: ca_abs(out, x, ctx); return true;
        case KindFloor: ca_floor(out, x, ctx); return true;
        case KindCeil: ca_ceil(out, x, ctx); return true;
        case KindSgn: ca_sgn(out, x, ctx); return true;
        case KindSqrt: ca_sqrt(out, x, ctx); return true;
        case KindSinh:
        case KindCosh:
        case KindTanh:
        case KindCoth:
        case KindSech:
        case KindCsch: return Hyperbolic(kind, x, out);
        default: return false;
        }
    }
};

bool Converter::Convert(const FormulaNode* node, ca_t out, int32_t depth)
{
    // Null nodes, trees deeper than kDeepest and a walk past kMostNodes all answer false.
    if (!node || depth > kDeepest || ++nodes > kMostNodes)
        return false;
    switch (node->kind) {
    case KindNumber: return Number(node, out);
    case KindVariable:
    case KindBoundVariable:
        // The substituted letter is replaced by converting the other tree in its place. The count
        // lets Slope tell whether a subtree depends on the letter.
        if (substitute && node->payload.code == substituteCode) {
            ++substituted;
            return Convert(substitute, out, depth + 1);
        }
        return Variable(node, out);
    case KindParentheses: return node->childCount == 1 && Child(node, 0, out, depth);
    case KindMinus:
        if (node->childCount != 1 || !Child(node, 0, out, depth))
            return false;
        ca_neg(out, out, ctx);
        return true;
    case KindSum:
    case KindProduct: {
        // The first child seeds the result, and the rest are added or multiplied into it in order.
        // An empty sum or product fails.
        if (node->childCount == 0 || !Child(node, 0, out, depth))
            return false;
        Exact term(ctx);
        for (uint32_t i = 1; i < node->childCount; ++i) {
            if (!Child(node, i, term.v, depth))
                return false;
            if (node->kind == KindSum)
                ca_add(out, out, term.v, ctx);
            else
                ca_mul(out, out, term.v, ctx);
        }
        return true;
    }
    case KindFraction: {
        Exact d(ctx);
        // The divisor must be proven nonzero. A divisor that is zero or undecided fails instead of
        // dividing.
        if (node->childCount != 2 || !Child(node, 0, out, depth) || !Child(node, 1, d.v, depth) ||
            ca_check_is_zero(d.v, ctx) != T_FALSE)
            return false;
        ca_div(out, out, d.v, ctx);
        return true;
    }
    case KindPower: {
        if (node->childCount != 2)
            return false;
        Exact base(ctx), exponent(ctx);
        if (!Child(node, 0, base.v, depth) || !Child(node, 1, exponent.v, depth))
            return false;
        return Power(base.v, exponent.v, out);
    }
    case KindSqrt:
        // The two-child form is the index-th root, taken as radicand^(1/index) through Power. So
        // the cube root of -8 in real arithmetic is -2. A one-child square root falls through to
        // Function.
        if (node->childCount == 2) {
            Exact radicand(ctx), index(ctx);
            if (!Child(node, 0, radicand.v, depth) || !Child(node, 1, index.v, depth) ||
                ca_check_is_zero(index.v, ctx) != T_FALSE)
                return false;
            ca_inv(index.v, index.v, ctx);
            return Power(radicand.v, index.v, out);
        }
        break;
    case KindMod: {
        // a - b floor(a / b), as the balls take it.
        const FormulaNode* list = node->childCount == 1 ? node->children[0] : node;
        while (list->kind == KindParentheses && list->childCount == 1)
            list = list->children[0];
        if (list->kind != KindComma && list != node)
            return false;
        Exact b(ctx), q(ctx);
        if (list->childCount != 2 || !Child(list, 0, out, depth) || !Child(list, 1, b.v, depth) ||
            ca_check_is_zero(b.v, ctx) != T_FALSE)
            return false;
        ca_div(q.v, out, b.v, ctx);
        ca_floor(q.v, q.v, ctx);
        ca_mul(q.v, q.v, b.v, ctx);
        ca_sub(out, out, q.v, ctx);
        return true;
    }
    case KindDet:
    case KindTrace:
        return node->childCount == 1 && Square(node->children[0], node->kind == KindTrace, out, depth);
    // A square matrix operand gives its determinant. Anything else breaks out to the one-argument
    // abs.
    case KindAbs:
        // |M| of a square matrix is its determinant.
        if (node->childCount == 1 && Square(node->children[0], false, out, depth))
            return true;
        break;
    case KindLog: {
        Exact x(ctx), base(ctx);
        // One argument means base 10. Otherwise the second child is the base, and the value is ln
        // x / ln base. The base's log must be proven nonzero, so base 1 fails.
        if (node->childCount < 1 || !Child(node, 0, x.v, depth))
            return false;
        if (node->childCount == 1)
            ca_set_ui(base.v, 10, ctx);
        else if (!Child(node, 1, base.v, depth))
            return false;
        ca_log(x.v, x.v, ctx);
        ca_log(base.v, base.v, ctx);
        if (ca_check_is_zero(base.v, ctx) != T_FALSE)
            return false;
        ca_div(out, x.v, base.v, ctx);
        return true;
    }
    default:
        break;
    }
    // Any remaining kind is taken as a one-argument function of its single child. Nodes with
    // several children and no rule above fail.
    if (node->childCount != 1)
        return false;
    Exact x(ctx);
    return Child(node, 0, x.v, depth) && Function(node->kind, x.v, out);
}

// Only a proven zero counts. An undecided value is treated as not zero.
bool IsZero(const ca_t x, ca_ctx_struct* ctx)
{
    return ca_check_is_zero(x, ctx) == T_TRUE;
}

// The derivative of f(x) from f's own value at x: x' times f'(x); false for
// a function with no rule here.
bool Converter::FunctionSlope(int32_t kind, const ca_t x, const ca_t dx, ca_t out, ca_t slope)
{
    // The function's value is found first, so out is set even when the slope needs no rule. When
    // the argument's slope is zero, any function Function handles yields slope 0.
    if (!Function(kind, x, out))
        return false;
    if (IsZero(dx, ctx)) {
        ca_zero(slope, ctx);
        return true;
    }
    Exact d(ctx);
    switch (kind) {
    case KindSin: ca_cos(d.v, x, ctx); break;
    case KindCos: ca_sin(d.v, x, ctx); ca_neg(d.v, d.v, ctx); break;
    // tan' is 1/cos^2, sinh' is cosh, cosh' is sinh and ln' is 1/x. The choice of ca_add or ca_sub
    // below picks (e^x + e^-x)/2 for sinh and (e^x - e^-x)/2 for cosh.
    case KindTan: ca_cos(d.v, x, ctx); ca_sqr(d.v, d.v, ctx); ca_inv(d.v, d.v, ctx); break;
    case KindExp:
    case KindSinh:
    case KindCosh: {
        Exact up(ctx), down(ctx);
        ca_exp(up.v, x, ctx);
        ca_inv(down.v, up.v, ctx);
        if (kind == KindExp) {
            ca_set(d.v, up.v, ctx);
        } else {
            (kind == KindSinh ? ca_add : ca_sub)(d.v, up.v, down.v, ctx);
            ca_div_ui(d.v, d.v, 2, ctx);
        }
        break;
    }
    case KindLn:
        if (ca_check_is_zero(x, ctx) != T_FALSE)
            return false;
        ca_inv(d.v, x, ctx);
        break;
    case KindSqrt:
        // sqrt' = 1/(2 sqrt x), using the value already in out. At zero it has no finite value, so
        // that case fails.
        if (ca_check_is_zero(out, ctx) != T_FALSE)
            return false;
        ca_inv(d.v, out, ctx);
        ca_div_ui(d.v, d.v, 2, ctx);
        break;
    default: return false;
    }
    // Chain rule: the function's derivative times the argument's slope.
    ca_mul(slope, d.v, dx, ctx);
    return true;
}

// base^exponent (the root of that index when root) and its derivative:
// e b^(e-1) b' for a constant exponent, else b^e (e' ln b + e b'/b).
bool Converter::PowerSlope(const FormulaNode* base, const FormulaNode* exponent, bool root, ca_t out, ca_t slope,
                           int32_t depth)
{
    Exact b(ctx), db(ctx), e(ctx), de(ctx), less(ctx);
    if (!Slope(base, b.v, db.v, depth + 1) || !Slope(exponent, e.v, de.v, depth + 1))
        return false;
    // For a root, the exponent becomes 1/k and its slope -k'/k^2. less temporarily holds 1/k^2.
    if (root) {
        if (ca_check_is_zero(e.v, ctx) != T_FALSE)
            return false;
        ca_inv(e.v, e.v, ctx);
        ca_sqr(less.v, e.v, ctx);
        ca_mul(de.v, de.v, less.v, ctx);
        ca_neg(de.v, de.v, ctx);
    }
    if (!Power(b.v, e.v, out))
        return false;
    // Constant exponent: e b^(e-1) b'. For x^3 at x = 2 this gives 8 with slope 3*4*1 = 12. Both
    // slopes being zero gives slope 0 without any further power.
    if (IsZero(de.v, ctx)) {
        if (IsZero(db.v, ctx)) {
            ca_zero(slope, ctx);
            return true;
        }
        ca_sub_ui(less.v, e.v, 1, ctx);
        if (!Power(b.v, less.v, slope))
            return false;
        ca_mul(slope, slope, e.v, ctx);
        ca_mul(slope, slope, db.v, ctx);
        return true;
    }
    // Varying exponent needs ln b, so b must be proven nonzero. For 2^x at x = 1 the slope is
    // 2*(1*ln 2 + 0) = 2 ln 2.
    if (ca_check_is_zero(b.v, ctx) != T_FALSE)
        return false;
    ca_log(less.v, b.v, ctx);
    ca_mul(de.v, de.v, less.v, ctx);
    ca_div(db.v, db.v, b.v, ctx);
    ca_mul(db.v, db.v, e.v, ctx);
    ca_add(de.v, de.v, db.v, ctx);
    ca_mul(slope, out, de.v, ctx);
    return true;
}

// The node's value and its derivative by the substituted letter, both
// exact, by the rules of differentiation: false where a rule is missing.
bool Converter::Slope(const FormulaNode* node, ca_t out, ca_t slope, int32_t depth)
{
    if (!node || depth > kDeepest || ++nodes > kMostNodes)
        return false;
    // The slope starts at zero. A letter other than the substituted one, or a constant, keeps it
    // there.
    ca_zero(slope, ctx);
    switch (node->kind) {
    case KindVariable:
    case KindBoundVariable:
        if (substitute && node->payload.code == substituteCode) {
            ca_one(slope, ctx);
            return Convert(substitute, out, depth + 1);
        }
        return Variable(node, out);
    case KindParentheses: return node->childCount == 1 && Slope(node->children[0], out, slope, depth + 1);
    case KindMinus:
        if (node->childCount != 1 || !Slope(node->children[0], out, slope, depth + 1))
            return false;
        ca_neg(out, out, ctx);
        ca_neg(slope, slope, ctx);
        return true;
    case KindSum:
    case KindProduct: {
        if (node->childCount == 0 || !Slope(node->children[0], out, slope, depth + 1))
            return false;
        Exact term(ctx), dterm(ctx), cross(ctx);
        for (uint32_t i = 1; i < node->childCount; ++i) {
            if (!Slope(node->children[i], term.v, dterm.v, depth + 1))
                return false;
            if (node->kind == KindSum) {
                ca_add(out, out, term.v, ctx);
                ca_add(slope, slope, dterm.v, ctx);
            } else {
                // The product rule updates the slope with the running product before that product
                // takes the new factor. The order matters: reversing it would count term twice in
                // the cross term.
                ca_mul(slope, slope, term.v, ctx);
                ca_mul(cross.v, out, dterm.v, ctx);
                ca_add(slope, slope, cross.v, ctx);
                ca_mul(out, out, term.v, ctx);
            }
        }
        return true;
    }
    case KindFraction: {
        // For u = x, v = x at x = 2, the value is 1 and the slope is (1 - 1*1)/2 = 0.
        Exact d(ctx), dd(ctx), cross(ctx);
        if (node->childCount != 2 || !Slope(node->children[0], out, slope, depth + 1) ||
            !Slope(node->children[1], d.v, dd.v, depth + 1) || ca_check_is_zero(d.v, ctx) != T_FALSE)
            return false;
        // (u/v)' = (u' - (u/v) v') / v
        ca_div(out, out, d.v, ctx);
        ca_mul(cross.v, out, dd.v, ctx);
        ca_sub(slope, slope, cross.v, ctx);
        ca_div(slope, slope, d.v, ctx);
        return true;
    }
    case KindPower:
        return node->childCount == 2 && PowerSlope(node->children[0], node->children[1], false, out, slope, depth);
    case KindSqrt:
        if (node->childCount == 2)
            return PowerSlope(node->children[0], node->children[1], true, out, slope, depth);
        break;
    default: break;
    }
    // Any node with one child first tries the chain rule through FunctionSlope.
    Exact x(ctx), dx(ctx);
    if (node->childCount == 1 && Slope(node->children[0], x.v, dx.v, depth + 1) &&
        FunctionSlope(node->kind, x.v, dx.v, out, slope))
        return true;
    // What has no rule here may still not hold the letter.
    const int32_t before = substituted;
    // A subtree with no rule may still be constant. It is accepted with slope 0 only if converting
    // it met the letter no times. For example, atan(x) is refused, while atan(pi) is not.
    ca_zero(slope, ctx);
    return Convert(node, out, depth) && substituted == before;
}

// The node as an exact number, false when it is not modelled or not a
// finite number.
bool Convert(const FormulaNode* node, BallScope& scope, ca_t out)
{
    // Needs a live ExactSession, since current must be set. Infinities and other non-numbers that
    // ca produces are rejected, as well as failed conversions.
    Converter converter{scope, current->ctx};
    return converter.Convert(node, out, 0) && ca_check_is_number(out, current->ctx) == T_TRUE;
}

// Looks the question up, or asks it and keeps the answer.
template <typename Ask>
std::pair<Exactly, std::string> Answer(int op, const void* a, const void* b, int64_t n, Ask ask)
{
    // Keys are the question's code, the node addresses and the number. The same question on the
    // same nodes reuses its answer, whatever it was, until the last session ends.
    if (!current)
        return {Exactly::Unmodelled, {}};
    const auto key = std::make_tuple(op, a, b, n);
    auto found = current->answers.find(key);
    if (found != current->answers.end())
        return found->second;
    const std::pair<Exactly, std::string> answer = ask(current->ctx);
    current->answers.emplace(key, answer);
    return answer;
}

}  // namespace

// The first session on a thread makes the context, and nested ones share it. The last one to end
// clears the context and every cached answer.
ExactSession::ExactSession()
{
    if (!current) {
        current = new Session;
        ca_ctx_init(current->ctx);
    }
    ++current->users;
}

ExactSession::~ExactSession()
{
    if (--current->users > 0)
        return;
    ca_ctx_clear(current->ctx);
    delete current;
    current = nullptr;
}

Exactly ExactlyEquals(const FormulaNode* node, BallScope& scope, int64_t n, ExactPart part)
{
    // The chosen part of the value, or the whole value for any other part, minus n, tested for
    // zero. sin(pi) against 0 answers Yes.
    return Answer(1 + static_cast<int>(part), node, nullptr, n, [&](ca_ctx_struct* ctx) {
               Exact x(ctx);
               if (!Convert(node, scope, x.v))
                   return std::make_pair(Exactly::Unmodelled, std::string());
               if (part == ExactPart::Real)
                   ca_re(x.v, x.v, ctx);
               else if (part == ExactPart::Imaginary)
                   ca_im(x.v, x.v, ctx);
               ca_sub_si(x.v, x.v, static_cast<slong>(n), ctx);
               return std::make_pair(FromTruth(ca_check_is_zero(x.v, ctx)), std::string());
           })
        .first;
}

Exactly ExactlyZeroWith(const FormulaNode* node, uint32_t code, const FormulaNode* at, int32_t apply, BallScope& scope)
{
    // The node with the letter code replaced by the tree at, then passed through the function kind
    // apply unless apply is 0, tested for zero. A kind Function does not know answers Unmodelled.
    return Answer(20, node, at, apply, [&](ca_ctx_struct* ctx) {
               Exact x(ctx);
               Converter converter{scope, ctx, 0, at, code};
               if (!converter.Convert(node, x.v, 0) || (apply != 0 && !converter.Function(apply, x.v, x.v)) ||
                   ca_check_is_number(x.v, ctx) != T_TRUE)
                   return std::make_pair(Exactly::Unmodelled, std::string());
               return std::make_pair(FromTruth(ca_check_is_zero(x.v, ctx)), std::string());
           })
        .first;
}

Exactly ExactlyFlatWith(const FormulaNode* node, uint32_t code, const FormulaNode* at, int32_t apply, BallScope& scope)
{
    return Answer(22, node, at, apply, [&](ca_ctx_struct* ctx) {
               Exact x(ctx), slope(ctx), dx(ctx), fx(ctx);
               Converter converter{scope, ctx, 0, at, code};
               if (!converter.Slope(node, x.v, slope.v, 0))
                   return std::make_pair(Exactly::Unmodelled, std::string());
               if (apply != 0) {
                   // With apply, the node's slope becomes the inner slope of the chain rule, so
                   // the slope tested is that of apply(node). The swap hands it over without
                   // copying.
                   ca_swap(dx.v, slope.v, ctx);
                   if (!converter.FunctionSlope(apply, x.v, dx.v, fx.v, slope.v))
                       return std::make_pair(Exactly::Unmodelled, std::string());
               }
               if (ca_check_is_number(slope.v, ctx) != T_TRUE)
                   return std::make_pair(Exactly::Unmodelled, std::string());
               return std::make_pair(FromTruth(ca_check_is_zero(slope.v, ctx)), std::string());
           })
        .first;
}

Exactly ExactlyEqual(const FormulaNode* left, const FormulaNode* right, BallScope& scope)
{
    // Equal when the difference of the two exact values is proven zero.
    return Answer(10, left, right, 0, [&](ca_ctx_struct* ctx) {
               Exact a(ctx), b(ctx);
               if (!Convert(left, scope, a.v) || !Convert(right, scope, b.v))
                   return std::make_pair(Exactly::Unmodelled, std::string());
               ca_sub(a.v, a.v, b.v, ctx);
               return std::make_pair(FromTruth(ca_check_is_zero(a.v, ctx)), std::string());
           })
        .first;
}

Exactly ExactlySingular(const FormulaNode* matrix, BallScope& scope)
{
    // Singular when the determinant of the square matrix is proven zero.
    return Answer(30, matrix, nullptr, 0, [&](ca_ctx_struct* ctx) {
               Exact det(ctx);
               Converter converter{scope, ctx};
               if (!converter.Square(matrix, false, det.v, 0) || ca_check_is_number(det.v, ctx) != T_TRUE)
                   return std::make_pair(Exactly::Unmodelled, std::string());
               return std::make_pair(FromTruth(ca_check_is_zero(det.v, ctx)), std::string());
           })
        .first;
}

bool ExactFloor(const FormulaNode* numerator, const FormulaNode* denominator, bool floor, BallScope& scope,
                fmpz_t out)
{
    // The floor or ceiling of numerator/denominator, or of the numerator alone when denominator is
    // null. The quotient must be proven real, and the divisor proven nonzero. For 7/2, floor is 3
    // and ceiling is 4.
    const auto answer = Answer(floor ? 20 : 21, numerator, denominator, 0, [&](ca_ctx_struct* ctx) {
        Exact a(ctx), b(ctx);
        std::pair<Exactly, std::string> none{Exactly::Unknown, {}};
        if (!Convert(numerator, scope, a.v))
            return none;
        if (denominator) {
            if (!Convert(denominator, scope, b.v) || ca_check_is_zero(b.v, ctx) != T_FALSE)
                return none;
            ca_div(a.v, a.v, b.v, ctx);
        }
        if (ca_check_is_real(a.v, ctx) != T_TRUE)
            return none;
        if (floor)
            ca_floor(a.v, a.v, ctx);
        else
            ca_ceil(a.v, a.v, ctx);
        fmpz_t whole;
        fmpz_init(whole);
        // The whole number is kept as decimal text, since the cached answer holds only an Exactly
        // and a string.
        if (ca_get_fmpz(whole, a.v, ctx)) {
            char* text = fmpz_get_str(nullptr, 10, whole);
            none = {Exactly::Yes, text};
            flint_free(text);
        }
        fmpz_clear(whole);
        return none;
    });
    if (answer.first != Exactly::Yes)
        return false;
    // Reads the whole number back from the text kept with the answer.
    fmpz_set_str(out, answer.second.c_str(), 10);
    return true;
}
