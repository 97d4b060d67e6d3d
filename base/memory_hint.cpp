#include "base/memory_hint.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/speed_ledger.h"
#include "base/text_parts.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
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

void ReserveLargePageHeap([[maybe_unused]] size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
  // The most that glibc lets come from its heap rather than a mapping of its own (which it
  // unmaps when freed, and which gets no large pages).
  constexpr size_t kLargestFromHeap = size_t{32} << 20;
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  if (bytes < 4 * kLargePage || !SpeedupOn(Speedup::kLargePages)) return;
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestFromHeap)) == 0) return;
  // Freed memory at the heap's top is kept up to the reserve and the largest allocation.
  mallopt(M_TRIM_THRESHOLD,
          static_cast<int>(std::min<size_t>(bytes + kLargestFromHeap, INT32_MAX)));
  // One allocation larger than the heap's free top grows it by bytes more than asked; freed,
  // all of that is the top, where the next allocations are cut from.
  mallopt(M_TOP_PAD, static_cast<int>(std::min<size_t>(bytes, INT32_MAX)));
  void* probe = std::malloc(kLargestFromHeap - 4096);
  mallopt(M_TOP_PAD, 128 * 1024);  // glibc's default again: the heap grows in small steps
  if (probe == nullptr) return;
  const uintptr_t from = reinterpret_cast<uintptr_t>(probe);
  std::free(probe);
  const uintptr_t to = reinterpret_cast<uintptr_t>(::sbrk(0));
  // Another allocator's probe, or a heap that could not grow in place: no range to hint.
  if (to <= from || to - from > bytes + 2 * kLargestFromHeap) return;
  const uintptr_t first = (from + kLargePage - 1) & ~(kLargePage - 1),
                  last = to & ~(kLargePage - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}
