/*
 * Grows arrays under the budget: ResizeArrayStorage allocates the new block, moves the count
 * elements in and only then frees the old one, while any refusal answers null and leaves the old
 * block as it was.
 */
#include "CoreUtilities/GrowArray.h"

#include <limits>

namespace {

constexpr int32_t kFirstCapacity = 16;

}  // namespace

GrownStorage GrowArrayStorage(void* storage, int32_t count, int32_t capacity, uint32_t elementSize)
{
    // Doubled in 64 bits, so 16 becomes 32, and a capacity near the int32 limit is refused below
    // instead of wrapping.
    return ResizeArrayStorage(storage, count, capacity == 0 ? kFirstCapacity : int64_t{capacity} * 2, elementSize);
}

GrownStorage ResizeArrayStorage(void* storage, int32_t count, int64_t newCapacity, uint32_t elementSize)
{
    uint64_t bytes = static_cast<uint64_t>(newCapacity) * elementSize;
    // The budget takes 32-bit sizes; a size past that would wrap to a small block.
    if (newCapacity > std::numeric_limits<int32_t>::max() || bytes > std::numeric_limits<uint32_t>::max())
        return {nullptr, 0};
    void* grown = BudgetMalloc(static_cast<uint32_t>(bytes), false);
    if (!grown)
        return {nullptr, 0};
    MoveBytes(grown, storage, static_cast<size_t>(count) * elementSize);
    BudgetFree(storage);
    return {grown, static_cast<int32_t>(newCapacity)};
}
