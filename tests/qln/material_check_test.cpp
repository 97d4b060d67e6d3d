// The material check of each node, as the export runs it before creating the file.

#include "qln/material_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/sim/scene.h"

namespace {

// The expected result is 0 when material and faces agree, 1 when a face's material ID is out of
// range and 2 when a mesh with faces has no material. A plain material admits only ID 0, and one
// with three sub-materials admits 0 to 2. Objects that are not meshes give 0 even without a
// material.
TEST(ExportQln, ValidateNodeMaterialResults) {
  sim::Scene scene;
  sim::Material& plain = scene.AddMaterial("Plain");
  sim::Material& multi = scene.AddMaterial("Multi").SubMaterialCount(3);
  struct Case {
    const char* name;
    sim::ObjectKind kind;
    Mtl* material;
    std::vector<uint16_t> ids;
    int expected;
  };
  const std::vector<Case> cases = {
      {"plain ids 0", sim::ObjectKind::Mesh, &plain, {0, 0}, 0},
      {"plain id 1", sim::ObjectKind::Mesh, &plain, {0, 1}, 1},
      {"multi ids below 3", sim::ObjectKind::Mesh, &multi, {0, 2, 1}, 0},
      {"multi id 3", sim::ObjectKind::Mesh, &multi, {3, 0}, 1},
      {"multi id 65535", sim::ObjectKind::Mesh, &multi, {65535}, 1},
      {"mesh without material", sim::ObjectKind::Mesh, nullptr, {0}, 2},
      {"mesh without faces, plain", sim::ObjectKind::Mesh, &plain, {}, 0},
      {"camera", sim::ObjectKind::Camera, nullptr, {}, 0},
      {"light with material", sim::ObjectKind::Light, &plain, {}, 0},
      {"parametric geometry", sim::ObjectKind::Geometry, nullptr, {}, 0},
  };
  for (const Case& c : cases) {
    sim::Node& node = scene.AddNode(c.name);
    sim::SceneObject& object = node.SetObject(c.kind);
    // The case without IDs skips this, so its mesh object stays without faces.
    if (c.kind == sim::ObjectKind::Mesh && !c.ids.empty()) {
      // All faces are the same triangle, one for each ID, because only the IDs bear on the result.
      std::vector<std::vector<uint32_t>> faces(c.ids.size(), {0, 1, 2});
      object.Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces(faces).MaterialIds(c.ids);
    }
    node.Material(c.material);
    EXPECT_EQ(ValidateNodeMaterial(&node), c.expected) << c.name;
  }
}

}  // namespace
