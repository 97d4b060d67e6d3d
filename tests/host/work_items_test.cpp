#include "host/work_items.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <new>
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
  // The default: one thread per CPU the process may run on.
  sim::SetWorkThreads(0);
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
  EXPECT_EQ(sim::WorkThreads(), std::max(1, CPU_COUNT(&cpus)));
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

// Callers on several threads at once (a checker beside a reader): their batches run side by
// side, two whose items each wait for the other's both finish, and every item of every batch
// runs once, for its own caller.
TEST(WorkItems, BatchesOfSeveralCallersRunSideBySide) {
  sim::SetWorkThreads(3);
  std::atomic<int> arrived{0};
  auto waitForOther = [&] {
    RunWorkItems(2, [&](int i) {
      if (i == 0) ++arrived;
      while (arrived.load() < 2) std::this_thread::yield();
    });
  };
  std::thread other(waitForOther);
  waitForOther();
  other.join();
  EXPECT_EQ(arrived.load(), 2);

  constexpr int kCallers = 4, kBatches = 200, kItems = 37;
  std::vector<std::vector<int>> runs(kCallers, std::vector<int>(kItems, 0));
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&runs, c] {
      for (int b = 0; b < kBatches; ++b) {
        RunWorkItems(kItems,
                     [&](int i) { ++runs[static_cast<size_t>(c)][static_cast<size_t>(i)]; });
      }
    });
  }
  for (std::thread& t : callers) t.join();
  for (int c = 0; c < kCallers; ++c) {
    for (int i = 0; i < kItems; ++i) {
      ASSERT_EQ(runs[static_cast<size_t>(c)][static_cast<size_t>(i)], kBatches)
          << "caller " << c << ", item " << i;
    }
  }
  sim::SetWorkThreads(0);
}

// An item that throws (memory running out) ends the batch: the exception reaches the caller on
// its own thread once no item runs any more, no item runs twice, and the pool serves the next
// batch whole, side by side as before (a thread left marked as inside an item would run it in
// order).
TEST(WorkItems, AnExceptionOfAnItemReachesTheCallerOnceTheItemsHaveStopped) {
  for (int threads : {1, 2, 8}) {
    sim::SetWorkThreads(threads);
    for (int thrower : {0, 5, 999}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, item " << thrower << " throws");
      std::vector<std::atomic<int>> runs(1000);
      std::atomic<int> running{0};
      bool caught = false;
      try {
        RunWorkItems(1000, [&](int i) {
          ++running;
          ++runs[static_cast<size_t>(i)];
          if (i == thrower) {
            --running;
            throw std::bad_alloc();
          }
          for (int k = 0; k < 20; ++k) std::this_thread::yield();
          --running;
        });
      } catch (const std::bad_alloc&) {
        caught = true;
        EXPECT_EQ(running.load(), 0);
      }
      EXPECT_TRUE(caught);
      EXPECT_EQ(runs[static_cast<size_t>(thrower)].load(), 1);
      for (const std::atomic<int>& r : runs) ASSERT_LE(r.load(), 1);
      // An item nested in one that throws throws through both.
      EXPECT_THROW(RunWorkItems(3,
                                [](int i) {
                                  RunWorkItems(2, [i](int j) {
                                    if (i == 1 && j == 1) throw std::bad_alloc();
                                  });
                                }),
                   std::bad_alloc);
      std::vector<int> after(100, 0);
      RunWorkItems(100, [&](int i) { ++after[static_cast<size_t>(i)]; });
      for (int r : after) ASSERT_EQ(r, 1);
    }
    if (threads > 1) {
      std::atomic<int> arrived{0};
      RunWorkItems(2, [&](int) {
        ++arrived;
        while (arrived.load() < 2) std::this_thread::yield();
      });
      EXPECT_EQ(arrived.load(), 2);
    }
  }
  sim::SetWorkThreads(0);
}

}  // namespace

namespace {

// A fork holds the workers parked until it is done, so a child never copies a lock that a worker
// held in the middle of an allocation: with the workers allocating for another caller all along,
// each child allocates (of many sizes) and ends, never waiting forever. The sanitizer build's
// allocator, which does not guard itself around a fork, is where a copied lock shows.
TEST(WorkItems, AForkWhileWorkersAllocateLeavesTheChildAbleToAllocate) {
  sim::SetWorkThreads(4);
  std::atomic<bool> stop{false};
  std::thread allocating([&] {
    // Only the workers allocate: the caller, which runs items too, is no thread of the pool.
    const std::thread::id caller = std::this_thread::get_id();
    while (!stop.load()) {
      RunWorkItems(64, [caller](int i) {
        if (std::this_thread::get_id() == caller) return;
        std::vector<char*> blocks;
        for (size_t size = 16; size <= (size_t{1} << 16); size *= 2)
          blocks.push_back(new char[size + static_cast<size_t>(i)]);
        for (char* block : blocks) delete[] block;
      });
    }
  });
  for (int round = 0; round < 40; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(10);  // a child that waits for a copied lock ends by the signal instead
      for (size_t size = 16; size <= (size_t{1} << 16); size *= 2) delete[] new char[size];
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
  }
  stop = true;
  allocating.join();
  sim::SetWorkThreads(0);
}

}  // namespace
