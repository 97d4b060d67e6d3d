/*
 * Tests of text-mode streams from OpenTextStream: files are written and read through the stream,
 * and the result is compared with raw bytes from plain binary stdio or with a simple translation
 * done here. Throughout, contents have line feeds alone, while offsets from ftell and fseek count
 * raw bytes on disk, carriage returns included. The larger tests use generators with fixed seeds,
 * so a failure repeats with the same data. Two process-wide settings, the sync switch and the
 * write observer, are touched and put back at the end of the tests that use them.
 */
#include "host/text_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/sim/file_sync.h"
#include "host/sim/streams.h"

namespace {

// Tests take their file names from PathFor, which records them so that TearDown can delete the
// files whether or not the test passed.
class TextStreamTest : public ::testing::Test {
 protected:
  std::string PathFor(const std::string& name) {
    // The process id keeps test processes that run at the same time from sharing a file. The name
    // is recorded even if no file is ever made; removing a missing file just fails, and TearDown
    // ignores that.
    std::string path =
        ::testing::TempDir() + "orvelle_text_" + std::to_string(getpid()) + "_" + name;
    paths_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& p : paths_) std::remove(p.c_str());
  }

  static std::string ReadBytes(const std::string& path) {
    // Binary stdio rather than OpenTextStream, so a test sees the bytes on disk independently of
    // the translation under test.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A missing file gives a text that matches no expected contents, so the comparison fails and
    // shows why.
    if (!f) return "<missing>";
    std::string bytes;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this helper only; the calling test is marked failed but runs
    // on.
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  // What the Windows C library's text mode gives for raw bytes.
  static std::string TextOf(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // Ctrl-Z ends the text, and it is not part of the result itself.
      if (raw[i] == 0x1A) break;
      // Drops a carriage return only when a line feed comes right after it. "a\r\r\nb" gives
      // "a\r\nb": the first return is followed by another return and stays, the second is dropped.
      // The bounds check keeps a return that is the last byte.
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
      out += raw[i];
    }
    return out;
  }
  static std::string ReadAllText(std::FILE* f) {
    std::string text;
    char buf[1000];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return text;
  }

  std::vector<std::string> paths_;
};

// Lines with every kind of line end, long enough to cross the stream's buffers many times, and
// with a carriage return as the last byte of many reads.
std::string MixedBytes(std::size_t size, unsigned seed) {
  // The standard fixes the sequence of mt19937, so a seed gives the same numbers on every
  // platform. The result can run up to 90 bytes past size, because the last line is finished.
  std::mt19937 random(seed);
  std::string raw;
  while (raw.size() < size) {
    const int length = static_cast<int>(random() % 90);
    for (int i = 0; i < length; ++i) raw += static_cast<char>('a' + random() % 26);
    switch (random() % 6) {
      case 0:
        raw += '\n';
        break;
      case 1:
        raw += '\r';
        break;
      // Four cases in six end in "\r\n", one in a lone line feed and one in a lone carriage
      // return. A lone return does not end a text line, so the pieces around it join into one
      // longer line.
      default:
        raw += "\r\n";
        break;
    }
  }
  return raw;
}

