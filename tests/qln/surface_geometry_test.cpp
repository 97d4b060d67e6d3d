/*
 * Checks how a node tree's meshes become the vertex records and faces of its surfaces: which
 * corners share a record, how normals are averaged, and what bad or extreme input gives. The small
 * tests write a mesh by hand and inspect the result of BuildAll, which lists the nodes, builds the
 * material table, groups the surfaces, collects the meshes and builds the surfaces, in that order.
 * The random test runs the same steps a second time with the literal functions and wants equal
 * bits. The last test compares whole exported files across thread counts. Random scenes come from
 * fixed seeds, so a failing trial can be repeated.
 */
#include "qln/surface_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/sim/dialogs.h"
#include "host/sim/host_app.h"
#include "host/sim/scene.h"
#include "host/sim/work_threads.h"
#include "qln/export_qln.h"
#include "qln/material_table.h"
#include "tests/qln/literal_geometry.h"
#include "tests/qln/qln_test_support.h"

namespace {

// Every surface's geometry of the export of root, built in surface order by the given mesh
// collection and surface build.
template <class CollectMeshes, class BuildSurface>
std::vector<SurfaceGeometry> BuildEachSurface(INode* root, CollectMeshes collect,
                                              BuildSurface build) {
  std::vector<INode*> nodes = BuildNodeList(root);
  ParameterBlock scratch;
  std::vector<ParameterBlock> table;
  std::vector<SlotList> slots;
  BuildMaterialTable(nodes, scratch, table, slots);
  std::vector<Surface> surfaces = GroupSurfaces(slots);
  // Collected once for the whole loop below: BuildSurfaceGeometry marks the faces it places in the
  // meshes, and a collection made anew for a later surface would have lost those marks.
  auto meshes = collect(nodes);
  std::vector<SurfaceGeometry> result;
  for (const Surface& s : surfaces) result.push_back(build(s, nodes, meshes));
  return result;
}

std::vector<SurfaceGeometry> BuildAll(INode* root) {
  return BuildEachSurface(root, CollectNodeMeshes, BuildSurfaceGeometry);
}

// The reference for BuildAll: the steps up to the surface grouping are shared, so a difference
// between the two results comes from the mesh collection or the surface build.
std::vector<SurfaceGeometry> LiteralBuildAll(INode* root) {
  return BuildEachSurface(root, LiteralCollectNodeMeshes, LiteralBuildSurfaceGeometry);
}

// Copies the representation with memcpy, because reading a float through an integer pointer breaks
// the aliasing rules.
uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// The vertex's fifteen floats as bits, so that -0 and NaN compare as written.
std::vector<uint32_t> VertexBits(const SurfaceVertex& v) {
  std::vector<uint32_t> bits;
  for (const Point3* p : {&v.position, &v.normal, &v.texCoord, &v.vertexColor, &v.materialColor}) {
    bits.push_back(Bits(p->x));
    bits.push_back(Bits(p->y));
    bits.push_back(Bits(p->z));
  }
  return bits;
}

// The sizes are asserted first because the loops index both results by the sizes of fast. A failed
// ASSERT leaves this helper but not its caller, which has to ask HasFatalFailure before it goes
// on.
void ExpectSameBits(const SurfaceGeometry& fast, const SurfaceGeometry& literal,
                    const std::string& where) {
  ASSERT_EQ(fast.vertices.size(), literal.vertices.size()) << where;
  ASSERT_EQ(fast.faces.size(), literal.faces.size()) << where;
  EXPECT_EQ(fast.firstVertex, literal.firstVertex) << where;
  for (size_t v = 0; v < fast.vertices.size(); ++v) {
    ASSERT_EQ(VertexBits(fast.vertices[v]), VertexBits(literal.vertices[v]))
        << where << " vertex " << v;
  }
  for (size_t f = 0; f < fast.faces.size(); ++f) {
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(fast.faces[f].v[c], literal.faces[f].v[c]) << where << " face " << f;
    }
  }
}

