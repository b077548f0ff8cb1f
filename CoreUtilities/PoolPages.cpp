#include "CoreUtilities/PoolPages.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/SystemInfo.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uintptr_t kSlabBytes = uintptr_t{2} << 20;
constexpr uint32_t kSlabPages = kSlabBytes / kPoolPageBytes;
// The slabs' records are fixed, so that keeping them never asks the budget
// (whose planned refusals a caller given its page would report): 8 GiB of
// pages; past it pages come from the heap.
constexpr int32_t kMostSlabs = 4096;

struct Slab {
    uintptr_t base;
    void* given;         // pages given back, linked through their first bytes
    uint32_t used;       // pages out
    uint32_t untouched;  // the first page never handed out
};

std::mutex Lock;
Slab Slabs[kMostSlabs];  // by base
int32_t SlabCount = 0;
int32_t Current = 0;  // where the last page was taken
std::atomic<uint64_t> PagesOut{0};

bool HasRoom(const Slab& slab)
{
    return slab.given || slab.untouched < kSlabPages;
}

// The slab holding the address, or -1.
int32_t SlabHolding(uintptr_t address)
{
    int32_t low = 0, high = SlabCount;
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        if (Slabs[mid].base <= address)
            low = mid + 1;
        else
            high = mid;
    }
    return low > 0 && address - Slabs[low - 1].base < kSlabBytes ? low - 1 : -1;
}

// A slab on an aligned address, so that the kernel may back it with huge
// pages; 0 when none can be mapped. Under an address-space limit none is
// tried: the heap's blocks spend less of it.
uintptr_t MapSlab()
{
    if (SlabCount == kMostSlabs || SystemAddressSpaceLimit() != 0)
        return 0;
    void* mapped = mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return 0;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t base = (start + kSlabBytes - 1) & ~(kSlabBytes - 1);
    if (base > start)
        munmap(mapped, base - start);
    if (start + 2 * kSlabBytes > base + kSlabBytes)
        munmap(reinterpret_cast<void*>(base + kSlabBytes), start + kSlabBytes - base);
    // Without huge pages in the kernel the advice is refused, and the pages
    // fault in one by one as before.
    madvise(reinterpret_cast<void*>(base), kSlabBytes, MADV_HUGEPAGE);
    return base;
}

// A slab with a page to give, the last one used first; -1 when none is left
// and none can be mapped.
int32_t SlabWithRoom()
{
    if (Current < SlabCount && HasRoom(Slabs[Current]))
        return Current;
    for (int32_t k = 0; k < SlabCount; ++k) {
        if (HasRoom(Slabs[k]))
            return Current = k;
    }
    const uintptr_t base = MapSlab();
    if (!base)
        return -1;
    int32_t at = SlabCount;
    while (at > 0 && Slabs[at - 1].base > base) {
        Slabs[at] = Slabs[at - 1];
        --at;
    }
    Slabs[at] = Slab{base, nullptr, 0, 0};
    ++SlabCount;
    return Current = at;
}

}  // namespace

void* TakePoolPage(uint32_t bytes)
{
    // The first thread's heap grows in large steps of huge pages by itself
    // (NoteHeapChange), and its blocks serve the rest of its work when given
    // back: its pages stay there.
    static thread_local const bool firstThread = gettid() == getpid();
    if (firstThread || !kPoolPagesFromSlabs)
        return BudgetMalloc(bytes, false);
    if (PlannedRefusal() || !ChargeBudget(bytes))
        return nullptr;
    {
        std::lock_guard<std::mutex> hold(Lock);
        const int32_t k = SlabWithRoom();
        if (k >= 0) {
            Slab& slab = Slabs[k];
            unsigned char* page;
            if (slab.given) {
                page = static_cast<unsigned char*>(slab.given);
                std::memcpy(&slab.given, page, sizeof(void*));
            } else {
                page = reinterpret_cast<unsigned char*>(slab.base) + uintptr_t{slab.untouched++} * kPoolPageBytes;
            }
            ++slab.used;
            PagesOut.fetch_add(1, std::memory_order_relaxed);
            return page;
        }
    }
    UnchargeBudget(bytes);
    return BudgetMalloc(bytes, false);
}

void GivePoolPage(void* page, uint32_t bytes)
{
    if (!page)
        return;
    std::unique_lock<std::mutex> hold(Lock);
    const int32_t k = SlabHolding(reinterpret_cast<uintptr_t>(page));
    if (k < 0) {
        hold.unlock();
        BudgetFree(page);
        return;
    }
    UnchargeBudget(bytes);
    PagesOut.fetch_sub(1, std::memory_order_relaxed);
    Slab& slab = Slabs[k];
    std::memcpy(page, &slab.given, sizeof(void*));
    slab.given = page;
    if (--slab.used)
        return;
    // Wholly free: a slab kept for the next take stood resident at the
    // peak of a long document's open, a fifth of the slabs' cost there.
    munmap(reinterpret_cast<void*>(slab.base), kSlabBytes);
    for (int32_t m = k; m + 1 < SlabCount; ++m)
        Slabs[m] = Slabs[m + 1];
    --SlabCount;
    Current = 0;
}

uint64_t PoolPageBytesOut()
{
    return PagesOut.load(std::memory_order_relaxed) * kPoolPageBytes;
}

int32_t PoolPageSlabs()
{
    std::lock_guard<std::mutex> hold(Lock);
    return SlabCount;
}
