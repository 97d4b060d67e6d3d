// The JSON loader's fast reading of plain numbers against from_chars, over random and edge
// texts: where a plain number of at most 15 digits begins, it must end where the JSON grammar
// ends it and have the value a full reading gives (-0 the integer 0); anything else is left to
// the general reading.

#include "loaders/plain_number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

#include "tests/paramfile/number_texts.h"

namespace {

// The end of the JSON number without exponent at the start of text ("-"? ("0" | [1-9][0-9]*)
// ("." [0-9]+)?), or npos; digits gets how many digits it holds.
size_t PlainNumberEnd(const std::string& text, int* digits) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  auto isDigit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  if (!isDigit(i)) return std::string::npos;
  const size_t from = i;
  if (text[i] == '0') {
    ++i;
  } else {
    while (isDigit(i)) ++i;
  }
  *digits = static_cast<int>(i - from);
  if (i < text.size() && text[i] == '.') {
    if (!isDigit(i + 1)) return std::string::npos;
    const size_t fraction = ++i;
    while (isDigit(i)) ++i;
    *digits += static_cast<int>(i - fraction);
  }
  return i;
}

// Compares ScanPlainNumber and ReadPlainNumber on text with the grammar and from_chars.
bool Agrees(const std::string& text) {
  int digits = 0;
  const size_t end = PlainNumberEnd(text, &digits);
  const bool plain = end != std::string::npos && digits <= 15;
  double value = 0.0;
  bool integral = false;
  const char* scanned = ScanPlainNumber(text.data(), text.data() + text.size(), &value, &integral);
  if ((scanned != nullptr) != plain) return false;
  if (!plain) return !ReadPlainNumber(text, &value, &integral);
  if (scanned != text.data() + end) return false;
  double reference = 0.0;
  std::from_chars(text.data(), text.data() + end, reference);
  const bool wholeNumber = text.find('.') >= end;
  if (wholeNumber && reference == 0.0) reference = 0.0;  // -0 is the integer 0
  if (integral != wholeNumber || std::memcmp(&value, &reference, sizeof value) != 0) return false;
  // The token as a whole: the number and JSON white space only.
  const bool token = text.find_first_not_of(" \t\n\r", end) == std::string::npos;
  double tokenValue = 0.0;
  return ReadPlainNumber(text, &tokenValue, &integral) == token;
}

TEST(PlainNumber, ScanIsTheGrammarsEndAndFromCharsValue) {
  std::vector<std::string> texts = numbertexts::EdgeTexts();
  for (const char* text :
       {"0123", "-0", "-0.0", "0.5e3", "1.5]", "2, ", "3 \t", "999999999999999", "9999999999999999",
        "0.00000000000001", "0.000000000000001", "123456789012345.5", "-0.", "1.x", "- 1"}) {
    texts.push_back(text);
  }
  std::mt19937_64 random(29);
  static const char* const kTails[] = {"", "", "", " ", "]", ",", "e5", "x", "\n", ".", "0"};
  for (int i = 0; i < 300000; ++i) {
    texts.push_back(numbertexts::RandomDecimal(random, -1, false) + kTails[random() % 11]);
  }
  std::vector<std::string> mismatches;
  for (const std::string& text : texts) {
    if (!Agrees(text) && mismatches.size() < 10) mismatches.push_back(text);
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

}  // namespace
