#include "sandbox/sandboxed_child.h"

#include <fcntl.h>
#include <poll.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sandbox/syscall_filter.h"

// A sanitizer's runtime calls this back before it ends the process over a fault it found;
// absent (null) in a build without one.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

// What the child leaves for the parent however it ends, in a page they share.
struct ChildStatus {
  volatile sig_atomic_t outOfMemory;
  volatile sig_atomic_t forbiddenSyscall;  // -1: none
  volatile sig_atomic_t sanitizer;
};

ChildStatus* gStatus = nullptr;  // in the child: the shared page
int gAnswerFd = -1;              // in the child: its end of the pipe

// What the child writes to the pipe: progress records, then the answer after its length.
constexpr char kProgressRecord = 'p';  // a double
constexpr char kAnswerRecord = 'a';    // a uint64_t length, then the answer

// Exit statuses of a child that ended on its own; any other end is a crash.
constexpr int kExitAnswered = 0;
constexpr int kExitNoFilter = 120;
constexpr int kExitForbidden = 121;
constexpr int kExitOutOfMemory = 122;
constexpr int kExitSanitizer = 123;
constexpr int kExitNoAnswer = 124;

void OnForbiddenCall(int, siginfo_t* info, void*) {
  gStatus->forbiddenSyscall = info->si_syscall;
  syscall(SYS_exit_group, kExitForbidden);
}

void OnChildOutOfMemory() {
  gStatus->outOfMemory = 1;
  throw std::bad_alloc();
}

void OnSanitizerFault() {
  gStatus->sanitizer = 1;
  _exit(kExitSanitizer);
}

// The process's data memory now (the kernel's VmData): what a data limit counts from.
uint64_t DataBytesNow() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  uint64_t kib = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmData: %" SCNu64, &kib) == 1) break;
  }
  std::fclose(status);
  return kib * 1024;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void RunChild(SandboxProfile profile, const ChildLimits& limits, uint64_t dataBase,
                           int answerFd, const std::function<std::string()>& work) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A fault ends the child plainly, whatever handlers the parent had (a fuzzer's among them,
  // which would write its own report files).
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGPIPE}) signal(sig, SIG_DFL);
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(OnSanitizerFault);
  std::set_new_handler(OnChildOutOfMemory);
  if (limits.memoryBytes > 0) {
    const rlim_t limit = static_cast<rlim_t>(dataBase + limits.memoryBytes);
    rlimit now{};
    getrlimit(RLIMIT_DATA, &now);
    const rlim_t hard =
        now.rlim_max == RLIM_INFINITY || limit < now.rlim_max ? limit : now.rlim_max;
    const rlimit data{hard, hard};
    setrlimit(RLIMIT_DATA, &data);
  }
  struct sigaction forbidden {};
  forbidden.sa_sigaction = OnForbiddenCall;
  forbidden.sa_flags = SA_SIGINFO;
  sigaction(SIGSYS, &forbidden, nullptr);
  std::string error;
  if (!InstallSyscallFilter(profile, answerFd, &error)) {
    const std::string line = "orvelle: " + error + "\n";
    WriteAll(STDERR_FILENO, line.data(), line.size());
    _exit(kExitNoFilter);
  }
  gAnswerFd = answerFd;
  std::string answer;
  try {
    answer = work();
  } catch (const std::bad_alloc&) {
    gStatus->outOfMemory = 1;
    _exit(kExitOutOfMemory);
  } catch (...) {
    _exit(kExitNoAnswer);
  }
  const uint64_t size = answer.size();
  if (!WriteAll(answerFd, &kAnswerRecord, 1) ||
      !WriteAll(answerFd, reinterpret_cast<const char*>(&size), sizeof size) ||
      !WriteAll(answerFd, answer.data(), answer.size()))
    _exit(kExitNoAnswer);
  _exit(kExitAnswered);
}

// The child's records as they come: progress handed on, the answer's bytes kept.
struct AnswerReader {
  explicit AnswerReader(const std::function<void(double)>& report) : onProgress(report) {}
  const std::function<void(double)>& onProgress;
  std::string head;  // an unfinished record's tag and fixed part
  bool answering = false;
  bool malformed = false;
  uint64_t size = 0;
  std::string answer;

  void Take(const char* data, size_t n) {
    while (n > 0 && !malformed) {
      if (answering) {
        answer.append(data, n);
        return;
      }
      head.push_back(*data++);
      --n;
      if (head[0] == kProgressRecord && head.size() == 1 + sizeof(double)) {
        double fraction;
        std::memcpy(&fraction, head.data() + 1, sizeof fraction);
        if (onProgress) onProgress(fraction);
        head.clear();
      } else if (head[0] == kAnswerRecord && head.size() == 1 + sizeof size) {
        std::memcpy(&size, head.data() + 1, sizeof size);
        // Room for the answer at once (its pages are touched only as it comes), within what
        // any answer may be.
        answer.reserve(std::min<uint64_t>(size, uint64_t{1} << 32));
        answering = true;
      } else if (head[0] != kProgressRecord && head[0] != kAnswerRecord) {
        malformed = true;
      }
    }
  }
  bool Whole() const { return answering && !malformed && answer.size() == size; }
};

