// The fixed slots of every evaluation frame: the variables the caller
// writes before a run and those a program computes on first use. Local slots
// (loop counters, common subexpressions) follow them.
#pragma once

#include <cstdint>

enum FixedSlot : int32_t {
    SlotU = 0,
    SlotV = 1,
    SlotSlider = 2,  // the document's slider variable
    SlotX = 3,
    SlotY = 4,
    SlotZ = 5,
    SlotW = 6,
    SlotR = 7,                // Hypot(x, y)
    SlotSphericalRadius = 8,  // Hypot(Hypot(x, y), z)
    SlotTheta = 9,
    SlotPhi = 10,
    SlotDataRow = 11,
    FixedSlotCount = 12,
};

// The six variables of a point into their slots of a real frame.
inline void WriteUVXYZW(double* frame, double u, double v, double x, double y, double z, double w)
{
    frame[SlotU] = u;
    frame[SlotV] = v;
    frame[SlotX] = x;
    frame[SlotY] = y;
    frame[SlotZ] = z;
    frame[SlotW] = w;
}
