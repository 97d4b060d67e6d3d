// Scene files through the Open Asset Import Library: every model of Debian's assimp-testmodels
// that the library reads loads, shows in `info` and exports a QLN file that passes the checker;
// and small files written here show the node tree, axes, welding, materials and animation.

#include "cli/scene_assimp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/qln_checker.h"
#include "cli/info.h"
#include "cli/plugin_driver.h"
#include "cli/scene_file.h"
#include "tests/cli/command_runner.h"

namespace {

namespace fs = std::filesystem;

std::string ModulePath() {
  return (fs::path(ORVELLE_COMMAND_PATH).parent_path() / "Orvelle.dlu").string();
}

// Files of the set that the library refuses, with a piece of its message: each must be refused
// with the file's name and that message, never crash. Paths are below the models folder.
const std::map<std::string, std::string>& RefusedModels() {
  static const std::map<std::string, std::string> refused = {
#include "tests/cli/assimp_refused_models.inc"
  };
  return refused;
}

std::vector<fs::path> AssimpModels() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(ORVELLE_ASSIMP_MODELS, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec) && SceneFileKindOf(it->path().string()) == SceneFileKind::Assimp)
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The mesh nodes that no mesh node is above: exporting each covers every mesh of the file.
std::vector<std::string> TopMeshNodes(sim::Scene& scene) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (sim::Node* node : scene.AllNodes()) {
    if (!node->BaseObject() || node->BaseObject()->Kind() != sim::ObjectKind::Mesh) continue;
    bool below = false;
    for (sim::Node* up = node->Parent(); up && !below; up = up->Parent())
      below = up->BaseObject() && up->BaseObject()->Kind() == sim::ObjectKind::Mesh;
    // NODE picks the first of a name: one export per name.
    if (!below && taken.insert(node->Name()).second) names.push_back(node->Name());
  }
  return names;
}

class RealModelFile : public CommandTest, public ::testing::WithParamInterface<fs::path> {};

TEST_P(RealModelFile, LoadsShowsInInfoAndExportsPassingTheCheck) {
  const std::string file = GetParam().string();
  const std::string relative = fs::relative(GetParam(), ORVELLE_ASSIMP_MODELS).string();
  sim::Scene scene;
  SceneNotes notes;
  std::string error;
  const bool loaded = LoadSceneFile(file, SceneLoadOptions{}, &scene, &notes, &error);
  if (auto it = RefusedModels().find(relative); it != RefusedModels().end()) {
    EXPECT_FALSE(loaded);
    EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(it->second), std::string::npos) << error;
    return;
  }
  ASSERT_TRUE(loaded) << error;
  std::FILE* info = std::tmpfile();
  ASSERT_NE(info, nullptr);
  PrintSceneInfo(scene, file, info, &notes);
  EXPECT_GT(std::ftell(info), 0);
  std::fclose(info);
  for (const NodeSmoothingNote& n : notes.smoothing) {
    // Where the regions could all keep apart, every edge is as the file has it.
    if (n.stats.blendedMeetings == 0 && n.stats.smoothEdgesCut == 0) {
      EXPECT_EQ(n.stats.edgesNotKept, 0) << n.node;
    }
    std::printf("[ edges    ] %s %s %lld %lld\n", relative.c_str(), n.node.c_str(),
                static_cast<long long>(n.stats.edges),
                static_cast<long long>(n.stats.edgesNotKept));
  }
  ExportRequest request;
  request.modulePath = ModulePath();
  request.scene = &scene;
  request.sceneName = file;
  request.outPath = Path("model.qln");
  for (const std::string& node : TopMeshNodes(scene)) {
    request.nodeNames = {node};
    const Outcome outcome = RunQlnExport(request);
    ASSERT_EQ(outcome.status, 0) << node << ": " << outcome.message;
    std::string problems;
    for (const QlnProblem& p : CheckQlnFile(request.outPath))
      problems += FormatQlnProblem(p) + "\n";
    EXPECT_EQ(problems, "") << node;
  }
}

std::string FileNameOf(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name;
  const std::string relative = fs::relative(info.param, ORVELLE_ASSIMP_MODELS).string();
  for (char c : relative) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(AssimpTestModels, RealModelFile, ::testing::ValuesIn(AssimpModels()),
                         FileNameOf);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealModelFile);

}  // namespace
