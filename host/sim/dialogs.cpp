// The modal dialogs: save dialogs answered from a queue, message boxes recorded.

#include "host/sim/dialogs.h"

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

struct DialogState {
  std::deque<std::optional<std::string>> answers;  // empty optional: cancel
  std::vector<sim::SaveDialogCall> saveCalls;
  std::vector<sim::MessageBoxCall> messageBoxes;
  std::FILE* messageBoxEcho = nullptr;
  std::function<std::string(const std::string&)> saveCheck;
};

DialogState& State() {
  static DialogState state;
  return state;
}

#ifndef _WIN32  // helpers of the stand-in's own save dialog; Windows runs the platform's
// The list ends at its first empty string; an unterminated list is cut at a sane bound rather
// than read past its end forever.
std::string CopyFilterList(const char* filter) {
  constexpr std::size_t kMaxFilter = 1 << 16;
  std::size_t n = 0;
  while (n < kMaxFilter && filter[n] != '\0') {
    n += std::strlen(filter + n) + 1;
  }
  return std::string(filter, n);
}

// Offsets of the file name and of its extension within a path, as the dialog reports them.
void SetNameOffsets(OPENFILENAMEA* record, const std::string& path) {
  std::size_t name = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') name = i + 1;
  }
  std::size_t ext = 0;
  for (std::size_t i = name; i < path.size(); ++i) {
    if (path[i] == '.') ext = i + 1;
  }
  if (ext == path.size()) ext = 0;
  record->nFileOffset = static_cast<WORD>(name);
  record->nFileExtension = static_cast<WORD>(ext);
}
#endif

}  // namespace

#ifndef _WIN32
BOOL GetSaveFileNameA(LPOPENFILENAMEA record) {
  if (record == nullptr) return FALSE;
  DialogState& state = State();
  sim::SaveDialogCall call{};
  // Only the part of the record that the caller declared is read.
  const std::size_t declared = record->lStructSize;
  const bool sizeKnown = declared == sizeof(OPENFILENAMEA) ||
                         declared == static_cast<std::size_t>(OPENFILENAME_SIZE_VERSION_400A);
  std::memcpy(&call.record, record, sizeKnown ? declared : 0);
  if (record->lpstrFilter) {
    call.filter = CopyFilterList(record->lpstrFilter);
    call.hasFilter = true;
  }
  if (record->lpstrFile && record->nMaxFile > 0) {
    call.initialFile = std::string(record->lpstrFile, strnlen(record->lpstrFile, record->nMaxFile));
  }
  if (record->lpstrTitle) {
    call.title = record->lpstrTitle;
    call.hasTitle = true;
  }
  if (sizeKnown && record->lpstrDefExt) {
    call.defExt = record->lpstrDefExt;
    call.hasDefExt = true;
  }

  // A record of an unknown size fails before any dialog shows; no queued answer is used.
  if (!sizeKnown) {
    call.failed = true;
    state.saveCalls.push_back(call);
    return FALSE;
  }
  std::optional<std::string> answer;
  if (!state.answers.empty()) {
    answer = state.answers.front();
    state.answers.pop_front();
  }
  if (answer) *answer = sim::SavePathWithDefaultExtension(*answer, record->lpstrDefExt);
  if (answer && state.saveCheck) call.refusal = state.saveCheck(*answer);
  if (!call.refusal.empty()) {
    // Refused as the user would refuse it: the dialog is cancelled.
  } else if (answer && record->lpstrFile != nullptr && answer->size() < record->nMaxFile) {
    std::memcpy(record->lpstrFile, answer->c_str(), answer->size() + 1);
    SetNameOffsets(record, *answer);
    call.answered = true;
    call.answer = *answer;
  } else if (answer) {
    // No buffer, or the path does not fit it: the dialog fails, as the platform's does, rather
    // than hand back a cut path that names another file.
    call.failed = true;
    call.bufferTooSmall = record->lpstrFile != nullptr;
  }
  state.saveCalls.push_back(call);
  return call.answered ? TRUE : FALSE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR title, UINT flags) {
  DialogState& state = State();
  sim::MessageBoxCall call{owner, text ? text : "", title ? title : "Error", flags};
  if (state.messageBoxEcho) {
    std::fprintf(state.messageBoxEcho, "%s: %s\n", call.title.c_str(), call.text.c_str());
    std::fflush(state.messageBoxEcho);
  }
  state.messageBoxes.push_back(std::move(call));
  return IDOK;
}
#endif

namespace sim {

void QueueSaveDialogAnswer(const std::string& path) { State().answers.emplace_back(path); }

std::string SavePathWithDefaultExtension(const std::string& typed, const char* defExt) {
  if (defExt == nullptr || defExt[0] == '\0') return typed;
  const size_t name = typed.find_last_of("\\/:");
  const size_t from = name == std::string::npos ? 0 : name + 1;
  if (typed.find('.', from) != std::string::npos) return typed;
  return typed + "." + defExt;
}

void SetSaveDialogCheck(std::function<std::string(const std::string& path)> check) {
  State().saveCheck = std::move(check);
}

void QueueSaveDialogCancel() { State().answers.emplace_back(std::nullopt); }

const std::vector<SaveDialogCall>& SaveDialogCalls() { return State().saveCalls; }

const std::vector<MessageBoxCall>& MessageBoxes() { return State().messageBoxes; }

void SetMessageBoxEcho(std::FILE* stream) { State().messageBoxEcho = stream; }

void ResetDialogs() {
  DialogState& state = State();
  state.answers.clear();
  state.saveCalls.clear();
  state.messageBoxes.clear();
}

}  // namespace sim
