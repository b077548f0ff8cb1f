// Work on an engine thread with a shortage that the C++ library or the
// toolkit meets (std::bad_alloc) ended as a budget shortage ends: failure 36
// posted and the abort flag raised. The work is refused with the memory
// message instead of taking the process down from its thread.
#pragma once

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"

#include <new>

// Runs work(); false when it ran out of memory.
template <typename Work>
bool RunWithinMemory(Work&& work)
{
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        PostFailure(FailureOutOfMemory);
        AbortFlag = 1;
        return false;
    }
}
