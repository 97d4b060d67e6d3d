// Scene files through the Open Asset Import Library: every model of Debian's assimp-testmodels
// that the library reads loads, shows in `info` and exports a QLN file that passes the checker;
// and small files written here show the node tree, axes, welding, materials and animation.

#include "loaders/scene_assimp.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/qln_checker.h"
#include "cli/info.h"
#include "cli/plugin_driver.h"
#include "loaders/scene_file.h"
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
  std::vector<fs::path> files = SceneFilesUnder(ORVELLE_ASSIMP_MODELS, true);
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

// The sanitizer build runs a fifth of the files (and every file the library or a guard
// refuses), and exports only the smaller scenes: the whole set costs minutes there.
#ifdef ORVELLE_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr size_t kSanitizedExportFaces = 20000;

// The files the cases are made for: all of them, or the sanitizer build's share.
std::vector<fs::path> TestedModels() {
  std::vector<fs::path> all = AssimpModels();
  if (!kSanitized) return all;
  std::vector<fs::path> share;
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string relative = fs::relative(all[i], ORVELLE_ASSIMP_MODELS).string();
    if (i % 5 == 0 || RefusedModels().count(relative)) share.push_back(all[i]);
  }
  return share;
}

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
  size_t faces = 0;
  for (sim::Node* node : scene.AllNodes()) {
    if (node->BaseObject()) faces += node->BaseObject()->GetMesh().faces.size();
  }
  if (kSanitized && faces > kSanitizedExportFaces)
    GTEST_SKIP() << faces << " faces: not checked further in the sanitizer build";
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

INSTANTIATE_TEST_SUITE_P(AssimpTestModels, RealModelFile, ::testing::ValuesIn(TestedModels()),
                         FileNameOf);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealModelFile);

// ---- Small files written here ----

void ExpectNear(const Point3& a, const Point3& b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// A plane of two quads with one material each and one normal throughout (so the edge between
// the materials is smooth), beside a cube of flat sides; as the OBJ reader splits meshes by
// material, the plane comes in two parts that share an edge.
constexpr const char* kObjScene = R"(mtllib scene.mtl
o Plane
v 0 0 0
v 1 0 0
v 2 0 0
v 0 0 -1
v 1 0 -1
v 2 0 -1
vn 0 1 0
usemtl Red
f 1//1 2//1 5//1 4//1
usemtl Blue
f 2//1 3//1 6//1 5//1
o Cube
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 1
v 1 0 1
v 1 1 1
v 0 1 1
vn 0 0 -1
vn 0 0 1
vn 0 -1 0
vn 0 1 0
vn 1 0 0
vn -1 0 0
usemtl Red
f 7//2 10//2 9//2 8//2
f 11//3 12//3 13//3 14//3
f 7//4 8//4 12//4 11//4
f 9//5 10//5 14//5 13//5
f 8//6 9//6 13//6 12//6
f 10//7 7//7 11//7 14//7
)";

constexpr const char* kObjMaterials = R"(newmtl Red
Kd 1 0 0
d 0.75
Ns 40
map_Kd red.png
newmtl Blue
Kd 0 0 1
)";

class AssimpFixtureTest : public CommandTest {
 protected:
  std::string Load(const std::string& path, sim::Scene* scene, SceneNotes* notes,
                   const SceneLoadOptions& options = {}) {
    std::string error;
    if (!LoadSceneFile(path, options, scene, notes, &error)) return error;
    return "";
  }
  std::string WriteObj() {
    Scene("scene.mtl", kObjMaterials);
    return Scene("scene.obj", kObjScene);
  }
};

