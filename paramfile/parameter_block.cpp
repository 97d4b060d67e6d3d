// ParameterBlock: the data model, entry lines in memory, and writing.

#include "paramfile/parameter_block.h"

#include <cstring>
#include <utility>

#include "paramfile/ascii_text.h"
#include "paramfile/entry_line.h"
#include "paramfile/number_text.h"

// Keeps a block's entries in memory as whole text lines and writes blocks and raw data lines to a
// borrowed stream. Setting, finding and comparing entries go through SplitEntryLine, which cuts a
// copy of the line held in work, so the returned parts hold only until work changes. Keys match
// without regard to ASCII case, and the first match wins. Writing needs OpenForOutput first, and
// WriteDataLine also needs StartDataBlock; WriteBlock ends that data mode.
EntryParts SplitEntryLine(std::string_view line, std::string& work) {
  work.assign(line);
  Tokenizer tokenizer(work);
  EntryParts parts;
  // The first token always exists: even an empty text yields one.
  const char* key = tokenizer.NextToken("=\n");
  parts.key = std::string_view(key, tokenizer.tokenLength);
  // The cut after the key swallows a whole run of delimiters, so "a=\n" leaves no second token and
  // the value stays empty. Only a line feed ends the value: "a=b=c" gives "b=c".
  if (const char* value = tokenizer.NextToken("\n")) {
    parts.value = std::string_view(value, tokenizer.tokenLength);
  }
  return parts;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool LookupEntryValue(const std::vector<std::string>& entries, std::string_view key,
                      std::string& value) {
  std::string work;
  for (const std::string& line : entries) {
    const EntryParts parts = SplitEntryLine(line, work);
    if (!EqualIgnoringCase(parts.key, key)) continue;
    std::string_view text = parts.value;
    // Each end loses at most one quote, independently of the other, so a value with only an
    // opening quote loses it too.
    if (!text.empty() && text.front() == '"') text.remove_prefix(1);
    // A value of just two quotes is the empty text, so the closing quote goes even when it is
    // the only character left.
    if (!text.empty() && text.back() == '"') text.remove_suffix(1);
    value.assign(text);
    return true;
  }
  value.clear();
  return false;
}

ParameterBlock::~ParameterBlock() { Release(); }

ParameterBlock::ParameterBlock(ParameterBlock&& other) noexcept { *this = std::move(other); }

// Members are exchanged by name, so a new one stays behind in other unless it is added here. The
// stream is borrowed, so replacing file closes nothing.
ParameterBlock& ParameterBlock::operator=(ParameterBlock&& other) noexcept {
  if (this == &other) return *this;
  file = std::exchange(other.file, nullptr);
  openForInput = std::exchange(other.openForInput, 0);
  openForOutput = std::exchange(other.openForOutput, 0);
  blockCount = std::exchange(other.blockCount, 0);
  blockCapacity = std::exchange(other.blockCapacity, 0);
  blocks = std::exchange(other.blocks, {});
  headers = std::exchange(other.headers, {});
  blockNumbers_ = std::exchange(other.blockNumbers_, {});
  entryCount = std::exchange(other.entryCount, 0);
  entries = std::exchange(other.entries, {});
  name = std::exchange(other.name, {});
  inReadDataBlock = std::exchange(other.inReadDataBlock, 0);
  inWriteDataBlock = std::exchange(other.inWriteDataBlock, 0);
  dataLineCount = std::exchange(other.dataLineCount, 0);
  dataLinesRead = std::exchange(other.dataLinesRead, 0);
  tokenCount = std::exchange(other.tokenCount, 0);
  tokens = std::exchange(other.tokens, {});
  text_ = std::exchange(other.text_, {});
  textInput_ = std::exchange(other.textInput_, false);
  textPosition_ = std::exchange(other.textPosition_, 0);
  indexing_ = std::exchange(other.indexing_, {});
  return *this;
}

// Clearing keeps the vector's capacity for the next set of lines; Release swaps in an empty vector
// to give that memory back.
void ParameterBlock::FreeEntries() {
  entries.clear();
  entryCount = 0;
}

void ParameterBlock::ReleaseTokens() {
  tokens.clear();
  tokenCount = 0;
}

// These go together: HeaderLine::block and blockNumbers_ hold positions in blocks and would dangle
// without it.
void ParameterBlock::ReleaseBlockIndex() {
  std::vector<BlockLocation>().swap(blocks);
  std::vector<HeaderLine>().swap(headers);
  std::unordered_map<std::string, int32_t>().swap(blockNumbers_);
  blockCount = 0;
  blockCapacity = 0;
}

void ParameterBlock::OpenForOutput(std::FILE* stream) {
  file = stream;
  openForOutput = 1;
  openForInput = 0;
  inWriteDataBlock = 0;
}

void ParameterBlock::SetBlockName(const char* blockName) { name = blockName; }

int ParameterBlock::SetValue(const char* key, const char* value) {
  // The new line is complete before any entry changes, so value may point into the very entry that
  // is replaced.
  std::string line = key;
  line += '=';
  line += value;
  line += '\n';
  std::string work;
  for (std::string& entry : entries) {
    if (EqualIgnoringCase(SplitEntryLine(entry, work).key, key)) {
      // The entry keeps its place but takes the new spelling of the key: setting "a" to 3 over
      // "A=1", "B=2" leaves "a=3", "B=2".
      entry = std::move(line);
      return 1;
    }
  }
  entries.push_back(std::move(line));
  entryCount = static_cast<int32_t>(entries.size());
  return 1;
}

int ParameterBlock::SetInt(const char* key, int32_t value) {
  char text[kIntMaxLength + 1];
  FormatInt(value, text);
  return SetValue(key, text);
}

int ParameterBlock::SetFloat(const char* key, float value) {
  char text[kFixed6MaxLength + 1];
  // Six decimals are kept, so 0.5 is stored as 0.500000 and 0.0000001 as 0.000000.
  FormatFixed6(value, text);
  return SetValue(key, text);
}

int ParameterBlock::GetValue(const char* key, std::string& value) const {
  return LookupEntryValue(entries, key, value) ? 1 : 0;
}

// The entries and name stay after writing, so the next block repeats them unless Clear or new
// values come between.
void ParameterBlock::WriteBlock() {
  if (!openForOutput) {
    DebugPrint(
        "ParameterBlock Error : Attempting to write a parameterblock when file is not open for "
        "output\n");
    return;
  }
  inWriteDataBlock = 0;
  std::string text = "[";
  text += name;
  text += "]\n";
  for (const std::string& entry : entries) {
    text += entry;
    // Lines read by ReadBlock lost their line feed to StripLine; without one they would run
    // into the next entry.
    if (entry.empty() || entry.back() != '\n') text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), file);
}

