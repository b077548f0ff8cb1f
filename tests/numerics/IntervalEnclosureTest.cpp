// Interval results must hold every value the operation takes on the box,
// to the last bit: each box is sampled at its ends and 2,000 points between
// (a grid for two operands), each value computed in long double, and none
// may fall outside the interval. The boxes include the edges of domains,
// poles and ranges where the library functions round.
#include "numerics/ComplexIntervalLibrary.h"
#include "numerics/IntervalLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace interval_enclosure {

using Long = long double;
using LongComplex = std::complex<long double>;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Each unary box is checked at its two ends and the kSamples - 1 evenly spread points between
// them, so kSamples + 1 points in all; for example, SamplesOf(box, 2000) returns 2001 values.
constexpr int kSamples = 2000;
// Pi in long double, from acos(-1). The Acot branch shift and the angle wrap add it to long double
// values, so they keep more precision than a double constant would give.
const Long kPiL = std::acos(Long(-1));

// The points of [lo, hi] checked: the ends and evenly spread ones.
std::vector<double> SamplesOf(Interval x, int count)
{
    // The ends go in first and untouched, so the exact bounds of the box are always checked,
    // whatever the interior arithmetic rounds to.
    std::vector<double> points{x.lo, x.hi};
    // The loop stops at count - 1 because i == count would only repeat hi. With count 45 this
    // gives 44 interior points and 46 in all.
    for (int i = 1; i < count; ++i)
        points.push_back(x.lo + (x.hi - x.lo) * (static_cast<double>(i) / count));
    return points;
}

// A NaN reference value means the point lies outside the function's domain, so it is not checked.
// An exterior interval (lo > hi) stands for (-inf, hi] together with [lo, inf). For example, {0.5,
// -1} holds -2 and 3 but not 0. There is no tolerance here: the long double value must lie within
// the double ends exactly.
bool Holds(Interval r, Long v)
{
    if (std::isnan(v))
        return true;  // outside the function's domain
    if (IsExteriorInterval(r))
        return v <= r.hi || v >= r.lo;
    return r.lo <= v && v <= r.hi;
}

// Seventeen significant digits let each double end be told apart in a failure message.
std::string Describe(Interval x)
{
    std::ostringstream out;
    out.precision(17);
    out << "[" << x.lo << ", " << x.hi << "]";
    return out.str();
}

// The real reciprocal functions and the others beyond <cmath>.
Long Recip(Long v) { return 1 / v; }
// The reciprocal functions are formed in long double. Near a pole they give large finite values or
// infinities, and Holds then weighs those against the interval.
Long Cot(Long v) { return 1 / std::tan(v); }
Long Sec(Long v) { return 1 / std::cos(v); }
Long Csc(Long v) { return 1 / std::sin(v); }
Long Coth(Long v) { return 1 / std::tanh(v); }
Long Sech(Long v) { return 1 / std::cosh(v); }
Long Csch(Long v) { return 1 / std::sinh(v); }
// This maps the result into (0, pi). For v < 0, atan(1/v) is negative and pi is added, so v = -1
// gives -pi/4 + pi = 3pi/4. For v == 0 the division is skipped and the result is pi/2.
Long Acot(Long v) { return v == 0 ? kPiL / 2 : std::atan(1 / v) + (v < 0 ? kPiL : 0); }
Long Asec(Long v) { return std::acos(1 / v); }
Long Acsc(Long v) { return std::asin(1 / v); }
Long Acoth(Long v) { return std::atanh(1 / v); }
Long Asech(Long v) { return std::acosh(1 / v); }
Long Acsch(Long v) { return std::asinh(1 / v); }
// The factorial is gamma(v + 1). Negative whole numbers are its poles and return NaN, so Holds
// skips them; for example, v = -2 gives NaN instead of a signed infinity.
Long Factorial(Long v) { return v < 0 && v == std::floor(v) ? NAN : std::tgamma(v + 1); }
Long Square(Long v) { return v * v; }
Long CubeRoot(Long v) { return std::cbrt(v); }
// Taking the cube root first keeps negative operands real: -8 gives cbrt(-8) = -2, squared to 4,
// where pow(-8, 2/3) would be NaN.
Long TwoThirds(Long v) { return std::pow(std::cbrt(v), 2); }
// The rational power takes its numerator and denominator as point intervals. Here {1, 1} over {3,
// 3} is the exponent 1/3.
Interval CubeRootInterval(Interval x) { return IntervalRationalPower(x, {1, 1}, {3, 3}); }
Interval TwoThirdsInterval(Interval x) { return IntervalRationalPower(x, {2, 2}, {3, 3}); }
Interval CubeInterval(Interval x) { return IntervalPower(x, {3, 3}); }
Long Cube(Long v) { return v * v * v; }
Interval MinusSecondPowerInterval(Interval x) { return IntervalPower(x, {-2, -2}); }
Long MinusSecondPower(Long v) { return 1 / (v * v); }
// For negative operands in the common boxes, pow(v, 0.7) returns NaN, so those points are skipped.
Interval PowerPointSevenInterval(Interval x) { return IntervalPower(x, {0.7, 0.7}); }
Long PowerPointSeven(Long v) { return std::pow(v, Long(0.7)); }

