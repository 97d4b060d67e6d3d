/*
 * Checks the text layer below ParameterBlock with tables of inputs and expected results. Tokenizer
 * cuts a writable buffer in place and hands out one token per call, StripLine removes blanks
 * outside quotes and brackets, and the DataToken functions type a field and convert it. The type
 * is settled first, from the characters alone, and the conversions then start from the value
 * stored for that type. No test here needs a file or a stream.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "paramfile/parameter_block.h"

namespace {

// Takes the text by value because NextToken writes into the buffer it walks. Tokens are copied by
// length, so a NUL inside one would not cut it short.
std::vector<std::string> AllTokens(std::string text, const char* delimiters) {
  Tokenizer tokenizer(text);
  std::vector<std::string> tokens;
  while (const char* token = tokenizer.NextToken(delimiters)) {
    tokens.emplace_back(token, tokenizer.tokenLength);
  }
  return tokens;
}

TEST(Tokenizer, NextTokenCountsDelimiterRunsOnceAndDropsTrailingOnes) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  };
  // A delimiter at the start ends an empty first token, so ",1" gives "" and "1". A run at the end
  // gives nothing more, and a text that is empty or all delimiters still gives one empty token.
  const Case cases[] = {
      {"1,,2", {"1", "2"}}, {",1", {"", "1"}}, {"1,2,\n", {"1", "2"}}, {"", {""}},
      {",,,", {""}},        {"abc", {"abc"}},  {"\n", {""}},           {"a,b\nc", {"a", "b", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(AllTokens(c.text, ",\n"), c.tokens) << c.text;
}

TEST(Tokenizer, NextTokenWritesNulOverTheEndingDelimiterAndChangesDelimitersBetweenCalls) {
  char text[] = "key==value\n";
  Tokenizer tokenizer(text);
  const char* key = tokenizer.NextToken("=\n");
  ASSERT_NE(key, nullptr);
  EXPECT_STREQ(key, "key");
  // Only the first of the two equals signs is checked for the NUL; the whole run is skipped, so
  // the value starts at index 5.
  EXPECT_EQ(text[3], '\0');
  const char* value = tokenizer.NextToken("\n");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "value");
  // A null rest marks the end of the text, which is why the next call returns null.
  EXPECT_EQ(tokenizer.rest, nullptr);
  EXPECT_EQ(tokenizer.NextToken("\n"), nullptr);
}

TEST(Tokenizer, NextTokenKeepsNulBytesInsideTokens) {
  // The explicit length of 5 is needed, as the literal would otherwise end at its NUL.
  std::string text("a\0b,c", 5);
  Tokenizer tokenizer(text);
  ASSERT_NE(tokenizer.NextToken(","), nullptr);
  EXPECT_EQ(std::string(tokenizer.token, tokenizer.tokenLength), std::string("a\0b", 3));
  ASSERT_NE(tokenizer.NextToken(","), nullptr);
  EXPECT_EQ(std::string(tokenizer.token, tokenizer.tokenLength), "c");
}

TEST(StripLine, DropsBlanksOutsideQuotesAndBrackets) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {"", ""},
      {"key = value \r\n", "key=value"},
      {"  Name  =  \"a b c\"  \n", "Name=\"a b c\""},
      {"  [ My Block ]  x y\n", "[ My Block ]xy"},
      {"[NoClose name\n", "[NoClose name\n"},
      // One state for quotes and brackets: the quote inside the brackets flips it to outside.
      {"[a \"b c\" d]\n", "[a \"bc\" d]"},
      {"\t; comment here\n", ";commenthere"},
      {"\"open quote  x\r\n", "\"open quote  x\r\n"},
      {"a\tb", "ab"},
  };
  for (const Case& c : cases) {
    // Stripping only removes characters, so the input's length plus the NUL is enough room.
    std::vector<char> output(std::strlen(c.input) + 1);
    StripLine(c.input, output.data());
    EXPECT_STREQ(output.data(), c.output) << c.input;
    // Starts non-empty to show that the string overload replaces its output and does not append to
    // it.
    std::string stripped = "left over";
    StripLine(std::string_view(c.input), stripped);
    EXPECT_EQ(stripped, c.output) << c.input;
  }
}

TEST(DataTokens, TokenTypeOfLooksForLettersThenPoints) {
  struct Case {
    const char* text;
    int type;
  };
  // A letter outweighs a point, so "1.5f" is text, and what has neither is an integer, even the
  // empty string.
  const Case cases[] = {
      {"12", TOKEN_INTEGER},  {"-7", TOKEN_INTEGER},   {"", TOKEN_INTEGER},
      {" 3 ", TOKEN_INTEGER}, {"2.5", TOKEN_FLOAT},    {".", TOKEN_FLOAT},
      {" 2.5", TOKEN_FLOAT},  {"1e5", TOKEN_TEXT},     {"0x1F", TOKEN_TEXT},
      {"abc", TOKEN_TEXT},    {"1.5f", TOKEN_TEXT},    {"caf\xE9", TOKEN_TEXT},
      {"\xE9", TOKEN_TEXT},   {"\xD7", TOKEN_INTEGER},  // a letter and the multiplication sign
  };
  for (const Case& c : cases) EXPECT_EQ(TokenTypeOf(c.text), c.type) << "\"" << c.text << "\"";
}

TEST(DataTokens, ConversionsFollowTheStoredType) {
  struct Case {
    const char* text;
    int type;
    int32_t asInt;
    float asFloat;
    const char* asText;
  };
  // Integers follow C prefixes: "010" is 8, and "08" stops at the 8 and gives 0. Text converts as
  // far as it parses, so "1e5" is 1 as an integer but 100000 as a float. A clamped 2147483647
  // becomes 2147483648 as a float, the nearest one there is.
  const Case cases[] = {
      {"12", TOKEN_INTEGER, 12, 12.0f, "12"},
      {"-3", TOKEN_INTEGER, -3, -3.0f, "-3"},
      {"", TOKEN_INTEGER, 0, 0.0f, "0"},
      {"010", TOKEN_INTEGER, 8, 8.0f, "8"},
      {"2.7", TOKEN_FLOAT, 2, 2.7f, "2.700000"},
      {"-2.7", TOKEN_FLOAT, -2, -2.7f, "-2.700000"},
      {"2.5", TOKEN_FLOAT, 2, 2.5f, "2.500000"},
      {"1e30.", TOKEN_TEXT, 1, 1e30f, "1e30."},
      {"0x1F", TOKEN_TEXT, 31, 31.0f, "0x1F"},
      {"1e5", TOKEN_TEXT, 1, 1e5f, "1e5"},
      {"abc", TOKEN_TEXT, 0, 0.0f, "abc"},
      // A float beyond the 32-bit range has no integer: clamped, never undefined.
      {"9999999999.0", TOKEN_FLOAT, 2147483647, 1e10f, "10000000000.000000"},
      {"-9999999999.0", TOKEN_FLOAT, -2147483647 - 1, -1e10f, "-10000000000.000000"},
      // Near the forms read in one pass: a leading 0 is still octal, a 10th digit still clamps.
      {"-0", TOKEN_INTEGER, 0, 0.0f, "0"},
      {"08", TOKEN_INTEGER, 0, 0.0f, "0"},
      {"-012", TOKEN_INTEGER, -10, -10.0f, "-10"},
      {"999999999", TOKEN_INTEGER, 999999999, 1e9f, "999999999"},
      {"9999999999", TOKEN_INTEGER, 2147483647, 2147483648.0f, "2147483647"},
      {"-2147483649", TOKEN_INTEGER, -2147483647 - 1, -2147483648.0f, "-2147483648"},
      {"007.5", TOKEN_FLOAT, 7, 7.5f, "7.500000"},
      {"-0.000000", TOKEN_FLOAT, 0, -0.0f, "-0.000000"},
      {"1.-", TOKEN_FLOAT, 1, 1.0f, "1.000000"},
      {"+1.5", TOKEN_FLOAT, 1, 1.5f, "1.500000"},
  };
  for (const Case& c : cases) {
    DataToken token;
    ParseToken(c.text, token);
    EXPECT_EQ(token.type, c.type) << c.text;
    EXPECT_EQ(TokenToInt(token), c.asInt) << c.text;
    // Negative zero equals zero here, so only the text "-0.000000" shows that the sign was kept.
    EXPECT_EQ(TokenToFloat(token), c.asFloat) << c.text;
    std::string text;
    TokenToText(token, text);
    EXPECT_EQ(text, c.asText) << c.text;
  }
}

TEST(DataTokens, TokenToIntOfNanFloatIsZero) {
  // Filled in by hand, because the letters of a written "nan" would make it a text token.
  DataToken token;
  token.type = TOKEN_FLOAT;
  token.floatValue = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(TokenToInt(token), 0);
}

}  // namespace
