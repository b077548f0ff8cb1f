// Exact questions the balls cannot settle: a ball around 0 (or around a
// whole number, or an end of a function's domain) holds it at every
// precision when the value is exactly that, so there the constants are
// taken as exact real and complex numbers and the question decided once.
// A tree with anything those numbers do not model (a variable an integral
// or a sum binds, an integral, a sum, a special function, a matrix that is
// not written out element by element) answers Unmodelled, a question still
// open within the exact arithmetic's own limits Unknown.
#pragma once

#include <flint/fmpz.h>

#include <cstdint>

struct BallScope;
struct FormulaNode;

// Unknown: the exact arithmetic could not decide; Unmodelled: the tree
// holds what it does not model.
enum class Exactly : uint8_t { Yes, No, Unknown, Unmodelled };

// Which part of a value a question is about.
enum class ExactPart : uint8_t { Whole, Real, Imaginary };

// The exact numbers live for one proof: their fields and caches are made at
// its start and freed at its end, on the proving thread.
class ExactSession {
public:
    ExactSession();
    ~ExactSession();
    ExactSession(const ExactSession&) = delete;
    ExactSession& operator=(const ExactSession&) = delete;
};

// Whether the node's value (or the part) is exactly n.
Exactly ExactlyEquals(const FormulaNode* node, BallScope& scope, int64_t n, ExactPart part = ExactPart::Whole);
// Whether the node is exactly 0 with the letter code standing for the value
// of at, and then under the function apply (KindSin, KindCos) when not 0.
Exactly ExactlyZeroWith(const FormulaNode* node, uint32_t code, const FormulaNode* at, int32_t apply,
                        BallScope& scope);
// Whether the node's derivative by the letter code (of apply(node) when
// apply is KindSin or KindCos) is exactly 0 where the letter stands for at.
Exactly ExactlyFlatWith(const FormulaNode* node, uint32_t code, const FormulaNode* at, int32_t apply,
                        BallScope& scope);
// Whether left and right are exactly equal (both real, or as complex numbers).
Exactly ExactlyEqual(const FormulaNode* left, const FormulaNode* right, BallScope& scope);
// Whether the matrix (square, of elements) has determinant exactly 0.
Exactly ExactlySingular(const FormulaNode* matrix, BallScope& scope);
// The floor (or ceiling) of numerator / denominator, denominator null for
// 1, when exact arithmetic decides it: false otherwise.
bool ExactFloor(const FormulaNode* numerator, const FormulaNode* denominator, bool floor, BallScope& scope,
                fmpz_t out);
