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
// MB come from the heap, which keeps what is freed (up to bytes) for the next ones, so that an
// array made after another was freed (the scene file's bytes, once loaded) takes no page faults.
// Large pages for that heap bought a tenth of a 1M-triangle export on an idle machine but cost
// as much after another run had freed much memory (pages the system had handed back to the
// machine under it, faulted in again): not asked for. Nothing else changes; only a hint: where
// the C library cannot, nothing happens.
void ReserveHeap(size_t bytes);
