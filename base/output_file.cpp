/*
 * Writes new bytes into a temporary file in the target's folder and renames it over the target.
 * Stage finds the target behind any links, then makes, fills and closes the temporary; Commit
 * renames it; Discard, which the destructor also calls, removes what was not committed. Between
 * these calls temporary_, target_ and hold_ carry the state, and Commit needs a Stage that
 * succeeded. The name lock is separate: Stage and Commit do not take it, so a caller that replaces
 * several files together brackets them with it.
 */
#include "base/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/replace_target.h"
#include "base/temporary_files.h"
#include "host/sim/file_sync.h"

namespace fs = std::filesystem;

int WriteAll(int fd, const void* bytes, size_t size) {
  const char* p = static_cast<const char*>(bytes);
  // A write may take only part of the bytes: when 6 of 10 are taken, p moves on by 6 and left
  // falls to 4. An interrupted call is repeated; a result of 0 ends the loop, which might
  // otherwise never finish.
  for (size_t left = size; left > 0;) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

int WriteSyncClose(int fd, const void* bytes, size_t size) {
  int error = WriteAll(fd, bytes, size);
  if (error == 0 && sim::SyncEachFile() && ::fsync(fd) != 0) error = errno;
  // The descriptor is closed even after a failed write, and the error of close counts only when
  // there was no earlier one.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

int SyncFolderFileSystem(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

bool StagedFile::Stage(const std::string& path, const std::function<int(int fd)>& write,
                       ReplaceFailure* failure) {
  Discard();
  const fs::path target(FollowLinks(path));
  // A loop of links would be replaced by the file, a folder or a device refuses the rename.
  if (const TargetKind kind = KindOfTarget(target.string()); !MayReplace(kind)) {
    *failure = {ReplaceFailure::kWrite,
                kind == TargetKind::kFolder       ? EISDIR
                : kind == TargetKind::kUnresolved ? ELOOP
                                                  : EINVAL,
                {}};
    return false;
  }
  // A bare name such as out.bin has an empty parent path; its temporary belongs in the working
  // folder.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  RemoveStaleTemporaries(folder.string(), IsTemporaryFileName);
  std::string temporary;
  int fd = -1;
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = (folder / TemporaryFileName(attempt)).string();
    // O_EXCL refuses a name already in use, the one failure of open that is worth another name.
    // Mode 0600 lasts only until the fchmod below, before any byte is written.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
    if (fd >= 0 && !HoldTemporary(temporary, &hold_)) {
      // Another run's clean-up took it between its making and its hold.
      ::close(fd);
      ::unlink(temporary.c_str());
      fd = -1;
      // The calls above may have changed errno, and after the last attempt this is the reason
      // reported.
      errno = EEXIST;
    }
  }
  if (fd < 0) {
    *failure = {ReplaceFailure::kCreate, errno, folder.string()};
    return false;
  }
  std::error_code ec;
  const fs::file_status old = fs::status(target, ec);
  if (!ec && fs::is_regular_file(old)) {
    ::fchmod(fd, static_cast<mode_t>(old.permissions()));
  } else {
    // The mask can only be read by setting one, so it is put back at once; a mask of 022 gives a
    // new file 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  // Set before write runs, so that Discard finds the temporary if it fails.
  temporary_ = temporary;
  target_ = target.string();
  int error = write(fd);
  if (error == 0 && sim::SyncEachFile() && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    Discard();
    *failure = {ReplaceFailure::kWrite, error, {}};
    return false;
  }
  return true;
}

bool StagedFile::Commit(ReplaceFailure* failure) {
  if (temporary_.empty()) {
    *failure = {ReplaceFailure::kWrite, EINVAL, {}};
    return false;
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    // Kept before Discard, whose own calls may change errno.
    const int error = errno;
    Discard();
    *failure = {ReplaceFailure::kWrite, error, {}};
    return false;
  }
  // The rename used up this name; forgetting it leaves Discard nothing to remove.
  temporary_.clear();
  ReleaseTemporary(&hold_);
  return true;
}

void StagedFile::Discard() {
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
  ReleaseTemporary(&hold_);
}

bool ReplaceFileBytes(const std::string& path, const void* bytes, size_t size,
                      ReplaceFailure* failure) {
  StagedFile staged;
  return staged.Stage(
             path, [&](int fd) { return WriteAll(fd, bytes, size); }, failure) &&
         staged.Commit(failure);
}

bool ReplaceFileSaying(const std::string& path, const void* bytes, size_t size,
                       std::string* error) {
  ReplaceFailure failure;
  if (ReplaceFileBytes(path, bytes, size, &failure)) return true;
  *error = failure.step == ReplaceFailure::kCreate
               ? "cannot create a file in " + failure.folder + ": " + std::strerror(failure.error)
               : "cannot write " + path + ": " + std::strerror(failure.error);
  return false;
}

namespace {

std::string LockPathOf(const std::string& target) {
  const fs::path path(target);
  // For out/a.gltf this is out/.a.gltf.lock.
  return (path.parent_path() / ("." + path.filename().string() + ".lock")).string();
}

}  // namespace

int LockOutputName(const std::string& target) {
  const std::string lock = LockPathOf(target);
  for (;;) {
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return -1;
    }
    // The last holder removes the file before it lets go: a lock taken on a removed file is
    // no one's, and the name is tried again.
    struct stat held, now;
    // The same device and inode mean that the name still leads to the locked file.
    if (::fstat(fd, &held) == 0 && ::lstat(lock.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino) {
      return fd;
    }
    ::close(fd);
  }
}

void UnlockOutputName(const std::string& target, int lock) {
  // A failed LockOutputName gives -1, and then there is nothing to undo.
  if (lock < 0) return;
  ::unlink(LockPathOf(target).c_str());
  ::close(lock);
}
