// Whether a formula's value can jump: the rule that lets a curve trust the
// sign of its derivative over a stretch instead of probing it.
#pragma once

struct FormulaNode;

// Every node is a number, a variable, a bracket, arithmetic, a power, a
// root, a logarithm, an exponential, an absolute value, or a trigonometric
// or hyperbolic function or one of the inverses asin, acos, atan, asinh,
// acosh and atanh: operations continuous wherever they are defined and
// finite. Floors, signs, conditions, branches, loops, tables, subscripts
// and applications can jump and answer false.
bool IsContinuousWhereDefined(const FormulaNode* tree);

// The same, floors, ceilings and signs allowed as well: a formula
// that is continuous wherever those take one value (interval evaluation
// notes where they jump).
bool IsContinuousApartFromSteps(const FormulaNode* tree);
