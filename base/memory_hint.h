#pragma once
// The one memory hint of the command's readers: a buffer about to be filled whole.

#include <cstddef>

// Backs the memory pages that lie wholly in [begin, begin + size), about to be written whole,
// with memory at once: made present part by part side by side on the host's work-item threads,
// so that the first write does not fault them in one at a time; where the system gives large
// pages on request, in large pages (a 1M-triangle QLN file read back and written as glTF takes
// an eighth less CPU time so, most of it the faults of its 200 MB of fresh memory). Contents are
// unchanged; only a hint: where the system cannot, nothing happens.
void BackWithMemory(void* begin, size_t size);
