#pragma once
// A file's bytes held once in memory and cut into parts at line starts, so that readers can take
// the lines of one block part by part, side by side on the host's work-item threads. The parts
// depend on the text alone, never on the number of threads.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "host/work_items.h"

// A file's bytes as on disk, read whole into memory that this object owns.
class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Reads the file at path (large files in parts, side by side): false with error ("cannot be
  // opened: reason", "cannot be read: reason") and no bytes otherwise. Throws std::bad_alloc
  // when there is no memory for the bytes.
  bool Read(const std::string& path, std::string& error);
  std::string_view View() const { return std::string_view(data_, size_); }

 private:
  void Release();
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// What a text-mode stream reads of a file's bytes: everything before the first Ctrl-Z.
std::string_view TextOfBytes(std::string_view bytes);

struct TextParts {
  std::vector<int64_t> offsets;  // start of each part (a line start), ascending; the first is 0
  std::vector<int64_t> lines;    // line feeds before each part's start: its first line, 0-based
};

inline constexpr size_t kTextPartBytes = size_t{1} << 20;

// The parts of text, each about partBytes (> 0) long or one line where lines are longer; one
// part for a shorter text (an empty one too). Counts the lines in parallel.
TextParts CutTextParts(std::string_view text, size_t partBytes = kTextPartBytes);

// The 0-based line of text that begins at offset (a line start within text).
int64_t LineAtOffset(const TextParts& parts, std::string_view text, int64_t offset);

// A run of lines of one block that lies in one part.
struct LineRange {
  int64_t offset = 0;  // start of its first line in the text
  int64_t first = 0;   // index of its first line among the block's lines
  int32_t count = 0;
};

// The lineCount lines of a block whose first line, line firstLine, begins at offset, as ranges in
// order, one per part they touch; none for no lines.
std::vector<LineRange> SplitLines(const TextParts& parts, int64_t offset, int64_t firstLine,
                                  int32_t lineCount);

// Makes the memory pages that lie wholly in [begin, begin + size) present, side by side on the
// host's work-item threads, so that a first write in one pass (a vector's resize after its
// reserve) does not fault them in one at a time. Contents are unchanged; where the system
// cannot, nothing happens.
void PrefaultMemory(void* begin, size_t size);

// Runs work(i) for every i from 0 to count - 1 on the host's work-item threads, perhaps side by
// side, and returns when all have run; an exception of an item is thrown here once all have
// ended (the first by item order). work must send nothing to the debugger output.
template <class Work>
void RunParts(size_t count, Work&& work) {
  if (count == 0) return;
  // Each item keeps what it threw, so that the one thrown here is the first by item order,
  // whatever the threads' timing.
  std::vector<std::exception_ptr> failures(count);
  RunWorkItems(static_cast<int>(count), [&](int item) {
    try {
      work(static_cast<size_t>(item));
    } catch (...) {
      failures[static_cast<size_t>(item)] = std::current_exception();
    }
  });
  for (std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}