// EXPECT_FLOAT_EQ allows four units in the last place and takes -0 for 0, but fails on NaN. A test
// that expects a zero normal therefore also proves that it is not NaN.
void ExpectPoint(const Point3& p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p.x, x);
  EXPECT_FLOAT_EQ(p.y, y);
  EXPECT_FLOAT_EQ(p.z, z);
}

// A scene with one material on one node, to which a test adds the mesh. The two pointers refer to
// objects of the scene member, so they must not be used after the struct is gone.
struct OneNode {
  sim::Scene scene;
  sim::Material* material;
  sim::Node* node;
  OneNode() {
    material = &scene.AddMaterial("M").Diffuse(0.5f, 0.5f, 0.5f);
    node = &scene.AddNode("Node");
    node->Material(material);
  }
  sim::SceneObject& Mesh() { return *node->BaseObject(); }
};

TEST(SurfaceGeometry, SingleTriangleHasThreeVerticesFacingZ) {
  OneNode s;
  qlntest::OneTriangle(*s.node);
  std::vector<SurfaceGeometry> g = BuildAll(s.node);
  ASSERT_EQ(g.size(), 1u);
  ASSERT_EQ(g[0].vertices.size(), 3u);
  for (const SurfaceVertex& v : g[0].vertices) {
    ExpectPoint(v.normal, 0, 0, 1);
    ExpectPoint(v.texCoord, 0, 0, 0);     // no texture vertices
    ExpectPoint(v.vertexColor, 0, 0, 0);  // no colour vertices
    ExpectPoint(v.materialColor, 0.5f, 0.5f, 0.5f);
  }
  ASSERT_EQ(g[0].faces.size(), 1u);
  EXPECT_EQ(g[0].faces[0].v[0], 0);
  EXPECT_EQ(g[0].faces[0].v[1], 1);
  EXPECT_EQ(g[0].faces[0].v[2], 2);
  // firstVertex has one entry per node, the index in vertices at which that node's records begin;
  // a lone node begins at 0.
  EXPECT_EQ(g[0].firstVertex, std::vector<int32_t>{0});
}

// Two faces have six corners. Positions 1 and 2 are met twice with equal attributes, so four
// records remain, numbered in the order in which the corners are first met.
TEST(SurfaceGeometry, SharedEdgeSharesVerticesAndAveragesNormals) {
  OneNode s;
  s.node->MeshObject()
      .Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}})
      .Faces({{0, 1, 2}, {1, 3, 2}});
  s.node->Material(s.material);
  SurfaceGeometry g = BuildAll(s.node)[0];
  ASSERT_EQ(g.vertices.size(), 4u);
  Point3 n1 = Normalize((Point3(1, 0, 0) - Point3(0, 0, 0)) ^ (Point3(0, 1, 0) - Point3(1, 0, 0)));
  // The cross product is (-1, -1, 1), of length sqrt(3), while the first face's is (0, 0, 1), of
  // length 1. The unequal lengths matter: a sum weighted by area would point elsewhere than the
  // sum of unit normals expected here.
  Point3 n2 = Normalize((Point3(1, 1, 1) - Point3(1, 0, 0)) ^ (Point3(0, 1, 0) - Point3(1, 1, 1)));
  Point3 shared = Normalize(n1 + n2);
  ExpectPoint(g.vertices[1].normal, shared.x, shared.y, shared.z);
  ExpectPoint(g.vertices[2].normal, shared.x, shared.y, shared.z);
  ExpectPoint(g.vertices[0].normal, n1.x, n1.y, n1.z);
  ExpectPoint(g.vertices[3].normal, n2.x, n2.y, n2.z);
}

