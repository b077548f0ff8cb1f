// Point code made into machine code for the processor the program runs on
// (x86-64 only): the straight-line program's stack cells become registers,
// and each instruction becomes the very operations its interpreter handler
// performs, in the same order, with the same library functions called
// through the same pointers, and nothing fused into a multiply-add. A run of
// the machine code therefore gives the interpreter's result bit for bit; the
// interpreter stays the reference and the fallback.
//
// A program any of whose instructions the translation does not take (row
// parameters, relations, branches), whose stack is
// deeper than the registers, or for which no executable memory can be had
// gets no machine code and stays interpreted.
#pragma once

#include "evaluation/BytecodeProgram.h"

#include <cstddef>

// The machine code of the program's point code, a run of the interpreter's
// shape that ignores its code and grid arguments; null where the program
// stays interpreted. A run that finds the program's constants not current
// hands its arguments to the interpreted run, which evaluates them. The
// code lives until ReleasePointMachineCode.
RealPointRun CompilePointMachineCode(const BytecodeProgram* program, RealPointRun interpreted);

// Gives the executable memory of machine code back; null is allowed.
void ReleasePointMachineCode(RealPointRun run);

// The bytes of executable memory machine code holds now.
size_t PointMachineCodeBytes();

// Whether machine code can be made here: this build translates for the
// processor, and the system grants executable memory (asked anew each time,
// with a function of one instruction that is given back at once).
bool PointMachineCodeAvailable();