void ParameterBlock::StartDataBlock(const char* blockName) {
  if (!openForOutput) {
    DebugPrint(
        "ParameterBlock Error : Attempting to StartDataBlock(char *) when file is not open for "
        "output\n");
    return;
  }
  inWriteDataBlock = 1;
  std::string text = "[";
  text += blockName;
  text += "]\n";
  std::fwrite(text.data(), 1, text.size(), file);
}

// This overload ends at the first NUL; the view overload writes its full length, NUL bytes
// included.
void ParameterBlock::WriteDataLine(const char* line) { WriteDataLine(std::string_view(line)); }

void ParameterBlock::WriteDataLine(std::string_view line) {
  if (!openForOutput) {
    DebugPrint(
        "ParameterBlock Error : Attempting to WriteDataLine(char *) when file is not open for "
        "output\n");
    return;
  }
  if (!inWriteDataBlock) {
    DebugPrint(
        "ParameterBlock Error : Trying to WriteDataLine(char *) without starting a DataBlock\n");
    return;
  }
  // No line feed is added: writing "1,2" and then "3\n" makes the single line "1,23".
  std::fwrite(line.data(), 1, line.size(), file);
}

void ParameterBlock::Clear() {
  name.clear();
  FreeEntries();
  ReleaseTokens();
}

void ParameterBlock::CopyEntries(const ParameterBlock& other) {
  // After Clear a block copying itself has nothing left to copy.
  Clear();
  entries = other.entries;
  entryCount = static_cast<int32_t>(entries.size());
}

void ParameterBlock::Release() {
  std::vector<std::string>().swap(entries);
  entryCount = 0;
  ReleaseBlockIndex();
  std::vector<DataToken>().swap(tokens);
  tokenCount = 0;
}

int SameEntries(const ParameterBlock& a, const ParameterBlock& b) {
  // The loop looks up only a's keys, so without this test extra entries in b would go unnoticed.
  if (a.entryCount != b.entryCount) return 0;
  std::string work;
  std::string valueA;
  std::string valueB;
  for (const std::string& line : a.entries) {
    const std::string key(SplitEntryLine(line, work).key);
    // Looking the key up again, rather than using this line's own value, strips the quotes and
    // gives a repeated key its first value on both sides.
    LookupEntryValue(a.entries, key, valueA);
    if (!LookupEntryValue(b.entries, key, valueB)) return 0;
    // Values compare as text: "ON" equals "on", but "1" and "1.0" differ.
    if (!EqualIgnoringCase(valueA, valueB)) return 0;
  }
  return 1;
}
