// The real interpreter: runs a program in double arithmetic, NaN being the
// undefined value. Both builds (InterpreterBuild.h) have the same entry;
// BytecodeProgram::RunReal picks one. InterpretRealAtPoint is a run of its
// own under the program's stop request, outside grid evaluation.
#pragma once

#include "evaluation/BytecodeProgram.h"

#include <cstdint>

// The functions the real runs call for the arithmetic opcodes.
using RealUnaryFunction = double (*)(double);
using RealBinaryFunction = double (*)(double below, double top);
using RealTernaryFunction = double (*)(double low, double below, double top);

namespace baseline {
// The run a point entry of this build calls for the program.
RealPointRun RealPointRunOf(const BytecodeProgram* program);
// The function this build's runs apply for a one-, two- or three-operand
// opcode; null where the opcode is none of them.
RealUnaryFunction RealUnaryFunctionOf(int32_t opcode);
RealBinaryFunction RealBinaryFunctionOf(int32_t opcode);
RealTernaryFunction RealTernaryFunctionOf(int32_t opcode);
double InterpretReal(const BytecodeProgram* program, double* frame, const GridEvalState* grid, RunControl& control);
double InterpretRealAtPoint(const BytecodeProgram* program, double* frame);
}

namespace v3 {
// The run a point entry of this build calls for the program.
RealPointRun RealPointRunOf(const BytecodeProgram* program);
// The function this build's runs apply for a one-, two- or three-operand
// opcode; null where the opcode is none of them.
RealUnaryFunction RealUnaryFunctionOf(int32_t opcode);
RealBinaryFunction RealBinaryFunctionOf(int32_t opcode);
RealTernaryFunction RealTernaryFunctionOf(int32_t opcode);
double InterpretReal(const BytecodeProgram* program, double* frame, const GridEvalState* grid, RunControl& control);
double InterpretRealAtPoint(const BytecodeProgram* program, double* frame);
}