TEST_F(TextStreamTest, WritingTurnsEachLineFeedIntoCarriageReturnLineFeed) {
  const std::string path = PathFor("write");
  std::FILE* f = OpenTextStream(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("[Materials]\nNumberOfMaterials=2\n\n", f);
  std::fputs("already\r\n", f);  // as on Windows: the carriage return stays, one more comes
  std::fprintf(f, "%s=%i\n", "a", 1);
  // The close is checked too, since buffered text may reach the file only then and a failed write
  // would show up here.
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(ReadBytes(path), "[Materials]\r\nNumberOfMaterials=2\r\n\r\nalready\r\r\na=1\r\n");
}

TEST_F(TextStreamTest, WritingReplacesAnExistingFile) {
  const std::string path = PathFor("replace");
  // 30 bytes are replaced by 5, so an open that did not truncate would leave a visible tail of the
  // old text.
  WriteBytes(path, "old contents that are longer\r\n");
  std::FILE* f = OpenTextStream(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("new\n", f);
  std::fclose(f);
  EXPECT_EQ(ReadBytes(path), "new\r\n");
}

TEST_F(TextStreamTest, LargeWriteKeepsEveryByte) {
  const std::string path = PathFor("large");
  std::FILE* f = OpenTextStream(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::string expected;
  for (int i = 0; i < 50000; ++i) {
    std::fprintf(f, "%i,%f\n", i, i * 0.5);
    char line[64];
    // The same format with "\r\n" spelled out, so the expected bytes do not depend on the stream.
    std::snprintf(line, sizeof line, "%i,%f\r\n", i, i * 0.5);
    expected += line;
  }
  std::fclose(f);
  EXPECT_EQ(ReadBytes(path), expected);
}

// A file of several writeback blocks (base/writeback.h), committed while the syncs started as it
// grew may still run, and closed: every byte is there, whether each file is synced or not.
TEST_F(TextStreamTest, FileOfManyWritebackBlocksCommittedKeepsEveryByte) {
  for (const bool syncEach : {true, false}) {
    sim::SetSyncEachFile(syncEach);
    const std::string path = PathFor(syncEach ? "blocks_synced" : "blocks");
    std::FILE* f = OpenTextStream(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // A line is 999 bytes and a line feed, which becomes 1001 bytes on disk; 13000 of them make
    // 13,013,000 bytes.
    std::string line(1000, 'x');
    line.back() = '\n';
    std::string expected;
    for (int i = 0; i < 13000; ++i) {  // 13 MB: three blocks of 4 MB and a part
      // The first letter runs through the alphabet, so lines lost, repeated or swapped nearby
      // change the comparison even though the rest of each line is the same.
      line[0] = static_cast<char>('a' + i % 26);
      ASSERT_EQ(std::fwrite(line.data(), 1, line.size(), f), line.size());
      expected.append(line, 0, line.size() - 1);
      expected += "\r\n";
    }
    // The commit comes while the stream is still open; the close after it must succeed as well and
    // add nothing.
    EXPECT_EQ(CommitTextStream(f), 0);
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_TRUE(ReadBytes(path) == expected) << "sync each file: " << syncEach;
  }
  // The switch outlives this test, so it is left on for whatever runs next in the process.
  sim::SetSyncEachFile(true);
}

// Line feeds at every place of a write, alone and in runs, in writes shorter than a block of the
// translation and in writes far larger than the stream's buffer, against a plain translation.
TEST_F(TextStreamTest, WritesOfAnyLengthTurnEveryLineFeedIntoCarriageReturnLineFeed) {
  std::mt19937 random(5);
  std::vector<std::string> writes;
  // Lengths 0 to 40 with one line feed at each possible place make 820 writes, and the runs of
  // nothing but line feeds add 41. Length 0 is an empty write, which must add nothing.
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string text(length, 'x');
      text[at] = '\n';
      writes.push_back(text);
    }
    writes.push_back(std::string(length, '\n'));
  }
  for (std::size_t size : {100u, 70000u, 300000u}) {
    std::string text;
    while (text.size() < size)
      text += random() % 3 == 0 ? '\n' : static_cast<char>('a' + random() % 26);
    writes.push_back(text);
  }
  // Each of these reaches the translation alone (flushed after it): a line feed, or several in
  // one block, near every place of writes about as long as the translation's look-ahead.
  const std::size_t flushedFrom = writes.size();
  for (int i = 0; i < 3000; ++i) {
    const std::size_t length = random() % 100;
    // The chance of a line feed is one in this number: 1 gives nothing but line feeds, while 40
    // often gives a text of under 100 characters with one or none.
    const unsigned oneIn = std::vector<unsigned>{1, 2, 5, 17, 40}[random() % 5];
    std::string text;
    while (text.size() < length)
      text += random() % oneIn == 0 ? '\n' : static_cast<char>('a' + random() % 26);
    writes.push_back(text);
  }
  const std::string path = PathFor("lengths");
  std::FILE* f = OpenTextStream(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::string expected;
  for (std::size_t w = 0; w < writes.size(); ++w) {
    const std::string& text = writes[w];
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    // Writes before this index are left to gather in the stream's buffer, so small ones can reach
    // the translation joined together.
    if (w >= flushedFrom) {
      ASSERT_EQ(std::fflush(f), 0);
    }
    for (char c : text) {
      if (c == '\n') expected += '\r';
      expected += c;
    }
  }
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_TRUE(ReadBytes(path) == expected);
}

TEST_F(TextStreamTest, ReadingFoldsLineEndsKeepsLoneCarriageReturnsAndStopsAtCtrlZ) {
  const std::string path = PathFor("read");
  // The literal is split after \x1A because a hex escape takes every hex digit that follows, and
  // the "a" of "after" is one.
  WriteBytes(path, std::string("a\r\nb\rc\n\r\r\nd\r\n\x1A"
                               "after\r\n"));
  std::FILE* f = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  // "\r\r\n" loses only the return next to the line feed, and "b\rc" keeps its return. The end of
  // file is reported although bytes remain after the Ctrl-Z.
  EXPECT_EQ(ReadAllText(f), "a\nb\rc\n\r\nd\n");
  EXPECT_TRUE(std::feof(f));
  std::fclose(f);
}

TEST_F(TextStreamTest, ReadingMatchesTextModeAcrossBufferBoundaries) {
  const std::string path = PathFor("mixed");
  std::string raw = MixedBytes(400000, 1);
  // A carriage return exactly at the end of the first buffer, its line feed in the next.
  raw[65535] = '\r';
  // Index 65535 is the last byte of the first 65536. The stream cannot tell whether to drop that
  // return until it has seen the next byte, which a reader with a 64 KiB buffer gets only from its
  // next read.
  raw[65536] = '\n';
  raw.back() = '\r';  // and a lone one as the very last byte
  WriteBytes(path, raw);
  std::FILE* f = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAllText(f), TextOf(raw));
  std::fclose(f);

  // Line by line, as the readers do.
  f = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string lines;
  char line[300];
  while (std::fgets(line, sizeof line, f)) lines += line;
  EXPECT_EQ(lines, TextOf(raw));
  std::fclose(f);
}

TEST_F(TextStreamTest, TellAfterEachLineIsRawOffsetAndSeekingThereReadsTheSameLine) {
  const std::string path = PathFor("seek");
  const std::string raw = MixedBytes(300000, 2);
  WriteBytes(path, raw);
  std::FILE* f = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(f, nullptr);

  // Raw offset after each text line ("\n" in text, which ends a line in raw at "\n" or "\r\n").
  std::vector<long> expectedOffsets;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // For "a\r\nb\n" this gives 3 and 5: the offset just past the line feed, with the dropped
    // return counted.
    if (raw[i] == '\n') expectedOffsets.push_back(static_cast<long>(i + 1));
  }
  std::vector<long> offsets;
  std::vector<std::string> lines;
  // The start of the file goes in first, so offsets[i] is where line i begins and offsets[i + 1]
  // where it ends.
  offsets.push_back(std::ftell(f));
  char line[400];
  while (std::fgets(line, sizeof line, f)) {
    lines.emplace_back(line);
    if (lines.back().back() != '\n') break;  // the last, unended line
    offsets.push_back(std::ftell(f));
  }
  ASSERT_EQ(offsets.front(), 0);
  ASSERT_GE(offsets.size(), expectedOffsets.size());
  for (std::size_t i = 0; i < expectedOffsets.size(); ++i) {
    ASSERT_EQ(offsets[i + 1], expectedOffsets[i]) << "after line " << i;
  }
  // At the end the position is the file's size, and seeking back from there works.
  EXPECT_EQ(std::fgetc(f), EOF);
  // Reading ahead must not show in the position, and neither must the returns dropped on the way:
  // the answer is the raw size, not the length of the text.
  EXPECT_EQ(std::ftell(f), static_cast<long>(raw.size()));

  std::mt19937 random(3);
  for (int k = 0; k < 300; ++k) {
    // The last line is left out because it may have no line feed, and then no offset was stored
    // for its end; this keeps offsets[i + 1] in range.
    const std::size_t i = random() % (lines.size() - 1);
    ASSERT_EQ(std::fseek(f, offsets[i], SEEK_SET), 0);
    // Asked before anything is read, so this checks the position set by the seek itself; the one
    // after fgets checks that counting goes on correctly from there.
    ASSERT_EQ(std::ftell(f), offsets[i]);
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    ASSERT_EQ(lines[i], line) << "line " << i << " at " << offsets[i];
    ASSERT_EQ(std::ftell(f), offsets[i + 1]);
  }
  std::fclose(f);
}

TEST_F(TextStreamTest, SeekToZeroRelativeToEveryOriginKeepsReading) {
  const std::string path = PathFor("origins");
  WriteBytes(path, "one\r\ntwo\r\nthree\r\n");
  std::FILE* f = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[32];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  // A seek by zero from the current place must land on the raw offset after "one\r\n", which is 5,
  // and not where the buffer's read-ahead stopped.
  ASSERT_EQ(std::fseek(f, 0, SEEK_CUR), 0);
  EXPECT_EQ(std::ftell(f), 5);
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "two\n");
  ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
  // 5 + 5 + 7 raw bytes; the text itself has only 14 characters.
  EXPECT_EQ(std::ftell(f), 17);
  EXPECT_EQ(std::fgetc(f), EOF);
  ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "one\n");
  std::rewind(f);
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

