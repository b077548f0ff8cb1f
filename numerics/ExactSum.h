// A rounded sum with its exact error (Knuth's two-sum): a + b = sum + error
// exactly for finite a and b whose sum does not overflow, whatever their
// order of magnitude. Of doubles, or of vectors of doubles lane by lane.
#pragma once

template <class Value>
struct ExactSumOf {
    Value sum;
    Value error;
};
using ExactSum = ExactSumOf<double>;

template <class Value>
inline __attribute__((always_inline)) ExactSumOf<Value> TwoSum(Value a, Value b)
{
    const Value s = a + b;
    const Value bPart = s - a;
    return {s, (a - (s - bPart)) + (b - bPart)};
}
