/*
 * Checks how the material slots of a node list are reduced to distinct surfaces, and how those
 * surfaces appear in an exported file. The first tests feed hand-built slot lists to
 * SameSurfaceKey and GroupSurfaces; Keys cuts the resulting surfaces down to what identifies them,
 * so they can be compared with literals. The later tests build a small scene, write it with
 * ExportAndCheck and compare single blocks of the file as text lines. There the surface order
 * shows indirectly, through material numbers and through the vertex runs of each node.
 */
#include "qln/surface_grouping.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/sim/scene.h"
#include "tests/qln/qln_test_support.h"

namespace {

MaterialSlot Slot(std::vector<int32_t> indices, Mtl* material) {
  MaterialSlot slot;
  // The size is read before the move below, after which indices no longer holds the values.
  slot.indexCount = static_cast<int32_t>(indices.size());
  slot.materialIndices = std::move(indices);
  slot.material = material;
  return slot;
}

// What tells one surface from another: the indices in their order, and the material by address, so
// two materials with equal names stay different.
struct Key {
  std::vector<int32_t> indices;
  Mtl* material;
  bool operator==(const Key& o) const { return indices == o.indices && material == o.material; }
};

std::vector<Key> Keys(const std::vector<Surface>& surfaces) {
  std::vector<Key> keys;
  for (const Surface& s : surfaces) {
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_EQ(s.indexCount, static_cast<int32_t>(s.materialIndices.size()));
    keys.push_back(Key{s.materialIndices, s.material});
  }
  return keys;
}

TEST(SurfaceGrouping, SameSurfaceKeyNeedsCountIndicesInOrderAndMaterial) {
  sim::Scene scene;
  Mtl* a = &scene.AddMaterial("A");
  Mtl* b = &scene.AddMaterial("B");
  // Each case with result 0 departs from this surface in one way or more: other material, swapped
  // indices, a prefix, an extension, or no indices. The prefix {3} and the extension {3, 1, 0}
  // would pass if just the common part were compared.
  Surface surface{2, {3, 1}, a};
  struct Case {
    MaterialSlot slot;
    int same;
  };
  const Case cases[] = {
      {Slot({3, 1}, a), 1}, {Slot({3, 1}, b), 0},    {Slot({1, 3}, a), 0},
      {Slot({3}, a), 0},    {Slot({3, 1, 0}, a), 0}, {Slot({}, a), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SameSurfaceKey(c.slot, surface), c.same);
  // Without indices the material alone tells surfaces apart.
  Surface bare{0, {}, a};
  EXPECT_EQ(SameSurfaceKey(Slot({}, a), bare), 1);
  EXPECT_EQ(SameSurfaceKey(Slot({}, b), bare), 0);
}

TEST(SurfaceGrouping, SurfacesInOrderOfFirstOccurrence) {
  sim::Scene scene;
  Mtl* a = &scene.AddMaterial("A");
  Mtl* b = &scene.AddMaterial("B");
  Mtl* c = &scene.AddMaterial("C");
  // Eight slots give six surfaces: node 2 adds only {0} with c, and the last slot of node 3
  // repeats its own second one.
  std::vector<SlotList> slotLists = {
      {Slot({0}, a), Slot({1, 2}, b)},  // node 0
      {},                               // a node without a material
      {Slot({0}, a), Slot({0}, c)},     // same key as node 0's first; same indices, other material
      {Slot({2, 1}, b), Slot({}, c), Slot({}, a), Slot({}, c)},
  };
  EXPECT_EQ(Keys(GroupSurfaces(slotLists)),
            (std::vector<Key>{{{0}, a}, {{1, 2}, b}, {{0}, c}, {{2, 1}, b}, {{}, c}, {{}, a}}));
}

TEST(SurfaceGrouping, KeysRepeatedOverManyNodesGiveOneSurfaceEach) {
  sim::Scene scene;
  std::vector<Mtl*> materials;
  // The materials share one name, so a grouping by name would merge them.
  for (int i = 0; i < 50; ++i) materials.push_back(&scene.AddMaterial("M"));
  std::vector<SlotList> slotLists(20000);
  for (size_t n = 0; n < slotLists.size(); ++n) {
    // 7 and 50 have no common factor, so the first 350 nodes give 350 different keys and the other
    // 19650 add none.
    slotLists[n].push_back(Slot({static_cast<int32_t>(n % 7)}, materials[n % 50]));
  }
  // (n % 7, n % 50) repeats every 350 nodes.
  EXPECT_EQ(GroupSurfaces(slotLists).size(), 350u);
}

TEST(SurfaceGrouping, LodHeadersAnnounceOneLevel) {
  EXPECT_EQ(qlntest::WrittenBytes([](ParameterBlock& out) { WriteLodHeaders(out, 3); }),
            "[LOD Information]\r\nNumberOfLOD=1\r\n[LOD 0]\r\nNumberOfSurfaces=3\r\n");
}

// Whole exports: one textured material on two nodes is one surface; two materials whose maps
// give the same indices are two.
TEST(SurfaceGrouping, SurfacesOfWholeExports) {
  sim::Scene scene;
  sim::Material& wood1 = scene.AddMaterial("Wood1").Map(ID_DI, "wood.bmp");
  sim::Material& wood2 = scene.AddMaterial("Wood2").Map(ID_DI, "wood.bmp");
  sim::Node& root = scene.AddNode("Root");
  qlntest::OneTriangle(root);
  root.Material(&wood1);
  sim::Node& same = scene.AddNode("Same", &root);
  qlntest::OneTriangle(same);
  same.Material(&wood1);
  std::string dir = qlntest::TempDir();
  qlntest::ExportAndCheck(scene, &root, dir + "/one.qln");
  EXPECT_EQ(qlntest::EntryLines(dir + "/one.qln", "LOD 0"),
            std::vector<std::string>{"NumberOfSurfaces=1"});
  // Only the material of the second node changes between the two exports, so the extra surface
  // comes from that alone.
  same.Material(&wood2);
  qlntest::ExportAndCheck(scene, &root, dir + "/two.qln");
  EXPECT_EQ(qlntest::EntryLines(dir + "/two.qln", "LOD 0"),
            std::vector<std::string>{"NumberOfSurfaces=2"});
  // Surface 1 holds the triangle of Same. It still refers to material block 0, since both
  // materials map wood.bmp.
  EXPECT_EQ(qlntest::EntryLines(dir + "/two.qln", "LOD 0 - Surface 1"),
            (std::vector<std::string>{"NumberOfVertices=3", "NumberOfFaces=1",
                                      "NumberOfMaterials=1", "Material#0=0"}));
}

// Sub-materials give surfaces in ascending sub-material index, unless an earlier node already
// gave one of their keys.
TEST(SurfaceGrouping, SubMaterialSurfacesFollowSubMaterialIndex) {
  sim::Scene scene;
  sim::Material& s0 = scene.AddMaterial("S0").Map(ID_DI, "zero.bmp");
  sim::Material& s1 = scene.AddMaterial("S1").Map(ID_DI, "one.bmp");
  sim::Material& s2 = scene.AddMaterial("S2").Map(ID_DI, "two.bmp");
  sim::Material& multi = scene.AddMaterial("Multi").SubMaterialCount(3);
  multi.SubMaterial(0, &s0).SubMaterial(1, &s1).SubMaterial(2, &s2);
  sim::Node& root = scene.AddNode("Root");
  std::vector<std::vector<uint32_t>> faces(3, {0, 1, 2});
  // The three faces share their corners and differ in sub-material only. The first one uses
  // sub-material 2, so an order taken from the faces would put two.bmp on surface 0.
  root.MeshObject().Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces(faces).MaterialIds({2, 0, 1});
  root.Material(&multi);
  std::string dir = qlntest::TempDir();
  qlntest::ExportAndCheck(scene, &root, dir + "/subs.qln");
  // Material blocks follow the slots too: zero.bmp is 0, one.bmp 1, two.bmp 2.
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(qlntest::EntryLines(dir + "/subs.qln", "LOD 0 - Surface " + std::to_string(s)).back(),
              "Material#0=" + std::to_string(s));
  }

  sim::Node& early = scene.AddNode("Early");
  sim::Node& group = scene.AddNode("Group", &early);
  early.Helper();
  sim::Node& first = scene.AddNode("A", &early);
  qlntest::OneTriangle(first);
  // A uses s2 directly while B reaches it through Multi; both give the same key and so land in
  // surface 0.
  first.Material(&s2);
  sim::Node& later = scene.AddNode("B", &early);
  later.MeshObject().Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces(faces).MaterialIds({2, 0, 1});
  later.Material(&multi);
  (void)group;
  qlntest::ExportAndCheck(scene, &early, dir + "/early.qln");
  // Node list Early, A, B, Group: A's two.bmp comes first.
  EXPECT_EQ(qlntest::EntryLines(dir + "/early.qln", "Material - 0"),
            std::vector<std::string>{"TextureMap=two.bmp"});
  // One line per node: first vertex, then vertex count. A fills 0 to 2 and B 3 to 5; Early and
  // Group have no vertices but keep their lines, Group starting at 6 where B ended.
  EXPECT_EQ(qlntest::DataLines(dir + "/early.qln", "LOD 0 - Surface 0 - Object Pointer List"),
            (std::vector<std::string>{"0,0", "0,3", "3,3", "6,0"}));
  // Surface 1 is zero.bmp, which B alone uses, so A has an empty run here.
  EXPECT_EQ(qlntest::DataLines(dir + "/early.qln", "LOD 0 - Surface 1 - Object Pointer List"),
            (std::vector<std::string>{"0,0", "0,0", "0,3", "3,0"}));
}

}  // namespace
