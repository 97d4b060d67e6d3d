#include "loaders/json_error_pass.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

#include "loaders/json_pointer.h"

namespace {

// Reads the text for its first syntax error and its first field given twice, with the JSON
// pointer of each value at hand; builds nothing.
class SyntaxScan : public nlohmann::json_sax<nlohmann::json> {
 public:
  using json = nlohmann::json;
  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(json::number_integer_t) override { return Value(); }
  bool number_unsigned(json::number_unsigned_t) override { return Value(); }
  bool number_float(json::number_float_t, const json::string_t&) override { return Value(); }
  bool string(json::string_t&) override { return Value(); }
  bool binary(json::binary_t&) override { return Value(); }
  bool start_object(std::size_t) override {
    Value();
    open_.push_back(Open{true, {}, {}, 0});
    return true;
  }
  bool start_array(std::size_t) override {
    Value();
    open_.push_back(Open{false, {}, {}, 0});
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool key(json::string_t& k) override {
    Open& object = open_.back();
    object.key = k;
    if (!object.keys.insert(k).second && duplicatePath.empty()) {
      std::string path;
      for (const Open& o : open_) {
        path = o.isObject ? MemberPointer(path, o.key) : ElementPointer(path, o.count - 1);
      }
      duplicatePath = path;
      duplicateKey = k;
    }
    return true;
  }
  bool parse_error(std::size_t position, const std::string& lastToken,
                   const json::exception& ex) override {
    failed = true;
    errorPosition = position;
    errorToken = lastToken;
    errorText = ex.what();
    return false;
  }

  bool failed = false;
  std::size_t errorPosition = 0;
  std::string errorToken;
  std::string errorText;
  std::string duplicatePath;  // the JSON pointer of the first field given twice; empty when none
  std::string duplicateKey;

 private:
  // An object or array being read: the keys it has had and the last, or how many elements.
  struct Open {
    bool isObject;
    std::string key;
    std::unordered_set<std::string> keys;
    size_t count = 0;
  };

  // Counts a value that begins inside an array; always true.
  bool Value() {
    if (!open_.empty() && !open_.back().isObject) ++open_.back().count;
    return true;
  }

  std::vector<Open> open_;
};

// The number at text[*at] on, moving *at past it: false when there is none.
bool ReadCount(const std::string& text, size_t* at, size_t* value) {
  const auto [end, ec] = std::from_chars(text.data() + *at, text.data() + text.size(), *value);
  if (ec != std::errc()) return false;
  *at = static_cast<size_t>(end - text.data());
  return true;
}

bool ReadLiteral(const std::string& text, size_t* at, std::string_view literal) {
  if (text.compare(*at, literal.size(), literal) != 0) return false;
  *at += literal.size();
  return true;
}

// The parser's text without its "[json.exception...] " tag, and with a long "last read" excerpt
// cut to its end: the line and column already say where the fault is.
std::string ParserText(std::string what) {
  if (const size_t close = what.find("] ");
      what.rfind("[json.exception.", 0) == 0 && close != std::string::npos) {
    what.erase(0, close + 2);
  }
  constexpr std::string_view kLastRead = "last read: '";
  constexpr size_t kExcerpt = 40;
  const size_t begin = what.find(kLastRead);
  if (begin == std::string::npos) return what;
  const size_t from = begin + kLastRead.size();
  size_t end = what.rfind("'; expected ");
  if (end == std::string::npos || end < from) end = what.size() - 1;
  if (end < from || what[end] != '\'' || end - from <= kExcerpt) return what;
  size_t cut = end - kExcerpt;
  // Cut between characters, not inside the bytes of one.
  while (cut < end && (static_cast<unsigned char>(what[cut]) & 0xC0) == 0x80) ++cut;
  what.replace(from, cut - from, "...");
  return what;
}

// "LINE:COLUMN" of byte offset of text: lines end in a line feed, a carriage return and line
// feed, or a carriage return alone; columns count bytes from 1.
std::string PlaceOf(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset; ++i) {
    const char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

// "LINE:COLUMN: what" for the syntax error the scan found.
std::string DescribeSyntaxError(std::string_view text, const SyntaxScan& scan) {
  const std::string& message = scan.errorText;
  // "... parse error at line L, column C: what": the place is given again with every kind of
  // line end.
  constexpr std::string_view kPlaced = "parse error at line ";
  if (size_t at = message.find(kPlaced); at != std::string::npos) {
    at += kPlaced.size();
    size_t line = 0, column = 0;
    if (ReadCount(message, &at, &line) && ReadLiteral(message, &at, ", column ") &&
        ReadCount(message, &at, &column) && ReadLiteral(message, &at, ": ")) {
      // The line and column are the parser's, which lose count where it reads a line feed
      // and puts it back; its count of bytes read does not. The fault is at the last byte read.
      size_t offset = scan.errorPosition > 0 ? scan.errorPosition - 1 : 0;
      std::string what = message.substr(at);
      // The parser takes a NUL byte outside a string for the end of the text; it is a byte
      // that no JSON text holds, at its place.
      if (offset < text.size() && text[offset] == '\0') {
        constexpr std::string_view kEnd = "unexpected end of input";
        if (const size_t e = what.find(kEnd); e != std::string::npos) {
          what.replace(e, kEnd.size(), "unexpected NUL byte");
        }
      }
      return PlaceOf(text, offset) + ": " + ParserText(what);
    }
  }
  // Errors found after a token was read (a number out of range) carry only the position of
  // the token's end: report the line and column where the token starts.
  const std::size_t start = scan.errorPosition >= scan.errorToken.size()
                                ? scan.errorPosition - scan.errorToken.size()
                                : 0;
  return PlaceOf(text, start) + ": " + ParserText(message);
}

}  // namespace

std::string ScanForFaults(std::string_view text, const std::string& displayName) {
  SyntaxScan scan;
  nlohmann::json::sax_parse(text.begin(), text.end(), &scan);
  if (scan.failed) return displayName + ":" + DescribeSyntaxError(text, scan);
  // The parser stops at a NUL byte as at the end of the text: one after a whole document (with
  // or without more behind it) is a syntax error at its place.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return displayName + ":" + PlaceOf(text, nul) +
           ": syntax error while parsing value - unexpected NUL byte; expected end of input";
  }
  if (!scan.duplicatePath.empty()) {
    return displayName + ": " + scan.duplicatePath + ": the field \"" + scan.duplicateKey +
           "\" is given twice in one object";
  }
  return {};
}