// What a child's records are read into, piece by piece: kept from child to child (and request to
// request) on this thread, since a fresh one would be faulted in again each time.
std::string& AnswerChunk() {
  thread_local std::string chunk;
  chunk.resize(1u << 20);
  return chunk;
}

// Reads the child's records until it closes its end, or until the deadline (then false).
bool ReadAnswer(int fd, const ChildLimits& limits, AnswerReader* reader) {
  using Clock = std::chrono::steady_clock;
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(limits.seconds > 0 ? limits.seconds : 0));
  std::string& chunk = AnswerChunk();
  for (;;) {
    int wait = -1;
    if (limits.seconds > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(std::min<int64_t>(left.count() + 1, 1 << 30));
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;  // the deadline is checked above
    const ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    reader->Take(chunk.data(), static_cast<size_t>(n));
  }
}

ChildResult EndWithoutAnswer(int wstatus, const ChildStatus& seen);

std::string Amount(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

}  // namespace

void SendChildProgress(double fraction) {
  if (gAnswerFd < 0) return;
  char record[1 + sizeof fraction];
  record[0] = kProgressRecord;
  std::memcpy(record + 1, &fraction, sizeof fraction);
  WriteAll(gAnswerFd, record, sizeof record);
}

ChildResult RunSandboxedChild(SandboxProfile profile, const ChildLimits& limits,
                              const std::function<std::string()>& work,
                              const std::function<void(double)>& onProgress) {
  ChildResult result;
  void* page =
      mmap(nullptr, sizeof(ChildStatus), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    result.detail = std::strerror(errno);
    return result;
  }
  auto* status = new (page) ChildStatus{0, -1, 0};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.detail = std::strerror(errno);
    munmap(page, sizeof(ChildStatus));
    return result;
  }
  // Large answers (meshes, pictures) pass in fewer, larger pieces.
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  const uint64_t dataBase = limits.memoryBytes > 0 ? DataBytesNow() : 0;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    result.detail = std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    munmap(page, sizeof(ChildStatus));
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    gStatus = status;
    RunChild(profile, limits, dataBase, fds[1], work);
  }
  close(fds[1]);
  AnswerReader reader(onProgress);
  const bool finished = ReadAnswer(fds[0], limits, &reader);
  close(fds[0]);
  if (!finished) kill(pid, SIGKILL);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  const ChildStatus seen = *status;
  munmap(page, sizeof(ChildStatus));
  if (!finished) {
    result.end = ChildEnd::TimedOut;
  } else if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == kExitAnswered && reader.Whole()) {
    result.end = ChildEnd::Answered;
    result.bytes = std::move(reader.answer);
    result.outOfMemory = seen.outOfMemory != 0;
  } else {
    result = EndWithoutAnswer(wstatus, seen);
  }
  return result;
}

namespace {

// How a child that gave no answer ended, from its exit status and what it left in the page.
ChildResult EndWithoutAnswer(int wstatus, const ChildStatus& seen) {
  ChildResult result;
  if (seen.forbiddenSyscall >= 0) {
    result.end = ChildEnd::Forbidden;
    result.syscall = seen.forbiddenSyscall;
  } else if (seen.sanitizer) {
    result.end = ChildEnd::Sanitizer;
  } else if (seen.outOfMemory) {
    result.end = ChildEnd::OutOfMemory;
  } else if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == kExitNoFilter) {
    result.end = ChildEnd::NotStarted;
    result.detail = "its system-call filter cannot be loaded";
  } else {
    result.end = ChildEnd::Crashed;
    result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    if (!WIFSIGNALED(wstatus))
      result.detail = "exit status " + std::to_string(WEXITSTATUS(wstatus));
  }
  return result;
}

}  // namespace

std::string DescribeChildEnd(const ChildResult& result, const ChildLimits& limits,
                             const std::string& doing) {
  const std::string gap = doing.empty() ? "" : " " + doing;
  switch (result.end) {
    case ChildEnd::Answered:
      break;
    case ChildEnd::Crashed:
      if (result.signal == 0) return "ended" + gap + " without an answer (" + result.detail + ")";
      return "crashed" + gap + " (signal " + std::to_string(result.signal) + ")";
    case ChildEnd::TimedOut:
      return "did not finish" + gap + " in " + Amount(limits.seconds) + " s";
    case ChildEnd::OutOfMemory: {
      const std::string own = Amount(static_cast<double>(limits.memoryBytes) / (1u << 30));
      // An address-space limit the command was given (ulimit -v) may be the tighter one.
      rlimit space{};
      if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        return "ran out of memory" + gap +
               " (limit: " + Amount(static_cast<double>(space.rlim_cur) / (1u << 30)) +
               " GiB of address space, or " + own + " GiB beyond the command's)";
      return "ran out of memory" + gap + " (limit: " + own + " GiB beyond the command's)";
    }
    case ChildEnd::Forbidden:
      return "was stopped by its sandbox" + gap + ": it called " + SystemCallName(result.syscall);
    case ChildEnd::Sanitizer:
      return "crashed" + gap + " (the sanitizer's report is above)";
    case ChildEnd::NotStarted:
      return "could not be started in a child process: " + result.detail;
  }
  return "ended";
}

