#pragma once
// Which file an output replaces, and whether it may: a symbolic link is followed to the file it
// names, so that the link stays and that file is replaced, as an editor saving through the link
// would; only a regular file (or nothing) is replaced there, since a rename would put a file in
// place of a folder, a device or a pipe. Every writer of whole files asks here.

#include <string>

enum class TargetKind { kAbsent, kRegular, kFolder, kOther };

// The file path leads to, links followed (at most 40 hops); path itself when it is no link.
std::string FollowLinks(const std::string& path);

// What is at path now, links followed.
TargetKind KindOfTarget(const std::string& path);

inline bool MayReplace(TargetKind kind) {
  return kind == TargetKind::kAbsent || kind == TargetKind::kRegular;
}
