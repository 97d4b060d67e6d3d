#pragma once
// A text cut into parts at line starts, so that readers can take the lines of one block part by
// part, side by side on the host's work-item threads; and the one size of a part, for every pass
// that goes over many megabytes in pieces. The parts depend on the text alone, never on the
// number of threads.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/speed_ledger.h"
#include "host/work_items.h"

// What a text-mode stream reads of a file's bytes: everything before the first Ctrl-Z.
std::string_view TextOfBytes(std::string_view bytes);

struct TextParts {
  std::vector<int64_t> offsets;  // start of each part (a line start), ascending; the first is 0
  std::vector<int64_t> lines;    // line feeds before each part's start: its first line, 0-based
  int64_t lineFeeds = 0;         // line feeds in the whole text
};

// The size of a part: large enough that an item's start costs nothing beside its work, small
// enough that a file of a few tens of megabytes keeps every thread busy.
inline constexpr size_t kTextPartBytes = size_t{1} << 20;

// The parts of kTextPartBytes (the last one shorter) that size bytes make: 0 for none.
inline size_t PartCount(size_t size) { return (size + kTextPartBytes - 1) / kTextPartBytes; }

// The size of a window: what a reader that never holds a large file whole takes of it at a time,
// read and checked in parts of kTextWindowPartBytes side by side: many more parts than threads,
// so that the last ones of a window leave few threads idle.
inline constexpr size_t kTextWindowBytes = size_t{8} << 20;
inline constexpr size_t kTextWindowPartBytes = kTextWindowBytes / 64;

// Where the first window of text ends when it holds at most windowBytes (> 0): just after its
// last line feed within them, else just after the first line feed (a longer line is taken
// whole); text.size() when text fits whole, and 0 when more text is needed to tell (no line feed
// and not last: text does not run to the end). The one rule of windows.
size_t WindowEnd(std::string_view text, size_t windowBytes, bool last);

// The parts of text, each about partBytes (> 0) long or one line where lines are longer; one
// part for a shorter text (an empty one too). Counts the lines in parallel (unless the ledger's
// "parts" is off: then in order on the calling thread).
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

// Runs work(i) for every i from 0 to count - 1 on the host's work-item threads, perhaps side by
// side, and returns when all have run; an exception of an item is thrown here once all have
// ended (the first by item order). work must send nothing to the debugger output. With the
// ledger's "parts" off, the items run in order here. A loader may call it; an item that calls it
// runs the inner items itself, in order.
template <class Work>
void RunParts(size_t count, Work&& work) {
  if (count == 0) return;
  if (!SpeedupOn(Speedup::kParts)) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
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
