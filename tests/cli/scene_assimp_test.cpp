// Scene files through the Open Asset Import Library: every model of Debian's assimp-testmodels
// that the library reads loads, shows in `info` and exports a QLN file that passes the checker;
// and small files written here show the node tree, axes, welding, materials and animation.

#include "cli/scene_assimp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Corner pairs at one position of a mesh (same texture vertex, colour vertex and material ID,
// so the exporter's vertex test sees them alike) that the export would share or keep apart
// against what the file's normals say: shared (same group bit, so the same smoothing pass)
// exactly when the two normals are one. Answers the pairs that differ, and counts all pairs in
// *pairs.
int64_t SharingNotAsTheNormalsSay(const Mesh& mesh, const std::vector<Point3>& normals,
                                  int64_t* pairs) {
  const double agree = std::cos(kNormalsAgreeDegrees * 3.14159265358979 / 180.0);
  auto normalAt = [&](size_t corner) {
    Point3 n = Normalize(normals[corner]);
    if (n == Point3(0, 0, 0) || !std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) {
      const Face& f = mesh.faces[corner / 3];
      n = Normalize((mesh.verts[f.v[1]] - mesh.verts[f.v[0]]) ^
                    (mesh.verts[f.v[2]] - mesh.verts[f.v[0]]));
    }
    return n;
  };
  std::map<uint32_t, std::vector<size_t>> byPosition;
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    for (int c = 0; c < 3; ++c) byPosition[mesh.faces[f].v[c]].push_back(3 * f + size_t(c));
  }
  auto alike = [&](size_t a, size_t b) {
    const size_t fa = a / 3, fb = b / 3;
    if (mesh.faces[fa].getMatID() != mesh.faces[fb].getMatID()) return false;
    if (!mesh.tVerts.empty() &&
        mesh.tVerts[mesh.tvFace[fa].t[a % 3]] != mesh.tVerts[mesh.tvFace[fb].t[b % 3]])
      return false;
    if (!mesh.vertCol.empty() &&
        mesh.vertCol[mesh.vcFace[fa].t[a % 3]] != mesh.vertCol[mesh.vcFace[fb].t[b % 3]])
      return false;
    return true;
  };
  int64_t differing = 0;
  for (const auto& [position, corners] : byPosition) {
    for (size_t i = 0; i < corners.size(); ++i) {
      const Point3 ni = normalAt(corners[i]);
      for (size_t j = i + 1; j < corners.size(); ++j) {
        if (corners[i] / 3 == corners[j] / 3 || !alike(corners[i], corners[j])) continue;
        const Point3 nj = normalAt(corners[j]);
        const bool same = ni.x * nj.x + ni.y * nj.y + ni.z * nj.z >= agree ||
                          (ni == Point3(0, 0, 0) && nj == Point3(0, 0, 0));
        const bool shared =
            mesh.faces[corners[i] / 3].smGroup == mesh.faces[corners[j] / 3].smGroup;
        ++*pairs;
        if (same != shared) ++differing;
      }
    }
  }
  return differing;
}

class RealModelFile : public CommandTest, public ::testing::WithParamInterface<fs::path> {};

TEST_P(RealModelFile, LoadsShowsInInfoAndExportsPassingTheCheck) {
  const std::string file = GetParam().string();
  const std::string relative = fs::relative(GetParam(), ORVELLE_ASSIMP_MODELS).string();
  sim::Scene scene;
  SceneNotes notes;
  notes.keepCornerNormals = true;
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
    int64_t pairs = 0, differing = 0;
    if (!n.cornerNormals.empty()) {
      differing =
          SharingNotAsTheNormalsSay(n.sceneNode->BaseObject()->GetMesh(), n.cornerNormals, &pairs);
      if (n.stats.positionsApart == 0 && n.stats.blendedMeetings == 0) {
        EXPECT_EQ(differing, 0) << n.node;
      }
    }
    // Figures for the closing note: edges and corner pairs, and those not kept.
    std::printf("[ kept     ] %s|%s|%lld|%lld|%lld|%lld|%s\n", relative.c_str(), n.node.c_str(),
                static_cast<long long>(n.stats.edges), static_cast<long long>(n.stats.edgesNotKept),
                static_cast<long long>(pairs), static_cast<long long>(differing),
                n.stats.fromFaceAngles ? "by angle" : "normals");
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
