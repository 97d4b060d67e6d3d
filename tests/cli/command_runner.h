#pragma once
// Runs the orvelle command as a process, with its standard output and error captured, and
// gives each test a folder of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

struct CommandRun {
  int status = -1;  // the exit status; -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Runs the command with args (argv[1] on), in folder cwd (empty: the current one), standard
// input closed. When it exits 0 after writing a QLN file (qln, demo), expects the checker to
// find nothing in that file.
CommandRun RunOrvelle(const std::vector<std::string>& args, const std::string& cwd = "");

// Runs the command with args with its standard output going to the file stdoutPath (empty:
// standard output closed), standard error to /dev/null; answers its exit status (-1: no exit).
int RunOrvelleWithStdout(const std::vector<std::string>& args, const std::string& stdoutPath);

// Runs the command with args in folder cwd with its standard error on a terminal of its own (a
// pseudo-terminal, whose output is err) and ORVELLE_PROGRESS_AT_ONCE set, so that progress
// shows however quick the step; standard output is captured apart.
CommandRun RunOrvelleOnTerminal(const std::vector<std::string>& args, const std::string& cwd);

// Runs the command with args with its address space limited to bytes (standard output thrown
// away, standard error captured).
CommandRun RunOrvelleWithMemoryLimit(const std::vector<std::string>& args, size_t bytes);

// Runs the command with args with no file it writes allowed to grow beyond bytes (a write past
// that fails, as on a full disk); standard output thrown away, standard error captured.
CommandRun RunOrvelleWithFileSizeLimit(const std::vector<std::string>& args, size_t bytes);

// Starts the command with args, its output thrown away, and answers its process id.
int StartOrvelle(const std::vector<std::string>& args);
// Waits for a started command: its exit status, -1 when it did not exit (it was killed).
int WaitForOrvelle(int pid);

// The scene files below folder that orvelle reads (only the asset library's formats when
// libraryFormatsOnly), sorted; none when folder is missing.
std::vector<std::filesystem::path> SceneFilesUnder(const std::string& folder,
                                                   bool libraryFormatsOnly);

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// A fresh folder per test, removed afterwards.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A scene file of the test's folder holding text.
  std::string Scene(const std::string& name, const std::string& text);
  std::string Path(const std::string& name) const { return (dir / name).string(); }

  std::filesystem::path dir;
};
