#include "cli/dump.h"

#include <algorithm>
#include <cstring>

#include "base/byte_search.h"
#include "base/file_bytes.h"
#include "base/text_parts.h"
#include "check/qln_checker.h"
#include "cli/file_kind.h"
#include "loaders/scene_file.h"
#include "paramfile/data_fields.h"
#include "paramfile/number_text.h"
#include "paramfile/parameter_block.h"
#include "qlnfile/vue_file.h"

namespace {

// An entry line as the reader keeps it: blanks outside quotes and brackets stripped; a line
// that is empty or begins with ";" is no entry.
bool IsEntryLine(const std::string& stripped) {
  const size_t equals = stripped.find('=');
  // A comma before the first "=" marks a data line that happens to hold one.
  return equals != std::string::npos && equals > 0 && stripped.find(',') > equals;
}

// text in double quotes, a quote or backslash in it behind a backslash, appended to out.
void AppendQuoted(const std::string& text, std::string& out) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

void PrintEntries(ParameterBlock& reader, const std::string& name, std::FILE* out) {
  reader.ReadBlock(name.c_str());
  for (const std::string& entry : reader.entries) {
    std::string line = entry;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    const size_t equals = line.find('=');
    const std::string key = line.substr(0, equals);
    size_t valueAt = equals;
    while (valueAt < line.size() && line[valueAt] == '=') ++valueAt;
    std::string value = valueAt < line.size() ? line.substr(valueAt) : std::string();
    // Enclosing double quotes go, as GetValue takes them off.
    if (!value.empty() && value.front() == '"') value.erase(0, 1);
    if (!value.empty() && value.back() == '"') value.pop_back();
    std::fprintf(out, "  %s = %s\n", key.c_str(), value.c_str());
  }
}

// AppendQuoted into out, which has room for twice the text and two bytes: the end of what it
// wrote.
char* CopyQuoted(const std::string& text, char* out) {
  *out++ = '"';
  for (char c : text) {
    if (c == '"' || c == '\\') *out++ = '\\';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

// What one run of a block's data lines printed, and what its lines say about the block.
struct PrintedLines {
  std::string text;
  bool anyEntry = false;
  bool allEntries = true;
};

// Prints lines [first, first + count) of a block, whose line first begins at offset and which
// span about bytes, as data lines numbered from first + 1, noting which are entry lines unless
// dataBlock says that the block is printed as data anyway. reader is this run's own.
void PrintDataLines(ParameterBlock& reader, int64_t offset, int64_t first, int32_t count,
                    size_t bytes, bool dataBlock, PrintedLines& out) {
  reader.EnterDataLines(offset, count);
  // Printed lines are about a fifth longer than read ones: ", " for ",", the number in front.
  out.text.reserve(bytes + bytes / 4 + static_cast<size_t>(count) * 12);
  std::string stripped;
  std::string_view raw;
  DataToken token;
  char line[1 << 14];
  for (int32_t i = 0; i < count; ++i) {
    if (!reader.ReadRawDataLine(raw)) break;
    if (!dataBlock) StripLine(raw, stripped);
    if (!dataBlock && !stripped.empty() && stripped[0] != ';') {
      if (IsEntryLine(stripped)) {
        out.anyEntry = true;
      } else {
        out.allEntries = false;
      }
    }
    // The line is put together in line, a line feed and then the next number at a time, and
    // added to the text whole; a text token that would not fit goes through the text.
    char* p = line;
    auto flush = [&] {
      out.text.append(line, static_cast<size_t>(p - line));
      p = line;
    };
    *p++ = ' ';
    *p++ = ' ';
    p += FormatInt(static_cast<int32_t>(first + i + 1), p);
    *p++ = ':';
    *p++ = ' ';
    bool firstField = true;
    ForEachDataField(raw, [&](std::string_view field) {
      const bool comma = !firstField;
      firstField = false;
      // Most numbers print as they are written: they are copied, not read and written again.
      if (WritesBackUnchanged(field)) {
        if (static_cast<size_t>(line + sizeof line - p) < field.size() + 3) flush();
        if (comma) {
          *p++ = ',';
          *p++ = ' ';
        }
        std::memcpy(p, field.data(), field.size());
        p += field.size();
        return;
      }
      ParseToken(field, token);
      const size_t room = token.type == TOKEN_TEXT ? 2 * token.textValue.size() + 5
                                                   : static_cast<size_t>(kFixed6MaxLength) + 3;
      if (static_cast<size_t>(line + sizeof line - p) < room) flush();
      if (comma) {
        *p++ = ',';
        *p++ = ' ';
      }
      if (token.type != TOKEN_TEXT) {
        p += FormatNumberToken(token, p);
      } else if (room <= static_cast<size_t>(line + sizeof line - p)) {
        p = CopyQuoted(token.textValue, p);
      } else {
        flush();
        AppendQuoted(token.textValue, out.text);
      }
    });
    *p++ = '\n';
    flush();
  }
}

// The parts of a dump side by side at most, so that a large data block's printed text is held
// a few tens of megabytes at a time.
constexpr size_t kPartsAtOnce = 32;

// Prints block b of reader (open on text, cut into parts): its lines are read once as data
// lines, and printed as such unless every line that is not blank or a comment is an entry line
// (and there is one); then the block is read again as entries. A large block's lines are
// printed part by part on the host's work items, each by a reader of its own, into the buffers
// of printed, which are kept from block to block.
void PrintBlock(ParameterBlock& reader, std::string_view text, const TextParts& parts, size_t b,
                std::vector<PrintedLines>& printed, std::FILE* out) {
  const std::string name = reader.blocks[b].name;
  // Looked up as a C string, as the reader's callers name blocks: a name holding a NUL finds
  // the block named by what comes before it, if there is one.
  const int found = reader.FindBlock(name.c_str());
  if (found < 0) return;
  const BlockLocation& block = reader.blocks[static_cast<size_t>(found)];
  const std::vector<LineRange> ranges =
      SplitLines(parts, block.offset, block.line, block.lineCount);
  // A QLN reader knows its data blocks by name, whatever their lines hold (a node name may hold
  // an "="); other blocks are told by their lines, so theirs wait until all are read.
  const bool dataBlock = IsQlnDataBlockName(name);
  bool anyEntry = false, allEntries = true;
  std::vector<std::string> held;
  printed.resize(kPartsAtOnce);
  for (size_t from = 0; from < ranges.size(); from += kPartsAtOnce) {
    const size_t n = std::min(kPartsAtOnce, ranges.size() - from);
    RunParts(n, [&](size_t r) {
      const LineRange& range = ranges[from + r];
      const int64_t end = from + r + 1 < ranges.size() ? ranges[from + r + 1].offset
                                                       : static_cast<int64_t>(text.size());
      printed[r] = PrintedLines{std::move(printed[r].text)};
      printed[r].text.clear();
      ParameterBlock part;
      part.OpenForInput(text, static_cast<int64_t>(text.size()));
      PrintDataLines(part, range.offset, range.first, range.count,
                     static_cast<size_t>(std::min<int64_t>(end - range.offset, kTextPartBytes * 2)),
                     dataBlock, printed[r]);
    });
    for (size_t r = 0; r < n; ++r) {
      anyEntry = anyEntry || printed[r].anyEntry;
      allEntries = allEntries && printed[r].allEntries;
    }
    if (dataBlock || !allEntries) {
      for (const std::string& lines : held) std::fwrite(lines.data(), 1, lines.size(), out);
      held.clear();
      for (size_t r = 0; r < n; ++r) {
        std::fwrite(printed[r].text.data(), 1, printed[r].text.size(), out);
      }
    } else {
      for (size_t r = 0; r < n; ++r) held.push_back(std::move(printed[r].text));
    }
  }
  if (anyEntry && allEntries && !dataBlock) {
    PrintEntries(reader, name, out);
  } else {
    for (const std::string& lines : held) std::fwrite(lines.data(), 1, lines.size(), out);
  }
}

// Where the text that a reader sees ends before the file does, and why, or "": a Ctrl-Z ends
// text read in text mode (text is what comes before it, TextOfBytes); a NUL ends the text of its
// line for every reader that takes a line as a C string. Offsets count bytes from 0, lines from
// 1. The NUL is looked for part by part side by side.
std::string EarlyEnd(std::string_view bytes, std::string_view text, const TextParts& parts) {
  std::string note;
  if (text.size() < bytes.size()) {
    note = "(the text ends at offset " + std::to_string(text.size()) + ", line " +
           std::to_string(1 + CountLineFeeds(text.data(), text.data() + text.size())) +
           ": a Ctrl-Z (0x1A) ends text read in text mode; the " +
           std::to_string(bytes.size() - text.size() - 1) + " bytes after it are not read)\n";
  }
  std::vector<size_t> nuls(parts.offsets.size(), std::string_view::npos);
  RunParts(nuls.size(), [&](size_t p) {
    const size_t from = static_cast<size_t>(parts.offsets[p]);
    const size_t to = p + 1 < nuls.size() ? static_cast<size_t>(parts.offsets[p + 1]) : text.size();
    if (const void* nul = std::memchr(text.data() + from, '\0', to - from)) {
      nuls[p] = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
    }
  });
  const auto first = std::find_if(nuls.begin(), nuls.end(),
                                  [](size_t at) { return at != std::string_view::npos; });
  if (first != nuls.end()) {
    const size_t nul = *first;
    note = "(line " + std::to_string(1 + LineAtOffset(parts, text, static_cast<int64_t>(nul))) +
           " holds a NUL byte at offset " + std::to_string(nul) +
           ": the text of that line ends there for its readers)\n" + note;
  }
  return note;
}

}  // namespace

namespace {

// A VUE file frame by frame: "FRAME i (line L)", then per node its name and twelve numbers.
Outcome DumpVueFile(const std::string& path, std::FILE* out) {
  VueFile vue;
  std::vector<ReadError> errors;
  if (!ReadVueFile(path, vue, errors)) {
    std::string message;
    for (const ReadError& e : errors)
      message += (message.empty() ? "" : "\n") + FormatReadError(path, e);
    return {kExitUsage, message};
  }
  std::fprintf(out, "VUE file: %zu frames, %zu nodes\n", vue.frames.size(), vue.nodes.size());
  for (size_t f = 0; f < vue.frames.size(); ++f) {
    std::fprintf(out, "FRAME %zu (line %lld)\n", f, static_cast<long long>(vue.frames[f].line));
    for (size_t k = 0; k < vue.frames[f].placements.size(); ++k) {
      const VuePlacement& placement = vue.frames[f].placements[k];
      std::string line = "  " + std::to_string(placement.line) + ": \"" + vue.nodes[k] + "\"";
      for (float v : placement.values) {
        line += ' ';
        AppendFixed6(line, v);
      }
      std::fprintf(out, "%s\n", line.c_str());
    }
  }
  return {};
}

}  // namespace

Outcome DumpSectionedFile(const std::string& path, std::FILE* out) {
  if (std::string error; !CheckInputFile(path, &error)) return {kExitUsage, error};
  if (KindOfExportFile(path) == ExportFileKind::Vue) return DumpVueFile(path, out);
  FileBytes bytes;
  std::string error;
  if (!bytes.Read(path, error)) return {kExitUsage, path + ": " + error};
  // The text that a text-mode stream reads: ParameterBlock reads it as it reads such a stream.
  const std::string_view text = TextOfBytes(bytes.View());
  ParameterBlock reader;
  reader.OpenForInput(text, 0);
  const TextParts parts = CutTextParts(text);
  if (reader.blocks.empty()) std::fprintf(out, "(no blocks)\n");
  std::vector<PrintedLines> printed;
  for (size_t b = 0; b < reader.blocks.size(); ++b) {
    // As "%s" prints it: a name holding a NUL ends there.
    std::fputc('[', out);
    std::fputs(reader.blocks[b].name.c_str(), out);
    std::fputs("]\n", out);
    PrintBlock(reader, text, parts, b, printed, out);
  }
  reader.Release();
  std::fputs(EarlyEnd(bytes.View(), text, parts).c_str(), out);
  return {};
}
