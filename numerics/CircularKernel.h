// Sine and cosine of our own, without the C library's switch of the
// rounding mode on every call, which cost more than the evaluation itself.
// Within kCircularReductionLimit the argument is reduced by quarter turns
// and each value is within kCircularErrorBound of its true value, relative
// (CircularKernel.cpp proves it); beyond the limit, and for NaN and the
// infinities, the C library answers. sin 0 is 0 with its sign, cos 0 is 1,
// sine is odd and cosine even to the bit, and no value exceeds 1 in size.
#pragma once

#include <cstdint>

// From here on the argument goes to the C library.
constexpr double kCircularReductionLimit = 0x1p20;
// |value - true value| <= kCircularErrorBound * |true value| within the limit.
constexpr double kCircularErrorBound = 1.75 * 0x1p-53;

double CircularSin(double x);
double CircularCos(double x);

// The sine (sine true) or cosine of x for |x| <= kCircularReductionLimit,
// and floor(x / (pi / 2)) exactly: the reduction serves both.
struct CircularValue {
    double value;
    int64_t quarterTurns;
};
CircularValue CircularWithQuarterTurns(double x, bool sine);
