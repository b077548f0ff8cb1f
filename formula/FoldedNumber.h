// The arithmetic of the simplifier's number folding (sums, products, whole
// powers and signs of number nodes). A number means the decimal it was typed
// as, or the shortest decimal of its double, so numbers fold exactly: 0.1 +
// 0.2 is 0.3, 3*0.1 is 0.3, 1.0000000000000001 - 1 is 0.0000000000000001.
// Only a number already rounded (a value folded for a graph, a constant
// written as its double) folds in doubles, and its result stays marked
// rounded by as many doubles as an enclosure of it spans.
#pragma once

#include "numerics/ExactRational.h"
#include "numerics/Interval.h"

#include <cstdint>

struct FormulaNode;

struct FoldedNumber {
    double value = 0;
    // False when an operand carried rounding: then value is the double
    // result and enclosure holds the true one.
    bool known = true;
    Interval enclosure{0, 0};
    // value itself is the exact value (a whole number within 2^53, the
    // common case, kept out of the rational arithmetic); else exact is.
    bool small = true;
    ExactRational exact;
};

// The value of a number node.
FoldedNumber FoldedOf(const FormulaNode* number);
// A whole constant of the rules (1, -1, 2).
FoldedNumber FoldedOf(int32_t whole);
FoldedNumber FoldedExact(ExactRational exact);

FoldedNumber operator+(const FoldedNumber& a, const FoldedNumber& b);
FoldedNumber operator-(const FoldedNumber& a, const FoldedNumber& b);
FoldedNumber operator*(const FoldedNumber& a, const FoldedNumber& b);
// a/b has a number only where its decimal ends (1/4, not 1/3); nothing is
// divided by 0.
FoldedNumber operator/(const FoldedNumber& a, const FoldedNumber& b);
FoldedNumber operator-(const FoldedNumber& a);
// a^n for n at least 1.
FoldedNumber WholePower(const FoldedNumber& a, int32_t n);
// a < b, exactly where both are known.
bool IsLess(const FoldedNumber& a, const FoldedNumber& b);

// The number node takes the value: its double, and the exact decimal as its
// text where the double's shortest decimal is another number. False, and
// the node unchanged, where no number node holds the value exactly (a
// decimal longer than a number's text, a fraction with no decimal): the
// caller leaves those operands as they are.
bool SetFoldedNumber(FormulaNode* number, const FoldedNumber& value);
// Whether SetFoldedNumber would take the value.
bool NumberHolds(const FoldedNumber& value);
// The node (any kind) becomes a number node of the value; false, and the
// node unchanged, as for SetFoldedNumber or when memory is refused.
bool BecomeFoldedNumber(FormulaNode* node, const FoldedNumber& value);
// A new number node of the value; null as above.
FormulaNode* MakeFoldedNumber(const FoldedNumber& value);
// An exact value as a tree: a number where one holds it, else the fraction
// of two whole numbers (1/3), under a minus when negative; null where no
// number holds either part, or memory is refused.
FormulaNode* MakeExactNode(const ExactRational& value);
// The number changes sign and keeps its exact value and its rounding; false
// only where the sign does not fit beside a text as long as a number holds.
bool NegateNumber(FormulaNode* number);
