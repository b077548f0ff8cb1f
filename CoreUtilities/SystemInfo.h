// What the machine offers: memory, processors, processor features.
#pragma once

#include <cstdint>

// Total physical memory in bytes.
uint64_t SystemPhysicalMemoryBytes();
// The memory this process may have: the least of the physical memory, its
// address-space limit (RLIMIT_AS) and its control group's memory limit; 0
// when none can be read. Allocates nothing, so that it answers even when the
// limit is all but reached.
uint64_t SystemUsableMemoryBytes();
// Processors this process may run on (at least 1).
int SystemProcessorCount();
// 1 when the processor has SSE2 (always on x86-64).
bool SystemHasSse2();
// The system's page size in bytes.
uint32_t SystemPageSize();
