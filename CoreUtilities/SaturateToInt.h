// Doubles to 32-bit integers without undefined behaviour.
#pragma once

#include <cstdint>

// value cut to an integer (toward zero) and held within the 32-bit range;
// ifNaN for NaN. A plain cast of NaN or of a value out of range is undefined,
// and documents may hold both.
inline int32_t SaturateToInt(double value, int32_t ifNaN = 0)
{
    if (!(value == value))
        return ifNaN;
    if (value <= -2147483648.0)
        return INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}
