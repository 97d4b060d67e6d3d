#pragma once
// Small rules of plain text that every layer from here up shares, written once: the letter case
// of keys and names (ASCII letters only, never the locale's idea of case), and a name quoted in
// a message.

#include <string>
#include <string_view>

// The letters A to Z as a to z; every other byte as it is.
constexpr char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// text with every letter A to Z as a to z.
inline std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

// text between double quotes, as messages name a thing; nothing inside is escaped.
inline std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }
