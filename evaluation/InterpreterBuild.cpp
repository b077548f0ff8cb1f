/*
 * Picks the interpreter build from the processor's features and fills each program's real point
 * runs: the baseline run at index 0, the x86-64-v3 run at index 1, so InterpreterBuildFlag indexes
 * them directly. Where point code translates to machine code, that code replaces both runs.
 */
#include "evaluation/InterpreterBuild.h"

#include "CoreUtilities/ThreadLocks.h"
#include "CoreUtilities/ThreadStorage.h"
#include "evaluation/BytecodeProgram.h"
#include "evaluation/PointMachineCode.h"
#include "evaluation/RunControl.h"

unsigned char InterpreterBuildFlag = 0;

bool CanRunV3Build()
{
#if !VL_HAS_V3_BUILDS
    return false;
#elif defined(__clang__)
    // clang knows no level names; every processor with these sets also has
    // the rest of the level (F16C, LZCNT, MOVBE).
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2");
#else
    return __builtin_cpu_supports("x86-64-v3");
#endif
}

void SelectInterpreterBuild()
{
    // Must run before any program is compiled, since SelectRealPointRuns indexes its runs by this
    // flag.
    InterpreterBuildFlag = CanRunV3Build() ? 1 : 0;
}

void SelectRealPointRuns(BytecodeProgram* program, bool machineCode)
{
    program->realPointRuns[0] = baseline::RealPointRunOf(program);
#if VL_HAS_V3_BUILDS
    program->realPointRuns[1] = v3::RealPointRunOf(program);
#else
    // Without v3 builds the flag stays 0, but slot 1 still gets a callable run.
    program->realPointRuns[1] = program->realPointRuns[0];
#endif
    // Machine code where the point code translates, in place of both.
    ReleasePointMachineCode(program->machineRun);
    program->machineRun =
        machineCode ? CompilePointMachineCode(program, program->realPointRuns[InterpreterBuildFlag]) : nullptr;
    // A null result leaves both interpreter runs in place.
    if (program->machineRun)
        program->realPointRuns[0] = program->realPointRuns[1] = program->machineRun;
}

bool ThreadFlagStopsRun()
{
    // Each flag stops only a run on its own kind of thread.
    return (SingleJobOverdue.load(std::memory_order_relaxed) && IsSingleJobThread()) ||
           (DocumentTaskAbort.load(std::memory_order_relaxed) && IsDocumentTaskThread());
}

double BytecodeProgram::RunReal(double* frame, const GridEvalState* grid) const
{
    // A run of its own, not stopped yet, under the program's own stop request.
    RunControl control{&stopRequested, false};
    return RunRealInBuild(this, frame, grid, control);
}
