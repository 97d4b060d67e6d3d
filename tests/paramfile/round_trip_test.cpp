// Files written by ParameterBlock through the host's text-mode streams read back as written.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/sim/debug_output.h"
#include "host/text_stream.h"
#include "paramfile/number_text.h"
#include "paramfile/parameter_block.h"
#include "stream_helpers.h"

namespace {

// Reading drops a quote right after the equals sign and one at the end of the value, so value and
// read differ there: "Brick wall" in quotes comes back bare, while a quote in the middle of a
// value stays.
struct Entry {
  std::string key;
  std::string value;  // as written
  std::string read;   // as GetValue gives it back
};

// The type picks the member that counts; the others stay zero or empty. The read test compares
// those too, so a token must carry nothing over from an earlier line's field in the same slot.
struct Field {
  int type;
  int32_t intValue;
  float floatValue;
  std::string text;
};

struct DataBlockContent {
  std::string name;
  std::vector<std::vector<Field>> lines;
};

// Gives both the line to write and the raw text expected on reading. It ends in a bare line feed
// because the text stream turns that into CR LF on disk and back again.
std::string LineOf(const std::vector<Field>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    if (fields[i].type == TOKEN_INTEGER) AppendInt(line, fields[i].intValue);
    if (fields[i].type == TOKEN_FLOAT) AppendFixed6(line, fields[i].floatValue);

    if (fields[i].type == TOKEN_TEXT) line += fields[i].text;
  }
  line += '\n';
  return line;
}

Field IntField(int32_t v) { return {TOKEN_INTEGER, v, 0.0f, {}}; }
// A float field holds the value its six decimals stand for.
Field FloatField(float v) {
  // Going through the text makes the later exact comparison hold: 1e-7f becomes 0.000000 and so
  // 0.0f. strtod follows the process locale, so build these fields while the decimal separator is
  // a point, as SetUp does before a test body runs.
  std::string text;
  AppendFixed6(text, v);
  return {TOKEN_FLOAT, 0, static_cast<float>(std::strtod(text.c_str(), nullptr)), {}};
}
Field TextField(std::string v) { return {TOKEN_TEXT, 0, 0.0f, std::move(v)}; }

// A file of the shapes the QLN export writes, with some lines far beyond any fixed buffer.
class RoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ClearDebugMessages();
    path = UniqueTempPath("round_trip.qln");
    // The Percent value survives only if no printf-style call takes it as its format, and Empty
    // must still be found as an entry, with an empty value.
    entryBlocks = {
        {"Materials", {{"NumberOfMaterials", "2", "2"}}},
        {"Material - 0",
         {{"Name", "\"Brick wall\"", "Brick wall"},
          {"TextureMap", "C:\\maps\\brick.bmp", "C:\\maps\\brick.bmp"},
          {"Percent", "%s%n%d", "%s%n%d"},
          {"Empty", "", ""},
          {"Long", std::string(5000, 'v') + "\"quoted part\"",
           std::string(5000, 'v') + "\"quoted part"}}},
        {std::string(1000, 'N'), {{std::string(700, 'k'), "1", "1"}}},
    };
    // One line of 400 fields cycling through integer, float and text: i = 0 gives -7, i = 1 gives
    // 0.142857, i = 2 gives node2. The letters keep the text fields from being typed as numbers.
    std::vector<Field> wide;
    for (int i = 0; i < 400; ++i) {
      if (i % 3 == 0) wide.push_back(IntField(i * 1000 - 7));
      if (i % 3 == 1) wide.push_back(FloatField(static_cast<float>(i) / 7.0f));
      if (i % 3 == 2) wide.push_back(TextField("node" + std::to_string(i)));
    }
    // 3e38f is written with 39 digits before the point. Vertices 0 is a header without lines, so
    // it counts in the index but has a line count of 0.
    dataBlocks = {
        {"Object Hierarchy",
         {{IntField(0), TextField("Box01"), IntField(-1), FloatField(1.0f), FloatField(-0.5f)},
          {IntField(1), TextField("Sphere01"), IntField(0), FloatField(3e38f), FloatField(1e-7f)}}},
        {"Wide", {wide, {TextField(std::string(10000, 't')), IntField(2)}}},
        // Longer than the text stream's buffer, so line ends fall across its refills.
        {"Beyond Buffer", {{TextField(std::string(150000, 'b'))}, {IntField(3)}}},
        {"Vertices 0", {}},
    };
  }
  void TearDown() override { std::filesystem::remove(path); }

  // Entry blocks go first and data blocks after them, which is the order the index is expected to
  // have. One ParameterBlock writes them all, so it is cleared before each entry block, and it is
  // released before the stream is closed.
  void WriteFile() {
    std::FILE* file = OpenTextStream(path.string().c_str(), "w");
    ASSERT_NE(file, nullptr);
    ParameterBlock block;
    block.OpenForOutput(file);
    for (const auto& [name, entries] : entryBlocks) {
      block.Clear();
      block.SetBlockName(name.c_str());
      for (const Entry& entry : entries) block.SetValue(entry.key.c_str(), entry.value.c_str());
      block.WriteBlock();
    }
    for (const DataBlockContent& data : dataBlocks) {
      block.StartDataBlock(data.name.c_str());
      for (const auto& fields : data.lines) block.WriteDataLine(LineOf(fields));
    }
    block.Release();
    std::fclose(file);
  }

  std::filesystem::path path;
  std::vector<std::pair<std::string, std::vector<Entry>>> entryBlocks;
  std::vector<DataBlockContent> dataBlocks;
};

