#include "numerics/ExactRational.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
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

// Whether a typed decimal is exactly its double, for the numbers typed most
// (few digits, decided without exact arithmetic) and for the hostile ones:
// long mantissas, the edges of the double's digits and exponents, signs,
// zeros, and texts that do not read as one decimal. Each answer is the
// decimal's fraction against the double's, worked once in exact arithmetic.
TEST(ExactRationalTest, DecimalTextIsDouble)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Row {
        const char16_t* text;
        double value;
        std::optional<bool> exact;
    } rows[] = {
        {u"0.5", 0.5, true},
        {u"0.1", 0.1, false},
        {u"1234.125", 1234.125, true},
        {u"3.5", 3.25, false},  // the same powers of two and five, another odd part
        {u"2.5", 5.0, false},   // the same odd part, another power of two
        {u"0.2", 1.0, false},   // 2^1 10^-1 leaves a five in the denominator
        {u"-0.5", -0.5, true},
        {u"-0.5", 0.5, false},
        {u"0.5", -0.5, false},
        {u"0", -0.0, true},
        {u"-0", 0.0, true},
        {u"0e5000", 0.0, true},
        {u"1e22", 1e22, true},  // 5^22 < 2^53 < 5^23
        {u"1e23", 1e23, false},
        {u"1e300", 1e300, false},
        {u"1e-300", 1e-300, false},
        {u"1e400", kInf, false},
        {u"4.9406564584124654e-324", 0x1p-1074, false},
        {u"9007199254740992", 0x1p53, true},
        {u"9007199254740993", 0x1p53, false},
        {u"9223372036854775808", 0x1p63, true},  // 19 digits
        {u"9999999999999999999", 9999999999999999999.0, false},
        {u"18446744073709551616", 0x1p64, true},  // 20 digits
        {u"18446744073709551617", 0x1p64, false},
        {u"9.5367431640625e-7", 0x1p-20, true},
        {u"1.1920928955078125e-7", 0x1p-23, true},
        {u"11920928955078125e-23", 0x1p-23, true},
        {u"0.00000000000000000000011920928955078125e15", 0x1p-23, true},
        {u"9.094947017729282379150390625e-13", 0x1p-40, true},
        {u"8.67361737988403547205962240695953369140625e-19", 0x1p-60, true},
        {u"0.1000000000000000055511151231257827021181583404541015625", 0.1, true},
        {u"0.1000000000000000055511151231257827021181583404541015624", 0.1, false},
        {u"2.5e-1", 0.25, true},
        {u"1.5E+3", 1500.0, true},
        {u" .5 ", 0.5, true},
        {u"5.", 5.0, true},
        {u"0,5", 0.5, true},
        {u"", 0.0, std::nullopt},
        {u".", 0.0, std::nullopt},
        {u"e5", 0.0, std::nullopt},
        {u"1e", 1.0, std::nullopt},
        {u"12a", 12.0, std::nullopt},
        {u"--1", -1.0, std::nullopt},
        {u"1e20001", kInf, std::nullopt},
        {u"1e-99999", 0.0, std::nullopt},
    };
    for (const Row& row : rows) {
        const std::u16string text(row.text);
        EXPECT_EQ(DecimalTextIsDouble(text.c_str(), text.size(), u',', row.value), row.exact)
            << std::string(text.begin(), text.end()) << " against " << row.value;
    }
}

}  // namespace
