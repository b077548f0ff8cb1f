/*
 * Defines the destructor that every graph target runs, calling StopWatchingGraph on itself.
 */
#include "CoreUtilities/GraphJobTarget.h"

#include "CoreUtilities/IncompleteGraphList.h"

GraphJobTarget::~GraphJobTarget()
{
    // Runs after the derived class's destructor, so only the GraphJobTarget members, such as the
    // watch-list fields, are still valid here.
    StopWatchingGraph(this);
}
