// Exponents written with whole numbers and arithmetic alone, such as
// (1/3)*1 or 4^(-1)*5, have an exact rational value; every evaluator reads
// a power by its exponent's value p/q (the real odd roots of negative
// bases), so such an exponent is written as that fraction before anything
// folds it to a decimal.
#pragma once

#include <cstdint>

struct FormulaNode;

// The node's exact value p/q in lowest terms (q > 0): whole numbers joined
// by sums, products, quotients, minus signs, parentheses and small whole
// powers; false for anything else, a zero divisor or numbers too large.
bool ExactRationalValue(const FormulaNode* node, int64_t* p, int64_t* q);
// The node is an exponent an evaluator reads as an exact rational: a whole
// number, or a fraction of two, or minus such a fraction.
bool IsWrittenRationalExponent(const FormulaNode* exponent);
// p, -p, p/q or -(p/q) as a new node; null when memory runs out.
FormulaNode* MakeRationalNode(int64_t p, int64_t q);
// The power's exponent is one the rewrite below may write as a fraction:
// not e's, and not written as a whole number or a fraction of them yet.
bool MayWriteExponentAsFraction(const FormulaNode* power);
// Every power's exponent of exact rational value not written as such is
// replaced by its fraction; a base e keeps its exponent. True when any was.
bool WriteExactExponentsAsFractions(FormulaNode* root);
