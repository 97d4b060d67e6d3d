#pragma once
// A file read whole into memory, for readers that go over its bytes more than once or hand them
// to a parser that wants them in one piece.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_parts.h"

// A file's bytes as on disk, read whole into memory that this object owns.
class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Reads the file at path (large files in parts, side by side), with padding readable bytes
  // (spaces) behind its own, for a parser that reads past the end in blocks: false with error
  // ("cannot be opened: reason", "cannot be read: reason") and no bytes otherwise. Throws
  // std::bad_alloc when there is no memory for the bytes.
  bool Read(const std::string& path, std::string& error, size_t padding = 0);
  std::string_view View() const { return std::string_view(data_, size_); }

 private:
  void Release();
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Reads the size bytes of fd from offset (a file open for reading; its position is not used)
// into out, in parts of partBytes (> 0) side by side on the host's work-item threads: the bytes
// read, up to the first part that came short (the file ended there), or -1 with *error (an
// errno).
int64_t ReadFileParts(int fd, char* out, size_t size, int* error, int64_t offset = 0,
                      size_t partBytes = kTextPartBytes);

#ifndef _WIN32
// A file read window by window (WindowEnd's rule, text_parts.h), for a reader that holds only a
// window of a large file at a time: its memory stays about one window, whatever the file's size.
class FileWindows {
 public:
  FileWindows() = default;
  ~FileWindows();
  FileWindows(const FileWindows&) = delete;
  FileWindows& operator=(const FileWindows&) = delete;

  // false with error ("cannot be opened: reason") when path cannot be opened for reading.
  bool Open(const std::string& path, std::string& error, size_t windowBytes);
  // The next window and where it begins in the file, valid until the next call: false at the
  // end of the file, or with error ("cannot be read: reason"). Throws std::bad_alloc when there
  // is no room for a window (a line of many megabytes).
  bool Next(std::string_view* window, int64_t* offset, std::string& error);
  // The size bytes at offset (a window handed out before, for a second pass once Next has come
  // to the end), valid until the next call: false with error when they cannot be read, or
  // fewer (the file changed).
  bool ReadAgain(int64_t offset, size_t size, std::string_view* bytes, std::string& error);

 private:
  bool Fill(size_t size, std::string& error);  // makes room for size bytes in buffer_
  int fd_ = -1;
  size_t windowBytes_ = 0;
  std::string buffer_;  // its first held_ bytes are those of the file from bufferOffset_
  size_t held_ = 0;
  size_t handed_ = 0;  // of them the last window's
  int64_t bufferOffset_ = 0;
  bool ended_ = false;  // the file's end is in buffer_
};
#endif
