// The debugger output: every text the plug-in sends is kept in order.

#include "host/sim/debug_output.h"

#include <string>
#include <vector>

#include "host/windows_api.h"

namespace {

std::vector<std::string>& Messages() {
  static std::vector<std::string> messages;
  return messages;
}

std::FILE*& Echo() {
  static std::FILE* echo = nullptr;
  return echo;
}

}  // namespace

#ifndef _WIN32
void OutputDebugStringA(LPCSTR text) {
  // A debugger shows nothing for a null text; keep the record free of it too.
  if (text == nullptr) return;
  Messages().emplace_back(text);
  if (std::FILE* echo = Echo()) {
    std::fputs(text, echo);
    std::fflush(echo);
  }
}
#endif

namespace sim {

const std::vector<std::string>& DebugMessages() { return Messages(); }

std::string DebugText() {
  std::string all;
  for (const std::string& m : Messages()) all += m;
  return all;
}

void ClearDebugMessages() { Messages().clear(); }

void SetDebugEcho(std::FILE* stream) { Echo() = stream; }

}  // namespace sim
