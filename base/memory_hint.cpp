#include "base/memory_hint.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/speed_ledger.h"
#include "base/text_parts.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void BackWithMemory([[maybe_unused]] void* begin, [[maybe_unused]] size_t size) {
#ifndef _WIN32
  constexpr uintptr_t kPage = 4096;
  const uintptr_t start = reinterpret_cast<uintptr_t>(begin), end = start + size;
#ifdef MADV_POPULATE_WRITE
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

void ReserveHeap([[maybe_unused]] size_t bytes) {
#if defined(__GLIBC__)
  // The most that glibc lets come from its heap rather than from a mapping of its own, which it
  // unmaps when freed.
  constexpr size_t kLargestFromHeap = size_t{32} << 20;
  if (bytes < kLargestFromHeap || !SpeedupOn(Speedup::kHeapReuse)) return;
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestFromHeap)) == 0) return;
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<size_t>(bytes, INT32_MAX)));
#endif
}