TEST(SurfaceGeometry, SeamSplitsVerticesButNotTheirNormals) {
  OneNode s;
  s.node->MeshObject()
      .Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}})
      .Faces({{0, 1, 2}, {1, 3, 2}})
      .TVerts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}, {0.25f, 0, 0}, {1, 1, 0}},
              {{0, 1, 2}, {4, 5, 3}});
  s.node->Material(s.material);
  SurfaceGeometry g = BuildAll(s.node)[0];
  // Positions 1 and 2 carry other texture coordinates in the second face: six records.
  ASSERT_EQ(g.vertices.size(), 6u);
  // The second face {1, 3, 2} appends records 3, 4 and 5 in corner order, so record 3 repeats
  // position 1 and record 5 repeats position 2.
  EXPECT_EQ(g.vertices[3].position, g.vertices[1].position);
  EXPECT_EQ(g.vertices[5].position, g.vertices[2].position);
  // Normals are gathered by position and not by record, so a texture seam leaves no crease in the
  // shading.
  EXPECT_EQ(g.vertices[3].normal, g.vertices[1].normal);
  EXPECT_EQ(g.vertices[5].normal, g.vertices[2].normal);
  ExpectPoint(g.vertices[3].texCoord, 0.25f, 0, 0);
}

TEST(SurfaceGeometry, SmoothingPassesAndNodesNeverShare) {
  struct Case {
    const char* title;
    uint32_t first, second;
    size_t vertices;
  };
  // A face is placed in the first pass that its smoothing word belongs to, and corners are shared
  // within one pass. Words 1 and 2 go to passes 7 and 6 and split; 0 and 0x80 both go to pass 0
  // and share; 3 and 2 both go to pass 6, since bit 1 comes before bit 0.
  const Case cases[] = {
      {"one group", 1, 1, 4},
      {"two groups", 1, 2, 6},
      {"word 0 with bit 7 in pass 0", 0, 0x80, 4},
      {"word 0 with bit 0 apart", 0, 1, 6},
      {"both groups taken in the first shared pass", 3, 2, 4},
  };
  for (const Case& c : cases) {
    OneNode s;
    s.node->MeshObject()
        .Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}})
        .Faces({{0, 1, 2}, {1, 3, 2}})
        .Smoothing({c.first, c.second});
    s.node->Material(s.material);
    SurfaceGeometry g = BuildAll(s.node)[0];
    EXPECT_EQ(g.vertices.size(), c.vertices) << c.title;
    // Six records mean that the faces share none, so 0 to 2 belong to one face and 3 to 5 to the
    // other, whichever pass came first. Comparing 0 with 3 thus compares the two faces.
    if (c.vertices == 6) {
      // Normals do not blend across passes either.
      EXPECT_FALSE(g.vertices[0].normal == g.vertices[3].normal) << c.title;
    }
  }
  // Two nodes with the same triangle: no vertex is shared.
  OneNode s;
  qlntest::OneTriangle(*s.node);
  sim::Node& twin = s.scene.AddNode("Twin", s.node);
  qlntest::OneTriangle(twin);
  twin.Material(s.material);
  SurfaceGeometry g = BuildAll(s.node)[0];
  EXPECT_EQ(g.vertices.size(), 6u);
  // The first node's three records take 0 to 2, so the twin's begin at 3.
  EXPECT_EQ(g.firstVertex, (std::vector<int32_t>{0, 3}));
}

// Passes go through the word's bytes from the lowest up, and through the bits of a byte from the
// highest down. In 0x00010100 bits 8 and 16 are set, which are passes 15 and 23, so the first pass
// is 15.
TEST(SurfaceGeometry, PassOfSmoothingWords) {
  struct Case {
    uint32_t word;
    int pass;
  };
  const Case cases[] = {
      {0, 0},          {1u << 7, 0},   {1u << 0, 7},    {(1u << 0) | (1u << 1), 6},
      {1u << 8, 15},   {1u << 15, 8},  {1u << 31, 24},  {1u << 24, 31},
      {0xFFFFFFFF, 0}, {1u << 16, 23}, {0x00010100, 15}};
  for (const Case& c : cases) {
    EXPECT_EQ(FirstSmoothingPass(c.word), c.pass) << std::hex << c.word;
    for (int p = 0; p < 32; ++p) {
      // Pass 0 is bit 7, pass 7 is bit 0, pass 8 is bit 15 and pass 31 is bit 24.
      int bit = 8 * (p / 8) + 7 - p % 8;
      // A word of 0 counts as a member of all 32 passes. The conditional applies to the whole of
      // the || expression, not just to its right side.
      int expected = c.word == 0 || ((c.word >> bit) & 1) ? 1 : 0;
      EXPECT_EQ(InSmoothingPass(c.word, p), expected) << std::hex << c.word << " pass " << p;
    }
  }
}

