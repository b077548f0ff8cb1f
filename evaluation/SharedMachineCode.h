// One machine run for every program whose point code is the same word for
// word: the curves of a long document differ mostly in their constants,
// which the code reads from the program's table, so that thousands of
// programs need a handful of runs. A run's translation reads nothing but
// what the key holds, so sharing it gives each program the very run its
// own translation would. The table counts each run's users; thread-safe.
#pragma once

#include "evaluation/BytecodeProgram.h"

#include <cstdint>

// What a translation into machine code reads of a program.
struct MachineCodeKey {
    const Instruction* code;
    int32_t count;
    int32_t localBase;
    uint8_t readsConstants;
    // The program has a constant table to read them from.
    uint8_t hasTable;
    // Where the run hands over when the constants are not current.
    RealPointRun interpreted;
};

// The run listed for an equal key, with one user more; null for none.
RealPointRun TakeSharedMachineCode(const MachineCodeKey& key);
// Lists a run just made for the key, with one user. Answers the run to
// use: made, or one listed for an equal key in the meantime (taken for one
// more user; made is then the caller's to give back). Without memory for
// the listing, made stays the caller's alone.
RealPointRun ShareMachineCode(const MachineCodeKey& key, RealPointRun made);
// One user fewer; true when the run's memory is to be given back now: its
// last user went, or it was never listed.
bool DropSharedMachineCode(RealPointRun run);
// How many distinct runs are listed.
int32_t SharedMachineCodeCount();
