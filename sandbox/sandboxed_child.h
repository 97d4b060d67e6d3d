#pragma once
// Code that parses what comes from outside (the asset library, the renderer's driver) runs in a
// child process: a fork of this one, under a time limit, a memory limit and a system-call
// filter. Whatever it does, the parent gets either the bytes the child answered or one plain
// account of how it ended.
//
// A fork rather than a second program started afresh: the child has the parent's options and
// data as they are (a renderer's draw data, a fuzz input), needs no command line of its own, and
// the same call serves the command, the tests and the fuzz targets.

#include <cstdint>
#include <functional>
#include <string>

// What the child may do once its work starts.
enum class SandboxProfile {
  // Read files (no opening for writing or creating), map memory without execution, threads,
  // write only to the parent and to standard error. No network, no new process, no exec.
  Reader,
  // The same, and what Mesa's llvmpipe needs besides: executable memory for its compiled
  // shaders and its own worker threads.
  Renderer,
};

struct ChildLimits {
  double seconds = 0;        // 0: no time limit
  uint64_t memoryBytes = 0;  // memory the child may take beyond the parent's; 0: no limit
};

enum class ChildEnd {
  Answered,     // bytes holds the answer
  Crashed,      // killed by a signal (signal), or ended without answering
  TimedOut,     // killed after limits.seconds
  OutOfMemory,  // an allocation failed at the memory limit
  Forbidden,    // stopped by the filter at a system call (syscall)
  Sanitizer,    // a sanitizer found a fault in it (its report went to standard error)
  NotStarted,   // no child could be made (detail says why)
};

struct ChildResult {
  ChildEnd end = ChildEnd::NotStarted;
  std::string bytes;
  int signal = 0;
  int syscall = -1;
  std::string detail;
  bool outOfMemory = false;  // Answered: an allocation failed on the way (the work went on)
};

// Runs work in a sandboxed child and answers what it wrote back, or how it ended. work runs
// in the child only; what it answers is sent to the parent whole. The parent's standard
// streams are flushed first, so that nothing buffered is written twice.
ChildResult RunSandboxedChild(SandboxProfile profile, const ChildLimits& limits,
                              const std::function<std::string()>& work,
                              const std::function<void(double)>& onProgress = {});

// In work, in the child: tells the parent how far the work has come (0 to 1), which calls its
// onProgress with it. Elsewhere it does nothing.
void SendChildProgress(double fraction);

// How the child ended, as words after its subject: "crashed reading it (signal 11)", "did not
// finish reading it in 60 s", ...; doing ("reading it", or empty) follows the verb. Not for
// ChildEnd::Answered.
std::string DescribeChildEnd(const ChildResult& result, const ChildLimits& limits,
                             const std::string& doing);

// The name of system call number nr on this machine ("openat"), or its number.
std::string SystemCallName(int nr);

// A sandboxed child that answers many requests in turn, for work whose setting up costs more
// than one answer (a renderer that loads Mesa and compiles its shaders once): started at the
// first request, as RunSandboxedChild starts one, and kept until destruction. serve runs in the
// child only, once a request, and may keep what it set up between requests.
class SandboxedServer {
 public:
  SandboxedServer(SandboxProfile profile, const ChildLimits& limits,
                  std::function<std::string(const std::string&)> serve);
  ~SandboxedServer();  // ends the child
  SandboxedServer(const SandboxedServer&) = delete;
  SandboxedServer& operator=(const SandboxedServer&) = delete;

  // The child's answer to request, as RunSandboxedChild answers (limits.seconds not applied). A
  // child that ended without answering is said so here, and a new one takes the next request.
  ChildResult Ask(const std::string& request);

 private:
  bool Start(ChildResult* failed);
  void Stop();

  SandboxProfile profile_;
  ChildLimits limits_;
  std::function<std::string(const std::string&)> serve_;
  int pid_ = -1;
  int requestFd_ = -1;
  int answerFd_ = -1;
  void* status_ = nullptr;  // the page the child leaves its end in
};