// One function under test: op is the interval operation, f the long double reference for a single
// point, and boxes the operands chosen for this function's domain edges, poles and rounding
// ranges.
struct UnaryCase {
    const char* name;
    Interval (*op)(Interval);
    Long (*f)(Long);
    std::vector<Interval> boxes;
};

// Boxes every function meets, besides its own edge boxes.
const std::vector<Interval> kCommonBoxes = {
    {0.3, 0.7},   {-2.5, 1.5}, {1e-300, 1e-290}, {-1e-8, 1e-8}, {100, 101}, {-30, -29.9},
    {1e5, 1e5 + 0.5}, {0.1, 0.1}, {2, 2},   {-1, -0.99},  {-0.8, -0.1}, {1.1, 7.3},
};

std::vector<UnaryCase> UnaryCases()
{
    using std::acos, std::acosh, std::asin, std::asinh, std::atan, std::atanh, std::cos, std::cosh, std::exp,
        std::log, std::log10, std::sin, std::sinh, std::sqrt, std::tan, std::tanh;
    // This turns each captureless lambda into a plain Long(*)(Long), so every brace entry matches
    // the UnaryCase field. Inside, the using-declarations make exp and the rest resolve to the std
    // long double overloads.
    auto f = [](Long (*g)(Long)) { return g; };
    return {
        {"exp", IntervalExp, f([](Long v) { return exp(v); }), {{700, 709}, {709, 710}, {-750, -740}, {-1e-300, 1e-300}}},
        {"ln", IntervalLn, f([](Long v) { return log(v); }), {{0, 1e-300}, {1e-320, 1e-310}, {0, 1}, {1, 1}, {1 - 1e-15, 1 + 1e-15}}},
        {"log10", IntervalLog10, f([](Long v) { return log10(v); }), {{0, 1e-300}, {1, 10}, {9.99, 1000}}},
        {"sqrt", IntervalSqrt, f([](Long v) { return sqrt(v); }), {{0, 1e-300}, {0, 2}, {2, 2}, {1e300, 1e308}}},
        {"square", IntervalSquare, Square, {{-3, 2}, {1e-200, 1e-150}, {1e154, 1e155}}},
        {"sin", IntervalSin, f([](Long v) { return sin(v); }), {{1.5, 1.6}, {1.5707963, 1.5707964}, {3, 3.3}, {1e6, 1e6 + 3}, {-1e-300, 0}}},
        {"cos", IntervalCos, f([](Long v) { return cos(v); }), {{3.14159, 3.1416}, {-1e-9, 1e-9}, {6.28, 6.29}, {1e6, 1e6 + 0.1}}},
        {"tan", IntervalTan, f([](Long v) { return tan(v); }), {{1.5, 1.6}, {1.5707963267948966, 1.5707963267948966}, {1.57, 1.5707963267948966}, {-1.5707963267948966, -1.5}}},
        {"cot", IntervalCot, Cot, {{1e-300, 1e-290}, {3.14, 3.141592653589793}, {-3.14159265358979, -3.1}}},
        {"sec", IntervalSec, Sec, {{1.5, 1.6}, {-0.5, 0.5}, {1.57079632, 1.5707963267948966}}},
        {"csc", IntervalCsc, Csc, {{-0.5, 0.5}, {1e-300, 1e-290}, {3.1, 3.141592653589793}}},
        {"asin", IntervalAsin, f([](Long v) { return asin(v); }), {{0.9999999, 1}, {-1, -0.99999999999}, {1, 1}, {-1, 1}}},
        {"acos", IntervalAcos, f([](Long v) { return acos(v); }), {{0.9999999, 1}, {-1, -0.99999999999}, {-1, -1}, {-1, 1}}},
        {"atan", IntervalAtan, f([](Long v) { return atan(v); }), {{1e300, 1e308}, {-1e20, 1e20}, {0.99, 1.01}}},
        {"acot", IntervalAcot, Acot, {{-1e-300, 1e-300}, {-1e20, -1e19}, {-2, 2}, {0, 1}}},
        {"asec", IntervalAsec, Asec, {{1, 1.0000001}, {-1.0000001, -1}, {1e300, 1e308}}},
        {"acsc", IntervalAcsc, Acsc, {{1, 1.0000001}, {-1.0000001, -1}, {1e300, 1e308}}},
        {"sinh", IntervalSinh, f([](Long v) { return sinh(v); }), {{700, 711}, {-1e-300, 1e-300}, {-3, -2}}},
        {"cosh", IntervalCosh, f([](Long v) { return cosh(v); }), {{-1e-8, 1e-8}, {700, 711}, {-3, -2}}},
        {"tanh", IntervalTanh, f([](Long v) { return tanh(v); }), {{18, 20}, {-1e-300, 1e-300}, {-0.6, -0.5}}},
        {"coth", IntervalCoth, Coth, {{1e-300, 1e-290}, {-1, 1}, {18, 20}}},
        {"sech", IntervalSech, Sech, {{-1e-8, 1e-8}, {700, 711}, {-3, 2}}},
        {"csch", IntervalCsch, Csch, {{1e-300, 1e-290}, {-1, 1}, {700, 711}}},
        {"asinh", IntervalAsinh, f([](Long v) { return asinh(v); }), {{-1e8, -1e7}, {1e-20, 1e-19}, {1e200, 1e300}}},
        {"acosh", IntervalAcosh, f([](Long v) { return acosh(v); }), {{1, 1.0000001}, {1e200, 1e300}, {1, 1}}},
        {"atanh", IntervalAtanh, f([](Long v) { return atanh(v); }), {{0.999999, 1}, {-1, -0.9999999999}, {-1e-20, 1e-20}}},
        {"acoth", IntervalAcoth, Acoth, {{1, 1.00001}, {-1.00001, -1}, {1e300, 1e308}}},
        {"asech", IntervalAsech, Asech, {{0.99999, 1}, {0, 0.5}, {1e-300, 1e-290}}},
        {"acsch", IntervalAcsch, Acsch, {{1e-300, 1e-290}, {-1, 2}, {1e300, 1e308}}},
        {"factorial", IntervalFactorial, Factorial,
         {{0, 1}, {-0.99, 3}, {-2.9, -2.1}, {-1.9, -1.1}, {-3.9, -3.1}, {0.3, 0.6}, {170, 170.5}, {-170.9, -170.1}, {20.5, 29}}},
        {"reciprocal", IntervalReciprocal, Recip, {{-1, 2}, {0, 2}, {-3, -1e-300}, {3, 3}}},
        {"cube root", CubeRootInterval, CubeRoot, {{-8, -1}, {-27, 8}, {1e-300, 1e300}}},
        {"power 2/3", TwoThirdsInterval, TwoThirds, {{-8, -1}, {-27, 8}}},
        {"cube", CubeInterval, Cube, {{-3, -2}, {-1.1, 1.3}, {1e100, 1e102}}},
        {"power -2", MinusSecondPowerInterval, MinusSecondPower, {{-3, -2}, {-1, 2}, {1e-100, 1e-99}}},
        {"power 0.7", PowerPointSevenInterval, PowerPointSeven, {{0, 0.5}, {1.5, 1e6}}},
    };
}

