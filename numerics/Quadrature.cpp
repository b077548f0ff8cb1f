#include "numerics/Quadrature.h"

#include "numerics/MathPolicy.h"

#include <boost/math/quadrature/exp_sinh.hpp>
#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/quadrature/sinh_sinh.hpp>
#include <boost/math/quadrature/tanh_sinh.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

namespace bq = boost::math::quadrature;
using Function = std::function<double(double)>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The double-exponential sums stop at this change relative to the integral
// of |f|.
constexpr double kTolerance = 1e-10;
// Adaptive Gauss-Kronrod splits the piece with the largest error until the
// errors add up to this much of the integral of |f|, in at most so many
// pieces of 15 points.
constexpr double kPieceTolerance = 1e-14;
constexpr size_t kMaxPieces = 2000;
// A finite range wider than this many times its distance from 0 (and than
// 1) is integrated on a logarithmic scale: the equal steps of the plain
// sums would miss what happens near its start.
constexpr double kWideRange = 1e4;
// Far out on a range that reaches that far, an undefined integrand counts
// as 0: it is a product such as t^12 e^-t whose factors overflowed and
// underflowed on the way to a limit of 0.
constexpr double kFarOut = 1e19;

constexpr QuadratureEstimate kUndefined{kNaN, kNaN, kNaN, false};

double ErrorOf(const QuadratureEstimate& q)
{
    return std::isnan(q.value) || std::isnan(q.error) ? kInf : q.error;
}

bool IsConverged(const QuadratureEstimate& q)
{
    return std::isfinite(q.value) && q.error <= kTolerance * q.magnitude;
}

QuadratureEstimate Sum(const QuadratureEstimate& p, const QuadratureEstimate& q)
{
    return {p.value + q.value, p.error + q.error, p.magnitude + q.magnitude, p.converged && q.converged};
}

QuadratureEstimate Scaled(const QuadratureEstimate& q, double factor)
{
    return {q.value * factor, q.error * std::fabs(factor), q.magnitude * std::fabs(factor), q.converged};
}

// ---- Adaptive Gauss-Kronrod ----

struct Piece {
    double a, b;
    double value, error, magnitude;
};

// The 15-point Kronrod sum over [a, b], with its distance from the 7-point
// Gauss sum on the same points as the error.
Piece KronrodPiece(const Function& f, double a, double b)
{
    using Kronrod = bq::gauss_kronrod<double, 15>;
    using Gauss = bq::gauss<double, 7>;
    const auto& x = Kronrod::abscissa();
    const auto& kronrodWeights = Kronrod::weights();
    const auto& gaussWeights = Gauss::weights();
    const double mid = 0.5 * (a + b);
    const double half = 0.5 * (b - a);
    const double centre = f(mid);
    double kronrod = centre * kronrodWeights[0];
    double gauss = centre * gaussWeights[0];
    double magnitude = std::fabs(centre) * kronrodWeights[0];
    // Every second point is a Gauss point.
    for (size_t i = 1; i < x.size(); ++i) {
        const double up = f(mid + half * x[i]);
        const double down = f(mid - half * x[i]);
        kronrod += (up + down) * kronrodWeights[i];
        magnitude += (std::fabs(up) + std::fabs(down)) * kronrodWeights[i];
        if (i % 2 == 0)
            gauss += (up + down) * gaussWeights[i / 2];
    }
    return {a, b, kronrod * half, std::fabs(kronrod - gauss) * half, magnitude * half};
}

bool SmallerError(const Piece& p, const Piece& q)
{
    return p.error < q.error;
}

// Splits the piece of the largest error in two until the errors add up to
// the tolerance, the pieces run out or the worst piece cannot be halved.
// Steps and kinks anywhere in the range take a few dozen halvings each.
QuadratureEstimate AdaptiveKronrod(const Function& f, double a, double b)
{
    std::vector<Piece> heap;
    heap.reserve(kMaxPieces);
    heap.push_back(KronrodPiece(f, a, b));
    double error = heap[0].error;
    double magnitude = heap[0].magnitude;
    while (heap.size() < kMaxPieces && !(error <= kPieceTolerance * magnitude)) {
        const Piece& worst = heap.front();
        if (std::isnan(worst.value) || std::isnan(worst.error))
            return kUndefined;
        const double mid = 0.5 * (worst.a + worst.b);
        if (!(mid > worst.a && mid < worst.b))
            break;
        const Piece left = KronrodPiece(f, worst.a, mid);
        const Piece right = KronrodPiece(f, mid, worst.b);
        error += left.error + right.error - worst.error;
        magnitude += left.magnitude + right.magnitude - worst.magnitude;
        std::pop_heap(heap.begin(), heap.end(), SmallerError);
        heap.back() = left;
        std::push_heap(heap.begin(), heap.end(), SmallerError);
        heap.push_back(right);
        std::push_heap(heap.begin(), heap.end(), SmallerError);
    }
    QuadratureEstimate total{0, 0, 0, false};
    for (const Piece& p : heap) {
        total.value += p.value;
        total.error += p.error;
        total.magnitude += p.magnitude;
    }
    return total;
}