TEST_F(AssimpFixtureTest, ObjPartsAreJoinedWeldedAndNamedAsAMultiMaterial) {
  sim::Scene scene;
  SceneNotes notes;
  ASSERT_EQ(Load(WriteObj(), &scene, &notes), "");
  // The library's root holds nothing of the file's: the file's objects are the top nodes.
  std::vector<std::string> names;
  for (sim::Node* node : scene.AllNodes()) names.push_back(node->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Plane", "Cube"}));

  sim::Node* plane = scene.FindNode("Plane");
  const Mesh& mesh = plane->BaseObject()->GetMesh();
  EXPECT_EQ(mesh.verts.size(), 6u);  // the two parts' shared edge is welded
  ASSERT_EQ(mesh.faces.size(), 4u);
  Mtl* multi = plane->GetMtl();
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(static_cast<sim::Material*>(multi)->Name(), "Multi: Red + Blue");
  ASSERT_EQ(multi->NumSubMtls(), 2);
  EXPECT_EQ(multi->GetSubMtl(0), scene.FindMaterial("Red"));
  EXPECT_EQ(multi->GetSubMtl(1), scene.FindMaterial("Blue"));
  const int ids[] = {0, 0, 1, 1};
  for (size_t f = 0; f < 4; ++f) {
    EXPECT_EQ(mesh.faces[f].getMatID(), ids[f]) << f;
    // One normal throughout: one smooth region, across the materials' edge too.
    EXPECT_EQ(mesh.faces[f].smGroup, mesh.faces[0].smGroup) << f;
  }
  ASSERT_EQ(notes.smoothing.size(), 2u);
  EXPECT_EQ(notes.smoothing[0].stats.regions, 1);
  EXPECT_EQ(notes.smoothing[0].stats.edgesNotKept, 0);
  // The cube's flat sides: six regions, no edge lost, and it keeps its one material.
  EXPECT_EQ(notes.smoothing[1].stats.regions, 6);
  EXPECT_EQ(notes.smoothing[1].stats.edgesNotKept, 0);
  EXPECT_EQ(scene.FindNode("Cube")->GetMtl(), scene.FindMaterial("Red"));

  sim::Material* red = scene.FindMaterial("Red");
  EXPECT_EQ(red->GetDiffuse().r, 1.0f);
  EXPECT_NEAR(red->GetXParency(), 0.25f, 1e-6f);
  EXPECT_NEAR(red->GetSpecularPower(), 40.0f, 1e-4f);
  ASSERT_NE(red->GetSubTexmap(ID_DI), nullptr);
  EXPECT_STREQ(static_cast<BitmapTex*>(red->GetSubTexmap(ID_DI))->GetMapName(), "red.png");
}

TEST_F(AssimpFixtureTest, UpAxisIsTurnedToZUnlessToldOtherwiseAndScaleMultipliesPositions) {
  const std::string path = WriteObj();
  const struct {
    std::optional<char> up;
    float scale;
    Point3 yAxis;  // where the file's +Y goes in the host
  } cases[] = {{std::nullopt, 1.0f, {0, 0, 1}},
               {'y', 1.0f, {0, 0, 1}},
               {'z', 1.0f, {0, 1, 0}},
               {std::nullopt, 2.5f, {0, 0, 1}}};
  for (const auto& c : cases) {
    sim::Scene scene;
    SceneNotes notes;
    SceneLoadOptions options;
    options.up = c.up;
    options.scale = c.scale;
    ASSERT_EQ(Load(path, &scene, &notes, options), "");
    sim::Node* plane = scene.FindNode("Plane");
    const Matrix3 world = plane->GetObjectTM(0);
    ExpectNear(world.rows[1], c.yAxis, "scale " + std::to_string(c.scale));
    // The point (2, 0, -1) of the file, scaled, lands where the axes send it.
    const Mesh& mesh = plane->BaseObject()->GetMesh();
    const auto far =
        std::find(mesh.verts.begin(), mesh.verts.end(), Point3(2 * c.scale, 0, -1 * c.scale));
    EXPECT_NE(far, mesh.verts.end()) << c.scale;
  }
}

std::string Base64(const std::string& bytes) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

template <class T>
void Append(std::string* bytes, std::initializer_list<T> values) {
  for (T v : values) bytes->append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A glTF scene with several top-level nodes (so the library adds a root of its own), a parent
// with a triangle that has no normals and an animated child showing the same triangle, a camera,
// two nodes of one name, a base colour and an embedded image of those bytes.
std::string GltfScene(const std::string& image = "\x89PNG not really") {
  std::string buffer;
  Append<float>(&buffer, {0, 0, 0, 1, 0, 0, 0, 1, 0});  // positions, 36 bytes
  Append<uint16_t>(&buffer, {0, 1, 2, 0});              // indices (padded), 8 bytes
  Append<float>(&buffer, {0, 1});                       // key times, 8 bytes
  Append<float>(&buffer, {0, 1, 0, 0, 3, 0});           // key translations, 24 bytes
  nlohmann::json doc = {
      {"asset", {{"version", "2.0"}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0, 2, 3, 4}}}}},
      {"nodes",
       {{{"name", "Parent"}, {"mesh", 0}, {"translation", {1, 2, 3}}, {"children", {1}}},
        {{"name", "Child"}, {"mesh", 0}, {"translation", {0, 1, 0}}},
        {{"name", "Cam"}, {"camera", 0}},
        {{"name", "Twin"}},
        {{"name", "Twin"}}}},
      {"cameras", {{{"type", "perspective"}, {"perspective", {{"yfov", 0.8}, {"znear", 0.1}}}}}},
      {"meshes",
       {{{"primitives", {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}, {"material", 0}}}}}}},
      {"materials",
       {{{"name", "Paint"},
         {"pbrMetallicRoughness",
          {{"baseColorFactor", {0.25, 0.5, 0.75, 1.0}}, {"baseColorTexture", {{"index", 0}}}}}}}},
      {"textures", {{{"source", 0}}}},
      {"images", {{{"uri", "data:image/png;base64," + Base64(image)}}}},
      {"buffers",
       {{{"byteLength", buffer.size()},
         {"uri", "data:application/octet-stream;base64," + Base64(buffer)}}}},
      {"bufferViews",
       {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
        {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 6}},
        {{"buffer", 0}, {"byteOffset", 44}, {"byteLength", 8}},
        {{"buffer", 0}, {"byteOffset", 52}, {"byteLength", 24}}}},
      {"accessors",
       {{{"bufferView", 0},
         {"componentType", 5126},
         {"count", 3},
         {"type", "VEC3"},
         {"min", {0, 0, 0}},
         {"max", {1, 1, 0}}},
        {{"bufferView", 1}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}},
        {{"bufferView", 2},
         {"componentType", 5126},
         {"count", 2},
         {"type", "SCALAR"},
         {"min", {0}},
         {"max", {1}}},
        {{"bufferView", 3}, {"componentType", 5126}, {"count", 2}, {"type", "VEC3"}}}},
      {"animations",
       {{{"name", "Move"},
         {"samplers", {{{"input", 2}, {"output", 3}, {"interpolation", "LINEAR"}}}},
         {"channels", {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "translation"}}}}}}}}}};
  return doc.dump();
}

