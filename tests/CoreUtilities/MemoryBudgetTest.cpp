#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/SystemInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kTwoGiB = 2147483648.0;
constexpr double kOneGiB = 1073741824.0;

class MemoryBudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedTotal = PhysicalMemoryBytes;
        m_savedCount = MemoryBudgetCount();
        AbortFlag = 0;
        ResetFailureRegister();
    }
    void TearDown() override
    {
        SetCountTo(m_savedCount);
        SetPhysicalMemoryTotal(m_savedTotal);
        AbortFlag = 0;
        ResetFailureRegister();
    }
    static void SetCountTo(double value) { AdjustMemoryBudgetCount(value - MemoryBudgetCount()); }

    double m_savedTotal = 0;
    double m_savedCount = 0;
};

TEST_F(MemoryBudgetTest, LimitsFollowTheTotal)
{
    struct Row {
        double total, heap, global;
    } rows[] = {
        {kTwoGiB, 1832910848.0, 1728053248.0},
        {kOneGiB, 805306368.0, 654311424.0},
        {1e9, 750000000.0, 580569600.0},
    };
    for (const Row& row : rows) {
        SetPhysicalMemoryTotal(row.total);
        EXPECT_EQ(HeapBudgetLimit(), row.heap) << row.total;
        EXPECT_EQ(GlobalBudgetLimit(), row.global) << row.total;
    }
    // A large machine is budgeted by its whole memory, not a 32-bit cap.
    SetPhysicalMemoryTotal(24.0 * kOneGiB);
    EXPECT_EQ(PhysicalMemoryBytes, 24.0 * kOneGiB);
    EXPECT_EQ(HeapBudgetLimit(), 24.0 * kOneGiB - 314572800.0);
    SetPhysicalMemoryTotal(0);
    EXPECT_EQ(PhysicalMemoryBytes, 24.0 * kOneGiB);
}

