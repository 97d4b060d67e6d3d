#pragma once
// Decimal number texts for the differential tests of the project's own number readers against
// the C library: random texts of every digit count from 1 to 20 before and after the point, and
// edge texts (halfway cases, neighbours of 2^24 and 2^53, FLT_MAX and DBL_MAX, subnormals, signs,
// -0, leading zeros, exponents). Header only, for the tests of paramfile/, check/ and loaders/.

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace numbertexts {

// Digits of count, the first of them not 0 unless leadingZero.
inline std::string Digits(std::mt19937_64& random, int count, bool leadingZero) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    int d = static_cast<int>(random() % 10);
    if (i == 0 && !leadingZero && count > 1 && d == 0) d = 1 + static_cast<int>(random() % 9);
    text += static_cast<char>('0' + d);
  }
  return text;
}

// A random decimal: an optional sign ("-" mostly, "+" now and then when withPlus), 1 to 20
// digits, and with decimals from 0 to 20 of them a point and decimals (decimals < 0: none or
// any count); leading zeros now and then.
inline std::string RandomDecimal(std::mt19937_64& random, int decimals, bool withPlus) {
  std::string text;
  const int sign = static_cast<int>(random() % 8);
  if (sign < 3) text += '-';
  if (sign == 3 && withPlus) text += '+';
  text += Digits(random, 1 + static_cast<int>(random() % 20), random() % 6 == 0);
  const int fraction = decimals >= 0 ? decimals : static_cast<int>(random() % 22) - 1;
  if (fraction >= 0) text += "." + Digits(random, fraction, true);
  return text;
}

// v as "%.*f" writes it with decimals, and with 17 significant digits as "%.17g" does.
inline std::vector<std::string> Spellings(double v, int decimals) {
  std::vector<std::string> texts;
  char text[512];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  texts.emplace_back(text);
  std::snprintf(text, sizeof text, "%.17g", v);
  texts.emplace_back(text);
  return texts;
}

// The values where reading and rounding go wrong first, and their neighbours.
inline std::vector<double> EdgeValues() {
  std::vector<double> values = {
      0.0,
      -0.0,
      0.5,
      1.5,
      2.5,
      0.1,
      0.0000005,
      0.0000015,
      0.0000025,
      1e-7,
      16777216.0,
      16777217.0,
      16777218.0,
      16777219.0,
      9007199254740992.0,
      9007199254740993.0,
      18014398509481984.0,
      1e15,
      1e16,
      1e22,
      1e23,
      static_cast<double>(FLT_MAX),
      340282356779733661637539395458142568448.0 + 10141204801825835211973625643008.0,
      340282366920938463463374607431768211456.0,
      static_cast<double>(FLT_MIN),
      static_cast<double>(FLT_TRUE_MIN),
      DBL_MAX,
      DBL_MIN,
      4.9406564584124654e-324,
      2.2250738585072009e-308};
  const size_t count = values.size();
  for (size_t i = 0; i < count; ++i) {
    values.push_back(std::nextafter(values[i], HUGE_VAL));
    values.push_back(std::nextafter(values[i], -HUGE_VAL));
    values.push_back(-values[i]);
  }
  return values;
}

// Edge texts: the edge values spelt with 6 and with 20 decimals and with 17 digits, halfway
// texts of doubles and floats, and forms that only some readers take.
inline std::vector<std::string> EdgeTexts() {
  std::vector<std::string> texts = {
      "0",
      "-0",
      "00",
      "-00",
      "0.0",
      "-0.0",
      "0.000000",
      "-0.000000",
      "000123.500000",
      "1.00000000000000011102230246251565404236316680908203125",   // 1 + 2^-53: a tie
      "1.000000000000000111022302462515654042363166809082031251",  // just above it
      "9007199254740993",
      "9007199254740993.000000",
      "9007199254740993.000001",
      "9007199254740995",
      "18014398509481986",
      "18014398509481987",
      "1152921573326323712.000000",
      "1152921573326323712.000001",  // 2^60 + 2^36
      "340282356779733661637539395458142568448.000000",
      "340282366920938463463374607431768211455.999999",
      "340282366920938463463374607431768211456.000000",
      "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589"
      "5584788210359222345728475.000000",
      "0.000001",
      "0.0000005",
      "0.00000050000000000001",
      "1e3",
      "1E-3",
      "-1e+3",
      "1e400",
      "1e-400",
      "0x10",
      "0x1p3",
      "inf",
      "-inf",
      "nan",
      "-nan",
      "infinity",
      ".5",
      "5.",
      "-.5",
      "+1.5",
      " 1.5",
      "1.5 ",
      "1,5",
      "--1",
      "1.5.5",
      "",
      "-",
      ".",
      "e5",
      "1e",
      "1e+"};
  for (double v : EdgeValues()) {
    for (int decimals : {0, 6, 20}) {
      for (const std::string& text : Spellings(v, decimals)) texts.push_back(text);
    }
  }
  return texts;
}

}  // namespace numbertexts
