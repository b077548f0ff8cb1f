/*
 * Mutex owns a pthread mutex with default attributes; MutexLock holds either a Mutex or a raw
 * mutex for its scope.
 */
#include "CoreUtilities/Mutex.h"

Mutex::Mutex()
{
    pthread_mutex_init(&mutex_, nullptr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&mutex_);
}

MutexLock::MutexLock(Mutex& mutex) : MutexLock(*mutex.Native()) {}

MutexLock::MutexLock(pthread_mutex_t& mutex) : mutex_(&mutex)
{
    pthread_mutex_lock(mutex_);
}

MutexLock::~MutexLock()
{
    pthread_mutex_unlock(mutex_);
}
