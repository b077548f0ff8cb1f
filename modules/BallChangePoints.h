// Where an integrand changes form: the points where the argument of a
// function that is not analytic everywhere crosses the values where it is
// not (0 for |u|, whole numbers for floor, +-1 for asin ...).
#pragma once

#include "modules/BallIntegrand.h"

#include <cstddef>
#include <vector>

constexpr size_t kMaxChangePoints = 1000;

// The change points inside (a, b), ascending, each an exact point; the
// caller frees them.
std::vector<RBall*> ChangePoints(Integrand& f, const arb_t a, const arb_t b, slong prec);
