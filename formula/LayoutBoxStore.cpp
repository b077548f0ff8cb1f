#include "formula/LayoutBoxStore.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/Mutex.h"

#include <cstring>

std::atomic<LayoutBox*> BoxSegments[kBoxSegments];

namespace {

static_assert(kBoxesPerSegment <= 255, "a byte indexes a segment's boxes; 255 ends its free list");

// A segment's free boxes are a list linked by index through each free box's
// first byte, ending at the first box never handed out: from there on its
// boxes are free and untouched.
struct SegmentState {
    uint8_t firstFree;
    uint8_t freeCount;
    uint8_t untouched;
};

pthread_mutex_t StoreMutex = PTHREAD_MUTEX_INITIALIZER;
SegmentState Segments[kBoxSegments];
// Past the last segment ever made; no segment below SearchFrom has a free box
// but an unmade one.
uint32_t SegmentEnd = 0;
uint32_t SearchFrom = 0;
uint32_t InUse = 0;
uint32_t Made = 0;

// The lowest segment with a free box or none made, so that the boxes in use
// gather low and the high segments empty and go back.
uint32_t SegmentWithRoom()
{
    uint32_t s = SearchFrom;
    while (s < SegmentEnd && BoxSegments[s].load(std::memory_order_relaxed) && Segments[s].freeCount == 0)
        ++s;
    SearchFrom = s;
    return s;
}

}  // namespace

uint32_t NewLayoutBox()
{
    if (PlannedRefusal())
        return 0;
    MutexLock hold(StoreMutex);
    const uint32_t s = SegmentWithRoom();
    if (s == kBoxSegments)
        return 0;
    LayoutBox* boxes = BoxSegments[s].load(std::memory_order_relaxed);
    SegmentState& state = Segments[s];
    if (!boxes) {
        boxes = static_cast<LayoutBox*>(BudgetMalloc(kBoxesPerSegment * sizeof(LayoutBox), false));
        if (!boxes)
            return 0;
        BoxSegments[s].store(boxes, std::memory_order_relaxed);
        state = {0, kBoxesPerSegment, 0};
        SegmentEnd = s < SegmentEnd ? SegmentEnd : s + 1;
        ++Made;
    }
    const uint8_t k = state.firstFree;
    LayoutBox* box = boxes + k;
    state.firstFree = k == state.untouched ? ++state.untouched : *reinterpret_cast<uint8_t*>(box);
    --state.freeCount;
    ++InUse;
    std::memset(box, 0, sizeof(LayoutBox));
    return s * kBoxesPerSegment + k + 1;
}

void FreeLayoutBox(uint32_t number)
{
    if (number == 0)
        return;
    const uint32_t s = (number - 1) / kBoxesPerSegment;
    const auto k = static_cast<uint8_t>((number - 1) % kBoxesPerSegment);
    MutexLock hold(StoreMutex);
    LayoutBox* boxes = BoxSegments[s].load(std::memory_order_relaxed);
    SegmentState& state = Segments[s];
    --InUse;
    if (++state.freeCount == kBoxesPerSegment) {
        BoxSegments[s].store(nullptr, std::memory_order_relaxed);
        BudgetFree(boxes);
        --Made;
        while (SegmentEnd > 0 && !BoxSegments[SegmentEnd - 1].load(std::memory_order_relaxed))
            --SegmentEnd;
    } else {
        *reinterpret_cast<uint8_t*>(boxes + k) = state.firstFree;
        state.firstFree = k;
    }
    SearchFrom = s < SearchFrom ? s : SearchFrom;
}

uint32_t LayoutBoxesInUse()
{
    MutexLock hold(StoreMutex);
    return InUse;
}

uint32_t LayoutBoxSegments()
{
    MutexLock hold(StoreMutex);
    return Made;
}
