// What an enclosure of a real value backs of its digits: the one rule by
// which a value computed in double-precision interval arithmetic shows, or
// is written, with only the digits that every point of its enclosure shares.
#pragma once

#include "numerics/Interval.h"

#include <cstdint>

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
    // Digits: how many are backed, to be written with no more.
    int32_t digits = 0;
};

// The enclosure's backing at most digits significant digits.
BackedReal BackEnclosure(Interval enclosure, int32_t digits);

// x rounded to digits significant digits.
double RoundedTo(double x, int32_t digits);
