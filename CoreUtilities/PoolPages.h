// Pages for the formula pools' chunks, cut from slabs of 2 MiB that the
// kernel is asked to back with huge pages: a long document's trees take
// thousands of chunks, and each one taken from the C library's heap of a
// thread other than the first grew that heap by a page and faulted it in
// on its own, some 20 us each in a virtual machine. A slab faults in at
// once. Under the memory budget; safe from any thread.
#pragma once

#include <cstdint>

// The size of a page, the most a chunk may ask.
constexpr uint32_t kPoolPageBytes = 4096;
// Under the address sanitizer every page is a heap block, which it watches
// for leaks and for use after the page went back.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolPagesFromSlabs = false;
#else
constexpr bool kPoolPagesFromSlabs = true;
#endif

// A page for bytes (at most kPoolPageBytes), charged to the budget as
// bytes: not cleared. Null when the budget refuses. On the process' first
// thread, whose heap takes huge pages itself, and where no slab can be
// mapped, the page is a block of the budget's heap instead.
void* TakePoolPage(uint32_t bytes);
// Gives back a page TakePoolPage gave, on any thread, with the bytes it was
// charged. A slab wholly free is unmapped.
void GivePoolPage(void* page, uint32_t bytes);
// The bytes of the pages out now, which the heap's own count misses.
uint64_t PoolPageBytesOut();
// Slabs mapped now; for tests.
int32_t PoolPageSlabs();