TEST(SurfaceGeometry, LargeMeshIsBuiltCompletely) {
  OneNode s;
  std::vector<Point3> verts;
  std::vector<std::vector<uint32_t>> faces;
  const uint32_t n = 40;
  for (uint32_t y = 0; y < n; ++y) {
    for (uint32_t x = 0; x < n; ++x) verts.push_back(Point3(float(x), float(y), 0));
  }
  for (uint32_t y = 0; y + 1 < n; ++y) {
    for (uint32_t x = 0; x + 1 < n; ++x) {
      // The cell's corner with the smallest x and y; i + n is the vertex one row further. Both
      // triangles of the cell are wound the same way, so their normals point along +z.
      uint32_t i = y * n + x;
      faces.push_back({i, i + 1, i + n});
      faces.push_back({i + 1, i + n + 1, i + n});
    }
  }
  s.node->MeshObject().Verts(verts).Faces(faces);
  s.node->Material(s.material);
  SurfaceGeometry g = BuildAll(s.node)[0];
  // The 39 * 39 cells give 3042 faces with 9126 corners, which must come down to the 1600 grid
  // points.
  EXPECT_EQ(g.vertices.size(), size_t{n * n});
  EXPECT_EQ(g.faces.size(), faces.size());
  for (const SurfaceVertex& v : g.vertices) ExpectPoint(v.normal, 0, 0, 1);
}

TEST(SurfaceGeometry, TakenFacesAreNotPlacedAgain) {
  OneNode s;
  qlntest::OneTriangle(*s.node);
  std::vector<INode*> nodes = BuildNodeList(s.node);
  std::vector<NodeMesh> meshes = CollectNodeMeshes(nodes);
  // The surface is made by hand so that it can be built twice over the same meshes; BuildAll would
  // collect them afresh.
  Surface surface{0, {}, s.material};
  EXPECT_EQ(BuildSurfaceGeometry(surface, nodes, meshes).faces.size(), 1u);
  // One byte per face, set to 1 once a surface has placed the face.
  EXPECT_EQ(meshes[0].taken, std::vector<uint8_t>{1});
  SurfaceGeometry again = BuildSurfaceGeometry(surface, nodes, meshes);
  EXPECT_TRUE(again.faces.empty());
  EXPECT_TRUE(again.vertices.empty());
  // The entry for the node stays even when the surface gets nothing from it, so firstVertex can
  // still be indexed by node.
  EXPECT_EQ(again.firstVertex, std::vector<int32_t>{0});
}

TEST(SurfaceGeometry, ZeroAreaFaceDoesNotPoisonItsNeighbours) {
  OneNode s;
  s.node->MeshObject()
      .Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}})
      .Faces({{0, 1, 2}, {0, 1, 3}});  // the second lies on a line
  s.node->Material(s.material);
  SurfaceGeometry g = BuildAll(s.node)[0];
  ASSERT_EQ(g.vertices.size(), 4u);
  // Vertices 0 and 1 belong to both faces. The flat face's cross product is zero, and dividing it
  // by its length would give NaN and spoil the sum; it has to add nothing.
  ExpectPoint(g.vertices[0].normal, 0, 0, 1);
  ExpectPoint(g.vertices[1].normal, 0, 0, 1);
  // Vertex 3 is used by the flat face alone, so no direction is left for it and its normal is
  // zero.
  ExpectPoint(g.vertices[3].normal, 0, 0, 0);
}

