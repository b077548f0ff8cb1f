#include "support/StoredViewMapping.h"

#include "graphs2d/A2DGraphView.h"

ViewMapping StoredViewMapping(const A2DGraphView& view)
{
    // A unit of the grid is 16 pixels; xMin falls on the left column and
    // yMin on the bottom row, world y growing upwards.
    ViewMapping m;
    m.rect = view.rect;
    m.scaleX = 16 / view.unitsX;
    m.scaleY = -16 / view.unitsY;
    m.originX = view.rect.left - m.scaleX * view.xMin;
    m.originY = (view.rect.bottom - 1) - m.scaleY * view.yMin;
    m.unitsPerPixelX = 1 / m.scaleX;
    m.unitsPerPixelY = -1 / m.scaleY;
    return m;
}
