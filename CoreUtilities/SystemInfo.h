// What the machine offers: memory, processors, processor features.
#pragma once

#include <cstddef>
#include <cstdint>

// Total physical memory in bytes.
uint64_t SystemPhysicalMemoryBytes();
// The memory this process may have: the least of the physical memory, its
// address-space limit (RLIMIT_AS) and its control group's memory limit; 0
// when none can be read. Allocates nothing, so that it answers even when the
// limit is all but reached.
uint64_t SystemUsableMemoryBytes();
// The address-space limit (RLIMIT_AS, what `ulimit -v` sets) in bytes; 0
// when there is none.
uint64_t SystemAddressSpaceLimit();
// Bytes that may still be mapped under that limit: every mapping counts,
// reserved or touched, less the blocks the allocator holds free for reuse.
// UINT64_MAX without a limit. Allocates nothing.
uint64_t SystemAddressSpaceLeft();
// Under an address-space limit, holds the C library's allocator to one arena
// per 512 MB of the limit: it would reserve 64 MB for each thread's own,
// most of a small limit before anything is stored. Call before any thread
// starts.
void FitAllocatorToAddressSpace();
// Hands the C library allocator's free pages back to the system: what a
// start built and let go again (fonts read, settings parsed) stays resident
// otherwise. Nothing while the heap grows in large steps (below).
void ReturnFreeHeapPages();
// Called after the allocator may have grown or trimmed the heap (every
// budgeted block calls it, taken and freed, and the return of free pages):
// once 4 MB are held in blocks the heap grows 32 MB at a time, each step
// backed by huge pages as it is touched, and in the allocator's usual steps
// again once less than half of that is held. A long document touches some
// 200 MB for the first time as it opens, and a fault for each 4 kB page
// took a third of the interface thread's time. Under an address-space limit
// the heap keeps its usual steps: a large one takes its room from the limit
// before it is used. Cheap while the heap's end stays where it was.
void NoteHeapChange();
// The heap of the C library's that holds block, a heap of a thread's own,
// opened whole for reading and writing (untouched, the room costs no
// memory; the allocator opens it a page at a time as the heap grows), as
// its first byte and the byte past its end: both 0 for the process's first
// heap, a block of a mapping of its own, under strict accounting of
// committed memory (the opened room would count whole), or where the heap
// is not the C library's.
struct HeapRoom {
    uintptr_t start = 0;
    uintptr_t end = 0;
};
HeapRoom OpenThreadHeap(const void* block);
// Has the kernel back memory about to be written whole with pages in one
// call: where a fault costs much (a virtual machine takes some 10 us for
// each), a surface's few hundred pages took milliseconds one fault at a
// time. Nothing changes where the kernel does not know the advice.
void FaultInAtOnce(void* memory, size_t bytes);
// Processors this process may run on (at least 1).
int SystemProcessorCount();
// Threads of stackBytes each whose stacks take at most an eighth of an
// address-space limit of limitBytes (0: none), and at least one: every
// stack is mapped whole, so a thread per processor of a large machine
// would take a small limit before anything is stored.
int ThreadsThatFit(uint64_t limitBytes, uint64_t stackBytes);
// 1 when the processor has SSE2 (always on x86-64).
bool SystemHasSse2();
// The system's page size in bytes.
uint32_t SystemPageSize();
