#pragma once
// The fields of data lines as ParameterBlock::ReadDataLine cuts them, and which of them print
// as they are written: inline, for readers that go through every field of a large file.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Hands each field of a data line to take, as a Tokenizer with the delimiters comma and line
// feed cuts it: a run of delimiters between two fields counts as one, a line that begins with
// one has an empty first field, an empty line has one empty field, and delimiters at the end
// add none. Works on the line in place. The delimiters are found sixteen bytes at a time.
template <typename Take>
inline void ForEachDataField(std::string_view line, Take take) {
  const size_t size = line.size();
  size_t fieldStart = 0;  // just after the last delimiter
  bool taken = false;
  auto delimiterAt = [&](size_t d) {
    // A delimiter right after another (or at the start, once a field was taken) ends none.
    if (d > fieldStart || !taken) {
      take(line.substr(fieldStart, d - fieldStart));
      taken = true;
    }
    fieldStart = d + 1;
  };
  size_t at = 0;
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  for (; size - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, lineFeed))));
    for (; mask != 0; mask &= mask - 1) delimiterAt(at + static_cast<size_t>(__builtin_ctz(mask)));
  }
#endif
  for (; at < size; ++at) {
    if (line[at] == ',' || line[at] == '\n') delimiterAt(at);
  }
  if (fieldStart < size || !taken) take(line.substr(fieldStart));
}

namespace datafields {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the six characters at p are digits: four and two at a time, as texts of "%f" have
// six decimals.
inline bool AreSixDigits(const char* p) {
  uint32_t four;
  uint16_t two;
  std::memcpy(&four, p, sizeof four);
  std::memcpy(&two, p + 4, sizeof two);
  // A byte is 0x30 to 0x39 when its high half is 3 and adding 6 leaves it 3 (in any byte order).
  return ((four & 0xF0F0F0F0u) | (((four + 0x06060606u) & 0xF0F0F0F0u) >> 4)) == 0x33333333u &&
         ((two & 0xF0F0u) | (((two + 0x0606u) & 0xF0F0u) >> 4)) == 0x3333u;
}

}  // namespace datafields

// True when ParseToken's reading of text, written again by FormatNumberToken, is text itself,
// told from the text alone: "%i" of up to nine digits ("0" but not "-0"), or "%f" below 16 in
// magnitude (a float there lies within half a millionth of the decimal it was read from).
// Readers that print what they read copy such a text rather than read and write it.
inline bool WritesBackUnchanged(std::string_view text) {
  const size_t sign = (!text.empty() && text[0] == '-') ? 1 : 0;
  const char* p = text.data() + sign;
  const size_t n = text.size() - sign;
  // "%f": one digit, or 10 to 15, a point and six decimals.
  if ((n == 8 || n == 9) && p[n - 7] == '.') {
    if (n == 8) return datafields::IsDigit(p[0]) && datafields::AreSixDigits(p + 2);
    return p[0] == '1' && p[1] >= '0' && p[1] <= '5' && datafields::AreSixDigits(p + 3);
  }
  // "%i": up to nine digits, without a leading 0 but for "0" itself.
  if (n == 0 || n > 9) return false;
  if (p[0] == '0') return n == 1 && sign == 0;
  for (size_t i = 0; i < n; ++i) {
    if (!datafields::IsDigit(p[i])) return false;
  }
  return true;
}
