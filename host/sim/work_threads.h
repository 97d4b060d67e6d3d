#pragma once
// Simulator face: how many threads run the plug-in's work items (RunWorkItems).

#include "host/host_export.h"

namespace sim {

// count threads (the caller's among them) from the next RunWorkItems on; 0 or less: one per
// CPU the process may run on (its affinity mask). 1 runs every item in order on the calling thread.
HOST_API void SetWorkThreads(int count);
// The number in use now (at least 1).
HOST_API int WorkThreads();

}  // namespace sim
