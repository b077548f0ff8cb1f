// Matrix values in ball arithmetic: a determinant, a trace or a 1 x 1
// result of matrices built from constant elements, with products, sums,
// powers, inverses and transposes on the way. A determinant of exact
// elements is exact, so a singular matrix's is 0; an inverse is refused
// where the determinant is 0.
#include "modules/BallEvaluator.h"
#include "modules/BallExact.h"

#include "formula/BallModuleTable.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"

#include <acb_mat.h>

#include <cmath>

namespace {

// A matrix ball that frees itself; 0 x 0 until sized.
class MatrixBall {
public:
    MatrixBall() { acb_mat_init(m, 0, 0); }
    ~MatrixBall() { acb_mat_clear(m); }
    MatrixBall(const MatrixBall&) = delete;
    MatrixBall& operator=(const MatrixBall&) = delete;
    // Clearing before re-initialising drops any earlier entries, so a resized matrix starts with
    // all entries zero; the 0 x 0 start in the constructor is what makes this first clear valid.
    void Resize(slong rows, slong columns)
    {
        acb_mat_clear(m);
        acb_mat_init(m, rows, columns);
    }
    slong Rows() const { return acb_mat_nrows(m); }
    slong Columns() const { return acb_mat_ncols(m); }
    acb_mat_t m;
};

// Only parentheses with exactly one child are unwrapped, and a null node passes through. So ((M))
// yields M, while a parenthesised list of two items is kept as it is.
const FormulaNode* Stripped(const FormulaNode* node)
{
    while (node && node->kind == KindParentheses && node->childCount == 1)
        node = node->children[0];
    return node;
}

// Decided from the tree's shape alone, with nothing evaluated. A sum or product is a matrix when
// any operand is: in 2 M the factor M makes the whole product a matrix. Transpose, negation and
// power look only at their first operand.
bool IsMatrixValued(const FormulaNode* node)
{
    node = Stripped(node);
    switch (node->kind) {
    case KindMatrix:
        return true;
    case KindTranspose:
    case KindSuperscriptT:
    case KindMinus:
    case KindPower:
        return node->childCount > 0 && IsMatrixValued(node->children[0]);
    case KindSum:
    case KindProduct:
        for (uint32_t i = 0; i < node->childCount; ++i) {
            if (IsMatrixValued(node->children[i]))
                return true;
        }
        return false;
    default:
        return false;
    }
}

// A whole number written as a number, possibly negated.
bool WholeExponent(const FormulaNode* node, slong* k)
{
    // For example, "-3" gives *k = -3, while 2.5 or 1e7 give false.
    node = Stripped(node);
    slong sign = 1;
    if (node->kind == KindMinus && node->childCount == 1) {
        sign = -1;
        node = Stripped(node->children[0]);
    }
    if (node->kind != KindNumber)
        return false;
    const double v = node->payload.number->value;
    // The negated comparison also rejects NaN and infinities, and the bound keeps the cast to
    // slong in range.
    if (!(std::fabs(v) < 1e6) || v != std::trunc(v))
        return false;
    *k = sign * static_cast<slong>(v);
    return true;
}

BallStatus Value(const FormulaNode* node, BallScope& scope, MatrixBall& out, slong prec);

// The inverse of a, the value of operand, or undefined as singular where
// the determinant is 0: decided exactly where the elements are written out
// and the exact arithmetic models them, else at the highest precision by a
// ball 0 to a hundred digits, as a determinant line shows it.
BallStatus Invert(const FormulaNode* operand, BallScope& scope, MatrixBall& a, slong prec)
{
    // Only a nonempty square matrix has an inverse here.
    if (a.Rows() != a.Columns() || a.Rows() == 0)
        return BallStatus::Unsupported;
    MatrixBall inverse;
    inverse.Resize(a.Rows(), a.Columns());
    // acb_mat_inv returns nonzero only when it proved the matrix invertible at this precision. The
    // swap moves the inverse into a, and the temporary then frees the old entries.
    if (acb_mat_inv(inverse.m, a.m, prec)) {
        acb_mat_swap(a.m, inverse.m);
        return BallStatus::Ok;
    }
    acb_t det;
    acb_init(det);
    // Once inversion fails, the determinant decides between singular and not yet known. An exactly
    // zero ball can only mean singular.
    acb_mat_det(det, a.m, prec);
    bool singular = acb_is_zero(det);
    // A ball that merely contains 0 is settled by the exact arithmetic when the elements allow it.
    if (!singular && acb_contains_zero(det)) {
        const Exactly exact = ExactlySingular(operand, scope);
        singular = exact == Exactly::Yes;
        // The fallback applies only when the exact arithmetic cannot model the elements and the
        // next doubling of prec would pass capBits, so this is the last precision. There a
        // determinant whose radius is at most 2^-333 (below 10^-100) is taken as 0.
        if (exact == Exactly::Unmodelled && prec * 2 > scope.query->capBits) {
            mag_t radius;
            mag_init(radius);
            mag_hypot(radius, arb_radref(acb_realref(det)), arb_radref(acb_imagref(det)));
            singular = mag_cmp_2exp_si(radius, -333) <= 0;
            mag_clear(radius);
        }
    }
    acb_clear(det);
    // A determinant not shown to be 0 leaves the inverse Indeterminate rather than undefined.
    return singular ? UndefinedBecause(scope, UndefinedReason::Singular) : BallStatus::Indeterminate;
}

BallStatus Power(const FormulaNode* node, BallScope& scope, MatrixBall& out, slong prec)
{
    slong k = 0;
    // The exponent must be a whole constant. A^(1/2) or A^n is Unsupported.
    if (node->childCount != 2 || !WholeExponent(node->children[1], &k))
        return BallStatus::Unsupported;
    BallStatus s = Value(node->children[0], scope, out, prec);
    if (s != BallStatus::Ok)
        return s;
    if (out.Rows() != out.Columns())
        return BallStatus::Unsupported;
    // A negative exponent inverts first and then raises the result to |k|. A^-2 is inv(A) squared,
    // and A^-1 is the inverse alone.
    if (k < 0 && (s = Invert(node->children[0], scope, out, prec)) != BallStatus::Ok)
        return s;
    if (k != -1 && k != 1) {
        MatrixBall power;
        power.Resize(out.Rows(), out.Columns());
        acb_mat_pow_ui(power.m, out.m, static_cast<ulong>(k < 0 ? -k : k), prec);
        acb_mat_swap(out.m, power.m);
    }
    return BallStatus::Ok;
}

// A factor of a product: a matrix, or a scalar that scales it.
BallStatus Multiply(const FormulaNode* node, BallScope& scope, MatrixBall& out, slong prec)
{
    // Scalar factors gather into one scale, applied once at the end. Matrix factors multiply in
    // written order, left to right, since the product does not commute.
    acb_t scale;
    acb_init(scale);
    acb_one(scale);
    bool haveMatrix = false;
    BallStatus s = BallStatus::Ok;
    for (uint32_t i = 0; i < node->childCount && s == BallStatus::Ok; ++i) {
        const FormulaNode* factor = node->children[i];
        if (!IsMatrixValued(factor)) {
            acb_t x;
            acb_init(x);
            s = EvaluateBall(factor, scope, x, prec);
            // A failing scalar still multiplies in, but the loop condition stops at the next test
            // and the scale is never applied.
            acb_mul(scale, scale, x, prec);
            acb_clear(x);
            continue;
        }
        MatrixBall next;
        if ((s = Value(factor, scope, next, prec)) != BallStatus::Ok)
            break;
        // The first matrix factor is swapped into out rather than copied.
        if (!haveMatrix) {
            acb_mat_swap(out.m, next.m);
            haveMatrix = true;
            continue;
        }
        // Shapes must chain: 2 x 3 times 3 x 1 gives 2 x 1, and any mismatch is Unsupported.
        if (out.Columns() != next.Rows()) {
            s = BallStatus::Unsupported;
            break;
        }
        MatrixBall product;
        product.Resize(out.Rows(), next.Columns());
        acb_mat_mul(product.m, out.m, next.m, prec);
        acb_mat_swap(out.m, product.m);
    }
    if (s == BallStatus::Ok)
        acb_mat_scalar_mul_acb(out.m, out.m, scale, prec);
    acb_clear(scale);
    return s;
}

BallStatus Value(const FormulaNode* node, BallScope& scope, MatrixBall& out, slong prec)
{
    node = Stripped(node);
    BallStatus s;
    switch (node->kind) {
    case KindMatrix: {
        // The node stores rows in payload.pair.low and columns in payload.pair.high, with children
        // in row-major order. In a 2 x 3 matrix, entry (1, 2) is child 1*3+2 = 5.
        const slong rows = node->payload.pair.low, columns = node->payload.pair.high;
        if (rows <= 0 || columns <= 0 || static_cast<slong>(node->childCount) != rows * columns)
            return BallStatus::Unsupported;
        out.Resize(rows, columns);
        for (slong r = 0; r < rows; ++r) {
            for (slong c = 0; c < columns; ++c) {
                // Each element is an ordinary ball value. Its first failure ends the matrix with
                // that status.
                if ((s = EvaluateBall(node->children[r * columns + c], scope, acb_mat_entry(out.m, r, c), prec)) !=
                    BallStatus::Ok)
                    return s;
            }
        }
        return BallStatus::Ok;
    }
    case KindTranspose:
    case KindSuperscriptT: {
        // With no operand the result is Unsupported; otherwise it is the operand's own status.
        if (node->childCount < 1 || (s = Value(node->children[0], scope, out, prec)) != BallStatus::Ok)
            return node->childCount < 1 ? BallStatus::Unsupported : s;
        MatrixBall t;
        t.Resize(out.Columns(), out.Rows());
        acb_mat_transpose(t.m, out.m);
        acb_mat_swap(out.m, t.m);
        return BallStatus::Ok;
    }
    case KindMinus:
        if (node->childCount != 1 || (s = Value(node->children[0], scope, out, prec)) != BallStatus::Ok)
            return node->childCount != 1 ? BallStatus::Unsupported : s;
        acb_mat_neg(out.m, out.m);
        return BallStatus::Ok;
    case KindSum: {
        for (uint32_t i = 0; i < node->childCount; ++i) {
            MatrixBall term;
            // The first term is evaluated straight into out and every later term into a scratch
            // matrix. A scalar term reaches Value's default and makes the sum Unsupported.
            if ((s = Value(node->children[i], scope, i == 0 ? out : term, prec)) != BallStatus::Ok)
                return s;
            if (i == 0)
                continue;
            // Terms must share out's shape exactly.
            if (term.Rows() != out.Rows() || term.Columns() != out.Columns())
                return BallStatus::Unsupported;
            acb_mat_add(out.m, out.m, term.m, prec);
        }
        // An empty sum has no shape, so it is Unsupported.
        return node->childCount > 0 ? BallStatus::Ok : BallStatus::Unsupported;
    }
    case KindProduct:
        return Multiply(node, scope, out, prec);
    case KindPower:
        return Power(node, scope, out, prec);
    default:
        return BallStatus::Unsupported;
    }
}

}  // namespace

