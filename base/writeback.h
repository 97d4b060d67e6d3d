#pragma once
// Starting the disk's writeback of an output while it is written, and syncing what it wrote so
// far (host/sim/file_sync.h): the closing sync then finds most of the file on the disk, and the
// disk works while the writer formats the rest. Header only (as the ledger), so that the host's
// text streams share it.

#include <cstdint>

#include "base/speed_ledger.h"
#include "host/sim/file_sync.h"

#ifdef __linux__
#include <fcntl.h>
#endif

class Writeback {
 public:
  // Written bytes from which a writeback is started.
  static constexpr int64_t kBlock = int64_t{4} << 20;

  Writeback() = default;
  Writeback(const Writeback&) = delete;
  Writeback& operator=(const Writeback&) = delete;
  ~Writeback() { sim::EndEarlySyncs(&syncs_); }

  // Whether the bytes written since the last start make a block.
  bool Due(int64_t written) const { return written - from_ >= kBlock; }

  // Counts bytes written so far to fd (whose written bytes are all on their way to the file)
  // and starts the writeback of what was written since the last start, once that is a block,
  // and a sync of the file unless one is under way. Only a hint: a descriptor that is no file
  // (a pipe) or a kernel that refuses loses nothing.
  void Written(int fd, int64_t written) {
    if (!Due(written)) return;
#ifdef __linux__
    if (SpeedupOn(Speedup::kWriteback))
      (void)::sync_file_range(fd, from_, written - from_, SYNC_FILE_RANGE_WRITE);
#endif
    sim::StartEarlySync(&syncs_, fd);
    from_ = written;
  }

  // Everything up to written is counted as started (an append stream that moved to the end).
  void Skip(int64_t written) { from_ = written; }
  // The writer moved back to at: what it writes from there is not yet started.
  void MovedTo(int64_t at) { from_ = at < from_ ? at : from_; }

 private:
  int64_t from_ = 0;  // start of what is written but not yet handed to writeback
  sim::EarlySyncs syncs_;
};
