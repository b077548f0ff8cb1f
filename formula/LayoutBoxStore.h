// The layout boxes of every thread, named by number: a node keeps its box's
// number in four bytes where a pointer took eight, which holds the node at
// 32 bytes. The boxes lie in segments of 128 that never move, so a box's
// address holds while it lives; a segment goes back to the memory budget as
// soon as its last box is given back (a long document lays every line out
// once and then gives most of the boxes back).
#pragma once

#include "formula/LayoutBox.h"

#include <atomic>
#include <cstdint>

constexpr uint32_t kBoxesPerSegment = 128;
// At most this many segments: some eight million boxes.
constexpr uint32_t kBoxSegments = 1u << 16;

// The segments by number; null where none is made. Read without a lock: a box
// is only read by a thread that can see the node naming it.
extern std::atomic<LayoutBox*> BoxSegments[kBoxSegments];

// The number of a new zeroed box (never 0); 0 when the budget refuses it.
uint32_t NewLayoutBox();
// Gives the box back; 0 is ignored.
void FreeLayoutBox(uint32_t number);
// Boxes now handed out, and segments now made.
uint32_t LayoutBoxesInUse();
uint32_t LayoutBoxSegments();

// The box of the number; null for 0.
inline LayoutBox* LayoutBoxAt(uint32_t number)
{
    if (number == 0)
        return nullptr;
    --number;
    return BoxSegments[number / kBoxesPerSegment].load(std::memory_order_relaxed) + number % kBoxesPerSegment;
}
