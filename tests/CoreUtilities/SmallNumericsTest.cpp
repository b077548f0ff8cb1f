/*
 * Checks the small numeric helpers: double maximum and minimum with fixed rules for NaN and signed
 * zero, integer clamping, ceiling, budgeted allocation of double arrays, and whether a range can
 * be split into parts a double can tell apart. Results are compared by exact value, so a wrong
 * sign of zero or a lost NaN fails. Allocations are checked against MemoryBudgetCount before and
 * after, so each charge must be given back.
 */
#include "CoreUtilities/SmallNumerics.h"

#include "support/BudgetRefusal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// NaN matches NaN, and −0.0 and 0.0 are told apart by sign, which == alone would not do.
bool SameValue(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

TEST(SmallNumerics, MaxMinKeepFirstOperandUnlessSecondIsStrictlyBetter)
{
    struct Case {
        double a, b, max, min;
    };
    const Case cases[] = {
        {1, 2, 2, 1},
        {2, 1, 2, 1},
        {1, kNaN, 1, 1},          // a NaN second operand is never chosen
        {kNaN, 1, kNaN, kNaN},    // a NaN first operand is answered
        {kNaN, kNaN, kNaN, kNaN},
        {-0.0, 0.0, -0.0, -0.0},  // equal: the first
        {0.0, -0.0, 0.0, 0.0},
        {-kInf, kInf, kInf, -kInf},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SameValue(MaxDouble(c.a, c.b), c.max)) << "MaxDouble(" << c.a << ", " << c.b << ")";
        EXPECT_TRUE(SameValue(MinDouble(c.a, c.b), c.min)) << "MinDouble(" << c.a << ", " << c.b << ")";
    }
}

TEST(SmallNumerics, ClampIntTestsLowFirst)
{
    struct Case {
        int32_t value, low, high, result;
    };
    const Case cases[] = {
        {5, 0, 10, 5}, {-3, 0, 10, 0}, {12, 0, 10, 10}, {0, 0, 10, 0}, {10, 0, 10, 10},
        {5, 10, 0, 10},  // low > high: low wins
        {-5, 10, 0, 10},
        {20, 10, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampInt(c.value, c.low, c.high), c.result)
            << "ClampInt(" << c.value << ", " << c.low << ", " << c.high << ")";
}

TEST(SmallNumerics, CeilDouble)
{
    struct Case {
        double x, ceiling;
    };
    // Ceiling of −0.5 keeps the negative sign, giving −0.0.
    const Case cases[] = {{1.2, 2}, {-1.2, -1}, {3, 3}, {-0.5, -0.0}, {kInf, kInf}, {kNaN, kNaN}, {1e300, 1e300}};
    for (const Case& c : cases)
        EXPECT_TRUE(SameValue(CeilDouble(c.x), c.ceiling)) << "CeilDouble(" << c.x << ")";
}

TEST(SmallNumerics, AllocDoubleArrayStoresIntoOutAndFreeAndNullClears)
{
    const double before = MemoryBudgetCount();
    // A non-null sentinel proves the call overwrites the out pointer.
    double* values = reinterpret_cast<double*>(1);
    ASSERT_EQ(AllocDoubleArray(values, 100, true), values);
    ASSERT_NE(values, nullptr);
    // 100 doubles of 8 bytes charge 800 to the budget.
    EXPECT_EQ(MemoryBudgetCount() - before, 800.0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(values[i], 0.0);
    FreeAndNull(values);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(MemoryBudgetCount(), before);

    double* refused = reinterpret_cast<double*>(1);
    {
        BudgetRefusal refusal;
        EXPECT_EQ(AllocDoubleArray(refused, 10, false), nullptr);
    }
    // A refused allocation still stores null into the out pointer.
    EXPECT_EQ(refused, nullptr);
    // A count whose byte size does not fit the budget's sizes is refused, not wrapped.
    for (int32_t count : {-1, 0x20000000, std::numeric_limits<int32_t>::max()}) {
        double* huge = reinterpret_cast<double*>(1);
        EXPECT_EQ(AllocDoubleArray(huge, count, false), nullptr) << count;
        EXPECT_EQ(huge, nullptr);
    }
    // Refused requests charge nothing to the budget.
    EXPECT_EQ(MemoryBudgetCount(), before);
}

// A range can be drawn when its width, cut into the parts, leaves steps a
// double keeps at the range's larger end: 16 units of its last place.
TEST(SmallNumerics, ARangeIsDrawableWhenEachPartIsAStepItsValuesKeep)
{
    const double eps = std::numeric_limits<double>::epsilon();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double a, b, parts;
        bool drawable;
        const char* why;
    } cases[] = {
        {1, 1.001, 1000, true, "a step of 1e-6 at 1"},
        {1, 1 + 2 * eps, 100, false, "one unit of the last place, cut in 100"},
        {1, 1 + 17 * eps * 100, 100, true, "17 units a part"},
        {1, 1 + 15 * eps * 100, 100, false, "15 units a part"},
        {-3, -3, 1, false, "no width"},
        {2, -2, 4, true, "either order"},
        {-1e308, 1e308, 1, false, "a width past the largest double"},
        {0, 1e-300, 1000, true, "tiny values near 0"},
        {0, inf, 1, false, "an infinite end"},
        {NAN, 1, 1, false, "no number"},
        {0, 1, 0, false, "no parts"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDrawableRange(c.a, c.b, c.parts), c.drawable) << c.why;
}

}  // namespace
