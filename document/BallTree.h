// A line's value made ready for the ball arithmetic: what the document
// defines is put into a copy, so that the module reads a tree of numbers
// and operations alone.
#pragma once

#include "numerics/ProvenNumber.h"

#include <cstdint>

struct DocState;
struct FormulaNode;

// A copy of the value with every letter a parameter line defines replaced
// by that line's right side (itself made ready, so a = 0.1 is the decimal
// 1/10, not its double), every slider letter by its value and every call of
// a user function by the function's body with the arguments in place of its
// parameters. Null when a definition refers to itself or memory is refused.
FormulaNode* BallReadyCopy(const FormulaNode* value, DocState* doc);

// The value of a subtree, made ready (the variables panel's values put in
// too) and proven, at digits significant digits or, for kDocumentDigits,
// the document's Precision: the Calculate command's and the line values'
// one road.
ProvenNumber ProveDocumentValue(const FormulaNode* value, DocState* doc, int32_t digits, bool complex);