TEST_F(TextStreamTest, CtrlZEndsReadingUntilASeekPastIt) {
  const std::string path = PathFor("ctrlz");
  // Split for the same reason as above: "c" and "d" are hex digits and would be taken into the
  // escape.
  WriteBytes(path, std::string("ab\r\n\x1A"
                               "cd\r\n"));
  std::FILE* f = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAllText(f), "ab\n");
  EXPECT_EQ(std::ftell(f), 4);  // at the Ctrl-Z
  // A successful fseek clears the end-of-file state, so reading can start again at the byte after
  // the Ctrl-Z.
  ASSERT_EQ(std::fseek(f, 5, SEEK_SET), 0);
  EXPECT_EQ(ReadAllText(f), "cd\n");
  std::fclose(f);
}

TEST_F(TextStreamTest, TellWhileWritingCountsTheCarriageReturnsToCome) {
  const std::string path = PathFor("tellwrite");
  std::FILE* f = OpenTextStream(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("ab\ncd\n", f);
  // Six characters with two line feeds take 8 bytes on disk, so the unwritten text has to be
  // counted as it will be translated.
  EXPECT_EQ(std::ftell(f), 8);  // nothing flushed yet
  std::fflush(f);
  EXPECT_EQ(std::ftell(f), 8);
  std::fputs("e\n", f);
  // "e\n" adds three bytes to the 8 before it.
  EXPECT_EQ(std::ftell(f), 11);
  // Seeking back and overwriting writes at the raw offset.
  ASSERT_EQ(std::fseek(f, 4, SEEK_SET), 0);
  // Offset 4 is the "c" after "ab\r\n". Two characters without a line feed replace exactly "cd",
  // so the line end after them stays.
  std::fputs("XY", f);
  std::fclose(f);
  EXPECT_EQ(ReadBytes(path), "ab\r\nXY\r\ne\r\n");
}

TEST_F(TextStreamTest, AppendingAddsTextModeLinesAtTheEnd) {
  const std::string path = PathFor("append");
  WriteBytes(path, "first\r\n");
  std::FILE* f = OpenTextStream(path.c_str(), "a");
  ASSERT_NE(f, nullptr);
  std::fputs("second\n", f);
  // The 7 bytes already in the file plus 8 for "second\r\n", though the new line may still be in
  // the buffer.
  EXPECT_EQ(std::ftell(f), 15);
  std::fclose(f);
  EXPECT_EQ(ReadBytes(path), "first\r\nsecond\r\n");
}

TEST_F(TextStreamTest, UpdateModeSwitchesFromReadingToWritingAfterASeek) {
  const std::string path = PathFor("update");
  WriteBytes(path, "one\r\ntwo\r\n");
  std::FILE* f = OpenTextStream(path.c_str(), "r+");
  ASSERT_NE(f, nullptr);
  char line[16];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  // C requires a positioning call between reading and writing on an update stream. Here it also
  // fixes the write at raw offset 5, although the read may have buffered more.
  ASSERT_EQ(std::fseek(f, 0, SEEK_CUR), 0);
  // Translated, this is 5 bytes, the same as the "two\r\n" it overwrites.
  std::fputs("TWO\n", f);
  ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
  EXPECT_EQ(ReadAllText(f), "one\nTWO\n");
  std::fclose(f);
  EXPECT_EQ(ReadBytes(path), "one\r\nTWO\r\n");
}

TEST_F(TextStreamTest, UpdateModeReadsAtTheRawOffsetAfterWritesThatASeekFlushes) {
  const std::string path = PathFor("update_seek");
  WriteBytes(path, "one\r\ntwo\r\nthree\r\n");
  std::FILE* f = OpenTextStream(path.c_str(), "r+");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, 5, SEEK_SET), 0);
  std::fputs("TWO\n", f);
  // Still unwritten when the seek comes: it must not be read back as raw bytes up to offset 6.
  ASSERT_EQ(std::fseek(f, 6, SEEK_SET), 0);
  // The write put "TWO\r\n" at offsets 5 to 9, so offset 6 holds the new "W"; the old file had "w"
  // there.
  EXPECT_EQ(std::fgetc(f), 'W');
  ASSERT_EQ(std::fseek(f, 5, SEEK_SET), 0);
  // Replaces offsets 5 and 6 and leaves the "O" at 7, where the read below begins.
  std::fputs("tw", f);
  // A read larger than any buffer right after the seek that flushes the write.
  ASSERT_EQ(std::fseek(f, 0, SEEK_CUR), 0);
  std::vector<char> big(1 << 18);
  EXPECT_EQ(std::string(big.data(), std::fread(big.data(), 1, big.size(), f)), "O\nthree\n");
  std::fclose(f);
  EXPECT_EQ(ReadBytes(path), "one\r\ntwO\r\nthree\r\n");
}

