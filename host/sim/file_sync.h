#pragma once
// Simulator face: whether each output file is synced to its disk as it is written. A batch of
// many small files syncs the file system of its output folder once at its end instead
// (SyncFolderFileSystem, base/output_file.h): a file is still replaced whole by a rename, so a
// kill leaves the old file or the new one, but until that sync a power loss may lose either.

#include "host/host_export.h"

namespace sim {

// false: from now on, neither the command's writers (base/output_file.h) nor the host's file
// commits (CommitTextStream, MoveFileExA's MOVEFILE_WRITE_THROUGH) wait for the disk.
HOST_API void SetSyncEachFile(bool each);
// true (the default) while each file is synced as it is written.
HOST_API bool SyncEachFile();

// The syncs of a large file's data started while the file is still being written. A disk that
// keeps written data in a cache of its own empties it only when a sync asks, at a cost that
// grows with what it holds: a file synced once at its end waits for all of it then. Synced
// as it grows, one sync at a time in the background (the kernel's asynchronous I/O runs it on
// its own workers, no thread of ours), the closing sync finds little left to do. Only a hint:
// the closing sync still decides, and where the kernel refuses, nothing is lost.
struct EarlySyncs {
  void* ring = nullptr;   // the kernel's submission and completion queues; null until the first
  bool inFlight = false;  // a sync was started and has not been seen to end
  bool refused = false;   // the kernel gave no queues: no more are asked for
};

// Starts a sync of what fd's file holds now, unless the one started before is still under way,
// or files are not synced each (SyncEachFile() false).
HOST_API void StartEarlySync(EarlySyncs* syncs, int fd);
// Frees what syncs holds (a sync under way goes on in the kernel); it may be used again.
HOST_API void EndEarlySyncs(EarlySyncs* syncs);

}  // namespace sim
