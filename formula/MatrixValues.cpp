#include "formula/MatrixValues.h"

#include "CoreUtilities/MemoryBudget.h"
#include "formula/BallValue.h"
#include "formula/CopyTree.h"
#include "formula/ExactValue.h"
#include "formula/FoldedNumber.h"
#include "formula/FormulaNode.h"
#include "formula/MatrixPass.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/Simplifier.h"
#include "formula/SubtreeValue.h"
#include "formula/TreeConstness.h"
#include "formula/TreeRewrite.h"
#include "numerics/MatrixInverse.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The operand of abs, Det or a power's base.
FormulaNode* Operand(const FormulaNode* node)
{
    return node->childCount > 0 ? node->children[0] : nullptr;
}

bool HasConstantElements(const FormulaNode* matrix, const DocState* doc)
{
    for (uint32_t i = 0; i < matrix->childCount; ++i) {
        if (!IsConstantTree(matrix->children[i], doc))
            return false;
    }
    return true;
}

bool IsConstantSquareMatrix(const FormulaNode* node, const DocState* doc)
{
    return node && IsSquareMatrix(node) && HasConstantElements(node, doc);
}

// The numbers of a constant square matrix, column-major as the LU routines
// take them, complex values as (real, imaginary) pairs. The array comes
// from the budget and goes with the object.
class ElementValues {
public:
    ElementValues(const FormulaNode* matrix, DocState* doc)
        : n_(MatrixRows(matrix)), complex_(UsesComplexNumbers(matrix, doc))
    {
        uint64_t bytes = uint64_t{matrix->childCount} * sizeof(double) * (complex_ ? 2 : 1);
        if (bytes <= UINT32_MAX)
            values_ = static_cast<double*>(BudgetMalloc(static_cast<uint32_t>(bytes), false));
        if (values_)
            finite_ = Evaluate(matrix, doc);
    }
    ~ElementValues() { BudgetFree(values_); }
    ElementValues(const ElementValues&) = delete;
    ElementValues& operator=(const ElementValues&) = delete;

    // Every element has a finite value: an undefined element gives no
    // determinant or inverse worth showing.
    bool Usable() const { return values_ && finite_; }
    int32_t Size() const { return n_; }
    bool Complex() const { return complex_; }
    double* Data() { return values_; }
    // The value of element (row, column) as a new tree.
    FormulaNode* ValueAt(int32_t row, int32_t column) const
    {
        const double* value = values_ + (int64_t{column} * n_ + row) * (complex_ ? 2 : 1);
        // + 0.0: no negative zero in a formula.
        return complex_ ? MakeComplexNumberNode(value[0] + 0.0, value[1] + 0.0) : MakeNumberNode(value[0] + 0.0);
    }

private:
    bool Evaluate(const FormulaNode* matrix, DocState* doc)
    {
        for (int32_t row = 0; row < n_; ++row) {
            for (int32_t column = 0; column < n_; ++column) {
                const FormulaNode* element = matrix->children[row * n_ + column];
                double* value = values_ + (int64_t{column} * n_ + row) * (complex_ ? 2 : 1);
                if (complex_) {
                    ComplexValue c = EvaluateSubtreeComplex(element, doc);
                    value[0] = c.re;
                    value[1] = c.im;
                } else {
                    value[0] = EvaluateSubtreeReal(element, doc);
                }
                if (!std::isfinite(value[0]) || (complex_ && !std::isfinite(value[1])))
                    return false;
            }
        }
        return true;
    }

    int32_t n_;
    bool complex_;
    bool finite_ = false;
    double* values_ = nullptr;
};

bool IsMinusOne(const FormulaNode* node)
{
    return IsNumberWithValue(node, -1) ||
        (node->kind == KindMinus && node->childCount == 1 && IsNumberWithValue(node->children[0], 1));
}

// The node becomes the value that replaced its operand, signs cleaned up.
void BecomeOperandValue(FormulaNode* node, FormulaNode* value)
{
    FormulaNode* operand = Operand(node);
    ReplaceNode(value, operand);
    CleanUpSigns(operand);
    CollapseToFirstChild(node);
}

FormulaNode* Element(const FormulaNode* matrix, uint32_t i)
{
    return CopyTree(matrix->children[i]);
}

FormulaNode* SumOfSquares(const FormulaNode* vector)
{
    FormulaNode* sum = MakeNode(KindSum, vector->childCount);
    if (!sum)
        return nullptr;
    for (uint32_t i = 0; i < vector->childCount; ++i) {
        FormulaNode* square = MakeSquare(Element(vector, i));
        sum->children[i] = square;
        square->parent = sum;
    }
    return sum;
}

FormulaNode* Product3(const FormulaNode* m, uint32_t a, uint32_t b, uint32_t c)
{
    return MakeProduct3(Element(m, a), Element(m, b), Element(m, c));
}

FormulaNode* Sum3(FormulaNode* a, FormulaNode* b, FormulaNode* c)
{
    return MakeTernaryNode(KindSum, a, b, c);
}

