// ParameterBlock: the block index, entry blocks and DataBlocks of an input file.

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "base/byte_search.h"
#include "base/text_parts.h"
#include "host/work_items.h"
#include "paramfile/data_fields.h"
#include "paramfile/entry_line.h"
#include "paramfile/number_text.h"
#include "paramfile/parameter_block.h"
#include "paramfile/stream_lines.h"

namespace {

// The key of a name in the block index: equal for names equal without regard to ASCII case.
void LowerAsciiInto(std::string_view name, std::string& key) {
  key.assign(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// The next room of a full block index: 10 at first, then half as much again rounded down to
// tens (10, 20, 30, 40, 60, 90, ...), so the copies of a growing index add up to a linear cost.
int32_t NextBlockCapacity(int32_t capacity) {
  const int64_t step = std::max<int64_t>(10, capacity / 2 / 10 * 10);
  return static_cast<int32_t>(
      std::min<int64_t>(capacity + step, std::numeric_limits<int32_t>::max()));
}

// The name of a stripped header line: after the "[", up to "]", a carriage return, a line feed
// or the end.
std::string_view HeaderName(std::string_view stripped) {
  const std::string_view afterBracket = stripped.substr(1);
  return afterBracket.substr(0, afterBracket.find_first_of("]\r\n"));
}

// Lines strictly between header line headerLine and line lineNumber.
int32_t LinesBetween(int64_t headerLine, int64_t lineNumber) {
  return static_cast<int32_t>(
      std::min<int64_t>(lineNumber - headerLine - 1, std::numeric_limits<int32_t>::max()));
}

// The "[" at found begins a line of the text that starts at start (blanks before it allowed):
// where that line begins, or npos when the bracket stands within a line.
size_t HeaderLineStart(const char* data, size_t start, size_t found) {
  size_t first = found;
  while (first > start &&
         (data[first - 1] == ' ' || data[first - 1] == '\t' || data[first - 1] == '\r')) {
    --first;
  }
  return first > start && data[first - 1] != '\n' ? std::string_view::npos : first;
}

// A header line's name as written and its key in the block index, from the line without its
// line end; name and key are replaced.
void NameAndKeyOfHeader(std::string_view line, std::string& stripped, std::string& name,
                        std::string& key) {
  // The stripped line begins with the first character that is not a blank, so only header
  // lines need stripping. The line end makes no difference to it.
  StripLine(line, stripped);
  name.assign(HeaderName(stripped));
  LowerAsciiInto(name, key);
}

// A header line found in a text in memory.
struct FoundHeader {
  size_t after = 0;  // where the line after it begins (or the text's end)
  int64_t line = 0;  // line feeds before it, from where the scan began
  std::string name;  // as NameAndKeyOfHeader gives them
  std::string key;
};

// The header lines of a text in memory from start on, found by searching for "["s that begin
// lines rather than walking line by line (data blocks hold none), and made ready for the block
// index: a text of many megabytes is taken in the low layer's parts side by side as work items,
// its index would otherwise be one thread's pass over all of it. Throws std::bad_alloc when
// there is no room for what it finds.
class HeaderScan {
 public:
  HeaderScan(std::string_view text, size_t start) {
    const TextParts parts = CutTextParts(text.substr(start));
    const size_t count = parts.offsets.size();
    const char* const data = text.data();
    std::vector<std::vector<FoundHeader>> found(count);
    RunParts(count, [&](size_t p) {
      const size_t from = start + static_cast<size_t>(parts.offsets[p]);
      const size_t to =
          p + 1 < count ? start + static_cast<size_t>(parts.offsets[p + 1]) : text.size();
      size_t counted = from;  // line feeds before it are in line
      int64_t line = parts.lines[p];
      std::string stripped;
      for (size_t at = from; at < to;) {
        const void* bracket = std::memchr(data + at, '[', to - at);
        if (bracket == nullptr) break;
        const size_t position = static_cast<size_t>(static_cast<const char*>(bracket) - data);
        at = position + 1;
        const size_t first = HeaderLineStart(data, start, position);
        if (first == std::string_view::npos) continue;
        line += CountLineFeeds(data + counted, data + first);
        counted = first;
        // The header line as a text-mode stream reads it: without its line end.
        const void* feed = std::memchr(data + position, '\n', text.size() - position);
        const size_t after = feed != nullptr
                                 ? static_cast<size_t>(static_cast<const char*>(feed) - data) + 1
                                 : text.size();
        size_t length = after - first - (feed != nullptr ? 1 : 0);
        if (feed != nullptr && length > 0 && data[first + length - 1] == '\r') --length;
        FoundHeader& header = found[p].emplace_back();
        header.after = after;
        header.line = line;
        NameAndKeyOfHeader(std::string_view(data + first, length), stripped, header.name,
                           header.key);
      }
    });
    headers_ = std::move(found[0]);
    for (size_t p = 1; p < count; ++p) {
      headers_.insert(headers_.end(), std::make_move_iterator(found[p].begin()),
                      std::make_move_iterator(found[p].end()));
    }
    lineFeeds_ = parts.lineFeeds;
  }

  std::vector<FoundHeader>& Headers() { return headers_; }  // in text order
  int64_t LineFeeds() const { return lineFeeds_; }          // in the whole text from start

 private:
  std::vector<FoundHeader> headers_;
  int64_t lineFeeds_ = 0;
};

// Writes names, each followed by "?", into a caller's buffer while one more fits with a byte to
// spare behind the NUL; the first that does not fit ends the list.
class NameListWriter {
 public:
  NameListWriter(char* buffer, int size) : buffer_(buffer), size_(size) {}
  // false once the list has ended.
  bool Add(std::string_view item) {
    if (buffer_ == nullptr || size_ < 1 || full_) return false;
    const int64_t n = static_cast<int64_t>(item.size()) + 1;
    if (written_ + n + 1 >= size_) {
      full_ = true;
      return false;
    }
    std::memcpy(buffer_ + written_, item.data(), item.size());
    buffer_[written_ + n - 1] = '?';
    written_ += n;
    return true;
  }
  int Finish() {
    if (buffer_ == nullptr || size_ < 1) return 0;
    buffer_[written_] = '\0';
    return static_cast<int>(written_);
  }

 private:
  char* buffer_;
  int size_;
  int64_t written_ = 0;
  bool full_ = false;
};

bool IsTrueWord(std::string_view text) {
  return EqualIgnoringCase(text, "TRUE") || EqualIgnoringCase(text, "ON") ||
         EqualIgnoringCase(text, "YES");
}

bool IsFalseWord(std::string_view text) {
  return EqualIgnoringCase(text, "FALSE") || EqualIgnoringCase(text, "OFF") ||
         EqualIgnoringCase(text, "NO");
}

}  // namespace

void ParameterBlock::OpenForInput(std::FILE* stream, int64_t offset) {
  inWriteDataBlock = 0;
  openForInput = 1;
  openForOutput = 0;
  file = stream;
  text_ = {};
  textInput_ = false;
  ReleaseBlockIndex();
  inReadDataBlock = 0;
  if (!SeekInput(offset)) return;
  IndexHeaders();
}

void ParameterBlock::OpenForInput(std::string_view text, int64_t offset) {
  inWriteDataBlock = 0;
  openForInput = 1;
  openForOutput = 0;
  file = nullptr;
  text_ = text;
  textInput_ = true;
  textPosition_ = 0;
  ReleaseBlockIndex();
  inReadDataBlock = 0;
  if (!SeekInput(offset)) return;
  IndexHeaders();
}

void ParameterBlock::AddHeader(std::string&& headerName, std::string&& key, int64_t offsetAfter) {
  IndexState& state = indexing_;
  if (state.openHeaderLine >= 0) {
    blocks.back().lineCount = LinesBetween(state.openHeaderLine, state.lines);
    state.openHeaderLine = -1;
  }
  const auto [first, added] = blockNumbers_.emplace(std::move(key), blockCount);
  if (added) {
    if (blockCount == blockCapacity) {
      blockCapacity = NextBlockCapacity(blockCapacity);
      blocks.reserve(static_cast<size_t>(blockCapacity));
    }
    blocks.push_back(BlockLocation{offsetAfter, 0, headerName, state.lines + 1});
    blockCount = static_cast<int32_t>(blocks.size());
    state.openHeaderLine = state.lines;
  }
  headers.push_back(
      HeaderLine{offsetAfter, state.lines + 1, 0, first->second, std::move(headerName)});
}

void ParameterBlock::IndexTextHeaders(std::string_view text, size_t start, int64_t base) {
  IndexState& state = indexing_;
  HeaderScan scan(text, start);
  std::vector<FoundHeader>& found = scan.Headers();
  if (headers.empty()) {
    blockNumbers_.reserve(found.size());
    headers.reserve(found.size());
  }
  const int64_t before = state.lines;  // lines before start
  for (FoundHeader& header : found) {
    state.lines = before + header.line;
    AddHeader(std::move(header.name), std::move(header.key),
              base + static_cast<int64_t>(header.after));
  }
  // Every line ended by a line feed; a last line without one (a header's too) is counted at the
  // end of the whole text.
  state.lines = before + scan.LineFeeds();
  state.unendedLine = text.size() > start && text.back() != '\n';
}

void ParameterBlock::EndIndex() {
  IndexState& state = indexing_;
  if (state.unendedLine) ++state.lines;
  if (state.openHeaderLine >= 0) {
    blocks.back().lineCount = LinesBetween(state.openHeaderLine, state.lines);
  }
  for (size_t h = 0; h < headers.size(); ++h) {
    const int64_t next = h + 1 < headers.size() ? headers[h + 1].line : state.lines + 1;
    headers[h].lineCount = LinesBetween(headers[h].line - 1, next - 1);
  }
  indexing_ = {};
  inReadDataBlock = 0;
}

void ParameterBlock::IndexHeaders() {
  indexing_ = {};
  if (textInput_) {
    IndexTextHeaders(text_, textPosition_, 0);
    textPosition_ = text_.size();
  } else {
    std::string_view line;
    while (NextInputLine(line, nullptr)) {
      const size_t first = line.find_first_not_of(" \t\r\n");
      if (first != std::string_view::npos && line[first] == '[') {
        std::string headerName, key;
        NameAndKeyOfHeader(line, indexing_.stripped, headerName, key);
        AddHeader(std::move(headerName), std::move(key), TellInput());
      }
      ++indexing_.lines;
    }
  }
  EndIndex();
}

void ParameterBlock::OpenForInputPieces() {
  OpenForInput(std::string_view(), 0);
  indexing_ = {};
}

void ParameterBlock::IndexPiece(std::string_view piece, int64_t offset) {
  if (!piece.empty()) IndexTextHeaders(piece, 0, offset);
}

void ParameterBlock::EndPieces() { EndIndex(); }

bool ParameterBlock::NextTextLine(std::string_view& line) {
  if (textPosition_ >= text_.size()) {
    line = {};
    return false;
  }
  const char* begin = text_.data() + textPosition_;
  const size_t left = text_.size() - textPosition_;
  const char* feed = static_cast<const char*>(std::memchr(begin, '\n', left));
  size_t length = feed != nullptr ? static_cast<size_t>(feed - begin) : left;
  textPosition_ += feed != nullptr ? length + 1 : length;
  // A text-mode stream reads a carriage return and line feed as a line feed.
  if (feed != nullptr && length > 0 && begin[length - 1] == '\r') --length;
  line = std::string_view(begin, length);
  return true;
}

bool ParameterBlock::NextInputLine(std::string_view& line, bool* lineFeed) {
  if (textInput_) {
    if (!NextTextLine(line)) return false;
    if (lineFeed != nullptr) *lineFeed = text_[textPosition_ - 1] == '\n';
    return true;
  }
  if (!ReadWholeLine(file, lineStorage_, line)) return false;
  const bool ended = line.back() == '\n';
  if (ended) line.remove_suffix(1);
  if (lineFeed != nullptr) *lineFeed = ended;
  return true;
}

bool ParameterBlock::SeekInput(int64_t offset) {
  if (!textInput_) return SeekStream(file, offset);
  if (offset < 0 || static_cast<uint64_t>(offset) > text_.size()) return false;
  textPosition_ = static_cast<size_t>(offset);
  return true;
}

int64_t ParameterBlock::TellInput() const {
  return textInput_ ? static_cast<int64_t>(textPosition_) : TellStream(file);
}

int ParameterBlock::FindBlock(const char* blockName) const {
  // Readers look blocks up by the thousand: the key's storage is kept from call to call.
  thread_local std::string key;
  LowerAsciiInto(blockName, key);
  const auto found = blockNumbers_.find(key);
  return found == blockNumbers_.end() ? -1 : found->second;
}

int ParameterBlock::ReadBlock(const char* blockName) {
  if (!openForInput) {
    DebugPrint(
        "ParameterBlock Error : Attempting to read a parameterblock when file is not open for "
        "input\n");
    return 0;
  }
  const int index = FindBlock(blockName);
  if (index < 0) {
    DebugPrint("Unable to read block with header %s\n", blockName);
    return 0;
  }
  const BlockLocation& block = blocks[static_cast<size_t>(index)];
  return ReadEntryLines(block.offset, block.lineCount);
}

int ParameterBlock::ReadEntryLines(int64_t offset, int32_t lineCount) {
  if (!openForInput) return 0;
  FreeEntries();
  // The count comes from the file; reserve no more than a block of entries plausibly holds.
  entries.reserve(static_cast<size_t>(std::min(lineCount, 64)));
  if (SeekInput(offset)) {
    std::string_view read;
    std::string line;
    std::string stripped;
    bool lineFeed = false;
    // A stream that changed since it was indexed may end early; the block ends with it.
    for (int32_t i = 0; i < lineCount && NextInputLine(read, &lineFeed); ++i) {
      // Blanks inside quotes are kept, the line feed among them, as the line was read.
      line.assign(read);
      if (lineFeed) line.push_back('\n');
      StripLine(line, stripped);
      if (stripped.empty() || stripped[0] == ';') continue;
      entries.push_back(stripped);
    }
  }
  entryCount = static_cast<int32_t>(entries.size());
  inReadDataBlock = 0;
  return 1;
}

int ParameterBlock::GetInt(const char* key, int32_t* value) const {
  std::string text;
  if (!GetValue(key, text)) return 0;
  if (IsTrueWord(text)) {
    *value = 1;
  } else if (IsFalseWord(text)) {
    *value = 0;
  } else {
    *value = ParseInt32(text);
  }
  return 1;
}

int ParameterBlock::GetFloat(const char* key, float* value) const {
  std::string text;
  if (!GetValue(key, text)) return 0;
  *value = static_cast<float>(ParseDouble(text));
  return 1;
}

int ParameterBlock::GetValueDefault(const char* key, const char* defaultValue,
                                    std::string& value) const {
  if (GetValue(key, value)) return 1;
  value = defaultValue;
  return 0;
}

int ParameterBlock::GetIntDefault(const char* key, int32_t defaultValue, int32_t* value) const {
  if (GetInt(key, value)) return 1;
  *value = defaultValue;
  return 0;
}

int ParameterBlock::GetFloatDefault(const char* key, float defaultValue, float* value) const {
  if (GetFloat(key, value)) return 1;
  *value = defaultValue;
  return 0;
}

int ParameterBlock::FindDataBlock(const char* blockName) {
  const int index = FindBlock(blockName);
  if (index < 0) return 0;
  const BlockLocation& block = blocks[static_cast<size_t>(index)];
  return EnterDataLines(block.offset, block.lineCount);
}

int ParameterBlock::EnterDataLines(int64_t offset, int32_t lineCount) {
  // Without input the stream may be the output file (the index outlives OpenForOutput): moving
  // it would make the next writes overwrite what is already there. ReadDataLine refuses anyway.
  if (openForInput && !SeekInput(offset)) lineCount = 0;
  inReadDataBlock = 1;
  dataLinesRead = 0;
  dataLineCount = lineCount;
  return dataLineCount;
}

int ParameterBlock::ReadDataLine(std::string* rawLine) {
  if (!openForInput) {
    DebugPrint(
        "ParameterBlock Error : Attempting to ReadDataLine when file is not open for input\n");
    return 0;
  }
  if (!inReadDataBlock) {
    DebugPrint("ParameterBlock Error : Trying to ReadDataLine while not in DataBlock\n");
    return 0;
  }
  if (dataLinesRead >= dataLineCount) {
    DebugPrint("ParameterBlock Error : Attempting to read past the end of a DataBlock\n");
    return 0;
  }
  std::string_view line;
  bool lineFeed = false;
  if (!NextInputLine(line, &lineFeed)) {
    // The stream ended before the counted lines (it changed since it was indexed): the block
    // ends here rather than handing out what was never read.
    dataLinesRead = dataLineCount;
    return 0;
  }
  if (rawLine != nullptr) {
    rawLine->assign(line);
    if (lineFeed) rawLine->push_back('\n');
  }
  // The slots of the line before are refilled in place: their text storage is kept. A line
  // feed at the end would add no field.
  size_t count = 0;
  ForEachDataField(line, [&](std::string_view text) {
    if (count == tokens.size()) tokens.emplace_back();
    ParseToken(text, tokens[count++]);
  });
  tokens.resize(count);
  tokenCount = static_cast<int32_t>(count);
  ++dataLinesRead;
  return tokenCount;
}

bool ParameterBlock::ReadRawDataLine(std::string_view& line) {
  if (!openForInput || !inReadDataBlock || dataLinesRead >= dataLineCount) return false;
  if (!NextInputLine(line, nullptr)) {
    dataLinesRead = dataLineCount;
    return false;
  }
  ++dataLinesRead;
  return true;
}

int ParameterBlock::GetTokenInt(int index, int32_t* value) const {
  if (index < 0 || index >= tokenCount) return 0;
  *value = TokenToInt(tokens[static_cast<size_t>(index)]);
  return 1;
}

int ParameterBlock::GetTokenFloat(int index, float* value) const {
  if (index < 0 || index >= tokenCount) return 0;
  *value = TokenToFloat(tokens[static_cast<size_t>(index)]);
  return 1;
}

int ParameterBlock::GetTokenText(int index, std::string& value) const {
  if (index < 0 || index >= tokenCount) return 0;
  TokenToText(tokens[static_cast<size_t>(index)], value);
  return 1;
}

int ParameterBlock::ListKeys(char* buffer, int size) const {
  NameListWriter list(buffer, size);
  std::string stripped;
  std::string work;
  for (const std::string& line : entries) {
    StripLine(line, stripped);
    if (!list.Add(SplitEntryLine(stripped, work).key)) break;
  }
  return list.Finish();
}

int ParameterBlock::ListBlockNames(char* buffer, int size) const {
  NameListWriter list(buffer, size);
  for (const BlockLocation& block : blocks) {
    if (!list.Add(block.name)) break;
  }
  return list.Finish();
}
