// Where a 2D view puts world points, worked out here from the numbers the
// view keeps (its pixel rectangle, the world x at its left column and y at
// its bottom row, and world units per 16 pixels), not read from the
// mapping the view computes for itself: a view that maps wrong draws wrong
// against it.
#pragma once

#include "graphs2d/ViewMapping.h"

class A2DGraphView;

ViewMapping StoredViewMapping(const A2DGraphView& view);
