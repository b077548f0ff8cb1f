// What a constant folded for plotting stood for. A plot computes with the
// folded double, but a proof in ball arithmetic must not take that rounded
// double for the constant typed (sin(pi) is 0, sin of pi's double is not):
// the folded number keeps a key to a copy of the subtree it replaced.
#pragma once

#include <string>

struct FormulaNode;

// The subtree as it stands, to hand to MarkFoldedNumber once it is folded;
// empty when it cannot be kept (a text in it).
std::string FoldedSourceOf(const FormulaNode* subtree);
// Marks the number (the subtree's node, folded) as standing for source;
// left unmarked when the store is full.
void MarkFoldedNumber(FormulaNode* number, const std::string& source);
// The number was marked as folded from a subtree.
bool IsFoldedNumber(const FormulaNode* number);
// A new tree of the subtree a marked number was folded from; null for any
// other number or node (or when memory is refused).
FormulaNode* FoldedSourceCopy(const FormulaNode* number);