// |minor| of the 4x4 matrix without row 0 and the column.
FormulaNode* AbsOfMinor(const FormulaNode* m, uint32_t column)
{
    FormulaNode* minor = MakeMatrixNode(3, 3);
    if (!minor)
        return MakeNumberNode(NAN);
    uint32_t slot = 0;
    for (uint32_t row = 1; row < 4; ++row) {
        for (uint32_t j = 0; j < 4; ++j) {
            if (j == column)
                continue;
            FormulaNode* element = Element(m, row * 4 + j);
            minor->children[slot++] = element;
            element->parent = minor;
        }
    }
    return MakeAbs(minor);
}

// The determinant written out: 2x2 and 3x3 directly, 4x4 along the first
// row with the 3x3 minors lowered in turn. Null for other sizes.
FormulaNode* SymbolicDeterminant(const FormulaNode* m, DocState* doc)
{
    switch (MatrixRows(m)) {
    case 2:
        return MakeDifference(MakeProduct(Element(m, 0), Element(m, 3)), MakeProduct(Element(m, 1), Element(m, 2)));
    case 3:
        return MakeDifference(Sum3(Product3(m, 0, 4, 8), Product3(m, 1, 5, 6), Product3(m, 2, 3, 7)),
            Sum3(Product3(m, 0, 5, 7), Product3(m, 1, 3, 8), Product3(m, 2, 4, 6)));
    case 4: {
        FormulaNode* even = MakeSum(MakeProduct(Element(m, 0), AbsOfMinor(m, 0)),
            MakeProduct(Element(m, 2), AbsOfMinor(m, 2)));
        FormulaNode* odd = MakeSum(MakeProduct(Element(m, 1), AbsOfMinor(m, 1)),
            MakeProduct(Element(m, 3), AbsOfMinor(m, 3)));
        FormulaNode* determinant = MakeDifference(even, odd);
        MatrixPass(determinant, doc);
        return determinant;
    }
    default:
        return nullptr;
    }
}

// The determinant proven in ball arithmetic, where the module can have it:
// a singular matrix of exact elements has exactly 0, which the LU factors
// in doubles leave as a rounding (2.2e-16), and a matrix close to singular
// keeps its true digits.
ProvenNumber ProvenDeterminant(const FormulaNode* matrix, bool complex)
{
    FormulaNode* determinant = MakeUnaryNode(KindDet, CopyTree(matrix));
    if (!determinant || AbortFlag)
        return ProvenNumber{};
    const ProvenNumber proven = ProveTreeValue(determinant, 17, complex);
    FreeTree(determinant);
    return proven;
}

bool IsProvenZero(const ProvenNumber& proven)
{
    return proven.kind == ProvenKind::Digits && proven.re.kind == ProvenKind::Zero &&
        proven.im.kind == ProvenKind::Zero;
}

// Matrices up to this size of plain-number elements are reduced exactly.
constexpr int32_t kLargestExactMatrix = 12;

// The exact values of a square matrix's elements, row by row; none where
// an element has none (a name, a function value, a complex number).
std::optional<std::vector<ExactRational>> ExactElements(const FormulaNode* matrix)
{
    const int32_t n = MatrixRows(matrix);
    if (n > kLargestExactMatrix)
        return std::nullopt;
    std::vector<ExactRational> elements;
    elements.reserve(matrix->childCount);
    for (uint32_t i = 0; i < matrix->childCount; ++i) {
        std::optional<ExactRational> value = ExactValueOf(matrix->children[i]);
        if (!value)
            return std::nullopt;
        elements.push_back(std::move(*value));
    }
    return elements;
}

// Gauss-Jordan elimination in fractions: the determinant and, where asked
// and it is not 0, the inverse (row by row, in *inverse). False where the
// numbers grow past the exact arithmetic's limit.
bool ReduceExactly(std::vector<ExactRational> a, int32_t n, ExactRational* determinant,
                   std::vector<ExactRational>* inverse)
{
    std::vector<ExactRational> b;
    if (inverse) {
        b.assign(a.size(), ExactRational(0));
        for (int32_t i = 0; i < n; ++i)
            b[i * n + i] = 1;
    }
    ExactRational product = 1;
    for (int32_t column = 0; column < n; ++column) {
        int32_t pivot = column;
        while (pivot < n && a[pivot * n + column] == 0)
            ++pivot;
        if (pivot == n) {
            *determinant = 0;
            return true;
        }
        if (pivot != column) {
            product = -product;
            for (int32_t j = 0; j < n; ++j) {
                std::swap(a[pivot * n + j], a[column * n + j]);
                if (inverse)
                    std::swap(b[pivot * n + j], b[column * n + j]);
            }
        }
        const ExactRational p = a[column * n + column];
        product *= p;
        for (int32_t j = 0; j < n; ++j) {
            a[column * n + j] /= p;
            if (inverse)
                b[column * n + j] /= p;
        }
        for (int32_t row = 0; row < n; ++row) {
            const ExactRational factor = a[row * n + column];
            if (row == column || factor == 0)
                continue;
            for (int32_t j = 0; j < n; ++j) {
                a[row * n + j] -= factor * a[column * n + j];
                if (inverse)
                    b[row * n + j] -= factor * b[column * n + j];
            }
        }
        if (!FitsExactLimit(product) || ShouldAbortComputation())
            return false;
    }
    *determinant = product;
    if (inverse)
        *inverse = std::move(b);
    return true;
}

}  // namespace

