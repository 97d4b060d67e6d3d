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
