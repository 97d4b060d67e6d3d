// The .3ds loader on files written with lib3ds: materials and maps, per-face materials, mesh
// matrices and pivots, the keyframer hierarchy and its animation, and the faults it reports.

#include "loaders/scene_3ds.h"

#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "tests/cli/command_runner.h"
#include "tests/loaders/scene_description.h"
#include "tests/loaders/studio_fixtures.h"

namespace {

// The sanitizer build runs the large cases smaller: they are about the normal build's work.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kScale = 4;
#else
constexpr int kScale = 1;
#endif

// ---- .3ds files of many nodes or keys, written chunk by chunk (lib3ds's own writer takes
// quadratic time and a stack frame per level for them) ----

std::string Word(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string Dword(uint32_t v) { return Word(uint16_t(v & 0xFFFF)) + Word(uint16_t(v >> 16)); }
std::string Float(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return Dword(bits);
}
std::string Chunk(uint16_t id, const std::string& data) {
  return Word(id) + Dword(uint32_t(data.size() + 6)) + data;
}

struct RawKey {
  int frame;
  float x, y, z;
};

// A dummy node ("$$$DUMMY", instance name) below parent (-1: none), with a position track.
std::string RawDummy(int number, const std::string& instance, int parent,
                     const std::vector<RawKey>& keys, bool repeat) {
  std::string track = Word(repeat ? 1 : 0) + std::string(8, '\0') + Dword(uint32_t(keys.size()));
  for (const RawKey& k : keys)
    track += Dword(uint32_t(k.frame)) + Word(0) + Float(k.x) + Float(k.y) + Float(k.z);
  return Chunk(0xB002, Chunk(0xB030, Word(uint16_t(number))) +
                           Chunk(0xB010, std::string("$$$DUMMY") + '\0' + Word(0) + Word(0) +
                                             Word(parent < 0 ? 0xFFFF : uint16_t(parent))) +
                           Chunk(0xB011, instance + '\0') + Chunk(0xB020, track));
}

std::string RawFile(const std::string& nodes) {
  return Chunk(0x4D4D, Chunk(0x0002, Dword(3)) + Chunk(0x3D3D, Chunk(0x3D3E, Dword(3))) +
                           Chunk(0xB000, nodes));
}

class Studio3dsTest : public CommandTest {
 protected:
  // Writes file, loads it into scene; the load's error, or empty.
  std::string WriteAndLoad(const StudioFile& file, sim::Scene* scene) {
    path = Path("scene.3ds");
    EXPECT_TRUE(WriteStudioFile(file, path));
    std::string error;
    if (!Load3dsScene(path, scene, &error)) return error;
    return "";
  }
  std::string path;
};

struct FileDeleter {
  void operator()(Lib3dsFile* f) const { lib3ds_file_free(f); }
};

// The world placement lib3ds gives node name at frame: its matrix (without the pivot).
Matrix3 Lib3dsWorld(Lib3dsFile* file, const char* name, Lib3dsNodeTypes type, float frame) {
  lib3ds_file_eval(file, static_cast<Lib3dsFloat>(frame));
  Lib3dsNode* node = lib3ds_file_node_by_name(file, name, type);
  Matrix3 m;
  for (int i = 0; i < 4; ++i)
    m.rows[i] = Point3(node->matrix[i][0], node->matrix[i][1], node->matrix[i][2]);
  return m;
}

void ExpectNear(const Matrix3& a, const Matrix3& b, float tolerance, const std::string& what) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(a.rows[i][j], b.rows[i][j], tolerance) << what << " [" << i << "][" << j << "]";
  }
}

TEST_F(Studio3dsTest, MaterialsKeepTheirValuesAndMapsGoToTheirChannels) {
  StudioFile file;
  StudioMaterial brick("Brick");
  brick.diffuse = {0.2f, 0.4f, 0.6f};
  brick.transparency = 0.3f;
  brick.shininess = 0.25f;
  brick.texture = "BRICK.JPG";
  brick.specular = "SPEC.TGA";
  brick.opacity = "MASK.TGA";
  brick.reflection = "SKY.JPG";
  file.materials = {brick};
  file.meshes = {StudioCube("Cube", "Brick")};
  sim::Scene scene;
  ASSERT_EQ(WriteAndLoad(file, &scene), "");
  sim::Material* m = scene.FindMaterial("Brick");
  ASSERT_NE(m, nullptr);
  EXPECT_NEAR(m->GetDiffuse().b, 0.6f, 1e-6f);
  EXPECT_NEAR(m->GetXParency(), 0.3f, 1e-6f);
  EXPECT_NEAR(m->GetSpecularPower(), 25.0f, 1e-4f);  // the file's percentage
  const struct {
    int channel;
    const char* file;
  } maps[] = {{ID_DI, "BRICK.JPG"}, {ID_SP, "SPEC.TGA"}, {ID_OP, "MASK.TGA"}, {ID_RL, "SKY.JPG"}};
  for (const auto& map : maps) {
    Texmap* texture = m->GetSubTexmap(map.channel);
    ASSERT_NE(texture, nullptr) << map.channel;
    EXPECT_STREQ(static_cast<BitmapTex*>(texture)->GetMapName(), map.file);
  }
  EXPECT_EQ(scene.FindNode("Cube")->GetMtl(), m);
}

