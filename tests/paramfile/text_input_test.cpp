#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/text_parts.h"
#include "host/sim/debug_output.h"
#include "host/text_stream.h"
#include "paramfile/parameter_block.h"
#include "stream_helpers.h"

namespace {

// Everything a reader can learn from a ParameterBlock opened for input, as text: the index,
// every block's entries, and every block's lines both as data lines and as raw lines.
std::vector<std::string> Reading(ParameterBlock& block) {
  std::vector<std::string> seen;
  for (const BlockLocation& location : block.blocks) {
    seen.push_back("block " + location.name + " at " + std::to_string(location.offset) + " lines " +
                   std::to_string(location.lineCount));
  }
  for (const BlockLocation& location : std::vector<BlockLocation>(block.blocks)) {
    block.ReadBlock(location.name.c_str());
    for (const std::string& entry : block.entries) seen.push_back("entry " + entry);
    const int lines = block.FindDataBlock(location.name.c_str());
    for (int k = 0; k < lines; ++k) {
      std::string raw;
      const int count = block.ReadDataLine(&raw);
      std::string tokens;
      for (int i = 0; i < count; ++i) {
        std::string text;
        block.GetTokenText(i, text);
        tokens += "|" + text;
      }
      seen.push_back("line " + raw + " tokens " + tokens);
    }
    block.EnterDataLines(location.offset, location.lineCount);
    std::string_view raw;
    while (block.ReadRawDataLine(raw)) seen.push_back("raw " + std::string(raw));
  }
  return seen;
}

// A text in memory reads as the same bytes read through the host's text-mode stream: the same
// index with the same raw offsets, entries, data lines and tokens.
TEST(TextInput, ReadsAsTheTextModeStreamReadsTheSameBytes) {
  const std::vector<std::string> cases = {
      "[A]\r\nx=1\r\n[B]\r\n1,2.5,abc\r\n,\r\n\r\n",
      "lines before\r\n  [Spaced Name] \r\n\tkey = \"quoted\r\n[C]\r\n3",  // open quote keeps LF
      "[D]\r\nname[1],2\r\n a[b\r\n[E\r\nlone\rreturn,7\r\r\n",  // "[" within lines; no "]"
      "[F]\nbare feeds\n[G]\r\nlast line without end,1.000000",
      "",
      "no header at all\r\n",
      "[a]\r\n[A]\r\n1\r\n",  // a name again in other case: the first counts
      "[A]\r\n1\r\n[Unended header]",
  };
  const std::filesystem::path path = UniqueTempPath("text_input");
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    std::FILE* stream = OpenTextStream(path.string().c_str(), "r");
    ASSERT_NE(stream, nullptr);
    ParameterBlock fromStream;
    fromStream.OpenForInput(stream, 0);
    const std::vector<std::string> expected = Reading(fromStream);
    std::fclose(stream);

    sim::ClearDebugMessages();
    ParameterBlock fromText;
    fromText.OpenForInput(std::string_view(bytes), 0);
    EXPECT_EQ(Reading(fromText), expected);
    EXPECT_EQ(fromText.InputText(), bytes);
    EXPECT_TRUE(sim::DebugMessages().empty());
  }
  std::filesystem::remove(path);
}

// Every header line of an index, with its record, as text.
std::vector<std::string> HeaderIndex(const ParameterBlock& block) {
  std::vector<std::string> seen;
  for (const BlockLocation& b : block.blocks) {
    seen.push_back("block " + b.name + " at " + std::to_string(b.offset) + " line " +
                   std::to_string(b.line) + " lines " + std::to_string(b.lineCount));
  }
  for (const HeaderLine& h : block.headers) {
    seen.push_back("header " + h.name + " at " + std::to_string(h.offset) + " line " +
                   std::to_string(h.line) + " lines " + std::to_string(h.lineCount) + " of " +
                   std::to_string(h.block));
  }
  return seen;
}

