#pragma once
// The one memory hint of the command's readers: a buffer about to be filled whole.

#include <cstddef>

// Backs the memory pages that lie wholly in [begin, begin + size), about to be written whole,
// with memory at once: made present part by part side by side on the host's work-item threads,
// so that the first write does not fault them in one at a time. (A large-page hint bought 2 to
// 5 % of a 1M-triangle JSON export, within the noise of the runs; it is not asked for.) Contents
// are unchanged; only a hint: where the system cannot, nothing happens.
void BackWithMemory(void* begin, size_t size);