TEST_F(Studio3dsTest, FaceMaterialsBecomeAMultiMaterialInFirstUseOrder) {
  StudioFile file;
  file.materials = {StudioMaterial("A"), StudioMaterial("B")};
  StudioMesh mixed = StudioCube("Mixed", "");
  mixed.faceMaterials = {"B", "A", "B", "", "Undefined", "A", "A", "A", "A", "A", "A", "A"};
  StudioMesh same = mixed;
  same.name = "Same";
  StudioMesh plain = StudioCube("Plain", "");
  file.meshes = {mixed, same, plain};
  sim::Scene scene;
  ASSERT_EQ(WriteAndLoad(file, &scene), "");
  Mtl* multi = scene.FindNode("Mixed")->GetMtl();
  ASSERT_NE(multi, nullptr);
  ASSERT_EQ(multi->NumSubMtls(), 3);
  EXPECT_EQ(multi->GetSubMtl(0), scene.FindMaterial("B"));
  EXPECT_EQ(multi->GetSubMtl(1), scene.FindMaterial("A"));
  // Faces without a material, or naming one the file lacks, get lib3ds's default material.
  sim::Material* fallback = scene.FindMaterial(kDefault3dsMaterialName);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(multi->GetSubMtl(2), fallback);
  EXPECT_NEAR(fallback->GetDiffuse().r, 150.0f / 255.0f, 1e-6f);
  const Mesh& mesh = scene.FindNode("Mixed")->BaseObject()->GetMesh();
  const int ids[] = {0, 1, 0, 2, 2, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh.faces[static_cast<size_t>(i)].getMatID(), ids[i]) << i;
  // The same materials in the same order share one multi-material; one material is the node's.
  EXPECT_EQ(scene.FindNode("Same")->GetMtl(), multi);
  EXPECT_EQ(scene.FindNode("Plain")->GetMtl(), fallback);
  EXPECT_EQ(scene.FindNode("Plain")->BaseObject()->GetMesh().faces[0].smGroup, 1u);
}

TEST_F(Studio3dsTest, WithoutKeyframerEachMeshIsANodePlacedByItsMatrix) {
  StudioFile file;
  StudioMesh cube = StudioCube("Cube", "");
  // Points are stored in world space; the matrix is the mesh's own axes: turned a quarter about
  // z and moved to (5, 6, 7).
  cube.matrix = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 6, 7}}};
  for (auto& p : cube.points) p = {p[0] + 5, p[1] + 6, p[2] + 7};
  cube.texels.assign(cube.points.size(), {0.5f, 0.25f});
  file.meshes = {cube, StudioCube("Other", "")};
  sim::Scene scene;
  ASSERT_EQ(WriteAndLoad(file, &scene), "");
  ASSERT_EQ(scene.AllNodes().size(), 2u);
  sim::Node* node = scene.FindNode("Cube");
  const Matrix3 world = node->GetObjectTM(0);
  EXPECT_EQ(world, Matrix3(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3(5, 6, 7)));
  const Mesh& mesh = node->BaseObject()->GetMesh();
  for (size_t i = 0; i < mesh.verts.size(); ++i) {
    const Point3 placed = mesh.verts[i] * world;
    EXPECT_NEAR(placed.x, cube.points[i][0], 1e-5f);
    EXPECT_NEAR(placed.y, cube.points[i][1], 1e-5f);
    EXPECT_NEAR(placed.z, cube.points[i][2], 1e-5f);
  }
  // Texture coordinates: one per point, their faces the mesh's faces.
  ASSERT_EQ(mesh.getNumTVerts(), 8);
  EXPECT_EQ(mesh.tVerts[3], Point3(0.5f, 0.25f, 0.0f));
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.tvFace[f].t[k], mesh.faces[f].v[k]);
  }
}

TEST_F(Studio3dsTest, PivotBecomesTheObjectOffsetAndPointsLandWhereLib3dsPutsThem) {
  StudioFile file;
  StudioMesh cube = StudioCube("Cube", "");
  cube.matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}}};
  file.meshes = {cube};
  StudioNode node;
  node.name = "Cube";
  node.pivot = {1, 2, 3};
  node.position = {{0, {10, 0, 0}}};
  node.rotation = {{0, {0, 0, 1}, 0.5f}};
  file.nodes = {node};
  sim::Scene scene;
  ASSERT_EQ(WriteAndLoad(file, &scene), "");
  sim::Node* placed = scene.FindNode("Cube");
  // The node's transform is the pivot's placement; the object sits -pivot from it.
  Matrix3 offset;
  offset.SetTrans(Point3(-1, -2, -3));
  EXPECT_EQ(placed->GetObjectTM(0), offset * placed->GetNodeTM(0));

  std::unique_ptr<Lib3dsFile, FileDeleter> lib(lib3ds_file_load(path.c_str()));
  ASSERT_TRUE(lib);
  ExpectNear(placed->GetNodeTM(0), Lib3dsWorld(lib.get(), "Cube", LIB3DS_OBJECT_NODE, 0), 1e-6f,
             "node");
  // lib3ds places a stored point p at node * T(-pivot) * inverse(mesh matrix) * p.
  Lib3dsNode* n = lib3ds_file_node_by_name(lib.get(), "Cube", LIB3DS_OBJECT_NODE);
  const Mesh& mesh = placed->BaseObject()->GetMesh();
  for (size_t i = 0; i < mesh.verts.size(); ++i) {
    const Point3 ours = mesh.verts[i] * placed->GetObjectTM(0);
    Point3 p(cube.points[i][0] - 2 - 1, cube.points[i][1] - 2, cube.points[i][2] - 3);
    Matrix3 nodeMatrix;
    for (int r = 0; r < 4; ++r)
      nodeMatrix.rows[r] = Point3(n->matrix[r][0], n->matrix[r][1], n->matrix[r][2]);
    const Point3 theirs = p * nodeMatrix;
    EXPECT_NEAR(ours.x, theirs.x, 1e-5f);
    EXPECT_NEAR(ours.y, theirs.y, 1e-5f);
    EXPECT_NEAR(ours.z, theirs.z, 1e-5f);
  }
}

