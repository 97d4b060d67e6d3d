/*
 * Follows symbolic links by hand to the path that a rename has to hit, and sorts what stands there
 * into the kinds that MayReplace judges.
 */
#include "paramfile/replace_target.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string FollowLinks(const std::string& path) {
  fs::path at(path);
  std::error_code ec;
  // The limit ends a circle of links, which would otherwise never stop.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(at, ec)); ++hops) {
    const fs::path next = fs::read_symlink(at, ec);
    if (ec) break;
    // A relative link counts from the folder that holds it: /a/link naming b/f leads to /a/b/f.
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return at.string();
}

TargetKind KindOfTarget(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return TargetKind::kAbsent;
  if (fs::is_regular_file(status)) return TargetKind::kRegular;
  return fs::is_directory(status) ? TargetKind::kFolder : TargetKind::kOther;
}
