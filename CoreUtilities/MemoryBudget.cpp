#include "CoreUtilities/MemoryBudget.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/SystemInfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>

double PhysicalMemoryBytes = 1000000000.0;
std::atomic<unsigned char> AbortFlag{0};
std::atomic<bool> RefusalPlanSet{false};

namespace {

// The interface thread takes the total again while graph workers read the
// limits, so here it is read and written atomically; elsewhere it is only
// read, on the thread that sets it.
std::atomic_ref<double> Total()
{
    return std::atomic_ref<double>(PhysicalMemoryBytes);
}

constexpr double kHeapReserve = 314572800.0;    // 300 MiB
constexpr double kGlobalReserve = 419430400.0;  // 400 MiB
constexpr uint32_t kStackReserve = 65536;

// Signed and integral so that frees and allocations from many threads return
// the count to exactly zero. It counts what each thread has charged: a
// thread charges it in steps and hands blocks out of what it charged but did
// not use (its credit), for every thread writing one line at every
// allocation cost several times as much on six processors as on two. On a
// cache line of its own, the flags each allocation reads beside it do not
// miss at each write.
struct alignas(64) OwnLine {
    std::atomic<int64_t> count{0};
};
OwnLine BudgetLine;
std::atomic<int64_t>& BudgetCount = BudgetLine.count;

// A thread charges the count for this much more than an allocation wants,
// and gives back all but this much once it holds twice as much: the count
// runs ahead of the bytes handed out by less than twice the step for each
// thread, and returns to them exactly as each thread ends.
constexpr int64_t kCreditStep = 64 << 10;

// What the calling thread charged and has not handed out. Only its thread
// writes it; MemoryBudgetCount reads every thread's through the list.
enum class CreditState : unsigned char { Unlisted, Listed, Ended };
struct ThreadCredit {
    std::atomic<int64_t> bytes{0};
    CreditState state = CreditState::Unlisted;
    ThreadCredit* next = nullptr;
    ThreadCredit* prev = nullptr;
};
// Initial-exec: the library is loaded with the program, and every
// allocation reads it.
constinit thread_local ThreadCredit Credit __attribute__((tls_model("initial-exec")));

std::mutex CreditListLock;
ThreadCredit* CreditList = nullptr;

// Gives the ending thread's credit back to the count and takes it off the
// list; what the thread frees after this goes straight to the count.
struct CreditRelease {
    ~CreditRelease()
    {
        std::lock_guard<std::mutex> hold(CreditListLock);
        BudgetCount.fetch_sub(Credit.bytes.exchange(0, std::memory_order_relaxed), std::memory_order_relaxed);
        (Credit.prev ? Credit.prev->next : CreditList) = Credit.next;
        if (Credit.next)
            Credit.next->prev = Credit.prev;
        Credit.state = CreditState::Ended;
    }
};

// A thread lists its credit at its first allocation; one that has ended
// its thread-local objects (some are freed as the thread goes) keeps none.
bool ListCredit()
{
    if (Credit.state == CreditState::Unlisted) {
        thread_local CreditRelease release;
        std::lock_guard<std::mutex> hold(CreditListLock);
        Credit.next = CreditList;
        if (CreditList)
            CreditList->prev = &Credit;
        CreditList = &Credit;
        Credit.state = CreditState::Listed;
    }
    return Credit.state == CreditState::Listed;
}

// Counts size bytes handed out on the calling thread.
void TakeBytes(int64_t size)
{
    const int64_t have = Credit.bytes.load(std::memory_order_relaxed);
    if (have >= size) {
        Credit.bytes.store(have - size, std::memory_order_relaxed);
    } else if (ListCredit()) {
        BudgetCount.fetch_add(size - have + kCreditStep, std::memory_order_relaxed);
        Credit.bytes.store(kCreditStep, std::memory_order_relaxed);
    } else {
        BudgetCount.fetch_add(size, std::memory_order_relaxed);
    }
}

// Counts size bytes given back on the calling thread, whichever took them.
void GiveBytes(int64_t size)
{
    if (Credit.state != CreditState::Listed) {
        BudgetCount.fetch_sub(size, std::memory_order_relaxed);
        return;
    }
    int64_t have = Credit.bytes.load(std::memory_order_relaxed) + size;
    if (have >= 2 * kCreditStep) {
        BudgetCount.fetch_sub(have - kCreditStep, std::memory_order_relaxed);
        have = kCreditStep;
    }
    Credit.bytes.store(have, std::memory_order_relaxed);
}

// Every block carries the size that was asked for, so a free gives back
// exactly what the allocation took (the C library rounds sizes up).
struct alignas(std::max_align_t) BlockHeader {
    uint64_t size;
};

std::atomic<int64_t> PlanCounted{0};
std::atomic<int64_t> PlanFirst{0};
std::atomic<bool> PlanEveryFromThen{false};
std::atomic<int64_t> PlanRefusals{0};

// Against the count less the calling thread's credit: at most the other
// threads' credits over the bytes handed out, so a refusal comes no later
// than it would for an exact count, and on one thread exactly at the limit.
bool CountOverLimit(double limit)
{
    const int64_t count = BudgetCount.load(std::memory_order_relaxed) - Credit.bytes.load(std::memory_order_relaxed);
    return static_cast<double>(count) > limit;
}

}  // namespace