TEST_F(Studio3dsTest, AnimationMatchesLib3dsAtEveryFrameAndHoldsAfterTheLastKey) {
  StudioFile file;
  file.meshes = {StudioCube("Cube", ""), StudioCube("Child", "")};
  StudioNode parent;
  parent.name = "Cube";
  parent.position = {{0, {0, 0, 0}}, {10, {10, 0, 0}}, {20, {10, 10, 0}}};
  parent.rotation = {{0, {0, 0, 1}, 0.0f}, {20, {0, 0, 1}, 1.5707963f}};
  parent.scale = {{0, {1, 1, 1}}, {20, {2, 2, 2}}};
  StudioNode child;
  child.name = "Child";
  child.parent = 0;
  child.position = {{0, {0, 5, 0}}, {5, {0, 5, 5}}};
  file.nodes = {parent, child};
  sim::Scene scene;
  ASSERT_EQ(WriteAndLoad(file, &scene), "");
  std::unique_ptr<Lib3dsFile, FileDeleter> lib(lib3ds_file_load(path.c_str()));
  ASSERT_TRUE(lib);
  const int ticks = scene.TicksPerFrame();
  ASSERT_EQ(scene.FindNode("Child")->Parent(), scene.FindNode("Cube"));
  for (int frame = 0; frame <= 30; ++frame) {
    for (const char* name : {"Cube", "Child"}) {
      ExpectNear(scene.FindNode(name)->GetNodeTM(frame * ticks),
                 Lib3dsWorld(lib.get(), name, LIB3DS_OBJECT_NODE, frame), 1e-4f,
                 std::string(name) + " at frame " + std::to_string(frame));
    }
  }
  // Between two frames the tracks are evaluated at the time asked, as lib3ds does.
  ExpectNear(scene.FindNode("Cube")->GetNodeTM(7 * ticks + ticks / 2),
             Lib3dsWorld(lib.get(), "Cube", LIB3DS_OBJECT_NODE, 7.5f), 1e-4f, "frame 7.5");
}

TEST_F(Studio3dsTest, RepeatingTrackRepeatsAtEveryFrame) {
  StudioFile file;
  file.meshes = {StudioCube("Cube", "")};
  StudioNode node;
  node.name = "Cube";
  node.position = {{0, {0, 0, 0}}, {10, {10, 0, 0}}};
  node.repeat = true;
  // A repeating track of one key spans no frames: it holds its value.
  StudioNode still;
  still.name = "Cube";
  still.instance = "Still";
  still.position = {{4, {1, 2, 3}}};
  still.repeat = true;
  file.nodes = {node, still};
  sim::Scene scene;
  ASSERT_EQ(WriteAndLoad(file, &scene), "");
  EXPECT_EQ(scene.FindNode("Still")->GetNodeTM(999 * scene.TicksPerFrame()).GetTrans(),
            Point3(1, 2, 3));
  std::unique_ptr<Lib3dsFile, FileDeleter> lib(lib3ds_file_load(path.c_str()));
  for (int frame : {13, 24997, 25000, 100003}) {
    ExpectNear(scene.FindNode("Cube")->GetNodeTM(frame * scene.TicksPerFrame()),
               Lib3dsWorld(lib.get(), "Cube", LIB3DS_OBJECT_NODE, frame), 1e-4f,
               std::to_string(frame));
  }
}

