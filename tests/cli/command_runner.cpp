/*
 * Runs the orvelle command as a child process for the tests and hands back its exit status and
 * what it printed. The runners all go through Spawn, which forks, rewires descriptors 0 to 2,
 * applies limits and folder in the child, and then replaces it with the command. Captured output
 * mostly goes to temporary files that are read after the child has ended, so a long output cannot
 * fill a pipe and block it. The terminal run is different: it has to drain the output while the
 * command is still running. A RunOrvelle that exits 0 also has the QLN files it wrote checked, so
 * a test can fail there without an expectation of its own.
 */
#include "tests/cli/command_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "check/qln_checker.h"
#include "loaders/scene_file.h"
#include "tests/qlnfile/qln_agreement.h"
#include "tests/test_folder.h"

std::vector<std::filesystem::path> SceneFilesUnder(const std::string& folder,
                                                   bool libraryFormatsOnly) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  // A missing folder sets ec and yields the end iterator, so the loop body does not run and the
  // list stays empty.
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    const SceneFileKind kind = SceneFileKindOf(it->path().string());
    // The whole conditional is the test: with libraryFormatsOnly the kind must be Assimp,
    // otherwise a known kind of either sort will do.
    if (libraryFormatsOnly ? kind == SceneFileKind::Assimp : kind != SceneFileKind::Unknown)
      files.push_back(it->path());
  }
  // Directory order is unspecified; sorting gives callers the same list on each run.
  std::sort(files.begin(), files.end());
  return files;
}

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
  // Index of the command word, after leading verbose flags. For {"-v", "qln", "s.json", "Box01",
  // "-o", "x.qln"} it is 1, and the loop further down finds "-o" at 4 and answers "x.qln".
  size_t verb = 0;
  while (verb < args.size() && (args[verb] == "-v" || args[verb] == "--verbose")) ++verb;
  if (verb == args.size()) return {};
  if (args[verb] == "demo") {
    // rfind with position 0 tests only the start of the string, so an option after demo is not
    // taken for its folder.
    const bool hasDir = verb + 1 < args.size() && args[verb + 1].rfind("-", 0) != 0;
    return std::filesystem::path(hasDir ? args[verb + 1] : ".") / "demo.qln";
  }
  if (args[verb] != "qln") return {};
  // The bound i + 1 leaves room for the option's value; an -o at the very end is not read past.
  for (size_t i = verb + 1; i + 1 < args.size(); ++i) {
    if (args[i] == "-o" || args[i] == "--output") return args[i + 1];
  }
  return {};
}

// The QLN files a run says it wrote ("wrote PATH" on its standard output).
std::vector<std::filesystem::path> QlnFilesNamed(const std::string& out) {
  std::vector<std::filesystem::path> paths;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    // A last line without a newline still counts; at then becomes size + 1, which ends the loop.
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    if (line.rfind("wrote ", 0) == 0) {
      std::string ext = std::filesystem::path(line.substr(6)).extension().string();
      // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (ext == ".qln") paths.emplace_back(line.substr(6));
    }
    at = end + 1;
  }
  return paths;
}

// Expects the checker to find nothing in the QLN files that a successful run wrote (those it
// names, else the one its arguments name), and the QLN file model's reading to agree with it.
void ExpectSoundOutput(const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& out) {
  std::vector<std::filesystem::path> paths = QlnFilesNamed(out);
  if (paths.empty() && !QlnFileWritten(args).empty()) paths.push_back(QlnFileWritten(args));
  for (std::filesystem::path path : paths) {
    // The command resolved its relative paths in cwd, while this process is still in its own
    // folder.
    if (path.is_relative() && !cwd.empty()) path = std::filesystem::path(cwd) / path;
    std::string problems;
    for (const QlnProblem& p : CheckQlnFile(path.string())) problems += FormatQlnProblem(p) + "\n";
    EXPECT_EQ(problems, "") << path;
    EXPECT_EQ(QlnReadersDisagreement(ReadFileBytes(path)), "") << path;
  }
}