TEST(IntervalEnclosureTest, UnaryOperationsHoldEveryValueOfTheBox)
{
    for (const UnaryCase& c : UnaryCases()) {
        // The case's own boxes are copied, then kCommonBoxes is appended, so every function is
        // checked on both sets.
        std::vector<Interval> boxes = c.boxes;
        boxes.insert(boxes.end(), kCommonBoxes.begin(), kCommonBoxes.end());
        for (Interval box : boxes) {
            Interval r = c.op(box);
            // An undefined result is skipped. Whether a box that ought to be defined is in fact
            // defined is checked separately in EdgeBoxesAreDefined.
            if (IsUndefinedInterval(r))
                continue;  // the box reaches outside the domain
            for (double v : SamplesOf(box, kSamples)) {
                // The double sample is widened to long double, so the reference carries more
                // precision than the double bounds it is checked against.
                Long value = c.f(v);
                // ASSERT stops the test at the first point missed, and the message names the
                // function, the box, the result and the value.
                ASSERT_TRUE(Holds(r, value)) << c.name << " over " << Describe(box) << " gives " << Describe(r)
                                             << ", missing f(" << v << ") = " << static_cast<double>(value);
            }
        }
    }
}

// Boxes where the operation is defined and meant to be so.
TEST(IntervalEnclosureTest, EdgeBoxesAreDefined)
{
    // Each of these boxes also appears above. If any came back undefined, the enclosure loop would
    // skip it and pass without checking anything there.
    EXPECT_FALSE(IsUndefinedInterval(IntervalLn({0, 1e-300})));
    EXPECT_FALSE(IsUndefinedInterval(IntervalSqrt({0, 1e-300})));
    EXPECT_FALSE(IsUndefinedInterval(IntervalAsin({0.9999999, 1})));
    EXPECT_FALSE(IsUndefinedInterval(IntervalAcosh({1, 1})));
    EXPECT_FALSE(IsUndefinedInterval(IntervalAsec({1, 1.0000001})));
    EXPECT_FALSE(IsUndefinedInterval(CubeRootInterval({-27, 8})));
    // Rounding past the largest double reaches infinity, not NaN.
    constexpr double kMax = std::numeric_limits<double>::max();
    // The low end -kMax - 1 is rounded outward past the largest double, so the interval ends
    // become infinite, not NaN.
    Interval beyond = IntervalAdd({-kMax, kMax}, {-1, 1});
    EXPECT_EQ(beyond.lo, -kInf);
    EXPECT_EQ(beyond.hi, kInf);
}

