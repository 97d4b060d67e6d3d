#pragma once
// Inside paramfile/: whole lines and 64-bit positions of C streams.

#include <cstdint>
#include <cstdio>
#include <string>

// Reads one line whole, whatever its length, up to and including its line feed (NUL bytes
// included). false when the stream had nothing left to read (line is then empty).
bool ReadWholeLine(std::FILE* file, std::string& line);

// Moves file to offset from its start: false for a negative offset or a failed seek.
bool SeekStream(std::FILE* file, int64_t offset);

// The position of file, or -1.
int64_t TellStream(std::FILE* file);
