#include "paramfile/binary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "paramfile/replace_target.h"

namespace fs = std::filesystem;

int WriteSyncClose(int fd, const void* bytes, size_t size) {
  const char* p = static_cast<const char*>(bytes);
  int error = 0;
  for (size_t left = size; left > 0 && error == 0;) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 sets no errno, so ENOSPC stands in and ends the loop.
      error = n < 0 ? errno : ENOSPC;
    } else {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

bool ReplaceFileBytes(const std::string& path, const void* bytes, size_t size,
                      ReplaceFailure* failure) {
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
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string temporary = (folder / ".orvelle-XXXXXX").string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    *failure = {ReplaceFailure::kCreate, errno, folder.string()};
    return false;
  }
  std::error_code ec;
  const fs::file_status old = fs::status(target, ec);
  if (!ec && fs::is_regular_file(old)) {
    ::fchmod(fd, static_cast<mode_t>(old.permissions()));
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  int error = WriteSyncClose(fd, bytes, size);
  if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    std::remove(temporary.c_str());
    *failure = {ReplaceFailure::kWrite, error, {}};
    return false;
  }
  return true;
}
