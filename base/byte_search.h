#pragma once
// Byte searches at the speed of memory, for readers of a text in memory.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// How many times byte stands in [begin, end).
int64_t CountByte(const char* begin, const char* end, char byte);

// The line feeds in [begin, end).
inline int64_t CountLineFeeds(const char* begin, const char* end) {
  return CountByte(begin, end, '\n');
}

// Whether every line feed in [begin, end) follows a carriage return and every carriage return
// is followed by a line feed: each line end a pair, none alone (a carriage return that ends the
// range is alone). Sixteen bytes at a time.
bool LineEndsArePairs(const char* begin, const char* end);

// The offset of the first byte of text at or after from (below size) that is one of the bytes
// of set, or size when none is.
template <size_t N>
size_t FindAnyOf(const char* text, size_t from, size_t size, const char (&set)[N]) {
#if defined(__SSE2__)
  __m128i wanted[N];
  for (size_t k = 0; k < N; ++k) wanted[k] = _mm_set1_epi8(set[k]);
  for (; from + 16 <= size; from += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    __m128i hit = _mm_cmpeq_epi8(b, wanted[0]);
    for (size_t k = 1; k < N; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(b, wanted[k]));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; from < size; ++from) {
    if (std::find(set, set + N, text[from]) != set + N) return from;
  }
  return size;
}
