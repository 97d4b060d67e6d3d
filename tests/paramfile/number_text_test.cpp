/*
 * Holds the formatting functions to the C library's output and the parsing functions to tables of
 * expected values and to strtod. The formatting tests build a vector of floats or doubles,
 * hand-picked or random, and pass it to one template that formats it both ways and counts the
 * differences. Non-finite values, the longest text and integers have tests of their own. The
 * random generators have fixed seeds, so a failing value comes back on the next run. Rounding is
 * the main concern: values are gathered where the seventh decimal decides, at exact ties and one
 * representable step beside them.
 */
#include "paramfile/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Compares FormatFixed6 with the C library's "%f" over values, reporting the first few that
// differ. The process runs in the C locale here, so snprintf is the reference.
template <typename T>
void ExpectSameAsPrintf(const std::vector<T>& values) {
  // One byte beyond the maximum length holds the terminator. The reference has a few more, so a
  // longer text from snprintf is still seen as a difference; snprintf also answers the full length
  // when it has to cut.
  char ours[kFixed6MaxLength + 1];
  char reference[kFixed6MaxLength + 8];
  int mismatches = 0;
  for (const T v : values) {
    const int length = FormatFixed6(v, ours);
    const int expected = std::snprintf(reference, sizeof reference, "%f", static_cast<double>(v));
    // The answered length has to agree as well as the characters: callers get it without the
    // terminator, as from snprintf.
    if (length == expected && std::strcmp(ours, reference) == 0) continue;
    // Counting goes on after the tenth report, so the final expectation still gives the full
    // number of differing values without flooding the log.
    if (++mismatches <= 10) {
      ADD_FAILURE() << "value " << std::hexfloat << static_cast<double>(v) << ": \"" << ours
                    << "\" (" << length << ") instead of \"" << reference << "\"";
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << values.size() << " values";
}

std::vector<float> BoundaryFloats() {
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1.0f,
                               -1.0f,
                               0.75f,
                               0.1f,
                               0.5f,
                               123.456f,
                               3e38f,
                               -3e38f,
                               FLT_MAX,
                               -FLT_MAX,
                               FLT_MIN,
                               -FLT_MIN,
                               std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min(),
                               1e-7f,
                               -1e-7f,
                               4.9e-7f,
                               5e-7f,
                               5.1e-7f,
                               -5e-7f,
                               9.99999e-7f,
                               16777216.0f,
                               16777217.0f,
                               9.2233715e12f,
                               9.223372e12f,
                               9.2233725e12f,
                               -9.223372e12f,
                               1e13f,
                               4294967296.0f,
                               18446744073709551616.0f};
  // Exact ties at the sixth decimal are the odd multiples of 2^-7 (0.0078125 = 7812.5 millionths).
  for (int k = -3000; k <= 3000; ++k) values.push_back(static_cast<float>(k) / 128.0f);
  // The step keeps the list short up to 2^20 / 128 = 8192. It is odd, so k alternates between odd
  // and even: k = 1 gives the tie 0.0078125, k = 998 gives 7.796875, which six decimals hold
  // exactly.
  for (int k = 1; k < 1 << 20; k += 997) values.push_back(static_cast<float>(k) / 128.0f);
  // k / 2^n families, exact in binary, most of them with more than six decimals.
  for (int n = 1; n <= 40; ++n) {
    // Odd k suffices, since an even one repeats a value of a smaller n: 2 / 2^5 is 1 / 2^4.
    for (int k = 1; k < 64; k += 2) {
      values.push_back(std::ldexp(static_cast<float>(k), -n));
      values.push_back(-std::ldexp(static_cast<float>(k), -n));
    }
  }
  // Just below, at and just above the halfway points between millionths.
  for (int k = 0; k < 20000; k += 7) {
    // The halfway point is computed in double and then narrowed, so the float mostly lands a
    // little to one side of it. Its two neighbours make sure that both sides are tried. For k = 0
    // the point is 0.0000005, which must round by its exact binary value and not by its decimal
    // spelling.
    const float half = static_cast<float>((k + 0.5) / 1e6);
    values.push_back(half);
    values.push_back(std::nextafter(half, 0.0f));
    values.push_back(std::nextafter(half, 1.0f));
    values.push_back(-std::nextafter(half, 1.0f));
  }
  // Multiplying by ten runs through the decimal magnitudes, where the digit count changes, until
  // the product overflows to infinity and ends the loop after about 1e38.
  for (float big = 1.0f; std::isfinite(big); big *= 10.0f) {
    values.push_back(big);
    values.push_back(std::nextafter(big, 0.0f));
    values.push_back(-std::nextafter(big, INFINITY));
  }
  return values;
}

TEST(NumberText, FormatFixed6OfFloatMatchesPrintfAtTiesAndBoundaries) {
  ExpectSameAsPrintf(BoundaryFloats());
}

TEST(NumberText, FormatFixed6OfFloatMatchesPrintfForRandomBitPatterns) {
  std::mt19937 random(20240611u);
  std::vector<float> values;
  values.reserve(1'500'000);
  while (values.size() < 1'500'000) {
    // The generator yields 32 bits a call, one whole float pattern, so subnormals and huge values
    // turn up as well as ordinary ones. Infinities and NaNs are dropped below and do not count
    // towards the size.
    const uint32_t bits = random();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  ExpectSameAsPrintf(values);
}

TEST(NumberText, FormatFixed6OfFloatMatchesPrintfForRandomValuesOfSceneSize) {
  // Where coordinates and colours live: most of the digits are significant here.
  std::mt19937 random(7u);
  // Near 20000 neighbouring floats are 2^-9 = 0.001953125 apart, so such a value can have nine
  // decimals and needs real rounding at the sixth.
  std::uniform_real_distribution<float> coordinate(-20000.0f, 20000.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<float> values;
  for (int i = 0; i < 200'000; ++i) {
    values.push_back(coordinate(random));
    values.push_back(unit(random));
  }
  ExpectSameAsPrintf(values);
}

TEST(NumberText, FormatFixed6OfDoubleMatchesPrintf) {
  // Decimal literals such as 0.0000005 are not exact ties in binary, while 0.0078125 is one. The
  // literal 9223372036854775807.0 becomes 2^63 as a double.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.0078125,
                                -0.0078125,
                                0.0000005,
                                0.0000015,
                                2.5e-7,
                                1e300,
                                -1e300,
                                DBL_MAX,
                                -DBL_MAX,
                                DBL_MIN,
                                std::numeric_limits<double>::denorm_min(),
                                9223372036854775807.0,
                                1.0 / 3.0,
                                static_cast<double>(FLT_MAX)};
  std::mt19937_64 random(11u);
  // The fixed values above count towards the 100,000. Random patterns spread over the whole
  // exponent range, so few of them have an everyday size; the moderate range below makes up for
  // that.
  while (values.size() < 100'000) {
    const uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  std::uniform_real_distribution<double> moderate(-1e7, 1e7);
  for (int i = 0; i < 100'000; ++i) values.push_back(moderate(random));
  ExpectSameAsPrintf(values);
}

// Doubles below 2^64 millionths are rounded through integers: ties (odd multiples of 2^-7 and
// below), the edges of that reading and of a whole significand, the texture coordinates the
// export writes (1 minus a widened float), and random bit patterns of those magnitudes.
TEST(NumberText, FormatFixed6OfDoubleMatchesPrintfWhereRoundedThroughIntegers) {
  std::vector<double> values;
  // Three families over the same k: multiples of 1/128, whose odd members are ties; multiples of
  // 1/1024 moved by half a millionth; and multiples of 2^-20, with up to twenty decimals.
  for (int k = -2000; k <= 2000; ++k) {
    values.push_back(k / 128.0);
    values.push_back(k / 1024.0 + 0.5e-6);
    values.push_back(std::ldexp(static_cast<double>(k), -20));
  }
  for (const double edge : {18446744073709.0, 18446744073709.5, 4503599627370496.0,
                            9007199254740992.0, 1e6, 999999.9999995, 0.0000005, 0.0000015}) {
    // Both cursors start at the edge and move one representable double per round, because the
    // assignment sits inside the push_back call. Near 18446744073709.5 a step is 2^-8, so four
    // steps cover 0.015625.
    double below = edge, above = edge;
    for (int i = 0; i < 4; ++i) {
      values.push_back(below = std::nextafter(below, 0.0));
      values.push_back(above = std::nextafter(above, HUGE_VAL));
      values.push_back(-above);
    }
    values.push_back(edge);
  }
  // From the smallest subnormal, 2^-1074, to past the integer range: 2^64 millionths is about
  // 1.84e13, which lies between 2^44 (1.76e13) and 2^45 (3.52e13).
  for (int n = -1074; n <= 45; ++n) values.push_back(std::ldexp(1.0, n));
  std::mt19937_64 random(23u);
  std::uniform_real_distribution<float> unit(-2.0f, 2.0f);
  std::uniform_int_distribution<int> exponents(-60, 44);
  for (int i = 0; i < 100'000; ++i) {
    values.push_back(1.0 - static_cast<double>(unit(random)));
    // Shifting out 11 of the 64 bits leaves 53, as many as a double's significand holds, so the
    // conversion is exact. Scaled by 2^-53 the fraction lies in [0, 1); adding 1 then gives a
    // significand between 1 and 2 for the random exponent.
    const double significand = std::ldexp(static_cast<double>(random() >> 11), -53);
    values.push_back(std::ldexp(1.0 + significand, exponents(random)) * (i % 2 ? 1 : -1));
  }
  ExpectSameAsPrintf(values);
}

TEST(NumberText, FormatFixed6WritesNonFiniteAsGlibc) {
  struct Case {
    double v;
    const char* text;
  };
  // The negated NaN has its sign bit set, and the text has to show it. Texts are compared here
  // because a NaN is unequal even to itself.
  const Case cases[] = {{INFINITY, "inf"},
                        {-INFINITY, "-inf"},
                        {std::numeric_limits<double>::quiet_NaN(), "nan"},
                        {-std::numeric_limits<double>::quiet_NaN(), "-nan"}};
  for (const Case& c : cases) {
    char text[kFixed6MaxLength + 1];
    EXPECT_EQ(FormatFixed6(c.v, text), static_cast<int>(std::strlen(c.text)));
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(FormatFixed6(static_cast<float>(c.v), text), static_cast<int>(std::strlen(c.text)));
    EXPECT_STREQ(text, c.text);
  }
}

TEST(NumberText, FormatFixed6LongestTextFitsItsBound) {
  char text[kFixed6MaxLength + 1];
  // The longest finite text: a sign, 309 digits, the point and six decimals, 317 characters
  // together.
  EXPECT_EQ(FormatFixed6(-DBL_MAX, text), kFixed6MaxLength);
  EXPECT_EQ(text[kFixed6MaxLength], '\0');
}

TEST(NumberText, AppendFixed6AddsToTheEnd) {
  std::string line = "x,";
  AppendFixed6(line, 0.75f);
  line += ',';
  AppendFixed6(line, -2.0);
  EXPECT_EQ(line, "x,0.750000,-2.000000");
}

TEST(NumberText, FormatIntAndAppendIntMatchPrintf) {
  // The values fit in 32 bits, since the same one goes to FormatInt, to "%i" and, as 64 bits, to
  // AppendInt.
  const int64_t values[] = {0, 1, -1, 7, -3, 2147483647, -2147483647 - 1, 1000000, -99};
  for (const int64_t v : values) {
    char reference[32];
    std::snprintf(reference, sizeof reference, "%i", static_cast<int>(v));
    char text[kIntMaxLength + 1];
    EXPECT_EQ(FormatInt(static_cast<int32_t>(v), text), static_cast<int>(std::strlen(reference)));
    EXPECT_STREQ(text, reference);
    std::string appended = "=";
    AppendInt(appended, v);
    EXPECT_EQ(appended, std::string("=") + reference);
  }
  // The smallest 64-bit integer has no positive counterpart, so it cannot be negated before its
  // digits are taken. Its 19 digits and sign also make the longest integer text.
  std::string extremes;
  AppendInt(extremes, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(extremes, "-9223372036854775808");
  EXPECT_EQ(static_cast<int>(extremes.size()), kIntMaxLength);
}

TEST(NumberText, ParseInt32ReadsAsStrtolWithBaseZeroClamped) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Reading stops at the first character that does not fit the base: "08" is octal and ends after
  // the 0, "0xg" leaves just the 0. Values out of range stop at the nearest limit, so "0xFFFFFFFF"
  // gives 2147483647 and not -1.
  const Case cases[] = {
      {"12", 12},
      {"-7", -7},
      {"+5", 5},
      {" \t\n42", 42},
      {"0x1F", 31},
      {"0X1f", 31},
      {"-0x10", -16},
      {"010", 8},
      {"08", 0},
      {"0x", 0},
      {"0xg", 0},
      {"12abc", 12},
      {"1e5", 1},
      {"2.7", 2},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"+-3", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", -2147483647 - 1},
      {"0xFFFFFFFF", 2147483647},
      {"99999999999999999999999999", 2147483647},
      {"-99999999999999999999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt32(c.text), c.value) << "\"" << c.text << "\"";
  // Only the text of the view counts, not what follows it.
  EXPECT_EQ(ParseInt32(std::string_view("123456", 3)), 123);
}

TEST(NumberText, ParseDoubleReadsAsAtofInTheCLocale) {
  struct Case {
    const char* text;
    double value;
  };
  // A comma ends the number as other foreign characters do, so "1,5" is 1. Overflow gives a signed
  // infinity and underflow 0.
  const Case cases[] = {
      {"2.5", 2.5},    {" 2.5", 2.5},       {"-1e3", -1000.0},
      {"0x1p3", 8.0},  {".5", 0.5},         {"5.", 5.0},
      {"1,5", 1.0},    {"2.5xyz", 2.5},     {"abc", 0.0},
      {"", 0.0},       {"1e400", INFINITY}, {"-1e400", -INFINITY},
      {"1e-400", 0.0}, {"inf", INFINITY},   {"-Infinity", -INFINITY},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDouble(c.text), c.value) << "\"" << c.text << "\"";
  EXPECT_TRUE(std::isnan(ParseDouble("nan")));
  // The view ends after "1.2"; reading on to the terminator would give 1.25.
  EXPECT_EQ(ParseDouble(std::string_view("1.25", 3)), 1.2);
  EXPECT_EQ(ParseDouble(std::string(100, '1') + ".5"),
            std::strtod((std::string(100, '1') + ".5").c_str(), nullptr));
}

// Decimal texts as "%f" and its longer cousins write them are read without strtod; the value
// must still be strtod's, bit for bit, around the limits of exact digits and powers of ten.
TEST(NumberText, ParseDoubleOfPlainDecimalsIsStrtodsValue) {
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. The texts with 22
  // and 23 decimals lie on either side of 10^22, the largest power of ten that a double holds
  // exactly.
  std::vector<std::string> texts = {"0.000000",
                                    "-0.000000",
                                    "9007199254740992.0",
                                    "9007199254740993.0",
                                    "900719925474099.3",
                                    "0.9007199254740993",
                                    "1.0000000000000000000001",
                                    "123.4567890123456789",
                                    "1." + std::string(22, '1'),
                                    "1." + std::string(23, '1'),
                                    "0." + std::string(21, '0') + "1",
                                    "99999999999999999999.9"};
  std::mt19937_64 random(13);
  char text[400];
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Values past 1e30 are replaced by a 53-bit integer times 2^-40, below 8192. This also bounds
    // the text: 31 digits, the point, 23 decimals and a sign fit well within the buffer.
    if (!std::isfinite(v) || std::fabs(v) > 1e30)
      v = std::ldexp(static_cast<double>(bits >> 11), -40);
    if (bits & 1) v = -v;
    // The remainder gives 1 to 23 decimals, so texts fall on both sides of the exact powers of
    // ten.
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(bits % 23) + 1, v);
    texts.push_back(text);
    std::snprintf(text, sizeof text, "%f", static_cast<double>(static_cast<float>(v)));
    texts.push_back(text);
  }
  for (const std::string& t : texts) {
    const double ours = ParseDouble(t);
    const double reference = std::strtod(t.c_str(), nullptr);
    // Bytes are compared because -0.0 equals 0.0 by value, and the sign of "-0.000000" has to
    // survive.
    ASSERT_EQ(std::memcmp(&ours, &reference, sizeof ours), 0) << t;
  }
}

}  // namespace