// Bytes mapped by this process now.
double MappedBytes()
{
    FILE* file = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (file) {
        if (std::fscanf(file, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(file);
    }
    return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Runs body in a child process whose address space is limited to what is
// mapped now plus room (not at all for room 0); the child answers with up
// to four numbers.
std::vector<double> InLimitedChild(double room, const std::function<std::vector<double>()>& body)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    pid_t child = fork();
    if (child == 0) {
        rlimit space{};
        getrlimit(RLIMIT_AS, &space);
        space.rlim_cur = room > 0 ? static_cast<rlim_t>(MappedBytes() + room) : space.rlim_cur;
        setrlimit(RLIMIT_AS, &space);
        double seen[4] = {};
        std::vector<double> answer = body();
        std::copy_n(answer.begin(), std::min<size_t>(answer.size(), 4), seen);
        _exit(write(pipeEnds[1], seen, sizeof seen) == sizeof seen ? 0 : 1);
    }
    close(pipeEnds[1]);
    double seen[4] = {};
    const bool read_whole = child > 0 && read(pipeEnds[0], seen, sizeof seen) == static_cast<ssize_t>(sizeof seen);
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    if (!read_whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {seen[0], seen[1], seen[2], seen[3]};
}

// Under an address-space limit the budget draws from half of what is left of
// it: a child limited to what it has mapped plus 1 GiB is budgeted about
// 512 MiB, 128 MiB less once something else has mapped 256 MiB, and its own
// budgeted bytes count as its own, not as taken.
TEST_F(MemoryBudgetTest, TotalFollowsWhatIsLeftOfTheAddressSpace)
{
    if (SystemUsableMemoryBytes() < 2 * kOneGiB)
        GTEST_SKIP() << "the machine or its control group holds the process to less than 2 GiB";
    constexpr double kMiB = 1048576.0;
    const std::vector<double> seen = InLimitedChild(kOneGiB, [] {
        RefreshMemoryTotal();
        const double whole = PhysicalMemoryBytes;
        const double heap = HeapBudgetLimit();
        void* taken = mmap(nullptr, 256 << 20, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        RefreshMemoryTotal();
        const double afterMapping = taken == MAP_FAILED ? 0 : PhysicalMemoryBytes;
        AdjustMemoryBudgetCount(64 * kMiB);
        RefreshMemoryTotal();
        const double withCounted = PhysicalMemoryBytes;
        return std::vector<double>{whole, heap, afterMapping, withCounted};
    });
    ASSERT_EQ(seen.size(), 4u) << "the child failed";
    // The allocator's free blocks count as room too.
    EXPECT_GT(seen[0], kOneGiB / 2 - 4 * kMiB);
    EXPECT_LT(seen[0], kOneGiB / 2 + 32 * kMiB);
    EXPECT_EQ(seen[1], std::max(seen[0] - 314572800.0, 0.75 * seen[0]));
    EXPECT_NEAR(seen[0] - seen[2], 128 * kMiB, 4 * kMiB);
    EXPECT_NEAR(seen[3] - seen[2], 64 * kMiB, 4 * kMiB);
}

// Sixteen threads with small stacks, each allocating and freeing blocks
// while the others do; answers how much more is mapped while they all hold
// a block.
double MappedGrowthOfBusyThreads()
{
    constexpr int kThreads = 16;
    static std::atomic<int> holding;
    static std::atomic<bool> measured;
    holding = 0;
    measured = false;
    const double before = MappedBytes();
    auto body = [](void*) -> void* {
        void* block = nullptr;
        for (int i = 0; i < 20000; ++i) {
            std::free(block);
            block = std::malloc(200000 + i);
        }
        holding.fetch_add(1);
        while (!measured.load())
            sched_yield();
        std::free(block);
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1 << 16);
    std::vector<pthread_t> threads;
    for (int i = 0; i < kThreads; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, &attributes, body, nullptr) == 0)
            threads.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
    while (holding.load() < static_cast<int>(threads.size()))
        sched_yield();
    const double grown = MappedBytes() - before;
    measured = true;
    for (pthread_t thread : threads)
        pthread_join(thread, nullptr);
    return grown;
}

// Under an address-space limit the allocator does not reserve an arena of
// 64 MiB for each busy thread (sixteen of them would take a whole 1 GiB
// limit): in a process limited to about 1 GiB they share two arenas.
TEST_F(MemoryBudgetTest, ThreadsUnderALimitShareTheAllocatorsArenas)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's allocator stands in for the C library's and has no
    // arenas; under the thread sanitizer the churn alone takes many minutes.
    GTEST_SKIP() << "the allocator is the sanitizer's";
#endif
    const std::vector<double> seen = InLimitedChild(kOneGiB, [] {
        FitAllocatorToAddressSpace();
        return std::vector<double>{MappedGrowthOfBusyThreads(), 0, 0, 0};
    });
    ASSERT_EQ(seen.size(), 4u) << "the child failed";
    EXPECT_LT(seen[0], 4 * 67108864.0);
}

// The bytes of the heap's mappings the kernel is asked to back with huge
// pages.
double HeapBytesAdvisedHuge()
{
    FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (!smaps)
        return -1;
    char line[512];
    double size = 0, advised = 0;
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2)
            size = std::strstr(line, "[heap]") ? static_cast<double>(to - from) : 0;
        else if (std::strncmp(line, "VmFlags:", 8) == 0 && std::strstr(line, " hg"))
            advised += size;
    }
    std::fclose(smaps);
    return advised;
}

