// From the QLN file model to draw records: runs dealt to nodes, the file's axes undone, the
// diffuse layer chosen, and nodes placed by the hierarchy or a VUE frame.

#include "preview/draw_scene.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

// A stored transform (rows 0, 2, 1, 3 of the host's, each as x, z, y) for a host translation.
QlnNode Node(const std::string& name, const std::string& parent, float x, float y, float z) {
  QlnNode node;
  node.name = name;
  node.parent = parent;
  const float stored[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, z, y};
  std::copy(std::begin(stored), std::end(stored), node.transform);
  return node;
}

QlnVertex Vertex(float x, float y, float z) {
  QlnVertex v{};
  v.position[0] = x, v.position[1] = z, v.position[2] = y;  // stored as x, z, y
  v.normal[0] = 0, v.normal[1] = 1, v.normal[2] = 0;        // host +Z
  v.texture[1] = 0.25f;                                     // host v = 0.75
  v.materialColour[0] = 0.5f;
  return v;
}

// Two nodes, A and its child B 5 above it, one triangle each in one surface whose layers are a
// diffuse one and a specular one.
QlnFile TwoNodes() {
  QlnFile file;
  QlnMaterial specular, diffuse;
  specular.textureMap = "shine.bmp";
  specular.alpha = 0.0f;
  specular.specularPower = 10.0f;
  diffuse.textureMap = "wood.bmp";
  file.materials = {diffuse, specular};
  file.nodes = {Node("A", "NONE", 1, 2, 3), Node("B", "A", 0, 0, 5)};
  QlnSurface surface;
  surface.materials = {0, 1};  // diffuse, specular
  surface.vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0),
                      Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
  // Stored corner order 0, 2, 1.
  surface.faces = {{{0, 2, 1}}, {{3, 5, 4}}};
  surface.runs = {{0, 3}, {3, 3}};
  file.surfaces = {surface};
  return file;
}

class DrawSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("orvelle_draw_scene_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(DrawSceneTest, RunsBecomeOneMeshPerNodeInTheHostsAxesWithTheDiffuseTexture) {
  const uint8_t pixel[3] = {1, 2, 3};
  ASSERT_TRUE(stbi_write_bmp((dir / "WOOD.bmp").c_str(), 1, 1, 3, pixel));
  std::vector<std::string> warnings;
  const DrawScene scene = BuildDrawScene(TwoNodes(), (dir / "x.qln").string(), &warnings);
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(scene.nodes.size(), 2u);
  EXPECT_EQ(scene.nodes[0].parent, -1);
  EXPECT_EQ(scene.nodes[1].parent, 0);
  ASSERT_EQ(scene.meshes.size(), 2u);
  ASSERT_EQ(scene.textures.size(), 1u);
  for (int n = 0; n < 2; ++n) {
    const DrawMesh& mesh = scene.meshes[n];
    EXPECT_EQ(mesh.node, n);
    EXPECT_EQ(mesh.texture, 0);
    // Indices within the node's own run, in the host's corner order.
    EXPECT_EQ(mesh.triangles, (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.vertices[2].position, (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(mesh.vertices[0].normal, (std::array<float, 3>{0, 0, 1}));
    EXPECT_FLOAT_EQ(mesh.vertices[0].uv[1], 0.75f);
  }

  // Without the file: one warning for the name, and the colour stays.
  std::filesystem::remove(dir / "WOOD.bmp");
  const DrawScene bare = BuildDrawScene(TwoNodes(), (dir / "x.qln").string(), &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("wood.bmp"), std::string::npos);
  EXPECT_EQ(bare.meshes[0].texture, -1);

  // A list that starts with the specular layer has no diffuse one: what follows it reflects.
  QlnFile specularFirst = TwoNodes();
  specularFirst.surfaces[0].materials = {1, 0};
  ASSERT_TRUE(stbi_write_bmp((dir / "wood.bmp").c_str(), 1, 1, 3, pixel));
  warnings.clear();
  const DrawScene shiny = BuildDrawScene(specularFirst, (dir / "x.qln").string(), &warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(shiny.textures.empty());
  EXPECT_EQ(shiny.meshes[0].texture, -1);
}

// Vertex colours show per node: A's are all black (what a mesh without colour vertices has),
// B's all white but one.
TEST_F(DrawSceneTest, VertexColoursShowWhereANodeHasAnyButBlackOrWhite) {
  QlnFile file = TwoNodes();
  std::vector<QlnVertex>& v = file.surfaces[0].vertices;
  for (size_t i = 0; i < v.size(); ++i) {
    const float black[3] = {0, 1, 0}, white[3] = {1, 0, 1};  // stored (r, 1 - g, b)
    std::copy(i < 3 ? black : white, (i < 3 ? black : white) + 3, v[i].vertexColour);
  }
  std::vector<std::string> warnings;
  EXPECT_FALSE(BuildDrawScene(file, (dir / "x.qln").string(), &warnings).meshes[1].vertexColours);
  v[4].vertexColour[1] = 0.5f;
  const DrawScene scene = BuildDrawScene(file, (dir / "x.qln").string(), &warnings);
  EXPECT_FALSE(scene.meshes[0].vertexColours);
  EXPECT_TRUE(scene.meshes[1].vertexColours);
  EXPECT_FLOAT_EQ(scene.meshes[1].vertices[1].vertexColor[1], 0.5f);
}

TEST_F(DrawSceneTest, ParentIsTheNearestLineAboveWithItsName) {
  QlnFile file;
  // Names repeat: the second A is the child of the first, and C hangs below the second.
  file.nodes = {Node("A", "NONE", 0, 0, 0), Node("A", "A", 1, 0, 0), Node("C", "A", 0, 1, 0),
                Node("D", "Elsewhere", 0, 0, 1)};
  std::vector<std::string> warnings;
  const DrawScene scene = BuildDrawScene(file, (dir / "x.qln").string(), &warnings);
  ASSERT_EQ(scene.nodes.size(), 4u);
  EXPECT_EQ(scene.nodes[0].parent, -1);
  EXPECT_EQ(scene.nodes[1].parent, 0);
  EXPECT_EQ(scene.nodes[2].parent, 1);
  EXPECT_EQ(scene.nodes[3].parent, -1);  // its parent is not in the file
  EXPECT_EQ(PlacePoint({0, 0, 0}, PlaceByHierarchy(file, scene).world[2]),
            (std::array<float, 3>{1, 1, 0}));
}

TEST_F(DrawSceneTest, ChildrenFollowTheirParentsByHierarchyAndByVueFrame) {
  const QlnFile file = TwoNodes();
  std::vector<std::string> warnings;
  const DrawScene scene = BuildDrawScene(file, (dir / "x.qln").string(), &warnings);
  const DrawFrame rest = PlaceByHierarchy(file, scene);
  EXPECT_EQ(PlacePoint({0, 0, 0}, rest.world[1]), (std::array<float, 3>{1, 2, 8}));

  // The VUE file moves A (host axes, world) and names a node the QLN file lacks.
  VueFile vue;
  vue.nodes = {"Ghost", "A"};
  VueFrame frame;
  // Ghost anywhere; A turned 90 degrees about Z and moved to (10, 0, 0).
  const float ghost[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 7, 7};
  const float a[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 0, 0};
  frame.placements.resize(2);
  std::copy(std::begin(ghost), std::end(ghost), frame.placements[0].values);
  std::copy(std::begin(a), std::end(a), frame.placements[1].values);
  vue.frames = {frame};
  warnings.clear();
  const std::vector<int> matched = MatchVueNodes(scene, vue, "a.vue", &warnings);
  EXPECT_EQ(matched, (std::vector<int>{-1, 0}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("\"Ghost\""), std::string::npos);
  const DrawFrame moved = PlaceAtVueFrame(file, scene, vue, matched, 0);
  EXPECT_EQ(moved.label, "0");
  EXPECT_EQ(PlacePoint({1, 0, 0}, moved.world[0]), (std::array<float, 3>{10, 1, 0}));
  EXPECT_EQ(PlacePoint({0, 0, 0}, moved.world[1]), (std::array<float, 3>{10, 0, 5}));
}

}  // namespace