// Tracks are kept as their keys: a node with a 2-key repeating track stores 2 keys, not one
// matrix per frame (3,000 of them took gigabytes that way), and a repeating track of 100,000
// keys at negative frames is evaluated at frame 0 by its period without a walk of its keys.
TEST_F(Studio3dsTest, TracksAreKeptAsTheirKeys) {
  std::string nodes;
  constexpr int kHelpers = 3000 / kScale;
  for (int i = 0; i < kHelpers; ++i) {
    nodes += RawDummy(i, "H" + std::to_string(i), -1, {{0, 0, 0, 0}, {10, 10, 0, 0}}, true);
  }
  std::vector<RawKey> many;
  const int first = -100000 / kScale;
  for (int f = first; f < 0; ++f) many.push_back({f, float(f), 1, 2});
  nodes += RawDummy(kHelpers, "Many", -1, many, true);
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(Load3dsSceneBytes(RawFile(nodes), "raw.3ds", &scene, &error)) << error;
  size_t stored = 0;
  for (int i = 0; i < kHelpers; ++i) stored += scene.FindNode("H" + std::to_string(i))->KeyCount();
  EXPECT_EQ(stored, 2u * kHelpers);
  sim::Node* helper = scene.FindNode("H7");
  EXPECT_EQ(helper->LocalTM(15 * 160).GetTrans(), Point3(5, 0, 0));
  EXPECT_EQ(helper->LocalTM(1000005 * 160).GetTrans(), Point3(5, 0, 0));
  sim::Node* longTrack = scene.FindNode("Many");
  EXPECT_EQ(longTrack->KeyCount(), many.size());
  // Frame 0 is -first frames after the first key; the span is one frame less.
  EXPECT_EQ(longTrack->LocalTM(0).GetTrans(), Point3(float(first + 1), 1, 2));
  EXPECT_EQ(longTrack->LocalTM(-50 * 160).GetTrans(), Point3(-50, 1, 2));
}

// lib3ds links every node it reads by searching its tree for the parent: 65,000 nested nodes
// took quadratic time and a stack frame per level. They load, each below the one before.
TEST_F(Studio3dsTest, DeeplyNestedKeyframerNodesLoad) {
  constexpr int kDepth = 65000 / kScale;
  std::string nodes;
  for (int i = 0; i < kDepth; ++i)
    nodes += RawDummy(i, "D" + std::to_string(i), i - 1, {{0, 1, 0, 0}}, false);
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(Load3dsSceneBytes(RawFile(nodes), "deep.3ds", &scene, &error)) << error;
  sim::Node* deepest = scene.FindNode("D" + std::to_string(kDepth - 1));
  ASSERT_NE(deepest, nullptr);
  int depth = 0;
  for (sim::Node* n = deepest; n->Parent() != nullptr; n = n->Parent()) ++depth;
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(deepest->GetNodeTM(0).GetTrans(), Point3(kDepth, 0, 0));
}

TEST_F(Studio3dsTest, KeyframerNodesKeepTheirKindsNamesAndParents) {
  StudioFile file;
  file.meshes = {StudioCube("Box", ""), StudioCube("Unshown", "")};
  StudioNode box;
  box.name = "Box";
  StudioNode dummy;
  dummy.name = "$$$DUMMY";
  dummy.instance = "Handle";
  dummy.parent = 0;
  StudioNode copy;
  copy.name = "Box";
  copy.instance = "Box Copy";
  StudioNode camera;
  camera.type = StudioNodeType::Camera;
  camera.name = "Cam";
  StudioNode target;
  target.type = StudioNodeType::Target;
  target.name = "Cam";
  StudioNode light;
  light.type = StudioNodeType::Light;
  light.name = "Sun";
  file.nodes = {box, dummy, copy, camera, target, light};
  sim::Scene scene;
  ASSERT_EQ(WriteAndLoad(file, &scene), "");
  const struct {
    const char* name;
    SClass_ID superClass;
    const char* parent;
  } expected[] = {{"Box", GEOMOBJECT_CLASS_ID, nullptr},      {"Handle", HELPER_CLASS_ID, "Box"},
                  {"Box Copy", GEOMOBJECT_CLASS_ID, nullptr}, {"Cam", CAMERA_CLASS_ID, nullptr},
                  {"Cam.Target", HELPER_CLASS_ID, nullptr},   {"Sun", LIGHT_CLASS_ID, nullptr},
                  {"Unshown", GEOMOBJECT_CLASS_ID, nullptr}};
  EXPECT_EQ(scene.AllNodes().size(), std::size(expected));
  for (const auto& e : expected) {
    sim::Node* node = scene.FindNode(e.name);
    ASSERT_NE(node, nullptr) << e.name;
    EXPECT_EQ(node->BaseObject()->SuperClassID(), e.superClass) << e.name;
    const std::string parent = node->Parent()->IsRootNode() ? "" : node->Parent()->Name();
    EXPECT_EQ(parent, e.parent ? e.parent : "") << e.name;
  }
  // Every instance of a mesh is a mesh of its own.
  EXPECT_EQ(scene.FindNode("Box Copy")->BaseObject()->GetMesh().getNumFaces(), 12);
}

