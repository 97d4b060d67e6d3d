#pragma once
// A file read whole into memory, for readers that go over its bytes more than once or hand them
// to a parser that wants them in one piece.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// Reads the first size bytes of fd (a file open for reading; its position is not used) into
// out, in parts of kTextPartBytes side by side on the host's work-item threads: the bytes read,
// up to the first part that came short (the file ended there), or -1 with *error (an errno).
int64_t ReadFileParts(int fd, char* out, size_t size, int* error);
