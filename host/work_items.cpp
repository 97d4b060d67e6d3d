// Work items: in order on the calling thread in the Windows build (the library brings no
// thread runtime of its own); on a pool of threads in the stand-in, sized by SetWorkThreads.

#include "host/work_items.h"

#include "host/sim/work_threads.h"

#ifdef _WIN32

void RunWorkItems(int count, void (*work)(void* context, int item), void* context) {
  for (int i = 0; i < count; ++i) work(context, i);
}

namespace sim {
void SetWorkThreads(int) {}
int WorkThreads() { return 1; }
}  // namespace sim

#else

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Threads that wait for a batch of items and take them one at a time, the caller with them.
class WorkPool {
 public:
  ~WorkPool() { Resize(0); }

  // The threads start with the first batch that can use them.
  void SetThreads(int count) {
    if (count <= 0) count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::lock_guard<std::mutex> running(runMutex_);
    wanted_ = count - 1;
    if (static_cast<int>(workers_.size()) != wanted_) Resize(0);
  }

  int Threads() {
    std::lock_guard<std::mutex> running(runMutex_);
    return (wanted_ < 0 ? DefaultWorkers() : wanted_) + 1;
  }

  void Run(int count, void (*work)(void*, int), void* context) {
    if (count <= 0) return;
    // An item that runs items of its own runs them itself: its pool is busy.
    if (insideItem_ || count == 1) {
      RunInOrder(count, work, context);
      return;
    }
    std::lock_guard<std::mutex> running(runMutex_);
    if (wanted_ < 0)
      wanted_ = static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) - 1;
    if (static_cast<int>(workers_.size()) != wanted_) Resize(wanted_);
    if (workers_.empty()) {
      RunInOrder(count, work, context);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work_ = work;
      context_ = context;
      count_ = count;
      next_.store(0);
      finished_ = 0;
      ++batch_;
    }
    wake_.notify_all();
    TakeItems(work, context, count);
    std::unique_lock<std::mutex> lock(mutex_);
    // Every worker that joined the batch has left it before the next one can begin.
    done_.wait(lock, [this] { return finished_ == count_ && active_ == 0; });
    work_ = nullptr;
  }

 private:
  // One thread per core, the caller's among them.
  static int DefaultWorkers() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) - 1;
  }

  static void RunInOrder(int count, void (*work)(void*, int), void* context) {
    const bool outer = !insideItem_;
    insideItem_ = true;
    for (int i = 0; i < count; ++i) work(context, i);
    if (outer) insideItem_ = false;
  }

  // Runs items of the batch until none is left.
  void TakeItems(void (*work)(void*, int), void* context, int count) {
    insideItem_ = true;
    int ran = 0;
    for (int i; (i = next_.fetch_add(1)) < count; ++ran) work(context, i);
    insideItem_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ += ran;
  }

  void Worker() {
    uint64_t seen = 0;
    for (;;) {
      void (*work)(void*, int);
      void* context;
      int count;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || (batch_ != seen && work_ != nullptr); });
        if (stop_) return;
        seen = batch_;
        work = work_;
        context = context_;
        count = count_;
        ++active_;
      }
      TakeItems(work, context, count);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        --active_;
      }
      done_.notify_all();
    }
  }

  // Holds runMutex_ (or runs at destruction). A thread the system will not start (no memory
  // for its stack) leaves the pool smaller; the batches still run, on fewer threads.
  void Resize(int workers) {
    if (static_cast<int>(workers_.size()) == workers) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    stop_ = false;
    for (int i = 0; i < workers; ++i) {
      try {
        workers_.emplace_back([this] { Worker(); });
      } catch (const std::system_error&) {
        wanted_ = static_cast<int>(workers_.size());  // not tried again batch after batch
        break;
      }
    }
  }

  std::mutex runMutex_;  // one batch at a time
  std::mutex mutex_;     // the batch's fields below
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  int wanted_ = -1;  // workers beside the caller; -1: one per core but one, until set
  bool stop_ = false;
  uint64_t batch_ = 0;
  void (*work_)(void*, int) = nullptr;
  void* context_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  int finished_ = 0;
  int active_ = 0;  // workers inside the batch
  static thread_local bool insideItem_;
};

thread_local bool WorkPool::insideItem_ = false;

WorkPool& Pool() {
  static WorkPool pool;
  return pool;
}

}  // namespace

void RunWorkItems(int count, void (*work)(void* context, int item), void* context) {
  Pool().Run(count, work, context);
}

namespace sim {
void SetWorkThreads(int count) { Pool().SetThreads(count); }
int WorkThreads() { return Pool().Threads(); }
}  // namespace sim

#endif
