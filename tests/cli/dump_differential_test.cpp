// `orvelle dump` against its plain reference over generated sectioned files: the reference reads
// the file line by line through a text-mode stream and prints each block in order, as dump did
// before it read files whole and printed large blocks part by part.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "check/qln_checker.h"
#include "cli/dump.h"
#include "host/text_stream.h"
#include "paramfile/parameter_block.h"
#include "tests/cli/command_runner.h"

namespace {

// The "=" must come after at least one character and before the first comma. With no comma, find
// returns npos, the largest size_t, so the comparison still holds. "x=1,5" is an entry (1 before
// 3); "0,x=1" and "=x" are not.
bool IsEntryLine(const std::string& stripped) {
  const size_t equals = stripped.find('=');
  return equals != std::string::npos && equals > 0 && stripped.find(',') > equals;
}

std::string QuotedText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // A backslash goes before each quote and backslash, so a\b prints as "a\\b" and a quote inside
    // the text cannot pass for the closing one.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void ReferenceEntries(ParameterBlock& reader, const std::string& name, std::FILE* out) {
  reader.ReadBlock(name.c_str());
  for (const std::string& entry : reader.entries) {
    std::string line = entry;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    const size_t equals = line.find('=');
    const std::string key = line.substr(0, equals);
    // A run of "=" counts as one separator: "a==b" gives key "a" and value "b". Without any "=",
    // equals is npos, so the key is the whole line and the value stays empty.
    size_t valueAt = equals;
    while (valueAt < line.size() && line[valueAt] == '=') ++valueAt;
    std::string value = valueAt < line.size() ? line.substr(valueAt) : std::string();
    // One quote is taken off each end independently, so an unpaired quote goes too. The second
    // emptiness check matters for a value that is a single quote, which the first step has already
    // emptied.
    if (!value.empty() && value.front() == '"') value.erase(0, 1);
    if (!value.empty() && value.back() == '"') value.pop_back();
    std::fprintf(out, "  %s = %s\n", key.c_str(), value.c_str());
  }
}

void ReferenceBlock(ParameterBlock& reader, const std::string& name, std::FILE* out) {
  const int count = reader.FindDataBlock(name.c_str());
  bool anyEntry = false, allEntries = true;
  // The data form is collected here rather than printed at once, because a single line further
  // down can still decide which form the block takes.
  std::string printed, raw, stripped, line, text;
  for (int i = 0; i < count; ++i) {
    const int tokens = reader.ReadDataLine(&raw);
    if (tokens == 0) break;
    StripLine(raw, stripped);
    // Blank lines and ";" comments have no say in the block's form; a block of nothing else leaves
    // anyEntry false and prints as data.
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
      reader.GetTokenText(t, text);
      line += reader.tokens[static_cast<size_t>(t)].type == TOKEN_TEXT ? QuotedText(text) : text;
    }
    printed += "  " + std::to_string(i + 1) + ": " + line + "\n";
  }
  // One line that is no entry makes the whole block data. The name check is needed because data
  // can look like entries: a hierarchy line "k=v,NONE,..." passes IsEntryLine. ReferenceEntries
  // reads the block again by name, so it runs only after the loop is done with the reader.
  if (anyEntry && allEntries && !IsQlnDataBlockName(name)) {
    ReferenceEntries(reader, name, out);
  } else {
    std::fwrite(printed.data(), 1, printed.size(), out);
  }
}

std::string ReferenceEarlyEnd(const std::string& path) {
  // Binary mode, so that the Ctrl-Z and the bytes after it can be seen and counted.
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
    // Only the first NUL is noted, and one behind a Ctrl-Z is never reached, since the scan stops
    // there.
    if (c == '\0' && nulOffset < 0) {
      nulOffset = offset;
      nulLine = line;
    }
    if (c == '\n') ++line;
  }
  std::fclose(raw);
  // The NUL's note goes in front of the Ctrl-Z's, which is the order of the two in the file.
  if (nulOffset >= 0) {
    note = "(line " + std::to_string(nulLine) + " holds a NUL byte at offset " +
           std::to_string(nulOffset) + ": the text of that line ends there for its readers)\n" +
           note;
  }
  return note;
}

void ReferenceDump(const std::string& path, std::FILE* out) {
  std::FILE* file = OpenTextStream(path.c_str(), "r");
  // A failed ASSERT returns from this function only; the test goes on and compares whatever was
  // printed so far.
  ASSERT_NE(file, nullptr);
  ParameterBlock reader;
  reader.OpenForInput(file, 0);
  if (reader.blocks.empty()) std::fprintf(out, "(no blocks)\n");
  for (size_t b = 0; b < reader.blocks.size(); ++b) {
    const std::string name = reader.blocks[b].name;
    std::fprintf(out, "[%s]\n", name.c_str());
    ReferenceBlock(reader, name, out);
  }
  std::fclose(file);
  std::fputs(ReferenceEarlyEnd(path).c_str(), out);
}

