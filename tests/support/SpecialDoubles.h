// The doubles that tests of values name most often, one copy for all of
// them: files compiled together in one batch cannot each define their own.
#pragma once

#include <limits>
#include <numbers>

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kPi = std::numbers::pi;
