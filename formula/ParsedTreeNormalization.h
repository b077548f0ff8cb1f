// Turns the provisional shapes the formula-text reader builds into the ones
// the editor, the simplifier and the compiler expect: operators written with
// an argument list take the list's items as their operands, brackets become
// parentheses nodes, function applications and matrix literals are split,
// and nested rows of one n-ary operator become one row.
#pragma once

#include <cstdint>

struct FormulaNode;

// Every node, children first: the reshaping rules (see the .cpp).
void NormalizeParsedTree(FormulaNode* root);
// The rules change nodes of this kind, and only those: a tree without them
// is left as it is.
bool IsReshapedKind(int32_t kind);

// How the reader takes the list inside "name(...)" for kinds whose operands
// are given by position: a kind of two operands takes the two items of a
// list of two as them (anything else as its first, with a placeholder
// second); a kind of one or two operands (log, roots, gradient, derivative
// operators with their order) takes a list of two as its two operands and
// anything else as its one. A list that is itself one operand of such a
// node is written in parentheses of its own.
bool TakesTwoOperands(int32_t kind);
bool TakesOneOrTwoOperands(int32_t kind);

// FlattenSameKindOperands on every node, children first.
void FlattenInfixOperators(FormulaNode* root);

// Operands of the node's own kind, when that kind is an n-ary infix operator
// (product, sum, =, list, the relations, branch), give up their operands to
// the node in their place. An operand that would take the node past the
// operand limit stays nested.
void FlattenSameKindOperands(FormulaNode* node);
