#include "CoreUtilities/Condition.h"

#include "CoreUtilities/ThreadLocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

double SecondsFrom(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

TEST(Condition, TimedWaitOfTwoSecondsEndsAfterTwoSeconds)
{
    Mutex mutex;
    Condition condition;
    MutexLock lock(mutex);
    const auto start = SteadyClock::now();
    EXPECT_FALSE(TimedWaitCondition({2, 0}, condition, mutex, [] { return false; }));
    EXPECT_GE(SecondsFrom(start), 2.0);
}

TEST(Condition, WakeUpsWithoutTheAwaitedStateDoNotEndTheWait)
{
    Mutex mutex;
    Condition condition;
    std::atomic<bool> stop{false};
    // Wakes the waiter every millisecond without giving it what it waits for.
    std::thread waker([&] {
        while (!stop) {
            {
                MutexLock lock(mutex);
                condition.Broadcast();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto start = SteadyClock::now();
    {
        MutexLock lock(mutex);
        EXPECT_FALSE(TimedWaitCondition({0, 300000000}, condition, mutex, [] { return false; }));
    }
    EXPECT_GE(SecondsFrom(start), 0.3);
    stop = true;
    waker.join();
}

TEST(Condition, SignalledStateEndsTheWaitEarly)
{
    // The process-wide statically initialised locks wait the same way.
    bool posted = true;
    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        MutexLock lock(DoneMutex);
        posted = false;
        pthread_cond_broadcast(&DoneCondition);
    });
    // Only the broadcast can end a wait of an hour before the test's own
    // time limit.
    {
        MutexLock lock(DoneMutex);
        EXPECT_TRUE(TimedWaitCondition({3600, 0}, DoneCondition, DoneMutex, [&] { return !posted; }));
    }
    finisher.join();
    // A state that already holds returns without waiting.
    MutexLock lock(DoneMutex);
    EXPECT_TRUE(TimedWaitCondition({10, 0}, DoneCondition, DoneMutex, [] { return true; }));
}

TEST(Condition, DeadlineNormalisesNanoseconds)
{
    // The deadline lies its time after a clock reading taken between the
    // two made here, however long the machine keeps the test waiting.
    auto seconds = [](const timespec& t) { return double(t.tv_sec) + t.tv_nsec * 1e-9; };
    for (long nanoseconds : {0L, 999999999L, 1500000000L, 3999999999L, -300000000L}) {
        timespec before{}, after{};
        clock_gettime(CLOCK_MONOTONIC, &before);
        const timespec deadline = MonotonicDeadline({1, nanoseconds});
        clock_gettime(CLOCK_MONOTONIC, &after);
        EXPECT_GE(deadline.tv_nsec, 0);
        EXPECT_LT(deadline.tv_nsec, 1000000000L);
        const double wait = 1.0 + nanoseconds * 1e-9;
        EXPECT_GE(seconds(deadline) - seconds(before), wait - 1e-6) << nanoseconds;
        EXPECT_LE(seconds(deadline) - seconds(after), wait + 1e-6) << nanoseconds;
    }
}

TEST(Condition, TimeOutAlreadyPassedReturnsAtOnce)
{
    Mutex mutex;
    Condition condition;
    MutexLock lock(mutex);
    // Read as a time still to come, any of these would wait past the test's
    // own time limit.
    for (timespec timeOut : {timespec{0, 0}, timespec{-1, 0}, timespec{0, -5}})
        EXPECT_FALSE(TimedWaitCondition(timeOut, condition, mutex, [] { return false; }));
}

TEST(MutexLock, KeepsCountersExactUnderContention)
{
    Mutex mutex;
    long owned = 0;
    long shared = 0;
    std::thread threads[8];
    for (auto& thread : threads)
        thread = std::thread([&] {
            for (int i = 0; i < 20000; ++i) {
                {
                    MutexLock lock(mutex);
                    ++owned;
                }
                MutexLock lock(TaskMutex);
                ++shared;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(owned, 8 * 20000);
    EXPECT_EQ(shared, 8 * 20000);
}

}  // namespace