// The two kinds of bad index are handled differently. A face naming a missing position is dropped
// and leaves no records, while a missing texture vertex, such as index 9 where there is one, reads
// as (0, 0, 0) and the face stays.
TEST(SurfaceGeometry, BadMeshIndicesAreLeftOutOrReadAsZero) {
  OneNode s;
  s.node->MeshObject()
      .Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
      .Faces({{0, 1, 2}, {0, 1, 7}})  // the second names a vertex the mesh lacks
      .TVerts({{0.5f, 0.5f, 0.5f}}, {{0, 9, 0}, {0, 0, 0}});
  s.node->Material(s.material);
  SurfaceGeometry g = BuildAll(s.node)[0];
  ASSERT_EQ(g.faces.size(), 1u);
  ASSERT_EQ(g.vertices.size(), 3u);
  ExpectPoint(g.vertices[1].texCoord, 0, 0, 0);
  ExpectPoint(g.vertices[2].texCoord, 0.5f, 0.5f, 0.5f);
}

// Corners near the float limits overflow the float normal; it is worked out again in double and
// points where the same triangle's small copy points.
TEST(SurfaceGeometry, NormalOfAFaceNearTheFloatLimitsIsFinite) {
  // At 3e38 an edge is 6e38 long, beyond the float maximum of about 3.4e38, so the float
  // difference is infinite. In double the cross product is about 3.6e77, well within range. Scale
  // 1 is the ordinary case with the same expected normal.
  for (float scale : {1.0f, 3e38f}) {
    SCOPED_TRACE(scale);
    sim::Scene scene;
    sim::Material& plain = scene.AddMaterial("Plain");
    sim::Node& node = scene.AddNode("Big").Material(&plain);
    node.MeshObject()
        .Verts({{-scale, -scale, 0}, {scale, -scale, 0}, {-scale, scale, 0}})
        .Faces({{0, 1, 2}});
    std::vector<SurfaceGeometry> surfaces = BuildAll(&node);
    ASSERT_EQ(surfaces.size(), 1u);
    ASSERT_EQ(surfaces[0].vertices.size(), 3u);
    for (const SurfaceVertex& v : surfaces[0].vertices) {
      EXPECT_EQ(v.normal.x, 0.0f);
      EXPECT_EQ(v.normal.y, 0.0f);
      EXPECT_EQ(v.normal.z, 1.0f);
    }
  }
}

