#include "paramfile/number_text.h"

#include <locale.h>
#include <stdlib.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The special values as glibc's "%f" writes them.
int FormatNonFinite(double v, char* out) {
  const char* text = std::isnan(v) ? (std::signbit(v) ? "-nan" : "nan") : (v < 0 ? "-inf" : "inf");
  const int length = static_cast<int>(std::strlen(text));
  std::memcpy(out, text, static_cast<size_t>(length) + 1);
  return length;
}

// "00" to "99", for writing digits two at a time.
constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void WriteDigitPair(char* out, uint32_t pair) { std::memcpy(out, kDigitPairs + 2 * pair, 2); }

// Writes units millionths as digits, ".", and six digits.
char* WriteMillionths(char* out, uint64_t units) {
  const uint64_t whole = units / 1000000u;
  if (whole < 10u) {
    *out++ = static_cast<char>('0' + whole);
  } else if (whole < 100u) {
    WriteDigitPair(out, static_cast<uint32_t>(whole));
    out += 2;
  } else {
    out = std::to_chars(out, out + 20, whole).ptr;
  }
  *out++ = '.';
  const auto fraction = static_cast<uint32_t>(units % 1000000u);
  WriteDigitPair(out, fraction / 10000u);
  WriteDigitPair(out + 2, fraction / 100u % 100u);
  WriteDigitPair(out + 4, fraction % 100u);
  return out + 6;
}

// Millionths of a double below 2^64 / 10^6 in magnitude, rounded as "%f" rounds its exact value
// (half to even), through integers: the magnitude's significand times 10^6 is exact in 128 bits.
// false where the platform has no 128-bit integers or the value is too large.
bool MillionthsOfDouble(double magnitude, uint64_t* units) {
#if defined(__SIZEOF_INT128__)
  if (!(magnitude < 18446744073709.0)) return false;
  uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> 52);
  uint64_t significand = bits & ((uint64_t{1} << 52) - 1u);
  if (biased != 0) significand |= uint64_t{1} << 52;
  // magnitude = significand * 2^exponent
  const int exponent = (biased != 0 ? biased : 1) - 1075;
  if (exponent >= 0) {
    *units = (significand << exponent) * 1000000u;  // below 2^44 before the product
    return true;
  }
  const int shift = -exponent;
  if (shift >= 128) {  // below 2^73 * 2^-128 millionths: rounds to 0
    *units = 0;
    return true;
  }
  using Wide = unsigned __int128;
  const Wide scaled = static_cast<Wide>(significand) * 1000000u;
  uint64_t whole = static_cast<uint64_t>(scaled >> shift);
  const Wide rest = scaled - (static_cast<Wide>(whole) << shift);
  const Wide half = static_cast<Wide>(1) << (shift - 1);
  whole += static_cast<uint64_t>((rest > half) | ((rest == half) & ((whole & 1u) != 0)));
  *units = whole;
  return true;
#else
  (void)magnitude;
  (void)units;
  return false;
#endif
}

#ifndef _WIN32
constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
#endif

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

#ifdef _WIN32
double ParseDoubleInCLocale(const char* text) {
  static const _locale_t cLocale = _create_locale(LC_NUMERIC, "C");
  return _strtod_l(text, nullptr, cLocale);
}
#else
double ParseDoubleInCLocale(const char* text) {
  // glibc answers "C" with its built-in locale object; nothing to free.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return cLocale != static_cast<locale_t>(0) ? strtod_l(text, nullptr, cLocale)
                                             : std::strtod(text, nullptr);
}
#endif

}  // namespace

int FormatFixed6(double v, char* out) {
  if (!std::isfinite(v)) return FormatNonFinite(v, out);
  if (uint64_t units; MillionthsOfDouble(std::fabs(v), &units)) {
    char* p = out;
    *p = '-';  // kept only before a negative value: no branch on the sign, as good as random
    p += std::signbit(v) ? 1 : 0;
    p = WriteMillionths(p, units);
    *p = '\0';
    return static_cast<int>(p - out);
  }
  const std::to_chars_result result =
      std::to_chars(out, out + kFixed6MaxLength, v, std::chars_format::fixed, 6);
  *result.ptr = '\0';
  return static_cast<int>(result.ptr - out);
}

int FormatFixed6(float v, char* out) {
  if (!std::isfinite(v)) return FormatNonFinite(v, out);
  // A float has 24 significant bits and 10^6 needs 14 beyond its power of two, so the product
  // is exact in double; rounding it half to even gives what "%f" rounds the exact value to.
  const double magnitude = std::fabs(static_cast<double>(v) * 1e6);
  if (!(magnitude < 9223372036854775808.0)) return FormatFixed6(static_cast<double>(v), out);
  uint64_t units = static_cast<uint64_t>(magnitude);
  const double fraction = magnitude - static_cast<double>(units);
  // Both without a branch: rounding up and the sign are as good as random from value to value.
  units += static_cast<uint64_t>((fraction > 0.5) | ((fraction == 0.5) & ((units & 1u) != 0)));
  char* p = out;
  *p = '-';  // kept only before a negative value
  p += std::signbit(v) ? 1 : 0;
  p = WriteMillionths(p, units);
  *p = '\0';
  return static_cast<int>(p - out);
}

