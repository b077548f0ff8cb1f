// Numbers as people write them: a number followed at once by e or E, an
// optional sign and digits (1.5e3, 2.5E-3, 1e+30) is that number in
// scientific notation, set as 1.5×10³ while it is typed. An e anywhere else
// stays the constant (2e, 2e^x, 2 e3).
// User-interface thread only.
#pragma once

#include <cstdint>

// Every editor command passes here before it runs, with the command that
// ran before it: the keys e, sign, digit count only when they follow each
// other at once after a number's digits.
void NoteScientificKey(int32_t code, int32_t previous);
// The digit that ends 2e, 2e- or 2e+ makes the exponent of the number
// before the e; the caret stays in the exponent for more digits. False
// when the digit is typed as any other.
bool TypeScientificExponentDigit(uint32_t ch);
// Any key but a digit, typed right after an exponent's digits, goes after
// the whole number: 1e3+1 is a thousand and one.
void LeaveScientificExponent();
