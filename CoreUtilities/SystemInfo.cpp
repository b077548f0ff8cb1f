#include "CoreUtilities/SystemInfo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The start of a small file, terminated; false when it cannot be read.
bool ReadSmallFile(const char* path, char* buffer, size_t capacity)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n = read(fd, buffer, capacity - 1);
    close(fd);
    if (n <= 0)
        return false;
    buffer[n] = 0;
    return true;
}

// A limit in bytes from a control group file; "max" and missing files are
// no limit (UINT64_MAX).
uint64_t LimitInFile(const char* root, const char* group, const char* name)
{
    char file[512];
    char value[64];
    std::snprintf(file, sizeof file, "%s%s/%s", root, group, name);
    if (!ReadSmallFile(file, value, sizeof value))
        return UINT64_MAX;
    char* end = nullptr;
    unsigned long long bytes = std::strtoull(value, &end, 10);
    return end != value && bytes > 0 ? bytes : UINT64_MAX;
}

// The memory limit of the control group this process runs in. The unified
// hierarchy names the group on the line "0::<path>", the older one on a line
// whose controllers include "memory". Where the group's own folder is not
// seen (a container shows its group as the root), the root's file holds it.
uint64_t ReadControlGroupMemoryLimit()
{
    char groups[4096];
    if (!ReadSmallFile("/proc/self/cgroup", groups, sizeof groups))
        return UINT64_MAX;
    uint64_t limit = UINT64_MAX;
    for (char* line = groups; line && *line;) {
        char* next = std::strchr(line, '\n');
        if (next)
            *next++ = 0;
        char* controllers = std::strchr(line, ':');
        char* group = controllers ? std::strchr(++controllers, ':') : nullptr;
        line = next;
        if (!group)
            continue;
        *group++ = 0;
        if (std::strcmp(group, "/") == 0)
            group[0] = 0;
        char list[256];
        std::snprintf(list, sizeof list, ",%s,", controllers);
        const char* root = nullptr;
        const char* name = nullptr;
        if (*controllers == 0) {
            root = "/sys/fs/cgroup";
            name = "memory.max";
        } else if (std::strstr(list, ",memory,")) {
            root = "/sys/fs/cgroup/memory";
            name = "memory.limit_in_bytes";
        } else {
            continue;
        }
        uint64_t bytes = LimitInFile(root, group, name);
        if (bytes == UINT64_MAX)
            bytes = LimitInFile(root, "", name);
        limit = std::min(limit, bytes);
    }
    return limit;
}

// The limit read at most once a second: each graph build asks for the
// memory total, and the files cost a dozen system calls a time.
uint64_t ControlGroupMemoryLimit()
{
    static std::atomic<uint64_t> limit{0};
    static std::atomic<int64_t> readAt{INT64_MIN};
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const int64_t then = readAt.load(std::memory_order_acquire);
    if (then != INT64_MIN && now - then >= 0 && now - then < 1000)
        return limit.load(std::memory_order_relaxed);
    const uint64_t bytes = ReadControlGroupMemoryLimit();
    limit.store(bytes, std::memory_order_relaxed);
    readAt.store(now, std::memory_order_release);
    return bytes;
}

}  // namespace

uint64_t SystemPhysicalMemoryBytes()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

uint64_t SystemAddressSpaceLimit()
{
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY)
        return 0;
    return space.rlim_cur;
}

uint64_t SystemAddressSpaceLeft()
{
    const uint64_t limit = SystemAddressSpaceLimit();
    if (limit == 0)
        return UINT64_MAX;
    // The first number of statm is the whole mapped size, in pages.
    char text[128];
    if (!ReadSmallFile("/proc/self/statm", text, sizeof text))
        return limit;
    const uint64_t mapped = std::strtoull(text, nullptr, 10) * SystemPageSize();
    // Blocks freed to the allocator stay mapped, and it hands them out again
    // before it maps more.
    const uint64_t taken = mapped - std::min<uint64_t>(mapped, mallinfo2().fordblks);
    return taken < limit ? limit - taken : 0;
}

uint64_t SystemUsableMemoryBytes()
{
    uint64_t bytes = SystemPhysicalMemoryBytes();
    if (bytes == 0)
        bytes = UINT64_MAX;
    if (const uint64_t limit = SystemAddressSpaceLimit())
        bytes = std::min(bytes, limit);
    bytes = std::min(bytes, ControlGroupMemoryLimit());
    return bytes == UINT64_MAX ? 0 : bytes;
}

void FitAllocatorToAddressSpace()
{
    const uint64_t limit = SystemAddressSpaceLimit();
    if (limit != 0)
        mallopt(M_ARENA_MAX, static_cast<int>(std::clamp<uint64_t>(limit >> 29, 1, 8)));
}

