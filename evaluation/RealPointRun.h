// The shape of a real point run: of point code (or of the instructions, for
// a program without point code) under an optional control, as the
// interpreter's own run takes it, so that an entry can jump straight to it.
#pragma once

struct BytecodeProgram;
struct GridEvalState;
struct Instruction;
struct RunControl;

using RealPointRun = double (*)(const BytecodeProgram* program, const Instruction* code, double* frame,
                                const GridEvalState* grid, RunControl* control);
