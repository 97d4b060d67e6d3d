#include "host/sim/file_sync.h"

#include <atomic>
#include <new>

#include "base/speed_ledger.h"

#ifdef __linux__
#include <liburing.h>
#endif

namespace sim {

namespace {
std::atomic<bool> gSyncEachFile{true};
}  // namespace

void SetSyncEachFile(bool each) { gSyncEachFile.store(each, std::memory_order_relaxed); }

bool SyncEachFile() { return gSyncEachFile.load(std::memory_order_relaxed); }

#ifdef __linux__

// io_uring rather than the older asynchronous I/O calls: their context's teardown, at the latest
// when the process ends, waits tens of milliseconds for the kernel.
void StartEarlySync(EarlySyncs* syncs, int fd) {
  if (!SyncEachFile() || !SpeedupOn(Speedup::kEarlySync) || syncs->refused) return;
  auto* ring = static_cast<io_uring*>(syncs->ring);
  if (ring == nullptr) {
    // Never a throw: this runs inside the C library's writes.
    ring = new (std::nothrow) io_uring;
    if (ring == nullptr) return;
    if (io_uring_queue_init(2, ring, 0) != 0) {
      delete ring;
      syncs->refused = true;  // io_uring turned off, or a filter that refuses it
      return;
    }
    syncs->ring = ring;
  }
  if (syncs->inFlight) {
    io_uring_cqe* done = nullptr;
    if (io_uring_peek_cqe(ring, &done) != 0) return;
    io_uring_cqe_seen(ring, done);
    syncs->inFlight = false;
  }
  io_uring_sqe* request = io_uring_get_sqe(ring);
  if (request == nullptr) return;
  // fdatasync's: the file's times are left to the closing sync.
  io_uring_prep_fsync(request, fd, IORING_FSYNC_DATASYNC);
  syncs->inFlight = io_uring_submit(ring) == 1;
}

void EndEarlySyncs(EarlySyncs* syncs) {
  auto* ring = static_cast<io_uring*>(syncs->ring);
  if (ring == nullptr) return;
  io_uring_queue_exit(ring);
  delete ring;
  *syncs = EarlySyncs{};
}

#else

void StartEarlySync(EarlySyncs*, int) {}
void EndEarlySyncs(EarlySyncs*) {}

#endif

}  // namespace sim
