// The value of a constant line as shown right of it: only the digits that
// its enclosure in interval arithmetic backs, at most the document's digits.
// An enclosure around 0 within the display's resolution shows 0, one across
// a pole no value, one that backs no digit the enclosure itself; a value
// past the range of doubles shows "out of range" unless its exact value is
// known, which is shown whatever its size.
#pragma once

#include "numerics/Interval.h"

#include <cstddef>
#include <cstdint>

struct DocState;
struct FormulaNode;

// What an enclosure backs of a real value.
enum class Backing : uint8_t {
    Digits,      // value holds the backed digits (or is the exact double)
    Zero,        // within the display's resolution of 0 on both sides
    Infinite,    // the value is that infinity
    Undefined,   // no enclosure, or one across a pole
    OutOfRange,  // beyond what doubles hold: overflow or underflow
    NoDigit,     // a finite enclosure too wide for one digit
};

struct BackedReal {
    Backing backing;
    // Digits: the value rounded to the digits backed (a double whose
    // shortest text at those digits is that text); Infinite: the infinity.
    double value;
};

// The enclosure's backing at most digits significant digits.
BackedReal BackEnclosure(Interval enclosure, int32_t digits);

// Writes the prefix and the value of the constant subtree with
// DisplayDigits at most; answers false, writing nothing, when its real
// value is undefined (the caller then shows it as a complex value).
bool FormatProvenReal(const FormulaNode* value, DocState* doc, const char16_t* prefix, char16_t* text,
                      size_t capacity);
// The same for the complex value of the subtree; "not a number" where
// either part is undefined or backs no digit. A part that underflows beside
// a part with digits counts as 0.
void FormatProvenComplex(const FormulaNode* value, DocState* doc, const char16_t* prefix, char16_t* text,
                         size_t capacity);
