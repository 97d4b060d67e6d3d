// Parts of a whole scene joined into one file's model: the hierarchy, the runs and material
// indices moved along, and the roots placed by the placement file.

#include "qlnfile/qln_join.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "qlnfile/qln_roles.h"

namespace {

QlnNode Line(const std::string& name, const std::string& parent, float x) {
  QlnNode node{};
  node.name = name;
  node.parent = parent;
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, 0};
  std::copy(identity, identity + 12, node.transform);
  return node;
}

// One triangle in one surface, every vertex in the last node's run.
QlnFile Part(std::vector<QlnNode> nodes, int material) {
  QlnFile file;
  file.materials.resize(1);
  file.materials[0].textureMap = "m" + std::to_string(material) + ".bmp";
  QlnSurface surface;
  surface.materials = {0};
  surface.vertices.resize(3);
  surface.faces = {{{0, 2, 1}}};
  surface.runs.assign(nodes.size(), QlnRun{0, 0});
  surface.runs.back().vertexCount = 3;
  file.nodes = std::move(nodes);
  file.surfaces = {surface};
  return file;
}

// Part 1's root "Arm" stands below "Body", outside its file; part 0 happens to hold a node
// named "Body" too, which must not become its parent. Part 2's root, below "Hip", has no
// placement.
TEST(JoinQlnFiles, RootsStayRootsRunsAndIndicesMoveAndPlacementsStandIn) {
  const std::vector<QlnFile> parts = {Part({Line("Body", "NONE", 1), Line("Head", "Body", 2)}, 0),
                                      Part({Line("Arm", "Body", 3), Line("Hand", "Arm", 4)}, 1),
                                      Part({Line("Leg", "Hip", 5)}, 2)};
  VueFile placement;
  placement.nodes = {"Body", "Arm"};
  placement.frames.resize(1);
  placement.frames[0].placements.resize(2);
  const float armWorld[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 7, 8, 9};  // host axes
  std::copy(armWorld, armWorld + 12, placement.frames[0].placements[1].values);
  std::vector<std::string> warnings;
  const QlnFile joined = JoinQlnFiles(parts, &placement, warnings);

  ASSERT_EQ(joined.nodes.size(), 5u);
  EXPECT_EQ(ParentIndices(joined.nodes), (std::vector<int>{-1, 0, -1, 2, -1}));
  // Arm's transform is its world placement, stored with Y and Z exchanged: rows 0, 2, 1, 3,
  // each as (x, z, y).
  const float stored[12] = {0, 0, 1, 0, 1, 0, -1, 0, 0, 7, 9, 8};
  EXPECT_TRUE(std::equal(stored, stored + 12, joined.nodes[2].transform));
  EXPECT_EQ(joined.nodes[3].transform[9], 4.0f);  // below a root: as it was
  EXPECT_EQ(joined.nodes[4].transform[9], 5.0f);  // no placement: as it was, and said
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("\"Leg\""), std::string::npos) << warnings[0];

  ASSERT_EQ(joined.materials.size(), 3u);
  ASSERT_EQ(joined.surfaces.size(), 3u);
  for (size_t s = 0; s < 3; ++s) {
    const QlnSurface& surface = joined.surfaces[s];
    EXPECT_EQ(surface.materials, (std::vector<int32_t>{static_cast<int32_t>(s)}));
    ASSERT_EQ(surface.runs.size(), 5u);
    int32_t next = 0;
    for (size_t n = 0; n < 5; ++n) {
      EXPECT_EQ(surface.runs[n].firstVertex, next) << s << " " << n;
      next += surface.runs[n].vertexCount;
    }
    EXPECT_EQ(next, 3);
  }
  // The triangle of each part stays with its last node: 1, 3 and 4 of the whole.
  EXPECT_EQ(joined.surfaces[0].runs[1].vertexCount, 3);
  EXPECT_EQ(joined.surfaces[1].runs[3].vertexCount, 3);
  EXPECT_EQ(joined.surfaces[2].runs[4].vertexCount, 3);
}

}  // namespace
