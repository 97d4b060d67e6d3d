/*
 * Exercises the reading side of ParameterBlock on small texts whose offsets and line counts can be
 * worked out by hand. Opening builds an index of block headers; ReadBlock then loads a block's
 * key=value entries, while FindDataBlock followed by repeated ReadDataLine calls steps through
 * comma-separated lines. The fixture supplies one stream and one block, and the tests check public
 * fields as well as answers. Error messages collect in a shared debug log, which has to be cleared
 * before a test compares it. Streams cut short, positions past 4 GiB and generated lines come
 * last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/sim/debug_output.h"
#include "paramfile/parameter_block.h"
#include "stream_helpers.h"

namespace {

// A ParameterBlock reading a scratch stream that holds the given bytes; the debugger output
// starts empty.
class ReadingTest : public ::testing::Test {
 protected:
  // The message log outlives a single test, so it starts empty here; otherwise a test that
  // compares the whole log would see messages of earlier ones.
  void SetUp() override { sim::ClearDebugMessages(); }
  // The fixture closes the stream itself. A test that never calls Open leaves the pointer null.
  void TearDown() override {
    if (file != nullptr) std::fclose(file);
  }
  void Open(std::string_view bytes, int64_t offset = 0) {
    file = StreamWithBytes(bytes);
    ASSERT_NE(file, nullptr);
    block.OpenForInput(file, offset);
  }
  std::vector<std::string> BlockNames() const {
    std::vector<std::string> names;
    for (const BlockLocation& location : block.blocks) names.push_back(location.name);
    return names;
  }
  // The tokens of the next data line as their text conversions, or {"failed"}.
  std::vector<std::string> NextLineTokens() {
    // Zero can stand for failure because even a blank line yields one token.
    const int count = block.ReadDataLine(nullptr);
    if (count == 0) return {"failed"};
    std::vector<std::string> texts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) block.GetTokenText(i, texts[static_cast<size_t>(i)]);
    return texts;
  }

  std::FILE* file = nullptr;
  ParameterBlock block;
};

TEST_F(ReadingTest, IndexCountsLinesBetweenHeadersAndSkipsLinesBeforeTheFirst) {
  Open("junk\nmore junk\n[A]\nx=1\n\n; note\n[B]\n[C]\n1,2\n3");
  EXPECT_EQ(BlockNames(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(block.blockCount, 3);
  // The offset is that of the first byte after the header line: "junk\n" is 5 bytes, "more junk\n"
  // 10 and "[A]\n" 4, together 19.
  EXPECT_EQ(block.blocks[0].offset, 19);
  EXPECT_EQ(block.blocks[0].lineCount, 3);  // blank and comment lines count
  EXPECT_EQ(block.blocks[1].lineCount, 0);
  EXPECT_EQ(block.blocks[2].lineCount, 2);  // the last line needs no line feed
  EXPECT_EQ(block.openForInput, 1);
  EXPECT_EQ(block.openForOutput, 0);
  EXPECT_EQ(block.file, file);
}

TEST_F(ReadingTest, HeaderNamesKeepInnerBlanksAndEndAtBracketOrLineEnd) {
  struct Case {
    const char* line;
    const char* name;
  };
  // Blanks count in a name, even at its ends, except between quotes, where they are dropped: "b c"
  // becomes "bc" with its quotes kept. The first closing bracket ends the name, and without one
  // the line end does.
  const Case cases[] = {
      {"   [ My Block ]  trailing\n", " My Block "},
      {"[NoClose name\n", "NoClose name"},
      {"[NoClose at end", "NoClose at end"},
      {"[a]b]\n", "a"},
      {"\t[x]\r\n", "x"},
      {"[a \"b c\" d]\n", "a \"bc\" d"},
      {"[]\n", ""},
  };
  for (const Case& c : cases) {
    ParameterBlock reader;
    std::FILE* stream = StreamWithBytes(c.line);
    StreamCloser closer{stream};
    reader.OpenForInput(stream, 0);
    ASSERT_EQ(reader.blockCount, 1) << c.line;
    EXPECT_EQ(reader.blocks[0].name, c.name) << c.line;
  }
}

TEST_F(ReadingTest, DuplicateHeaderInOtherCaseEndsTheFirstBlockAndAddsNoRecord) {
  // The repeated header still closes the block before it, so Alpha has one line. The lines a=2 and
  // b=3 belong to no record and cannot be reached by name.
  Open("[Alpha]\na=1\n[ALPHA]\na=2\nb=3\n[Beta]\nc=4\n");
  EXPECT_EQ(BlockNames(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(block.blocks[0].lineCount, 1);
  EXPECT_EQ(block.blocks[1].lineCount, 1);
  for (const char* name : {"alpha", "ALPHA"}) {
    ASSERT_EQ(block.ReadBlock(name), 1);
    EXPECT_EQ(block.entries, std::vector<std::string>{"a=1"});
  }
  EXPECT_EQ(block.FindBlock("BETA"), 1);
  EXPECT_EQ(block.FindBlock("Gamma"), -1);
}

// Every header line, repeated names too, with its line and the lines up to the next header; the
// same on a stream and on a text (where the scan for headers goes another way).
TEST_F(ReadingTest, HeaderLinesRecordEveryHeaderWithItsLineOnStreamAndText) {
  const std::string bytes = "junk\n[Alpha]\na=1\n  [ALPHA]\r\na=2\nb=3\n[Beta]\n[alpha]\nlast";
  struct Expected {
    int64_t line;
    int32_t lineCount;
    int32_t block;
    const char* name;
  };
  const Expected expected[] = {
      {2, 1, 0, "Alpha"}, {4, 2, 0, "ALPHA"}, {7, 0, 1, "Beta"}, {8, 1, 0, "alpha"}};
  Open(bytes);
  ParameterBlock onText;
  onText.OpenForInput(bytes, 0);
  for (const ParameterBlock* reader : {&block, &onText}) {
    ASSERT_EQ(reader->headers.size(), std::size(expected));
    for (size_t h = 0; h < std::size(expected); ++h) {
      const HeaderLine& header = reader->headers[h];
      EXPECT_EQ(header.line, expected[h].line) << h;
      EXPECT_EQ(header.lineCount, expected[h].lineCount) << h;
      EXPECT_EQ(header.block, expected[h].block) << h;
      EXPECT_EQ(header.name, expected[h].name) << h;
    }
    // The records keep their first header's line and offset; what FindBlock answers stays.
    ASSERT_EQ(reader->blocks.size(), 2u);
    EXPECT_EQ(reader->blocks[0].line, 2);
    EXPECT_EQ(reader->blocks[1].line, 7);
    // Headers 0 and 2 are the first appearances of Alpha and Beta, hence the ones whose places the
    // two records hold.
    EXPECT_EQ(reader->headers[0].offset, reader->blocks[0].offset);
    EXPECT_EQ(reader->headers[2].offset, reader->blocks[1].offset);
    EXPECT_EQ(reader->FindBlock("ALPHA"), 0);
  }
  // A record's entry lines read by their place as ReadBlock reads them.
  ParameterBlock byPlace;
  // Opening at the very end leaves nothing to index. ReadEntryLines needs just an offset and a
  // line count, so it can read entries here that no name would find, the repeated ALPHA block
  // among them. The offsets count from the start of the text and not from where reading was
  // opened.
  byPlace.OpenForInput(bytes, static_cast<int64_t>(bytes.size()));
  ASSERT_EQ(byPlace.ReadEntryLines(onText.headers[1].offset, onText.headers[1].lineCount), 1);
  EXPECT_EQ(byPlace.entries, (std::vector<std::string>{"a=2", "b=3"}));
  ASSERT_EQ(onText.ReadBlock("Alpha"), 1);
  ASSERT_EQ(byPlace.ReadEntryLines(onText.blocks[0].offset, onText.blocks[0].lineCount), 1);
  EXPECT_EQ(byPlace.entries, onText.entries);
}

TEST_F(ReadingTest, BlockIndexGrowsByTenRecords) {
  std::string text;
  for (int i = 0; i < 25; ++i) text += "[Block " + std::to_string(i) + "]\n";
  Open(text);
  EXPECT_EQ(block.blockCount, 25);
  // Capacity is counted in steps of ten for these first records, so 25 blocks need three steps.
  EXPECT_EQ(block.blockCapacity, 30);
  EXPECT_GE(block.blocks.capacity(), 25u);
}

// Past its first records the index grows by half again (in tens), so indexing a file of many
// blocks stays linear; every name is still found, in either letter case, at its own record.
TEST_F(ReadingTest, LargeBlockIndexGrowsGeometricallyAndFindsEveryName) {
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += "[Block " + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  // A repeat of an indexed name in capitals: the count stays at 100, and reading the block still
  // gives the first one's k=7.
  text += "[BLOCK 7]\nk=second\n";
  Open(text);
  EXPECT_EQ(block.blockCount, 100);
  // Half of 90 is 45, taken down to whole tens as 40, which gives 130.
  EXPECT_EQ(block.blockCapacity, 130);  // 10, 20, 30, 40, 60, 90, 130
  for (int i = 0; i < 100; ++i) {
    const std::string name = "bLOCK " + std::to_string(i);
    ASSERT_EQ(block.FindBlock(name.c_str()), i);
  }
  ASSERT_EQ(block.ReadBlock("block 7"), 1);
  EXPECT_EQ(block.entries, std::vector<std::string>{"k=7"});
  EXPECT_EQ(block.FindBlock("Block 100"), -1);
}

TEST_F(ReadingTest, OpenForInputFromAnOffsetIndexesOnlyWhatFollows) {
  const std::string head = "[Skipped]\nk=v\n";
  Open(head + "[Kept]\nk=w\n", static_cast<int64_t>(head.size()));
  EXPECT_EQ(BlockNames(), std::vector<std::string>{"Kept"});
  // Offsets count from the start of the stream even when indexing begins later: 14 skipped bytes
  // and the 7 of "[Kept]\n" give 21.
  EXPECT_EQ(block.blocks[0].offset, static_cast<int64_t>(head.size() + 7));
  // Opening again replaces the earlier index, so the block found before is gone although the
  // stream is the same.
  block.OpenForInput(file, -1);  // a failed seek indexes nothing
  EXPECT_EQ(block.blockCount, 0);
  EXPECT_EQ(block.openForInput, 1);
}

TEST_F(ReadingTest, ReadBlockStripsEntriesAndSkipsBlankAndCommentLines) {
  // Blanks around the key and value and the carriage return go, blanks inside quotes stay. The
  // comment is indented and holds an Alpha of its own, so taking it for an entry would give 1
  // instead of 0.5.
  Open("[Material]\n  Name  =  \"a b c\"  \r\n\n   \t\n   ; Alpha=1\nAlpha = 0.5\n[Next]\n");
  ASSERT_EQ(block.ReadBlock("material"), 1);
  EXPECT_EQ(block.entries, (std::vector<std::string>{"Name=\"a b c\"", "Alpha=0.5"}));
  EXPECT_EQ(block.entryCount, 2);
  EXPECT_EQ(block.name, "");  // ReadBlock names nothing
  std::string value;
  // Keys match in any letter case. The entry keeps its quotes; GetValue takes them off.
  EXPECT_EQ(block.GetValue("NAME", value), 1);
  EXPECT_EQ(value, "a b c");
  float alpha = 0.0f;
  EXPECT_EQ(block.GetFloat("alpha", &alpha), 1);
  EXPECT_EQ(alpha, 0.5f);
}

TEST_F(ReadingTest, GetIntReadsWordsAndNumbersInEveryBase) {
  // Words are read in any letter case and also inside quotes. Numbers follow their prefix, so 010
  // is octal 8, and 7.9 loses its fraction. A text that is neither, such as abc, gives 0 but still
  // answers 1 because the key exists.
  Open("[B]\na=yes\nb=Off\nc=0x10\nd=010\ne=abc\nf=TRUE\ng=no\nh=-12\ni=\"on\"\nj=7.9\n");
  ASSERT_EQ(block.ReadBlock("B"), 1);
  struct Case {
    const char* key;
    int32_t value;
  };
  const Case cases[] = {{"a", 1}, {"b", 0}, {"c", 16},  {"d", 8}, {"e", 0},
                        {"f", 1}, {"g", 0}, {"h", -12}, {"i", 1}, {"j", 7}};
  for (const Case& c : cases) {
    // No entry has this value, so it shows whether the getter stored anything.
    int32_t value = -99;
    EXPECT_EQ(block.GetInt(c.key, &value), 1) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
  int32_t untouched = -99;
  EXPECT_EQ(block.GetInt("missing", &untouched), 0);
  EXPECT_EQ(untouched, -99);
}

TEST_F(ReadingTest, GettersWithDefaultsStoreTheDefaultOnlyWhenTheKeyIsAbsent) {
  Open("[B]\nname=box\ncount=3\nscale=2.5\n");
  ASSERT_EQ(block.ReadBlock("B"), 1);
  std::string text;
  int32_t count = 0;
  float scale = 0.0f;
  EXPECT_EQ(block.GetValueDefault("name", "none", text), 1);
  EXPECT_EQ(text, "box");
  EXPECT_EQ(block.GetValueDefault("other", "none", text), 0);
  EXPECT_EQ(text, "none");
  EXPECT_EQ(block.GetIntDefault("count", 9, &count), 1);
  EXPECT_EQ(count, 3);
  // The answer 0 says that the default was used. The variable still held 3 from the call before,
  // so the 9 proves that the default was really stored.
  EXPECT_EQ(block.GetIntDefault("other", 9, &count), 0);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(block.GetFloatDefault("scale", 1.0f, &scale), 1);
  EXPECT_EQ(scale, 2.5f);
  EXPECT_EQ(block.GetFloatDefault("other", 1.0f, &scale), 0);
  EXPECT_EQ(scale, 1.0f);
  float untouched = -1.0f;
  EXPECT_EQ(block.GetFloat("other", &untouched), 0);
  EXPECT_EQ(untouched, -1.0f);
}

TEST_F(ReadingTest, DataLinesSplitIntoTypedTokens) {
  Open("[D]\n1, 2.5,abc\n1, 2.5,abc,\n\n,5\n;x,1\n7,,,8\n");
  // The answer is the number of lines in the block, blank ones included, which is how often
  // ReadDataLine can succeed.
  ASSERT_EQ(block.FindDataBlock("d"), 6);
  std::string raw;
  ASSERT_EQ(block.ReadDataLine(&raw), 3);
  // The raw text is the line as it stands, with its blanks and line feed; splitting does not alter
  // it.
  EXPECT_EQ(raw, "1, 2.5,abc\n");
  int32_t i = 0;
  float f = 0.0f;
  std::string text;
  EXPECT_EQ(block.tokens[0].type, TOKEN_INTEGER);
  EXPECT_EQ(block.tokens[1].type, TOKEN_FLOAT);
  EXPECT_EQ(block.tokens[2].type, TOKEN_TEXT);
  EXPECT_EQ(block.GetTokenInt(0, &i), 1);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(block.GetTokenFloat(1, &f), 1);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(block.GetTokenText(2, text), 1);
  EXPECT_EQ(text, "abc");
  // The trailing comma adds no token. The float comes back with six decimals, whatever its
  // spelling in the file.
  EXPECT_EQ(NextLineTokens(), (std::vector<std::string>{"1", "2.500000", "abc"}));
  EXPECT_EQ(NextLineTokens(), std::vector<std::string>{"0"});  // a blank line is one 0
  // A comma at the start does produce a token, read as 0, unlike one at the end.
  EXPECT_EQ(NextLineTokens(), (std::vector<std::string>{"0", "5"}));
  // A semicolon starts no comment in a data line. Lines are handed out by position, so none may be
  // skipped.
  EXPECT_EQ(NextLineTokens(), (std::vector<std::string>{";x", "1"}));
  // A run of commas parts two fields just once; the empty places between them give no tokens.
  EXPECT_EQ(NextLineTokens(), (std::vector<std::string>{"7", "8"}));
  EXPECT_EQ(block.dataLinesRead, 6);
}

TEST_F(ReadingTest, TokenAccessorsRefuseIndicesOutsideTheTokens) {
  Open("[D]\n1,2.7,-2.7,0x1F,2.5\n");
  ASSERT_EQ(block.FindDataBlock("D"), 1);
  ASSERT_EQ(block.ReadDataLine(nullptr), 5);
  int32_t i = 0;
  EXPECT_EQ(block.GetTokenInt(1, &i), 1);
  // Conversion to an integer drops the fraction towards zero: 2.7 gives 2 and -2.7 gives -2.
  EXPECT_EQ(i, 2);
  EXPECT_EQ(block.GetTokenInt(2, &i), 1);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(block.GetTokenInt(3, &i), 1);
  EXPECT_EQ(i, 31);
  std::string text;
  EXPECT_EQ(block.GetTokenText(4, text), 1);
  EXPECT_EQ(text, "2.500000");
  // With five tokens, 5 is the first index past the end. A refused call answers 0 and must leave
  // the caller's variable as it was.
  for (const int index : {5, -1}) {
    int32_t intValue = -99;
    float floatValue = -99.0f;
    std::string textValue = "untouched";
    EXPECT_EQ(block.GetTokenInt(index, &intValue), 0);
    EXPECT_EQ(block.GetTokenFloat(index, &floatValue), 0);
    EXPECT_EQ(block.GetTokenText(index, textValue), 0);
    EXPECT_EQ(intValue, -99);
    EXPECT_EQ(floatValue, -99.0f);
    EXPECT_EQ(textValue, "untouched");
  }
}

TEST_F(ReadingTest, FindDataBlockOfAbsentNameLeavesReadingInProgress) {
  Open("[D]\n1\n2\n3\n");
  ASSERT_EQ(block.FindDataBlock("D"), 3);
  EXPECT_EQ(NextLineTokens(), std::vector<std::string>{"1"});
  // A failed search moves neither the block being read nor the position in it, so the next line is
  // 2 and not 1.
  EXPECT_EQ(block.FindDataBlock("Nope"), 0);
  EXPECT_EQ(block.inReadDataBlock, 1);
  EXPECT_EQ(NextLineTokens(), std::vector<std::string>{"2"});
  EXPECT_EQ(block.FindDataBlock("D"), 3);  // starts the block again
  EXPECT_EQ(NextLineTokens(), std::vector<std::string>{"1"});
}

TEST_F(ReadingTest, ReadingFailuresAreReportedInOrderAndChangeNothing) {
  ParameterBlock detached;
  EXPECT_EQ(detached.ReadBlock("A"), 0);
  EXPECT_EQ(detached.ReadDataLine(nullptr), 0);
  // The two calls on the detached block come first because their messages open the list that is
  // compared at the end.
  Open("[A]\nk=v\n[D]\n5\n[Empty]\n");
  EXPECT_EQ(block.ReadDataLine(nullptr), 0);  // not in a DataBlock yet
  ASSERT_EQ(block.ReadBlock("A"), 1);
  EXPECT_EQ(block.ReadBlock("Missing"), 0);
  EXPECT_EQ(block.entries, std::vector<std::string>{"k=v"});  // a failed read keeps them
  ASSERT_EQ(block.FindDataBlock("D"), 1);
  ASSERT_EQ(block.ReadDataLine(nullptr), 1);
  std::string raw = "untouched";
  EXPECT_EQ(block.ReadDataLine(&raw), 0);  // past the end, and it stays there
  EXPECT_EQ(block.ReadDataLine(&raw), 0);
  EXPECT_EQ(raw, "untouched");
  EXPECT_EQ(block.tokenCount, 1);  // the last line's tokens stay
  // An empty block answers 0 just as an absent one does, but it is entered: the read after it
  // fails as past the end and not as outside a DataBlock.
  EXPECT_EQ(block.FindDataBlock("Empty"), 0);
  EXPECT_EQ(block.ReadDataLine(nullptr), 0);
  ASSERT_EQ(block.ReadBlock("A"), 1);  // leaves DataBlock reading
  EXPECT_EQ(block.ReadDataLine(nullptr), 0);
  const std::vector<std::string> expected = {
      "ParameterBlock Error : Attempting to read a parameterblock when file is not open for "
      "input\n",
      "ParameterBlock Error : Attempting to ReadDataLine when file is not open for input\n",
      "ParameterBlock Error : Trying to ReadDataLine while not in DataBlock\n",
      "Unable to read block with header Missing\n",
      "ParameterBlock Error : Attempting to read past the end of a DataBlock\n",
      "ParameterBlock Error : Attempting to read past the end of a DataBlock\n",
      "ParameterBlock Error : Attempting to read past the end of a DataBlock\n",
      "ParameterBlock Error : Trying to ReadDataLine while not in DataBlock\n",
  };
  // The whole log is compared, so a message too many, one missing or a changed order fails the
  // test. The successful calls and the search for Empty must add nothing.
  EXPECT_EQ(sim::DebugMessages(), expected);
}

TEST_F(ReadingTest, ListKeysStopsAtTheFirstKeyThatDoesNotFit) {
  struct Case {
    int size;
    const char* list;
  };
  // A key fits if its '?', the terminator and one byte more still have room. "TextureMap?" has 11
  // characters, so a buffer of 13 takes it and one of 12 does not. The list is terminated even
  // when it stays empty.
  const Case cases[] = {{64, "TextureMap?Alpha?"}, {13, "TextureMap?"}, {12, ""}, {1, ""}};
  ParameterBlock entries;
  entries.SetValue("TextureMap", "a.bmp");
  entries.SetValue("Alpha", "1");
  for (const Case& c : cases) {
    std::vector<char> buffer(static_cast<size_t>(c.size), '#');
    EXPECT_EQ(entries.ListKeys(buffer.data(), c.size), static_cast<int>(std::strlen(c.list)));
    EXPECT_STREQ(buffer.data(), c.list) << c.size;
  }
  char untouched = '#';
  // With no room at all, not even the terminator may be written.
  EXPECT_EQ(entries.ListKeys(&untouched, 0), 0);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(entries.ListKeys(nullptr, 10), 0);
}

TEST_F(ReadingTest, ListKeysListsStrippedKeysAndListBlockNamesTheIndex) {
  Open("[Texture Map]\nMap Name = x\n  Alpha=1\n[Second]\n");
  ASSERT_EQ(block.ReadBlock("Texture Map"), 1);
  char buffer[64];
  // Keys were stripped of inner blanks when the entries were read, so "Map Name" is listed as
  // "MapName": 8 and 6 characters with their marks. Block names below keep their blanks.
  EXPECT_EQ(block.ListKeys(buffer, sizeof buffer), 14);
  EXPECT_STREQ(buffer, "MapName?Alpha?");
  EXPECT_EQ(block.ListBlockNames(buffer, sizeof buffer), 19);
  EXPECT_STREQ(buffer, "Texture Map?Second?");
  EXPECT_EQ(block.ListBlockNames(buffer, 14), 12);
  EXPECT_STREQ(buffer, "Texture Map?");
}

TEST_F(ReadingTest, EntriesReadBackAreWrittenAgainOnePerLine) {
  Open("[In]\na = 1\nb=\"x y\"\n");
  ASSERT_EQ(block.ReadBlock("In"), 1);
  ParameterBlock writer;
  std::FILE* out = std::tmpfile();
  StreamCloser closer{out};
  writer.OpenForOutput(out);
  writer.CopyEntries(block);
  // ReadBlock gives the block no name, so the writer is given its own before WriteBlock puts it in
  // the header.
  writer.SetBlockName("Out");
  writer.WriteBlock();
  EXPECT_EQ(BytesOf(out), "[Out]\na=1\nb=\"x y\"\n");
}

TEST_F(ReadingTest, OpenForOutputKeepsTheIndexButFindDataBlockNoLongerMovesTheStream) {
  Open("[D]\n1\n");
  std::FILE* out = std::tmpfile();
  StreamCloser closer{out};
  // The block now works on the output stream; the input stream stays with the fixture, which
  // closes it.
  block.OpenForOutput(out);
  EXPECT_EQ(block.blockCount, 1);
  block.StartDataBlock("Out");
  block.WriteDataLine("first line of output\n");
  // The search still answers from the index, but it must not seek: a jump to an input offset would
  // make the next block overwrite text already written.
  EXPECT_EQ(block.FindDataBlock("D"), 1);
  EXPECT_EQ(block.ReadDataLine(nullptr), 0);
  block.StartDataBlock("Out2");
  block.WriteDataLine("second\n");
  EXPECT_EQ(BytesOf(out), "[Out]\nfirst line of output\n[Out2]\nsecond\n");
}

TEST_F(ReadingTest, ReleaseDropsEntriesIndexAndTokensButKeepsTheRest) {
  Open("[B]\nk=v\n[D]\n1,2\n");
  block.SetBlockName("kept");
  ASSERT_EQ(block.ReadBlock("B"), 1);
  ASSERT_EQ(block.FindDataBlock("D"), 1);
  ASSERT_EQ(block.ReadDataLine(nullptr), 2);
  block.Release();
  EXPECT_EQ(block.entryCount + block.blockCount + block.blockCapacity + block.tokenCount, 0);
  EXPECT_TRUE(block.entries.empty() && block.blocks.empty() && block.tokens.empty());
  // Name, mode and stream survive, so the block is still open for input. Blocks can no longer be
  // found by name because the index is gone.
  EXPECT_EQ(block.name, "kept");
  EXPECT_EQ(block.openForInput, 1);
  EXPECT_EQ(block.file, file);
  EXPECT_EQ(block.FindBlock("B"), -1);
}

// The file is cut short after it was indexed: the reads stop at its new end.
TEST(ReadingTruncatedStream, ReadsStopWhereTheStreamEnds) {
  sim::ClearDebugMessages();
  const std::filesystem::path path = UniqueTempPath("truncated");
  const std::string head = "[B]\na=1\n";
  ASSERT_TRUE(WriteFileBytes(path, head + "b=2\nc=3\n[D]\n1\n2\n3\n"));
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  StreamCloser closer{file};
  // Unbuffered, so that no bytes from before the cut are served from the stream's buffer.
  std::setvbuf(file, nullptr, _IONBF, 0);
  ParameterBlock block;
  block.OpenForInput(file, 0);
  ASSERT_EQ(block.blocks[0].lineCount, 3);
  ASSERT_EQ(block.FindDataBlock("D"), 3);
  ASSERT_EQ(block.ReadDataLine(nullptr), 1);
  // The index was built before the cut and still promises three lines for D, while the stream now
  // holds one. The 22 bytes are 16 for block B, 4 for the header of D and 2 for its first line.
  std::filesystem::resize_file(path, 22);  // "[B]\na=1\nb=2\nc=3\n[D]\n1\n"
  EXPECT_EQ(block.FindDataBlock("D"), 3);
  std::string raw;
  EXPECT_EQ(block.ReadDataLine(&raw), 1);
  EXPECT_EQ(raw, "1\n");
  EXPECT_EQ(block.ReadDataLine(&raw), 0);  // ended early: no garbage, tokens of "1" stay
  EXPECT_EQ(raw, "1\n");
  EXPECT_EQ(block.tokenCount, 1);
  // The two failed reads leave a single message between them, as the comparison at the end shows.
  EXPECT_EQ(block.ReadDataLine(&raw), 0);
  std::filesystem::resize_file(path, head.size() + 2);  // "[B]\na=1\nb="
  // ReadBlock succeeds because the name is in the index, and it takes what the stream still has.
  // The last line is cut after its equals sign and becomes an entry with an empty value.
  EXPECT_EQ(block.ReadBlock("B"), 1);
  EXPECT_EQ(block.entries, (std::vector<std::string>{"a=1", "b="}));
  std::filesystem::resize_file(path, 0);
  EXPECT_EQ(block.ReadBlock("B"), 1);
  EXPECT_EQ(block.entryCount, 0);
  std::filesystem::remove(path);
  EXPECT_EQ(sim::DebugMessages(),
            std::vector<std::string>{"ParameterBlock Error : Attempting to read past the end "
                                     "of a DataBlock\n"});
}

// A stream of size far + tail.size() whose first far bytes are NULs and are never stored.
class FarStream {
 public:
  // The stream made by Open keeps a pointer to this object, so the object has to stay in place
  // until that stream is closed.
  FarStream(int64_t far, std::string tail) : far_(far), tail_(std::move(tail)) {}
  std::FILE* Open() {
    // The entries are the read, write, seek and close functions, in that order. Without a close
    // function, closing the stream leaves this object to its owner.
    const cookie_io_functions_t functions = {&Read, nullptr, &Seek, nullptr};
    return fopencookie(this, "rb", functions);
  }

 private:
  static ssize_t Read(void* cookie, char* buffer, size_t size) {
    auto* self = static_cast<FarStream*>(cookie);
    const int64_t end = self->far_ + static_cast<int64_t>(self->tail_.size());
    const size_t count =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), end - self->position_));
    for (size_t i = 0; i < count; ++i) {
      const int64_t at = self->position_ + static_cast<int64_t>(i);
      // Bytes before the tail are made up on the spot, so a position gigabytes into the stream
      // costs no memory.
      buffer[i] = at < self->far_ ? '\0' : self->tail_[static_cast<size_t>(at - self->far_)];
    }
    self->position_ += static_cast<int64_t>(count);
    return static_cast<ssize_t>(count);
  }
  // The offset goes both ways: it comes in relative to the chosen base and must go back as the
  // absolute position, which the C library relies on. A target before the start is refused and
  // leaves the position as it was.
  static int Seek(void* cookie, off64_t* offset, int whence) {
    auto* self = static_cast<FarStream*>(cookie);
    const int64_t end = self->far_ + static_cast<int64_t>(self->tail_.size());
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self->position_ : end;
    if (base + *offset < 0) return -1;
    self->position_ = base + *offset;
    *offset = self->position_;
    return 0;
  }

  int64_t far_;
  std::string tail_;
  int64_t position_ = 0;
};

// A QLN file of a large mesh can pass 2 GiB: positions beyond any 32-bit offset still work.
TEST(ReadingLargeFile, BlocksBeyondFourGibibytesAreFoundAndRead) {
  // 5 GiB and 3 bytes is 5368709123, above the 4294967296 values that 32 bits can count. The shift
  // is done in 64 bits because the result does not fit in an int.
  const int64_t far = (int64_t{5} << 30) + 3;
  FarStream content(far, "\n[Far]\nk=v\n[D]\n4,5\n");
  std::FILE* file = content.Open();
  ASSERT_NE(file, nullptr);
  StreamCloser closer{file};
  ParameterBlock block;
  // Starting at the tail avoids scanning gigabytes of NULs for headers.
  block.OpenForInput(file, far);
  ASSERT_EQ(block.blockCount, 2);
  // The line feed and "[Far]\n" take 7 bytes. Another 4 each for "k=v\n" and "[D]\n" put the
  // second block at 15.
  EXPECT_EQ(block.blocks[0].offset, far + 7);
  EXPECT_EQ(block.blocks[1].offset, far + 15);
  ASSERT_EQ(block.ReadBlock("Far"), 1);
  EXPECT_EQ(block.entries, std::vector<std::string>{"k=v"});
  ASSERT_EQ(block.FindDataBlock("D"), 1);
  EXPECT_EQ(block.ReadDataLine(nullptr), 2);
  int32_t value = 0;
  EXPECT_EQ(block.GetTokenInt(1, &value), 1);
  EXPECT_EQ(value, 5);
}

// Data lines are cut sixteen bytes at a time where they are long enough: the fields of
// generated lines (runs of commas, commas at either end, NUL bytes, lines shorter and longer
// than sixteen) against the Tokenizer's cutting of the same text, each field read as ParseToken
// reads it (only texts with a letter keep their characters).
TEST(DataLineFields, AreTheTokenizersFieldsOfGeneratedLines) {
  std::mt19937 random(5u);
  std::vector<std::string> mismatches;
  // Stops early once five lines differ, which is enough to show a pattern.
  for (int n = 0; n < 3000 && mismatches.size() < 5; ++n) {
    std::string line(random() % 70, 'a');
    // Six equally likely characters: a comma two times in six, so that runs are common, and a NUL
    // one time in six. Lengths run from 0 to 69.
    for (char& c : line) c = "ax,,x\0"[random() % 6];
    ParameterBlock block;
    const std::string text = "[D]\n" + line + "\n";
    block.OpenForInput(text, 0);
    ASSERT_EQ(block.FindDataBlock("D"), 1);
    const int count = block.ReadDataLine(nullptr);
    std::vector<std::string> ours, reference;
    for (int t = 0; t < count; ++t) {
      const DataToken& token = block.tokens[static_cast<size_t>(t)];
      // Tokens other than text are reduced to an empty string on both sides, so the comparison
      // covers the number of fields, which of them are text, and their characters.
      ours.push_back(token.type == TOKEN_TEXT ? token.textValue : "");
    }
    // The Tokenizer gets a writable copy, so the line stays whole for the report.
    std::string copy = line;
    Tokenizer tokenizer(copy.data(), copy.size());
    // The line feed is a delimiter too, as it ends a data line, though the generated text contains
    // none.
    while (const char* token = tokenizer.NextToken(",\n")) {
      DataToken parsed;
      ParseToken(std::string_view(token, tokenizer.tokenLength), parsed);
      reference.push_back(parsed.type == TOKEN_TEXT ? parsed.textValue : "");
    }
    if (ours != reference) mismatches.push_back(line);
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

}  // namespace
