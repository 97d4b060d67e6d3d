/*
 * Checks how the materials of a node hierarchy become a table of distinct texture layers and, for
 * each node, slots that point into it by index. Most tests set up a small simulated scene, pass
 * its root to Build and compare the table as text beside the slots' indices. Others call
 * TextureFileName directly, compare the written blocks byte for byte, or run a whole export and
 * read the file back. Table order and slot order are part of what is checked, since the indices
 * mean nothing without them.
 */
#include "qln/material_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/sim/scene.h"
#include "qln/export_qln.h"
#include "tests/qln/qln_test_support.h"

namespace {

// The material table and slot lists of the hierarchy under root.
struct Built {
  // The slots run parallel to the nodes: slots[1] belongs to the second node of the list.
  std::vector<INode*> nodes;
  std::vector<ParameterBlock> table;
  std::vector<SlotList> slots;
};

// The node list has to come first, because its order decides the order of the slots and which
// layer enters the table first.
Built Build(INode* root) {
  Built built;
  built.nodes = BuildNodeList(root);
  ParameterBlock scratch;
  BuildMaterialTable(built.nodes, scratch, built.table, built.slots);
  return built;
}

// An entry set as its lines, "key=value" each.
std::string Entries(const ParameterBlock& block) {
  std::string text;
  // Each entry already ends in a newline, so joining them needs no separator.
  for (const std::string& line : block.entries) text += line;
  return text;
}

std::vector<std::string> TableText(const Built& built) {
  std::vector<std::string> text;
  for (const ParameterBlock& entry : built.table) text.push_back(Entries(entry));
  return text;
}

// A null parent makes the node a root. The triangle gives the node a face that uses the material.
sim::Node& TexturedNode(sim::Scene& scene, const char* name, sim::Node* parent, Mtl* material) {
  sim::Node& node = scene.AddNode(name, parent);
  qlntest::OneTriangle(node);
  node.Material(material);
  return node;
}

TEST(MaterialTable, SceneWithoutMapsHasNoEntriesAndSlotsWithoutIndices) {
  sim::Scene scene;
  // The transparency alone makes no entry: alpha is written only as part of a texture layer. The
  // node still gets its slot, with an index count of 0.
  sim::Material& plain = scene.AddMaterial("Plain").Transparency(0.5f);
  sim::Node& root = TexturedNode(scene, "Root", nullptr, &plain);
  Built built = Build(&root);
  EXPECT_TRUE(built.table.empty());
  ASSERT_EQ(built.slots.size(), 1u);
  ASSERT_EQ(built.slots[0].size(), 1u);
  EXPECT_EQ(built.slots[0][0].indexCount, 0);
  EXPECT_TRUE(built.slots[0][0].materialIndices.empty());
  EXPECT_EQ(built.slots[0][0].material, &plain);
  EXPECT_EQ(
      qlntest::WrittenBytes([&](ParameterBlock& out) { WriteMaterialBlocks(out, built.table); }),
      "[Materials]\r\nNumberOfMaterials=0\r\n");
}

// What one material's layers give: the entry sets in table order and the slot's indices.
TEST(MaterialTable, LayersOfOneMaterial) {
  struct Case {
    const char* title;
    std::function<void(sim::Material&)> setUp;
    std::vector<std::string> table;
    std::vector<int32_t> indices;
  };
  // A diffuse or reflection layer gets Alpha = 1 - transparency, so 0.25 gives 0.750000. The line
  // is left out for an opaque material and also for a negative or NaN transparency. A specular
  // layer has its own power and an alpha of zero.
  const std::vector<Case> cases = {
      {"diffuse, opaque",
       [](sim::Material& m) { m.Map(ID_DI, "C:\\maps\\wood.bmp"); },
       {"TextureMap=wood.bmp\n"},
       {0}},
      {"diffuse, transparency 0.25",
       [](sim::Material& m) { m.Map(ID_DI, "wood.bmp").Transparency(0.25f); },
       {"TextureMap=wood.bmp\nAlpha=0.750000\n"},
       {0}},
      {"diffuse, negative transparency",
       [](sim::Material& m) { m.Map(ID_DI, "wood.bmp").Transparency(-0.5f); },
       {"TextureMap=wood.bmp\n"},
       {0}},
      {"diffuse, NaN transparency",
       [](sim::Material& m) { m.Map(ID_DI, "wood.bmp").Transparency(std::nanf("")); },
       {"TextureMap=wood.bmp\n"},
       {0}},
      {"diffuse with opacity map",
       [](sim::Material& m) {
         // The opacity map marks only the diffuse layer with a texture format, while the
         // transparency of 0.5 reaches the diffuse and the reflection layer alike. The opacity map
         // gets no entry of its own.
         m.Map(ID_DI, "wood.bmp").Map(ID_OP, "mask.bmp").Map(ID_RL, "env.bmp").Transparency(0.5f);
       },
       {"TextureMap=wood.bmp\nTextureFormat=4444\nAlpha=0.500000\n",
        "TextureMap=env.bmp\nAlpha=0.500000\n"},
       {0, 1}},
      {"procedural opacity map still counts",
       [](sim::Material& m) { m.Map(ID_DI, "wood.bmp").ProceduralMap(ID_OP, "Noise"); },
       {"TextureMap=wood.bmp\nTextureFormat=4444\n"},
       {0}},
      {"specular only",
       [](sim::Material& m) {
         // The transparency of 0.3 would give 0.7 on a diffuse layer; a specular layer is written
         // with alpha 0 all the same.
         m.Map(ID_SP, "/tex/shine.tga").SpecularPower(12.5f).Transparency(0.3f);
       },
       {"TextureMap=shine.tga\nSpecularPower=12.500000\nAlpha=0.000000\n"},
       {0}},
      {"channels 1, 2, 9 in that order",
       [](sim::Material& m) {
         // The maps are set in the reverse order, so only reading the channels by number can give
         // d, s, r.
         m.Map(ID_RL, "r.bmp").Map(ID_SP, "s.bmp").Map(ID_DI, "d.bmp").SpecularPower(2);
       },
       {"TextureMap=d.bmp\n", "TextureMap=s.bmp\nSpecularPower=2.000000\nAlpha=0.000000\n",
        "TextureMap=r.bmp\n"},
       {0, 1, 2}},
      {"equal diffuse and reflection layers share an index",
       [](sim::Material& m) { m.Map(ID_DI, "same.bmp").Map(ID_RL, "SAME.BMP"); },
       {"TextureMap=same.bmp\n"},
       {0, 0}},
      {"procedural maps add nothing",
       [](sim::Material& m) { m.ProceduralMap(ID_DI, "Noise").ProceduralMap(ID_SP, "Cells"); },
       {},
       {}},
      {"other channels are not read",
       [](sim::Material& m) { m.Map(0, "ambient.bmp").Map(3, "shin.bmp").Map(11, "x.bmp"); },
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A new scene for each case keeps the table free of the layers of earlier cases.
    sim::Scene scene;
    sim::Material& material = scene.AddMaterial("M");
    c.setUp(material);
    sim::Node& root = TexturedNode(scene, "Root", nullptr, &material);
    Built built = Build(&root);
    EXPECT_EQ(TableText(built), c.table);
    // The lines below index this slot, so a wrong count has to stop the test here.
    ASSERT_EQ(built.slots[0].size(), 1u);
    EXPECT_EQ(built.slots[0][0].materialIndices, c.indices);
    // The count is of layers, not of distinct entries: diffuse and reflection layers with the same
    // texture give the indices {0, 0} and a count of 2.
    EXPECT_EQ(built.slots[0][0].indexCount, static_cast<int32_t>(c.indices.size()));
  }
}

TEST(MaterialTable, EqualLayersAcrossNodesShareIndexAndKeepFirstCase) {
  sim::Scene scene;
  // Once the folders are dropped, A and B differ only in letter case and have the same alpha, so
  // they are one layer. C has the same name but alpha 0.5, which makes it a second one.
  sim::Material& a = scene.AddMaterial("A").Map(ID_DI, "C:\\one\\Wood.bmp").Transparency(0.25f);
  sim::Material& b = scene.AddMaterial("B").Map(ID_DI, "D:/two/WOOD.BMP").Transparency(0.25f);
  sim::Material& c = scene.AddMaterial("C").Map(ID_DI, "wood.bmp").Transparency(0.5f);
  sim::Node& root = TexturedNode(scene, "Root", nullptr, &a);
  TexturedNode(scene, "N1", &root, &b);
  TexturedNode(scene, "N2", &root, &c);
  Built built = Build(&root);
  // The spelling of the first node that brings the layer is kept, here Wood.bmp from the root.
  EXPECT_EQ(TableText(built), (std::vector<std::string>{"TextureMap=Wood.bmp\nAlpha=0.750000\n",
                                                        "TextureMap=wood.bmp\nAlpha=0.500000\n"}));
  // N1 and N2 are siblings sorted by name, so they are nodes 1 and 2 of the list.
  EXPECT_EQ(built.slots[1][0].materialIndices, std::vector<int32_t>{0});
  EXPECT_EQ(built.slots[2][0].materialIndices, std::vector<int32_t>{1});
}

TEST(MaterialTable, MultiMaterialSlotsForUsedAndMissingSubMaterials) {
  sim::Scene scene;
  sim::Material& s0 = scene.AddMaterial("S0").Map(ID_DI, "zero.bmp");
  sim::Material& s1 = scene.AddMaterial("S1").Map(ID_DI, "one.bmp");
  sim::Material& s2 = scene.AddMaterial("S2").Map(ID_DI, "two.bmp");
  sim::Material& s3 = scene.AddMaterial("S3");
  sim::Material& multi = scene.AddMaterial("Multi").Map(ID_DI, "multi.bmp").SubMaterialCount(5);
  // Index 3 is left out on purpose, and index 4 is filled though no face uses it.
  multi.SubMaterial(0, &s0).SubMaterial(1, &s1).SubMaterial(2, &s2).SubMaterial(4, &s3);
  // Sub-material 3 is missing; faces use IDs 2 and 0 only.
  sim::Node& root = scene.AddNode("Root");
  // The IDs begin with 2, so slots made in face order would put S2 before S0.
  root.MeshObject()
      .Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
      .Faces({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}})
      .MaterialIds({2, 0, 2});
  root.Material(&multi);
  Built built = Build(&root);
  const SlotList& slots = built.slots[0];
  // The slots follow the sub-material index: 0 and 2 are used by faces and 3 is missing. S1 and S3
  // are present but unused and get no slot, so one.bmp never reaches the table.
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0].material, &s0);
  EXPECT_EQ(slots[1].material, &s2);
  EXPECT_EQ(slots[2].material, &multi);  // the missing one counts as used, read from the multi
  EXPECT_EQ(TableText(built),
            (std::vector<std::string>{"TextureMap=zero.bmp\n", "TextureMap=two.bmp\n",
                                      "TextureMap=multi.bmp\n"}));
  // The slot made for the missing sub-material takes the multi-material's own map, multi.bmp,
  // which is the third entry.
  EXPECT_EQ(slots[2].materialIndices, std::vector<int32_t>{2});
}

