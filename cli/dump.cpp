#include "cli/dump.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "check/qln_checker.h"
#include "cli/file_kind.h"
#include "host/text_stream.h"
#include "loaders/scene_file.h"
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

std::string QuotedText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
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

// Prints the block named name: its lines are read once as data lines, and printed as such
// unless every line that is not blank or a comment is an entry line (and there is one); then
// the block is read again as entries. One pass per data block keeps a file of many blocks to
// one seek per block.
void PrintBlock(ParameterBlock& reader, const std::string& name, std::FILE* out) {
  const int count = reader.FindDataBlock(name.c_str());
  bool anyEntry = false, allEntries = true;
  std::string printed, raw, stripped, line, text;
  for (int i = 0; i < count; ++i) {
    const int tokens = reader.ReadDataLine(&raw);
    if (tokens == 0) break;
    StripLine(raw, stripped);
    if (!stripped.empty() && stripped[0] != ';') {
      if (IsEntryLine(stripped)) {
        anyEntry = true;
      } else {
        allEntries = false;
      }
    }
    line.clear();
    for (int t = 0; t < tokens; ++t) {
      if (t) line += ", ";
      const DataToken& token = reader.tokens[static_cast<size_t>(t)];
      reader.GetTokenText(t, text);
      line += token.type == TOKEN_TEXT ? QuotedText(text) : text;
    }
    printed += "  " + std::to_string(i + 1) + ": " + line + "\n";
  }
  // A QLN reader knows its data blocks by name, whatever their lines hold (a node name may hold
  // an "="); other blocks are told by their lines.
  if (anyEntry && allEntries && !IsQlnDataBlockName(name)) {
    PrintEntries(reader, name, out);
  } else {
    std::fwrite(printed.data(), 1, printed.size(), out);
  }
}

// Where the text that a reader sees ends before the file does, and why, or "": a Ctrl-Z ends
// text read in text mode; a NUL ends the text of its line for every reader that takes a line as
// a C string. Offsets count bytes from 0, lines from 1.
std::string EarlyEnd(const std::string& path) {
  std::FILE* raw = std::fopen(path.c_str(), "rb");
  if (!raw) return {};
  std::string note;
  long long offset = 0, line = 1, nulLine = 0, nulOffset = -1;
  for (int c; (c = std::getc(raw)) != EOF; ++offset) {
    if (c == 0x1A) {
      long long rest = 0;
      while (std::getc(raw) != EOF) ++rest;
      note = "(the text ends at offset " + std::to_string(offset) + ", line " +
             std::to_string(line) + ": a Ctrl-Z (0x1A) ends text read in text mode; the " +
             std::to_string(rest) + " bytes after it are not read)\n";
      break;
    }
    if (c == '\0' && nulOffset < 0) {
      nulOffset = offset;
      nulLine = line;
    }
    if (c == '\n') ++line;
  }
  std::fclose(raw);
  if (nulOffset >= 0) {
    note = "(line " + std::to_string(nulLine) + " holds a NUL byte at offset " +
           std::to_string(nulOffset) + ": the text of that line ends there for its readers)\n" +
           note;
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
  std::FILE* file = OpenTextStream(path.c_str(), "r");
  if (!file) return {kExitUsage, path + ": cannot be opened: " + std::strerror(errno)};
  ParameterBlock reader;
  reader.OpenForInput(file, 0);
  if (reader.blocks.empty()) std::fprintf(out, "(no blocks)\n");
  for (size_t b = 0; b < reader.blocks.size(); ++b) {
    const std::string name = reader.blocks[b].name;
    std::fprintf(out, "[%s]\n", name.c_str());
    PrintBlock(reader, name, out);
  }
  reader.Release();
  std::fclose(file);
  std::fputs(EarlyEnd(path).c_str(), out);
  return {};
}
