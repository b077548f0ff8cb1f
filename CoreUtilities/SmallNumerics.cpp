/*
 * Budgeted double arrays, and range checks that decide whether a span cut into steps survives
 * double precision.
 */
#include "CoreUtilities/SmallNumerics.h"

#include <algorithm>
#include <cmath>
#include <limits>

double* AllocDoubleArray(double*& out, int32_t count, bool zeroed)
{
    // The largest count whose byte size fits the 32-bit size BudgetMalloc takes: 4294967295 / 8 =
    // 536870911.
    constexpr int32_t kMaxCount = static_cast<int32_t>(std::numeric_limits<uint32_t>::max() / sizeof(double));
    out = count >= 0 && count <= kMaxCount
              ? static_cast<double*>(BudgetMalloc(static_cast<uint32_t>(count) * sizeof(double), zeroed))
              : nullptr;
    return out;
}

double CeilDouble(double x)
{
    return std::ceil(x);
}

bool StepBeyondPrecision(double value, double step)
{
    // For example, value 1000 and step 1e-12 give a ratio of 1e-15, which is under 16 × 2.2e-16 ≈
    // 3.6e-15, so the step counts as lost.
    return value - step == value || std::fabs(step / value) < 16 * std::numeric_limits<double>::epsilon();
}

bool IsDrawableRange(double a, double b, double parts)
{
    const double width = std::fabs(b - a);
    // The negated tests also reject NaN parts, equal ends, and fewer than one part.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(width) || !(width > 0) || !(parts >= 1))
        return false;
    // The end farther from 0 has the coarser last place.
    return !StepBeyondPrecision(std::max(std::fabs(a), std::fabs(b)), width / parts);
}
