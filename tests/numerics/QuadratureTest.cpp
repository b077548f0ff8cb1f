#include "numerics/Quadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr double kQuadratureInf = std::numeric_limits<double>::infinity();
// Known constants, to more digits than a double holds.
constexpr double kQuadraturePi = 3.14159265358979323846;
constexpr double kSqrtPi = 1.77245385090551602730;
constexpr double kE = 2.71828182845904523536;
// sin 1 - Ci(1), the integral of sin(1/t) over [0, 1] (t = 1/u and the
// cosine integral's series).
constexpr double kSinOfReciprocal = 0.84147098480789650665 - 0.33740392290096813466;

struct Case {
    const char* what;
    std::function<double(double)> f;
    double a, b;
    // The integral in closed form, and the relative error the value shown
    // may keep.
    double exact;
    double tolerance;
};

// Every value shown is within its own error estimate of the integral and
// within the case's tolerance; a sum that did not converge keeps only the
// digits its error backs.
TEST(QuadratureTest, ValuesMatchClosedForms)
{
    const Case cases[] = {
        {"exp(-t^2) over [0, inf)", [](double t) { return std::exp(-t * t); }, 0, kQuadratureInf, kSqrtPi / 2, 1e-14},
        {"exp(-t^2) over (-inf, 0]", [](double t) { return std::exp(-t * t); }, -kQuadratureInf, 0, kSqrtPi / 2, 1e-14},
        {"exp(-t^2) over the line", [](double t) { return std::exp(-t * t); }, -kQuadratureInf, kQuadratureInf, kSqrtPi, 1e-14},
        {"1/(1+t^2) over the line", [](double t) { return 1 / (1 + t * t); }, -kQuadratureInf, kQuadratureInf, kQuadraturePi, 1e-13},
        {"1/t^2 over [1, inf)", [](double t) { return 1 / (t * t); }, 1, kQuadratureInf, 1, 1e-14},
        {"t^12 e^-t over [0, inf) (12!)", [](double t) { return std::pow(t, 12) * std::exp(-t); }, 0, kQuadratureInf,
         479001600, 1e-13},
        // The mass of the integrand is a millionth of a millionth ... of the range.
        {"exp(-t^2) over [0, 1e300]", [](double t) { return std::exp(-t * t); }, 0, 1e300, kSqrtPi / 2, 1e-13},
        {"exp(-t^2) over [-1e300, 1e300]", [](double t) { return std::exp(-t * t); }, -1e300, 1e300, kSqrtPi,
         1e-13},
        {"1/(1+t) over [0, 1e6]", [](double t) { return 1 / (1 + t); }, 0, 1e6, std::log1p(1e6), 1e-13},
        // Singular ends that are not 0: points there round onto the end.
        {"1/sqrt(1-t^2) over [-1, 1]", [](double t) { return 1 / std::sqrt(1 - t * t); }, -1, 1, kQuadraturePi, 1e-7},
        {"1/sqrt(t) over [0, 1]", [](double t) { return 1 / std::sqrt(t); }, 0, 1, 2, 1e-13},
        {"ln t over [0, 1]", [](double t) { return std::log(t); }, 0, 1, -1, 1e-13},
        // Steps and kinks: no double-exponential sum converges on them.
        {"floor t over [0, 3.5]", [](double t) { return std::floor(t); }, 0, 3.5, 4.5, 1e-13},
        {"|t - 1/3| over [0, 1]", [](double t) { return std::fabs(t - 1.0 / 3); }, 0, 1, 5.0 / 18, 1e-13},
        {"sin(1/t) over [0, 1]", [](double t) { return std::sin(1 / t); }, 0, 1, kSinOfReciprocal, 1e-4},
        {"e^t over [1, 0]", [](double t) { return std::exp(t); }, 1, 0, 1 - kE, 1e-15},
    };
    for (const Case& c : cases) {
        const QuadratureEstimate q = IntegrateFunction(c.f, c.a, c.b);
        const double shown = BackedValue(q);
        const double off = std::fabs(shown - c.exact);
        EXPECT_LE(off, c.tolerance * std::fabs(c.exact)) << c.what << ": " << shown;
        if (!q.converged) {
            EXPECT_LE(off, q.error + std::fabs(shown - q.value)) << c.what << ": " << shown << " claims an error of "
                                                                 << q.error;
        }
    }
}

// What has no finite value, or no value the methods can vouch for, is
// undefined rather than a number with digits nobody backs.
TEST(QuadratureTest, DivergentAndUndefinedIntegralsHaveNoValue)
{
    const Case cases[] = {
        {"1/t over [0, 1]", [](double t) { return 1 / t; }, 0, 1, 0, 0},
        {"1/(1-t) over [0, 1]", [](double t) { return 1 / (1 - t); }, 0, 1, 0, 0},
        {"1 over [0, inf)", [](double) { return 1.0; }, 0, kQuadratureInf, 0, 0},
        {"sqrt(t) over [-1, 1]", [](double t) { return std::sqrt(t); }, -1, 1, 0, 0},
        {"t over [NaN, 1]", [](double t) { return t; }, std::nan(""), 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(std::isnan(BackedValue(IntegrateFunction(c.f, c.a, c.b)))) << c.what;
}

// The rounding keeps the digits down to the error's decimal place.
TEST(QuadratureTest, UnconvergedValuesKeepTheDigitsTheirErrorBacks)
{
    struct Rounding {
        double value, error, shown;
    };
    const Rounding cases[] = {
        {4.50146, 0.002, 4.5},
        {4.4999217, 8e-5, 4.4999},
        {3.14159262684, 3e-8, 3.1415926},
        {-0.0123456, 1e-6, -0.012346},
        {123456.7, 40, 123500},
        {0.3, 1, std::nan("")},
    };
    for (const Rounding& c : cases) {
        const double shown = BackedValue({c.value, c.error, std::fabs(c.value), false});
        if (std::isnan(c.shown)) {
            EXPECT_TRUE(std::isnan(shown)) << c.value;
        } else {
            EXPECT_DOUBLE_EQ(shown, c.shown) << c.value;
        }
    }
    EXPECT_EQ(BackedValue({4.50146, 1e-12, 4.5, true}), 4.50146);
}

}  // namespace
