#include "CoreUtilities/EngineThread.h"

#include <gtest/gtest.h>

#include <cpuid.h>
#include <cstdint>

namespace {

#if defined(__x86_64__)

// Whether the processor reports which register states are in use (XGETBV
// with ECX = 1).
bool ReportsStatesInUse()
{
    unsigned a, b, c, d;
    if (!__builtin_cpu_supports("avx") || !__get_cpuid_count(0xD, 1, &a, &b, &c, &d))
        return false;
    return (a & 4) != 0;
}

// The upper halves of the 256-bit registers hold something (bit 2 of the
// states in use).
bool UpperHalvesInUse()
{
    uint32_t lo, hi;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo & 4) != 0;
}

void* ReadUpperHalves(void* result)
{
    *static_cast<bool*>(result) = UpperHalvesInUse();
    return nullptr;
}

// A thread made while its maker's upper halves are in use, as the window
// toolkit's start leaves them, starts with them clear: otherwise its every
// older-encoded vector instruction, the C library's sine among them, runs
// several times slower.
TEST(EngineThread, StartsWithTheUpperVectorHalvesClear)
{
    if (!ReportsStatesInUse())
        GTEST_SKIP() << "the processor does not report the register states in use";
    for (size_t stack : {EngineThreadStackBytes, size_t{1} << 20}) {
        asm volatile("vpcmpeqd %%ymm1, %%ymm1, %%ymm1" ::: "xmm1");
        ASSERT_TRUE(UpperHalvesInUse());
        bool inUse = true;
        pthread_t thread;
        ASSERT_TRUE(StartEngineThread(&ReadUpperHalves, &inUse, &thread, stack));
        pthread_join(thread, nullptr);
        EXPECT_FALSE(inUse) << "stack " << stack;
    }
}

#endif

}  // namespace
