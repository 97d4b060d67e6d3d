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

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The CPUs the process may run on (its affinity mask: taskset, a container's cpuset), at least 1;
// the machine's count where the mask cannot be read.
int UsableCpus() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) return std::max(1, CPU_COUNT(&mask));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

class WorkPool;
WorkPool& Pool();

// Threads that take items one at a time from the batches of every caller, each caller with
// them on its own batch. Batches of callers on different threads (a checker beside a reader)
// run side by side: threads that one batch leaves idle at its end take items of another.
class WorkPool {
 public:
  WorkPool() { pthread_atfork(&BeforeFork, &AfterFork, &AfterFork); }
  ~WorkPool() { Resize(0); }

  // The threads start with the first batch that can use them.
  void SetThreads(int count) {
    if (count <= 0) count = UsableCpus();
    std::lock_guard<std::mutex> sizing(sizeMutex_);
    wanted_ = count - 1;
    if (static_cast<int>(workers_.size()) != wanted_) Resize(0);
  }

  int Threads() {
    std::lock_guard<std::mutex> sizing(sizeMutex_);
    return (wanted_ < 0 ? DefaultWorkers() : wanted_) + 1;
  }

  void Run(int count, void (*work)(void*, int), void* context) {
    if (count <= 0) return;
    // An item that runs items of its own runs them itself: its pool is busy.
    if (insideItem_ || count == 1) {
      RunInOrder(count, work, context);
      return;
    }
    {
      std::lock_guard<std::mutex> sizing(sizeMutex_);
      if (wanted_ < 0) wanted_ = DefaultWorkers();
      if (static_cast<int>(workers_.size()) != wanted_) Resize(wanted_);
      if (workers_.empty()) {
        RunInOrder(count, work, context);
        return;
      }
    }
    Batch batch;
    batch.work = work;
    batch.context = context;
    batch.count = count;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batches_.push_back(&batch);
    }
    wake_.notify_all();
    TakeItems(batch);
    std::unique_lock<std::mutex> lock(mutex_);
    // Every worker that joined the batch has left it before it ends; after a failure the items
    // not begun are not run.
    done_.wait(lock, [&] {
      return (batch.finished == batch.count || batch.failure) && batch.active == 0;
    });
    batches_.erase(std::find(batches_.begin(), batches_.end(), &batch));
    if (batch.failure) std::rethrow_exception(batch.failure);
  }

 private:
  // One caller's items; lives on its caller's stack while the call runs.
  struct Batch {
    void (*work)(void*, int) = nullptr;
    void* context = nullptr;
    int count = 0;
    std::atomic<int> next{0};
    int finished = 0;            // items run, under mutex_
    int active = 0;              // workers inside, under mutex_
    std::exception_ptr failure;  // the first that an item threw, under mutex_
  };

  // One thread per CPU the process may run on, the caller's among them.
  static int DefaultWorkers() { return UsableCpus() - 1; }

  // Marks the thread as inside an item for its lifetime, and restores what it was.
  class InsideItem {
   public:
    InsideItem() : outer_(!insideItem_) { insideItem_ = true; }
    ~InsideItem() {
      if (outer_) insideItem_ = false;
    }
    InsideItem(const InsideItem&) = delete;
    InsideItem& operator=(const InsideItem&) = delete;

   private:
    bool outer_;
  };

  // On the calling thread, so what an item throws goes straight to the caller.
  static void RunInOrder(int count, void (*work)(void*, int), void* context) {
    InsideItem inside;
    for (int i = 0; i < count; ++i) work(context, i);
  }

  // Runs items of batch until none is left. What an item throws (memory running out) ends the
  // batch: it is kept for the caller, and no thread begins another of its items.
  void TakeItems(Batch& batch) {
    int ran = 0;
    std::exception_ptr failure;
    {
      InsideItem inside;
      try {
        for (int i; (i = batch.next.fetch_add(1)) < batch.count; ++ran) {
          batch.work(batch.context, i);
        }
      } catch (...) {
        failure = std::current_exception();
        ++ran;
        batch.next.store(batch.count);
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    batch.finished += ran;
    if (failure && !batch.failure) batch.failure = failure;
  }

  // The oldest batch with items left, or null; holds mutex_.
  Batch* OpenBatch() {
    for (Batch* batch : batches_) {
      if (batch->next.load() < batch->count) return batch;
    }
    return nullptr;
  }

  // A process that forks (a sandboxed child) while one of its threads is inside the C library
  // or the allocator may copy a lock that thread holds, and the child would wait for it
  // forever. So a fork waits until every worker is parked, waiting for a batch, and holds them
  // there until it is done; a worker that forks does not wait for itself.
  static void BeforeFork() {
    WorkPool& pool = Pool();
    std::unique_lock<std::mutex> lock(pool.mutex_);
    const int self = insideWorker_ ? 1 : 0;
    pool.parkedChanged_.wait(lock, [&] { return pool.parked_ + self == pool.running_; });
    lock.release();  // held across the fork
  }
  static void AfterFork() { Pool().mutex_.unlock(); }

  void Worker() {
    insideWorker_ = true;
    std::unique_lock<std::mutex> lock(mutex_);
    ++running_;
    for (;;) {
      Batch* batch = nullptr;
      ++parked_;
      parkedChanged_.notify_all();
      // Chosen once: its items are taken outside the lock, so it may run out at any time.
      wake_.wait(lock, [&] { return stop_ || (batch = OpenBatch()) != nullptr; });
      --parked_;
      if (stop_) {
        --running_;
        return;
      }
      ++batch->active;
      lock.unlock();
      TakeItems(*batch);
      lock.lock();
      --batch->active;
      done_.notify_all();
    }
  }

  // Holds sizeMutex_ (or runs at destruction). Batches under way lose no item: each caller
  // runs what the workers leave of its own. A thread the system will not start (no memory for
  // its stack) leaves the pool smaller; the batches still run, on fewer threads.
  void Resize(int workers) {
    if (static_cast<int>(workers_.size()) == workers) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = false;
    }
    for (int i = 0; i < workers; ++i) {
      try {
        workers_.emplace_back([this] { Worker(); });
      } catch (const std::exception&) {               // no thread, or no memory for one
        wanted_ = static_cast<int>(workers_.size());  // not tried again batch after batch
        break;
      }
    }
    // The new workers parked before the caller goes on, so that none is still starting (inside
    // the C library) when the caller forks.
    std::unique_lock<std::mutex> lock(mutex_);
    parkedChanged_.wait(lock, [&] { return parked_ == static_cast<int>(workers_.size()); });
  }

  std::mutex sizeMutex_;  // the workers and wanted_
  std::mutex mutex_;      // batches_, stop_ and the batches' counts
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  int wanted_ = -1;  // workers beside the caller; -1: one per core but one, until set
  bool stop_ = false;
  std::vector<Batch*> batches_;  // under way, oldest first
  int running_ = 0;              // workers started and not yet ended, under mutex_
  int parked_ = 0;               // workers waiting for a batch, under mutex_
  std::condition_variable parkedChanged_;
  static thread_local bool insideItem_;
  static thread_local bool insideWorker_;
};

thread_local bool WorkPool::insideItem_ = false;
thread_local bool WorkPool::insideWorker_ = false;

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
