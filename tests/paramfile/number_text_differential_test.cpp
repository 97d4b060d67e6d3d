// The project's own readers and writer of number text against the C library, over random and
// edge texts (tests/paramfile/number_texts.h): ParseDouble and its fast path ParsePlainDecimal
// against strtod, ParseInt32 against strtol, ParseToken's typed fast path against its plain
// reading, FormatFixed6 against snprintf("%f"). The process runs in the C locale.

#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "paramfile/data_fields.h"
#include "paramfile/number_text.h"
#include "paramfile/parameter_block.h"
#include "tests/paramfile/number_texts.h"

namespace {

uint64_t Bits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Whether text has the form "%f" writes: an optional "-", digits, a point, digits.
bool IsPlainForm(const std::string& text) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t digitsFrom = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digitsFrom || i == text.size() || text[i] != '.') return false;
  const size_t decimalsFrom = ++i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i == text.size() && i > decimalsFrom;
}

// Compares ParseDouble and ParsePlainDecimal with strtod on text; answers the mismatch, if any.
std::string ReadMismatch(const std::string& text) {
  const double reference = std::strtod(text.c_str(), nullptr);
  const double ours = ParseDouble(text);
  if (Bits(ours) != Bits(reference) && !(std::isnan(ours) && std::isnan(reference))) {
    return "ParseDouble(\"" + text + "\")";
  }
  double plain = 0.0;
  const bool taken = ParsePlainDecimal(text, &plain);
  if (taken != IsPlainForm(text))
    return "ParsePlainDecimal(\"" + text + "\") takes the text or not";
  if (taken && Bits(plain) != Bits(reference)) return "ParsePlainDecimal(\"" + text + "\")";
  return "";
}

