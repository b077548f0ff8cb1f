// Polls a condition that another thread will make true, with a limit so that
// a fault fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <thread>

// The limits only keep a fault from hanging a test, and a sanitizer build runs
// the program several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double kWaitSlowdown = 10.0;
#else
inline constexpr double kWaitSlowdown = 1.0;
#endif

// True once done() holds; false when it still does not after seconds.
template <typename Done>
bool WaitUntil(Done done, double seconds = 5.0)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * kWaitSlowdown);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
