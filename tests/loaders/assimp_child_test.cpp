// The asset library through its sandboxed child: every model of Debian's assimp-testmodels
// gives the same scene, the same `info` and byte-identical QLN exports as the library in the
// command itself; and files on which the library crashes, aborts, hangs or exhausts memory
// end in one message and exit 2, writing nothing.

#include "loaders/assimp_child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "cli/info.h"
#include "cli/plugin_driver.h"
#include "loaders/scene_assimp.h"
#include "loaders/scene_file.h"
#include "loaders/scene_wire.h"
#include "tests/cli/command_runner.h"

namespace {

namespace fs = std::filesystem;

#ifdef ORVELLE_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::vector<fs::path> AssimpModels() {
  std::vector<fs::path> files = SceneFilesUnder(ORVELLE_ASSIMP_MODELS, true);
  // The sanitizer build compares a seventh of them: the whole set costs minutes there.
  if (kSanitized) {
    std::vector<fs::path> share;
    for (size_t i = 0; i < files.size(); i += 7) share.push_back(files[i]);
    return share;
  }
  return files;
}

std::string InfoText(sim::Scene& scene, const std::string& file, const SceneNotes& notes) {
  std::FILE* out = std::tmpfile();
  PrintSceneInfo(scene, file, out, &notes);
  std::string text(static_cast<size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  text.resize(std::fread(text.data(), 1, text.size(), out));
  std::fclose(out);
  return text;
}

// The first node of each name that holds a mesh: an export of each covers the file's meshes.
std::vector<std::string> MeshNodes(sim::Scene& scene) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (sim::Node* node : scene.AllNodes()) {
    if (node->BaseObject() && node->BaseObject()->Kind() == sim::ObjectKind::Mesh &&
        taken.insert(node->Name()).second)
      names.push_back(node->Name());
  }
  return names;
}

class ModelThroughChild : public CommandTest, public ::testing::WithParamInterface<fs::path> {};

TEST_P(ModelThroughChild, GivesTheSameSceneInfoAndExportsAsInTheCommand) {
  const std::string file = GetParam().string();
  sim::Scene direct, child;
  SceneNotes directNotes, childNotes;
  directNotes.keepCornerNormals = childNotes.keepCornerNormals = true;
  std::string directError, childError;
  const bool directLoaded =
      LoadAssimpScene(file, SceneLoadOptions{}, &direct, &directNotes, &directError);
  const bool childLoaded =
      LoadAssimpSceneInChild(file, SceneLoadOptions{}, &child, &childNotes, &childError);
  ASSERT_EQ(childLoaded, directLoaded) << childError;
  EXPECT_EQ(childNotes.openedFiles, directNotes.openedFiles);
  if (!directLoaded) {
    EXPECT_EQ(childError, directError);
    return;
  }
  EXPECT_TRUE(WriteSceneLoad(true, "", child, childNotes) ==
              WriteSceneLoad(true, "", direct, directNotes));
  EXPECT_EQ(InfoText(child, file, childNotes), InfoText(direct, file, directNotes));
  ExportRequest request;
  request.modulePath = (fs::path(ORVELLE_COMMAND_PATH).parent_path() / "Orvelle.dlu").string();
  request.sceneName = file;
  const std::vector<std::string> nodes = MeshNodes(direct);
  // A few nodes are enough to show the two scenes export alike.
  for (size_t i = 0; i < std::min<size_t>(nodes.size(), 3); ++i) {
    request.nodeNames = {nodes[i]};
    std::string bytes[2];
    sim::Scene* scenes[2] = {&direct, &child};
    for (int k = 0; k < 2; ++k) {
      request.scene = scenes[k];
      request.outPath = Path("model" + std::to_string(k) + ".qln");
      const Outcome outcome = RunQlnExport(request);
      ASSERT_EQ(outcome.status, 0) << nodes[i] << ": " << outcome.message;
      bytes[k] = ReadFileBytes(request.outPath);
    }
    EXPECT_TRUE(bytes[0] == bytes[1]) << nodes[i];
  }
}

std::string FileNameOf(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name;
  for (char c : fs::relative(info.param, ORVELLE_ASSIMP_MODELS).string())
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(AssimpTestModels, ModelThroughChild, ::testing::ValuesIn(AssimpModels()),
                         FileNameOf);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ModelThroughChild);

