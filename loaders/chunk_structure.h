#pragma once
// The chunk structure of a 3D Studio .3ds file, checked before the file reaches lib3ds, which
// trusts every length and count it reads. A chunk is a 16-bit identifier, a 32-bit length that
// includes its 6-byte header, and its data; the chunks that hold others hold nothing but whole
// chunks after their own data.

#include <cstdint>
#include <string>
#include <string_view>

// The first fault found: the chunk it is in, where it starts, and what is wrong.
struct ChunkFault {
  uint16_t id = 0;
  uint64_t offset = 0;
  std::string message;  // "chunk 0x4110 (points) at offset 1234: ..." or, for the file as a
                        // whole, a message without a chunk
};

// Checks bytes (a whole .3ds file) chunk by chunk: identifiers and lengths, nesting within the
// parent chunk and the file, the sizes of the data lib3ds reads from the chunks it knows (point,
// face, texture coordinate and smoothing lists, face material lists and their face numbers,
// names and their length limits, animation tracks and their key counts), and the keyframer's
// node numbers (unique, parents without loops). Answers true when the file may be handed to
// lib3ds; false with *fault (non-null) set to the first fault.
bool Check3dsChunks(std::string_view bytes, ChunkFault* fault);
