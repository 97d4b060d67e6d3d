#include "base/file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/memory_hint.h"
#include "base/text_parts.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <io.h>
#endif

namespace {

#ifndef _WIN32
// Reads size bytes at offset of fd into out: the count read (short at the end of the file), or
// -1 with errno. A stream without positions is read from where it stands.
int64_t ReadAt(int fd, char* out, size_t size, int64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    // A pipe has no positions: it is read in order, which is how it is asked for then.
    if (got < 0 && errno == ESPIPE) got = ::read(fd, out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}
#endif

}  // namespace

#ifndef _WIN32
int64_t ReadFileParts(int fd, char* out, size_t size, int* error, int64_t offset,
                      size_t partBytes) {
  const size_t partCount = (size + partBytes - 1) / partBytes;
  std::vector<int64_t> got(partCount);
  std::vector<int> errors(partCount);
  RunParts(partCount, [&](size_t p) {
    const size_t from = p * partBytes;
    got[p] = ReadAt(fd, out + from, std::min(partBytes, size - from),
                    offset + static_cast<int64_t>(from));
    if (got[p] < 0) errors[p] = errno;
  });
  // The bytes up to the first part that came short (the file was cut meanwhile).
  int64_t total = 0;
  for (size_t p = 0; p < partCount; ++p) {
    if (got[p] < 0) {
      *error = errors[p];
      return -1;
    }
    total += got[p];
    if (static_cast<size_t>(total) != std::min((p + 1) * partBytes, size)) break;
  }
  return total;
}
#endif

#ifndef _WIN32
FileWindows::~FileWindows() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileWindows::Open(const std::string& path, std::string& error, size_t windowBytes) {
  if (fd_ >= 0) ::close(fd_);
  held_ = handed_ = 0;
  bufferOffset_ = 0;
  ended_ = false;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  windowBytes_ = std::max<size_t>(windowBytes, 1);
  return true;
}

bool FileWindows::Fill(size_t size, std::string& error) {
  if (buffer_.size() < size) buffer_.resize(size);
  int failure = 0;
  const int64_t got =
      ReadFileParts(fd_, buffer_.data() + held_, size - held_, &failure,
                    bufferOffset_ + static_cast<int64_t>(held_), kTextWindowPartBytes);
  if (got < 0) {
    error = std::string("cannot be read: ") + std::strerror(failure);
    return false;
  }
  ended_ = held_ + static_cast<size_t>(got) < size;
  held_ += static_cast<size_t>(got);
  return true;
}

bool FileWindows::Next(std::string_view* window, int64_t* offset, std::string& error) {
  // The bytes after the last window move to the front, and the rest of the window is read.
  buffer_.erase(0, handed_);
  held_ -= handed_;
  bufferOffset_ += static_cast<int64_t>(handed_);
  handed_ = 0;
  for (;;) {
    if (!ended_ && held_ < windowBytes_ && !Fill(windowBytes_, error)) return false;
    const std::string_view held(buffer_.data(), held_);
    const size_t end = WindowEnd(held, windowBytes_, ended_);
    if (end == 0 && ended_) return false;  // nothing left
    if (end > 0) {
      handed_ = end;
      *window = held.substr(0, end);
      *offset = bufferOffset_;
      return true;
    }
    // A line longer than what is held: the window grows until it ends.
    if (!Fill(held_ + windowBytes_, error)) return false;
  }
}

bool FileWindows::ReadAgain(int64_t offset, size_t size, std::string_view* bytes,
                            std::string& error) {
  handed_ = held_ = 0;
  bufferOffset_ = offset;
  if (!Fill(size, error)) return false;
  if (held_ < size) {
    error = "cannot be read: the file changed while it was read";
    return false;
  }
  *bytes = std::string_view(buffer_.data(), size);
  return true;
}
#endif

FileBytes::~FileBytes() { Release(); }

void FileBytes::Release() {
#ifndef _WIN32
  if (data_ != nullptr) ::munmap(data_, capacity_);
#else
  delete[] data_;
#endif
  data_ = nullptr;
  size_ = capacity_ = 0;
}

#ifndef _WIN32
bool FileBytes::Read(const std::string& path, std::string& error, size_t padding) {
  Release();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    error = std::string("cannot be opened: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    error = std::string("cannot be opened: ") + std::strerror(EISDIR);
    ::close(fd);
    return false;
  }
  // The size is a hint: parts of it are read side by side, then on to the file's end, so that
  // a file that changed size meanwhile is read as it is by then.
  const size_t expected = status.st_size > 0 ? static_cast<size_t>(status.st_size) : 0;
  int failure = 0;
  capacity_ = expected + (size_t{1} << 16) + padding;
  void* memory =
      ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    capacity_ = 0;
    failure = ENOMEM;
  } else {
    data_ = static_cast<char*>(memory);
    BackWithMemory(data_, expected);
    const int64_t got = ReadFileParts(fd, data_, expected, &failure);
    if (got >= 0) size_ = static_cast<size_t>(got);
    while (failure == 0) {
      if (size_ + padding == capacity_) {
        void* grown = ::mremap(data_, capacity_, capacity_ * 2, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED) {
          failure = ENOMEM;
          break;
        }
        data_ = static_cast<char*>(grown);
        capacity_ *= 2;
      }
      const int64_t more =
          ReadAt(fd, data_ + size_, capacity_ - padding - size_, static_cast<int64_t>(size_));
      if (more < 0) failure = errno;
      if (more <= 0) break;
      size_ += static_cast<size_t>(more);
    }
  }
  ::close(fd);
  if (failure != 0) {
    Release();
    // No room for the bytes is no fault of the file.
    if (failure == ENOMEM) throw std::bad_alloc();
    error = std::string("cannot be read: ") + std::strerror(failure);
    return false;
  }
  std::memset(data_ + size_, ' ', padding);
  return true;
}
#else
bool FileBytes::Read(const std::string& path, std::string& error, size_t padding) {
  Release();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  std::string bytes;
  char chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "cannot be read";
    return false;
  }
  data_ = new char[bytes.size() + padding + 1];
  std::memcpy(data_, bytes.data(), bytes.size());
  std::memset(data_ + bytes.size(), ' ', padding);
  size_ = bytes.size();
  capacity_ = size_ + padding + 1;
  return true;
}
#endif
