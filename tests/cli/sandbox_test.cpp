// The sandboxed child: what its filter stops, how each way of ending reads, and that an answer
// comes back whole.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/sandboxed_child.h"

namespace {

namespace fs = std::filesystem;

TEST(SandboxedChild, ForbiddenCallsStopTheChildAndNameTheCall) {
  const fs::path dir = fs::temp_directory_path() / ("orvelle-sandbox-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string made = (dir / "made.txt").string();
  const std::string existing = (dir / "existing.txt").string();
  std::ofstream(existing) << "kept";
  const struct {
    const char* what;
    std::function<void()> attempt;
    const char* call;
  } cases[] = {
      {"a new file", [&] { open(made.c_str(), O_WRONLY | O_CREAT, 0644); }, "openat"},
      {"a file for writing", [&] { open(existing.c_str(), O_RDWR); }, "openat"},
      {"a file cut short", [&] { open(existing.c_str(), O_RDONLY | O_TRUNC); }, "openat"},
      {"a network socket", [] { socket(AF_INET, SOCK_STREAM, 0); }, "socket"},
      {"a local socket", [] { socket(AF_UNIX, SOCK_STREAM, 0); }, "socket"},
      {"another program",
       [] {
         char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
         execv("/bin/true", argv);
       },
       "execve"},
      {"a signal to another process", [] { kill(getppid(), SIGTERM); }, "kill"},
      {"standard output", [] { (void)!write(STDOUT_FILENO, "x", 1); }, "write"},
  };
  for (SandboxProfile profile : {SandboxProfile::Reader, SandboxProfile::Renderer}) {
    for (const auto& c : cases) {
      const ChildResult result = RunSandboxedChild(profile, {}, [&] {
        c.attempt();
        return std::string("went on");
      });
      if (profile == SandboxProfile::Renderer && std::string(c.call) == "socket") {
        // Refused rather than stopped: Mesa asks for a local socket and reads files instead.
        EXPECT_EQ(result.end, ChildEnd::Answered) << c.what;
        continue;
      }
      EXPECT_EQ(result.end, ChildEnd::Forbidden) << c.what;
      EXPECT_EQ(SystemCallName(result.syscall), c.call) << c.what;
      EXPECT_EQ(DescribeChildEnd(result, {}, "reading it"),
                std::string("was stopped by its sandbox reading it: it called ") + c.call);
    }
  }
  EXPECT_FALSE(fs::exists(made));
  std::ifstream kept(existing);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
  fs::remove_all(dir);
}

TEST(SandboxedChild, ReadingFilesAndThreadsAreAllowedAndForksFail) {
  const ChildResult result = RunSandboxedChild(SandboxProfile::Reader, {}, [] {
    std::string seen;
    std::ifstream self("/proc/self/status");
    seen += self ? "read " : "unread ";
    std::thread thread([&] { seen += "thread "; });
    thread.join();
    seen += fork() < 0 ? "no fork" : "forked";
    return seen;
  });
  ASSERT_EQ(result.end, ChildEnd::Answered);
  EXPECT_EQ(result.bytes, "read thread no fork");
}

TEST(SandboxedChild, EveryWayOfEndingReadsAsOneAccount){const struct {const char * what;
ChildLimits limits;
std::function<std::string()> work;
ChildEnd end;
std::string described;
}  // namespace
cases[] = {
    {"a fault",
     {},
     [] {
       raise(SIGSEGV);
       return std::string();
     },
     ChildEnd::Crashed,
     "crashed reading it (signal 11)"},
    {"an assertion",
     {},
     [] {
       std::abort();
       return std::string();
     },
     ChildEnd::Crashed,
     "crashed reading it (signal 6)"},
    {"an exit without an answer",
     {},
     [] {
       _exit(3);
       return std::string();
     },
     ChildEnd::Crashed,
     "ended reading it without an answer (exit status 3)"},
    {"a hang",
     {0.2, 0},
     [] {
       for (;;) usleep(1000);
       return std::string();
     },
     ChildEnd::TimedOut,
     "did not finish reading it in 0.2 s"},
    {"an allocation past the limit",
     {0, 1ull << 30},
     [] {
       std::vector<char> big(2ull << 30);
       return std::string(big.data(), 1);
     },
#ifdef ORVELLE_SANITIZED
     // The sanitizer's allocator reports the failed mapping as a fault of its own.
     ChildEnd::Sanitizer,
     "crashed reading it (the sanitizer's report is above)"},
#else
     ChildEnd::OutOfMemory,
     "ran out of memory reading it (limit: 1 GiB beyond the command's)"},
#endif
};
for (const auto& c : cases) {
  const ChildResult result = RunSandboxedChild(SandboxProfile::Reader, c.limits, c.work);
  EXPECT_EQ(result.end, c.end) << c.what;
  EXPECT_EQ(DescribeChildEnd(result, c.limits, "reading it"), c.described) << c.what;
}
}

TEST(SandboxedChild, AnAnswerLargerThanThePipeComesBackWhole) {
  std::string sent(5u << 20, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 131 + (i >> 13));
  const ChildResult result =
      RunSandboxedChild(SandboxProfile::Reader, {30, 0}, [&] { return sent; });
  ASSERT_EQ(result.end, ChildEnd::Answered);
  EXPECT_TRUE(result.bytes == sent);
}

}  // namespace
