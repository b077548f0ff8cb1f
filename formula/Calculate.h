// The Calculate command: every part of the selected term that has a numeric
// value is replaced by that value, a real number, a complex number a + b i or
// an interval.
#pragma once

#include <cstdint>

struct DocState;
struct FormulaNode;

// Editor command 8199 on the current node of the current editor state.
void CalculateSelection();

// Walks the subtree in pre-order and replaces each largest calculable
// subtree by its value, proven in ball arithmetic where it can be (the
// value its line shows); a subtree without a value stays and its operands
// are tried in turn. A subtree whose value is undefined at a pole, or one
// with no derivative there, stays whole: then the answer is false, and
// *refusal (when not null and still 0) the message that says why.
bool CalculateSubtree(FormulaNode* root, DocState* doc, int16_t* refusal = nullptr);