void AppendFixed6(std::string& out, double v) {
  char text[kFixed6MaxLength + 1];
  out.append(text, static_cast<size_t>(FormatFixed6(v, text)));
}

void AppendFixed6(std::string& out, float v) {
  char text[kFixed6MaxLength + 1];
  out.append(text, static_cast<size_t>(FormatFixed6(v, text)));
}

int FormatInt(int32_t v, char* out) {
  char* end = std::to_chars(out, out + kIntMaxLength, v).ptr;
  *end = '\0';
  return static_cast<int>(end - out);
}

void AppendInt(std::string& out, int64_t v) {
  char text[kIntMaxLength + 1];
  out.append(text, static_cast<size_t>(std::to_chars(text, text + kIntMaxLength, v).ptr - text));
}

int32_t ParseInt32(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '0') {
    base = 8;
    // "0x" counts as a prefix only when a hexadecimal digit follows; otherwise the 0 is the number.
    if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        DigitValue(text[i + 2]) < 16) {
      base = 16;
      i += 2;
    }
  }
  // Saturate beyond 2^31, the largest magnitude either sign can need.
  const uint64_t limit = uint64_t{1} << 31;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= base) break;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (magnitude > limit) magnitude = limit + 1;
  }
  if (negative) return magnitude >= limit ? INT32_MIN : -static_cast<int32_t>(magnitude);
  return magnitude >= limit ? INT32_MAX : static_cast<int32_t>(magnitude);
}

#ifndef _WIN32
namespace {

// Adds the n characters at p on to digits as digits (times ten per digit, modulo 2^64): false
// when one is not a digit. Four and two at a time: a fraction of "%f" has six.
bool AddAllDigits(const char* p, size_t n, uint64_t& digits) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // A byte is 0x30 to 0x39 when its high half is 3 and adding 6 leaves it 3.
  for (; n >= 4; n -= 4, p += 4) {
    uint32_t four;
    std::memcpy(&four, p, sizeof four);
    if (((four & 0xF0F0F0F0u) | (((four + 0x06060606u) & 0xF0F0F0F0u) >> 4)) != 0x33333333u)
      return false;
    four -= 0x30303030u;
    four = four * 10u + (four >> 8);  // bytes 0 and 2: the first pair and the second
    digits = digits * 10000u + (four & 0xFFu) * 100u + ((four >> 16) & 0xFFu);
  }
  if (n >= 2) {
    uint16_t two;
    std::memcpy(&two, p, sizeof two);
    if (((two & 0xF0F0u) | (((two + 0x0606u) & 0xF0F0u) >> 4)) != 0x3333u) return false;
    two = static_cast<uint16_t>(two - 0x3030u);
    digits = digits * 100u + (two & 0xFFu) * 10u + (two >> 8);
    n -= 2;
    p += 2;
  }
#endif
  for (; n > 0; --n, ++p) {
    if (*p < '0' || *p > '9') return false;
    digits = digits * 10u + static_cast<uint64_t>(*p - '0');
  }
  return true;
}

}  // namespace
#endif

bool ParsePlainDecimal(std::string_view text, double* value) {
#ifndef _WIN32
  // What "%f" writes (a sign, digits, a point, digits) is read by from_chars, which rounds
  // correctly as glibc's strtod does, without a copy or a locale.
  size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  const size_t digitsFrom = i;
  uint64_t digits = 0;  // all digits as one integer, while there are at most 19 of them
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    digits = digits * 10u + static_cast<uint64_t>(text[i++] - '0');
  }
  if (i == digitsFrom || i == text.size() || text[i] != '.') return false;
  // The fraction runs to the end of the text.
  const size_t fractionFrom = i + 1;
  const size_t decimals = text.size() - fractionFrom;
  if (decimals == 0 || !AddAllDigits(text.data() + fractionFrom, decimals, digits)) return false;
  i = text.size();
#if FLT_EVAL_METHOD == 0
  // Digits below 2^53 and a power of ten up to 10^22 are both exact doubles, so their
  // quotient, rounded once, is the correctly rounded value that from_chars gives too.
  if (i - digitsFrom - 1 <= 19 && digits <= (uint64_t{1} << 53) && decimals <= 22) {
    const double quotient = static_cast<double>(digits) / kPowersOfTen[decimals];
    *value = digitsFrom == 1 ? -quotient : quotient;
    return true;
  }
#endif
  return std::from_chars(text.data(), text.data() + text.size(), *value).ec == std::errc();
#else
  (void)text;
  (void)value;
  return false;
#endif
}

double ParseDouble(std::string_view text) {
  double value = 0.0;
  if (ParsePlainDecimal(text, &value)) return value;
  // strtod needs a NUL; a NUL inside the text ends the number, as it would for strtod.
  char small[64];
  if (text.size() < sizeof small) {
    std::memcpy(small, text.data(), text.size());
    small[text.size()] = '\0';
    return ParseDoubleInCLocale(small);
  }
  const std::string copy(text);
  return ParseDoubleInCLocale(copy.c_str());
}