// With "b" in the mode a lone line feed stays alone and "\r\n" stays two bytes, both in writing
// and in reading.
TEST_F(TextStreamTest, BinaryModesDoNotTranslate) {
  const std::string path = PathFor("binary");
  std::FILE* f = OpenTextStream(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("a\nb\r\n", f);
  std::fclose(f);
  EXPECT_EQ(ReadBytes(path), "a\nb\r\n");
  f = OpenTextStream(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAllText(f), "a\nb\r\n");
  std::fclose(f);
}

TEST_F(TextStreamTest, OpenFailuresAnswerNullWithErrno) {
  // Library calls do not clear errno on success, so it is set to zero before the call for the
  // value afterwards to mean something.
  errno = 0;
  EXPECT_EQ(OpenTextStream(PathFor("missing").c_str(), "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // An empty mode, an unknown letter, a second main letter, an unknown character after a valid
  // start, and a null mode, which must be refused without being read.
  const struct { const char* mode; } badModes[] = {{""}, {"q"}, {"rw"}, {"r+z"}, {nullptr}};
  for (const auto& c : badModes) {
    errno = 0;
    EXPECT_EQ(OpenTextStream(PathFor("bad").c_str(), c.mode), nullptr)
        << (c.mode ? c.mode : "null");
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(OpenTextStream(nullptr, "w"), nullptr);
}

TEST_F(TextStreamTest, PositionsBeyondTwoGigabytesWork) {
  const std::string path = PathFor("huge");
  // 3221225479, beyond the 2147483647 that a signed 32-bit offset can hold. The LL suffix makes
  // the product 64-bit; in int it would overflow. The tests use fseeko and ftello here because
  // they take off_t.
  const off_t far = 3LL * 1024 * 1024 * 1024 + 7;
  {
    std::FILE* f = OpenTextStream(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("head\n", f);
    ASSERT_EQ(fseeko(f, far, SEEK_SET), 0);  // the file stays sparse
    std::fputs("x\ny\n", f);
    // "x\r\ny\r\n" is 6 bytes on disk.
    EXPECT_EQ(ftello(f), far + 6);
    ASSERT_EQ(std::fclose(f), 0);
  }
  std::FILE* f = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fseeko(f, far, SEEK_SET), 0);
  EXPECT_EQ(ftello(f), far);
  char line[16];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "x\n");
  const off_t afterX = ftello(f);
  EXPECT_EQ(afterX, far + 3);
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "y\n");
  // Returns to an offset the stream itself reported, to show that such a value is exact at this
  // size too.
  ASSERT_EQ(fseeko(f, afterX, SEEK_SET), 0);
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "y\n");
  ASSERT_EQ(fseeko(f, 0, SEEK_END), 0);
  EXPECT_EQ(ftello(f), far + 6);
  std::fclose(f);
}

TEST_F(TextStreamTest, WriteObserverSeesWhatTheProgramWroteUntilTurnedOff) {
  std::string seen;
  // The observer keeps a reference to the local string, so it must be removed before the test
  // ends.
  sim::SetStreamWriteObserver([&](const char* data, std::size_t size) { seen.append(data, size); });
  const std::string path = PathFor("observed");
  std::FILE* f = OpenTextStream(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::string written;
  for (int i = 0; i < 20000; ++i) {
    std::fprintf(f, "[LOD 0 - Surface %i]\n", i);
    written += "[LOD 0 - Surface " + std::to_string(i) + "]\n";
  }
  std::fclose(f);
  // Compared only after the close, when no text can be left in the stream's buffer.
  EXPECT_EQ(seen, written);  // untranslated, every byte once

  sim::SetStreamWriteObserver(nullptr);
  // Emptied so that anything found below can only come from the second file.
  seen.clear();
  f = OpenTextStream(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("quiet\n", f);
  std::fclose(f);
  EXPECT_EQ(seen, "");
}

}  // namespace
