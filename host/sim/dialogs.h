#pragma once
// Simulator face: the answers to the plug-in's modal dialogs and the records of what it showed.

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
};

// The next save dialog answers path, copied into the plug-in's buffer with its NUL. A path that
// does not fit the buffer (nMaxFile) makes the dialog fail and answer 0, as the platform's
// does; the path is used as given (no default extension is added) ...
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

// Forgets queued answers and recorded calls.
HOST_API void ResetDialogs();

}  // namespace sim
