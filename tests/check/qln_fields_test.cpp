// The field readers that the checker and the QLN file model share, against the C library over
// random and edge texts: a "%f" number of six decimals whose float is finite, and a "%i" 32-bit
// integer, nothing else.

#include "check/qln_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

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
    // Read again with text after it, as a line's first field: a word at a time.
    float first[2] = {0.0f, 0.0f};
    const bool inLine = ReadFixed6Line(text + ",0.000000", first, 2);
    const bool same = IsFixed6Text(text) == form && read == (form && std::isfinite(reference)) &&
                      (!read || std::memcmp(&value, &reference, sizeof value) == 0) &&
                      inLine == read && (!read || std::memcmp(first, &value, sizeof value) == 0);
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
    // Read again with text after it, as a line's first field: a word at a time.
    int64_t first[2] = {0, 0};
    const bool inLine = ReadIntLine(text + ",0", first, 2);
    if ((read != expected || (read && value != reference) || inLine != read ||
         (read && first[0] != value)) &&
        mismatches.size() < 10) {
      mismatches.push_back(text);
    }
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

// A line of count fields: number texts of every kind (most as "%f" or "%i" writes them), now and
// then a field too many or too few, an empty one, a space, a stray character or a cut.
std::string RandomLine(std::mt19937_64& random, size_t count, bool integers) {
  std::vector<std::string> fields;
  const size_t n = random() % 8 == 0 ? random() % (count + 2) : count;
  for (size_t i = 0; i < n; ++i) {
    if (random() % 16 != 0) {
      fields.push_back(numbertexts::RandomDecimal(random, integers ? -2 : 6, false));
      if (integers) fields.back() = fields.back().substr(0, fields.back().find('.'));
      if (fields.back().size() > 12 && random() % 2) fields.back().resize(random() % 12 + 1);
    } else {
      static const std::vector<std::string> edge = numbertexts::EdgeTexts();
      fields.push_back(edge[random() % edge.size()]);
    }
  }
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + fields[i];
  if (random() % 6 == 0 && !line.empty()) {
    const size_t at = random() % line.size();
    const char kStray[] = {' ', ',', '.', '-', '+', 'e', '0', '9', '\r', '\0'};
    if (random() % 2) {
      line.insert(at, 1, kStray[random() % sizeof kStray]);
    } else {
      line.erase(at, random() % 3 + 1);
    }
  }
  return line;
}

// The one-pass line readers against cutting the line and reading each field: the same verdict
// and, on lines they read, the same values bit for bit.
TEST(QlnFields, LineReadersAgreeWithCuttingAndReadingEachField) {
  std::mt19937_64 random(29);
  std::vector<std::string> mismatches;
  size_t readFloats = 0, readInts = 0;
  std::vector<std::string_view> fields;
  for (int i = 0; i < 60000; ++i) {
    const bool integers = i % 2 != 0;
    const size_t count = integers ? 3 : (i % 3 == 0 ? 1 : 15);
    const std::string line = RandomLine(random, count, integers);
    SplitQlnFields(line, fields);
    bool expected = fields.size() == count;
    bool same = true;
    if (integers) {
      int64_t reference[3] = {}, values[3] = {};
      for (size_t f = 0; expected && f < count; ++f)
        expected = ReadIntText(fields[f], &reference[f]);
      const bool read = ReadIntLine(line, values, count);
      same = read == expected && (!read || std::equal(values, values + count, reference));
      readInts += read;
    } else {
      float reference[15] = {}, values[15] = {};
      for (size_t f = 0; expected && f < count; ++f) {
        expected = ReadFixed6Float(fields[f], &reference[f]);
      }
      const bool read = ReadFixed6Line(line, values, count);
      same = read == expected && (!read || std::memcmp(values, reference, count * 4) == 0);
      readFloats += read;
    }
    if (!same && mismatches.size() < 10) mismatches.push_back(line);
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
  // Both sides of the verdict are reached.
  EXPECT_GT(readFloats, 1000u);
  EXPECT_GT(readInts, 1000u);
  EXPECT_LT(readFloats + readInts, 50000u);
}

}  // namespace