// ---- Double-exponential sums ----

// The two points the sum came nearest to one end of a finite range, from
// which the part it left out there is estimated: where f grows toward the
// end like d^-p (p < 1), the part left out is f(d) d / (1 - p); where it
// grows faster, the integral has no finite value.
class EndTail {
public:
    void Note(double distance, double value)
    {
        const double magnitude = std::fabs(value);
        if (distance < nearest) {
            next = nearest;
            nextValue = nearestValue;
            nearest = distance;
            nearestValue = magnitude;
        } else if (distance > nearest && distance < next) {
            next = distance;
            nextValue = magnitude;
        }
    }

    double LeftOut() const
    {
        if (!(nearest < kInf))
            return 0;
        const double part = nearestValue * nearest;
        if (!(next < kInf) || !(nearestValue > nextValue) || !(nextValue > 0))
            return part;
        const double p = std::log(nearestValue / nextValue) / std::log(next / nearest);
        return p < 1 ? part / (1 - p) : kInf;
    }

private:
    double nearest = kInf;
    double nearestValue = 0;
    double next = kInf;
    double nextValue = 0;
};

template <typename Integrator>
Integrator& Shared()
{
    // Built once: the tables of points cost more than most sums. The sums
    // only read them, but for tanh-sinh's extra rows, which it makes under
    // its own lock. (Not const: the two-argument tanh-sinh sum is not.)
    static Integrator integrator;
    return integrator;
}

// tanh-sinh over a finite range, told each point's distance to the nearer
// end: a point that rounds onto the end is left out, and what the sum
// leaves out near each end is added to its error.
QuadratureEstimate TanhSinh(const Function& f, double a, double b)
{
    EndTail left, right;
    auto g = [&](double x, double xc) {
        if (!(x > a && x < b))
            return 0.0;
        const double value = f(x);
        if (xc < 0)
            left.Note(x - a, value);
        else
            right.Note(b - x, value);
        return value;
    };
    QuadratureEstimate q{kNaN, kInf, 0, false};
    try {
        q.value = Shared<bq::tanh_sinh<double, NoThrowPolicy>>().integrate(g, a, b, kTolerance, &q.error, &q.magnitude);
    } catch (...) {
        return kUndefined;
    }
    q.error += left.LeftOut() + right.LeftOut();
    q.converged = IsConverged(q);
    return q;
}

// A double-exponential sum run by integrate(error, L1); undefined when it
// throws.
template <typename Integrate>
QuadratureEstimate SumOf(const Integrate& integrate)
{
    QuadratureEstimate q{kNaN, kInf, 0, false};
    try {
        q.value = integrate(&q.error, &q.magnitude);
    } catch (...) {
        return kUndefined;
    }
    q.converged = IsConverged(q);
    return q;
}

// The better of the double-exponential sum and, when that did not
// converge, adaptive Gauss-Kronrod over the same integral written as one
// over the finite range [u0, u1].
template <typename Sum>
QuadratureEstimate BetterOf(const Sum& sum, const Function& g, double u0, double u1)
{
    const QuadratureEstimate first = sum();
    if (first.converged)
        return first;
    const QuadratureEstimate second = AdaptiveKronrod(g, u0, u1);
    return ErrorOf(second) < ErrorOf(first) ? second : first;
}

QuadratureEstimate Finite(const Function& f, double a, double b)
{
    return BetterOf([&] { return TanhSinh(f, a, b); }, f, a, b);
}

// f, with the undefined values far out counted as 0.
Function FarOutAsZero(const Function& f)
{
    return [&f](double t) {
        const double value = f(t);
        return std::isnan(value) && std::fabs(t) > kFarOut ? 0.0 : value;
    };
}

// The integral over the range from c to c + side * width (side 1 or -1),
// with t = c + side * sinh(u): the points crowd near c on every scale up to
// the width.
QuadratureEstimate LogarithmicSide(const Function& f, double c, double side, double width)
{
    const Function h = FarOutAsZero(f);
    const Function g = [&](double u) { return h(c + side * std::sinh(u)) * std::cosh(u); };
    const double end = std::asinh(width);
    return BetterOf(
        [&] {
            return SumOf([&](double* error, double* magnitude) {
                return Shared<bq::tanh_sinh<double, NoThrowPolicy>>().integrate(g, 0.0, end, kTolerance, error, magnitude);
            });
        },
        g, 0, end);
}