struct GlobalBlock {
    uint32_t size;
    int lockCount;
    unsigned char* bytes;
};

void SetPhysicalMemoryTotal(double bytes)
{
    // A machine that reports nothing keeps the default rather than a budget
    // that refuses everything.
    if (bytes > 0 && bytes < 1e300)
        Total().store(bytes, std::memory_order_relaxed);
}

void RefreshMemoryTotal()
{
    uint64_t total = SystemUsableMemoryBytes();
    // Under an address-space limit what is mapped counts, whoever mapped it:
    // the budget may grow by half of what is left; the other half is for
    // what draws its graphs (the toolkit's images, the graphics driver's
    // copies), which is not counted. Its own blocks are among what is mapped.
    const uint64_t left = SystemAddressSpaceLeft();
    if (left != UINT64_MAX) {
        const int64_t counted = BudgetCount.load(std::memory_order_relaxed);
        total = std::min<uint64_t>(total, left / 2 + static_cast<uint64_t>(std::max<int64_t>(counted, 0)));
    }
    SetPhysicalMemoryTotal(static_cast<double>(total));
}

double HeapBudgetLimit()
{
    const double total = Total().load(std::memory_order_relaxed);
    return std::max(total - kHeapReserve, 0.75 * total);
}

double GlobalBudgetLimit()
{
    const double total = Total().load(std::memory_order_relaxed);
    return std::max(total - kGlobalReserve, 0.5 * total);
}

double MemoryBudgetCount()
{
    std::lock_guard<std::mutex> hold(CreditListLock);
    int64_t count = BudgetCount.load(std::memory_order_relaxed);
    for (const ThreadCredit* credit = CreditList; credit; credit = credit->next)
        count -= credit->bytes.load(std::memory_order_relaxed);
    return static_cast<double>(count);
}

void AdjustMemoryBudgetCount(double delta)
{
    BudgetCount.fetch_add(static_cast<int64_t>(delta), std::memory_order_relaxed);
}

