#pragma once
// The one memory hint of the command's readers: a buffer about to be filled whole.

#include <cstddef>

// Backs the memory pages that lie wholly in [begin, begin + size), about to be written whole,
// with memory at once: in large pages where the system offers them (the ledger's "largepages"),
// and made present part by part side by side on the host's work-item threads, so that the first
// write does not fault them in one at a time. Contents are unchanged; only a hint: where the
// system cannot, nothing happens.
void BackWithMemory(void* begin, size_t size);
