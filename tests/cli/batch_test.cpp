// orvelle batch: a small library (models of the asset library, JSON scenes made here, a damaged
// file, names that a shell or Ninja would misread) converted in one run, by Ninja from the
// batch's Ninja file, and by GNU parallel from its jobs file, to the same bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli/batch_plan.h"
#include "tests/cli/command_runner.h"

namespace fs = std::filesystem;

namespace {

// Runs a shell command line, answering its standard output (and its exit status in *status).
std::string Shell(const std::string& line, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int ended = pclose(pipe);
  if (status) *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
  return out;
}

// Every file below folder by its path there, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(folder).generic_string()] = ReadFileBytes(entry.path());
  }
  return files;
}

void ExpectSameTree(const fs::path& a, const fs::path& b) {
  const auto first = Tree(a), second = Tree(b);
  std::vector<std::string> names, others;
  for (const auto& [name, bytes] : first) names.push_back(name);
  for (const auto& [name, bytes] : second) others.push_back(name);
  ASSERT_EQ(names, others);
  for (const auto& [name, bytes] : first) EXPECT_TRUE(bytes == second.at(name)) << name;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A 1x1 BMP, 24 bits a pixel.
std::string TinyBmp() {
  const unsigned char bytes[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,    0,    54,  0,  0,    0,    40,
                                   0,   0,   0,  1, 0, 0, 0, 1, 0,    0,    0,   1,  0,    24,   0,
                                   0,   0,   0,  0, 4, 0, 0, 0, 0x13, 0x0b, 0,   0,  0x13, 0x0b, 0,
                                   0,   0,   0,  0, 0, 0, 0, 0, 0,    200,  100, 50, 0};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A textured mesh with a node that moves over frames 0 to 10.
std::string MovingScene(const std::string& texture) {
  return R"({"materials": [{"name": "M", "maps": {"1": ")" + texture + R"("}}], "nodes": [
    {"name": "Plate", "material": "M", "object": {"type": "mesh",
      "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "faces": [[0, 1, 2]],
      "tverts": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "tvFaces": [[0, 1, 2]]},
     "keys": [{"frame": 0, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 0]]},
              {"frame": 10, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 4]]}]}]})";
}

class BatchTest : public CommandTest {
 protected:
  // lib/: two models of the asset library (the OBJ file reading a material library), a JSON
  // scene with its texture, the same below a name of spaces, quotes, "$", ":", "|" and a leading
  // "-", and a damaged OBJ file.
  void SetUp() override {
    CommandTest::SetUp();
    lib = dir / "lib";
    const fs::path odd = lib / "-a b$c 'q' \"d\"";
    fs::create_directories(odd);
    fs::create_directories(lib / "models");
    for (const char* model : {"OBJ/box.obj", "3DS/fels.3ds"}) {
      const fs::path from = fs::path(ORVELLE_ASSIMP_MODELS) / model;
      if (!fs::exists(from)) GTEST_SKIP() << "the asset library's test models are not installed";
      fs::copy_file(from, lib / "models" / from.filename());
    }
    WriteFileBytes(lib / "models/box.obj",
                   "mtllib box.mtl\n" + ReadFileBytes(lib / "models/box.obj"));
    WriteFileBytes(lib / "models/box.mtl", "newmtl Grey\nKd 0.5 0.5 0.5\n");
    WriteFileBytes(lib / "plate.json", MovingScene("wood.bmp"));
    WriteFileBytes(lib / "wood.bmp", TinyBmp());
    WriteFileBytes(odd / "-x $y:z|w.json", MovingScene("t$x#(1).bmp"));
    WriteFileBytes(odd / "t$x#(1).bmp", TinyBmp());
    WriteFileBytes(lib / "damaged.obj", "v 1 2\nf 1 2 9\n\x01\x02");
  }

  fs::path lib;
};