// A random scene whose meshes share positions through few values (signed zeros and NaN among
// them), repeat vertices, have seams, mixed smoothing words, zero-area faces and several
// materials per node.
void RandomScene(std::mt19937& random, sim::Scene& scene, sim::Node*& root) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto pick = [&](std::initializer_list<float> values) {
    return *(values.begin() + random() % values.size());
  };
  auto coordinate = [&]() {
    // Few distinct values make equal positions likely. Since 0 and -0 compare equal but differ in
    // bits, the bitwise check also shows which of two merged corners supplied the stored value.
    return random() % 40 == 0 ? nan : pick({0.0f, -0.0f, 1.0f, 0.5f, 2.0f, -1.0f});
  };
  auto texValue = [&]() { return random() % 60 == 0 ? nan : pick({0.0f, -0.0f, 0.25f, 1.0f}); };
  sim::Material& plain = scene.AddMaterial("Plain").Diffuse(0.1f, 0.2f, 0.3f).Map(ID_DI, "p.bmp");
  sim::Material& s0 = scene.AddMaterial("S0").Diffuse(1, 0, 0);
  sim::Material& s1 = scene.AddMaterial("S1").Diffuse(0, -0.0f, 1).Map(ID_SP, "s.bmp");
  sim::Material& multi = scene.AddMaterial("Multi").Diffuse(0.5f, 0.5f, nan).SubMaterialCount(4);
  multi.SubMaterial(0, &s0).SubMaterial(1, &s1).SubMaterial(3, &s0);  // slot 2 missing
  // The multi-material is listed twice so that about half the nodes get it; only there do the face
  // ids 0 to 3 choose among slots, one of them empty and two holding the same material.
  Mtl* materials[] = {&plain, &multi, &s1, &multi};
  const uint32_t words[] = {0, 1, 2, 3, 0x80, 0x81, 0x100, 0x80000000u, 0xFFFFFFFFu, 0x00010001};
  int nodeCount = 1 + static_cast<int>(random() % 4);
  root = nullptr;
  for (int n = 0; n < nodeCount; ++n) {
    // For the first node root is still null, so it has no parent; the later nodes become its
    // children.
    sim::Node& node = scene.AddNode("N" + std::to_string(n), root);
    if (root == nullptr) root = &node;
    uint32_t vertCount = 3 + random() % 25;
    uint32_t faceCount = 1 + random() % 60;
    std::vector<Point3> verts;
    for (uint32_t v = 0; v < vertCount; ++v)
      verts.push_back(Point3(coordinate(), coordinate(), coordinate()));
    std::vector<std::vector<uint32_t>> faces;
    std::vector<uint32_t> smoothing;
    std::vector<uint16_t> ids;
    for (uint32_t f = 0; f < faceCount; ++f) {
      // Corners are drawn independently, so a face can name one vertex twice and have zero area,
      // and two faces can be alike.
      faces.push_back({static_cast<uint32_t>(random() % vertCount),
                       static_cast<uint32_t>(random() % vertCount),
                       static_cast<uint32_t>(random() % vertCount)});
      smoothing.push_back(random() % 4 == 0 ? static_cast<uint32_t>(random())
                                            : words[random() % std::size(words)]);
      ids.push_back(static_cast<uint16_t>(random() % 4));
    }
    sim::SceneObject& object =
        node.MeshObject().Verts(verts).Faces(faces).Smoothing(smoothing).MaterialIds(ids);
    // Layer 0 holds the texture vertices and layer 1 the colour vertices. Each is left out about
    // half the time, so meshes with both, one or neither occur.
    for (int layer = 0; layer < 2; ++layer) {
      if (random() % 2 == 0) continue;
      uint32_t count = 1 + random() % 6;
      std::vector<Point3> values;
      for (uint32_t t = 0; t < count; ++t)
        values.push_back(Point3(texValue(), texValue(), texValue()));
      std::vector<std::vector<uint32_t>> corners;
      for (uint32_t f = 0; f < faceCount; ++f) {
        corners.push_back({static_cast<uint32_t>(random() % count),
                           static_cast<uint32_t>(random() % count),
                           static_cast<uint32_t>(random() % count)});
      }
      if (layer == 0)
        object.TVerts(values, corners);
      else
        object.CVerts(values, corners);
    }
    node.Material(materials[random() % std::size(materials)]);
  }
}

