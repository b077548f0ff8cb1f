// Definite integrals of a real function of one variable with an estimate of
// their error: double-exponential quadrature first (tanh-sinh on a finite
// range, exp-sinh on a half line, sinh-sinh on the whole line), then
// adaptive Gauss-Kronrod where that does not converge.
#pragma once

#include <functional>

struct QuadratureEstimate {
    double value;
    // What |value - integral| may be, as far as the method can tell;
    // infinite or NaN when it cannot tell.
    double error;
    // The integral of |f|, the scale the error is measured against.
    double magnitude;
    // A double-exponential sum that met its tolerance: such a sum converges
    // so fast that its error is far below its last step, the estimate.
    bool converged;
};

// The integral of f over [a, b]; either bound may be infinite, and b < a
// gives the negative of the integral over [b, a]. f is never called at a
// finite bound, nor where a point lies within rounding of one.
QuadratureEstimate IntegrateFunction(const std::function<double(double)>& f, double a, double b);

// How far the value may be from the integral: the error estimate of a
// converged double-exponential sum, which overstates it; ten times any
// other estimate, which on an integrand that oscillates without end (sin(1/t)
// near 0) can fall short of the true error several times over.
double TrustedError(const QuadratureEstimate& estimate);

// The value when its sum converged; otherwise the value rounded to the last
// decimal place its error backs, and NaN when it backs no digit at all.
double BackedValue(const QuadratureEstimate& estimate);
