// What the module that links the audio stack offers: the program's short
// sounds, played without waiting. Loaded when the first sound plays.
#pragma once

#include <cstdint>

struct SoundRoutines {
    int32_t version;
    // Plays ":/sounds/<name>.wav" (the program has registered its
    // resources); silent where the system has no audio output.
    // User-interface thread only.
    void (*play)(const char* name);
};
constexpr int32_t kSoundRoutinesVersion = 1;
