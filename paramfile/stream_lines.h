#pragma once
// Inside paramfile/: whole lines and 64-bit positions of C streams.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Reads one line whole, whatever its length, up to and including its line feed (NUL bytes
// included). false when the stream had nothing left to read (line is then empty).
bool ReadWholeLine(std::FILE* file, std::string& line);
// The same without a copy where the platform allows: line views either a buffer of this thread
// or storage (which may be left untouched); the next read of either replaces it.
bool ReadWholeLine(std::FILE* file, std::string& storage, std::string_view& line);

// Moves file to offset from its start: false for a negative offset or a failed seek.
bool SeekStream(std::FILE* file, int64_t offset);

// The position of file, or -1.
int64_t TellStream(std::FILE* file);
