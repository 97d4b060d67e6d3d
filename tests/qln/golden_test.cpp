// The worked examples of the QLN sections, byte for byte as they reach the disk (CR LF).
// Regenerate after a reviewed change with
//   ORVELLE_REGENERATE_GOLDEN=1 build/qln_tests --gtest_filter='Golden*'
// and review `git diff tests/data/qln`.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/sim/scene.h"
#include "qln/export_qln.h"
#include "qln/material_table.h"
#include "qln/object_hierarchy.h"
#include "qln/surface_blocks.h"
#include "qln/surface_geometry.h"
#include "qln/surface_grouping.h"
#include "tests/qln/qln_test_support.h"

namespace {

// Turns the writer's output into bytes and either stores them under the test data directory or
// compares them with the file there. The variable switches to storing unless it is unset, empty or
// starts with '0', so "0" still compares. Storing returns before the comparison, so a regenerating
// run says nothing about whether the output changed.
void ExpectGolden(const std::string& name, const std::function<void(ParameterBlock&)>& write) {
  std::string path = std::string(ORVELLE_TEST_DATA_DIR) + "/" + name;
  std::string bytes = qlntest::WrittenBytes(write);
  const char* regenerate = std::getenv("ORVELLE_REGENERATE_GOLDEN");
  if (regenerate != nullptr && *regenerate != '\0' && *regenerate != '0') {
    qlntest::WriteBytes(path, bytes);
    std::printf("regenerated %s\n", path.c_str());
    return;
  }
  // The assertion ends the function here, so a missing file is reported by its path and not as a
  // mismatch of contents. It can stand here only because the function returns void.
  ASSERT_TRUE(qlntest::FileExists(path)) << path;
  EXPECT_EQ(bytes, qlntest::ReadBytes(path)) << name;
}

TEST(Golden, MaterialsExample) {
  sim::Scene scene;
  sim::Material& wood =
      scene.AddMaterial("Wood").Map(ID_DI, "C:\\maps\\wood.bmp").Transparency(0.25f);
  sim::Node& box = scene.AddNode("Box");
  qlntest::OneTriangle(box);
  box.Material(&wood);
  std::vector<INode*> nodes = BuildNodeList(&box);
  ParameterBlock scratch;
  std::vector<ParameterBlock> table;
  std::vector<SlotList> slots;
  BuildMaterialTable(nodes, scratch, table, slots);
  ExpectGolden("materials_example.qln",
               [&](ParameterBlock& out) { WriteMaterialBlocks(out, table); });
}

TEST(Golden, HierarchyExample) {
  sim::Scene scene;
  // The file has y and z exchanged, so this position is written as 10, 30, 20.
  sim::Node& box = scene.AddNode("Box01").Translate(10, 20, 30);
  scene.AddNode("Lid", &box).Translate(0, 0, 5);
  std::vector<INode*> nodes = BuildNodeList(&box);
  ExpectGolden("hierarchy_example.qln",
               [&](ParameterBlock& out) { WriteObjectHierarchy(out, nodes); });
}

TEST(Golden, LodHeadersExample) {
  ExpectGolden("lod_headers_example.qln", [](ParameterBlock& out) { WriteLodHeaders(out, 3); });
}

// In a whole export surface 0 never lists index 2 first, so the surface is given directly.
TEST(Golden, SurfaceZeroExample) {
  sim::Scene scene;
  sim::Material& grey = scene.AddMaterial("Grey").Diffuse(0.5f, 0.5f, 0.5f);
  sim::Node& node = scene.AddNode("Triangle");
  qlntest::OneTriangle(node);
  node.Material(&grey);
  std::vector<INode*> nodes = BuildNodeList(&node);
  std::vector<NodeMesh> meshes = CollectNodeMeshes(nodes);
  // Faces are matched to a surface by material pointer, so this must be the very object set on the
  // node; another material of equal colour would match no face.
  Surface surface{1, {2}, &grey};
  SurfaceGeometry geometry = BuildSurfaceGeometry(surface, nodes, meshes);
  ExpectGolden("surface0_example.qln", [&](ParameterBlock& out) {
    WriteSurfaceBlocks(out, 0, surface, geometry, static_cast<int>(nodes.size()));
  });
}

}  // namespace
