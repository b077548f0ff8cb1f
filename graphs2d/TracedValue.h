// A traced point's coordinate proven as a line's value is: the plot's
// formula in ball arithmetic at the traced parameter, so that the readout
// shows only digits its proof backs and the one writer of values writes it.
#pragma once

#include "numerics/Interval.h"
#include "numerics/ProvenNumber.h"

struct CompiledFormula;

// Where the ball arithmetic cannot take a formula, only its enclosure can
// back a readout's digits; where none backs any, nothing proves the
// double's: the number says the value is not proven.
ProvenNumber UnprovenWithoutEnclosure(ProvenNumber proven, Interval enclosure = Interval{NAN, NAN});
// The formula's value at u (its parameter, code u) with the display's
// digits into *proven, given up when the single job runs overdue. A constant
// folded for plotting is proven from what was typed. Where the ball
// arithmetic cannot take the formula (a form it does not know) the
// formula's double-precision enclosure goes into *enclosure, whose digits
// the readout then shows; where no enclosure backs any (a formula compiled
// for the grid alone, a density's), *proven says the value is not proven.
void ProveTracedValue(CompiledFormula* formula, double u, ProvenNumber* proven, Interval* enclosure);
// The same at a point of the plane (x, y), for a plot of a formula of both.
void ProveTracedValueXY(CompiledFormula* formula, double x, double y, ProvenNumber* proven, Interval* enclosure);
// The complex value of a formula of x and y at the point, for a complex
// map's readout; not proven where the ball arithmetic cannot take it.
ProvenNumber ProveTracedComplexXY(const CompiledFormula* formula, double x, double y);
// The distance from the origin and the angle in [0, 2 pi) of the point the
// curve's two formulas give at u, as a polar readout shows them; not
// proven where the ball arithmetic cannot take them.
ProvenNumber ProveTracedRadius(const CompiledFormula* x, const CompiledFormula* y, double u);
ProvenNumber ProveTracedAngle(const CompiledFormula* x, const CompiledFormula* y, double u);
