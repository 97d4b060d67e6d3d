#include "base/byte_search.h"

int64_t CountByte(const char* begin, const char* end, char byte) {
  int64_t count = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time; a byte's matches add up in a lane for up to 255 rounds.
  const __m128i wanted = _mm_set1_epi8(byte);
  while (end - begin >= 16) {
    const int64_t rounds = std::min<int64_t>((end - begin) / 16, 255);
    __m128i lanes = _mm_setzero_si128();
    for (int64_t r = 0; r < rounds; ++r, begin += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, wanted));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  }
#endif
  for (; begin != end; ++begin) count += *begin == byte;
  return count;
}

bool LineEndsArePairs(const char* begin, const char* end) {
  bool afterReturn = false;  // the byte before begin was a carriage return
#if defined(__SSE2__)
  const __m128i returns = _mm_set1_epi8('\r'), feeds = _mm_set1_epi8('\n');
  for (; end - begin >= 16; begin += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    const unsigned r = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, returns)));
    const unsigned f = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feeds)));
    // Each feed where a return stood just before, and nowhere else.
    if (f != (((r << 1) | (afterReturn ? 1u : 0u)) & 0xFFFFu)) return false;
    afterReturn = (r >> 15) != 0;
  }
#endif
  for (; begin != end; ++begin) {
    if ((*begin == '\n') != afterReturn) return false;
    afterReturn = *begin == '\r';
  }
  return !afterReturn;
}