TEST(NumberTextDifferential, ParseDoubleIsStrtodsValueForEdgeAndRandomTexts) {
  std::vector<std::string> mismatches;
  for (const std::string& text : numbertexts::EdgeTexts()) {
    const std::string found = ReadMismatch(text);
    if (!found.empty()) mismatches.push_back(found);
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 300000 && mismatches.size() < 10; ++i) {
    const int decimals = i % 3 == 0 ? 6 : -1;
    const std::string found = ReadMismatch(numbertexts::RandomDecimal(random, decimals, true));
    if (!found.empty()) mismatches.push_back(found);
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

// A text for strtol: blanks, a sign, a base prefix, digits of any base, a tail.
std::string RandomIntegerText(std::mt19937_64& random) {
  static const char* const kHeads[] = {"", "", "", " ", "\t", "\n ", "-", "+", "- ", "--"};
  static const char* const kPrefixes[] = {"", "", "", "0", "0x", "0X", "00", "0x0"};
  static const char* const kTails[] = {"", "", "", " ", "x", ".5", "e3", "g", "9"};
  static const char kDigits[] = "0123456789abcdefABCDEFxz";
  std::string text = kHeads[random() % 10];
  text += kPrefixes[random() % 8];
  const int count = static_cast<int>(random() % 21);
  for (int k = 0; k < count; ++k) {
    text += random() % 4 == 0 ? kDigits[random() % 24] : static_cast<char>('0' + random() % 10);
  }
  return text + kTails[random() % 9];
}

// Digits are read several at a time: a text of "%f"'s form with any one byte of it replaced, at
// each place of fractions one to nine digits long, is taken only when it is still of that form.
TEST(NumberTextDifferential, ParseDoubleIsStrtodsValueWithAnyByteInPlaceOfADigit) {
  std::vector<std::string> mismatches;
  for (const std::string base : {"-7.1", "0.25", "3.141", "12.3456", "-0.123456", "98.7654321",
                                 "1.234567891", "42.000000"}) {
    for (size_t at = 0; at < base.size(); ++at) {
      for (int byte = 0; byte < 256 && mismatches.size() < 10; ++byte) {
        std::string text = base;
        text[at] = static_cast<char>(byte);
        const std::string found = ReadMismatch(text);
        if (!found.empty()) mismatches.push_back(found);
      }
    }
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

TEST(NumberTextDifferential, ParseInt32IsStrtolClampedTo32Bits) {
  std::mt19937_64 random(11);
  std::vector<std::string> texts = {"2147483647",
                                    "2147483648",
                                    "-2147483648",
                                    "-2147483649",
                                    "0x7fffffff",
                                    "0x80000000",
                                    "-0x80000000",
                                    "-0x80000001",
                                    "017777777777",
                                    "020000000000",
                                    "99999999999999999999999",
                                    "-99999999999999999999999",
                                    "0x",
                                    "0x g",
                                    "-0",
                                    "",
                                    " "};
  for (int i = 0; i < 200000; ++i) texts.push_back(RandomIntegerText(random));
  std::vector<std::string> mismatches;
  for (const std::string& text : texts) {
    const long reference = std::strtol(text.c_str(), nullptr, 0);
    const int32_t clamped = static_cast<int32_t>(reference > INT32_MAX   ? INT32_MAX
                                                 : reference < INT32_MIN ? INT32_MIN
                                                                         : reference);
    if (ParseInt32(text) != clamped && mismatches.size() < 10) mismatches.push_back(text);
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

// ParseToken reads the forms the writers use in one pass; any text must get the type and value
// that TokenTypeOf and the plain readers give.
TEST(NumberTextDifferential, ParseTokenFastPathsAgreeWithThePlainReading) {
  std::mt19937_64 random(13);
  std::vector<std::string> texts = numbertexts::EdgeTexts();
  for (int i = 0; i < 100000; ++i) {
    texts.push_back(i % 2 ? numbertexts::RandomDecimal(random, i % 4 == 1 ? 6 : -1, true)
                          : RandomIntegerText(random));
  }
  std::vector<std::string> mismatches;
  DataToken token;
  for (const std::string& text : texts) {
    ParseToken(text, token);
    const int type = TokenTypeOf(text);
    bool same = token.type == type;
    if (same && type == TOKEN_INTEGER) same = token.intValue == ParseInt32(text);
    if (same && type == TOKEN_FLOAT) {
      const float reference = static_cast<float>(ParseDouble(text));
      same = std::memcmp(&token.floatValue, &reference, sizeof reference) == 0 ||
             (std::isnan(token.floatValue) && std::isnan(reference));
    }
    if (same && type == TOKEN_TEXT) same = token.textValue == text;
    if (!same && mismatches.size() < 10) mismatches.push_back(text);
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

// Readers that print what they read copy the texts that WritesBackUnchanged takes: for every
// generated text it takes, ParseToken's reading written by FormatNumberToken must be the text
// itself. Six-decimal texts up to 16 in magnitude (densest around 8 and 16, where a float's
// spacing nears a millionth), integers of every length, and the edge and random texts.
TEST(NumberTextDifferential, TextsThatWriteBackUnchangedDoSo) {
  std::mt19937_64 random(19);
  std::vector<std::string> texts = numbertexts::EdgeTexts();
  char text[64];
  auto add = [&](int64_t millionths) {
    const long long magnitude = std::llabs(millionths);
    std::snprintf(text, sizeof text, "%s%lld.%06lld", millionths < 0 ? "-" : "",
                  magnitude / 1000000, magnitude % 1000000);
    texts.emplace_back(text);
  };
  for (const int64_t center : {0, 1000000, 4000000, 8000000, 15000000, 16000000}) {
    for (int64_t d = -3000; d <= 3000; ++d) {
      add(center + d);
      add(-center - d);
    }
  }
  for (int i = 0; i < 200000; ++i) add(static_cast<int64_t>(random() % 40000000) - 20000000);
  for (int64_t power = 1; power <= 10'000'000'000; power *= 10) {
    for (int64_t d = -2; d <= 2; ++d) {
      texts.push_back(std::to_string(power + d));
      texts.push_back(std::to_string(-power - d));
    }
  }
  for (int i = 0; i < 100000; ++i) {
    texts.push_back(i % 2 ? numbertexts::RandomDecimal(random, i % 4 == 1 ? 6 : -1, true)
                          : RandomIntegerText(random));
  }
  for (const char* edge : {"0", "-0", "00", "01", "-01", "0.000000", "-0.000000", "15.999999",
                           "16.000000", "-15.999999", "09.000000", "1.0000000", ".500000"}) {
    texts.emplace_back(edge);
  }
  std::vector<std::string> mismatches;
  size_t taken = 0;
  DataToken token;
  char written[kFixed6MaxLength + 1];
  for (const std::string& t : texts) {
    if (!WritesBackUnchanged(t)) continue;
    ++taken;
    ParseToken(t, token);
    const bool same =
        token.type != TOKEN_TEXT &&
        std::string_view(written, static_cast<size_t>(FormatNumberToken(token, written))) == t;
    if (!same && mismatches.size() < 10) mismatches.push_back(t);
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
  EXPECT_GT(taken, texts.size() / 2);  // the fast path is taken at all
}

// FormatFixed6 of doubles and floats read from the texts, and of their neighbours, against "%f".
TEST(NumberTextDifferential, FormatFixed6IsPrintfsTextForValuesOfEdgeAndRandomTexts) {
  std::vector<double> values = numbertexts::EdgeValues();
  std::mt19937_64 random(17);
  for (int i = 0; i < 150000; ++i) {
    // Decimals of 7 digits put values on and next to the ties of six.
    const int decimals = i % 2 ? 7 : static_cast<int>(random() % 21);
    const double v =
        std::strtod(numbertexts::RandomDecimal(random, decimals, false).c_str(), nullptr);
    values.push_back(v);
    values.push_back(std::nextafter(v, HUGE_VAL));
  }
  std::vector<std::string> mismatches;
  char ours[kFixed6MaxLength + 1];
  char reference[kFixed6MaxLength + 8];
  for (const double v : values) {
    FormatFixed6(v, ours);
    std::snprintf(reference, sizeof reference, "%f", v);
    if (std::strcmp(ours, reference) != 0 && mismatches.size() < 10) {
      mismatches.push_back(std::string(reference) + " (double)");
    }
    const float f = static_cast<float>(v);
    FormatFixed6(f, ours);
    std::snprintf(reference, sizeof reference, "%f", static_cast<double>(f));
    if (std::strcmp(ours, reference) != 0 && mismatches.size() < 10) {
      mismatches.push_back(std::string(reference) + " (float)");
    }
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

}  // namespace