// SameVertex's block comparison against the comparison float by float, over pairs that differ
// in one float or none, with values where bits and float equality part: +0 and -0, NaN, and
// neighbours. The normal never counts.
TEST(SurfaceGeometry, SameVertexEqualsTheComparisonFloatByFloat) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {0.0f,
                          -0.0f,
                          1.0f,
                          std::nextafter(1.0f, 2.0f),
                          -1.0f,
                          nan,
                          -nan,
                          1e-45f,
                          -1e-45f,
                          3e38f,
                          std::numeric_limits<float>::infinity()};
  auto floats = [](SurfaceVertex& v) {
    return std::vector<float*>{&v.position.x,      &v.position.y,      &v.position.z,
                               &v.normal.x,        &v.normal.y,        &v.normal.z,
                               &v.texCoord.x,      &v.texCoord.y,      &v.texCoord.z,
                               &v.vertexColor.x,   &v.vertexColor.y,   &v.vertexColor.z,
                               &v.materialColor.x, &v.materialColor.y, &v.materialColor.z};
  };
  // The rule to be matched: +0 equals -0, and NaN equals nothing, itself included. A comparison of
  // raw bits would get both wrong. The result is 0 or 1 so that it can be compared with SameVertex
  // and added up.
  auto plain = [](const SurfaceVertex& a, const SurfaceVertex& b) {
    for (const auto& [p, q] :
         {std::pair(&a.position, &b.position), std::pair(&a.texCoord, &b.texCoord),
          std::pair(&a.vertexColor, &b.vertexColor),
          std::pair(&a.materialColor, &b.materialColor)}) {
      if (!(p->x == q->x) || !(p->y == q->y) || !(p->z == q->z)) return 0;
    }
    return 1;
  };
  std::mt19937 random(7);
  auto pick = [&] { return values[random() % std::size(values)]; };
  int same = 0;
  for (int round = 0; round < 20000; ++round) {
    SurfaceVertex a, b;
    std::vector<float*> fa = floats(a), fb = floats(b);
    // Mostly values free of NaN, so that many pairs are equal.
    const bool withNaN = round % 4 == 0;
    for (size_t i = 0; i < fa.size(); ++i) {
      float v;
      do v = pick();
      while (!withNaN && std::isnan(v));
      *fa[i] = v;
      *fb[i] = v;
    }
    // Up to two floats of b are drawn anew. A pair can still be equal afterwards, when the change
    // hits the normal or draws an equal value.
    const int changes = static_cast<int>(random() % 3);
    for (int c = 0; c < changes; ++c) *fb[random() % fb.size()] = pick();
    // Puts the changed vertex on either side, so both argument orders are tried. The pointers in
    // fa and fb are not used after this.
    if (random() % 2) std::swap(a, b);
    ASSERT_EQ(SameVertex(a, b), plain(a, b)) << "round " << round;
    same += plain(a, b);
  }
  EXPECT_GT(same, 1000);  // the equal answer is met often, not only the unequal one
}

TEST(SurfaceGeometry, FastBuildEqualsLiteralBuildBitForBit) {
  std::mt19937 random(2024);
  size_t checkedVertices = 0;
  for (int trial = 0; trial < 300; ++trial) {
    sim::Scene scene;
    sim::Node* root = nullptr;
    RandomScene(random, scene, root);
    std::vector<SurfaceGeometry> fast = BuildAll(root);
    std::vector<SurfaceGeometry> literal = LiteralBuildAll(root);
    ASSERT_EQ(fast.size(), literal.size());
    for (size_t s = 0; s < fast.size(); ++s) {
      ExpectSameBits(fast[s], literal[s],
                     "trial " + std::to_string(trial) + " surface " + std::to_string(s));
      // Without this a failed comparison would end only the helper, and the remaining surfaces and
      // trials would add their failures to the first.
      if (testing::Test::HasFatalFailure()) return;
      checkedVertices += fast[s].vertices.size();
      // Node starts must not go down. Two equal neighbours are allowed: they mean that the earlier
      // node has no vertices in this surface.
      for (size_t n = 1; n < fast[s].firstVertex.size(); ++n) {
        EXPECT_LE(fast[s].firstVertex[n - 1], fast[s].firstVertex[n]);
      }
    }
  }
  // Guards against scenes that yield almost no geometry, for which the comparison would pass
  // without testing much.
  EXPECT_GT(checkedVertices, 8000u);
}