// A camera has no faces, so sub-material 0 counts as unused although it is present. Sub-material 1
// is missing and still gets a slot, which refers to the multi-material.
TEST(MaterialTable, NodeWithoutMeshGetsSlotsOnlyForMissingSubMaterials) {
  sim::Scene scene;
  sim::Material& s0 = scene.AddMaterial("S0").Map(ID_DI, "zero.bmp");
  sim::Material& multi = scene.AddMaterial("Multi").SubMaterialCount(2);
  multi.SubMaterial(0, &s0);
  sim::Node& cam = scene.AddNode("Cam");
  cam.SetObject(sim::ObjectKind::Camera);
  cam.Material(&multi);
  sim::Node& none = scene.AddNode("None", &cam);
  none.Helper();
  Built built = Build(&cam);
  ASSERT_EQ(built.slots[0].size(), 1u);
  EXPECT_EQ(built.slots[0][0].material, &multi);
  EXPECT_TRUE(built.slots[1].empty());  // a node without a material
}

// The name begins after the last backslash, slash or drive colon, and only the folders go:
// archive.tar.gz keeps both its dots. The result tells a bitmap from a procedural map, not whether
// a name was found, so a path ending in a separator gives 1 with an empty name.
TEST(MaterialTable, TextureFileNameKeepsOnlyNameAndExtension) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\maps\\wood.bmp", "wood.bmp"},
      {"/usr/share/tex/Rock.TGA", "Rock.TGA"},
      {"C:\\a/b\\c.bmp", "c.bmp"},
      {"C:wood.bmp", "wood.bmp"},
      {"archive.tar.gz", "archive.tar.gz"},
      {"\\\\server\\share\\noext", "noext"},
      {"folder\\", ""},
      {"", ""},
  };
  sim::Scene scene;
  for (const Case& c : cases) {
    sim::Material& m = scene.AddMaterial("M").Map(ID_DI, c.path);
    // The starting text shows that the name is overwritten even when the result is empty.
    std::string name = "unchanged";
    EXPECT_EQ(TextureFileName(m.GetSubTexmap(ID_DI), name), 1) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
  sim::Material& procedural = scene.AddMaterial("P").ProceduralMap(ID_DI, "Noise");
  std::string name = "unchanged";
  // A procedural map has no file: the result is 0 and the name is cleared, not left as it was.
  EXPECT_EQ(TextureFileName(procedural.GetSubTexmap(ID_DI), name), 0);
  EXPECT_EQ(name, "");
}

