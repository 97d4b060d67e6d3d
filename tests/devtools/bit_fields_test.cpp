/*
 * Pins down how bit fields are read and written at a cursor made of a byte index and a bit
 * position, where position 0 is the most significant bit. Tests of single fields compare exact
 * bytes, including what a write does to bits that were already there; the random round trip then
 * mixes fields of 1, 4, 8 and 16 bits behind one another. Since a write clears the positions after
 * it, fields have to be written front to back into a zeroed buffer to read back exactly.
 */
#include "devtools/bit_fields.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The functions under test take both members by reference and move them on by the width of the
// field, so one cursor can be passed from call to call.
struct Cursor {
  int32_t bit = 0;
  int32_t byte = 0;
};

TEST(BitFields, LeadingBitMasksKeepPositionsUpToIndex) {
  const uint8_t expected[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(LeadingBitMasks[i], expected[i]) << i;
}

TEST(BitFields, ReadBitWalksMostSignificantFirstIntoNextByte) {
  const uint8_t buffer[2] = {0xA5, 0x00};
  Cursor c;
  std::vector<int> bits;
  for (int i = 0; i < 8; ++i) bits.push_back(ReadBit(buffer, c.bit, c.byte));
  EXPECT_EQ(bits, (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(c.bit, 0);
  EXPECT_EQ(c.byte, 1);
}

TEST(BitFields, ReadNibbleAcrossByteBoundary) {
  const uint8_t buffer[2] = {0x03, 0xC0};
  // Positions 6 and 7 of 0x03 give 11 and the first two of 0xC0 give 11, together 15. The cursor
  // ends at 6 + 4 = 10, which is byte 1, bit 2.
  Cursor c{6, 0};
  EXPECT_EQ(ReadNibble(buffer, c.bit, c.byte), 15);
  EXPECT_EQ(c.bit, 2);
  EXPECT_EQ(c.byte, 1);
}

TEST(BitFields, ReadNibbleAtEveryPosition) {
  const uint8_t buffer[2] = {0x5A, 0xC3};  // 0101 1010 1100 0011
  // From position 3, for example, the bits are 1, 1, 0, 1, which is 0xD. Positions 0 to 4 stay
  // within the first byte; 5 to 7 take bits from the second.
  const uint8_t expected[8] = {0x5, 0xB, 0x6, 0xD, 0xA, 0x5, 0xB, 0x6};
  for (int32_t pos = 0; pos < 8; ++pos) {
    Cursor c{pos, 0};
    EXPECT_EQ(ReadNibble(buffer, c.bit, c.byte), expected[pos]) << pos;
    EXPECT_EQ(c.bit, (pos + 4) % 8);
    // A nibble from position 4 uses up its byte exactly, and the cursor already stands at bit 0 of
    // the next one.
    EXPECT_EQ(c.byte, pos + 4 >= 8 ? 1 : 0);
  }
}

TEST(BitFields, WriteNibbleAcrossByteBoundarySplitsIt) {
  uint8_t buffer[2] = {0, 0};
  Cursor c{6, 0};
  // 0xA is 1010: its first half, 10, fills positions 6 and 7 (0x02) and its second half, 10, opens
  // the next byte (0x80).
  WriteNibble(0xA, buffer, c.bit, c.byte);
  EXPECT_EQ(buffer[0], 0x02);
  EXPECT_EQ(buffer[1], 0x80);
  EXPECT_EQ(c.bit, 2);
  EXPECT_EQ(c.byte, 1);
}

TEST(BitFields, WriteNibbleUsesOnlyLowByteAndReplacesNextByte) {
  uint8_t buffer[2] = {0x00, 0xFF};
  Cursor c{5, 0};
  WriteNibble(0x10F, buffer, c.bit, c.byte);  // low byte 0x0F
  EXPECT_EQ(buffer[0], 0x07);
  EXPECT_EQ(buffer[1], 0x80);  // the whole next byte replaced: its positions after the nibble 0
}

// As WriteBit does, a nibble keeps a 1 already set where it starts and clears what follows it.
TEST(BitFields, WriteNibbleOverSetBitsKeepsItsFirstBitAndClearsTheRest) {
  uint8_t byte = 0xFF;
  Cursor c{2, 0};
  WriteNibble(0, &byte, c.bit, c.byte);
  // Positions 0 and 1 lie before the nibble and stay, position 2 keeps its old 1, and 3 to 7 are
  // cleared: 1110 0000.
  EXPECT_EQ(byte, 0xE0);
  uint8_t two[2] = {0xFF, 0xFF};
  Cursor d{6, 0};
  WriteNibble(0, two, d.bit, d.byte);
  EXPECT_EQ(two[0], 0xFF);  // positions 6 and 7 are only ORed
  EXPECT_EQ(two[1], 0x00);
}

TEST(BitFields, WriteWordAlignedAndAtHalfByteReadsBack) {
  struct Case {
    int32_t start;
    std::vector<uint8_t> bytes;
  };
  for (const Case& k : {Case{0, {0x12, 0x34, 0x00}}, Case{4, {0x01, 0x23, 0x40}}}) {
    std::vector<uint8_t> buffer(3, 0);
    Cursor w{k.start, 0};
    WriteWord(0x1234, buffer.data(), w.bit, w.byte);
    EXPECT_EQ(buffer, k.bytes) << "start " << k.start;
    Cursor r{k.start, 0};
    EXPECT_EQ(ReadWord(buffer.data(), r.bit, r.byte), 0x1234);
    EXPECT_EQ(r.bit, w.bit);
    EXPECT_EQ(r.byte, w.byte);
  }
}

TEST(BitFields, WriteBitKeepsEarlierPositionsAndAnOldOneAndClearsTheRest) {
  uint8_t byte = 0xFF;
  Cursor c{3, 0};
  WriteBit(0, &byte, c.bit, c.byte);
  // Writing 0 over the 1 at position 3 leaves it set, because the new bit is only ORed in;
  // positions 4 to 7 are cleared.
  EXPECT_EQ(byte, 0xF0);
  EXPECT_EQ(c.bit, 4);

  uint8_t zero = 0x00;
  Cursor d{2, 0};
  WriteBit(5, &zero, d.bit, d.byte);  // any nonzero value writes 1
  EXPECT_EQ(zero, 0x20);
}

// Fields written front to back into a zeroed buffer from one cursor read back exactly, with
// the same sequence of readers.
TEST(BitFields, MixedFieldsRoundTripFromAnyStartPosition) {
  // The fixed seed gives the same trials on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<int> kinds(40);
    std::vector<unsigned> values(40);
    for (size_t i = 0; i < kinds.size(); ++i) {
      kinds[i] = static_cast<int>(random() % 4);
      unsigned limits[4] = {2, 16, 256, 65536};
      values[i] = random() % limits[kinds[i]];
    }
    // Forty fields of at most 16 bits after a start of at most 7 bits need 81 bytes, so 100 leave
    // room to spare.
    std::vector<uint8_t> buffer(100, 0);
    int32_t start = static_cast<int32_t>(random() % 8);
    Cursor w{start, 0};
    for (size_t i = 0; i < kinds.size(); ++i) {
      switch (kinds[i]) {
        case 0:
          WriteBit(static_cast<int>(values[i]), buffer.data(), w.bit, w.byte);
          break;
        case 1:
          WriteNibble(values[i], buffer.data(), w.bit, w.byte);
          break;
        case 2:
          WriteByte(static_cast<uint8_t>(values[i]), buffer.data(), w.bit, w.byte);
          break;
        default:
          WriteWord(static_cast<uint16_t>(values[i]), buffer.data(), w.bit, w.byte);
          break;
      }
    }
    Cursor r{start, 0};
    for (size_t i = 0; i < kinds.size(); ++i) {
      unsigned got = 0;
      switch (kinds[i]) {
        case 0:
          got = static_cast<unsigned>(ReadBit(buffer.data(), r.bit, r.byte));
          break;
        case 1:
          got = ReadNibble(buffer.data(), r.bit, r.byte);
          break;
        case 2:
          got = ReadByte(buffer.data(), r.bit, r.byte);
          break;
        default:
          got = ReadWord(buffer.data(), r.bit, r.byte);
          break;
      }
      ASSERT_EQ(got, values[i]) << "trial " << trial << " field " << i;
    }
    EXPECT_EQ(r.bit, w.bit);
    EXPECT_EQ(r.byte, w.byte);
  }
}

// The smoothing test reads a 32-bit word held least significant byte first: the cursor at
// byte p / 8, position p % 8 yields bit 8 * (p / 8) + 7 - p % 8.
TEST(BitFields, ReadBitOverWordBytesYieldsSmoothingBitOfPass) {
  for (int bit = 0; bit < 32; ++bit) {
    uint32_t word = 1u << bit;
    const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                              static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    for (int pass = 0; pass < 32; ++pass) {
      Cursor c{pass % 8, pass / 8};
      // Pass 0 reads bit 7, pass 7 reads bit 0 and pass 8 reads bit 15, so the passes do not
      // follow the order of the bits in the word.
      int expected = (8 * (pass / 8) + 7 - pass % 8) == bit ? 1 : 0;
      EXPECT_EQ(ReadBit(bytes, c.bit, c.byte), expected) << "bit " << bit << " pass " << pass;
    }
  }
}

}  // namespace