TEST_F(BatchTest, NinjaRunWritesWhatTheBatchWritesAndRerunsOnlyWhatChanged) {
  const CommandRun direct =
      RunOrvelle({"batch", lib.string(), "-o", Path("direct"), "--gltf", "--preview", "--vue"});
  // The damaged file is reported and the batch goes on.
  EXPECT_EQ(direct.status, 1) << direct.err;
  EXPECT_NE(direct.err.find("damaged.obj"), std::string::npos) << direct.err;
  const std::string odd = "-a b$c 'q' \"d\"/-x $y:z|w.json";
  for (const std::string& file : std::vector<std::string>{
           "models/box.obj/asset.json", "models/fels.3ds/fels.glb", "plate.json/Plate.QLN",
           "plate.json/wood.bmp", "plate.json/plate.vue", "plate.json/plate.preview.png",
           odd + "/Plate.QLN", odd + "/t$x#(1).bmp", "report.json", "index.html"})
    EXPECT_TRUE(fs::exists(dir / "direct" / file)) << file;
  const std::string report = ReadFileBytes(dir / "direct/report.json");
  EXPECT_NE(report.find("\"failed\": 1"), std::string::npos) << report;
  EXPECT_NE(report.find("\"scene\": \"damaged.obj\""), std::string::npos);

  const CommandRun plan = RunOrvelle({"batch", lib.string(), "-o", Path("ninja"), "--gltf",
                                      "--preview", "--vue", "--ninja", Path("b.ninja")});
  ASSERT_EQ(plan.status, 0) << plan.err;
  const std::string ninja = "ninja -f " + ShellQuoted(Path("b.ninja")) + " -j 2 -v 2>&1";
  int status = 0;
  const std::string first = Shell(ninja, &status);
  EXPECT_EQ(status, 1) << first;  // the report's edge says that a scene failed
  EXPECT_EQ(Count(first, "batch --no-report"), 5u) << first;
  ExpectSameTree(dir / "direct", dir / "ninja");

  // Nothing changed: no scene again (the report's edge failed, so it runs again).
  EXPECT_EQ(Count(Shell(ninja), "batch --no-report"), 0u);
  // A scene file, then the material library and a texture that scenes read (from their
  // depfiles): that scene alone.
  for (const fs::path& touched :
       {lib / "models/box.obj", lib / "models/box.mtl", lib / "-a b$c 'q' \"d\"/t$x#(1).bmp"}) {
    // Newer than every output written so far, however long the runs took.
    fs::last_write_time(touched, fs::file_time_type::clock::now() + std::chrono::seconds(2));
    const std::string again = Shell(ninja);
    EXPECT_EQ(Count(again, "batch --no-report"), 1u) << again;
    EXPECT_NE(again.find("[2/2] "), std::string::npos) << again;  // and the report's edge
  }
  ExpectSameTree(dir / "direct", dir / "ninja");
}

// The page of a real batch, as a reader opens it from the output folder: every scene's picture
// loads, the failed scene shows its placeholder, and the screenshot is no blank page.
TEST_F(BatchTest, ReportPageShowsEveryPictureInABrowser) {
  ASSERT_TRUE(fs::exists(ORVELLE_CHROMIUM))
      << ORVELLE_CHROMIUM << " is missing: run scripts/install-deps.sh (Debian's chromium)";
  const CommandRun batch = RunOrvelle({"batch", lib.string(), "-o", Path("out"), "--preview"});
  EXPECT_EQ(batch.status, 1) << batch.err;  // the damaged file
  const std::string shot = Path("shot.png");
  int status = 0;
  const std::string output = Shell(
      ShellQuoted(ORVELLE_NODE) + " " + ShellQuoted(ORVELLE_REPORT_PAGE_TOOL_DIR "/open_page.js") +
          " " + ShellQuoted(ORVELLE_CHROMIUM) + " " + ShellQuoted(Path("out/index.html")) + " " +
          ShellQuoted(shot) + " 2>&1",
      &status);
  ASSERT_EQ(status, 0) << output;
  const nlohmann::json shown = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(shown.is_discarded()) << output;
  EXPECT_EQ(shown["title"], "Batch report: 5 scenes");
  ASSERT_EQ(shown["images"].size(), 4u) << shown.dump(2);
  for (const nlohmann::json& image : shown["images"]) {
    EXPECT_TRUE(image["complete"].get<bool>()) << image.dump();
    EXPECT_EQ(image["naturalWidth"], 1024) << image.dump();
    EXPECT_EQ(image["naturalHeight"], 768) << image.dump();
  }
  EXPECT_EQ(shown["placeholders"].size(), 1u) << shown.dump(2);
  const std::string picture = ReadFileBytes(shot);
  EXPECT_EQ(picture.rfind("\x89PNG", 0), 0u);
  EXPECT_GT(picture.size(), 20000u);  // a page of pictures, not one colour
}

TEST_F(BatchTest, JobsFileRunByParallelWritesWhatTheBatchWrites) {
  if (Shell("command -v parallel").empty()) GTEST_SKIP() << "GNU parallel is not installed";
  ASSERT_EQ(RunOrvelle({"batch", lib.string(), "-o", Path("direct"), "--gltf", "--vue"}).status, 1);
  const CommandRun plan = RunOrvelle(
      {"batch", lib.string(), "-o", Path("jobs"), "--gltf", "--vue", "--jobs", Path("jobs.txt")});
  ASSERT_EQ(plan.status, 0) << plan.err;
  const std::string jobs = ShellQuoted(Path("jobs.txt"));
  EXPECT_EQ(Count(ReadFileBytes(Path("jobs.txt")), "\n"), 6u);
  // The scenes side by side, in any order; the report's command, the last line, after them.
  int status = -1;
  const std::string out = Shell("sed '$d' " + jobs + " | parallel -j 2 >/dev/null 2>&1 && " +
                                    "tail -n 1 " + jobs + " | sh 2>&1",
                                &status);
  EXPECT_EQ(status, 1) << out;
  ExpectSameTree(dir / "direct", dir / "jobs");
  // A scene whose command did not run is reported as not converted.
  fs::remove(dir / "jobs/plate.json/asset.json");
  Shell("tail -n 1 " + jobs + " | sh >/dev/null 2>&1");
  const std::string report = ReadFileBytes(dir / "jobs/report.json");
  EXPECT_NE(report.find("\"failed\": 2"), std::string::npos) << report;
  EXPECT_NE(report.find("not converted: plate.json/asset.json: "), std::string::npos) << report;
}

