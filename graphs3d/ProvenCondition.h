// A condition after the comma decided at each point a space graph draws by
// the one rule every condition follows: the point is shown where the
// condition is proven true, left out where it is proven false, and left out
// where the proof cannot decide, which the graph's line then says. The
// interval arithmetic at the point settles it wherever its margin is clear;
// a point it leaves open goes to the ball arithmetic, the point's numbers
// taken as the exact numbers they are. No double judges a point shown.
#pragma once

#include "document/ProvenValueText.h"

#include <atomic>
#include <cstdint>

struct CompiledFormula;
struct FormulaNode;

class ProvenCondition {
public:
    ProvenCondition() = default;
    ~ProvenCondition();
    ProvenCondition(const ProvenCondition&) = delete;
    ProvenCondition& operator=(const ProvenCondition&) = delete;

    // Made ready for the condition (null: none) with the document's values
    // of the moment, while no worker reads it: again at every start, which
    // clears the count of open points. A ball proof ends, undecided, once
    // the graph's stop is raised. plane (a, b, c, d; null for none): the
    // clip plane a x + b y + c z + d >= 0 that draws a linear condition.
    void Prepare(CompiledFormula* condition, const std::atomic<uint8_t>* stop, const double* plane = nullptr);
    // On a worker: whether the point of parameters u, v and coordinates x,
    // y, z is kept (a letter the condition does not use is ignored): where
    // the condition is proven true, and where it is proven false on the
    // side the clip plane cuts away, which then cuts it finely; an
    // undecided one is counted.
    bool Shows(double u, double v, double x, double y, double z) const;
    int32_t OpenPoints() const { return openPoints.load(std::memory_order_relaxed); }

private:
    CompiledFormula* condition = nullptr;
    const std::atomic<uint8_t>* stop = nullptr;
    bool hasPlane = false;
    double plane[4] = {};
    // The condition's truth value made ready for the ball arithmetic; null
    // where it cannot take it, and the points the intervals leave are
    // undecided.
    FormulaNode* truth = nullptr;
    mutable std::atomic<int32_t> openPoints{0};
};
