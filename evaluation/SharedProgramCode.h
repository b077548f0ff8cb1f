// One finished code for every formula program whose generated code is the
// same word for word: the curves of a long document differ mostly in their
// constants, which the code reads from each program's own table, so that
// thousands of programs keep a handful of codes. A code holds the
// generated instructions, the point code, the choice of point runs and the
// machine run, each a function of what the key holds alone (the machine
// code finds the constants through the program it is given), so sharing
// them gives each program the very code its own finishing would. Counted
// by its users, freed with the last; thread-safe.
#pragma once

#include <cstdint>

struct BytecodeProgram;

// Gives the program, generated and checked, the code of an equal program
// finished before; false, the program unchanged, when none is listed.
bool AdoptSharedCode(BytecodeProgram* program);
// Lists the program's finished code for equal programs to share, the
// program its first user; without memory for the listing it keeps its own.
void ShareCode(BytecodeProgram* program);
// The program gives up its part of a shared code, which goes with its last
// user, and is left without code.
void DropSharedCode(BytecodeProgram* program);
// How many codes are listed.
int32_t SharedCodeCount();
