/*
 * Cuts a text into parts that start just after line feeds and counts the line feeds of each part
 * through RunParts. A running sum over those counts then gives each part's first line number. The
 * two lookups rest on that table: they find an offset's part by binary search, so at most one part
 * is counted again.
 */
#include "base/text_parts.h"

#include <algorithm>
#include <cstring>

#include "base/byte_search.h"

// Without a Ctrl-Z, find gives npos, which min turns into the whole size.
std::string_view TextOfBytes(std::string_view bytes) {
  return bytes.substr(0, std::min(bytes.find('\x1a'), bytes.size()));
}

TextParts CutTextParts(std::string_view text, size_t partBytes) {
  TextParts parts;
  parts.offsets.push_back(0);
  for (size_t at = partBytes; at < text.size(); at = parts.offsets.back() + partBytes) {
    // The search starts one byte early, so a cut already at a line start stays there: "ab\ncd\n"
    // with partBytes 3 finds the feed at 2 and cuts at 3.
    const void* feed = std::memchr(text.data() + at - 1, '\n', text.size() - (at - 1));
    if (feed == nullptr) break;
    const int64_t next = static_cast<const char*>(feed) - text.data() + 1;
    // A feed that ends the text starts no part, as that part would be empty.
    if (next >= static_cast<int64_t>(text.size())) break;
    parts.offsets.push_back(next);
  }
  // Each item writes only its own slot, so the counts need no lock.
  std::vector<int64_t> feeds(parts.offsets.size());
  RunParts(parts.offsets.size(), [&](size_t p) {
    const int64_t end =
        p + 1 < parts.offsets.size() ? parts.offsets[p + 1] : static_cast<int64_t>(text.size());
    feeds[p] = CountLineFeeds(text.data() + parts.offsets[p], text.data() + end);
  });
  parts.lines.resize(parts.offsets.size());
  int64_t before = 0;
  for (size_t p = 0; p < feeds.size(); ++p) {
    parts.lines[p] = before;
    before += feeds[p];
  }
  parts.lineFeeds = before;
  return parts;
}

size_t WindowEnd(std::string_view text, size_t windowBytes, bool last) {
  if (text.size() <= windowBytes && last) return text.size();
  const size_t within = std::min(windowBytes, text.size());
  const size_t feed = text.substr(0, within).rfind('\n');
  if (feed != std::string_view::npos) return feed + 1;
  const size_t later = text.find('\n', within);
  if (later != std::string_view::npos) return later + 1;
  return last ? text.size() : 0;
}

int64_t LineAtOffset(const TextParts& parts, std::string_view text, int64_t offset) {
  // An offset equal to a part's start belongs to that part; the first start, 0, keeps the index
  // from going below 0.
  const size_t p =
      static_cast<size_t>(std::upper_bound(parts.offsets.begin(), parts.offsets.end(), offset) -
                          parts.offsets.begin() - 1);
  return parts.lines[p] + CountLineFeeds(text.data() + parts.offsets[p], text.data() + offset);
}

std::vector<LineRange> SplitLines(const TextParts& parts, int64_t offset, int64_t firstLine,
                                  int32_t lineCount) {
  std::vector<LineRange> ranges;
  size_t p =
      static_cast<size_t>(std::upper_bound(parts.offsets.begin(), parts.offsets.end(), offset) -
                          parts.offsets.begin() - 1);
  int64_t line = firstLine;
  int64_t at = offset;
  int32_t done = 0;
  while (done < lineCount) {
    // The lines up to the next part's first line; the last part takes the rest.
    int64_t take = lineCount - done;
    if (p + 1 < parts.offsets.size()) take = std::min(take, parts.lines[p + 1] - line);
    if (take > 0) {
      ranges.push_back(LineRange{at, done, static_cast<int32_t>(take)});
      done += static_cast<int32_t>(take);
      line += take;
    }
    if (++p >= parts.offsets.size()) break;  // the last part took the rest
    at = parts.offsets[p];
  }
  return ranges;
}
