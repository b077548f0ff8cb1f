// What the symbolic rules can tell of the signs of real values without
// evaluating them.
#pragma once

struct FormulaNode;

// How a real power b^E answers to the sign of its base, for an exponent the
// evaluator reads as a number: a number exponent goes to the library's
// power, a fraction of two numbers (or its minus) to the rational power,
// which keeps the real odd roots of negative bases.
enum class PowerSign {
    FollowsBase,       // an odd whole number, or odd over odd in lowest terms: b^E has b's sign
    EvenWhole,         // an even whole number: b^E = |b|^E
    EvenRoot,          // even over odd in lowest terms (x^(2/3)): b^E = |b|^E, E not whole
    NonNegativeBase,   // any other number (x^0.5, x^(1/4)): no value for b < 0
    Unknown,           // not a number the evaluator reads
};

// The exponent's class; parentheses and minus signs around it do not count.
PowerSign SignOfRealPower(const FormulaNode* exponent);

// No value of the node is negative, whatever its real variables: positive
// numbers and constants, absolute values, exponentials, square roots,
// powers that take no negative value, and sums, products and quotients of
// such. With i about even powers can be negative: nothing is known.
bool IsKnownNonNegative(const FormulaNode* node);