namespace {

// The allocator's own step, as its manual gives it, and the large one.
constexpr int kUsualHeapStep = 128 << 10;
constexpr int kLargeHeapStep = 32 << 20;
// The bytes in blocks from which the heap grows in large steps; below half
// of it, in the usual ones again. A window at rest holds under 2 MB.
constexpr size_t kLargeHeap = 4 << 20;
// The heap's end when last seen: each change of it is taken by the one
// thread that swaps it in.
std::atomic<uintptr_t> HeapEndSeen{0};
std::atomic<bool> LargeHeapSteps{false};

uintptr_t HeapEnd()
{
    return reinterpret_cast<uintptr_t>(sbrk(0));
}

}  // namespace

void NoteHeapChange()
{
    const uintptr_t end = HeapEnd();
    uintptr_t seen = HeapEndSeen.load(std::memory_order_relaxed);
    if (end == seen || !HeapEndSeen.compare_exchange_strong(seen, end, std::memory_order_relaxed))
        return;
    // The heap's end counts the step's room not yet used: the blocks held
    // decide.
    const size_t held = mallinfo2().uordblks;
    const bool large = LargeHeapSteps.load(std::memory_order_relaxed);
    const bool wanted = large ? held >= kLargeHeap / 2 : held >= kLargeHeap && SystemAddressSpaceLimit() == 0;
    // Each setting of the step holds the allocator's threshold for blocks
    // of their own mapping where it stands: set only on a change.
    if (wanted != large && LargeHeapSteps.exchange(wanted) != wanted)
        mallopt(M_TOP_PAD, wanted ? kLargeHeapStep : kUsualHeapStep);
    // A large step is untouched but for the block that asked for it. Without
    // huge pages in the kernel the advice is refused, and nothing changes.
    const uintptr_t page = SystemPageSize();
    const uintptr_t from = (seen + page - 1) & ~(page - 1);
    if (large && seen != 0 && end > from)
        madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
}

void ReturnFreeHeapPages()
{
    // A heap growing in large steps holds a document at work: what it let
    // go it takes again at once, and pages given back would be faulted in
    // afresh.
    if (LargeHeapSteps.load(std::memory_order_relaxed))
        return;
    malloc_trim(0);
    NoteHeapChange();
}

void FaultInAtOnce(void* memory, size_t bytes)
{
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it
#endif
    // Only the whole pages inside the block: the advice wants a page's start.
    const uintptr_t page = SystemPageSize();
    const uintptr_t from = (reinterpret_cast<uintptr_t>(memory) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(page - 1);
    if (end > from)
        madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE);
}

namespace {

// The C library's heap of a thread's own: a mapping of 64 MB at a multiple
// of its size, read and written up to where the heap has grown, reserved
// without access to its end.
constexpr uintptr_t kThreadHeapBytes = uintptr_t(64) << 20;

// The mapping holding address in the form /proc/self/maps lists it, and the
// one after it when that one begins where it ends.
struct HeapMappings {
    uintptr_t start = 0, end = 0, reservedEnd = 0;
};

bool FindHeapMappings(uintptr_t address, HeapMappings& found)
{
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    // A path is at most PATH_MAX long.
    char line[4352];
    bool inside = false;
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &start, &end, perms) != 3)
            continue;
        if (inside) {
            if (start == found.end && std::strcmp(perms, "---p") == 0)
                found.reservedEnd = end;
            break;
        }
        if (address >= start && address < end) {
            // Anonymous: no path after the inode.
            inside = std::strcmp(perms, "rw-p") == 0 && !std::strchr(line, '/') && !std::strchr(line, '[');
            found.start = start;
            found.end = end;
            if (!inside)
                break;
        }
    }
    std::fclose(maps);
    return inside;
}

bool CommitIsStrict()
{
    char text[8];
    return ReadSmallFile("/proc/sys/vm/overcommit_memory", text, sizeof text) && text[0] == '2';
}

}  // namespace

HeapRoom OpenThreadHeap(const void* block)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return {};
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return {};
#endif
#endif
    // The kernel lists a heap joined to mappings of the same kind beside it:
    // one opened whole by a thread that had its arena before, the one below.
    const uintptr_t start = reinterpret_cast<uintptr_t>(block) & ~(kThreadHeapBytes - 1);
    const uintptr_t end = start + kThreadHeapBytes;
    HeapMappings heap;
    if (!block || CommitIsStrict() || !FindHeapMappings(reinterpret_cast<uintptr_t>(block), heap) ||
        heap.start > start || (heap.end < end && heap.reservedEnd < end))
        return {};
    // The allocator opens the reserved room itself as the heap grows: opened
    // already, it finds nothing to change.
    if (heap.end < end && mprotect(reinterpret_cast<void*>(heap.end), end - heap.end, PROT_READ | PROT_WRITE) != 0)
        return {};
    return {start, end};
}

int SystemProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

int ThreadsThatFit(uint64_t limitBytes, uint64_t stackBytes)
{
    if (limitBytes == 0 || stackBytes == 0)
        return INT_MAX;
    return static_cast<int>(std::clamp<uint64_t>(limitBytes / 8 / stackBytes, 1, INT_MAX));
}

bool SystemHasSse2()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

uint32_t SystemPageSize()
{
    long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<uint32_t>(size) : 4096u;
}
