#pragma once
// Output files replaced whole or not at all. The new text goes to a temporary file beside the
// target (same folder, so the rename stays on one disk); only once every byte was written and
// synced is it renamed over the target in one step. A refused, failed or cancelled export, or a
// kill, leaves an existing file as it was; a temporary file left by a kill is never read, and the
// next export beside it removes it (temporary_files.h).

#include <cstdio>
#include <string>

struct OutputFile {
  std::string target;           // the file that is replaced (a symbolic link's target, followed)
  std::string temporary;        // where the text goes until it is committed
  std::FILE* stream = nullptr;  // text mode ("w"); null when closed
  int hold = -1;                // keeps the temporary file from another run's clean-up

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // A file neither committed nor discarded (an exception went through its export) is discarded.
  ~OutputFile();
};

// Removes the temporary files that killed runs left in path's folder, creates the temporary file
// for path and opens it for text writing. false (errno tells why,
// nothing is left behind) when it cannot be created, or when something other than a regular
// file (a folder, a device, a pipe) is at path: that is never replaced.
bool OpenOutputFile(const std::string& path, OutputFile* file);

// Flushes, syncs and closes the stream, then renames the temporary file over the target.
// false when any write, the sync, the close or the rename failed: the temporary file is then
// removed and the target is as it was.
bool CommitOutputFile(OutputFile* file);

// Closes the stream and removes the temporary file; the target stays as it was.
void DiscardOutputFile(OutputFile* file);
