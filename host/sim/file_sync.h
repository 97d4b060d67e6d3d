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

}  // namespace sim