// 64 MiB taken in budgeted blocks of 16 KiB, the size of a curve's records,
// given back and the free pages returned: answers how much of the heap was
// advised for huge pages, how many times its end moved as it grew, how far
// it grows for 1 MiB more, and how far its end came down for a return of
// free pages while a quarter of the blocks was given back and the rest held
// (MiB).
std::vector<double> HeapGrowthOfManyBlocks()
{
    constexpr double kMiB = 1048576.0;
    const auto end = [] { return reinterpret_cast<uintptr_t>(sbrk(0)); };
    const auto take = [&](std::vector<void*>& blocks) {
        double moves = 0;
        for (void*& block : blocks) {
            const uintptr_t before = end();
            block = BudgetMalloc(16384, false);
            moves += end() != before;
        }
        return moves;
    };
    const auto giveBack = [](std::vector<void*>& blocks) {
        for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
            BudgetFree(*block);
    };
    std::vector<void*> many(4096), few(64);
    const double moves = take(many);
    const double advised = HeapBytesAdvisedHuge() / kMiB;
    std::vector<void*> top(many.end() - 1024, many.end());
    many.resize(many.size() - top.size());
    giveBack(top);
    const uintptr_t held = end();
    ReturnFreeHeapPages();
    const double returnedWhileHeld = (static_cast<double>(held) - static_cast<double>(end())) / kMiB;
    giveBack(many);
    ReturnFreeHeapPages();
    const uintptr_t returned = end();
    take(few);
    const double grown = (static_cast<double>(end()) - static_cast<double>(returned)) / kMiB;
    giveBack(few);
    return {advised, moves, grown, returnedWhileHeld};
}

// A heap that grows by tens of MiB, as a long document's curves make it,
// grows in 32 MiB steps advised for huge pages: a few moves of its end,
// most of it advised, and a return of free pages while it holds them keeps
// the room it would take again at once; given back, it returns to the
// allocator's usual steps and gives back the room of the large one. Under
// an address-space limit it keeps its usual steps, hundreds of them, none
// advised, and the allocator's own trimming leaves little to return.
TEST_F(MemoryBudgetTest, AGrowingHeapTakesLargeStepsOfHugePages)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the allocator is the sanitizer's";
#endif
    void* probe = mmap(nullptr, 4 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool hugePages = madvise(probe, 4 << 20, MADV_HUGEPAGE) == 0;
    munmap(probe, 4 << 20);
    if (!hugePages)
        GTEST_SKIP() << "the kernel has no huge pages";
    struct Row {
        double room;
        double leastAdvised, mostAdvised, leastMoves, mostMoves, mostReturnedWhileHeld;
    } rows[] = {
        {0, 32, 1024, 1, 120, 0},
        {kOneGiB, 0, 0, 300, 4096, 1},
    };
    for (const Row& row : rows) {
        const std::vector<double> seen = InLimitedChild(row.room, HeapGrowthOfManyBlocks);
        ASSERT_EQ(seen.size(), 4u) << "the child failed";
        EXPECT_GE(seen[0], row.leastAdvised) << row.room;
        EXPECT_LE(seen[0], row.mostAdvised) << row.room;
        EXPECT_GE(seen[1], row.leastMoves) << row.room;
        EXPECT_LE(seen[1], row.mostMoves) << row.room;
        EXPECT_LT(seen[2], 8) << row.room;
        EXPECT_LE(seen[3], row.mostReturnedWhileHeld) << row.room;
    }
}

// Memory about to be written whole is backed at once: every page wholly
// inside the block, none that the block only shares with its neighbours,
// and the bytes already there are kept.
TEST_F(MemoryBudgetTest, FaultInAtOnceBacksTheWholePagesOfABlockOnly)
{
    const size_t page = SystemPageSize();
    constexpr size_t kPages = 8;
    struct Case {
        size_t offset, length;
        size_t firstBacked, backedPages;
    } cases[] = {
        {0, 3 * page, 0, 3},           // whole pages
        {100, 3 * page, 1, 2},         // starts and ends inside a page
        {page, 2 * page + 1, 1, 2},    // one byte into the next page
        {0, page - 1, 0, 0},           // less than a page
        {5 * page, 0, 0, 0},           // nothing
    };
    for (const Case& c : cases) {
        void* region = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(region, MAP_FAILED);
        auto* bytes = static_cast<unsigned char*>(region);
        // Written by hand: one page resident with its byte, to be kept.
        bytes[7 * page] = 0x5A;
        if (madvise(bytes + 6 * page, page, 23 /* MADV_POPULATE_WRITE */) != 0) {
            munmap(region, kPages * page);
            GTEST_SKIP() << "the kernel cannot back pages on advice";
        }
        FaultInAtOnce(bytes + c.offset, c.length);
        unsigned char resident[kPages] = {};
        ASSERT_EQ(mincore(region, kPages * page, resident), 0);
        for (size_t i = 0; i < 6; ++i) {
            const bool backed = i >= c.firstBacked && i < c.firstBacked + c.backedPages;
            EXPECT_EQ(resident[i] & 1, backed ? 1 : 0) << "offset " << c.offset << " length " << c.length << " page " << i;
        }
        EXPECT_EQ(bytes[7 * page], 0x5A);
        for (size_t i = 0; i < 6 * page; ++i)
            ASSERT_EQ(bytes[i], 0) << i;
        munmap(region, kPages * page);
    }
}