TEST_F(AssimpFixtureTest, GltfNodesKeepTheirTreeNamesKindsAndAnimation) {
  const std::string path = Scene("scene.gltf", GltfScene());
  sim::Scene scene;
  SceneNotes notes;
  ASSERT_EQ(Load(path, &scene, &notes), "");
  std::vector<std::string> names;
  for (sim::Node* node : scene.AllNodes()) names.push_back(node->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Parent", "Child", "Cam", "Twin", "Twin"}));
  sim::Node* parent = scene.FindNode("Parent");
  sim::Node* child = scene.FindNode("Child");
  EXPECT_EQ(child->Parent(), parent);
  EXPECT_EQ(scene.FindNode("Cam")->BaseObject()->Kind(), sim::ObjectKind::Camera);
  EXPECT_EQ(scene.FindNode("Twin")->BaseObject()->Kind(), sim::ObjectKind::Helper);
  // glTF is Y-up: the host's +Z is the file's +Y, so (1, 2, 3) goes to (1, -3, 2).
  ExpectNear(parent->GetNodeTM(0).rows[3], Point3(1, -3, 2), "parent");
  // The child's channel, sampled at 30 frames per second from 0 to 1 s, linear between keys.
  const int tpf = scene.TicksPerFrame();
  EXPECT_EQ(tpf, 160);
  ExpectNear(child->LocalTM(0).rows[3], Point3(0, 1, 0), "frame 0");
  ExpectNear(child->LocalTM(15 * tpf).rows[3], Point3(0, 2, 0), "frame 15");
  ExpectNear(child->GetNodeTM(30 * tpf).rows[3], Point3(1, -3, 5), "frame 30");
  EXPECT_NE(notes.animation.find("\"Move\""), std::string::npos) << notes.animation;
  EXPECT_NE(notes.animation.find("frames 0 to 30"), std::string::npos) << notes.animation;
  // No normals in glTF means flat; the base colour is the diffuse colour; the embedded image
  // gets a stable name that info knows is in the file.
  // A mesh used by two nodes is copied to each.
  ASSERT_EQ(notes.smoothing.size(), 2u);
  EXPECT_TRUE(notes.smoothing[0].stats.fromFaceAngles);
  EXPECT_EQ(child->BaseObject()->GetMesh().faces.size(), 1u);
  EXPECT_NE(&child->BaseObject()->GetMesh(), &parent->BaseObject()->GetMesh());
  sim::Material* paint = scene.FindMaterial("Paint");
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->GetDiffuse().g, 0.5f);
  ASSERT_NE(paint->GetSubTexmap(ID_DI), nullptr);
  EXPECT_STREQ(static_cast<BitmapTex*>(paint->GetSubTexmap(ID_DI))->GetMapName(),
               "scene_embedded_0.png");
  EXPECT_EQ(notes.embeddedTextures, std::vector<std::string>{"scene_embedded_0.png"});

  SceneLoadOptions wrong;
  wrong.animation = "Walk";
  sim::Scene other;
  EXPECT_EQ(Load(path, &other, nullptr, wrong),
            path + ": no animation \"Walk\" (the file has \"Move\")");
}

