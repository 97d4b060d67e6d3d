#pragma once
// Simulator face: the answers to the plug-in's modal dialogs and the records of what it showed.

#include <functional>
#include <string>
#include <vector>

#include "host/host_export.h"
#include "host/windows_api.h"

namespace sim {

// One call of GetSaveFileNameA as the plug-in made it: the record as given (its pointers are
// the plug-in's and may be gone) and copies of the texts they pointed to.
struct SaveDialogCall {
  OPENFILENAMEA record;
  std::string filter;  // the whole double-NUL-ended list, NULs included, without the last NUL
  bool hasFilter = false;
  std::string initialFile;  // the path buffer's text on entry
  std::string title;
  bool hasTitle = false;
  std::string defExt;
  bool hasDefExt = false;
  bool answered = false;  // false: cancelled or failed
  // The dialog failed (answered 0 without a user's cancel): a record of an unknown size, no
  // path buffer, or an answer that does not fit the buffer (bufferTooSmall).
  bool failed = false;
  bool bufferTooSmall = false;
  std::string answer;   // the path handed back (the default extension added), when answered
  std::string refusal;  // why the save check refused the path (the dialog then cancelled)
};

// The next save dialog answers path, copied into the plug-in's buffer with its NUL. As the
// platform's dialog does, a file name typed without an extension gets the record's default
// extension (lpstrDefExt) after a "."; a path that then does not fit the buffer (nMaxFile) makes
// the dialog fail and answer 0 ...
HOST_API void QueueSaveDialogAnswer(const std::string& path);
// ... or is cancelled. A dialog with no queued answer is cancelled.
HOST_API void QueueSaveDialogCancel();
HOST_API const std::vector<SaveDialogCall>& SaveDialogCalls();

struct MessageBoxCall {
  HWND owner;
  std::string text;
  std::string title;
  UINT flags;
};
// Every message box shown, in order; each was answered IDOK. A null text is recorded as "" and a
// null title as "Error", the platform's default title.
HOST_API const std::vector<MessageBoxCall>& MessageBoxes();
// Copies every message box as "title: text" to stream as it is shown (null stops copying).
HOST_API void SetMessageBoxEcho(std::FILE* stream);

// The path a save dialog hands back for typed: typed with "." and defExt added when its file
// name (after the last "\\", "/" or ":") has no "." and defExt is neither null nor empty.
HOST_API std::string SavePathWithDefaultExtension(const std::string& typed, const char* defExt);

// A check of every path the save dialog is about to hand back, as the user confirming it: a
// non-empty answer refuses the path (recorded as the call's refusal) and the dialog cancels.
// An empty function (the default) accepts every path.
HOST_API void SetSaveDialogCheck(std::function<std::string(const std::string& path)> check);

// Forgets queued answers and recorded calls.
HOST_API void ResetDialogs();

}  // namespace sim
