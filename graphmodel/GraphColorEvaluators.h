// A formula colour's three formulas made ready for a loop of points
// (PointEvaluator.h) by the colour (AGraphColor::MakeEvaluators); they
// answer NaN without formulas.
#pragma once

#include "evaluation/PointEvaluator.h"

struct GraphColorEvaluators {
    PointEvaluator red, green, blue;
};
