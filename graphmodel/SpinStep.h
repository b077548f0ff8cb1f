// The spin a space view's arrow key leaves: the arrow's step, a fifth of a
// radian a second, added to the spin there is.
#pragma once

#include <cmath>
#include <cstdint>

// Held to whole billionths, so that an arrow and the opposite one give back
// the very speed they began from.
inline double AddSpinStep(double speed, int32_t dy)
{
    return std::round((speed + dy / 5.0) * 1e9) / 1e9;
}
