// Where the values of a document's free letters come from: parameter and
// slider lines, the variables panel (the variables list, with the
// "Parameter" list remembering every value typed), and the tables.
#pragma once

#include "numerics/ComplexValue.h"

#include <cstdint>

struct DocState;
struct FormulaNode;
struct ParameterValue;
template <typename T>
struct GrowArray;

// The index of the entry with the key, or -1.
int32_t FindParameterValue(const GrowArray<ParameterValue>& list, uint32_t key);

// The value the interpreters read for a name they cannot place in a slot:
// the first parameter or slider line that defines it (as the analysis found
// them), else its table column at the data row, else 1.
ComplexValue DocumentParameterValue(uint32_t key, int32_t row, const DocState* doc);

// The variable node is a free letter, whose value the variables panel gives:
// no line defines it, and it names no coordinate, slider, summation index,
// function, table column or subscript part.
bool TakesPanelValue(const FormulaNode* node, const DocState* doc);

// Every free letter of the tree that the variables list holds becomes a
// number node of its value, the decimal typed for it where there is one.
void SubstituteParameters(FormulaNode* tree, DocState* doc);

// The text as the entry's typed decimal, blanks around it dropped, where it
// reads as the entry's value and fits a number's text; else none, and the
// value's shortest decimal stands for it.
void TakeTypedDecimal(const char16_t* text, ParameterValue* entry);
