#pragma once
// Which file an output replaces, and whether it may: a symbolic link is followed to the file it
// names, so that the link stays and that file is replaced, as an editor saving through the link
// would; only a regular file (or nothing) is replaced there, since a rename would put a file in
// place of a folder, a device or a pipe, or of a link that leads nowhere a file can be. Every
// writer of whole files asks here.

#include <string>

// kUnresolved: the path cannot be followed to a file or to nothing (a loop of symbolic links, a
// chain of more than 40, a folder on the way that may not be looked into).
enum class TargetKind { kAbsent, kRegular, kFolder, kOther, kUnresolved };

// The file path leads to, links followed (at most 40 hops); path itself when it is no link.
std::string FollowLinks(const std::string& path);

// What is at path now, links followed.
TargetKind KindOfTarget(const std::string& path);

inline bool MayReplace(TargetKind kind) {
  return kind == TargetKind::kAbsent || kind == TargetKind::kRegular;
}

// Why no output may be written at path, "PATH: is a folder; only a regular file is replaced";
// empty when it may (nothing or a regular file there, links followed). The one rule of every
// verb that writes a file, asked before anything is read.
std::string OutputPathRefusal(const std::string& path);
