// The drawn buffer brought down to the picture: a row of sixteen bytes at a time where the
// machine has SSE2 (every x86-64), the rest of a row a pixel at a time. The plain loop, a pixel at
// a time, is the tests' reference (tests/preview/downsample_test.cpp).

#include <cstddef>
#include <cstdint>

#include "preview/preview.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Picture pixels from..to of one row, each the rounded mean of its two by two drawn ones (row
// and below), its alpha opaque.
void AverageRow(const uint8_t* row, const uint8_t* below, int from, int to, uint8_t* out) {
  for (int x = from; x < to; ++x) {
    const uint8_t* a = row + 8 * x;
    const uint8_t* b = below + 8 * x;
    for (int c = 0; c < 3; ++c)
      out[4 * x + c] = static_cast<uint8_t>((a[c] + a[4 + c] + b[c] + b[4 + c] + 2) / 4);
    out[4 * x + 3] = 255;
  }
}

// The first picture pixels of one row (a multiple of four), as AverageRow makes them: the sums
// in 16 bits (at most 4 x 255 + 2), so the rounding is the same.
int AverageRowFast(const uint8_t* row, const uint8_t* below, int width, uint8_t* out) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i two = _mm_set1_epi16(2);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
  // Two picture pixels from sixteen bytes of each drawn row.
  const auto two_pixels = [&](const uint8_t* a, const uint8_t* b) {
    const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    // Drawn pixels 0 and 1 (lo), 2 and 3 (hi), each column's two rows added.
    const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
    const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
    // Drawn pixels 0 and 2 plus 1 and 3: picture pixels 0 and 1.
    const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
    return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
  };
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i first = two_pixels(row + 8 * x, below + 8 * x);
    const __m128i second = two_pixels(row + 8 * x + 16, below + 8 * x + 16);
    const __m128i pixels = _mm_or_si128(_mm_packus_epi16(first, second), opaque);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), pixels);
  }
  return x;
#else
  (void)row, (void)below, (void)width, (void)out;
  return 0;
#endif
}

}  // namespace

void Downsample(const uint8_t* buffer, int drawnWidth, int pixel, Image* out) {
  const int width = out->width, height = out->height;
  const size_t drawnRow = static_cast<size_t>(drawnWidth) * 4;
  for (int y = 0; y < height; ++y) {
    uint8_t* to = out->rgba.data() + static_cast<size_t>(y) * width * 4;
    const uint8_t* row = buffer + static_cast<size_t>(height - 1 - y) * pixel * drawnRow;
    if (pixel == 1) {
      for (int x = 0; x < width * 4; ++x) to[x] = (x & 3) == 3 ? 255 : row[x];
      continue;
    }
    const uint8_t* below = row + drawnRow;
    AverageRow(row, below, AverageRowFast(row, below, width, to), width, to);
  }
}
