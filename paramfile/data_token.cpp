// The typed fields of data lines and their conversions.

#include <cmath>

#include "host/windows_api.h"
#include "paramfile/number_text.h"
#include "paramfile/parameter_block.h"

int TokenTypeOf(std::string_view text) {
  for (const char c : text) {
    // Digits and the characters of a number are letters in no code page; the host is asked
    // about the rest only.
    if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+') continue;
    if (IsCharAlphaA(c)) return TOKEN_TEXT;
  }
  return text.find('.') != std::string_view::npos ? TOKEN_FLOAT : TOKEN_INTEGER;
}

namespace {

// A text of an optional "-" and one to nine digits, the first of them not 0 unless it is the only
// one: no letter and no ".", so an integer, and a decimal one for strtol's base 0.
bool IsPlainInt(std::string_view text, int32_t* value) {
  size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  const size_t count = text.size() - i;
  if (count == 0 || count > 9 || (text[i] == '0' && count > 1)) return false;
  int32_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
  }
  *value = text[0] == '-' ? -magnitude : magnitude;
  return true;
}

}  // namespace

void ParseToken(std::string_view text, DataToken& token) {
  token.intValue = 0;
  token.floatValue = 0.0f;
  token.textValue.clear();
  // The forms the format's writers use are typed and read in one pass; a plain decimal has a
  // "." and no letter, so it is a float.
  double plain = 0.0;
  if (IsPlainInt(text, &token.intValue)) {
    token.type = TOKEN_INTEGER;
    return;
  }
  if (ParsePlainDecimal(text, &plain)) {
    token.type = TOKEN_FLOAT;
    token.floatValue = static_cast<float>(plain);
    return;
  }
  token.type = TokenTypeOf(text);
  switch (token.type) {
    case TOKEN_INTEGER:
      token.intValue = ParseInt32(text);
      break;
    case TOKEN_FLOAT:
      token.floatValue = static_cast<float>(ParseDouble(text));
      break;
    default:
      token.textValue.assign(text);
      break;
  }
}

int32_t TokenToInt(const DataToken& token) {
  switch (token.type) {
    case TOKEN_INTEGER:
      return token.intValue;
    case TOKEN_FLOAT: {
      // Cut toward zero; a float outside the 32-bit range has no integer, so it is clamped.
      const float v = token.floatValue;
      if (std::isnan(v)) return 0;
      if (v >= 2147483648.0f) return INT32_MAX;
      if (v <= -2147483648.0f) return INT32_MIN;
      return static_cast<int32_t>(v);
    }
    default:
      return ParseInt32(token.textValue);
  }
}

float TokenToFloat(const DataToken& token) {
  switch (token.type) {
    case TOKEN_INTEGER:
      return static_cast<float>(token.intValue);
    case TOKEN_FLOAT:
      return token.floatValue;
    default:
      return static_cast<float>(ParseDouble(token.textValue));
  }
}

void TokenToText(const DataToken& token, std::string& text) {
  text.clear();
  AppendTokenText(token, text);
}

int FormatNumberToken(const DataToken& token, char* out) {
  return token.type == TOKEN_INTEGER ? FormatInt(token.intValue, out)
                                     : FormatFixed6(token.floatValue, out);
}

void AppendTokenText(const DataToken& token, std::string& out) {
  if (token.type == TOKEN_TEXT) {
    out += token.textValue;
    return;
  }
  char text[kFixed6MaxLength + 1];
  out.append(text, static_cast<size_t>(FormatNumberToken(token, text)));
}