BallStatus EvaluateMatrixBall(const FormulaNode* node, BallScope& scope, acb_t result, slong prec)
{
    const int32_t kind = node->kind;
    MatrixBall m;
    BallStatus s;
    // These kinds produce a matrix, not a number.
    if (kind == KindMatrix || kind == KindTranspose || kind == KindSuperscriptT) {
        // A matrix value is a number only when it is 1 x 1.
        if ((s = Value(node, scope, m, prec)) != BallStatus::Ok)
            return s;
        if (m.Rows() != 1 || m.Columns() != 1)
            return BallStatus::Unsupported;
        acb_set(result, acb_mat_entry(m.m, 0, 0));
        return BallStatus::Ok;
    }
    // Det, Trace, and |M| for a square matrix: one operand.
    if (node->childCount != 1 || (kind != KindDet && kind != KindTrace && kind != KindAbs))
        return BallStatus::Unsupported;
    if ((s = Value(node->children[0], scope, m, prec)) != BallStatus::Ok)
        return s;
    if (m.Rows() != m.Columns() || m.Rows() == 0)
        return BallStatus::Unsupported;
    // Det and |M| both yield the determinant, so |M| here is never an elementwise or norm value.
    if (kind == KindTrace)
        acb_mat_trace(result, m.m, prec);
    else
        acb_mat_det(result, m.m, prec);
    // A non-finite trace or determinant is reported as Indeterminate rather than Ok.
    return acb_is_finite(result) ? BallStatus::Ok : BallStatus::Indeterminate;
}