// A text indexed in pieces (cut at line starts: one piece, every line a piece, pieces of random
// lengths) has the index of the text indexed whole, over the tricky cases above and generated
// texts of headers, blanks, "["s within lines, bare returns and empty lines.
TEST(TextInput, ATextIndexedInPiecesIndexesAsWhole) {
  std::vector<std::string> texts = {
      "[A]\r\nx=1\r\n[B]\r\n1,2.5,abc\r\n,\r\n\r\n",
      "lines before\r\n  [Spaced Name] \r\n\tkey = \"quoted\r\n[C]\r\n3",
      "[D]\r\nname[1],2\r\n a[b\r\n[E\r\nlone\rreturn,7\r\r\n",
      "[F]\nbare feeds\n[G]\r\nlast line without end,1.000000",
      "",
      "no header at all\r\n",
      "[a]\r\n[A]\r\n1\r\n",
      "[Last]\r\n[Unended header]",
  };
  std::mt19937 random(7);
  const char* const lines[] = {"[X]", " \t[Y] ", "[x]", "1,2", "a[b", "", "\r", "k=v", "[Z"};
  for (int t = 0; t < 40; ++t) {
    std::string text;
    for (int n = static_cast<int>(random() % 30); n > 0; --n) {
      text += lines[random() % std::size(lines)];
      text += random() % 4 == 0 ? "\n" : "\r\n";
    }
    if (random() % 2 == 0) text += lines[random() % std::size(lines)];  // a last line unended
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ParameterBlock whole;
    whole.OpenForInput(std::string_view(text), 0);
    const std::vector<std::string> expected = HeaderIndex(whole);
    for (const size_t most : {text.size() + 1, size_t{1}, size_t{0}}) {
      SCOPED_TRACE(most);
      ParameterBlock pieces;
      pieces.OpenForInputPieces();
      for (size_t at = 0; at < text.size();) {
        const std::string_view rest = std::string_view(text).substr(at);
        const size_t end = WindowEnd(rest, most > 0 ? most : 1 + random() % 40, /*last=*/true);
        pieces.IndexPiece(rest.substr(0, end), static_cast<int64_t>(at));
        at += end;
      }
      pieces.EndPieces();
      EXPECT_EQ(HeaderIndex(pieces), expected);
      EXPECT_EQ(pieces.FindBlock("x"), whole.FindBlock("x"));
    }
  }
}

TEST(TextInput, DataLinesAreTakenByPositionWithoutAnIndex) {
  const std::string text = "[V]\r\n1,2\r\n3,4\r\n5,6\r\n";
  ParameterBlock block;
  block.OpenForInput(std::string_view(text), static_cast<int64_t>(text.size()));
  EXPECT_TRUE(block.blocks.empty());
  // From the second data line, two lines; a third read is past the range.
  ASSERT_EQ(block.EnterDataLines(10, 2), 2);
  std::string_view line;
  ASSERT_TRUE(block.ReadRawDataLine(line));
  EXPECT_EQ(line, "3,4");
  ASSERT_EQ(block.ReadDataLine(nullptr), 2);
  int32_t value = 0;
  block.GetTokenInt(1, &value);
  EXPECT_EQ(value, 6);
  EXPECT_FALSE(block.ReadRawDataLine(line));
  // A position beyond the text places nothing.
  EXPECT_EQ(block.EnterDataLines(static_cast<int64_t>(text.size()) + 1, 2), 0);
}

// The index of a text of many megabytes is found in parts side by side: headers standing at,
// or with their blanks across, the edges of the low layer's parts (a line start at or after each
// kTextPartBytes), "["s within lines at and just after an edge and a carriage return before a
// header give the index that the text-mode stream gives, from the text's start and from an
// offset within it.
TEST(TextInput, ALargeTextIndexesAsTheStreamDoes) {
  constexpr size_t kEdge = kTextPartBytes;
  for (const size_t base : {size_t{0}, size_t{1000003}}) {
    SCOPED_TRACE(base);
    std::string bytes;
    // Filler lines up to exactly n bytes, the last one ending in CR LF.
    auto fillTo = [&bytes](size_t n) {
      while (bytes.size() + 12 < n - 2) bytes += "1.000000,2\r\n";
      bytes += std::string(n - 2 - bytes.size(), '7') + "\r\n";
    };
    bytes += "[Before]\r\n";
    fillTo(base + 100);
    bytes += "[First]\r\n";
    fillTo(base + kEdge);
    bytes += "[At The Edge]\r\n";
    fillTo(base + 2 * kEdge - 3);
    bytes += " \t [Blanks Across]\r\n";
    fillTo(base + 3 * kEdge - 4);
    bytes += "ab c[within a line\r\n";
    fillTo(base + 4 * kEdge - 1);
    bytes += "\r[After A Return]\r\n";
    fillTo(base + 5 * kEdge - 1);
    bytes += "x [within a line, a blank before it at the edge\r\n";
    fillTo(base + 5 * kEdge + 100);
    bytes += "[at the edge]\r\n[Last]\r\n1,2\r\nno line end";

    const std::filesystem::path path = UniqueTempPath("text_input_large");
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    std::FILE* stream = OpenTextStream(path.string().c_str(), "r");
    ASSERT_NE(stream, nullptr);
    ParameterBlock fromStream;
    fromStream.OpenForInput(stream, static_cast<int64_t>(base));
    std::fclose(stream);
    std::filesystem::remove(path);
    ParameterBlock fromText;
    fromText.OpenForInput(std::string_view(bytes), static_cast<int64_t>(base));

    auto index = [](const ParameterBlock& block) {
      std::vector<std::string> seen;
      for (const BlockLocation& location : block.blocks) {
        seen.push_back(location.name + " at " + std::to_string(location.offset) + " lines " +
                       std::to_string(location.lineCount));
      }
      return seen;
    };
    const std::vector<std::string> expected = index(fromStream);
    ASSERT_EQ(expected.size(), base == 0 ? 6u : 5u);  // "at the edge" is "At The Edge" again
    EXPECT_EQ(index(fromText), expected);
  }
}

}  // namespace
