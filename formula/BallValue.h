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
// budget each; RanOut tells whether one ended on that time short of the
// digits asked for.
class BallTimeBudget {
public:
    explicit BallTimeBudget(double milliseconds);
    ~BallTimeBudget();
    BallTimeBudget(const BallTimeBudget&) = delete;
    BallTimeBudget& operator=(const BallTimeBudget&) = delete;
    bool RanOut() const;

private:
    double outer_;
    double outerStart_;
    bool outerRanOut_;
};

// The same with letters standing for exact real values (codes[i] is the
// double values[i]), stopped when stop answers true (then Unproven); for
// a plot's workers, which must not wait on the document's work.
ProvenNumber ProveTreeValueAt(const FormulaNode* tree, int32_t digits, const uint32_t* codes, const double* values,
                              int32_t count, bool (*stop)(), bool complex = false);

// The part as a number is written for the screen, "%.*g" with digits
// significant digits and an exponent of at least two digits ("1e+20"),
// '.' as the point, whatever the size of its exponent.
std::string ProvenPartText(const ProvenPart& part, int32_t digits);
