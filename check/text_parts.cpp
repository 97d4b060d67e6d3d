#include "check/text_parts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "paramfile/stream_lines.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t kReadPartBytes = size_t{8} << 20;

#ifndef _WIN32
// Fresh memory for size (> 0) bytes, in large pages where the system gives them: a file of many
// megabytes would otherwise cost a page fault every few kilobytes. Null when none is left.
char* MapMemory(size_t size) {
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  ::madvise(memory, size, MADV_HUGEPAGE);
#endif
  return static_cast<char*>(memory);
}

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

void PrefaultMemory([[maybe_unused]] void* begin, [[maybe_unused]] size_t size) {
#if !defined(_WIN32) && defined(MADV_POPULATE_WRITE)
  constexpr uintptr_t kPage = 4096;
  constexpr uintptr_t kPartBytes = uintptr_t{4} << 20;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + size) & ~(kPage - 1);
  if (end <= first || end - first < kPartBytes) return;  // not worth the threads
  RunParts((end - first + kPartBytes - 1) / kPartBytes, [&](size_t p) {
    const uintptr_t from = first + p * kPartBytes;
    ::madvise(reinterpret_cast<void*>(from), std::min(kPartBytes, end - from), MADV_POPULATE_WRITE);
  });
#endif
}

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
bool FileBytes::Read(const std::string& path, std::string& error) {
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
  capacity_ = expected + (size_t{1} << 16);
  data_ = MapMemory(capacity_);
  if (data_ == nullptr) {
    capacity_ = 0;
    failure = ENOMEM;
  } else {
    const size_t partCount = (expected + kReadPartBytes - 1) / kReadPartBytes;
    std::vector<int64_t> got(partCount);
    std::vector<int> errors(partCount);
    RunParts(partCount, [&](size_t p) {
      const size_t from = p * kReadPartBytes;
      const size_t size = std::min(kReadPartBytes, expected - from);
      got[p] = ReadAt(fd, data_ + from, size, static_cast<int64_t>(from));
      if (got[p] < 0) errors[p] = errno;
    });
    // The bytes up to the first part that came short (the file was cut meanwhile).
    for (size_t p = 0; p < partCount && failure == 0; ++p) {
      if (got[p] < 0) {
        failure = errors[p];
        break;
      }
      size_ += static_cast<size_t>(got[p]);
      if (size_ != std::min((p + 1) * kReadPartBytes, expected)) break;
    }
    while (failure == 0) {
      if (size_ == capacity_) {
        void* grown = ::mremap(data_, capacity_, capacity_ * 2, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED) {
          failure = ENOMEM;
          break;
        }
        data_ = static_cast<char*>(grown);
        capacity_ *= 2;
      }
      const int64_t more =
          ReadAt(fd, data_ + size_, capacity_ - size_, static_cast<int64_t>(size_));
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
  return true;
}
#else
bool FileBytes::Read(const std::string& path, std::string& error) {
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
  data_ = new char[bytes.size() + 1];
  std::memcpy(data_, bytes.data(), bytes.size());
  size_ = bytes.size();
  capacity_ = size_ + 1;
  return true;
}
#endif

std::string_view TextOfBytes(std::string_view bytes) {
  return bytes.substr(0, std::min(bytes.find('\x1a'), bytes.size()));
}

TextParts CutTextParts(std::string_view text, size_t partBytes) {
  TextParts parts;
  parts.offsets.push_back(0);
  for (size_t at = partBytes; at < text.size(); at = parts.offsets.back() + partBytes) {
    const void* feed = std::memchr(text.data() + at - 1, '\n', text.size() - (at - 1));
    if (feed == nullptr) break;
    const int64_t next = static_cast<const char*>(feed) - text.data() + 1;
    if (next >= static_cast<int64_t>(text.size())) break;
    parts.offsets.push_back(next);
  }
  std::vector<int64_t> feeds(parts.offsets.size());
  RunParts(parts.offsets.size(), [&](size_t p) {
    const int64_t end =
        p + 1 < parts.offsets.size() ? parts.offsets[p + 1] : static_cast<int64_t>(text.size());
    feeds[p] = CountLineFeeds(text.data() + parts.offsets[p], text.data() + end);
  });
  parts.lines.resize(parts.offsets.size());
  int64_t before = 0;
  for (size_t p = 0; p < feeds.size(); ++p) {
    parts.lines[p] = before;
    before += feeds[p];
  }
  return parts;
}

int64_t LineAtOffset(const TextParts& parts, std::string_view text, int64_t offset) {
  const size_t p =
      static_cast<size_t>(std::upper_bound(parts.offsets.begin(), parts.offsets.end(), offset) -
                          parts.offsets.begin() - 1);
  return parts.lines[p] + CountLineFeeds(text.data() + parts.offsets[p], text.data() + offset);
}

std::vector<LineRange> SplitLines(const TextParts& parts, int64_t offset, int64_t firstLine,
                                  int32_t lineCount) {
  std::vector<LineRange> ranges;
  size_t p =
      static_cast<size_t>(std::upper_bound(parts.offsets.begin(), parts.offsets.end(), offset) -
                          parts.offsets.begin() - 1);
  int64_t line = firstLine;
  int64_t at = offset;
  int32_t done = 0;
  while (done < lineCount) {
    // The lines up to the next part's first line; the last part takes the rest.
    int64_t take = lineCount - done;
    if (p + 1 < parts.offsets.size()) take = std::min(take, parts.lines[p + 1] - line);
    if (take > 0) {
      ranges.push_back(LineRange{at, done, static_cast<int32_t>(take)});
      done += static_cast<int32_t>(take);
      line += take;
    }
    if (++p >= parts.offsets.size()) break;  // the last part took the rest
    at = parts.offsets[p];
  }
  return ranges;
}
