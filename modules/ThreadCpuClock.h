#pragma once
#include <chrono>
#include <ctime>

// The processor time of the calling thread, as a clock. A proof's time budget
// counted on it backs the same digits on a busy machine as on an idle one:
// waiting for a processor spends none of it.
struct ThreadCpuClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;

    // The proof's clock while it runs on this thread (its query's); null:
    // the thread's processor time.
    static inline thread_local rep (*reading)() = nullptr;

    static time_point now() noexcept
    {
        if (reading)
            return time_point(duration(reading()));
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(static_cast<rep>(t.tv_sec) * 1000000000 + t.tv_nsec));
    }
};
