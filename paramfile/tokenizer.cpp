// Tokenizer and StripLine: the two ways the file format cuts its lines.

#include <cstring>

#include "paramfile/parameter_block.h"

namespace {

bool IsDelimiter(char c, const char* delimiters) {
  // A walk over the few delimiters, not strchr: this runs for every character of a file.
  for (const char* d = delimiters; *d != '\0'; ++d) {
    if (*d == c) return true;
  }
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks input once with one state for quotes and brackets together; emit receives every
// character that is kept.
template <typename Emit>
void StripCharacters(const char* input, const char* end, Emit emit) {
  bool inside = false;
  for (; input != end; ++input) {
    const char c = *input;
    if (IsBlank(c)) {
      if (inside) emit(c);
      continue;
    }
    if (c == '"') {
      inside = !inside;
    } else if (c == '[') {
      inside = true;
    } else if (c == ']') {
      inside = false;
    }
    emit(c);
  }
}

}  // namespace

Tokenizer::Tokenizer(char* text) : Tokenizer(text, std::strlen(text)) {}

Tokenizer::Tokenizer(char* text, size_t length) : rest(text), end(text + length) {}

Tokenizer::Tokenizer(std::string& text) : Tokenizer(text.data(), text.size()) {}

char* Tokenizer::NextToken(const char* delimiters) {
  if (rest == nullptr) return nullptr;
  token = rest;
  char* p = rest;
  while (p != end && !IsDelimiter(*p, delimiters)) ++p;
  tokenLength = static_cast<size_t>(p - token);
  if (p == end) {
    rest = nullptr;
    return token;
  }
  *p++ = '\0';
  while (p != end && IsDelimiter(*p, delimiters)) ++p;
  rest = p == end ? nullptr : p;
  return token;
}

void StripLine(const char* input, char* output) {
  StripCharacters(input, input + std::strlen(input), [&output](char c) { *output++ = c; });
  *output = '\0';
}

void StripLine(std::string_view input, std::string& output) {
  output.clear();
  output.reserve(input.size());
  StripCharacters(input.data(), input.data() + input.size(),
                  [&output](char c) { output.push_back(c); });
}
