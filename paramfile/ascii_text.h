#pragma once
// Small rules of plain text that every layer from here up shares, written once: the letter case
// of keys and names (ASCII letters only, never the locale's idea of case), a name quoted in a
// message, and what a name in a line of a text file cannot hold.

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

// What of text (a name written into one line of a text file) would not read back as written, or
// null: a line feed or carriage return (the line would end there), a Ctrl-Z (a text-mode read
// ends there), a NUL; and, when the text begins a data line, a "[" before anything but blanks
// (the line would read as a block header). Commas are the format's own business.
inline const char* UnwritableCharacter(std::string_view text, bool beginsLine) {
  for (char c : text) {
    if (c == '\n') return "a line feed";
    if (c == '\r') return "a carriage return";
    if (c == '\x1a') return "a Ctrl-Z (0x1A)";
    if (c == '\0') return "a NUL";
  }
  const size_t first = text.find_first_not_of(" \t");
  if (beginsLine && first != std::string_view::npos && text[first] == '[') {
    return "a \"[\" at its start";
  }
  return nullptr;
}
