// The fuzz targets that the replay program runs, by name: the build writes
// the table, each target's entry point renamed after it, so that all of them
// compile as one translation unit into one program.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzReplayTarget {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

extern const FuzzReplayTarget kFuzzReplayTargets[];
extern const size_t kFuzzReplayTargetCount;
