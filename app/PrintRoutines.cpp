/*
 * Loads the print module on the first call; every later call returns that same pointer, null
 * included.
 */
#include "app/PrintRoutines.h"

#include "CoreUtilities/ProgramModule.h"

const PrintRoutines* GetPrintRoutines()
{
    static const auto* routines = static_cast<const PrintRoutines*>(
        LoadProgramModule("print", kPrintRoutinesVersion, "The document cannot be printed"));
    return routines;
}