// What a printer wrote to a temporary stream.
template <class Print>
std::string Printed(Print print) {
  std::FILE* out = std::tmpfile();
  print(out);
  std::string text;
  // C requires a repositioning call between writing and reading one stream. The bytes are then
  // appended by count, so a NUL in the output survives.
  std::rewind(out);
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  std::fclose(out);
  return text;
}

// Sectioned text of every kind of line dump tells apart, with mixed line ends; bigLines makes
// its blocks long enough to be printed in many parts.
std::string GeneratedFile(std::mt19937& random, int bigLines) {
  // Gives 0 to n - 1. The literal arguments below, pick(8), pick(22) and pick(5), are the lengths
  // of kNames, kFields and kEnds and must change with them.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char* const kNames[] = {"Materials",
                                       "Material - 0",
                                       "Object Hierarchy",
                                       "LOD 0 - Surface 0 - Vertices",
                                       "lod 0 - surface 0 - vertices",
                                       "Odd = Name",
                                       "Data",
                                       "  Spaced  Name "};
  // "x=1" as the first field makes a data line look like an entry, the quoted text holds a comma
  // of its own, and 2147483648 is one past the largest 32-bit int.
  static const char* const kFields[] = {
      "0",    "-12",         "2147483648", "0x1f",  "017",  "1.500000", "-0.000000", "1e30",
      "2.5e", ".5",          "abc",        "\"q\"", "a\\b", "",         " 3 ",       "nan",
      "-inf", "99999999999", "1.0.0",      "+7",    "x=1",  "\"a, b\""};
  // "\r\n" stands twice to be drawn twice as often as each other end.
  static const char* const kEnds[] = {"\r\n", "\r\n", "\n", "\r\r\n", "\r"};
  std::string text;
  if (pick(4) == 0) text += "stray line before any block\r\n";
  const int blocks = 1 + pick(6);
  for (int b = 0; b < blocks; ++b) {
    text += std::string(pick(3) == 0 ? " \t" : "") + "[" + kNames[pick(8)] + "]";
    text += kEnds[pick(5)];
    const int kind = pick(3);  // entries, data, or both
    // Only the first block is made big; the others have 0 to 7 lines, so empty blocks occur too.
    const int lines = bigLines > 0 && b == 0 ? bigLines : pick(8);
    for (int k = 0; k < lines; ++k) {
      const bool entry = kind == 0 || (kind == 2 && pick(2) == 0);
      if (entry) {
        text += pick(5) == 0 ? "; comment"
                             : "Key" + std::to_string(pick(4)) + " = " + kFields[pick(22)];
      } else {
        const int fields = 1 + pick(15);
        for (int f = 0; f < fields; ++f) text += std::string(f ? "," : "") + kFields[pick(22)];
        // Now and then a text longer than a printed line is put together in.
        if (pick(40) == 0) text += "," + std::string(5000 + pick(30000), 'w') + "\"\\" + "w";
      }
      text += bigLines > 0 ? "\r\n" : kEnds[pick(5)];
    }
  }
  // The position may be anywhere from the start to just past the last byte, so the NUL can also
  // land inside a header or between "\r" and "\n".
  if (pick(6) == 0)
    text.insert(static_cast<size_t>(pick(static_cast<int>(text.size()) + 1)), 1, '\0');
  if (pick(6) == 0) {
    // The Ctrl-Z brings a block of its own, which would show up in the output if reading went on
    // past it.
    text.insert(static_cast<size_t>(pick(static_cast<int>(text.size()) + 1)),
                "\x1a[After]\r\n1\r\n");
  }
  return text;
}

TEST_F(CommandTest, DumpPrintsAsTheLineByLineReferenceOnGeneratedFiles) {
  // The fixed seed repeats the same draws on each run, so the round number in a failure message is
  // enough to find the file again.
  std::mt19937 random(20270102);
  const std::string path = Path("generated.qln");
  for (int round = 0; round < 400; ++round) {
    // A few rounds hold a first block of several megabytes: its lines are printed in parts.
    const std::string bytes = GeneratedFile(random, round % 100 == 7 ? 60000 + round : 0);
    WriteFileBytes(path, bytes);
    const std::string expected = Printed([&](std::FILE* out) { ReferenceDump(path, out); });
    const std::string printed =
        Printed([&](std::FILE* out) { EXPECT_TRUE(DumpSectionedFile(path, out).message.empty()); });
    // Stops at the first difference, as the next round would overwrite the file that caused it.
    ASSERT_EQ(printed, expected) << "round " << round << ", file of " << bytes.size() << " bytes";
  }
}

}  // namespace
