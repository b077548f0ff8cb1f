#include "numerics/ExactRational.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ExactInteger Factorial(int n)
{
    ExactInteger product = 1;
    for (int k = 2; k <= n; ++k)
        product *= k;
    return product;
}

ExactInteger Power(int base, unsigned exponent)
{
    return boost::multiprecision::pow(ExactInteger(base), exponent);
}

// Each value written as "%.*g" would write it, rounded once from its exact
// digits: ties to even, a carry into the next power of ten, both notations.
TEST(ExactRationalTest, FormatsGeneral)
{
    struct Row {
        ExactRational value;
        int digits;
        const char* text;
    } rows[] = {
        // 100! = 93326215443944152681699...: the sixteenth digit rounds up.
        {ExactRational(Factorial(100)), 15, "9.33262154439442e+157"},
        {ExactRational(-Factorial(25)), 15, "-1.5511210043331e+25"},  // 15511210043330985984000000
        {ExactRational(1, 3), 15, "0.333333333333333"},
        {ExactRational(-2, 3), 15, "-0.666666666666667"},
        {ExactRational(1, ExactInteger(7) * Power(10, 20)), 15, "1.42857142857143e-21"},
        {ExactRational(125, 1000), 2, "0.12"},  // a tie to the even digit below
        {ExactRational(135, 1000), 2, "0.14"},  // and above
        {ExactRational(Power(10, 17) + 1), 15, "1e+17"},
        {ExactRational(99995), 4, "1e+05"},  // a tie carried into the next power of ten
        {ExactRational(9999999, 1000000), 3, "10"},
        {ExactRational(123456), 3, "1.23e+05"},
        {ExactRational(Power(10, 14)), 15, "100000000000000"},
        {ExactRational(Power(10, 15)), 15, "1e+15"},
        {ExactRational(1, 10000), 15, "0.0001"},
        {ExactRational(1, 100000), 15, "1e-05"},
        {ExactRational(-1, 100000), 15, "-1e-05"},
        {ExactRational(7, 2), 1, "4"},
        {ExactRational(5, 2), 1, "2"},
        {ExactRational(0), 15, "0"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FormatExactGeneral(row.value, row.digits), row.text) << row.value;
}

}  // namespace
