#include "base/temporary_files.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr char kPrefix[] = ".orvelle-";
constexpr char kSuffix[] = ".tmp";
constexpr size_t kDigits = 8;

#ifndef _WIN32
// Whether fd is still what path names (not removed, nor another file put there since).
bool StillAt(int fd, const std::string& path) {
  struct stat held, now;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
         held.st_ino == now.st_ino;
}
#endif

}  // namespace

std::string TemporaryFileName(unsigned attempt) {
  const auto ticks =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  const unsigned long long tag = (ticks + attempt) * 0x9E3779B97F4A7C15ull;
  char name[32];
  std::snprintf(name, sizeof name, "%s%08llx%s", kPrefix, (tag >> 32) & 0xFFFFFFFFull, kSuffix);
  return name;
}

bool IsTemporaryFileName(const std::string& name) {
  const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
  if (name.size() != prefix + kDigits + suffix || name.compare(0, prefix, kPrefix) != 0 ||
      name.compare(prefix + kDigits, suffix, kSuffix) != 0) {
    return false;
  }
  return name.find_first_not_of("0123456789abcdef", prefix) == prefix + kDigits;
}

#ifdef _WIN32

bool HoldTemporary(const std::string& path, int* hold) {
  *hold = -1;
  std::error_code ec;
  return fs::exists(path, ec);
}

void ReleaseTemporary(int* hold) { *hold = -1; }

void RemoveStaleTemporaries(const std::string& folder,
                            const std::function<bool(const std::string& name)>& matches) {
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    // A file that a run has open refuses to be removed.
    std::error_code removeError;
    if (matches(it->path().filename().string()) && it->is_regular_file(removeError))
      fs::remove(it->path(), removeError);
  }
}

#else

bool HoldTemporary(const std::string& path, int* hold) {
  *hold = -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // One this run may not read (a umask that takes every right) it still writes, unheld.
    return errno == EACCES;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillAt(fd, path)) {
    ::close(fd);
    return false;
  }
  *hold = fd;
  return true;
}

void ReleaseTemporary(int* hold) {
  if (*hold >= 0) ::close(*hold);
  *hold = -1;
}

void RemoveStaleTemporaries(const std::string& folder,
                            const std::function<bool(const std::string& name)>& matches) {
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!matches(it->path().filename().string())) continue;
    const std::string path = it->path().string();
    // Not blocking: a pipe of that name waits for no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held;
    // The lock is taken only by a live run's hold; the name is removed only while it still
    // names what is locked, and before the lock goes.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && StillAt(fd, path)) {
      std::error_code removeError;
      if (S_ISDIR(held.st_mode)) {
        fs::remove_all(path, removeError);
      } else if (S_ISREG(held.st_mode)) {
        ::unlink(path.c_str());
      }
    }
    ::close(fd);
  }
}

#endif
