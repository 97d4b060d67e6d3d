// The field readers that the checker and the QLN file model share, against the C library over
// random and edge texts: a "%f" number of six decimals whose float is finite, and a "%i" 32-bit
// integer, nothing else.

#include "check/qln_fields.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/paramfile/number_texts.h"

namespace {

// "-"? digits "." six digits, by from_chars in fixed form taking all of it.
bool IsFixed6Reference(const std::string& text) {
  const size_t point = text.find('.');
  if (point == std::string::npos || text.size() - point - 1 != 6 || text[0] == '+') return false;
  if (point == 0 || (point == 1 && text[0] == '-')) return false;
  double value = 0.0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return end == text.data() + text.size() && ec == std::errc() &&
         text.find_first_not_of("-0123456789.") == std::string::npos &&
         text.find('-', 1) == std::string::npos;
}

TEST(QlnFields, Fixed6FloatsAreStrtodsValueNarrowedAndFinite) {
  std::vector<std::string> texts = numbertexts::EdgeTexts();
  std::mt19937_64 random(19);
  for (int i = 0; i < 200000; ++i) {
    texts.push_back(numbertexts::RandomDecimal(random, i % 4 ? 6 : -1, true));
  }
  std::vector<std::string> mismatches;
  for (const std::string& text : texts) {
    const bool form = IsFixed6Reference(text);
    const float reference = static_cast<float>(std::strtod(text.c_str(), nullptr));
    float value = 0.0f;
    const bool read = ReadFixed6Float(text, &value);
    const bool same = IsFixed6Text(text) == form && read == (form && std::isfinite(reference)) &&
                      (!read || std::memcmp(&value, &reference, sizeof value) == 0);
    if (!same && mismatches.size() < 10) mismatches.push_back(text);
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

TEST(QlnFields, IntegersAreDecimalDigitsInThe32BitRange) {
  std::vector<std::string> texts = numbertexts::EdgeTexts();
  for (const char* text : {"2147483647", "2147483648", "-2147483648", "-2147483649", "007", "-0",
                           "+1", " 1", "1 ", "0x1", "99999999999999999999999"}) {
    texts.push_back(text);
  }
  std::mt19937_64 random(23);
  for (int i = 0; i < 100000; ++i) {
    texts.push_back(numbertexts::RandomDecimal(random, i % 2 ? -1 : 0, true));
    if (i % 2 == 0) texts.back().pop_back();  // no point
  }
  std::vector<std::string> mismatches;
  for (const std::string& text : texts) {
    int64_t reference = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), reference);
    const bool expected = !text.empty() && end == text.data() + text.size() && ec == std::errc() &&
                          reference >= INT32_MIN && reference <= INT32_MAX;
    int64_t value = 0;
    const bool read = ReadIntText(text, &value);
    if ((read != expected || (read && value != reference)) && mismatches.size() < 10) {
      mismatches.push_back(text);
    }
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

}  // namespace
