#pragma once
// Streams for the ParameterBlock tests: scratch files in memory-like use, and their bytes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/test_folder.h"

// A binary scratch stream holding bytes, positioned at its start; closed by the caller.
inline std::FILE* StreamWithBytes(std::string_view bytes) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return nullptr;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  return file;
}

// Everything written to file so far, read from its start; the position is left at the end.
inline std::string BytesOf(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string bytes;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  return bytes;
}

inline std::string BytesOfFile(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return {};
  std::string bytes = BytesOf(file);
  std::fclose(file);
  return bytes;
}

// Writes bytes to path as they are (no line ends translated): false when it cannot.
inline bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// A path in the temporary folder that no other test (or parallel test program) uses.
inline std::filesystem::path UniqueTempPath(const char* stem) { return TestFolderPath(stem); }

// Closes a stream when the test ends, however it ends.
struct StreamCloser {
  std::FILE* file;
  ~StreamCloser() {
    if (file != nullptr) std::fclose(file);
  }
};
