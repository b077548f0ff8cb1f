// The exact value of a subtree of plain numbers: sums, products, quotients,
// sums and products over a short whole range of an index,
// whole powers, factorials, binomials, absolute values, signs, floor, ceiling
// and mod of numbers as typed or of doubles known to be exact. A line shows it
// in place of the rounded double where the two differ (1 + 10^-15 - 1, 10^16 +
// 1 - 10^16, 171!, mod(10^17 + 1, 3), choice(10^9, 1)).
#pragma once

#include "numerics/ExactRational.h"

#include <optional>

struct FormulaNode;
struct NumberPayload;

// None when a node is of another kind, a number is not known exactly, the
// value is undefined or infinite, or it grows past the exact arithmetic's
// limit.
std::optional<ExactRational> ExactValueOf(const FormulaNode* node);

// The number's value is the double it holds: no rounding carried, and a
// typed text (0.1) that the double holds exactly.
bool HoldsExactValue(const NumberPayload* number);