struct BinaryCase {
    const char* name;
    Interval (*op)(Interval, Interval);
    Long (*f)(Long, Long);
    std::vector<std::pair<Interval, Interval>> boxes;
};

TEST(IntervalEnclosureTest, BinaryOperationsHoldEveryValueOfTheBox)
{
    // These operand pairs are appended to every binary case's own pairs. They include point boxes,
    // an operand straddling zero, tiny and huge magnitudes, and a divisor close to zero.
    const std::pair<Interval, Interval> common[] = {
        {{0.1, 0.1}, {0.2, 0.2}},   {{1, 3}, {-1, 1}},       {{-2, -1}, {3, 3}},     {{1e-200, 2e-200}, {1e-200, 3e-200}},
        {{1e300, 1e308}, {1, 10}},  {{-0.3, 0.7}, {1.1, 1.9}}, {{1 / 3.0, 0.5}, {3, 7}}, {{-5, -4}, {-1e-8, 2}},
    };
    // The lambda fixes the long double overload of the overloaded std::atan2, so it converts to
    // the Long(*)(Long, Long) that BinaryCase stores.
    auto atan2l = [](Long y, Long x) { return std::atan2(y, x); };
    const BinaryCase cases[] = {
        {"add", IntervalAdd, [](Long a, Long b) { return a + b; }, {{{1e308, 1.5e308}, {1e308, 1e308}}}},
        {"subtract", IntervalSubtract, [](Long a, Long b) { return a - b; }, {{{1, 1}, {1e-30, 1e-30}}}},
        {"multiply", IntervalMultiply, [](Long a, Long b) { return a * b; }, {{{-3, 2}, {-7, 5}}}},
        {"divide", IntervalDivide, [](Long a, Long b) { return a / b; }, {{{1, 2}, {-1, 1}}, {{1, 2}, {0, 3}}, {{-1, 1}, {3, 7}}}},
        {"power", IntervalPower, [](Long a, Long b) { return std::pow(a, b); },
         {{{-2, -1}, {3, 3}}, {{-2, 3}, {2, 2}}, {{-2, -0.5}, {-3, -3}}, {{0.5, 2}, {-1, 1}}, {{0, 1}, {0.5, 3}}, {{1.5, 1e6}, {0.1, 40}}}},
        {"atan2", IntervalAtan2, atan2l, {{{-1, 1}, {-2, -1}}, {{0, 1e-300}, {-1, -0.5}}, {{-1, -0.5}, {1e-300, 1}}}},
        {"angle", IntervalAngle,
         [](Long y, Long x) {
             // Adding zero turns y = -0 into +0, so a point on the negative x axis gets the angle
             // pi, not -pi.
             Long a = std::atan2(y + 0, x);
             // Negative angles are wrapped into [0, 2pi): y = -1 with x = 1 gives -pi/4, which
             // becomes 7pi/4.
             return a < 0 ? a + 2 * kPiL : a;
         },
         {{{-1, -1e-300}, {1, 2}}, {{0, 1}, {-2, -1}}, {{-1, 1}, {-2, -1}}}},
        {"hypot", IntervalHypot, [](Long a, Long b) { return std::hypot(a, b); }, {{{3e200, 4e200}, {4e200, 5e200}}}},
    };
    for (const BinaryCase& c : cases) {
        std::vector<std::pair<Interval, Interval>> boxes = c.boxes;
        boxes.insert(boxes.end(), std::begin(common), std::end(common));
        // Each box pair is swept as a 46 by 46 grid of sample points, which is 2116 reference
        // values.
        for (auto [x, y] : boxes) {
            Interval r = c.op(x, y);
            if (IsUndefinedInterval(r))
                continue;
            for (double a : SamplesOf(x, 45)) {
                for (double b : SamplesOf(y, 45)) {
                    Long value = c.f(a, b);
                    ASSERT_TRUE(Holds(r, value)) << c.name << " over " << Describe(x) << " x " << Describe(y)
                                                 << " gives " << Describe(r) << ", missing f(" << a << ", " << b
                                                 << ") = " << static_cast<double>(value);
                }
            }
        }
    }
}

