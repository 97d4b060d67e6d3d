// Every thread the command starts is one of the host's work threads, so `--threads N` bounds
// them all: the threads a run starts are counted with strace (clone calls that make a thread).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/cli/command_runner.h"
#include "tests/loaders/studio_fixtures.h"

namespace {

// A .3ds scene of two meshes in two materials, large enough that the loader, the export and
// the checker all cut their work into items.
StudioFile TwoGrids() {
  StudioFile file;
  file.materials = {StudioMaterial("Red"), StudioMaterial("Blue")};
  for (int m = 0; m < 2; ++m) {
    StudioMesh mesh;
    mesh.name = m == 0 ? "GridA" : "GridB";
    constexpr int kSide = 120;
    for (int y = 0; y <= kSide; ++y) {
      for (int x = 0; x <= kSide; ++x) {
        mesh.points.push_back({float(x), float(y), float((x * y) % 7 + m)});
      }
    }
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const int a = y * (kSide + 1) + x, b = a + 1, c = a + kSide + 1, d = c + 1;
        mesh.faces.push_back({a, b, d});
        mesh.faces.push_back({a, d, c});
        mesh.faceMaterials.push_back((x + y) % 2 ? "Red" : "Blue");
        mesh.faceMaterials.push_back((x + y) % 2 ? "Blue" : "Red");
      }
    }
    file.meshes.push_back(std::move(mesh));
  }
  return file;
}

// The threads (clone calls with CLONE_THREAD) that the command with args starts, or -1 when
// it cannot be traced; prefix goes before the whole (taskset).
int ThreadsStarted(const std::string& args, const std::string& trace,
                   const std::string& prefix = "") {
  // LeakSanitizer does not run under ptrace: a sanitizer build leaves the leak check out here.
  const std::string command =
      prefix +
      "env ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -e trace=clone,clone3 -o '" +
      trace + "' " + ORVELLE_COMMAND_PATH + " " + args + " > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return -1;
  std::ifstream in(trace);
  int threads = 0;
  for (std::string line; std::getline(in, line);) threads += line.find("CLONE_THREAD") != line.npos;
  return threads;
}

TEST_F(CommandTest, TheCommandStartsNoThreadBeyondItsWorkThreads) {
  if (std::system("command -v strace > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace missing";
  const std::string scene = Path("grids.3ds"), qln = Path("grids.qln");
  ASSERT_TRUE(WriteStudioFile(TwoGrids(), scene));
  const std::string trace = Path("trace.txt");
  // Load, export and the check of the file written, on the calling thread alone.
  EXPECT_EQ(ThreadsStarted("qln '" + scene + "' GridA -o '" + qln + "' --threads 1", trace), 0);
  // Three work threads are the caller and two more, whatever the run does with them.
  EXPECT_EQ(ThreadsStarted("qln '" + scene + "' GridA -o '" + qln + "' --threads 3", trace), 2);
  // By default the pool has one thread per CPU the process may run on, the caller's among
  // them: a conversion (the checker and the reader in parts) on one CPU starts none, on two one.
  const std::string gltf = "gltf '" + qln + "' -o '" + Path("grids.glb") + "'";
  EXPECT_EQ(ThreadsStarted(gltf, trace, "taskset -c 0 "), 0);
  EXPECT_EQ(ThreadsStarted(gltf, trace, "taskset -c 0,1 "), 1);
}

}  // namespace
