// The graph pane's device pixels per logical pixel: 1 on an unscaled
// screen, 1.5 or 2 on a scaled one. The 2D views count device pixels and
// size what the eye reads by this ratio: a grid unit of 16 logical pixels,
// lines and text as thick and as large, the same range in the same pane.
#pragma once

#include "CoreUtilities/ShortRect.h"

#include <cstdint>

void SetPanePixelRatio(double ratio);
double PanePixelRatio();
// A length of so many logical pixels in whole device pixels.
int32_t PaneDevicePixels(double logical);
// The pixels of a thin line: 1, or 2 from a ratio of 1.5 up.
int32_t PaneLineWidth();
// The same in the pixels of a drawing at twice the size: a logical pixel
// in whole half pixels, rounded up: 2 at 1, 3 at 1.25 and 1.5, 4 at 2.
int32_t PaneDoubledLineWidth();
// The colour of a curve drawn pen pixels wide on a drawing of factor pixels
// a device pixel (2 when antialiased): taken toward white by the share of
// the pen a logical pixel is, so that where the pen was rounded up (3 half
// pixels for the 2.5 of 1.25) its ink, spread by the antialiasing, adds up
// to one logical pixel. Without antialiasing a pixel is inked or not.
RgbColor PaneCurveInk(RgbColor c, int32_t factor, int32_t pen);
// The colour taken toward white, share of it left (1: as it is).
RgbColor InkShare(RgbColor c, double share);
