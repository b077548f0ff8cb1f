// A traced point's coordinate proven as a line's value is: the plot's
// formula in ball arithmetic at the traced parameter, so that the readout
// shows only digits its proof backs and the one writer of values writes it.
#pragma once

#include "numerics/Interval.h"
#include "numerics/ProvenNumber.h"

struct CompiledFormula;

// The formula's value at u (its parameter, code u) with the display's
// digits, given up when the single job runs overdue. A constant folded for
// plotting is proven from what was typed. Unsupported where the ball
// arithmetic cannot take the formula (a form it does not know): the readout
// then shows what the formula's double-precision enclosure backs.
ProvenNumber ProveTracedValue(const CompiledFormula* formula, double u);
// The same at a point of the plane (x, y), for a plot of a formula of both,
// into *proven; where that leaves it to the doubles, the formula's
// enclosure there goes into *enclosure (undefined for a formula compiled
// for the grid alone, a density's or a contour's: its value then shows as
// computed).
void ProveTracedValueXY(CompiledFormula* formula, double x, double y, ProvenNumber* proven, Interval* enclosure);
// The complex value of a formula of x and y at the point, for a complex
// map's readout.
ProvenNumber ProveTracedComplexXY(const CompiledFormula* formula, double x, double y);
// The distance from the origin and the angle in [0, 2 pi) of the point the
// curve's two formulas give at u, as a polar readout shows them.
ProvenNumber ProveTracedRadius(const CompiledFormula* x, const CompiledFormula* y, double u);
ProvenNumber ProveTracedAngle(const CompiledFormula* x, const CompiledFormula* y, double u);
