#pragma once
// Binary output files (a picture, a glTF file and its buffer) written as they are: the command's
// text streams would turn line feeds into CR LF. A file is complete on disk before it is renamed
// into place, so a failure or a kill leaves an existing file as it was.

#include <cstddef>
#include <functional>
#include <string>

// Writes every byte to fd, syncs and closes it (either way). 0, or the errno of the step that
// failed (ENOSPC for a write that took nothing). The sync is left out while sim::SyncEachFile()
// is false (host/sim/file_sync.h): a batch syncs its output folder once at its end.
int WriteSyncClose(int fd, const void* bytes, size_t size);

// Waits until everything written to the file system that holds folder is on its disk (syncfs).
// 0, or the errno of the step that failed.
int SyncFolderFileSystem(const std::string& folder);

// Where ReplaceFileBytes stopped, and why.
struct ReplaceFailure {
  enum Step { kNone, kCreate, kWrite } step = kNone;
  int error = 0;       // errno
  std::string folder;  // where the temporary file was to be made (kCreate)
};

// The one way the converters replace an output file: its new bytes in a temporary file in the
// same folder, given the old file's permissions (a new one those of any new file of the
// user's), synced, and renamed over it once written whole, so that a failure or a kill leaves
// an existing file as it was. A writer of several files stages them all, then commits each.
class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile() { Discard(); }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Makes the temporary beside the file path leads to (links followed; see replace_target.h)
  // and hands its descriptor to write, which writes the file's bytes (it neither syncs nor
  // closes) and answers 0 or the errno of its failure; then syncs and closes it. false with
  // *failure, and nothing left behind. The temporaries that killed runs left in that folder are
  // removed first (temporary_files.h).
  bool Stage(const std::string& path, const std::function<int(int fd)>& write,
             ReplaceFailure* failure);
  // Renames the staged file over its target: false with *failure (kWrite) and the temporary
  // removed.
  bool Commit(ReplaceFailure* failure);
  // Removes the temporary, if one is staged.
  void Discard();

 private:
  std::string temporary_;  // empty when nothing is staged
  std::string target_;
  int hold_ = -1;
};

// Writes every byte to fd: 0, or the errno of the write that failed (ENOSPC for one that took
// nothing).
int WriteAll(int fd, const void* bytes, size_t size);

// Replaces the file path leads to with bytes, as StagedFile does. false leaves no temporary
// file behind.
bool ReplaceFileBytes(const std::string& path, const void* bytes, size_t size,
                      ReplaceFailure* failure);

// ReplaceFileBytes with its failure said in *error: "cannot create a file in FOLDER: REASON" or
// "cannot write PATH: REASON".
bool ReplaceFileSaying(const std::string& path, const void* bytes, size_t size, std::string* error);

// An exclusive lock on the name of an output, for a writer that replaces several files together
// (a .gltf and its .bin): a file ".NAME.lock" beside target, locked (flock) until
// UnlockOutputName, which removes it. Waits while another run holds it. The descriptor to pass
// to UnlockOutputName, or -1 (errno) when the lock file cannot be made; a kill leaves at most
// an empty lock file, which the next run takes and removes.
int LockOutputName(const std::string& target);
void UnlockOutputName(const std::string& target, int lock);
