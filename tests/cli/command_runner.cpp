#include "tests/cli/command_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "check/qln_checker.h"

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

namespace {

// The QLN file a successful run with args wrote: the -o path of qln, DIR/demo.qln of demo;
// empty for the other commands.
std::filesystem::path QlnFileWritten(const std::vector<std::string>& args) {
  size_t verb = 0;
  while (verb < args.size() && (args[verb] == "-v" || args[verb] == "--verbose")) ++verb;
  if (verb == args.size()) return {};
  if (args[verb] == "demo") {
    const bool hasDir = verb + 1 < args.size() && args[verb + 1].rfind("-", 0) != 0;
    return std::filesystem::path(hasDir ? args[verb + 1] : ".") / "demo.qln";
  }
  if (args[verb] != "qln") return {};
  for (size_t i = verb + 1; i + 1 < args.size(); ++i) {
    if (args[i] == "-o" || args[i] == "--output") return args[i + 1];
  }
  return {};
}

// Expects the checker to find nothing in the QLN file that a successful run wrote.
void ExpectSoundOutput(const std::vector<std::string>& args, const std::string& cwd) {
  std::filesystem::path path = QlnFileWritten(args);
  if (path.empty()) return;
  if (path.is_relative() && !cwd.empty()) path = std::filesystem::path(cwd) / path;
  std::string problems;
  for (const QlnProblem& p : CheckQlnFile(path.string())) problems += FormatQlnProblem(p) + "\n";
  EXPECT_EQ(problems, "") << path;
}

}  // namespace

CommandRun RunOrvelle(const std::vector<std::string>& args, const std::string& cwd) {
  CommandRun run;
  char outName[] = "/tmp/orvelle_out_XXXXXX";
  char errName[] = "/tmp/orvelle_err_XXXXXX";
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  std::vector<std::string> argvStrings{ORVELLE_COMMAND_PATH};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(outFd);
  close(errFd);
  run.out = ReadFileBytes(outName);
  run.err = ReadFileBytes(errName);
  unlink(outName);
  unlink(errName);
  // Every QLN file an export wrote is checked.
  if (run.status == 0) ExpectSoundOutput(args, cwd);
  return run;
}

void CommandTest::SetUp() {
  dir = std::filesystem::temp_directory_path() /
        ("orvelle_cli_" + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
}

void CommandTest::TearDown() { std::filesystem::remove_all(dir); }

std::string CommandTest::Scene(const std::string& name, const std::string& text) {
  const std::filesystem::path path = dir / name;
  WriteFileBytes(path, text);
  return path.string();
}