TEST_F(MemoryBudgetTest, GrantsUpToTheLimitThenRefusesWithoutPosting)
{
    struct Row {
        double total;
        double count;
        uint32_t size;
        bool granted;
    } rows[] = {
        {kTwoGiB, 1832910848.0, 16, true},        // exactly at the limit
        {kTwoGiB, 1832910849.0, 16, false},       // one byte over
        {kTwoGiB, 1832910848.0 - 8, 1u << 20, true},  // larger than the room left
        {kOneGiB, 805306368.0, 1, true},
        {kOneGiB, 805306369.0, 1, false},
    };
    for (const Row& row : rows) {
        SetPhysicalMemoryTotal(row.total);
        SetCountTo(row.count);
        void* block = BudgetMalloc(row.size, true);
        EXPECT_EQ(block != nullptr, row.granted) << row.count;
        if (block) {
            EXPECT_EQ(MemoryBudgetCount(), row.count + row.size);
            BudgetFree(block);
        }
        EXPECT_EQ(MemoryBudgetCount(), row.count);
        EXPECT_EQ(AbortFlag.load(), 0);
        EXPECT_FALSE(IsFailurePending());
    }
}

TEST_F(MemoryBudgetTest, GlobalBlocksUseTheirOwnLimit)
{
    SetPhysicalMemoryTotal(kTwoGiB);
    SetCountTo(1728053248.0 + 1);
    EXPECT_EQ(BudgetGlobalAlloc(8), nullptr);
    SetCountTo(1728053248.0);
    GlobalHandle handle = BudgetGlobalAlloc(8);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GlobalHandleSize(handle), 8u);
    auto* bytes = static_cast<unsigned char*>(LockGlobalHandle(handle));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes[i], 0);
    UnlockGlobalHandle(handle);
    EXPECT_EQ(BudgetGlobalFree(handle), nullptr);
    EXPECT_EQ(MemoryBudgetCount(), 1728053248.0);
}

TEST_F(MemoryBudgetTest, NullBlocksChangeNothing)
{
    double before = MemoryBudgetCount();
    BudgetFree(nullptr);
    EXPECT_EQ(BudgetGlobalFree(nullptr), nullptr);
    EXPECT_EQ(LockGlobalHandle(nullptr), nullptr);
    UnlockGlobalHandle(nullptr);
    EXPECT_EQ(MemoryBudgetCount(), before);
}

// A block cut short keeps its first bytes, and the count drops by what was
// cut; asked for as much or more, it stays as it is.
TEST_F(MemoryBudgetTest, AShrunkBlockKeepsItsFirstBytesAndCountsOnlyThem)
{
    const double before = MemoryBudgetCount();
    auto* block = static_cast<unsigned char*>(BudgetMalloc(5000, false));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 5000; ++i)
        block[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(BudgetShrink(block, 5000), block);
    EXPECT_EQ(BudgetShrink(block, 9000), block);
    EXPECT_EQ(MemoryBudgetCount(), before + 5000);
    for (uint32_t size : {3000u, 17u, 1u}) {
        block = static_cast<unsigned char*>(BudgetShrink(block, size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(MemoryBudgetCount(), before + size) << size;
        for (uint32_t i = 0; i < size; ++i)
            ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7)) << size << " " << i;
    }
    BudgetFree(block);
    EXPECT_EQ(MemoryBudgetCount(), before);
}

