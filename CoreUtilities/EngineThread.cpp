#include "CoreUtilities/EngineThread.h"

#include "CoreUtilities/Mutex.h"

size_t EngineThreadStackBytes = 8u << 20;

namespace {

// A new thread starts with its maker's vector registers. The window
// toolkit's start leaves the upper halves of the 256-bit ones in use, and
// while they are, every older-encoded vector instruction of the thread
// pays for the mix: a worker's sine took 140 ns in place of 20, and all
// its arithmetic slowed alike, until something happened to clear them.
// They are cleared just before the thread is made, so that it starts clean.
void ClearUpperVectorHalves()
{
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        asm volatile("vzeroupper");
#endif
}

}  // namespace

bool StartEngineThread(void* (*body)(void*), void* argument, pthread_t* thread, size_t stackBytes)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    int failed = pthread_attr_setstacksize(&attributes, stackBytes);
    if (!failed && !thread)
        failed = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    ClearUpperVectorHalves();
    if (!failed)
        failed = pthread_create(&handle, &attributes, body, argument);
    pthread_attr_destroy(&attributes);
    if (failed)
        return false;
    if (thread)
        *thread = handle;
    return true;
}

bool StartEngineThreadOnce(std::atomic<bool>& started, void* (*body)(void*))
{
    if (started.load(std::memory_order_acquire))
        return true;
    static pthread_mutex_t startMutex = PTHREAD_MUTEX_INITIALIZER;
    MutexLock hold(startMutex);
    if (started.load(std::memory_order_relaxed))
        return true;
    if (!StartEngineThread(body, nullptr, nullptr))
        return false;
    started.store(true, std::memory_order_release);
    return true;
}