TEST_F(AssimpFixtureTest, CommandExportsAndShowsAFileTheLibraryReads) {
  const std::string path = Scene("scene.gltf", GltfScene());
  const CommandRun qln = RunOrvelle({"qln", path, "Parent", "-o", Path("out.qln"), "--scale", "2"});
  EXPECT_EQ(qln.status, 0) << qln.err;
  std::string problems;
  for (const QlnProblem& p : CheckQlnFile(Path("out.qln"))) problems += FormatQlnProblem(p) + "\n";
  EXPECT_EQ(problems, "");
  const CommandRun vue = RunOrvelle({"vue", path, "Child", "-o", Path("out.vue"), "--end", "30"});
  EXPECT_EQ(vue.status, 0) << vue.err;
  const CommandRun info = RunOrvelle({"info", path, "--up", "z"});
  EXPECT_EQ(info.status, 0) << info.err;
  for (const char* text :
       {"up axis: +Z (--up), kept", "Smoothing from normals",
        "\"Parent\": 1 regions, 1 bits, 0 of 0 edges not kept", "scene_embedded_0.png",
        "Repeated node names (NODE picks the first)", "\"Twin\": 2 nodes"}) {
    EXPECT_NE(info.out.find(text), std::string::npos) << text << "\n" << info.out;
  }
  EXPECT_EQ(info.out.find("no file scene_embedded_0.png"), std::string::npos) << info.out;
}

// A 2x2 PNG picture.
std::string TinyPng() {
  const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  std::string png;
  auto append = [](void* to, void* data, int n) {
    static_cast<std::string*>(to)->append(static_cast<const char*>(data), size_t(n));
  };
  EXPECT_NE(stbi_write_png_to_func(append, &png, 2, 2, 3, pixels, 6), 0);
  return png;
}

