#pragma once
// The memory hints: a buffer about to be filled whole, and a heap for a large run's arrays.

#include <cstddef>

// Backs the memory pages that lie wholly in [begin, begin + size), about to be written whole,
// with memory at once: made present part by part side by side on the host's work-item threads,
// so that the first write does not fault them in one at a time. (A large-page hint bought 2 to
// 5 % of a 1M-triangle JSON export, within the noise of the runs; it is not asked for.) Contents
// are unchanged; only a hint: where the system cannot, nothing happens.
void BackWithMemory(void* begin, size_t size);

// Readies the heap for a run that fills arrays of up to about bytes in all: allocations below 32
// MB come from the main heap, which keeps what is freed for the next ones and holds bytes more
// of address space now, on large pages (2 MB). A run then takes one page fault for every 2 MB
// of arrays it fills, not one for every 4 KB, and the faults of arrays freed and made again
// are gone. Address space only until used; nothing else changes. Only a hint: where the C
// library or the system cannot (another allocator, a sanitizer's), nothing happens.
void ReserveLargePageHeap(size_t bytes);