// lib3ds walks its keyframer tree recursively when it evaluates it, with a frame of 144 bytes a
// level: a chain of 4000 dummies needs over 550 KB of stack that way. The loader's own walk, and
// what lib3ds needs to read and free the tree, fit in the 384 KB stack this load runs on.
TEST_F(Studio3dsTest, DeepKeyframerChainLoadsOnASmallStack) {
  constexpr int kDepth = 4000;
  StudioFile file;
  for (int i = 0; i < kDepth; ++i) {
    StudioNode dummy;
    dummy.name = "$$$DUMMY";
    dummy.instance = "D" + std::to_string(i);
    dummy.parent = i - 1;
    dummy.position = {{0, {1, 0, 0}}};
    file.nodes.push_back(dummy);
  }
  path = Path("deep.3ds");
  ASSERT_TRUE(WriteStudioFile(file, path));
  struct Load {
    std::string path;
    sim::Scene scene;
    std::string error;
    bool loaded = false;
  } load{path, {}, {}, false};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 384 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* p) -> void* {
                  auto* l = static_cast<Load*>(p);
                  l->loaded = Load3dsScene(l->path, &l->scene, &l->error);
                  return nullptr;
                },
                &load),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  ASSERT_TRUE(load.loaded) << load.error;
  sim::Node* last = load.scene.FindNode("D" + std::to_string(kDepth - 1));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetNodeTM(0).GetTrans(), Point3(kDepth, 0, 0));
}

TEST_F(Studio3dsTest, WrongMeshDataIsAnErrorNamingTheMesh) {
  const struct {
    const char* what;
    void (*spoil)(StudioMesh&);
    const char* error;
  } cases[] = {
      {"point", [](StudioMesh& m) { m.faces[3][1] = 9; },
       "chunk 0x4120 (faces) at offset 216: face 3 uses point 9, but the mesh has 8 points"},
      {"texels",
       [](StudioMesh& m) {
         m.texels.assign(4, {0, 0});
       },
       "mesh \"Bad\": 4 texture coordinates for 8 points (one per point is needed)"},
      {"nan", [](StudioMesh& m) { m.points[2][1] = std::nanf(""); },
       "mesh \"Bad\": point 2 is not a finite number"},
      {"matrix",
       [](StudioMesh& m) {
         m.matrix[2] = {0, 0, 0};
       },
       "mesh \"Bad\": its matrix is not an invertible transform"},
  };
  for (const auto& c : cases) {
    StudioFile file;
    StudioMesh mesh = StudioCube("Bad", "");
    c.spoil(mesh);
    file.meshes = {mesh};
    sim::Scene scene;
    const std::string error = WriteAndLoad(file, &scene);
    EXPECT_EQ(error, path + ": " + c.error) << c.what;
  }
}

// ---- Mesh arrays read from the bytes against lib3ds's reading ----

// Frames at which node transforms are compared: before, at and between the keys that the files
// here hold, and after the last.
const std::vector<int> kComparedFrames = {-3, 0, 1, 7, 25, 40, 50, 99, 100, 140};

// The scene (or the error) from bytes with the arrays read from the bytes, and with lib3ds
// alone; answers whether both loaded.
bool ExpectSameFromBothReaders(const std::string& bytes, const std::string& what) {
  sim::Scene direct, reference;
  std::string directError, referenceError;
  const bool directLoaded =
      Load3dsSceneBytes(bytes, "f.3ds", &direct, &directError, MeshArrayReader::kFileBytes);
  const bool referenceLoaded =
      Load3dsSceneBytes(bytes, "f.3ds", &reference, &referenceError, MeshArrayReader::kLib3ds);
  EXPECT_EQ(directLoaded, referenceLoaded) << what << ": " << directError << referenceError;
  EXPECT_EQ(directError, referenceError) << what;
  if (directLoaded && referenceLoaded) {
    EXPECT_EQ(scenetest::FirstDifference(scenetest::DescribeScene(direct, kComparedFrames),
                                         scenetest::DescribeScene(reference, kComparedFrames)),
              "")
        << what;
  }
  return directLoaded && referenceLoaded;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// With ORVELLE_3DS_SEED_DIR set, the tests below also keep some of their files there as name:
// the seeds of the differential fuzz target (fuzz/corpus/3ds_differential) are written so.
void KeepAsSeed(const std::string& bytes, const std::string& name) {
  const char* dir = std::getenv("ORVELLE_3DS_SEED_DIR");
  if (!dir || !dir[0]) return;
  std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary);
  out << bytes;
}