namespace {

thread_local uint32_t ThreadRefusals = 0;

// How far the calling thread's own heap is backed, and where it ends; both
// 0 for a thread that has none or did not ask. Asked, the heap is found at
// a block of the thread's once it has taken kTakenBeforeBacking: the
// allocator gives a thread its heap at its first allocation.
struct HeapAhead {
    bool asked = false;
    size_t taken = 0;
    uintptr_t backed = 0;
    uintptr_t end = 0;
};
constinit thread_local HeapAhead Ahead __attribute__((tls_model("initial-exec")));

// A step: the call costs what some two faults do, and the memory backed
// ahead of the heap's use is at most this much a thread.
constexpr uintptr_t kAheadBytes = 64 << 10;

// Blocks from elsewhere (a second heap, their own mappings) end outside
// the room and change nothing; a block below what is backed was backed
// when the heap first grew past it.
void BackAhead(const void* block, size_t bytes)
{
    if (Ahead.asked) {
        // Only blocks below the allocator's threshold for mappings of their
        // own lie in the heap that is looked for from them.
        if (bytes >= kAheadBytes || (Ahead.taken += bytes) < kTakenBeforeBacking)
            return;
        Ahead.asked = false;
        const HeapRoom room = OpenThreadHeap(block);
        Ahead.backed = room.start;
        Ahead.end = room.end;
    }
    const uintptr_t end = reinterpret_cast<uintptr_t>(block) + bytes;
    if (end <= Ahead.backed || end > Ahead.end)
        return;
    const uintptr_t page = SystemPageSize();
    const uintptr_t from = std::max(Ahead.backed, reinterpret_cast<uintptr_t>(block) & ~(page - 1));
    const uintptr_t to = std::min(Ahead.end, ((end + page - 1) & ~(page - 1)) + kAheadBytes);
    Ahead.backed = to;
    FaultInAtOnce(reinterpret_cast<void*>(from), to - from);
}

std::nullptr_t Refused()
{
    ++ThreadRefusals;
    return nullptr;
}

}  // namespace

void BackOwnHeapAhead()
{
    Ahead.asked = true;
}

uint32_t RefusalsOnThisThread()
{
    return ThreadRefusals;
}

bool ChargeBudget(double bytes)
{
    if (bytes > HeapBudgetLimit() - MemoryBudgetCount()) {
        CountRefusal();
        return false;
    }
    BudgetCount.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
    return true;
}

void UnchargeBudget(double bytes)
{
    BudgetCount.fetch_sub(static_cast<int64_t>(bytes), std::memory_order_relaxed);
}

void CountRefusal()
{
    Refused();
}

void* BudgetMalloc(uint32_t size, bool zeroed)
{
    if (PlannedRefusal())
        return nullptr;
    if (CountOverLimit(HeapBudgetLimit()))
        return Refused();
    TakeBytes(size);
    size_t total = sizeof(BlockHeader) + size;
    void* raw = zeroed ? std::calloc(1, total) : std::malloc(total);
    if (!raw) {
        // A block the system could not give is not counted.
        GiveBytes(size);
        return Refused();
    }
    NoteHeapChange();
    BackAhead(raw, total);
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = size;
    return header + 1;
}

void BudgetFree(void* block)
{
    if (!block)
        return;
    auto* header = static_cast<BlockHeader*>(block) - 1;
    GiveBytes(static_cast<int64_t>(header->size));
    std::free(header);
    NoteHeapChange();
}

void UncountKeptBlock(void* block)
{
    if (block)
        GiveBytes(static_cast<int64_t>((static_cast<BlockHeader*>(block) - 1)->size));
}

void CountKeptBlock(void* block)
{
    if (block)
        TakeBytes(static_cast<int64_t>((static_cast<BlockHeader*>(block) - 1)->size));
}

void* BudgetShrink(void* block, uint32_t size)
{
    auto* header = static_cast<BlockHeader*>(block) - 1;
    if (size >= header->size)
        return block;
    // A smaller block is always given: the allocator cuts the old one.
    auto* cut = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + size));
    if (!cut)
        return block;
    GiveBytes(static_cast<int64_t>(cut->size - size));
    cut->size = size;
    NoteHeapChange();
    return cut + 1;
}

