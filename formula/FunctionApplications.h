// A function's name typed before a bracket reads as the product of the name
// and the bracket until something knows the name as a function's; then the
// two become the application f(x).
#pragma once

#include <cstdint>
#include <functional>

struct FormulaNode;

// Factor i of the product, a variable or subscripted variable, and the
// parentheses after it become the application of the name to their content.
// A product of those two alone keeps its record as the application, so that
// pointers to it stay valid. False when the factors are no such pair, or
// when memory was refused.
bool ApplyNameToBracket(FormulaNode* product, uint32_t i);
// Every such pair in the tree whose name the test accepts, innermost first;
// false when there was none.
bool ApplyFunctionNames(FormulaNode* root, const std::function<bool(const FormulaNode*)>& isFunction);
