/*
 * Checks the exact bytes ParameterBlock writes to a scratch stream, and how it keeps its key and
 * value entries in memory. After OpenForOutput there are two ways to write: WriteBlock puts out
 * the name and the collected entries at once, while StartDataBlock writes a header and lets
 * WriteDataLine add lines until WriteBlock ends that mode. Calls out of this order are reported to
 * the simulated debugger output. The entry tests need no stream, since setting, getting, copying,
 * comparing and moving entries work on the block alone. The last test covers the length limit of
 * the debug messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/sim/debug_output.h"
#include "paramfile/parameter_block.h"
#include "stream_helpers.h"

namespace {

// A ParameterBlock writing to a scratch stream; the debugger output starts empty.
class WritingTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests may use the stream
  // without checking it.
  void SetUp() override {
    sim::ClearDebugMessages();
    file = std::tmpfile();
    ASSERT_NE(file, nullptr);
  }
  void TearDown() override { std::fclose(file); }
  std::string Written() { return BytesOf(file); }

  std::FILE* file = nullptr;
  ParameterBlock block;
};

TEST_F(WritingTest, EntryBlockThenDataBlockWritesHeadersAndLinesEachEndedByLineFeed) {
  block.OpenForOutput(file);
  // Clear after opening keeps the block open for output, since the writes below succeed without a
  // message.
  block.Clear();
  block.SetBlockName("Materials");
  block.SetInt("NumberOfMaterials", 2);
  block.WriteBlock();
  block.StartDataBlock("Object Hierarchy");
  block.WriteDataLine("a,b\n");
  EXPECT_EQ(Written(), "[Materials]\nNumberOfMaterials=2\n[Object Hierarchy]\na,b\n");
  EXPECT_TRUE(sim::DebugMessages().empty());
}

TEST_F(WritingTest, WriteBlockWritesEntriesInInsertionOrderAndLeavesDataMode) {
  block.OpenForOutput(file);
  block.StartDataBlock("D");
  EXPECT_EQ(block.inWriteDataBlock, 1);
  block.SetBlockName("Entries");
  block.SetValue("b", "2");
  block.SetValue("a", "1");
  // "B" matches the stored "b" without regard to case, so it takes over that entry's place with
  // its own spelling and value. That is why B=3 comes before a=1.
  block.SetValue("B", "3");
  block.WriteBlock();
  EXPECT_EQ(block.inWriteDataBlock, 0);
  EXPECT_EQ(Written(), "[D]\n[Entries]\nB=3\na=1\n");
}

TEST_F(WritingTest, WriteBlockWithoutEntriesWritesOnlyItsHeader) {
  block.OpenForOutput(file);
  block.SetBlockName("LOD 0");
  block.WriteBlock();
  // Clear drops the name along with the entries, so the next header is the empty "[]".
  block.Clear();
  block.WriteBlock();
  EXPECT_EQ(Written(), "[LOD 0]\n[]\n");
}

TEST_F(WritingTest, OpenForOutputWritesFromTheStreamsPosition) {
  // The text is left in front of the header, so opening neither rewinds nor truncates the stream.
  std::fputs("already here\n", file);
  block.OpenForOutput(file);
  block.StartDataBlock("X");
  EXPECT_EQ(Written(), "already here\n[X]\n");
}

TEST_F(WritingTest, PercentSignsAreWrittenUnchanged) {
  // Names, values and lines are data and must never serve as a printf format: "%d" would read an
  // argument that was not passed, and "%%" would shrink to one sign.
  block.OpenForOutput(file);
  block.SetBlockName("100%s");
  block.SetValue("Format", "%s %d %%");
  block.WriteBlock();
  block.StartDataBlock("%n");
  block.WriteDataLine("%s,%i,%f\n");
  EXPECT_EQ(Written(), "[100%s]\nFormat=%s %d %%\n[%n]\n%s,%i,%f\n");
}

TEST_F(WritingTest, ClearInDataModeKeepsDataMode) {
  block.OpenForOutput(file);
  block.StartDataBlock("D");
  block.SetValue("k", "v");
  // The entry is dropped, but the data block stays started and takes the next line without a
  // message.
  block.Clear();
  block.WriteDataLine("1,2\n");
  EXPECT_EQ(Written(), "[D]\n1,2\n");
  EXPECT_TRUE(sim::DebugMessages().empty());
}

TEST_F(WritingTest, WriteDataLineTakesAStringViewWithNulBytes) {
  block.OpenForOutput(file);
  block.StartDataBlock("D");
  // The length is given because a view made from the literal alone would end at the NUL. The 4
  // bytes of "[D]" and its line feed plus these 4 make the 8 expected below.
  block.WriteDataLine(std::string_view("a\0b\n", 4));
  EXPECT_EQ(Written(), std::string("[D]\na\0b\n", 8));
}

TEST_F(WritingTest, MisuseIsReportedInOrderAndWritesNothing) {
  ParameterBlock detached;
  detached.WriteBlock();
  detached.StartDataBlock("D");
  detached.WriteDataLine("1\n");
  block.OpenForOutput(file);
  block.WriteDataLine("before any DataBlock\n");
  block.StartDataBlock("D");
  // This call is allowed: it writes "[]", as no name was set, and ends data mode. The next
  // WriteDataLine is therefore refused with the same message as the one before StartDataBlock.
  block.WriteBlock();
  block.WriteDataLine("after WriteBlock\n");
  const std::vector<std::string> expected = {
      "ParameterBlock Error : Attempting to write a parameterblock when file is not open for "
      "output\n",
      "ParameterBlock Error : Attempting to StartDataBlock(char *) when file is not open for "
      "output\n",
      "ParameterBlock Error : Attempting to WriteDataLine(char *) when file is not open for "
      "output\n",
      "ParameterBlock Error : Trying to WriteDataLine(char *) without starting a DataBlock\n",
      "ParameterBlock Error : Trying to WriteDataLine(char *) without starting a DataBlock\n",
  };
  EXPECT_EQ(sim::DebugMessages(), expected);
  // These bytes come from the two accepted calls, StartDataBlock and WriteBlock; the refused ones
  // leave no trace in the stream.
  EXPECT_EQ(Written(), "[D]\n[]\n");
  EXPECT_EQ(detached.openForOutput, 0);
}

TEST(ParameterBlockEntries, NewBlockIsEmpty) {
  const ParameterBlock block;
  EXPECT_EQ(block.file, nullptr);
  EXPECT_EQ(
      block.openForInput + block.openForOutput + block.inReadDataBlock + block.inWriteDataBlock, 0);
  EXPECT_EQ(block.blockCount + block.blockCapacity + block.entryCount + block.dataLineCount +
                block.dataLinesRead + block.tokenCount,
            0);
  EXPECT_TRUE(block.blocks.empty());
  EXPECT_TRUE(block.entries.empty());
  EXPECT_TRUE(block.name.empty());
  EXPECT_TRUE(block.tokens.empty());
}

TEST(ParameterBlockEntries, SetValueReplacesKeyInOtherCase) {
  ParameterBlock block;
  EXPECT_EQ(block.SetValue("TextureMap", "a.bmp"), 1);
  EXPECT_EQ(block.SetValue("Alpha", "1"), 1);
  EXPECT_EQ(block.SetValue("TEXTUREMAP", "b.bmp"), 1);
  EXPECT_EQ(block.entryCount, 2);
  // An entry is one string of key, equals sign, value and line feed. Replacing a key rewrites the
  // string in place, so the order stays and the count does not grow.
  EXPECT_EQ(block.entries, (std::vector<std::string>{"TEXTUREMAP=b.bmp\n", "Alpha=1\n"}));
}

TEST(ParameterBlockEntries, SetValueWithEmptyTextReadsBackEmpty) {
  ParameterBlock block;
  block.SetValue("Key", "");
  EXPECT_EQ(block.entries[0], "Key=\n");
  // Starting from old text shows that an empty value is really stored, and that the entry's line
  // feed is not taken as part of it.
  std::string value = "stale";
  EXPECT_EQ(block.GetValue("key", value), 1);
  EXPECT_EQ(value, "");
}

TEST(ParameterBlockEntries, SetIntAndSetFloatWriteAsPrintf) {
  ParameterBlock block;
  block.SetInt("Two", 2);
  block.SetInt("MinusThree", -3);
  block.SetFloat("ThreeQuarters", 0.75f);
  block.SetFloat("One", 1.0f);
  // Fixed notation writes large floats in full: 39 digits stand before the point here, so the text
  // is far longer than for everyday values. The digits are those of the float nearest to 3e38.
  block.SetFloat("Big", 3e38f);
  EXPECT_EQ(block.entries,
            (std::vector<std::string>{"Two=2\n", "MinusThree=-3\n", "ThreeQuarters=0.750000\n",
                                      "One=1.000000\n",
                                      "Big=300000000549775575777803994281145270272.000000\n"}));
}

TEST(ParameterBlockEntries, GetValueRemovesOneEnclosingQuoteAtEachEnd) {
  struct Case {
    const char* stored;
    const char* read;
  };
  // At most one quote goes from each end, and the two ends are treated separately, so an unpaired
  // quote goes too. Three quotes leave one, a single quote leaves nothing, and a quote in the
  // middle stays.
  const Case cases[] = {
      {"\"a b\"", "a b"}, {"abc\"", "abc"}, {"\"abc", "abc"},       {"\"\"", ""},       {"\"", ""},
      {"a\"b", "a\"b"},   {"\"\"\"", "\""}, {"\"\"x\"\"", "\"x\""}, {"plain", "plain"},
  };
  for (const Case& c : cases) {
    ParameterBlock block;
    block.SetValue("k", c.stored);
    std::string value;
    EXPECT_EQ(block.GetValue("K", value), 1) << c.stored;
    EXPECT_EQ(value, c.read) << c.stored;
  }
}

TEST(ParameterBlockEntries, GetValueOfMissingKeyAnswersZeroAndEmptyText) {
  ParameterBlock block;
  block.SetValue("a", "1");
  std::string value = "stale";
  // A missing key empties the text, unlike GetInt and GetFloat, which leave the caller's variable
  // as it was.
  EXPECT_EQ(block.GetValue("b", value), 0);
  EXPECT_EQ(value, "");
}

TEST(ParameterBlockEntries, GetValueSkipsTheWholeRunOfEqualsSigns) {
  ParameterBlock block;
  // The entries are set directly to get lines without an equals sign or with several, so
  // entryCount has to be set to match. Only the first run of equals signs separates key from
  // value: "a==b" gives b, while "x=1=2" keeps the later sign and gives 1=2. A line without one is
  // a key with an empty value, and still found.
  block.entries = {"a==b\n", "novalue\n", "x=1=2\n"};
  block.entryCount = 3;
  std::string value;
  EXPECT_EQ(block.GetValue("a", value), 1);
  EXPECT_EQ(value, "b");
  EXPECT_EQ(block.GetValue("novalue", value), 1);
  EXPECT_EQ(value, "");
  EXPECT_EQ(block.GetValue("x", value), 1);
  EXPECT_EQ(value, "1=2");
}

TEST(ParameterBlockEntries, CopyEntriesCopiesLinesAndLeavesNameEmpty) {
  ParameterBlock source;
  source.SetBlockName("Material - 0");
  source.SetValue("a", "1");
  source.SetValue("b", "2");
  ParameterBlock copy;
  copy.SetBlockName("Old");
  copy.SetValue("z", "9");
  // The copy replaces the old entries instead of adding to them, so z is gone, and the name "Old"
  // is emptied without taking over the source's.
  copy.CopyEntries(source);
  EXPECT_EQ(copy.name, "");
  EXPECT_EQ(copy.entries, source.entries);
  EXPECT_EQ(copy.entryCount, 2);
  EXPECT_EQ(source.name, "Material - 0");
}

TEST(ParameterBlockEntries, CopyEntriesFromItselfLeavesNoEntries) {
  ParameterBlock block;
  block.SetValue("a", "1");
  // Copying a block onto itself is no harmless repeat: its entries are lost, so a caller must pass
  // a different block to keep them.
  block.CopyEntries(block);
  EXPECT_EQ(block.entryCount, 0);
  EXPECT_TRUE(block.entries.empty());
}

TEST(ParameterBlockEntries, SameEntriesIgnoresOrderCaseAndQuotes) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> a;
    std::vector<std::pair<const char*, const char*>> b;
    int same;
  };
  // The fourth case has a matching key but different counts, and the fifth has equal counts but a
  // key the other block lacks; both must answer 0. Values are compared without their enclosing
  // quotes and without regard to case, as in the second case.
  const Case cases[] = {
      {{{"a", "1"}, {"b", "Two"}}, {{"B", "two"}, {"A", "1"}}, 1},
      {{{"Map", "\"x.bmp\""}}, {{"map", "X.BMP"}}, 1},
      {{}, {}, 1},
      {{{"a", "1"}}, {{"a", "1"}, {"b", "2"}}, 0},
      {{{"a", "1"}, {"b", "2"}}, {{"a", "1"}, {"c", "2"}}, 0},
      {{{"a", "1"}}, {{"a", "2"}}, 0},
  };
  for (const Case& c : cases) {
    ParameterBlock a;
    ParameterBlock b;
    for (const auto& [key, value] : c.a) a.SetValue(key, value);
    for (const auto& [key, value] : c.b) b.SetValue(key, value);
    // The difference of the two addresses is the case's index in the array, shown when a case
    // fails.
    EXPECT_EQ(SameEntries(a, b), c.same) << "case " << (&c - cases);
  }
}

TEST(ParameterBlockEntries, LongKeysValuesAndNamesAreKeptWhole) {
  ParameterBlock block;
  // The name, key and value have different lengths, all beyond 255 characters, so a fixed short
  // buffer for one of them would show up as cut text.
  const std::string name(1000, 'N');
  const std::string key(300, 'k');
  const std::string value(5000, 'v');
  block.SetBlockName(name.c_str());
  block.SetValue(key.c_str(), value.c_str());
  std::string read;
  EXPECT_EQ(block.GetValue(key.c_str(), read), 1);
  EXPECT_EQ(read, value);
  EXPECT_EQ(block.name, name);
}

TEST(ParameterBlockEntries, MovingKeepsTheEntriesAndLeavesTheSourceNew) {
  std::vector<ParameterBlock> blocks;
  for (int i = 0; i < 40; ++i) {
    ParameterBlock block;
    block.SetBlockName(("Material - " + std::to_string(i)).c_str());
    block.SetInt("Index", i);
    // As the vector grows it has to relocate the blocks it already holds, so early ones move
    // several times; the loop below checks that each still has its own index.
    blocks.push_back(std::move(block));
    EXPECT_EQ(block.entryCount, 0);  // NOLINT(bugprone-use-after-move): moved-from is new
    EXPECT_TRUE(block.entries.empty());
  }
  for (int i = 0; i < 40; ++i) {
    int32_t index = -1;
    EXPECT_EQ(blocks[static_cast<size_t>(i)].GetInt("Index", &index), 1);
    EXPECT_EQ(index, i);
  }
  ParameterBlock target;
  target.SetValue("old", "1");
  // Move assignment replaces what the target held: one entry remains, the moved Index, and "old"
  // is gone.
  target = std::move(blocks[3]);
  EXPECT_EQ(target.name, "Material - 3");
  EXPECT_EQ(target.entryCount, 1);
}

TEST(DebugPrint, CutsMessagesTo255Characters) {
  sim::ClearDebugMessages();
  const std::string text(300, 'x');
  DebugPrint("%s", text.c_str());
  // The argument holds "%s" itself and must come out unchanged, so the finished message may not be
  // used as a format again.
  DebugPrint("Unable to read block with header %s\n", "Name with %s inside");
  ASSERT_EQ(sim::DebugMessages().size(), 2u);
  EXPECT_EQ(sim::DebugMessages()[0], std::string(255, 'x'));
  EXPECT_EQ(sim::DebugMessages()[1], "Unable to read block with header Name with %s inside\n");
}

}  // namespace