// A batch leaves out the sync of each file it replaces (the plug-in's QLN files, glTF, records,
// report) and syncs its output folder's file system once at its end; a single export still
// syncs what it writes. The sync calls of a run are counted with strace.
TEST_F(BatchTest, OutputsAreSyncedOnceAtTheEndNotFileByFile) {
  if (std::system("command -v strace > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace missing";
  const std::string trace = Path("syncs.txt");
  auto syncs = [&](const std::string& args) {
    // LeakSanitizer does not run under ptrace: a sanitizer build leaves the leak check out here.
    const std::string command =
        "env ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -e "
        "trace=fsync,fdatasync,syncfs,sync -o '" +
        trace + "' " + ORVELLE_COMMAND_PATH + " -q " + args + " > /dev/null 2>&1";
    std::system(command.c_str());
    const std::string calls = ReadFileBytes(trace);
    return std::pair{Count(calls, "fsync(") + Count(calls, "fdatasync("), Count(calls, "syncfs(")};
  };
  const fs::path out = dir / "out";
  const std::string models =
      "'" + (lib / "models").string() + "' '" + (lib / "plate.json").string();
  EXPECT_EQ(syncs("batch " + models + "' -o '" + out.string() + "' --gltf"),
            (std::pair<size_t, size_t>{0, 1}));
  EXPECT_TRUE(fs::exists(out / "box.obj" / "box.glb"));
  EXPECT_TRUE(fs::exists(out / "plate.json" / "plate.glb"));
  EXPECT_TRUE(fs::exists(out / "report.json"));
  // The scene's record alone, as Ninja's command for one scene writes it.
  EXPECT_EQ(
      syncs("batch '" + (lib / "plate.json").string() + "' -o '" + out.string() + "' --no-report"),
      (std::pair<size_t, size_t>{0, 1}));
  std::string qln;
  for (const auto& entry : fs::directory_iterator(out / "plate.json"))
    if (entry.path().extension() == ".QLN") qln = entry.path().string();
  ASSERT_FALSE(qln.empty());
  const auto [single, whole] = syncs("gltf '" + qln + "' -o '" + Path("p.glb") + "'");
  EXPECT_GE(single, 1u);
  EXPECT_EQ(whole, 0u);
}

TEST_F(CommandTest, BatchSaysEachSceneOnATerminalAndLeavesItsOutputFolderOut) {
  fs::create_directories(dir / "lib/b");
  WriteFileBytes(dir / "lib/a.json", MovingScene("none.bmp"));
  WriteFileBytes(dir / "lib/b/c.json", MovingScene("none.bmp"));
  // The output folder inside the input folder: never searched, so a second run finds the
  // same two scenes rather than its own report.json.
  for (int run = 0; run < 2; ++run) {
    const CommandRun batch = RunOrvelleOnTerminal({"batch", "lib", "-o", "lib/out"}, dir.string());
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_NE(batch.err.find("scene 1 of 2: a.json"), std::string::npos) << batch.err;
    EXPECT_NE(batch.err.find("scene 2 of 2: b/c.json"), std::string::npos) << batch.err;
    EXPECT_NE(batch.out.find("wrote lib/out/b/c.json/ (1 part)"), std::string::npos) << batch.out;
  }
}

TEST(BatchPlan, ShellQuotingKeepsEveryWordAsItIs) {
  for (const std::string word : {"plain", "", "a b", "it's", "$HOME", "`id`", "-rf", "a\"b", "*",
                                 "x;y|z&", "\\", "'", "tab\there", "~user"}) {
    EXPECT_EQ(Shell("printf %s " + ShellQuoted(word)), word) << word;
  }
}

TEST(BatchPlan, EachSceneHasAFolderOfItsOwn) {
  const fs::path folder =
      fs::temp_directory_path() / ("orvelle-batch-plan-" + std::to_string(getpid()));
  fs::create_directories(folder / "a" / "sub");
  fs::create_directories(folder / "b");
  for (const char* name :
       {"a/car.obj", "a/sub/car.obj", "a/Report.json", "b/car.obj", "b/CAR.OBJ", "a/notes.txt"})
    WriteFileBytes(folder / name, "");
  BatchInputs given;
  given.inputs = {(folder / "a").string(), (folder / "b/car.obj").string(),
                  (folder / "b/CAR.OBJ").string()};
  given.outDir = (folder / "out").string();
  std::vector<BatchScene> scenes;
  ASSERT_EQ(FindBatchScenes(given, &scenes).status, 0);
  std::vector<std::string> folders;
  for (const BatchScene& scene : scenes) folders.push_back(scene.folder);
  // Sorted below a folder; then the files in the order given; the report's names kept free.
  EXPECT_EQ(folders, (std::vector<std::string>{"Report.json_2", "car.obj", "sub/car.obj",
                                               "car.obj_2", "CAR.OBJ_3"}));
  fs::remove_all(folder);
}

}  // namespace