// One node of many faces over a multi-material of many slots: its surfaces take more than one
// round, and its larger surfaces more than one round of chunks of lines.
void ManySurfacesScene(sim::Scene& scene, sim::Node*& root) {
  constexpr int kSlots = 70;
  sim::Material& multi = scene.AddMaterial("Multi").SubMaterialCount(kSlots);
  for (int k = 0; k < kSlots; ++k) {
    sim::Material& sub = scene.AddMaterial("S" + std::to_string(k));
    sub.Diffuse(static_cast<float>(k) / kSlots, 0.5f, 0.25f);
    multi.SubMaterial(k, &sub);
  }
  constexpr uint32_t kColumns = 100, kRows = 400;
  std::vector<Point3> verts;
  for (uint32_t y = 0; y <= kRows; ++y) {
    for (uint32_t x = 0; x <= kColumns; ++x) {
      // The small uneven heights, at most 0.016, tilt the faces differently, so the normals vary
      // over the grid.
      verts.push_back(Point3(static_cast<float>(x), static_cast<float>(y),
                             0.001f * static_cast<float>((x * 13 + y * 7) % 17)));
    }
  }
  std::vector<std::vector<uint32_t>> faces;
  std::vector<uint32_t> smoothing;
  std::vector<uint16_t> ids;
  for (uint32_t y = 0; y < kRows; ++y) {
    for (uint32_t x = 0; x < kColumns; ++x) {
      // A row has kColumns + 1 = 101 vertices. The cell at x = 2, y = 1 has v = 103 and the faces
      // {103, 104, 204} and {104, 205, 204}.
      const uint32_t v = y * (kColumns + 1) + x;
      faces.push_back({v, v + 1, v + kColumns + 1});
      faces.push_back({v + 1, v + kColumns + 2, v + kColumns + 1});
      // Most faces in the first slot: its blocks take more than one round of chunks.
      const uint16_t id = static_cast<uint16_t>(y < 350 ? 0 : 1 + (x + y) % (kSlots - 1));
      ids.insert(ids.end(), {id, id});
      // Neighbouring rows of cells are in different smoothing groups, so the vertices on the line
      // between them are split.
      smoothing.insert(smoothing.end(), {1u << (y % 3), 1u << (y % 3)});
    }
  }
  root = &scene.AddNode("Grid");
  root->MeshObject().Verts(verts).Faces(faces).Smoothing(smoothing).MaterialIds(ids);
  root->Material(&multi);
}

// The work items of an export (surfaces built side by side, lines formatted in chunks) give the
// same file, byte for byte, on one thread, two and many.
TEST(SurfaceGeometry, ExportIsTheSameForEveryThreadCount) {
  const std::string dir = qlntest::TempDir();
  constexpr int kTrials = 12;
  std::vector<std::string> first(kTrials);  // each scene's file on one thread
  // The thread count changes once per round of every scene (starting threads is slow under the
  // sanitizers); each round makes the same scenes again from the same seed.
  for (int threads : {1, 2, 9}) {
    sim::SetWorkThreads(threads);
    // Seeded again for each thread count, so that a trial number stands for the same scene in all
    // three rounds. Trial 0 draws nothing from it.
    std::mt19937 random(7);
    for (int trial = 0; trial < kTrials; ++trial) {
      sim::Scene scene;
      sim::Node* root = nullptr;
      if (trial == 0) {
        ManySurfacesScene(scene, root);
      } else {
        RandomScene(random, scene, root);
      }
      // The trials of one round write to the same path, so the bytes have to be read before the
      // next trial replaces the file.
      const std::string path = dir + "/t" + std::to_string(threads) + ".qln";
      // The file of one thread is checked (but for the large scene, which takes long to check
      // in the sanitizer build); the others are compared with it byte for byte.
      if (threads == 1 && trial > 0) {
        qlntest::ExportTo(scene, root, path);
      } else {
        sim::ResetDialogs();
        // The export takes its path from the save dialog, so the answer has to be queued before
        // ExportQln runs.
        sim::QueueSaveDialogAnswer(path);
        sim::HostApp host(&scene);
        ExportQln(&host, root);
      }
      const std::string bytes = qlntest::ReadBytes(path);
      if (threads == 1) {
        // An empty first file would let later empty files pass as equal.
        ASSERT_FALSE(bytes.empty());
        first[static_cast<size_t>(trial)] = bytes;
      } else {
        // Compared with == inside ASSERT_TRUE because ASSERT_EQ would print both files in full on
        // a mismatch.
        ASSERT_TRUE(bytes == first[static_cast<size_t>(trial)])
            << "trial " << trial << ", " << threads << " threads";
      }
    }
  }
  // The thread count holds beyond this test, so it is set back to 0 for the tests that follow.
  sim::SetWorkThreads(0);
}

}  // namespace
