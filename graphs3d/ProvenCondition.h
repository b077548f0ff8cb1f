// A condition after the comma decided at each point a space graph draws by
// the one rule every condition follows: the point is shown where the
// condition is proven true, left out where it is proven false, and left out
// where the proof cannot decide, which the graph's line then says. The
// interval arithmetic at the point settles it wherever its margin is clear;
// a point it leaves open goes to the ball arithmetic, the point's numbers
// taken as the exact numbers they are. No double judges a point shown, and
// no renderer judges one again: what the proof keeps is drawn.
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
    // the graph's stop is raised.
    void Prepare(CompiledFormula* condition, const std::atomic<uint8_t>* stop);
    // On a worker: whether the point of parameters u, v and coordinates x,
    // y, z (and w in the 4D view) is kept, which is where the condition is
    // proven true (a letter the condition does not use is ignored); an
    // undecided one is counted, for the line to say so.
    bool Shows(double u, double v, double x, double y, double z, double w = 0) const;
    // The same verdict, counting nothing: for the points a bound is sought
    // between, which are no points of the grid the line speaks of.
    bool ProvenAt(double u, double v, double x, double y, double z, double w = 0) const;
    bool HasCondition() const { return condition != nullptr; }
    int32_t OpenPoints() const { return openPoints.load(std::memory_order_relaxed); }

private:
    CompiledFormula* condition = nullptr;
    const std::atomic<uint8_t>* stop = nullptr;
    // The condition's truth value made ready for the ball arithmetic; null
    // where it cannot take it, and the points the intervals leave are
    // undecided.
    FormulaNode* truth = nullptr;
    mutable std::atomic<int32_t> openPoints{0};

    Verdict Decide(double u, double v, double x, double y, double z, double w) const;
};
