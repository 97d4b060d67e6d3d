/*
 * Builds the wide fields out of narrow ones: a word is two bytes and a byte is two nibbles, so
 * only the bit and nibble functions touch the buffer and move the caller's cursor, through
 * Advance. Writers split a value in the order in which readers join it, so fields written into a
 * zeroed buffer come back from the same sequence of reads started at the same cursor.
 */
#include "devtools/bit_fields.h"

const uint8_t LeadingBitMasks[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

namespace {

// One carry is enough, because bits is 1 or 4 and the position starts within 0 to 7: position 6
// plus 4 gives 10, which becomes position 2 of the next byte.
void Advance(int32_t bits, int32_t& bitPosition, int32_t& byteIndex) {
  bitPosition += bits;
  if (bitPosition >= 8) {
    byteIndex += 1;
    bitPosition -= 8;
  }
}

}  // namespace

int ReadBit(const uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex) {
  int bit = (buffer[byteIndex] >> (7 - bitPosition)) & 1;
  Advance(1, bitPosition, byteIndex);
  return bit;
}

void WriteBit(int value, uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex) {
  unsigned bit = value != 0 ? 1u : 0u;
  buffer[byteIndex] = static_cast<uint8_t>((buffer[byteIndex] & LeadingBitMasks[bitPosition]) |
                                           (bit << (7 - bitPosition)));
  Advance(1, bitPosition, byteIndex);
}

uint8_t ReadNibble(const uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex) {
  uint8_t current = buffer[byteIndex];
  uint8_t nibble;
  if (bitPosition <= 4) {
    nibble = static_cast<uint8_t>((current >> (4 - bitPosition)) & 0x0F);
  } else {
    // The shifts work on 8-bit values: what leaves the byte is lost.
    uint8_t high = static_cast<uint8_t>(current << (bitPosition - 4));
    // At position 6, high holds the byte's last two bits moved up by 2, and the next byte shifted
    // down by 6 supplies the two low bits.
    nibble = static_cast<uint8_t>((high & 0x0F) | (buffer[byteIndex + 1] >> (12 - bitPosition)));
  }
  Advance(4, bitPosition, byteIndex);
  return nibble;
}

void WriteNibble(unsigned value, uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex) {
  uint8_t v = static_cast<uint8_t>(value & 0xFF);
  if (bitPosition <= 4) {
    buffer[byteIndex] = static_cast<uint8_t>((buffer[byteIndex] & LeadingBitMasks[bitPosition]) |
                                             static_cast<uint8_t>(v << (4 - bitPosition)));
  } else {
    buffer[byteIndex] = static_cast<uint8_t>(buffer[byteIndex] | (v >> (bitPosition - 4)));
    // The next byte is replaced whole, so its positions after the nibble are 0.
    buffer[byteIndex + 1] = static_cast<uint8_t>(v << (12 - bitPosition));
  }
  Advance(4, bitPosition, byteIndex);
}

uint8_t ReadByte(const uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex) {
  // Two statements fix the order: each read moves the cursor, so the high half must be taken
  // first.
  uint8_t high = ReadNibble(buffer, bitPosition, byteIndex);
  uint8_t low = ReadNibble(buffer, bitPosition, byteIndex);
  return static_cast<uint8_t>((high << 4) | low);
}

void WriteByte(uint8_t value, uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex) {
  WriteNibble(value >> 4, buffer, bitPosition, byteIndex);
  WriteNibble(value & 0x0F, buffer, bitPosition, byteIndex);
}

uint16_t ReadWord(const uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex) {
  uint8_t high = ReadByte(buffer, bitPosition, byteIndex);
  uint8_t low = ReadByte(buffer, bitPosition, byteIndex);
  return static_cast<uint16_t>((high << 8) | low);
}

void WriteWord(uint16_t value, uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex) {
  WriteByte(static_cast<uint8_t>(value >> 8), buffer, bitPosition, byteIndex);
  WriteByte(static_cast<uint8_t>(value & 0xFF), buffer, bitPosition, byteIndex);
}
