/*
 * Loads the LAPACK module on the first call and gives every later call the same routines, or null.
 */
#include "numerics/LapackRoutines.h"

#include "CoreUtilities/ProgramModule.h"

const LapackRoutines* GetLapackRoutines()
{
    static const auto* routines = static_cast<const LapackRoutines*>(LoadProgramModule(
        "lapack", kLapackRoutinesVersion, "Matrix inverses and determinants cannot be computed"));
    return routines;
}