void LowerMatrixAbs(FormulaNode* node, DocState* doc)
{
    const FormulaNode* matrix = Operand(node);
    if (node->childCount != 1 || !IsMatrixNode(matrix))
        return;
    if (matrix->childCount == 2 || matrix->childCount == 3) {
        ReplaceNode(MakeSqrt(SumOfSquares(matrix)), node);
        return;
    }
    if (IsConstantSquareMatrix(matrix, doc)) {
        LowerDeterminant(node, doc);
        return;
    }
    if (!IsSquareMatrix(matrix))
        return;
    if (FormulaNode* determinant = SymbolicDeterminant(matrix, doc))
        ReplaceNode(determinant, node);
}

void LowerDeterminant(FormulaNode* node, DocState* doc)
{
    const FormulaNode* matrix = Operand(node);
    if (node->childCount != 1 || !IsConstantSquareMatrix(matrix, doc))
        return;
    // Plain numbers have an exact determinant: 1.0000000000000001*0.4 -
    // 0.2*0.3 is 0.34000000000000004, which no double says.
    ExactRational exact;
    if (std::optional<std::vector<ExactRational>> elements = ExactElements(matrix);
        elements && ReduceExactly(std::move(*elements), MatrixRows(matrix), &exact, nullptr)) {
        if (FormulaNode* value = MakeExactNode(exact)) {
            BecomeOperandValue(node, value);
            return;
        }
    }
    ElementValues values(matrix, doc);
    if (!values.Usable())
        return;
    double determinant[2] = {NAN, 0};
    const ProvenNumber proven = ProvenDeterminant(matrix, values.Complex());
    bool found = false;
    if (proven.kind == ProvenKind::Digits) {
        determinant[0] = ProvenPartDouble(proven.re);
        determinant[1] = ProvenPartDouble(proven.im);
        found = true;
    } else {
        found = values.Complex() ? ComplexDeterminant(values.Size(), values.Data(), determinant)
                                 : RealDeterminant(values.Size(), values.Data(), determinant);
    }
    if (!found || !std::isfinite(determinant[0]) || !std::isfinite(determinant[1]))
        return;
    BecomeOperandValue(node, values.Complex() ? MakeComplexNumberNode(determinant[0], determinant[1])
                                              : MakeNumberNode(determinant[0]));
}

namespace {

// The inverse of a matrix of plain numbers in fractions: matrix(2,2,1,2,3,4)
// has -2, 1, 3/2 and -1/2, where the doubles' elimination gives
// -1.9999999999999996. False, the node unchanged, where the elements are
// not all plain numbers or an element of the inverse has no exact tree; a
// singular matrix stays as written.
bool LowerExactInverse(FormulaNode* node)
{
    FormulaNode* matrix = Operand(node);
    const int32_t n = MatrixRows(matrix);
    std::optional<std::vector<ExactRational>> elements = ExactElements(matrix);
    ExactRational determinant;
    std::vector<ExactRational> inverse;
    if (!elements || !ReduceExactly(std::move(*elements), n, &determinant, &inverse))
        return false;
    if (determinant == 0)
        return true;
    std::vector<FormulaNode*> values;
    for (const ExactRational& value : inverse) {
        values.push_back(MakeExactNode(value));
        if (!values.back()) {
            for (FormulaNode* made : values)
                FreeTree(made);
            return false;
        }
    }
    for (uint32_t i = 0; i < values.size(); ++i)
        ReplaceNode(values[i], matrix->children[i]);
    CleanUpSigns(matrix);
    CollapseToFirstChild(node);
    return true;
}

}  // namespace

void LowerMatrixInverse(FormulaNode* node, DocState* doc)
{
    FormulaNode* matrix = Operand(node);
    if (node->childCount != 2 || !IsMinusOne(node->children[1]) || !IsConstantSquareMatrix(matrix, doc))
        return;
    if (LowerExactInverse(node))
        return;
    ElementValues values(matrix, doc);
    if (!values.Usable())
        return;
    // A singular matrix has no inverse, however its LU factors round.
    if (IsProvenZero(ProvenDeterminant(matrix, values.Complex())))
        return;
    bool inverted = values.Complex() ? InvertComplexMatrix(values.Size(), values.Data())
                                     : InvertRealMatrix(values.Size(), values.Data());
    if (!inverted)
        return;
    int32_t n = values.Size();
    for (int32_t row = 0; row < n; ++row) {
        for (int32_t column = 0; column < n; ++column)
            ReplaceNode(values.ValueAt(row, column), matrix->children[row * n + column]);
    }
    CleanUpSigns(matrix);
    CollapseToFirstChild(node);
}