TEST_F(RoundTripTest, EveryLineEndsInCarriageReturnAndLineFeedOnDisk) {
  WriteFile();
  const std::string bytes = BytesOfFile(path);
  size_t lines = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    ++lines;
    ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare line feed at byte " << i;
  }
  // One header line per block plus one per entry or data line: 10 for the entry blocks and 10 for
  // the data blocks, 20 in all. A blank line between blocks would break the count.
  size_t expected = 0;
  for (const auto& [name, entries] : entryBlocks) expected += 1 + entries.size();
  for (const DataBlockContent& data : dataBlocks) expected += 1 + data.lines.size();
  EXPECT_EQ(lines, expected);
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(bytes.rfind("[Materials]\r\nNumberOfMaterials=2\r\n[Material - 0]\r\n", 0), 0u);
}

TEST_F(RoundTripTest, EntriesAndTokensReadBackAsWritten) {
  WriteFile();
  std::FILE* file = OpenTextStream(path.string().c_str(), "r");
  ASSERT_NE(file, nullptr);
  // Declared before the block, so it is destroyed after it: the stream stays open for as long as
  // the block exists.
  StreamCloser closer{file};
  ParameterBlock block;
  block.OpenForInput(file, 0);
  ASSERT_EQ(block.blockCount, static_cast<int32_t>(entryBlocks.size() + dataBlocks.size()));

  for (const auto& [name, entries] : entryBlocks) {
    ASSERT_EQ(block.ReadBlock(name.c_str()), 1) << name.substr(0, 40);
    ASSERT_EQ(block.entryCount, static_cast<int32_t>(entries.size()));
    for (const Entry& entry : entries) {
      std::string value;
      EXPECT_EQ(block.GetValue(entry.key.c_str(), value), 1) << entry.key.substr(0, 40);
      EXPECT_EQ(value, entry.read) << entry.key.substr(0, 40);
    }
  }
  for (const DataBlockContent& data : dataBlocks) {
    ASSERT_EQ(block.FindDataBlock(data.name.c_str()), static_cast<int>(data.lines.size()));
    for (const auto& fields : data.lines) {
      std::string raw;
      // The return value is the number of tokens, while raw receives the whole line including its
      // line feed.
      ASSERT_EQ(block.ReadDataLine(&raw), static_cast<int>(fields.size()));
      EXPECT_EQ(raw, LineOf(fields));
      for (size_t i = 0; i < fields.size(); ++i) {
        const DataToken& token = block.tokens[i];
        ASSERT_EQ(token.type, fields[i].type) << data.name << " field " << i;
        EXPECT_EQ(token.intValue, fields[i].intValue);
        EXPECT_EQ(token.floatValue, fields[i].floatValue);
        EXPECT_EQ(token.textValue, fields[i].text);
      }
    }
  }
  // Covers writing as well as reading, since SetUp cleared the messages before WriteFile ran.
  EXPECT_TRUE(sim::DebugMessages().empty());
}

