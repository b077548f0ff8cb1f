// Process-wide memory budget for engine data, and the abort flag that
// long computations poll.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The memory the budget draws from, in bytes: the machine's physical memory,
// or less where the process is held to less (SystemUsableMemoryBytes); 1e9
// until the application object is constructed.
extern double PhysicalMemoryBytes;

// Tells long computations to stop. Raised by a memory or stack shortage, it
// stays raised until the failure has been reported (RecoverFromAbort);
// StopCoopThread raises it for the length of a stop.
extern std::atomic<unsigned char> AbortFlag;

// Stores bytes as the budget's total; a zero or unreadable size is ignored.
void SetPhysicalMemoryTotal(double bytes);
// Takes the total from what the system allows now: SystemUsableMemoryBytes,
// and under an address-space limit at most half of what is left of it
// beside the budget's own blocks. What is left changes as libraries and
// threads map their share, so it is taken again before each graph build and
// once the graphics driver is loaded.
void RefreshMemoryTotal();

double HeapBudgetLimit();
double GlobalBudgetLimit();
// Bytes handed out and not yet given back.
double MemoryBudgetCount();
// Moves the running count; only tests and accounting corrections use it.
void AdjustMemoryBudgetCount(double delta);

// From here on, budgeted blocks that take the calling thread's own heap
// past where the kernel backs it have it backed a step further in one call,
// where each 4 kB page took a fault of its own as it was first written:
// some 13 us in a virtual machine, against some 7 for each page of a step.
// For a thread that fills much memory: a graph worker, the analysis thread.
// Nothing changes where the thread has no heap of its own, nor before the
// thread has taken kTakenBeforeBacking bytes in blocks of its heap's size:
// an idle thread's few blocks at start-up touch nothing ahead.
constexpr size_t kTakenBeforeBacking = 256 << 10;
void BackOwnHeapAhead();

void* BudgetMalloc(uint32_t size, bool zeroed);
void BudgetFree(void* block);
// The block cut to its first size bytes (at most its size), the rest given
// back; it may move, its bytes with it.
void* BudgetShrink(void* block, uint32_t size);
// A block its thread keeps aside for its own next use leaves the count while
// it is kept, as a freed one does, and comes back to it as it is taken
// again (before it is freed). Null is no block.
void UncountKeptBlock(void* block);
void CountKeptBlock(void* block);

// A movable, zero-initialised, lockable block: the form pictures travel in.
struct GlobalBlock;
using GlobalHandle = GlobalBlock*;

GlobalHandle BudgetGlobalAlloc(uint32_t size);
// Returns null, as the system call does on success.
GlobalHandle BudgetGlobalFree(GlobalHandle handle);
void* LockGlobalHandle(GlobalHandle handle);
void UnlockGlobalHandle(GlobalHandle handle);
uint32_t GlobalHandleSize(GlobalHandle handle);

void ZeroBytes(void* dst, size_t count);
void MoveBytes(void* dst, const void* src, size_t count);

// True when the calling thread's stack has more than bytes + 65,536 left.
bool HasStackRoom(uint32_t bytes);
// The test behind HasStackRoom for a given frame address.
bool HasStackRoomAt(uint32_t bytes, uintptr_t frame);
// Lowest address of the calling thread's stack, found once per thread.
uintptr_t StackLowAddress();
// True (and AbortFlag raised) when the stack is short.
bool CheckStackRoom();
// True when computations must stop; posts 36 when the count is over the limit.
bool CheckMemoryBudget();
bool ShouldAbortComputation();
// Lowers AbortFlag once the count is back within the heap limit; for the end
// of a failure that has been reported. Answers whether the flag is clear.
bool RecoverFromAbort();

// Budgeted allocations refused on the calling thread so far, planned or
// not. Work that drops what it could not allocate compares it before and
// after, so that a lost result is reported instead of passing in silence.
uint32_t RefusalsOnThisThread();
// Memory taken outside the budget (the toolkit's) counted in it: true, and
// the bytes counted, when they fit in what the heap budget has left; else a
// refusal is counted on the calling thread. The taker gives the bytes back
// (UnchargeBudget) when it lets the memory go. CountRefusal counts a refusal
// for memory the system refused to such code, so that work that watches the
// refusals stops as it does after one of the budget's own.
bool ChargeBudget(double bytes);
void UnchargeBudget(double bytes);
void CountRefusal();

// Refusals on purpose, for tests. While a plan is set, budgeted allocations
// (BudgetMalloc, BudgetGlobalAlloc and the blocks of the formula pools) are
// counted from 1: the first-th is refused, and with everyFromThen every one
// after it too. A refusal looks like any other (a null result).
void PlanBudgetRefusals(int64_t first, bool everyFromThen);
void EndBudgetRefusals();
// Refusals met since the plan was set.
int64_t BudgetRefusalsMet();
// Called on each planned refusal; does nothing (a place for a breakpoint).
void OnPlannedRefusal();

extern std::atomic<bool> RefusalPlanSet;
bool TakePlannedRefusal();
// True when the plan refuses this allocation; one predictable branch while no
// plan is set.
inline bool PlannedRefusal()
{
    return RefusalPlanSet.load(std::memory_order_relaxed) && TakePlannedRefusal();
}