// Textures the scene file holds (a PNG in a glTF, made here and in the library's glb; the
// uncompressed texels of a Half-Life model, written as PNG): info says they are embedded, qln
// --copy-textures writes each beside the QLN file under the name the QLN file gives, and gltf
// and preview of the scene file find them.
TEST_F(AssimpFixtureTest, EmbeddedTexturesAreWrittenOutAndFound) {
  const std::string png = TinyPng();
  const std::string models = ORVELLE_ASSIMP_MODELS;
  const struct {
    std::string scene;
    std::string texture;
    std::string bytes;  // empty: any PNG
  } cases[] = {
      {Scene("scene.gltf", GltfScene(png)), "scene_embedded_0.png", png},
      {models + "/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "BoxTextured_embedded_0.png", ""},
      {models + "/MDL/MDL (HL1)/man.mdl", "man_embedded_0.png", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    if (!fs::exists(c.scene)) continue;
    const CommandRun info = RunOrvelle({"info", c.scene});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(": " + c.texture + " (embedded)\n"), std::string::npos) << info.out;
    const std::string parts = Path(fs::path(c.scene).stem().string());
    const CommandRun qln = RunOrvelle({"qln", c.scene, "--all", "-o", parts, "--copy-textures"});
    ASSERT_EQ(qln.status, 0) << qln.err;
    const std::string written = ReadFileBytes(fs::path(parts) / c.texture);
    EXPECT_NE(qln.out.find("wrote " + parts + "/" + c.texture + " (embedded in the scene file)"),
              std::string::npos)
        << qln.out;
    if (c.bytes.empty()) {
      EXPECT_EQ(written.substr(0, 4), "\x89PNG");
    } else {
      EXPECT_EQ(written, c.bytes);
    }
    const CommandRun gltf = RunOrvelle({"gltf", c.scene, "--all", "-o", parts + ".glb"});
    ASSERT_EQ(gltf.status, 0) << gltf.err;
    EXPECT_EQ(gltf.err.find("is not next to the QLN file"), std::string::npos) << gltf.err;
    if (!c.bytes.empty()) {
      EXPECT_NE(ReadFileBytes(parts + ".glb").find(c.bytes), std::string::npos);
    }
    const CommandRun preview =
        RunOrvelle({"preview", c.scene, "--all", "--size", "64x48", "-o", parts + ".png"});
    ASSERT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(preview.err.find("is not next to the QLN file"), std::string::npos) << preview.err;
  }
}

TEST_F(AssimpFixtureTest, BadFilesAndBadOptionsAreUsageErrors) {
  // glTF that the library's glTF reader takes for its own and then refuses.
  const std::string broken =
      Scene("broken.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"scene\": \"first\"}");
  const std::string json = Scene("scene.json", "{\"nodes\": []}");
  const std::string gltf = Scene("scene.gltf", GltfScene());
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"info", broken}, broken + ": the Open Asset Import Library cannot read it: "},
      {{"info", json, "--up", "z"}, "apply only to files that the Open Asset Import Library"},
      {{"info", gltf, "--up", "x"}, "--up"},
      {{"info", gltf, "--scale", "0"}, "--scale"},
      {{"info", gltf, "--smooth-angle", "200"}, "--smooth-angle"},
      {{"qln", gltf, "Parent", "-o", Path("x.qln"), "--animation", "Run"}, "no animation \"Run\""},
      {{"info", Scene("scene.xyz", "")}, "the name must end in one of .json, .3ds"},
  };
  for (const auto& c : cases) {
    const CommandRun run = RunOrvelle(c.args);
    EXPECT_EQ(run.status, 2) << c.args[1];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(Path("x.qln")));
  const CommandRun help = RunOrvelle({"--help"});
  for (const char* ext : {".gltf", ".glb", ".fbx", ".obj", ".dae", ".blend"})
    EXPECT_NE(help.out.find(ext), std::string::npos) << ext;
}

}  // namespace
