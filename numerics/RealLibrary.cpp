#include "numerics/RealLibrary.h"

#include "CoreUtilities/WideString.h"
#include "numerics/MathPolicy.h"
#include "numerics/TextIdentity.h"

#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

double GcdOfWholeNumbers(double a, double b)
{
    // An infinity's remainder is NaN, which Euclid's steps would take on
    // for ever.
    if (!std::isfinite(a) || !std::isfinite(b))
        return std::numeric_limits<double>::quiet_NaN();
    a = std::fabs(a);
    b = std::fabs(b);
    while (b != 0) {
        double rest = std::fmod(a, b);
        a = b;
        b = rest;
    }
    return a;
}

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
// Gamma(x + 1) is finite only below about 170.62.
constexpr double kFactorialOverflow = 171;
// Between two poles below this, |Gamma(x + 1)| < pi / (|sin(pi x)| 199!),
// and the nearest a double comes to a pole keeps that below the least
// double.
constexpr double kFactorialUnderflow = -200;

double BinomialByProduct(double n, double k)
{
    if (n < k)
        return 0;
    double m = std::min(k, n - k);
    double big = std::max(k, n - k);
    double product = 1;
    for (double i = 1; i <= m; ++i)
        product *= (big + i) / i;
    return product;
}

// Stirling's form, for |n - k| >= 1000 with 0 < k < n.
double BinomialByStirling(double n, double k)
{
    double rest = n - k;
    double root = std::sqrt(n / (rest * (k * kTwoPi)));
    double value = root * std::pow(n / rest, n) * std::pow(rest / k, k);
    if (std::isnan(value)) {
        // One power overflowed while the other vanished: the logarithms give
        // the product (an overflow stays +infinity).
        value = root * std::exp(n * std::log(n / rest) + k * std::log(rest / k));
    }
    return value;
}

}  // namespace

double RealAcot(double x)
{
    if (x > 0)
        return std::atan(1 / x);
    if (x < 0)
        return std::atan(1 / x) + kPi;
    if (x == 0)
        return kHalfPi;
    return x;
}

double RealMod(double a, double b)
{
    // fmod is exact however large a is (a - b floor(a / b) loses every digit
    // past 2^53); the remainder then takes the sign of b.
    if (!std::isfinite(b))
        return std::numeric_limits<double>::quiet_NaN();
    const double r = std::fmod(a, b);
    return r != 0 && (r < 0) != (b < 0) ? r + b : r;
}

double RealFactorial(double x)
{
    if (x == 0)
        return 1;
    bool whole = IsWholeNumber(x);
    if (x > 0 && whole && x < 30) {
        double product = 1;
        for (double factor = 2; factor <= x; ++factor)
            product *= factor;
        return product;
    }
    if (x < 0 && whole)
        return NAN;
    if (x > kFactorialOverflow)
        return HUGE_VAL;
    // Below the deepest extremum every value lies below the least double:
    // zero, with the sign of Gamma(x + 1) between its poles, positive where
    // floor(-x - 1) is odd. The library's reflection would hold the floor in
    // an int, which past 2^31 it cannot.
    if (x < kFactorialUnderflow)
        return std::fmod(std::floor(-x - 1), 2) != 0 ? 0.0 : -0.0;
    // Full double precision; a short series would leave only ten digits.
    return boost::math::tgamma(x + 1, NoThrowPolicy());
}

bool IsOddRootExponent(double p, double q)
{
    // Finite operands only: Euclid's steps never end on an infinity.
    if (!std::isfinite(p) || !std::isfinite(q) || !IsWholeNumber(p) || !IsWholeNumber(q) || q == 0)
        return false;
    double reducedQ = q / GcdOfWholeNumbers(q, p);
    return IsWholeNumber(reducedQ) && !IsEvenWholeNumber(reducedQ);
}

double RationalPower(double base, double q, double p)
{
    double f = p / q;
    if (base < 0 && IsOddRootExponent(p, q)) {
        double magnitude = std::pow(-base, f);
        return IsEvenWholeNumber(p / GcdOfWholeNumbers(q, p)) ? magnitude : -magnitude;
    }
    return std::pow(base, f);
}

double RealBinomial(double n, double k)
{
    if (n >= 0 && k >= 0 && IsWholeNumber(n) && IsWholeNumber(k)) {
        if (std::fabs(n - k) < 1000)
            return BinomialByProduct(n, k);
        // Stirling's form has no meaning at the edges: it gives +inf for
        // k = 0 and NaN for n < k.
        if (k == 0 || k == n)
            return 1;
        if (n < k)
            return 0;
        return BinomialByStirling(n, k);
    }
    return RealFactorial(n) / (RealFactorial(k) * RealFactorial(n - k));
}

double RealBesselJ(double order, double x)
{
    // The library takes the order for an int and recurses over it, one step
    // per unit: beyond a million orders cost seconds, and beyond the int
    // range the conversion is undefined.
    constexpr double kMaxOrder = 1e6;
    if (std::isnan(order) || std::isnan(x) || std::fabs(order) > kMaxOrder)
        return NAN;
    return boost::math::cyl_bessel_j(order, x, NoThrowPolicy());
}

double TextEquals(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return NAN;
    if (a != 0 && b != 0) {
        const char16_t* textA = TextOfIdentity(a);
        const char16_t* textB = TextOfIdentity(b);
        if (textA && textB)
            return WideEqual(textA, textB) ? 1 : 0;
    }
    return a == b ? 1 : 0;
}

ComplexValue TextEqualsComplex(ComplexValue a, ComplexValue b)
{
    double t = TextEquals(ComplexToReal(a), ComplexToReal(b));
    return std::isnan(t) ? ComplexValue{NAN, NAN} : ComplexValue{t, 0};
}

Interval TextEqualsInterval(Interval a, Interval b)
{
    double t = TextEquals(a.lo, b.lo);
    return {t, t};
}

ComplexInterval TextEqualsComplexInterval(ComplexInterval a, ComplexInterval b)
{
    auto realLow = [](const ComplexInterval& z) { return z.im.lo == 0 && z.im.hi == 0 ? z.re.lo : NAN; };
    double t = TextEquals(realLow(a), realLow(b));
    if (std::isnan(t))
        return {{NAN, NAN}, {NAN, NAN}};
    return {{t, t}, {0, 0}};
}