TEST_F(MemoryBudgetTest, CheckOverTheLimitPostsOutOfMemoryAndRaisesAbort)
{
    SetPhysicalMemoryTotal(kTwoGiB);
    SetCountTo(1832910848.0);
    EXPECT_FALSE(CheckMemoryBudget());
    EXPECT_FALSE(IsFailurePending());

    SetCountTo(1832910849.0);
    EXPECT_TRUE(CheckMemoryBudget());
    EXPECT_EQ(AbortFlag.load(), 1);
    EXPECT_EQ(TakePendingFailure(), 36);
}

TEST_F(MemoryBudgetTest, RaisedAbortStopsWithoutLookingFurther)
{
    SetPhysicalMemoryTotal(kTwoGiB);
    SetCountTo(1832910849.0);  // over the limit, but the flag answers first
    AbortFlag = 1;
    EXPECT_TRUE(ShouldAbortComputation());
    EXPECT_FALSE(IsFailurePending());

    AbortFlag = 0;
    SetCountTo(0);
    EXPECT_FALSE(ShouldAbortComputation());
}

TEST_F(MemoryBudgetTest, AbortIsLoweredOnlyWithMemoryBackWithinTheLimit)
{
    SetPhysicalMemoryTotal(kTwoGiB);
    SetCountTo(1832910849.0);
    AbortFlag = 1;
    EXPECT_FALSE(RecoverFromAbort());
    EXPECT_EQ(AbortFlag.load(), 1);
    SetCountTo(1832910848.0);
    EXPECT_TRUE(RecoverFromAbort());
    EXPECT_EQ(AbortFlag.load(), 0);
}

// The k-th budgeted allocation is refused (or every one from the k-th on),
// as an ordinary refusal: a null, nothing posted, the count untouched.
TEST_F(MemoryBudgetTest, PlannedRefusalsHitTheChosenAllocations)
{
    const struct {
        int64_t first;
        bool everyFromThen;
        std::vector<bool> granted;  // allocations 1, 2, 3 ...
    } cases[] = {
        {1, false, {false, true, true, true}},
        {3, false, {true, true, false, true}},
        {2, true, {true, false, false, false}},
        {9, false, {true, true, true, true}},
    };
    for (const auto& c : cases) {
        double before = MemoryBudgetCount();
        PlanBudgetRefusals(c.first, c.everyFromThen);
        int64_t refused = 0;
        for (size_t k = 0; k < c.granted.size(); ++k) {
            void* block = k % 2 ? BudgetMalloc(16, false) : static_cast<void*>(BudgetGlobalAlloc(16));
            EXPECT_EQ(block != nullptr, c.granted[k]) << c.first << " allocation " << k + 1;
            refused += block ? 0 : 1;
            if (k % 2)
                BudgetFree(block);
            else
                BudgetGlobalFree(static_cast<GlobalHandle>(block));
        }
        EndBudgetRefusals();
        EXPECT_EQ(BudgetRefusalsMet(), refused) << c.first;
        EXPECT_EQ(MemoryBudgetCount(), before) << c.first;
        EXPECT_EQ(AbortFlag.load(), 0);
        EXPECT_FALSE(IsFailurePending());
    }
    // Without a plan nothing is refused.
    void* block = BudgetMalloc(16, false);
    EXPECT_NE(block, nullptr);
    BudgetFree(block);
}