GlobalHandle BudgetGlobalAlloc(uint32_t size)
{
    if (PlannedRefusal())
        return nullptr;
    if (CountOverLimit(GlobalBudgetLimit()))
        return Refused();
    BudgetCount.fetch_add(size, std::memory_order_relaxed);
    auto* block = static_cast<GlobalBlock*>(std::malloc(sizeof(GlobalBlock)));
    unsigned char* bytes = static_cast<unsigned char*>(std::calloc(1, size ? size : 1));
    if (!block || !bytes) {
        std::free(block);
        std::free(bytes);
        BudgetCount.fetch_sub(size, std::memory_order_relaxed);
        return Refused();
    }
    block->size = size;
    block->lockCount = 0;
    block->bytes = bytes;
    return block;
}

GlobalHandle BudgetGlobalFree(GlobalHandle handle)
{
    if (!handle)
        return nullptr;
    BudgetCount.fetch_sub(handle->size, std::memory_order_relaxed);
    std::free(handle->bytes);
    std::free(handle);
    return nullptr;
}

void* LockGlobalHandle(GlobalHandle handle)
{
    if (!handle)
        return nullptr;
    ++handle->lockCount;
    return handle->bytes;
}

void UnlockGlobalHandle(GlobalHandle handle)
{
    if (handle && handle->lockCount > 0)
        --handle->lockCount;
}

uint32_t GlobalHandleSize(GlobalHandle handle)
{
    return handle ? handle->size : 0;
}

void ZeroBytes(void* dst, size_t count)
{
    if (count)
        std::memset(dst, 0, count);
}

void MoveBytes(void* dst, const void* src, size_t count)
{
    if (count)
        std::memmove(dst, src, count);
}

uintptr_t StackLowAddress()
{
    thread_local uintptr_t low = 0;
    if (low)
        return low;
    pthread_attr_t attr;
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &addr, &size);
        pthread_attr_destroy(&attr);
    }
    uintptr_t high = reinterpret_cast<uintptr_t>(addr) + size;
    // The main thread's stack is reported from the resource limit, which may
    // be unlimited; never trust more than the limit or 8 MiB when it is.
    constexpr size_t kFallback = 8u << 20;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        size = std::min<size_t>(size, limit.rlim_cur);
    else
        size = std::min(size, kFallback);
    if (!addr) {
        high = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        size = 64u << 10;
    }
    low = high - size;
    return low;
}

bool HasStackRoomAt(uint32_t bytes, uintptr_t frame)
{
    uintptr_t room = frame - StackLowAddress();
    return room > static_cast<uintptr_t>(bytes) + kStackReserve;
}

__attribute__((noinline)) bool HasStackRoom(uint32_t bytes)
{
    return HasStackRoomAt(bytes, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
}

bool CheckStackRoom()
{
    if (HasStackRoom(0))
        return false;
    AbortFlag = 1;
    return true;
}

bool CheckMemoryBudget()
{
    if (AbortFlag)
        return true;
    if (CountOverLimit(HeapBudgetLimit())) {
        PostFailure(FailureOutOfMemory);
        AbortFlag = 1;
        return true;
    }
    return false;
}

bool ShouldAbortComputation()
{
    return AbortFlag || CheckStackRoom() || CheckMemoryBudget();
}

bool RecoverFromAbort()
{
    if (AbortFlag && !CountOverLimit(HeapBudgetLimit()))
        AbortFlag = 0;
    return !AbortFlag;
}

void PlanBudgetRefusals(int64_t first, bool everyFromThen)
{
    PlanCounted = 0;
    PlanRefusals = 0;
    PlanFirst = first;
    PlanEveryFromThen = everyFromThen;
    RefusalPlanSet = true;
}

void EndBudgetRefusals()
{
    RefusalPlanSet = false;
}

int64_t BudgetRefusalsMet()
{
    return PlanRefusals.load();
}

__attribute__((noinline)) void OnPlannedRefusal()
{
    asm volatile("");
}

bool TakePlannedRefusal()
{
    int64_t n = PlanCounted.fetch_add(1) + 1;
    if (n != PlanFirst.load() && !(PlanEveryFromThen.load() && n > PlanFirst.load()))
        return false;
    PlanRefusals.fetch_add(1);
    ++ThreadRefusals;
    OnPlannedRefusal();
    return true;
}
