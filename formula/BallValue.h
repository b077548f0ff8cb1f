// A constant tree's value proven in ball arithmetic, through the ball module
// loaded on first use, and the text of its digits.
#pragma once

#include "numerics/ProvenNumber.h"

#include <cstdint>
#include <string>

struct FormulaNode;

// The tree's value with at most digits significant digits, all true. The
// tree holds only what the module reads (numbers, constants, operators,
// functions, sums, products, integrals, matrices); anything else answers
// Unsupported, as does a machine without the module. In real arithmetic a
// value off the real line is Undefined with reason Domain.
ProvenNumber ProveTreeValue(const FormulaNode* tree, int32_t digits, bool complex);

// While it lives, the values this thread proves may take this much
// processor time together (0: the module's budget) instead of the module's
// budget each, less spentMs the work on them took before (a shorter try
// of the same value); RanOut tells whether one ended on that time short of
// the digits asked for.
class BallTimeBudget {
public:
    explicit BallTimeBudget(double milliseconds, double spentMs = 0);
    ~BallTimeBudget();
    BallTimeBudget(const BallTimeBudget&) = delete;
    BallTimeBudget& operator=(const BallTimeBudget&) = delete;
    bool RanOut() const;

private:
    double outer_;
    double outerStart_;
    bool outerRanOut_;
};

// The calling thread's processor time, in milliseconds: what a
// BallTimeBudget counts.
double ThreadProcessorMs();

// While it lives, the values this thread proves try no more than bits of
// precision: with kFirstBallBits, what the first try alone backs.
class BallPrecisionCap {
public:
    explicit BallPrecisionCap(int32_t bits);
    ~BallPrecisionCap();
    BallPrecisionCap(const BallPrecisionCap&) = delete;
    BallPrecisionCap& operator=(const BallPrecisionCap&) = delete;

private:
    int32_t outer_;
};

// Every proof's processor time, the module's budget and any a
// BallTimeBudget sets alike, is multiplied by scale from now on (1: as
// given). A smaller scale does what a slower processor would: fewer tries
// end, and what is shown must still be true and the narrowest reached.
void SetProofTimeScale(double scale);
double ProofTimeScale();
// For tests: the processor time every proof's budget counts, in
// nanoseconds, read from nanoseconds (null: each thread's own), so that a
// budget ends after a known number of readings on any processor.
void SetProofProcessorClock(int64_t (*nanoseconds)());

// The same with letters standing for exact real values (codes[i] is the
// double values[i]), stopped when stop answers true (then Unproven); for
// a plot's workers, which must not wait on the document's work.
ProvenNumber ProveTreeValueAt(const FormulaNode* tree, int32_t digits, const uint32_t* codes, const double* values,
                              int32_t count, bool (*stop)(), bool complex = false);

// The message that tells why a value is undefined at a pole.
constexpr int16_t kMessageUndefinedAtPole = 66;
// ... because an integral diverges, or a matrix to invert is singular.
constexpr int16_t kMessageDivergentIntegral = 67;
constexpr int16_t kMessageSingularMatrix = 68;
// ... because a derivative is taken where its function has a kink or a jump.
constexpr int16_t kMessageNoDerivative = 81;

// The message of a value undefined for the reason; 0 for none.
constexpr int16_t UndefinedMessage(UndefinedReason reason)
{
    switch (reason) {
    case UndefinedReason::Pole: return kMessageUndefinedAtPole;
    case UndefinedReason::Divergent: return kMessageDivergentIntegral;
    case UndefinedReason::Singular: return kMessageSingularMatrix;
    case UndefinedReason::NoDerivative:
    case UndefinedReason::Kink: return kMessageNoDerivative;
    default: return 0;
    }
}

// The part as a number is written for the screen, "%.*g" with digits
// significant digits and an exponent of at least two digits ("1e+20"),
// '.' as the point, whatever the size of its exponent.
std::string ProvenPartText(const ProvenPart& part, int32_t digits);
