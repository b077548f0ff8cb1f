// Passes that replace notations the compiler and the classifier cannot take:
// definite integrals, unit-vector hats and colour equations.
#pragma once

struct DocState;
struct FormulaNode;

// Every definite integral (integrand, variable, lower, upper) becomes a
// weighted sum over 513 equally spaced points: the extended Simpson-type
// rule with end weights 3/8, 7/6, 23/24, exact for cubics. The summation's
// index takes an internal code that no name has, one per nesting depth, so
// that lowering again on every analysis uses no name codes up. At a fixed
// end where the integrand has no value (a removable 0/0 such as (e^t - 1)/t
// at 0), the end's point is taken a 2^-26th of the width inside, where it
// has its limit's value to within rounding.
void LowerDefiniteIntegrals(FormulaNode* root, DocState* doc = nullptr);
// The integral node becomes its weighted sum; it stays when integrals are
// nested too deeply for an index code.
void IntegralToWeightedSum(FormulaNode* integral, DocState* doc = nullptr);
// hat(x), hat(y), hat(z) become the unit vectors; hat(v) of anything else
// becomes v / |v|.
void LowerUnitVectors(FormulaNode* root);
// color = f becomes the HSV vector equation (h, s, v) = (f, 1, 1). True
// when any did.
bool LowerColorEquations(FormulaNode* root);