TEST_F(RoundTripTest, ReadingFromTheSecondBlockOnFindsTheSameOffsets) {
  WriteFile();
  std::FILE* file = OpenTextStream(path.string().c_str(), "r");
  ASSERT_NE(file, nullptr);
  StreamCloser closer{file};
  ParameterBlock whole;
  whole.OpenForInput(file, 0);
  ASSERT_GE(whole.blockCount, 2);
  // The record's offset is just after the first header; that header plus its entry line is
  // "[Materials]\r\nNumberOfMaterials=2\r\n" on disk.
  EXPECT_EQ(whole.blocks[0].offset, 13);
  // The second header starts at 13 + 21 = 34 and its record's offset is 50. Taking off the
  // header's 16 bytes, CR LF included, starts the second index exactly at the bracket. The offsets
  // must still count from the start of the file, not from 34.
  ParameterBlock tail;
  tail.OpenForInput(file,
                    whole.blocks[1].offset - static_cast<int64_t>(sizeof "[Material - 0]\r\n" - 1));
  ASSERT_EQ(tail.blockCount, whole.blockCount - 1);
  for (int i = 0; i < tail.blockCount; ++i) {
    EXPECT_EQ(tail.blocks[static_cast<size_t>(i)].offset,
              whole.blocks[static_cast<size_t>(i) + 1].offset);
    EXPECT_EQ(tail.blocks[static_cast<size_t>(i)].lineCount,
              whole.blocks[static_cast<size_t>(i) + 1].lineCount);
  }
}

// Sets the first comma-decimal locale installed for the test's duration; the C locale after.
class CommaLocale {
 public:
  CommaLocale() {
    for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                                  "nl_NL.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8"}) {
      // setlocale returns null for a locale that is not installed. The decimal point is checked as
      // well, because the name alone does not prove that a comma is used.
      if (std::setlocale(LC_ALL, candidate) != nullptr &&
          std::localeconv()->decimal_point[0] == ',') {
        name_ = candidate;
        return;
      }
    }
    // A candidate may have been set and then turned down for its decimal point, so the C locale is
    // put back here too.
    std::setlocale(LC_ALL, "C");
  }
  ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
  const char* name() const { return name_; }

 private:
  // Null means that no candidate fitted, and the test then skips itself.
  const char* name_ = nullptr;
};

TEST_F(RoundTripTest, NumbersAreWrittenAndReadInTheCLocaleWhateverTheProcessLocale) {
  CommaLocale locale;
  if (locale.name() == nullptr) GTEST_SKIP() << "no comma-decimal locale is installed";
  char check[32];
  std::snprintf(check, sizeof check, "%.1f", 0.5);
  ASSERT_STREQ(check, "0,5");  // the locale does change the C library's numbers

  ParameterBlock entries;
  entries.SetFloat("Scale", 0.75f);
  EXPECT_EQ(entries.entries[0], "Scale=0.750000\n");
  entries.SetValue("Read", "2.5");
  float read = 0.0f;
  EXPECT_EQ(entries.GetFloat("Read", &read), 1);
  EXPECT_EQ(read, 2.5f);
  DataToken token;
  ParseToken("-1.25", token);
  EXPECT_EQ(token.type, TOKEN_FLOAT);
  EXPECT_EQ(token.floatValue, -1.25f);
  std::string text;
  TokenToText(token, text);
  EXPECT_EQ(text, "-1.250000");
  // Hexadecimal form: 1.5 times 2 to the power 1 is 3.
  EXPECT_EQ(ParseDouble("0x1.8p1"), 3.0);
  sim::ClearDebugMessages();
  DebugPrint("%f %i\n", 0.5, 1000000);
  EXPECT_EQ(sim::DebugMessages(), std::vector<std::string>{"0.500000 1000000\n"});

  // Here the file is both written and read under the comma locale, though SetUp built the expected
  // fields before it was set.
  WriteFile();
  std::FILE* file = OpenTextStream(path.string().c_str(), "r");
  ASSERT_NE(file, nullptr);
  StreamCloser closer{file};
  ParameterBlock block;
  block.OpenForInput(file, 0);
  ASSERT_EQ(block.FindDataBlock("Object Hierarchy"), 2);
  std::string raw;
  ASSERT_EQ(block.ReadDataLine(&raw), 5);
  // With decimal commas the line would hold 1,000000 and -0,500000 and split into seven tokens
  // instead of five.
  EXPECT_EQ(raw, "0,Box01,-1,1.000000,-0.500000\n");
  float f = 0.0f;
  EXPECT_EQ(block.GetTokenFloat(4, &f), 1);
  EXPECT_EQ(f, -0.5f);
}

}  // namespace