TEST_F(MemoryBudgetTest, ConcurrentAllocationsReturnTheCountToExactlyZero)
{
    SetPhysicalMemoryTotal(kTwoGiB);
    SetCountTo(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            std::mt19937 random(1234u + t);
            std::vector<void*> held;
            for (int i = 0; i < 20000; ++i) {
                // Odd sizes: the C library rounds them up, the budget must not.
                if (held.empty() || random() % 3 != 0) {
                    if (void* block = BudgetMalloc(1 + random() % 1000, (i & 1) != 0))
                        held.push_back(block);
                } else {
                    size_t k = random() % held.size();
                    BudgetFree(held[k]);
                    held[k] = held.back();
                    held.pop_back();
                }
            }
            for (void* block : held)
                BudgetFree(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(MemoryBudgetCount(), 0.0);
}

// Threads hand blocks out of what they charged the shared count ahead. Read
// while they live, between their allocations, the count is still exactly the
// bytes held, blocks freed on another thread than took them included; and
// the budget refuses the calling thread's allocations no later than the
// limit, and no sooner than the other threads' credit allows.
TEST_F(MemoryBudgetTest, TheCountIsExactAndTheLimitHoldsWhileThreadsKeepCredit)
{
    constexpr int kThreads = 6;
    // What a thread may hold ahead of the bytes it handed out: below twice
    // the step it charges in.
    constexpr double kCreditBound = 2 * 65536.0;
    SetPhysicalMemoryTotal(kTwoGiB);
    SetCountTo(0);
    std::vector<std::vector<void*>> held(kThreads);
    std::vector<double> bytes(kThreads, 0.0);
    std::atomic<int> phase{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(77u + t);
            // Phase 1: take blocks, free every other one at once.
            for (int i = 0; i < 3000; ++i) {
                const uint32_t size = 1 + random() % 3000;
                void* block = BudgetMalloc(size, false);
                ASSERT_NE(block, nullptr);
                if (i % 2) {
                    BudgetFree(block);
                } else {
                    held[t].push_back(block);
                    bytes[t] += size;
                }
            }
            done.fetch_add(1);
            while (phase.load() < 1)
                sched_yield();
            // Phase 2: free the next thread's blocks, which it took.
            for (void* block : held[(t + 1) % kThreads])
                BudgetFree(block);
            done.fetch_add(1);
            while (phase.load() < 2)
                sched_yield();
        });
    }
    while (done.load() < kThreads)
        sched_yield();
    double expected = 0;
    for (double b : bytes)
        expected += b;
    EXPECT_EQ(MemoryBudgetCount(), expected);

    // The calling thread against a limit 1 MiB above the count: granted to
    // within the others' credit of it, refused before one block past it.
    constexpr uint32_t kBlock = 1000;
    const double room = 1048576.0;
    SetPhysicalMemoryTotal((expected + room) / 0.75);
    const double limit = HeapBudgetLimit();
    std::vector<void*> mine;
    while (void* block = BudgetMalloc(kBlock, false))
        mine.push_back(block);
    const double granted = static_cast<double>(mine.size()) * kBlock;
    EXPECT_LE(expected + granted, limit + kBlock);
    EXPECT_GE(expected + granted, limit - kThreads * kCreditBound);
    EXPECT_EQ(MemoryBudgetCount(), expected + granted);
    for (void* block : mine)
        BudgetFree(block);
    SetPhysicalMemoryTotal(kTwoGiB);

    phase = 1;
    while (done.load() < 2 * kThreads)
        sched_yield();
    EXPECT_EQ(MemoryBudgetCount(), 0.0);
    phase = 2;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(MemoryBudgetCount(), 0.0);
}

// Whether every page a block reaches is resident, the block left unwritten.
bool PagesResident(const void* block, size_t bytes)
{
    const uintptr_t page = SystemPageSize();
    const uintptr_t from = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
    std::vector<unsigned char> resident((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, resident.data()) != 0)
        return false;
    return std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; });
}

// A thread whose own heap is backed ahead finds each budgeted block resident
// before it writes a byte, blocks of a page's few bytes to ones of many pages
// that the heap grows by (the allocator writes only their first and last),
// as they are first taken and again as freed blocks are taken again; the
// count moves by exactly the sizes asked for. The second thread is given the
// heap the first one opened and left as it ended, as a graph worker may be
// given a heap another thread opened.
TEST_F(MemoryBudgetTest, BlocksOfAThreadsOwnHeapAreBackedAheadAndCountedExactly)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool backed = false;  // the allocator is the sanitizer's
#else
    constexpr bool backed = true;