TEST_F(Studio3dsTest, MeshArraysReadFromTheBytesGiveTheScenesThatLib3dsGives) {
  // Meshes out of name order, two of one name (lib3ds keeps them in name order, equal names in
  // file order), face material lists that overlap, faces of no or an unknown material, a mesh
  // without faces and one without texture coordinates, shown by keyframer nodes or not.
  StudioFile file;
  file.materials = {StudioMaterial("Red"), StudioMaterial("Blue")};
  StudioMesh zeta = StudioCube("Zeta", "Red");
  zeta.faceMaterials[2] = "Blue";
  zeta.faceMaterials[3] = "Nowhere";
  zeta.faceMaterials[5] = "";
  zeta.texels.assign(zeta.points.size(), {0.25f, 0.5f});
  zeta.texels[3] = {0.125f, -2.0f};
  StudioMesh twinA = StudioCube("Twin", "Blue");
  StudioMesh twinB = StudioCube("Twin", "");
  for (auto& p : twinB.points) p[0] += 3.0f;
  twinB.smoothing.assign(twinB.faces.size(), 0x80000001u);
  twinB.matrix[3] = {1, 2, 3};
  StudioMesh empty;
  empty.name = "Alpha";
  empty.points = {{0, 0, 0}, {1, 0, 0}};
  const std::vector<StudioMesh> meshes = {zeta, twinA, empty, twinB};
  std::vector<std::string> cases;
  for (bool keyframer : {false, true}) {
    file.meshes = meshes;
    file.nodes.clear();
    if (keyframer) {
      StudioNode node;
      node.name = "Zeta";
      node.pivot = {0.5f, 0, 0};
      file.nodes.push_back(node);
      node.name = "Twin";
      node.parent = 0;
      file.nodes.push_back(node);
      node.instance = "Again";
      file.nodes.push_back(node);  // a second node showing the same mesh
    }
    const std::string path = Path(keyframer ? "nodes.3ds" : "meshes.3ds");
    ASSERT_TRUE(WriteStudioFile(file, path));
    cases.push_back(path);
  }
  // A fault in a mesh's arrays is reported alike.
  StudioMesh bad = StudioCube("Bad", "");
  bad.points[2][1] = std::nanf("");
  file.meshes = {zeta, bad};
  file.nodes.clear();
  cases.push_back(Path("bad.3ds"));
  ASSERT_TRUE(WriteStudioFile(file, cases.back()));
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(ORVELLE_3DS_MODELS, ec)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".3ds") cases.push_back(entry.path().string());
  }
  for (const std::string& path : cases) ExpectSameFromBothReaders(FileBytes(path), path);
}

// A mirrored mesh matrix (negative determinant): lib3ds writes and reads such a mesh's points
// moved by the matrix mirrored in x times its inverse, so that the mesh lands where its points
// say. Each mirror mesh holds its twin's points mirrored in x.
TEST_F(Studio3dsTest, MirroredMeshIsTheMirrorImageOfItsTwin) {
  using Rows = std::array<std::array<float, 3>, 4>;
  const struct {
    const char* what;
    Rows matrix;
  } cases[] = {
      {"x negated", {{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}},
      {"turned, y negated, moved", {{{0.8f, 0.6f, 0}, {0.6f, -0.8f, 0}, {0, 0, 1}, {-4, 1, 2}}}},
      {"scaled, z negated", {{{2, 0, 0}, {0, 0.5f, 0}, {0, 0, -3}, {1, 1, 1}}}},
  };
  for (const auto& c : cases) {
    StudioMesh twin;
    twin.name = "Twin";
    twin.points = {{2, 0, 0}, {3, 0.5f, 0}, {2.25f, 2, 0.5f}, {2.5f, 0.5f, 3}};
    twin.faces = {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}};
    StudioMesh mirror = twin;
    mirror.name = "Mirror";
    for (auto& p : mirror.points) p[0] = -p[0];
    mirror.matrix = c.matrix;
    StudioFile file;
    file.meshes = {twin, mirror};
    sim::Scene scene;
    ASSERT_EQ(WriteAndLoad(file, &scene), "") << c.what;
    sim::Node* twinNode = scene.FindNode("Twin");
    sim::Node* mirrorNode = scene.FindNode("Mirror");
    ASSERT_TRUE(twinNode && mirrorNode);
    const Mesh& a = twinNode->BaseObject()->GetMesh();
    const Mesh& b = mirrorNode->BaseObject()->GetMesh();
    ASSERT_EQ(b.verts.size(), a.verts.size());
    for (size_t i = 0; i < a.verts.size(); ++i) {
      const Point3 p = a.verts[i] * twinNode->GetObjectTM(0);
      const Point3 q = b.verts[i] * mirrorNode->GetObjectTM(0);
      EXPECT_NEAR(q.x, -p.x, 1e-4f) << c.what << " point " << i;
      EXPECT_NEAR(q.y, p.y, 1e-4f) << c.what << " point " << i;
      EXPECT_NEAR(q.z, p.z, 1e-4f) << c.what << " point " << i;
    }
    const std::string bytes = FileBytes(path);
    ExpectSameFromBothReaders(bytes, c.what);
    KeepAsSeed(bytes, "mirror_" + std::to_string(&c - cases) + ".3ds");
  }
}

// lib3ds stops reading a chunk's children at a child of identifier 0: a mesh whose face list
// comes after one has no faces, whoever reads its arrays.
TEST_F(Studio3dsTest, ChunkOfIdentifierZeroEndsTheMeshForBothReaders) {
  StudioFile file;
  file.meshes = {StudioCube("Cube", "")};
  path = Path("zero.3ds");
  ASSERT_TRUE(WriteStudioFile(file, path));
  std::string bytes = FileBytes(path);
  // lib3ds writes a mesh's matrix before its faces.
  const size_t matrix = bytes.find(Word(0x4160) + Dword(54));
  ASSERT_NE(matrix, std::string::npos);
  ASSERT_NE(bytes.find(Word(0x4120), matrix), std::string::npos);
  bytes.replace(matrix, 2, Word(0));
  ASSERT_TRUE(ExpectSameFromBothReaders(bytes, "zero chunk"));
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(Load3dsSceneBytes(bytes, "f.3ds", &scene, &error)) << error;
  const Mesh& mesh = scene.FindNode("Cube")->BaseObject()->GetMesh();
  EXPECT_EQ(mesh.verts.size(), 8u);
  EXPECT_TRUE(mesh.faces.empty());
}

