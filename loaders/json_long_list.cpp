#include "loaders/json_long_list.h"

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "base/byte_search.h"

namespace {

// Lists shorter than this are walked as they stand: cutting them saves little. A build may set
// it lower, so that tests and fuzz runs on small texts take the cut way too.
#if defined(ORVELLE_JSON_LONG_LIST)
constexpr size_t kLongList = ORVELLE_JSON_LONG_LIST;
#else
constexpr size_t kLongList = size_t{64} << 10;
#endif

// The fields whose long lists are cut: the lists of a mesh.
constexpr std::string_view kListKeys[] = {"vertices", "faces",   "smoothing", "materialIds",
                                          "tverts",   "tvFaces", "cverts",    "cvFaces"};

// A list is cut only this far from the text's top: the walk's limit on nesting then sees the
// same depth either way.
constexpr int64_t kCutDepth = 1024;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first cut at or after offset of the walked text.
std::vector<CutList>::const_iterator CutFrom(const std::vector<CutList>& cuts, size_t offset) {
  return std::lower_bound(cuts.begin(), cuts.end(), offset,
                          [](const CutList& c, size_t a) { return c.at < a; });
}

// The offset of the ']' that closes the array opening at text[open], when it holds no string
// and no object (nor a brace, which is no JSON there) and nests at most two deep; npos
// otherwise.
size_t FindListEnd(const char* text, size_t open, size_t size) {
  static constexpr char kBrackets[] = {'[', ']', '"', '{', '}'};
  int depth = 0;
  for (size_t i = open;;) {
    i = FindAnyOf(text, i, size, kBrackets);
    if (i == size) return std::string_view::npos;
    const char c = text[i];
    if (c == '"' || c == '{' || c == '}') return std::string_view::npos;
    if (c == '[') {
      if (++depth > 2) return std::string_view::npos;
    } else if (--depth == 0) {
      return i;
    }
    ++i;
  }
}

// The end of the string whose opening quote is at text[open] (its closing quote), read as JSON
// reads it, a backslash escaping the byte behind it; size when it does not end.
size_t FindStringEnd(const char* text, size_t open, size_t size) {
  static constexpr char kStringEnd[] = {'"', '\\'};
  for (size_t end = open + 1;;) {
    end = FindAnyOf(text, end, size, kStringEnd);
    if (end == size || text[end] == '"') return end;
    end += 2;  // a backslash and the byte it escapes
  }
}

bool IsListKey(std::string_view key) {
  return key.size() <= 11 &&
         std::find(std::begin(kListKeys), std::end(kListKeys), key) != std::end(kListKeys);
}

// The long list that stands as the value of the key ending before text[from] (a list field of a
// mesh), or npos for its '[' when there is none there; *close is then left alone.
size_t FindListAfterKey(const char* p, size_t from, size_t size, size_t* close) {
  auto skipSpace = [&](size_t i) {
    while (i < size && IsSpace(p[i])) ++i;
    return i;
  };
  size_t open = skipSpace(from);
  if (open == size || p[open] != ':') return std::string_view::npos;
  open = skipSpace(open + 1);
  if (open == size || p[open] != '[') return std::string_view::npos;
  const size_t end = FindListEnd(p, open, size);
  if (end == std::string_view::npos || end - open + 1 < kLongList) return std::string_view::npos;
  *close = end;
  return open;
}

// The long lists of text: arrays that stand as the value of a list field of a mesh (its key
// written without escapes), hold only numbers, and are at least kLongList long. Strings are
// read as JSON reads them, so that nothing inside a string is taken for a list.
std::vector<CutList> FindLongLists(std::string_view text) {
  static constexpr char kStructure[] = {'"', '[', ']', '{', '}'};
  const char* const p = text.data();
  const size_t size = text.size();
  std::vector<CutList> lists;
  int64_t depth = 0;
  for (size_t i = 0;;) {
    i = FindAnyOf(p, i, size, kStructure);
    if (i == size) return lists;
    const char c = p[i];
    if (c != '"') {
      depth += c == '[' || c == '{' ? 1 : -1;
      ++i;
      continue;
    }
    // A string, and whether it is a key that a list may follow.
    const size_t end = FindStringEnd(p, i, size);
    if (end == size) return lists;
    const std::string_view key(p + i + 1, end - i - 1);
    i = end + 1;
    if (depth >= kCutDepth || !IsListKey(key)) continue;
    size_t close = 0;
    const size_t open = FindListAfterKey(p, i, size, &close);
    if (open == std::string_view::npos) continue;
    lists.push_back(CutList{open, std::string_view(p + open, close - open + 1)});
    i = close + 1;
  }
}

}  // namespace

const CutList* WalkedText::FindCut(std::string_view list) const {
  if (cuts.empty() || list.data() < text.data() || list.data() >= text.data() + text.size()) {
    return nullptr;
  }
  const size_t at = static_cast<size_t>(list.data() - text.data());
  auto it = CutFrom(cuts, at);
  return it != cuts.end() && it->at == at ? &*it : nullptr;
}

std::string_view WalkedText::Original(std::string_view value) const {
  if (cuts.empty() || value.data() < text.data() || value.data() > text.data() + text.size()) {
    return value;
  }
  // The original byte that an offset of the walked text stands for (its end for the end).
  auto originalAt = [this](size_t offset) {
    auto it = CutFrom(cuts, offset);
    if (it == cuts.begin()) return original + offset;  // the walked text begins as the original
    const CutList& c = *(it - 1);
    // Past the '[' of the cut before: its ']' is the last byte of its list.
    if (offset == c.at + 1) return c.text.data() + c.text.size() - 1;
    return c.text.data() + c.text.size() + (offset - c.at - 2);
  };
  const size_t begin = static_cast<size_t>(value.data() - text.data());
  const char* first = originalAt(begin);
  return std::string_view(first, static_cast<size_t>(originalAt(begin + value.size()) - first));
}

void CutLongLists(std::string_view text, size_t capacity, WalkedText* walked) {
  walked->original = text.data();
  walked->originalEnd = text.data() + capacity;
  walked->cuts = FindLongLists(text);
  if (walked->cuts.empty()) {
    walked->text = text;
    walked->capacity = capacity;
    return;
  }
  size_t removed = 0;
  for (const CutList& c : walked->cuts) removed += c.text.size() - 2;
  const size_t size = text.size() - removed;
  walked->buffer.reset(new char[size + simdjson::SIMDJSON_PADDING]);
  char* out = walked->buffer.get();
  const char* from = text.data();
  for (CutList& c : walked->cuts) {
    const size_t before = static_cast<size_t>(c.text.data() - from);
    std::memcpy(out, from, before);
    out += before;
    c.at = static_cast<size_t>(out - walked->buffer.get());
    *out++ = '[';
    *out++ = ']';
    from = c.text.data() + c.text.size();
  }
  const size_t rest = static_cast<size_t>(text.data() + text.size() - from);
  std::memcpy(out, from, rest);
  out += rest;
  std::memset(out, ' ', simdjson::SIMDJSON_PADDING);
  walked->text = std::string_view(walked->buffer.get(), size);
  walked->capacity = size + simdjson::SIMDJSON_PADDING;
}