// Split at the point nearest 0, each side on a logarithmic scale.
QuadratureEstimate Wide(const Function& f, double a, double b)
{
    const double c = std::clamp(0.0, a, b);
    QuadratureEstimate total{0, 0, 0, true};
    if (c > a)
        total = Sum(total, LogarithmicSide(f, c, -1, c - a));
    if (b > c)
        total = Sum(total, LogarithmicSide(f, c, 1, b - c));
    return total;
}

bool IsWide(double a, double b)
{
    return b - a > kWideRange * std::max(1.0, std::fabs(std::clamp(0.0, a, b)));
}

// Gauss-Kronrod over [0, 1) of f(a + s(u)) s'(u), where s maps [0, 1) onto
// [0, +inf) as (u / (1 - u))^power.
QuadratureEstimate MappedHalfLine(const Function& f, double a, int power)
{
    const Function mapped = [&](double u) {
        const double w = 1 / (1 - u);
        const double r = u * w;
        const double s = power == 1 ? r : r * r;
        const double slope = power == 1 ? w * w : 2 * r * w * w;
        return f(a + s) * slope;
    };
    return AdaptiveKronrod(mapped, 0, 1);
}

// The two estimates agree within their errors: their values then vouch for
// each other, the distance between them counted in the error.
QuadratureEstimate Agreed(const QuadratureEstimate& p, const QuadratureEstimate& q)
{
    const double distance = std::fabs(p.value - q.value);
    if (!(distance <= ErrorOf(p) + ErrorOf(q)))
        return kUndefined;
    const QuadratureEstimate& better = ErrorOf(p) <= ErrorOf(q) ? p : q;
    return {better.value, std::max({ErrorOf(p), ErrorOf(q), distance}), better.magnitude, false};
}

// [a, +inf): exp-sinh; where that does not converge, Gauss-Kronrod under
// two maps of the half line that reach out at different rates. A tail that
// decays too slowly or oscillates without decaying fast enough (sin(t)/t)
// is cut off at a different place by each, and each misjudges its own
// error: their disagreement gives such an integral no value rather than a
// wrong one.
QuadratureEstimate RightHalfLine(const Function& f, double a)
{
    const Function g = FarOutAsZero(f);
    const QuadratureEstimate first = SumOf([&](double* error, double* magnitude) {
        return Shared<bq::exp_sinh<double, NoThrowPolicy>>().integrate(g, a, kInf, kTolerance, error, magnitude);
    });
    if (first.converged)
        return first;
    return Agreed(MappedHalfLine(g, a, 1), MappedHalfLine(g, a, 2));
}

// The whole line: sinh-sinh, else the two half lines from 0.
QuadratureEstimate WholeLine(const Function& f)
{
    const Function g = FarOutAsZero(f);
    const QuadratureEstimate first = SumOf([&](double* error, double* magnitude) {
        return Shared<bq::sinh_sinh<double, NoThrowPolicy>>().integrate(g, kTolerance, error, magnitude);
    });
    if (first.converged)
        return first;
    const Function mirrored = [&](double t) { return f(-t); };
    return Sum(RightHalfLine(f, 0), RightHalfLine(mirrored, 0));
}

}  // namespace

QuadratureEstimate IntegrateFunction(const Function& f, double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return kUndefined;
    if (a == b)
        return {0, 0, 0, true};
    if (b < a)
        return Scaled(IntegrateFunction(f, b, a), -1);
    if (a == -kInf && b == kInf)
        return WholeLine(f);
    if (b == kInf)
        return RightHalfLine(f, a);
    if (a == -kInf) {
        const Function mirrored = [&](double t) { return f(-t); };
        return RightHalfLine(mirrored, -b);
    }
    return IsWide(a, b) ? Wide(f, a, b) : Finite(f, a, b);
}

double TrustedError(const QuadratureEstimate& estimate)
{
    constexpr double kSafety = 10;
    return estimate.converged ? estimate.error : kSafety * estimate.error;
}

double BackedValue(const QuadratureEstimate& estimate)
{
    const double value = estimate.value;
    if (!std::isfinite(value))
        return kNaN;
    if (estimate.converged)
        return value;
    if (!(estimate.error < kInf))
        return kNaN;
    if (estimate.error == 0)
        return value;
    // The decimal place of the error, and the value rounded to it through
    // its decimal text, so that the digits kept are the digits shown.
    const int place = static_cast<int>(std::ceil(std::log10(estimate.error)));
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    if (magnitude < place)
        return kNaN;
    char text[40];
    std::snprintf(text, sizeof text, "%.*e", magnitude - place, value);
    return std::strtod(text, nullptr);
}
