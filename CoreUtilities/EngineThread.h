// Starting the engine's own threads: the graph workers, the document-task
// thread, the single-job thread and the cooperative thread. They run formula
// evaluation and the recursive symbolic code, so they get a stack of a known
// size.
#pragma once

#include <atomic>
#include <cstddef>
#include <pthread.h>

extern size_t EngineThreadStackBytes;

// Starts body(argument) on a new thread with a stack of stackBytes. With
// thread null the thread is detached; otherwise its handle is stored there
// for a join. False when the system gives no thread.
bool StartEngineThread(void* (*body)(void*), void* argument, pthread_t* thread,
                       size_t stackBytes = EngineThreadStackBytes);

// Starts body on a detached thread unless started is already set, and sets
// it; any thread may ask, and two asking at once start one thread. False when
// the system gives no thread, which leaves started clear for the next asker.
bool StartEngineThreadOnce(std::atomic<bool>& started, void* (*body)(void*));
