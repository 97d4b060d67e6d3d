// The Windows calls of the plug-in that are neither windows nor dialogs.

#include "host/windows_api.h"

#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "host/sim/file_sync.h"

namespace sim {
void CountCommonControlsInit();
}

void InitCommonControls(void) { sim::CountCommonControlsInit(); }

BOOL IsCharAlphaA(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return TRUE;
  // The letters of Windows-1252 above ASCII.
  switch (c) {
    case 0x83:
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0x9F:
    case 0xAA:
    case 0xB5:
    case 0xBA:
      return TRUE;
    default:
      break;
  }
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || c >= 0xF8 ? TRUE : FALSE;
}

namespace {

// Lets go of the file a rename replaced, on the calling thread: the command starts no thread
// beside the host's work items, and the replacement is whole and in place already.
void ReleaseReplacedFile(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace

BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
  if (existing == nullptr || newName == nullptr) return FALSE;
  int replaced = -1;  // the file at newName, held so that the rename does not free it
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
    // A hard link fails when the name is taken; the old name then goes.
    if (link(existing, newName) != 0) return FALSE;
    unlink(existing);
  } else {
    replaced = open(newName, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (std::rename(existing, newName) != 0) {
      if (replaced >= 0) close(replaced);
      return FALSE;
    }
  }
  if ((flags & MOVEFILE_WRITE_THROUGH) && sim::SyncEachFile()) {
    // The rename is in the folder's entries: sync the folder that holds the new name.
    std::string folder(newName);
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
  }
  ReleaseReplacedFile(replaced);
  return TRUE;
}

#endif
