#include "host/work_items.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/sim/work_threads.h"

namespace {

// Every item runs exactly once before RunWorkItems returns, whatever the thread count and the
// number of items (none, one, fewer than threads, many); an item that runs items of its own gets
// them all run too.
TEST(WorkItems, EveryItemRunsOnceBeforeTheCallReturns) {
  for (int threads : {1, 2, 8}) {
    sim::SetWorkThreads(threads);
    EXPECT_EQ(sim::WorkThreads(), threads);
    for (int count : {0, 1, 3, 1000}) {
      std::vector<int> runs(static_cast<size_t>(count), 0);
      std::vector<std::atomic<int>> inner(static_cast<size_t>(count));
      RunWorkItems(count, [&](int i) {
        ++runs[static_cast<size_t>(i)];
        RunWorkItems(2, [&](int) { ++inner[static_cast<size_t>(i)]; });
      });
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ(runs[static_cast<size_t>(i)], 1) << threads << " threads, item " << i;
        ASSERT_EQ(inner[static_cast<size_t>(i)].load(), 2) << threads << " threads, item " << i;
      }
    }
  }
  sim::SetWorkThreads(0);
  EXPECT_EQ(sim::WorkThreads(),
            static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

// With several threads the items do run side by side: two items that each wait for the other
// both finish.
TEST(WorkItems, ItemsRunSideBySideOnSeveralThreads) {
  sim::SetWorkThreads(2);
  std::atomic<int> arrived{0};
  RunWorkItems(2, [&](int) {
    ++arrived;
    while (arrived.load() < 2) std::this_thread::yield();
  });
  EXPECT_EQ(arrived.load(), 2);
  sim::SetWorkThreads(0);
}

}  // namespace
