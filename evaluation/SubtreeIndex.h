// Positions in one of a compile batch's lists by the hash of their
// subtrees, so that finding an equal subtree compares only those with its
// hash. Open addressing over one array that lives as long as the batch
// state: emptying it is a new stamp, so that the many small batches after a
// large one neither clear nor give back the large one's array.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

class SubtreeIndex {
public:
    void Add(uint64_t hash, int32_t position)
    {
        if (2 * (count + 1) > slots.size())
            Grow();
        Put(hash, position);
    }

    // Calls visit(position) for every position added with the hash.
    template <typename Visit>
    void ForEachWith(uint64_t hash, Visit visit) const
    {
        if (count == 0)
            return;
        for (size_t i = Home(hash); slots[i].stamp == stamp; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i].hash == hash)
                visit(slots[i].position);
        }
    }

    void Clear()
    {
        if (count == 0)
            return;
        count = 0;
        if (++stamp == 0) {
            for (Slot& slot : slots)
                slot.stamp = 0;
            stamp = 1;
        }
    }

private:
    struct Slot {
        uint64_t hash;
        int32_t position;
        uint32_t stamp;  // the index's stamp while the slot is in use
    };

    size_t Home(uint64_t hash) const { return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> shift); }

    void Put(uint64_t hash, int32_t position)
    {
        size_t i = Home(hash);
        while (slots[i].stamp == stamp)
            i = (i + 1) & (slots.size() - 1);
        slots[i] = {hash, position, stamp};
        ++count;
    }

    void Grow()
    {
        std::vector<Slot> old;
        old.swap(slots);
        slots.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
        shift = 64 - std::countr_zero(slots.size());
        const uint32_t live = stamp;
        stamp = 1;
        count = 0;
        for (const Slot& slot : old) {
            if (slot.stamp == live)
                Put(slot.hash, slot.position);
        }
    }

    std::vector<Slot> slots;
    size_t count = 0;
    uint32_t stamp = 1;
    int shift = 64;
};
