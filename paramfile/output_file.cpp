/*
 * Writes a file's new text to a held temporary beside it, then moves that over the target. A
 * non-null stream marks an export in progress: a failed open leaves it null, and commit and
 * discard both reset it, so the destructor acts only on an abandoned export.
 */
#include "paramfile/output_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/replace_target.h"
#include "base/temporary_files.h"
#include "host/text_stream.h"
#include "host/windows_api.h"

namespace {

namespace fs = std::filesystem;

// Best effort: errors are dropped, and without an old regular file the temporary keeps its own
// permissions.
void KeepPermissions(const std::string& from, const std::string& to) {
  std::error_code ec;
  const fs::file_status old = fs::status(from, ec);
  if (!ec && fs::is_regular_file(old)) fs::permissions(to, old.permissions(), ec);
}

}  // namespace

OutputFile::~OutputFile() {
  if (stream != nullptr) DiscardOutputFile(this);
}

bool OpenOutputFile(const std::string& path, OutputFile* file) {
  // Links are resolved first, since a rename onto a link would replace the link itself.
  file->target = FollowLinks(path);
  file->temporary.clear();
  file->stream = nullptr;
  const TargetKind kind = KindOfTarget(file->target);
  if (!MayReplace(kind)) {
    errno = kind == TargetKind::kFolder ? EISDIR : kind == TargetKind::kUnresolved ? ELOOP : EINVAL;
    return false;
  }
  const fs::path folder = fs::path(file->target).parent_path();
  RemoveStaleTemporaries(folder.string(), IsTemporaryFileName);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = (folder / TemporaryFileName(attempt)).string();
    // The "x" makes an existing name fail with EEXIST instead of being truncated; the next attempt
    // then tries another name.
    file->stream = OpenTextStream(name.c_str(), "wx");
    if (file->stream == nullptr) {
      if (errno != EEXIST) return false;
      continue;
    }
    if (HoldTemporary(name, &file->hold)) {
      file->temporary = name;
      return true;
    }
    // Another run's clean-up took it between its making and its hold.
    std::fclose(file->stream);
    file->stream = nullptr;
    std::remove(name.c_str());
  }
  errno = EEXIST;
  return false;
}

bool CommitOutputFile(OutputFile* file) {
  if (file->stream == nullptr) return false;
  bool written = std::ferror(file->stream) == 0;
  // The call stands before && so that it runs even after a failed write.
  written = CommitTextStream(file->stream) == 0 && written;
  written = std::fclose(file->stream) == 0 && written;
  file->stream = nullptr;
  if (written) {
    KeepPermissions(file->target, file->temporary);
    written = MoveFileExA(file->temporary.c_str(), file->target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!written) {
    // The removal may overwrite errno, which should still tell why the commit failed.
    const int saved = errno;
    std::remove(file->temporary.c_str());
    errno = saved;
  }
  // Held until the temporary is moved or removed, so no clean-up can take it earlier.
  ReleaseTemporary(&file->hold);
  return written;
}

void DiscardOutputFile(OutputFile* file) {
  if (file->stream != nullptr) std::fclose(file->stream);
  file->stream = nullptr;
  if (!file->temporary.empty()) std::remove(file->temporary.c_str());
  ReleaseTemporary(&file->hold);
}