std::string SystemCallName(int nr) {
  char* name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, nr);
  if (!name) return "system call " + std::to_string(nr);
  std::string text = name;
  std::free(name);
  return text;
}

namespace {

bool ReadAll(int fd, char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

SandboxedServer::SandboxedServer(SandboxProfile profile, const ChildLimits& limits,
                                 std::function<std::string(const std::string&)> serve)
    : profile_(profile), limits_(limits), serve_(std::move(serve)) {}

SandboxedServer::~SandboxedServer() { Stop(); }

void SandboxedServer::Stop() {
  if (pid_ <= 0) return;
  // Its request channel closed, the child's loop ends and the child with it.
  close(requestFd_);
  close(answerFd_);
  int wstatus = 0;
  while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
  }
  munmap(status_, sizeof(ChildStatus));
  pid_ = -1;
}

bool SandboxedServer::Start(ChildResult* failed) {
  void* page =
      mmap(nullptr, sizeof(ChildStatus), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    failed->detail = std::strerror(errno);
    return false;
  }
  auto* status = new (page) ChildStatus{0, -1, 0};
  int answer[2], request[2];
  // Requests go over a socket, which a write to a child that has ended fails on (MSG_NOSIGNAL)
  // rather than raising SIGPIPE in the parent.
  if (pipe2(answer, O_CLOEXEC) != 0) {
    failed->detail = std::strerror(errno);
    munmap(page, sizeof(ChildStatus));
    return false;
  }
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, request) != 0) {
    failed->detail = std::strerror(errno);
    close(answer[0]);
    close(answer[1]);
    munmap(page, sizeof(ChildStatus));
    return false;
  }
  fcntl(answer[1], F_SETPIPE_SZ, 1 << 20);
  const uint64_t dataBase = limits_.memoryBytes > 0 ? DataBytesNow() : 0;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    failed->detail = std::strerror(errno);
    for (int fd : {answer[0], answer[1], request[0], request[1]}) close(fd);
    munmap(page, sizeof(ChildStatus));
    return false;
  }
  if (pid == 0) {
    close(answer[0]);
    close(request[0]);
    gStatus = status;
    const int requestFd = request[1];
    const auto& serve = serve_;
    RunChild(profile_, limits_, dataBase, answer[1], [requestFd, &serve]() -> std::string {
      for (;;) {
        uint64_t size = 0;
        if (!ReadAll(requestFd, reinterpret_cast<char*>(&size), sizeof size)) return {};
        std::string request(size, '\0');
        if (!ReadAll(requestFd, request.data(), request.size())) return {};
        const std::string answer = serve(request);
        const uint64_t answerSize = answer.size();
        if (!WriteAll(gAnswerFd, &kAnswerRecord, 1) ||
            !WriteAll(gAnswerFd, reinterpret_cast<const char*>(&answerSize), sizeof answerSize) ||
            !WriteAll(gAnswerFd, answer.data(), answer.size()))
          _exit(kExitNoAnswer);
      }
    });
  }
  close(answer[1]);
  close(request[1]);
  pid_ = pid;
  answerFd_ = answer[0];
  requestFd_ = request[0];
  status_ = status;
  return true;
}

ChildResult SandboxedServer::Ask(const std::string& request) {
  ChildResult result;
  if (pid_ <= 0 && !Start(&result)) return result;
  const uint64_t size = request.size();
  // The length, then the request as it is (not copied after it).
  const auto send_all = [this](const char* data, size_t bytes) {
    for (size_t at = 0; at < bytes;) {
      const ssize_t n = send(requestFd_, data + at, bytes - at, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  };
  const bool sent = send_all(reinterpret_cast<const char*>(&size), sizeof size) &&
                    send_all(request.data(), request.size());
  // One record answers a request; the child then waits for the next.
  const std::function<void(double)> noProgress;
  AnswerReader reader(noProgress);
  std::string& chunk = AnswerChunk();
  while (sent && !reader.Whole() && !reader.malformed) {
    const ssize_t n = read(answerFd_, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reader.Take(chunk.data(), static_cast<size_t>(n));
  }
  if (reader.Whole()) {
    result.end = ChildEnd::Answered;
    result.bytes = std::move(reader.answer);
    result.outOfMemory = static_cast<ChildStatus*>(status_)->outOfMemory != 0;
    return result;
  }
  // The child ended (or went astray): how, and a new one for the next request.
  kill(pid_, SIGKILL);
  int wstatus = 0;
  while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result = EndWithoutAnswer(wstatus, *static_cast<ChildStatus*>(status_));
  close(requestFd_);
  close(answerFd_);
  munmap(status_, sizeof(ChildStatus));
  pid_ = -1;
  return result;
}
