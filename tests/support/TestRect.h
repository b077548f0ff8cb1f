// Rectangles as the tests write them: top, left, bottom, right.
#pragma once

#include "CoreUtilities/ShortRect.h"

inline ShortRect Rect(int top, int left, int bottom, int right)
{
    ShortRect r;
    SetShortRect(r, top, left, bottom, right);
    return r;
}