// A complex rectangle holds a value only when its real interval holds the real part and its
// imaginary interval holds the imaginary part. Each part is judged by Holds, so a NaN part passes
// on its own.
bool HoldsComplex(ComplexInterval r, LongComplex v)
{
    return Holds(r.re, v.real()) && Holds(r.im, v.imag());
}

struct ComplexCase {
    const char* name;
    ComplexInterval (*op)(ComplexInterval);
    LongComplex (*f)(LongComplex);
};

TEST(IntervalEnclosureTest, ComplexOperationsHoldEveryValueOfTheRectangle)
{
    // The reciprocal case has no operation of its own. It is checked as the quotient of the point
    // 1 + 0i by the rectangle.
    const ComplexCase cases[] = {
        {"exp", ComplexIntervalExp, [](LongComplex z) { return std::exp(z); }},
        {"log", ComplexIntervalLog, [](LongComplex z) { return std::log(z); }},
        {"sqrt", ComplexIntervalSqrt, [](LongComplex z) { return std::sqrt(z); }},
        {"square", ComplexIntervalSquare, [](LongComplex z) { return z * z; }},
        {"sin", ComplexIntervalSin, [](LongComplex z) { return std::sin(z); }},
        {"cos", ComplexIntervalCos, [](LongComplex z) { return std::cos(z); }},
        {"tan", ComplexIntervalTan, [](LongComplex z) { return std::tan(z); }},
        {"sinh", ComplexIntervalSinh, [](LongComplex z) { return std::sinh(z); }},
        {"tanh", ComplexIntervalTanh, [](LongComplex z) { return std::tanh(z); }},
        {"reciprocal", [](ComplexInterval z) { return ComplexIntervalDivide({{1, 1}, {0, 0}}, z); },
         [](LongComplex z) { return LongComplex(1) / z; }},
    };
    // Rectangles away from and across the cut of log and sqrt, near tan's
    // pole, with large real parts and tiny ones.
    const ComplexInterval boxes[] = {
        {{0.5, 0.6}, {0.2, 0.3}},     {{-2, -1.9}, {-0.1, 0.1}}, {{-1e-3, 1e-3}, {1, 1.001}},
        {{1.5, 1.6}, {-0.01, 0.01}},  {{30, 31}, {1, 2}},         {{-3, -2}, {2, 3}},
        {{1e-9, 2e-9}, {-1e-9, 1e-9}}, {{0.1, 0.1}, {0.7, 0.7}},
    };
    for (const ComplexCase& c : cases) {
        for (ComplexInterval box : boxes) {
            // A rectangle whose result is undefined is skipped, like an undefined result in the
            // real tests.
            ComplexInterval r = c.op(box);
            if (IsUndefinedComplexInterval(r))
                continue;
            for (double x : SamplesOf(box.re, 45)) {
                for (double y : SamplesOf(box.im, 45)) {
                    // Each grid point becomes one long double complex operand for the std
                    // reference function.
                    LongComplex value = c.f(LongComplex(x, y));
                    ASSERT_TRUE(HoldsComplex(r, value))
                        << c.name << " over " << Describe(box.re) << " + i " << Describe(box.im) << " gives "
                        << Describe(r.re) << " + i " << Describe(r.im) << ", missing f(" << x << " + " << y
                        << "i) = " << static_cast<double>(value.real()) << " + "
                        << static_cast<double>(value.imag()) << "i";
                }
            }
        }
    }
    // Products and quotients of two rectangles, and a power.
    const ComplexInterval a{{-1, 2}, {0.5, 0.7}};
    // The box b lies wholly in the fourth quadrant, with its real part in [0.3, 0.4] and its
    // imaginary part in [-2, -1].
    const ComplexInterval b{{0.3, 0.4}, {-2, -1}};
    ComplexInterval product = ComplexIntervalMultiply(a, b);
    ComplexInterval quotient = ComplexIntervalDivide(a, b);
    // The arguments run b then a, so power encloses w raised to u, which matches std::pow(w, u)
    // below.
    ComplexInterval power = ComplexIntervalPow(b, a);
    // SamplesOf with 12 gives 13 points per component, so 13^4 = 28561 operand pairs, each checked
    // against all three results.
    for (double ar : SamplesOf(a.re, 12))
        for (double ai : SamplesOf(a.im, 12))
            for (double br : SamplesOf(b.re, 12))
                for (double bi : SamplesOf(b.im, 12)) {
                    LongComplex u(ar, ai);
                    LongComplex w(br, bi);
                    ASSERT_TRUE(HoldsComplex(product, u * w)) << ar << " " << ai << " " << br << " " << bi;
                    ASSERT_TRUE(HoldsComplex(quotient, u / w)) << ar << " " << ai << " " << br << " " << bi;
                    // std::pow(w, u) uses the principal complex logarithm of w. Since w is never
                    // zero here, every sample has a value.
                    ASSERT_TRUE(HoldsComplex(power, std::pow(w, u))) << ar << " " << ai << " " << br << " " << bi;
                }
}

}  // namespace interval_enclosure
