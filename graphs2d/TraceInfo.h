// The trace readout: what a 2D plot answers for a traced point, by kind.
// One lives in each 2D view.
#pragma once

#include "numerics/ComplexValue.h"
#include "numerics/Interval.h"
#include "numerics/ProvenNumber.h"

#include <cstdint>

// A solution curve through a traced point, handed to the view.
struct SolutionCurve;

enum TraceKind : int32_t {
    TraceNothing = 0,
    TracePoint = 1,             // x, y
    TraceIntervalPoint = 2,     // x, y within xLow..xHigh, yLow..yHigh
    TraceParametric = 3,        // t, x, y
    TracePolarRFromPoint = 4,   // t, x, y: r from the point, the angle given
    TracePolarAngleFromPoint = 5,
    TracePolarBothFromPoint = 6,
    TraceContourLevel = 7,      // t is the level
    TraceDensityValue = 8,      // t is the value
    TraceVector = 9,            // components, the arrow as drawn, color
    TraceSolutionCurves = 10,   // color, forwardCurve, backwardCurve
    TraceDraggablePoint = 11,
    TraceComplexValue = 12,     // value
};

struct TraceInfo {
    double t = 0;
    double x = 0;
    double y = 0;
    ComplexValue value{0, 0};
    double xLow = 0, xHigh = 0;
    double yLow = 0, yHigh = 0;
    double componentX = 0, componentY = 0;
    // Enclosures of the traced point's coordinates where its plot computed
    // them, which the readout shows only the digits of; undefined elsewhere.
    Interval xEnclosure{NAN, NAN}, yEnclosure{NAN, NAN};
    // The same coordinates proven in ball arithmetic, which the readout
    // shows in their place as a line's value is shown; Unsupported where
    // they were not proven.
    ProvenNumber xProven, yProven;
    // The value at the point (a density's or a contour's formula there, a
    // complex map's complex value), proven likewise.
    ProvenNumber valueProven;
    // A polar curve's r and angle, a vector field's components, proven
    // likewise.
    ProvenNumber rProven, thetaProven;
    ProvenNumber componentXProven, componentYProven;
    // Where a value of a formula of x and y was not proven (a form the
    // ball arithmetic does not know), its enclosure at the point.
    Interval valueEnclosure{NAN, NAN};
    Interval componentXEnclosure{NAN, NAN}, componentYEnclosure{NAN, NAN};
    double arrowX = 0, arrowY = 0;
    int32_t color = 0;  // RgbColor
    int32_t kind = TraceNothing;
    // Moved onto an intersection with another graph or an axis crossing.
    uint8_t snapped = 0;
    // The view takes them over.
    SolutionCurve* forwardCurve = nullptr;
    SolutionCurve* backwardCurve = nullptr;

    void Clear() { *this = TraceInfo{}; }
};
