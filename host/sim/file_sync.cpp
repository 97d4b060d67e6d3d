#include "host/sim/file_sync.h"

#include <atomic>

namespace sim {

namespace {
std::atomic<bool> gSyncEachFile{true};
}  // namespace

void SetSyncEachFile(bool each) { gSyncEachFile.store(each, std::memory_order_relaxed); }

bool SyncEachFile() { return gSyncEachFile.load(std::memory_order_relaxed); }

}  // namespace sim
