#pragma once
// Bit fields of 1, 4, 8 and 16 bits at a bit cursor that walks a byte buffer, most significant
// bit first. The cursor is the caller's: bitPosition 0 to 7 (0 is the byte's 0x80) and
// byteIndex, the current byte. Every function advances the cursor by its field's size. Nothing
// is checked: the caller keeps the position within 0 to 7 and every byte touched within the
// buffer (a nibble at position 5 to 7 touches the next byte too).

#include <cstdint>

// Entry i has the top i + 1 bits set: AND with it keeps positions 0 to i of a byte.
extern const uint8_t LeadingBitMasks[8];

// The bit at the cursor, 0 or 1.
int ReadBit(const uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex);
// Writes 1 for any nonzero value, else 0. Positions before the cursor keep their bits, a 1 at
// the cursor stays, and the rest of the byte becomes 0.
void WriteBit(int value, uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex);
// The 4 bits at the cursor, 0 to 15.
uint8_t ReadNibble(const uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex);
// Only value's low byte is used; callers pass 0 to 15. As in WriteBit, bits already set where
// the nibble lies stay set (from position 0 to 4: its first bit; from 5 to 7: its bits in the
// current byte), and the rest of the byte in which the nibble ends becomes 0.
void WriteNibble(unsigned value, uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex);
// Two nibbles, high first.
uint8_t ReadByte(const uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex);
void WriteByte(uint8_t value, uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex);
// Two bytes, high first.
uint16_t ReadWord(const uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex);
void WriteWord(uint16_t value, uint8_t* buffer, int32_t& bitPosition, int32_t& byteIndex);
