/*
 * Loads the network module on the first call only, then hands every later caller the same pointer,
 * null included.
 */
#include "app/NetworkRoutines.h"

#include "CoreUtilities/ProgramModule.h"

const NetworkRoutines* GetNetworkRoutines()
{
    static const auto* routines = static_cast<const NetworkRoutines*>(
        LoadProgramModule("network", kNetworkRoutinesVersion, "The version check cannot reach the network"));
    return routines;
}
