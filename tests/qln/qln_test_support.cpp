/*
 * Runs QLN exports against the simulated host and reads the results back for the tests. An export
 * test sets up a scene and gets a folder from TempDir; ExportTo then queues the save answer,
 * exports, and checks what was written. The readers look at a file as raw bytes or through a
 * ParameterBlock. The simulated dialogs and messages are shared by the whole process, so each
 * export begins by clearing them.
 */
#include "tests/qln/qln_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "check/qln_checker.h"
#include "host/sim/debug_output.h"
#include "host/sim/dialogs.h"
#include "host/sim/host_app.h"
#include "host/text_stream.h"
#include "qln/export_qln.h"
#include "tests/qlnfile/qln_agreement.h"

namespace qlntest {

std::string TempDir() {
  // Null when no test is running; the folder is then plainly "qln".
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                     : std::string("qln");
  // Parameterized tests have slashes in their names, which would otherwise make nested folders.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  // One folder per process, so that runs of the same test from two build folders at once keep
  // apart; it goes when the process ends.
  struct ProcessFolder {
    std::filesystem::path path =
        std::filesystem::path(testing::TempDir()) / "orvelle_qln" / std::to_string(::getpid());
    // The error_code overload reports failure without throwing, since an exception leaving a
    // destructor would end the process.
    ~ProcessFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const ProcessFolder processFolder;
  std::filesystem::path dir = processFolder.path / name;
  // A second call within one test gets the same path, so it deletes whatever the first call's
  // folder held.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string CrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Every line feed gains a carriage return, even one that already has it: "a\r\n" becomes
    // "a\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

namespace {

// Expects the checker to find nothing in the file at path, and the QLN file model's reading
// to agree with it.
void ExpectSoundFile(const std::string& path) {
  std::vector<std::string> problems = CheckerProblems(path);
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << path << "\n" << all;
  EXPECT_EQ(QlnReadersDisagreement(ReadBytes(path)), "") << path;
}

}  // namespace

void ExportTo(sim::Scene& scene, INode* root, const std::string& path) {
  sim::ResetDialogs();
  sim::ClearDebugMessages();
  sim::QueueSaveDialogAnswer(path);
  sim::HostApp host(&scene);
  ExportQln(&host, root);
  // Every file an export wrote is checked: it wrote one when it asked for it, was answered and
  // showed no message box.
  const auto& calls = sim::SaveDialogCalls();
  // Only the last save dialog counts. A missing file passes silently here; ExportAndCheck is the
  // one that fails on it.
  const bool wrote = !calls.empty() && calls.back().answered && sim::MessageBoxes().empty();
  if (wrote && FileExists(path)) ExpectSoundFile(path);
}

void ExportAndCheck(sim::Scene& scene, INode* root, const std::string& path) {
  ExportTo(scene, root, path);
  // The streamed text is evaluated only on failure, so front() is never called on an empty list.
  EXPECT_TRUE(sim::MessageBoxes().empty()) << sim::MessageBoxes().front().text;
  EXPECT_TRUE(FileExists(path)) << path;
}

std::vector<std::string> CheckerProblems(const std::string& path) {
  std::vector<std::string> lines;
  for (const QlnProblem& problem : CheckQlnFile(path)) lines.push_back(FormatQlnProblem(problem));
  return lines;
}

namespace {

// Runs read on a ParameterBlock attached to the file opened in text mode.
void ReadWith(const std::string& path, const std::function<void(ParameterBlock&)>& read) {
  std::FILE* file = OpenTextStream(path.c_str(), "r");
  // ASSERT leaves only this function, so the callers then return an empty list along with the
  // recorded failure.
  ASSERT_NE(file, nullptr) << path;
  ParameterBlock block;
  block.OpenForInput(file, 0);
  read(block);
  block.Release();
  std::fclose(file);
}

}  // namespace

std::vector<std::string> DataLines(const std::string& path, const std::string& name) {
  std::vector<std::string> lines;
  ReadWith(path, [&](ParameterBlock& block) {
    int count = block.FindDataBlock(name.c_str());
    std::string raw;
    // The count is tested first, so no line past the block is read; a read result of zero or less
    // ends the loop early.
    for (int i = 0; i < count && block.ReadDataLine(&raw) > 0; ++i) {
      if (!raw.empty() && raw.back() == '\n') raw.pop_back();
      lines.push_back(raw);
    }
  });
  return lines;
}

std::vector<std::string> EntryLines(const std::string& path, const std::string& name) {
  std::vector<std::string> lines;
  ReadWith(path, [&](ParameterBlock& block) {
    if (!block.ReadBlock(name.c_str())) return;
    // Copied by value, so that dropping the line end leaves the block's own entries alone.
    for (std::string line : block.entries) {
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
  });
  return lines;
}

std::vector<std::string> BlockNames(const std::string& path) {
  std::vector<std::string> names;
  std::istringstream text(ReadBytes(path));
  std::string line;
  while (std::getline(text, line)) {
    if (!line.empty() && line[0] == '[') {
      // Whatever follows the bracket is dropped, including the carriage return that a binary read
      // keeps: "[A]\r" gives "A".
      names.push_back(line.substr(1, line.find(']') - 1));
    }
  }
  return names;
}

std::string WrittenBytes(const std::function<void(ParameterBlock&)>& write) {
  // Beside the test's folder, so that files the test made stay; gone once read.
  static int count = 0;
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "orvelle_qln_written";
  std::filesystem::create_directories(dir);
  std::string path =
      (dir / (std::to_string(::getpid()) + "_" + std::to_string(count++) + ".txt")).string();
  std::FILE* file = OpenTextStream(path.c_str(), "w");
  EXPECT_NE(file, nullptr);
  // ASSERT cannot be used in a function that returns a value, hence the separate test.
  if (file == nullptr) return "";
  ParameterBlock block;
  block.OpenForOutput(file);
  write(block);
  block.Release();
  std::fclose(file);
  // Read only after fclose, which flushes the buffered tail to disk.
  std::string bytes = ReadBytes(path);
  std::filesystem::remove(path);
  return bytes;
}

void OneTriangle(sim::Node& node) {
  node.MeshObject().Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces({{0, 1, 2}});
}

}  // namespace qlntest