TEST(MaterialTable, LongTextureNameIsWrittenWhole) {
  sim::Scene scene;
  // With its extension the name is 604 characters long, so a short fixed buffer anywhere between
  // the scene and the file would cut it.
  std::string file(600, 'w');
  file += ".bmp";
  sim::Material& m = scene.AddMaterial("M").Map(ID_DI, "C:\\deep\\" + file).Transparency(0.5f);
  sim::Node& root = TexturedNode(scene, "Root", nullptr, &m);
  std::string path = qlntest::TempDir() + "/long.qln";
  // This goes through the whole export, so the name is checked as read back from the file and not
  // only as it stands in the table.
  qlntest::ExportAndCheck(scene, &root, path);
  EXPECT_EQ(qlntest::EntryLines(path, "Material - 0"),
            (std::vector<std::string>{"TextureMap=" + file, "Alpha=0.500000"}));
}

TEST(MaterialTable, WriteMaterialBlocksNumbersEveryEntry) {
  sim::Scene scene;
  // No specular power is set, yet the specular entry is expected to carry one, written as
  // 0.000000.
  sim::Material& m = scene.AddMaterial("M").Map(ID_DI, "a.bmp").Map(ID_SP, "b.bmp");
  sim::Node& root = TexturedNode(scene, "Root", nullptr, &m);
  Built built = Build(&root);
  // The count comes before the blocks, which are numbered from 0 in table order, so the numbers in
  // the headings are the indices held by the slots.
  EXPECT_EQ(
      qlntest::WrittenBytes([&](ParameterBlock& out) { WriteMaterialBlocks(out, built.table); }),
      qlntest::CrLf("[Materials]\nNumberOfMaterials=2\n[Material - 0]\nTextureMap=a.bmp\n"
                    "[Material - 1]\nTextureMap=b.bmp\nSpecularPower=0.000000\n"
                    "Alpha=0.000000\n"));
}

}  // namespace
