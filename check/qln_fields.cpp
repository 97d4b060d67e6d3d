#include "check/qln_fields.h"

#include <charconv>
#include <cmath>

#include "paramfile/ascii_text.h"
#include "paramfile/number_text.h"
#include "paramfile/parameter_block.h"

void SplitQlnFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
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
  if (!IsFixed6Text(text)) return false;
  // The value as the reader of the format takes it: the text's double, narrowed.
  const float narrowed = static_cast<float>(ParseDouble(text));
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
