#pragma once
// Simulator face: what the plug-in sent to the debugger output.

#include <cstdio>
#include <string>
#include <vector>

#include "host/host_export.h"

namespace sim {

// Every text sent with OutputDebugStringA since the last clear, one entry per call, in order.
HOST_API const std::vector<std::string>& DebugMessages();
// All of them joined, as a debugger would show them.
HOST_API std::string DebugText();
HOST_API void ClearDebugMessages();
// Copies every text to stream as it is sent (null stops copying).
HOST_API void SetDebugEcho(std::FILE* stream);

}  // namespace sim
