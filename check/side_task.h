#pragma once
// A piece of work that runs on a thread of its own while the caller does another: for readers in
// the command that go over one file twice, each through a stream and a ParameterBlock of its own.
// The work must send nothing to the debugger output, which is not shared between threads.

#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

class SideTask {
 public:
  // Starts work (non-empty); where no thread can be started, it runs in Join instead.
  explicit SideTask(std::function<void()> work) : work_(std::move(work)) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::exception&) {
      // No thread, or no memory for one: runs in Join.
    }
  }
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;
  ~SideTask() {
    if (thread_.joinable()) thread_.join();
  }

  // Waits for the work and rethrows what it threw (out of memory, say), as if run here.
  void Join() {
    if (thread_.joinable()) {
      thread_.join();
    } else if (!done_) {
      Run();
    }
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void Run() {
    try {
      work_();
    } catch (...) {
      failure_ = std::current_exception();
    }
    done_ = true;
  }

  std::function<void()> work_;
  std::exception_ptr failure_;
  bool done_ = false;
  std::thread thread_;
};
