#include "check/qln_fields.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "paramfile/ascii_text.h"
#include "paramfile/number_text.h"
#include "paramfile/parameter_block.h"

void SplitQlnFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  // Fields are short: a plain scan beats a search call per comma.
  const char* const data = line.data();
  size_t start = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (data[i] != ',') continue;
    fields.emplace_back(data + start, i - start);
    start = i + 1;
  }
  fields.emplace_back(data + start, line.size() - start);
}

bool IsFixed6Text(std::string_view text) {
  size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (digits == 0 || i >= text.size() || text[i] != '.') return false;
  ++i;
  size_t decimals = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++decimals;
  return decimals == 6 && i == text.size();
}

namespace {

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// Eight bytes from p, the first in the lowest byte.
uint64_t LoadWord(const char* p) {
  uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Where word's bytes are not ASCII digits: zero bytes for digits. A byte of 0xFA or above may
// carry into the byte after it; only the first byte that is not a digit counts.
uint64_t NonDigitBytes(uint64_t word) {
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull, kThrees = 0x3333333333333333ull;
  return ((word & kHigh) ^ (kThrees & kHigh)) |
         (((word + 0x0606060606060606ull) & kHigh) ^ (kThrees & kHigh));
}

// The value of eight ASCII digits less '0' each (the first in the lowest byte).
uint64_t EightDigitsValue(uint64_t digits) {
  digits = digits * 10 + (digits >> 8);
  return (((digits & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((digits >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
}

// ReadFixed6At's digits of a number with fewer than eight before its point (after the sign),
// where 8 bytes from p (before end) may be read, a word at a time: most numbers of a file are of
// that form.
// Sets *digits (all of them, the point left out) and answers where the number ends; null when
// the text is not of that form, and p (nothing set) when it has eight digits or more before a
// point: the plain reading then tells.
const char* Fixed6Digits(const char* p, const char* end, uint64_t* digits) {
  constexpr uint64_t kZeros = 0x3030303030303030ull;
  const uint64_t head = LoadWord(p);
  const uint64_t nonDigits = NonDigitBytes(head);
  if (nonDigits == 0) return p;
  const int whole = std::countr_zero(nonDigits) / 8;
  if (whole == 0 || end - p < whole + 7) return nullptr;
  // The last digit before the point, the point and six decimals; the first two read as zeros.
  const uint64_t tail = LoadWord(p + whole - 1);
  if (static_cast<char>(tail >> 8) != '.') return nullptr;
  const uint64_t decimals = (tail & ~uint64_t{0xFFFF}) | (kZeros & 0xFFFF);
  if (NonDigitBytes(decimals) != 0) return nullptr;
  const uint64_t wholeDigits = (head - kZeros) << (8 * (8 - whole));
  *digits = EightDigitsValue(wholeDigits) * 1000000 + EightDigitsValue(decimals - kZeros);
  return p + whole + 7;
}

// The number as "%f" writes a float that text from p on (to end) begins with: where it ends,
// its float in *value; null when text from p does not begin with one. The one reading of that
// form, of a whole field (ReadFixed6Float) or of the fields of a line in one pass
// (ReadFixed6Line).
const char* ReadFixed6At(const char* p, const char* end, float* value) {
  // The form checked and the digits gathered in one pass. With at most 15 digits they make an
  // exact double, and so does 10^6: their quotient, rounded once, is the text's double as strtod
  // reads it. Longer texts take that reading itself.
  const char* const start = p;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  size_t whole = 0;
  const char* stop = p;
  if constexpr (std::endian::native == std::endian::little) {
    if (end - p >= 8) stop = Fixed6Digits(p, end, &digits);
    if (stop == nullptr) return nullptr;
  }
  if (stop == p) {
    const char* const digitsFrom = p;
    while (p != end && IsDigit(*p)) digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
    whole = static_cast<size_t>(p - digitsFrom);
    if (whole == 0 || end - p < 7 || *p != '.') return nullptr;
    for (const char* d = p + 1; d != p + 7; ++d) {
      if (!IsDigit(*d)) return nullptr;
      digits = digits * 10 + static_cast<uint64_t>(*d - '0');
    }
    stop = p + 7;
  }
  double wide = 0;
  if (whole + 6 <= 15) {
    wide = static_cast<double>(digits) / 1e6;
    if (negative) wide = -wide;
  } else {
    wide = ParseDouble(std::string_view(start, static_cast<size_t>(stop - start)));
  }
  // The value as the reader of the format takes it: the text's double, narrowed.
  const float narrowed = static_cast<float>(wide);
  if (!std::isfinite(narrowed)) return nullptr;
  *value = narrowed;
  return stop;
}

// The same for the integer as "%i" writes a 32-bit one: an optional "-" and decimal digits, of
// a value in range however many zeros lead.
const char* ReadIntAt(const char* p, const char* end, int64_t* value) {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  if constexpr (std::endian::native == std::endian::little) {
    // Fewer than eight digits, a word at a time: no more can be out of range.
    const uint64_t head = end - p >= 8 ? LoadWord(p) : 0;
    const uint64_t nonDigits = NonDigitBytes(head);
    if (end - p >= 8 && nonDigits != 0) {
      const int count = std::countr_zero(nonDigits) / 8;
      if (count == 0) return nullptr;
      const auto magnitude = static_cast<int64_t>(
          EightDigitsValue((head - 0x3030303030303030ull) << (8 * (8 - count))));
      *value = negative ? -magnitude : magnitude;
      return p + count;
    }
  }
  const char* const digitsFrom = p;
  while (p != end && *p == '0') ++p;
  // Eleven digits beyond the leading zeros already exceed the range; they cannot overflow.
  const char* const significant = p;
  uint64_t magnitude = 0;
  while (p != end && IsDigit(*p) && p - significant < 11) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(*p++ - '0');
  }
  if (p == digitsFrom || (p != end && IsDigit(*p))) return nullptr;
  const int64_t parsed =
      negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (parsed < INT32_MIN || parsed > INT32_MAX) return nullptr;
  *value = parsed;
  return p;
}

// The fields of line, count of them, each read by readAt(from, end, value) to its end: false
// unless each ends where a comma cuts the line (the last at the line's end).
template <class Value, class ReadAt>
bool ReadLineFields(std::string_view line, Value* values, size_t count, ReadAt readAt) {
  const char* p = line.data();
  const char* const end = p + line.size();
  for (size_t i = 0; i < count; ++i) {
    const char* const stop = readAt(p, end, &values[i]);
    if (stop == nullptr) return false;
    if (i + 1 == count) return stop == end;
    if (stop == end || *stop != ',') return false;
    p = stop + 1;
  }
  return false;  // no fields: SplitQlnFields always cuts one
}

}  // namespace

bool ReadFixed6Float(std::string_view text, float* value) {
  float read = 0.0f;
  const char* const end = text.data() + text.size();
  if (ReadFixed6At(text.data(), end, &read) != end) return false;
  *value = read;
  return true;
}

bool ReadIntText(std::string_view text, int64_t* value) {
  int64_t read = 0;
  const char* const end = text.data() + text.size();
  if (ReadIntAt(text.data(), end, &read) != end) return false;
  if (value != nullptr) *value = read;
  return true;
}

bool ReadFixed6Line(std::string_view line, float* values, size_t count) {
  // A lambda rather than the function itself: the call is inlined.
  return ReadLineFields(line, values, count, [](const char* p, const char* end, float* value) {
    return ReadFixed6At(p, end, value);
  });
}

bool ReadIntLine(std::string_view line, int64_t* values, size_t count) {
  return ReadLineFields(line, values, count, [](const char* p, const char* end, int64_t* value) {
    return ReadIntAt(p, end, value);
  });
}

bool SplitHierarchyLine(std::string_view line, std::vector<std::string_view>& scratch,
                        HierarchyFields& out) {
  SplitQlnFields(line, scratch);
  out.fieldCount = scratch.size();
  if (scratch.size() < 2 + kHierarchyNumbers) return false;
  const size_t first = scratch.size() - kHierarchyNumbers;
  for (int i = 0; i < kHierarchyNumbers; ++i) out.numbers[i] = scratch[first + i];
  // The comma before the first number ends the names.
  out.names = line.substr(0, static_cast<size_t>(scratch[first].data() - line.data()) - 1);
  return true;
}

void SplitNameAndParent(std::string_view names, const std::unordered_set<std::string>& known,
                        std::string& name, std::string& parent) {
  size_t chosen = names.find(',');
  for (size_t comma = chosen; comma != std::string_view::npos; comma = names.find(',', comma + 1)) {
    const std::string after(names.substr(comma + 1));
    if (after == "NONE" || known.count(after) != 0) {
      chosen = comma;
      break;
    }
  }
  name.assign(names.substr(0, chosen));
  parent.assign(chosen == std::string_view::npos ? std::string_view() : names.substr(chosen + 1));
}

std::string EntryLineKey(std::string_view line) {
  std::string stripped;
  StripLine(line, stripped);
  return LowerAscii(std::string_view(stripped).substr(0, stripped.find('=')));
}

int64_t FindEntryLine(const std::vector<std::string_view>& lines, std::string_view key) {
  const std::string wanted = LowerAscii(key);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (EntryLineKey(lines[i]) == wanted) return static_cast<int64_t>(i);
  }
  return -1;
}
