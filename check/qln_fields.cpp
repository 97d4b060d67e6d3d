#include "check/qln_fields.h"

#include <charconv>
#include <cmath>

#include "paramfile/ascii_text.h"
#include "paramfile/number_text.h"
#include "paramfile/parameter_block.h"

void SplitQlnFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  // Fields are short: a plain scan beats a search call per comma.
  const char* const data = line.data();
  size_t start = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (data[i] != ',') continue;
    fields.emplace_back(data + start, i - start);
    start = i + 1;
  }
  fields.emplace_back(data + start, line.size() - start);
}

bool IsFixed6Text(std::string_view text) {
  size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (digits == 0 || i >= text.size() || text[i] != '.') return false;
  ++i;
  size_t decimals = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++decimals;
  return decimals == 6 && i == text.size();
}

bool ReadFixed6Float(std::string_view text, float* value) {
  // One pass checks the form and gathers the digits. With at most 15 digits they make an exact
  // double, and so does 10^6: their quotient, rounded once, is the text's double as strtod
  // reads it. Longer texts take that reading itself.
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* const digitsFrom = p;
  uint64_t digits = 0;
  while (p != end && *p >= '0' && *p <= '9')
    digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
  const size_t whole = static_cast<size_t>(p - digitsFrom);
  if (whole == 0 || end - p != 7 || *p != '.') return false;
  for (const char* d = p + 1; d != end; ++d) {
    if (*d < '0' || *d > '9') return false;
    digits = digits * 10 + static_cast<uint64_t>(*d - '0');
  }
  double wide = 0;
  if (whole + 6 <= 15) {
    wide = static_cast<double>(digits) / 1e6;
    if (negative) wide = -wide;
  } else {
    wide = ParseDouble(text);
  }
  // The value as the reader of the format takes it: the text's double, narrowed.
  const float narrowed = static_cast<float>(wide);
  if (!std::isfinite(narrowed)) return false;
  *value = narrowed;
  return true;
}

bool ReadIntText(std::string_view text, int64_t* value) {
  if (text.empty()) return false;
  const size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  int64_t parsed = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (result.ec != std::errc() || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  if (value != nullptr) *value = parsed;
  return true;
}

bool SplitHierarchyLine(std::string_view line, std::vector<std::string_view>& scratch,
                        HierarchyFields& out) {
  SplitQlnFields(line, scratch);
  out.fieldCount = scratch.size();
  if (scratch.size() < 2 + kHierarchyNumbers) return false;
  const size_t first = scratch.size() - kHierarchyNumbers;
  for (int i = 0; i < kHierarchyNumbers; ++i) out.numbers[i] = scratch[first + i];
  // The comma before the first number ends the names.
  out.names = line.substr(0, static_cast<size_t>(scratch[first].data() - line.data()) - 1);
  return true;
}

void SplitNameAndParent(std::string_view names, const std::unordered_set<std::string>& known,
                        std::string& name, std::string& parent) {
  size_t chosen = names.find(',');
  for (size_t comma = chosen; comma != std::string_view::npos; comma = names.find(',', comma + 1)) {
    const std::string after(names.substr(comma + 1));
    if (after == "NONE" || known.count(after) != 0) {
      chosen = comma;
      break;
    }
  }
  name.assign(names.substr(0, chosen));
  parent.assign(chosen == std::string_view::npos ? std::string_view() : names.substr(chosen + 1));
}

std::string EntryLineKey(std::string_view line) {
  std::string stripped;
  StripLine(line, stripped);
  return LowerAscii(std::string_view(stripped).substr(0, stripped.find('=')));
}

int64_t FindEntryLine(const std::vector<std::string_view>& lines, std::string_view key) {
  const std::string wanted = LowerAscii(key);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (EntryLineKey(lines[i]) == wanted) return static_cast<int64_t>(i);
  }
  return -1;
}