// The files a scene reads besides itself, for a build tool to watch: what the library opened,
// from the child as in the command, whether or not the scene then loads.
TEST_F(CommandTest, TheFilesALoadReadBesidesTheSceneAreNoted) {
  const fs::path models = ORVELLE_ASSIMP_MODELS;
  if (!fs::exists(models / "OBJ/cube_usemtl.obj")) GTEST_SKIP() << "no asset library models";
  fs::copy_file(models / "OBJ/cube_usemtl.obj", dir / "cube.obj");
  fs::copy_file(models / "OBJ/cube_usemtl.mtl", dir / "cube_usemtl.mtl");
  const fs::path gltf = models / "glTF2/BoxTextured-glTF";
  // A buffer cut short: the library reads it, then refuses the scene.
  fs::copy_file(gltf / "BoxTextured.gltf", dir / "BoxTextured.gltf");
  WriteFileBytes(dir / "BoxTextured0.bin", ReadFileBytes(gltf / "BoxTextured0.bin").substr(0, 100));
  struct Case {
    fs::path scene;
    bool loads;
    std::vector<fs::path> opened;
  };
  for (const Case& c : {Case{dir / "cube.obj", true, {dir / "cube_usemtl.mtl"}},
                        Case{gltf / "BoxTextured.gltf", true, {gltf / "BoxTextured0.bin"}},
                        Case{dir / "BoxTextured.gltf", false, {dir / "BoxTextured0.bin"}},
                        Case{models / "PLY/cube.ply", true, {}}}) {
    sim::Scene scene;
    SceneNotes notes;
    std::string error;
    EXPECT_EQ(LoadAssimpSceneInChild(c.scene.string(), SceneLoadOptions{}, &scene, &notes, &error),
              c.loads)
        << c.scene << ": " << error;
    std::vector<std::string> expected;
    for (const fs::path& p : c.opened) expected.push_back(p.lexically_normal().string());
    EXPECT_EQ(notes.openedFiles, expected) << c.scene;
  }
}

class LibraryFaultTest : public CommandTest {};

// Files made by mutating models of the set, on which the library fails in the command's own
// process today.
TEST_F(LibraryFaultTest, EachEndsInOneMessageAndExit2WritingNothing) {
  const std::string crashed = "the asset library crashed reading it (";
  const struct {
    const char* file;
    const char* why;  // what the file does to the library
    std::string message;
  } cases[] = {
      // The header ends inside a property line: the reader's seek loops for ever.
      {"header_cut.ply", "hang", "the asset library did not finish reading it in 1 s"},
      {"hang.x", "a token loop that never ends",
       "the asset library did not finish reading it in 1 s"},
      {"crash.ply", "a face list past its vertices", crashed},
      {"crash.x", "a mesh read past its buffer", crashed},
      {"crash.fbx", "a cut ASCII FBX whose heap is then corrupt", crashed},
      {"assertion.off", "a face count against the triangulation's assertion", crashed},
      {"assertion.ac", "a surface count against the triangulation's assertion", crashed},
      // 2^31 vertices: allocated before a single one is read.
      {"huge_count.off", "an allocation of tens of GiB",
       kSanitized ? crashed : "the asset library ran out of memory reading it ("},
  };
  for (const auto& c : cases) {
    const std::string file = std::string(ORVELLE_CLI_TEST_DATA_DIR) + "/library_faults/" + c.file;
    for (const char* verb : {"info", "qln"}) {
      std::vector<std::string> args = {verb, "--load-timeout", "1", file};
      if (std::string(verb) == "qln") args.insert(args.end(), {"Node", "-o", Path("out.qln")});
      const CommandRun run = RunOrvelle(args);
      EXPECT_EQ(run.status, 2) << c.file << " (" << c.why << ")";
      const std::string expected = "orvelle: " + file + ": " + c.message;
      // A crash's own words (an assertion's line, the sanitizer's report) come first.
      const size_t at = run.err.rfind("orvelle: ");
      ASSERT_NE(at, std::string::npos) << c.file << ": " << run.err;
      EXPECT_EQ(run.err.substr(at, expected.size()), expected) << c.file << ": " << run.err;
      EXPECT_EQ(run.out, "") << c.file;
    }
    EXPECT_FALSE(fs::exists(Path("out.qln"))) << c.file;
  }
}

TEST_F(LibraryFaultTest, LoadTimeoutIsCheckedAndDocumentedInHelp) {
  for (const char* verb : {"info", "qln", "vue"}) {
    EXPECT_NE(RunOrvelle({verb, "--help"}).out.find("--load-timeout"), std::string::npos) << verb;
  }
  for (const char* bad : {"0", "-1", "nan", "soon"}) {
    const CommandRun run = RunOrvelle({"info", "--load-timeout", bad, "x.ply"});
    EXPECT_EQ(run.status, 2) << bad;
  }
}

}  // namespace
