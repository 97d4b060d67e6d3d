/*
 * Gathers a number's digits, the point left out, into one integer and divides it once by a power
 * of ten. ReadPlainNumber wraps that scan and accepts a token only if nothing but white space
 * follows the number.
 */
#include "loaders/plain_number.h"

#include <cstdint>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Its digits make an integer below 2^53 and its fraction a power of ten that a double holds
// exactly, so one division gives the correctly rounded value.
const char* ScanPlainNumber(const char* p, const char* e, double* value, bool* integral) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  if (p == e || !IsDigit(*p)) return nullptr;
  uint64_t m = 0;
  int digits = 0;
  // A leading zero stands alone: for 012 the scan ends after the 0, and ReadPlainNumber then
  // refuses the token at the 1.
  if (*p == '0') {
    ++p;
    digits = 1;
  } else {
    for (; p < e && IsDigit(*p); ++p) {
      if (++digits > 15) return nullptr;
      m = m * 10 + static_cast<uint64_t>(*p - '0');
    }
  }
  int fraction = 0;
  if (p < e && *p == '.') {
    ++p;
    if (p == e || !IsDigit(*p)) return nullptr;
    for (; p < e && IsDigit(*p); ++p) {
      if (++digits > 15) return nullptr;
      m = m * 10 + static_cast<uint64_t>(*p - '0');
      ++fraction;
    }
  }
  *integral = fraction == 0;
  // For -12.50, m is 1250 and fraction 2, so 1250 / 100 gives 12.5, negated below.
  const double d = static_cast<double>(m) / kPowersOfTen[fraction];
  *value = negative && (m != 0 || fraction != 0) ? -d : d;
  return p;
}

bool ReadPlainNumber(std::string_view token, double* value, bool* integral) {
  const char* const e = token.data() + token.size();
  const char* p = ScanPlainNumber(token.data(), e, value, integral);
  if (!p) return false;
  for (; p < e; ++p) {
    if (!IsSpace(*p)) return false;
  }
  return true;
}
