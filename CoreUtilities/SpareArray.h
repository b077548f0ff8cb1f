// Arrays a call fills and empties, whose storage the calling thread keeps
// for its next call: the thousands of small compiles and derivatives a long
// document's curves take on a worker allocate no block each. A thread keeps
// a few storages of each element type, of at most kSpareArrayBytes each,
// for calls inside calls (a derivative's normalisation holds one while each
// sum it collects takes another); a larger one, or one past those few, goes
// back. A kept storage is out of the budget's count until it is taken again,
// and is freed as its thread ends.
#pragma once

#include "CoreUtilities/GrowArray.h"

#include <cstddef>

constexpr size_t kSpareArrayBytes = 16 << 10;

template <typename T>
class SpareArrays {
public:
    // An empty array with one of the kept storages, if any is left.
    static GrowArray<T> Take()
    {
        Kept& kept = Spares();
        if (kept.count == 0 || kept.ended)
            return {};
        GrowArray<T> array = kept.arrays[--kept.count];
        CountKeptBlock(array.storage);
        return array;
    }
    // Empties the array, its storage kept or given back.
    static void GiveBack(GrowArray<T>& array)
    {
        Kept& kept = Spares();
        array.count = 0;
        if (!array.storage || kept.ended || kept.count == Kept::kMost ||
            static_cast<size_t>(array.capacity) * sizeof(T) > kSpareArrayBytes) {
            array.Clear();
            return;
        }
        UncountKeptBlock(array.storage);
        kept.arrays[kept.count++] = array;
        array = {};
    }

private:
    struct Kept {
        static constexpr int32_t kMost = 4;
        GrowArray<T> arrays[kMost]{};
        int32_t count = 0;
        // What a later destructor of the ending thread fills takes no kept
        // storage and keeps none.
        bool ended = false;

        ~Kept()
        {
            while (count > 0) {
                GrowArray<T>& array = arrays[--count];
                CountKeptBlock(array.storage);
                array.Clear();
            }
            ended = true;
        }
    };
    static Kept& Spares()
    {
        thread_local Kept kept;
        return kept;
    }
};

// An array for the length of a call, on a kept storage where one is left.
template <typename T>
class SpareArray : public GrowArray<T> {
public:
    SpareArray() : GrowArray<T>(SpareArrays<T>::Take()) {}
    ~SpareArray() { SpareArrays<T>::GiveBack(*this); }
    SpareArray(const SpareArray&) = delete;
    SpareArray& operator=(const SpareArray&) = delete;
};
