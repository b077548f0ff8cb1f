// Short sounds built into the program, played without waiting.
#pragma once

// Starts the sound ":/sounds/<name>.wav" and returns at once; silent, with
// no report, when the system has no audio output or no application runs.
// The audio stack is a module loaded by the first sound: one that cannot be
// loaded is reported once (CoreUtilities/ProgramModule.h). User-interface
// thread only.
void PlaySoundResource(const char* name);