// Forks the command with args: its standard input closed, standard output to outFd (-1: closed),
// standard error to errFd, in the folder cwd (empty: this one).
pid_t Spawn(const std::vector<std::string>& args, int outFd, int errFd, size_t memoryLimit = 0,
            const std::string& cwd = {}, size_t fileSizeLimit = 0) {
  // These strings own the bytes argv points into. The pointers are taken once the vector has
  // stopped growing, since a reallocation would leave them dangling, and before the fork, so the
  // child has no memory to allocate.
  std::vector<std::string> argvStrings{ORVELLE_COMMAND_PATH};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    // A read from standard input meets the end of input at once instead of waiting for the
    // tester's keyboard.
    dup2(devNull, 0);
    if (outFd >= 0) {
      dup2(outFd, 1);
    } else {
      close(1);
    }
    dup2(errFd >= 0 ? errFd : devNull, 2);
    if (memoryLimit > 0) {
      // Limits are set in the child and survive execv, so the test process itself stays unlimited.
      const rlimit limit{memoryLimit, memoryLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (fileSizeLimit > 0) {
      // A write past the limit fails with EFBIG, as on a full disk, rather than ending the run.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Both failures here end in 127, the shell's status for a command not found. _exit skips the
    // exit handlers and buffered output the child copied from the test process.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

CommandRun RunOrvelle(const std::vector<std::string>& args, const std::string& cwd) {
  CommandRun run;
  // mkstemp writes the name it chose over the X's, so this must be a writable array.
  char outName[] = "/tmp/orvelle_out_XXXXXX";
  char errName[] = "/tmp/orvelle_err_XXXXXX";
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  const pid_t pid = Spawn(args, outFd, errFd, 0, cwd);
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
  if (run.status == 0) ExpectSoundOutput(args, cwd, run.out);
  return run;
}

CommandRun RunOrvelleOnTerminal(const std::vector<std::string>& args, const std::string& cwd) {
  CommandRun run;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return run;
  }
  char outName[] = "/tmp/orvelle_out_XXXXXX";
  const int outFd = mkstemp(outName);
  // The child copies the environment at the fork, so setting the variable around Spawn is enough,
  // and later runs do not inherit it.
  setenv("ORVELLE_PROGRESS_AT_ONCE", "1", 1);
  const pid_t pid = Spawn(args, outFd, slave, 0, cwd);
  unsetenv("ORVELLE_PROGRESS_AT_ONCE");
  // As long as this process held the terminal's command side open, the read below would not end
  // when the command exits.
  close(slave);
  char chunk[4096];
  for (;;) {
    // Reading comes before waitpid because the terminal buffers little: a command with much to say
    // would block on its write while this process waited for its exit.
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the command and its children closed the terminal
    run.err.append(chunk, static_cast<size_t>(n));
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(outFd);
  run.out = ReadFileBytes(outName);
  unlink(outName);
  return run;
}

int RunOrvelleWithStdout(const std::vector<std::string>& args, const std::string& stdoutPath) {
  // There is no O_CREAT, so the path must exist already. The -1 for an empty path makes Spawn
  // close descriptor 1.
  const int outFd = stdoutPath.empty() ? -1 : open(stdoutPath.c_str(), O_WRONLY);
  const int status = WaitForOrvelle(Spawn(args, outFd, -1));
  if (outFd >= 0) close(outFd);
  return status;
}

CommandRun RunOrvelleWithMemoryLimit(const std::vector<std::string>& args, size_t bytes) {
  char errName[] = "/tmp/orvelle_err_XXXXXX";
  const int errFd = mkstemp(errName);
  // Output goes nowhere but can be written, so that a run that ends well exits 0.
  const int devNull = open("/dev/null", O_WRONLY);
  CommandRun run;
  run.status = WaitForOrvelle(Spawn(args, devNull, errFd, bytes));
  close(devNull);
  close(errFd);
  run.err = ReadFileBytes(errName);
  unlink(errName);
  return run;
}

CommandRun RunOrvelleWithFileSizeLimit(const std::vector<std::string>& args, size_t bytes) {
  char errName[] = "/tmp/orvelle_err_XXXXXX";
  const int errFd = mkstemp(errName);
  const int devNull = open("/dev/null", O_WRONLY);
  CommandRun run;
  run.status = WaitForOrvelle(Spawn(args, devNull, errFd, 0, {}, bytes));
  close(devNull);
  close(errFd);
  run.err = ReadFileBytes(errName);
  unlink(errName);
  return run;
}

int StartOrvelle(const std::vector<std::string>& args) {
  const int devNull = open("/dev/null", O_WRONLY);
  const pid_t pid = Spawn(args, devNull, devNull);
  // The child has its own copies of the descriptor, so closing this one does not disturb it.
  close(devNull);
  return pid;
}

int WaitForOrvelle(int pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CommandTest::SetUp() {
  dir = TestFolderPath("cli");
  // A run that was killed may have left its folder behind, as TearDown did not get to it.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
}

void CommandTest::TearDown() { std::filesystem::remove_all(dir); }

std::string CommandTest::Scene(const std::string& name, const std::string& text) {
  const std::filesystem::path path = dir / name;
  WriteFileBytes(path, text);
  return path.string();
}
