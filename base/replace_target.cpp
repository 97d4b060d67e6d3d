/*
 * Resolves an output path through its links and sorts what stands there, so that writers can
 * refuse whatever is neither absent nor a regular file. FollowLinks gives the path to rename onto,
 * KindOfTarget the kind that MayReplace judges, and OutputPathRefusal turns a refused kind into a
 * message.
 */
#include "base/replace_target.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string FollowLinks(const std::string& path) {
  fs::path at(path);
  std::error_code ec;
  // The bound ends a loop of links; the path returned is then still a link, which KindOfTarget
  // reports as unresolved.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(at, ec)); ++hops) {
    const fs::path next = fs::read_symlink(at, ec);
    if (ec) break;
    // A relative link counts from its own folder: a/x pointing to b gives a/b.
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return at.string();
}

TargetKind KindOfTarget(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // status is not_found only when the path leads to nothing; a loop of links or a folder that
  // may not be looked into leaves it unknown.
  if (!fs::status_known(status)) return TargetKind::kUnresolved;
  if (!fs::exists(status)) return TargetKind::kAbsent;
  if (fs::is_regular_file(status)) return TargetKind::kRegular;
  return fs::is_directory(status) ? TargetKind::kFolder : TargetKind::kOther;
}

std::string OutputPathRefusal(const std::string& path) {
  const char* why = nullptr;
  switch (KindOfTarget(path)) {
    case TargetKind::kAbsent:
    case TargetKind::kRegular:
      return {};
    case TargetKind::kFolder:
      why = "is not a regular file but a folder";
      break;
    case TargetKind::kOther:
      why = "is not a regular file but a device, a pipe or a socket";
      break;
    case TargetKind::kUnresolved:
      why =
          "is a symbolic link that leads to no file (a loop of links, or a folder on the way "
          "that may not be looked into)";
      break;
  }
  std::error_code ec;
  const bool link = fs::is_symlink(fs::symlink_status(path, ec));
  std::string text = path + ": " + why;
  // The unresolved text already speaks of a link, so the note is left out there.
  if (link && KindOfTarget(path) != TargetKind::kUnresolved) text += " (through a symbolic link)";
  return text + "; only a regular file is replaced";
}