// ---- Generated files: the arrays read from the bytes against lib3ds alone ----

class RandomStudio {
 public:
  explicit RandomStudio(uint32_t seed) : rng_(seed) {}

  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  float Real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  uint32_t Bits() { return static_cast<uint32_t>(rng_()); }
  template <class T>
  const T& Pick(const std::vector<T>& from) {
    return from[static_cast<size_t>(Int(0, static_cast<int>(from.size()) - 1))];
  }

  // A mesh matrix: the identity, turned and scaled, mirrored, any entries, singular or nearly
  // singular, in host rows (x, y, z axes, translation).
  std::array<std::array<float, 3>, 4> Matrix() {
    std::array<std::array<float, 3>, 4> m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    const int kind = Int(0, 6);
    if (kind == 0) return m;
    if (kind == 3) {
      for (int r = 0; r < 3; ++r) {
        for (float& v : m[static_cast<size_t>(r)]) v = Real(-2, 2);
      }
    } else {
      // Turned about a random axis, then each axis scaled.
      float axis[3] = {Real(-1, 1), Real(-1, 1), Real(-1, 1)};
      const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
      for (float& v : axis) v = length > 1e-3f ? v / length : 0.0f;
      if (length <= 1e-3f) axis[2] = 1.0f;
      const float angle = Real(-3.2f, 3.2f), c = std::cos(angle), s = std::sin(angle);
      for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
          float v = (1 - c) * axis[r] * axis[k];
          if (r == k) {
            v += c;
          } else {
            // The axis not r or k, signed by the order of r and k.
            v += ((r + 1) % 3 == k ? s : -s) * axis[3 - r - k];
          }
          m[static_cast<size_t>(r)][static_cast<size_t>(k)] = v;
        }
      }
      for (auto& row : m) {
        const float scale = kind == 5 && Chance(0.5) ? Real(-1e-6f, 1e-6f) : Real(0.1f, 5.0f);
        for (float& v : row) v *= scale;
        if (&row == &m[2]) break;
      }
      if (kind == 2 || kind == 6) {
        for (float& v : m[static_cast<size_t>(Int(0, 2))]) v = -v;
      }
      if (kind == 4) {
        // Singular: a zero axis, or one axis a sum of the others.
        const size_t r = static_cast<size_t>(Int(0, 2));
        for (size_t k = 0; k < 3; ++k)
          m[r][k] = Chance(0.5) ? 0.0f : m[(r + 1) % 3][k] + 2 * m[(r + 2) % 3][k];
      }
    }
    const float reach = kind == 6 ? 1e4f : 100.0f;
    for (float& v : m[3]) v = Real(-reach, reach);
    return m;
  }

  StudioMesh Mesh(const std::string& name, int points, int faces) {
    StudioMesh mesh;
    mesh.name = name;
    mesh.matrix = Matrix();
    const float reach = Chance(0.1) ? 1e6f : 50.0f;
    for (int i = 0; i < points; ++i)
      mesh.points.push_back({Real(-reach, reach), Real(-reach, reach), Real(-reach, reach)});
    // Rarely a value no float arithmetic keeps finite, or none at all.
    if (points > 0 && Chance(0.03)) mesh.points[static_cast<size_t>(Int(0, points - 1))][1] = 3e38f;
    if (points > 0 && Chance(0.02))
      mesh.points[static_cast<size_t>(Int(0, points - 1))][2] = std::nanf("");
    for (int i = 0; points > 0 && i < faces; ++i)
      mesh.faces.push_back({Int(0, points - 1), Int(0, points - 1), Int(0, points - 1)});
    // Rarely a face that names a point the mesh lacks.
    if (!mesh.faces.empty() && Chance(0.02)) mesh.faces.back()[2] = points;
    if (Chance(0.5)) {
      for (size_t i = 0; i < mesh.faces.size(); ++i)
        mesh.smoothing.push_back(Chance(0.2) ? 0 : Bits());
    }
    if (Chance(0.6)) {
      const std::vector<std::string> names = {"", "Red", "Blue", "Green", "Nowhere"};
      const int used = Int(1, 3);
      std::vector<std::string> pool;
      for (int i = 0; i < used; ++i) pool.push_back(Pick(names));
      for (size_t i = 0; i < mesh.faces.size(); ++i) mesh.faceMaterials.push_back(Pick(pool));
    }
    const int texels = Chance(0.4) ? 0 : Chance(0.9) ? points : Int(1, points + 3);
    for (int i = 0; i < texels; ++i) mesh.texels.push_back({Real(-2, 2), Real(-2, 2)});
    return mesh;
  }

  // Mostly small meshes, some of thousands of points; names often shared.
  StudioFile File() {
    StudioFile file;
    const std::vector<std::string> materialNames = {"Red", "Blue", "Green"};
    for (const std::string& name : materialNames) {
      if (Chance(0.7)) file.materials.push_back(StudioMaterial(name));
    }
    const std::vector<std::string> names = {"Twin", "Mirror", "Alpha", "Zeta", "B"};
    const int meshes = Int(0, 5);
    for (int i = 0; i < meshes; ++i) {
      const bool large = Chance(0.05);
      const int points = large ? Int(100, 3000) : Int(0, 24);
      const int faces = large ? Int(100, 3000) : Int(0, 30);
      file.meshes.push_back(Mesh(Pick(names), points, faces));
    }
    if (Chance(0.5)) {
      const std::vector<int> frames = {0, 7, 25, 50, 100};
      const int nodes = Int(1, 6);
      for (int i = 0; i < nodes; ++i) {
        StudioNode node;
        const int type = Int(0, 9);
        node.type = type < 7    ? StudioNodeType::Object
                    : type == 7 ? StudioNodeType::Camera
                    : type == 8 ? StudioNodeType::Target
                                : StudioNodeType::Light;
        node.name = type >= 7     ? "Eye"
                    : Chance(0.2) ? "$$$DUMMY"
                    : Chance(0.1) ? "Absent"
                                  : Pick(names);
        if (Chance(0.2)) node.instance = "Copy" + std::to_string(i);
        node.parent = i > 0 && Chance(0.6) ? Int(-1, i - 1) : -1;
        node.pivot = {Real(-3, 3), Real(-3, 3), Real(-3, 3)};
        auto positions = [&](std::vector<StudioPositionKey>* keys, float lo, float hi) {
          std::vector<int> at = frames;
          std::shuffle(at.begin(), at.end(), rng_);
          at.resize(static_cast<size_t>(Int(0, 3)));
          std::sort(at.begin(), at.end());
          for (int f : at) keys->push_back({f, {Real(lo, hi), Real(lo, hi), Real(lo, hi)}});
        };
        positions(&node.position, -20, 20);
        if (Chance(0.5)) positions(&node.scale, -2, 2);  // mirroring scales too
        if (Chance(0.5)) {
          for (int f : {0, 50})
            node.rotation.push_back({f, {Real(-1, 1), Real(-1, 1), 1}, Real(-2, 2)});
        }
        node.repeat = Chance(0.2);
        file.nodes.push_back(node);
      }
    }
    return file;
  }

 private:
  std::mt19937 rng_;
};

