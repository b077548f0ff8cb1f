// A value proven in ball arithmetic, as the ball module answers it: each
// part either the digits its ball backs (every shown digit true: the shown
// number lies within one unit of its last digit of the true value), or why
// it has none. Plain data, so that the module and the engine share it
// without sharing code.
#pragma once

#include <cstdint>

enum class ProvenKind : uint8_t {
    Digits,       // mantissa and exponent hold the backed digits
    Zero,         // exactly 0, or 0 to far more digits than any display
    Undefined,    // a pole or a point outside the domain; reason says which
    Unproven,     // no digit backed at the highest precision or in the time
    OutOfRange,   // past even the ball arithmetic's exponents
    Unsupported,  // a part of the formula the ball arithmetic does not know
};

// Why a value is undefined, as the line's status tells it.
enum class UndefinedReason : uint8_t {
    None,
    Pole,    // tan(pi/2), ln 0, 0 to a negative power, Gamma at a pole
    Domain,  // outside the real domain in real arithmetic: the complex value decides
    Divergent,  // an integral whose integrand is not integrable over its range
    Singular,   // the inverse of a matrix whose determinant is 0
    NoDerivative,  // a derivative taken at a jump of its function
    Kink,          // ... at a kink of a continuous one: 0 times it is 0
};

// An end of an interval: a decimal of a few digits, "-d.dd" times
// 10^exponent as a part's digits are written, or 0.
struct ProvenEnd {
    bool zero = true;
    char mantissa[8] = {};
    int64_t exponent = 0;
};

struct ProvenPart {
    ProvenKind kind = ProvenKind::Unproven;
    // Digits: "-d.ddd" (a sign only when negative, '.' after the first
    // digit, no trailing zeros) times 10^exponent.
    char mantissa[48] = {};
    int64_t exponent = 0;
    // Significant digits backed (at most the digits asked for).
    int32_t digits = 0;
    // Unproven: whether the last ball was finite, and then the interval
    // from lower to upper, rounded outward, that holds the part.
    bool enclosed = false;
    ProvenEnd lower;
    ProvenEnd upper;
};

// A part that is exactly 0.
inline ProvenPart ZeroPart()
{
    ProvenPart part;
    part.kind = ProvenKind::Zero;
    return part;
}

struct ProvenNumber {
    // The whole value's kind: Digits when re and im both hold digits or 0.
    ProvenKind kind = ProvenKind::Unsupported;
    UndefinedReason reason = UndefinedReason::None;
    ProvenPart re;
    ProvenPart im;
    // The working precision of the last evaluation, in bits.
    int32_t bits = 0;
    // The proof ended on its processor time short of the digits asked for:
    // more time might prove more.
    bool ranOutOfTime = false;
};

// The precisions tried, in bits: each evaluation doubles the last until the
// ball backs the digits asked for or the cap is reached.
constexpr int32_t kFirstBallBits = 64;
constexpr int32_t kBallBitsCap = 4096;
// Past this much processor time (milliseconds) no higher precision is tried:
// the value shows what the last evaluation proved. A sanitizer build runs the
// same steps several times slower and gets as much more time, so that it
// proves what the program proves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kBallTimeBudgetMs = 2000 * 4;
#else
constexpr double kBallTimeBudgetMs = 2000;
#endif
