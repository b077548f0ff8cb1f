// The graph pane's device pixels per logical pixel: 1 on an unscaled
// screen, 1.5 or 2 on a scaled one. The 2D views count device pixels and
// size what the eye reads by this ratio: a grid unit of 16 logical pixels,
// lines and text as thick and as large, the same range in the same pane.
#pragma once

#include <cstdint>

void SetPanePixelRatio(double ratio);
double PanePixelRatio();
// A length of so many logical pixels in whole device pixels.
int32_t PaneDevicePixels(double logical);
// The pixels of a thin line: 1, or 2 from a ratio of 1.5 up.
int32_t PaneLineWidth();
// The same in the pixels of a drawing at twice the size, one logical pixel
// where half pixels allow: 2 at 1 and 1.25, 3 at 1.5, 4 at 2.
int32_t PaneDoubledLineWidth();
