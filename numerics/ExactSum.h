// A rounded sum with its exact error (Knuth's two-sum): a + b = sum + error
// exactly for finite a and b whose sum does not overflow, whatever their
// order of magnitude.
#pragma once

struct ExactSum {
    double sum;
    double error;
};

inline __attribute__((always_inline)) ExactSum TwoSum(double a, double b)
{
    const double s = a + b;
    const double bPart = s - a;
    return {s, (a - (s - bPart)) + (b - bPart)};
}
