#include "paramfile/output_file.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "host/text_stream.h"
#include "host/windows_api.h"
#include "paramfile/replace_target.h"

namespace {

namespace fs = std::filesystem;

// A name in target's folder that no other writer picks: a mark of this program and a number
// from the clock, tried until one is free. It does not grow with the target's name, so a path
// that the save dialog took still has room for it.
std::string TemporaryName(const std::string& target, unsigned attempt) {
  const auto ticks =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  const unsigned long long tag = (ticks + attempt) * 0x9E3779B97F4A7C15ull;
  char name[32];
  std::snprintf(name, sizeof name, ".orvelle-%08llx.tmp", (tag >> 32) & 0xFFFFFFFFull);
  return (fs::path(target).parent_path() / name).string();
}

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
  file->target = FollowLinks(path);
  file->temporary.clear();
  file->stream = nullptr;
  const TargetKind kind = KindOfTarget(file->target);
  if (!MayReplace(kind)) {
    errno = kind == TargetKind::kFolder ? EISDIR : kind == TargetKind::kUnresolved ? ELOOP : EINVAL;
    return false;
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(file->target, attempt);
    file->stream = OpenTextStream(name.c_str(), "wx");
    if (file->stream != nullptr) {
      file->temporary = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool CommitOutputFile(OutputFile* file) {
  if (file->stream == nullptr) return false;
  bool written = std::ferror(file->stream) == 0;
  written = CommitTextStream(file->stream) == 0 && written;
  written = std::fclose(file->stream) == 0 && written;
  file->stream = nullptr;
  if (written) {
    KeepPermissions(file->target, file->temporary);
    written = MoveFileExA(file->temporary.c_str(), file->target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!written) {
    const int saved = errno;
    std::remove(file->temporary.c_str());
    errno = saved;
  }
  return written;
}

void DiscardOutputFile(OutputFile* file) {
  if (file->stream != nullptr) std::fclose(file->stream);
  file->stream = nullptr;
  if (!file->temporary.empty()) std::remove(file->temporary.c_str());
}