#endif
    const uint32_t sizes[] = {17, 566, 4096, 4420, 30000, 100000, 4420, 65536, 1};
    std::vector<std::string> faults;
    const auto allocate = [&](const std::string& thread) {
        BackOwnHeapAhead();
        // A thread's first blocks are not backed: its start is taken first.
        for (size_t taken = 0; taken < kTakenBeforeBacking; taken += 4096)
            BudgetFree(BudgetMalloc(4096, false));
        const double start = MemoryBudgetCount();
        for (int round = 0; round < 2; ++round) {
            std::vector<void*> blocks;
            double expected = start;
            for (const uint32_t size : sizes) {
                void* block = BudgetMalloc(size, false);
                if (!block) {
                    faults.push_back("refused " + std::to_string(size));
                    continue;
                }
                blocks.push_back(block);
                expected += size;
                if (MemoryBudgetCount() != expected)
                    faults.push_back("count after " + std::to_string(size));
                if (backed && !PagesResident(block, size))
                    faults.push_back("not resident on the " + thread + " thread: " + std::to_string(size) +
                                     " in round " + std::to_string(round));
                std::memset(block, 0xA5, size);
            }
            for (void* block : blocks)
                BudgetFree(block);
            if (MemoryBudgetCount() != start)
                faults.push_back("count after the frees of round " + std::to_string(round));
        }
    };
    for (const char* thread : {"first", "second"})
        std::thread(allocate, thread).join();
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

// The interface thread takes the total again (before a graph build, once the
// graphics driver is loaded) while workers allocate against the limits it
// gives: the thread-sanitizer build fails this where the two race.
TEST_F(MemoryBudgetTest, TheTotalIsTakenAgainWhileWorkersAllocate)
{
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread worker([&] {
        while (!stop.load()) {
            BudgetFree(BudgetMalloc(64, false));
            GlobalBudgetLimit();
            rounds.fetch_add(1);
        }
    });
    // Refreshed while the worker is seen to allocate, before and after.
    for (int i = 0; i < 200 || rounds.load() < 2; ++i) {
        RefreshMemoryTotal();
        SetPhysicalMemoryTotal(i % 2 ? kOneGiB : kTwoGiB);
    }
    stop = true;
    worker.join();
    EXPECT_GT(rounds.load(), 0);
}

TEST_F(MemoryBudgetTest, StackRoomBoundary)
{
    uintptr_t low = StackLowAddress();
    ASSERT_NE(low, 0u);
    EXPECT_FALSE(HasStackRoomAt(1000, low + 1000 + 65536));
    EXPECT_TRUE(HasStackRoomAt(1000, low + 1000 + 65537));
    EXPECT_TRUE(HasStackRoom(1000));
    EXPECT_FALSE(HasStackRoom(0xFFFFFFFFu));
    EXPECT_FALSE(CheckStackRoom());
    EXPECT_EQ(AbortFlag.load(), 0);
}

struct StackProbe {
    uintptr_t low = 0;
    uintptr_t frame = 0;
    bool roomForHalf = false;
    bool roomForAll = true;
};

void* ProbeStack(void* arg)
{
    auto* probe = static_cast<StackProbe*>(arg);
    probe->low = StackLowAddress();
    probe->frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uint32_t room = static_cast<uint32_t>(probe->frame - probe->low);
    probe->roomForHalf = HasStackRoom(room / 2 - 65536);
    probe->roomForAll = HasStackRoom(room - 65536);
    return nullptr;
}

TEST_F(MemoryBudgetTest, StackRoomOnAThreadOfKnownSize)
{
    constexpr size_t kStack = 1u << 20;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStack);
    StackProbe probe;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, ProbeStack, &probe), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);

    // The bound is the thread's real stack: the frame sits just below its top.
    ASSERT_GT(probe.frame, probe.low);
    EXPECT_LE(probe.frame - probe.low, kStack);
#if !defined(__SANITIZE_THREAD__)
    // (The thread sanitizer keeps a large part of every thread's stack for itself.)
    EXPECT_GT(probe.frame - probe.low, kStack - (64u << 10));
#endif
    EXPECT_TRUE(probe.roomForHalf);
    EXPECT_FALSE(probe.roomForAll);
}

TEST_F(MemoryBudgetTest, ByteHelpers)
{
    char text[] = "abcdef";
    MoveBytes(text + 1, text, 4);  // overlapping
    EXPECT_STREQ(text, "aabcdf");
    ZeroBytes(text + 3, 3);
    EXPECT_STREQ(text, "aab");
}

}  // namespace
