/*
 * Rounds a buffer inward to whole pages and has the system populate them part by part; without
 * MADV_POPULATE_WRITE, or below one part's size, it does nothing.
 */
#include "base/memory_hint.h"

#include <algorithm>
#include <cstdint>

#include "base/text_parts.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

void BackWithMemory([[maybe_unused]] void* begin, [[maybe_unused]] size_t size) {
#ifndef _WIN32
  constexpr uintptr_t kPage = 4096;
  const uintptr_t start = reinterpret_cast<uintptr_t>(begin), end = start + size;
#ifdef MADV_POPULATE_WRITE
  // The start rounds up and the end down: 5000 to 20000 becomes 8192 to 16384.
  const uintptr_t first = (start + kPage - 1) & ~(kPage - 1), last = end & ~(kPage - 1);
  if (last <= first || last - first < kTextPartBytes) return;  // not worth the threads
  RunParts(PartCount(last - first), [&](size_t p) {
    const uintptr_t from = first + p * kTextPartBytes;
    (void)::madvise(reinterpret_cast<void*>(from), std::min<uintptr_t>(kTextPartBytes, last - from),
                    MADV_POPULATE_WRITE);
  });
#endif
#endif
}