TEST_F(Studio3dsTest, GeneratedFilesGiveTheScenesThatLib3dsAloneGives) {
  RandomStudio random(0x3D5u);
  std::vector<StudioFile> files;
  for (int i = 0; i < 300; ++i) files.push_back(random.File());
  // The format's limits: 65,535 points and faces in one mirrored mesh, beside a small mesh of
  // the same name.
  StudioFile limit = random.File();
  StudioMesh full;
  do {
    full = random.Mesh("Twin", 65535, 65535);
  } while (full.faces.size() != 65535 || full.texels.size() != 65535);
  full.matrix = {{{-1, 0, 0}, {0, 0.5f, 0}, {0, 0, 2}, {3, 4, 5}}};
  limit.meshes.push_back(full);
  limit.meshes.push_back(random.Mesh("Twin", 5, 5));
  files.push_back(limit);
  int loaded = 0, refused = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string file = Path("generated.3ds");
    ASSERT_TRUE(WriteStudioFile(files[i], file)) << i;
    const std::string bytes = FileBytes(file);
    const bool both = ExpectSameFromBothReaders(bytes, "file " + std::to_string(i));
    if (i < 40 && bytes.size() < 4096) KeepAsSeed(bytes, "generated_" + std::to_string(i) + ".3ds");
    (both ? loaded : refused) += 1;
    if (HasFailure()) break;
  }
  // Both kinds of file are among them.
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 5);
}

// Generated files with bytes changed, cut short or repeated: both readers load each, alike, or
// both refuse it with the same message.
TEST_F(Studio3dsTest, ChangedFilesAreLoadedOrRefusedAlikeByBothReaders) {
  RandomStudio random(0xB17Eu);
  int loaded = 0, refused = 0;
  for (int i = 0; i < 150; ++i) {
    const std::string file = Path("changed.3ds");
    ASSERT_TRUE(WriteStudioFile(random.File(), file));
    std::string bytes = FileBytes(file);
    const int changes = random.Int(1, 4);
    for (int k = 0; k < changes && bytes.size() > 8; ++k) {
      const size_t at = static_cast<size_t>(random.Int(0, static_cast<int>(bytes.size()) - 1));
      switch (random.Int(0, 3)) {
        case 0:
          bytes[at] = static_cast<char>(random.Bits());
          break;
        case 1:  // a count or size of 0, 1, or all ones
          for (size_t b = at; b < std::min(bytes.size(), at + 2); ++b)
            bytes[b] = static_cast<char>(random.Pick(std::vector<int>{0, 1, 0xFF}));
          break;
        case 2:
          bytes.resize(at);
          break;
        case 3: {
          const size_t length = static_cast<size_t>(random.Int(1, 64));
          bytes.insert(at, bytes.substr(at, length));
          break;
        }
      }
    }
    const bool both = ExpectSameFromBothReaders(bytes, "changed file " + std::to_string(i));
    (both ? loaded : refused) += 1;
    if (HasFailure()) break;
  }
  EXPECT_GT(loaded, 5);
  EXPECT_GT(refused, 5);
}

}  // namespace
