// Smoothing words from normals on small meshes whose creases are known: which faces share a
// bit, which edges stay as the normals say, and meshes without normals by face angle.

#include "loaders/smoothing_from_normals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/loaders/smoothing_meshes.h"
#include "tests/loaders/smoothing_reference.h"

namespace {

// A unit cube's six sides, two triangles each, positions shared (8 vertices); sides 2k and
// 2k+1 are opposite.
Mesh Cube() {
  Mesh mesh;
  mesh.verts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const uint32_t quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                {2, 3, 7, 6}, {1, 2, 6, 5}, {3, 0, 4, 7}};
  for (const auto& q : quads) {
    Face a, b;
    a.v[0] = q[0], a.v[1] = q[1], a.v[2] = q[2];
    b.v[0] = q[0], b.v[1] = q[2], b.v[2] = q[3];
    mesh.faces.push_back(a);
    mesh.faces.push_back(b);
  }
  return mesh;
}

Point3 FaceNormalOf(const Mesh& mesh, const Face& f) {
  return Normalize((mesh.verts[f.v[1]] - mesh.verts[f.v[0]]) ^
                   (mesh.verts[f.v[2]] - mesh.verts[f.v[0]]));
}

// Corner normals that are each face's own.
std::vector<Point3> FlatNormals(const Mesh& mesh) {
  std::vector<Point3> normals;
  for (const Face& f : mesh.faces) normals.insert(normals.end(), 3, FaceNormalOf(mesh, f));
  return normals;
}

// Corner normals pointing out from the cube's centre: smooth everywhere.
std::vector<Point3> RoundNormals(const Mesh& mesh) {
  std::vector<Point3> normals;
  for (const Face& f : mesh.faces) {
    for (uint32_t v : f.v) normals.push_back(Normalize(mesh.verts[v] - Point3(0.5f, 0.5f, 0.5f)));
  }
  return normals;
}

TEST(SmoothingFromNormals, FlatCubeGivesEachSideOneBitAndSidesThatMeetDiffer) {
  Mesh mesh = Cube();
  const SmoothingStats stats = SetSmoothingFromNormals(&mesh, FlatNormals(mesh), 30.0f);
  EXPECT_EQ(stats.regions, 6);
  EXPECT_EQ(stats.edges, 18);  // 12 cube edges and one diagonal per side
  EXPECT_EQ(stats.edgesNotKept, 0);
  for (size_t side = 0; side < 6; ++side) {
    const uint32_t word = mesh.faces[2 * side].smGroup;
    EXPECT_EQ(__builtin_popcount(word), 1);
    EXPECT_EQ(mesh.faces[2 * side + 1].smGroup, word);
  }
  // Sides that meet at an edge or a corner (all but opposite ones) never share a bit.
  for (size_t a = 0; a < 6; ++a) {
    for (size_t b = a + 1; b < 6; ++b) {
      if (a / 2 == b / 2) continue;
      EXPECT_NE(mesh.faces[2 * a].smGroup, mesh.faces[2 * b].smGroup) << a << b;
    }
  }
}

TEST(SmoothingFromNormals, RoundNormalsMakeOneRegionWithOneBit) {
  Mesh mesh = Cube();
  const SmoothingStats stats = SetSmoothingFromNormals(&mesh, RoundNormals(mesh), 30.0f);
  EXPECT_EQ(stats.regions, 1);
  EXPECT_EQ(stats.bitsUsed, 1);
  EXPECT_EQ(stats.edgesNotKept, 0);
}

// Normals within the agreement angle are one normal; a zero one stands for its face's own.
TEST(SmoothingFromNormals, NearlyEqualNormalsAgreeAndZeroNormalsFollowTheFace) {
  Mesh mesh = Cube();
  std::vector<Point3> round = RoundNormals(mesh);
  const float tilt = std::tan(0.3f * 3.14159265f / 180.0f);
  round[0] = Normalize(round[0] + Point3(tilt, 0, 0));
  EXPECT_EQ(SetSmoothingFromNormals(&mesh, round, 30.0f).regions, 1);
  std::vector<Point3> flat = FlatNormals(mesh);
  flat[4] = Point3(0, 0, 0);
  const SmoothingStats stats = SetSmoothingFromNormals(&mesh, flat, 30.0f);
  EXPECT_EQ(stats.regions, 6);
  EXPECT_EQ(stats.edgesNotKept, 0);
}

// Four sides of a cube as a tube around z, smooth across three vertical edges and hard across
// the fourth: one smooth region that meets itself across the crease. It is split, so that the
// hard edge stays hard, turning as few smooth edges hard as it can.
TEST(SmoothingFromNormals, RegionMeetingItselfAcrossACreaseIsSplit) {
  Mesh mesh;
  mesh.verts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const uint32_t quads[4][4] = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  const Point3 outward[4] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  std::vector<Point3> normals;
  for (int s = 0; s < 4; ++s) {
    Face a, b;
    a.v[0] = quads[s][0], a.v[1] = quads[s][1], a.v[2] = quads[s][2];
    b.v[0] = quads[s][0], b.v[1] = quads[s][2], b.v[2] = quads[s][3];
    mesh.faces.push_back(a);
    mesh.faces.push_back(b);
    for (const Face& f : {a, b}) {
      for (uint32_t v : f.v) {
        // At vertices 0 and 4 (the hard edge) each side keeps its own normal.
        const Point3 p = mesh.verts[v];
        const bool hard = v == 0 || v == 4;
        normals.push_back(hard ? outward[s] : Normalize(Point3(p.x - 0.5f, p.y - 0.5f, 0)));
      }
    }
  }
  const SmoothingStats stats = SetSmoothingFromNormals(&mesh, normals, 30.0f);
  EXPECT_EQ(stats.edges, 8);  // four vertical edges and four diagonals
  EXPECT_GE(stats.regions, 2);
  EXPECT_EQ(stats.blendedMeetings, 0);
  EXPECT_NE(mesh.faces[0].smGroup, mesh.faces[7].smGroup);  // the hard edge stays hard
  // Only smooth edges are lost, and not more than the one cut needs (a vertical edge, and
  // perhaps a diagonal next to it).
  EXPECT_EQ(stats.edgesNotKept, stats.smoothEdgesCut);
  EXPECT_LE(stats.edgesNotKept, 2);
}

TEST(SmoothingFromNormals, WithoutNormalsTheSmoothAngleDecides) {
  const struct {
    float angle;
    int regions;
  } cases[] = {{30.0f, 6}, {89.0f, 6}, {91.0f, 1}, {0.0f, 12}};
  for (const auto& c : cases) {
    Mesh mesh = Cube();
    const SmoothingStats stats = SetSmoothingFromNormals(&mesh, {}, c.angle);
    EXPECT_TRUE(stats.fromFaceAngles);
    EXPECT_EQ(stats.regions, c.regions) << c.angle;
    EXPECT_EQ(stats.edgesNotKept, 0) << c.angle;
  }
}

// A fan of flat faces around one position needs more bits than there are: the faces still get
// one bit each, and the blended meetings say how many pairs had to share.
TEST(SmoothingFromNormals, MoreRegionsAtOnePositionThanBitsAreCountedAsBlended) {
  Mesh mesh;
  mesh.verts.push_back({0, 0, 0});
  const int n = 40;
  for (int i = 0; i < n; ++i) {
    const float a = 2 * 3.14159265f * i / n;
    mesh.verts.push_back({std::cos(a), std::sin(a), 0.0f});
  }
  for (int i = 0; i < n; ++i) {
    Face f;
    f.v[0] = 0, f.v[1] = uint32_t(1 + i), f.v[2] = uint32_t(1 + (i + 1) % n);
    mesh.faces.push_back(f);
  }
  // Each face's normal leans its own way, so no two faces agree at the centre.
  std::vector<Point3> normals;
  for (int i = 0; i < n; ++i) {
    const float a = 2 * 3.14159265f * (i + 0.5f) / n;
    normals.insert(normals.end(), 3, Normalize(Point3(std::cos(a), std::sin(a), 1.0f)));
  }
  const SmoothingStats stats = SetSmoothingFromNormals(&mesh, normals, 30.0f);
  EXPECT_EQ(stats.regions, n);
  EXPECT_EQ(stats.bitsUsed, 32);
  EXPECT_GT(stats.blendedMeetings, 0);
  for (const Face& f : mesh.faces) EXPECT_EQ(__builtin_popcount(f.smGroup), 1);
}

// Crowded positions and huge regions are grown without looking at a position's corners once per
// face: the words and every figure are still those of the plain reference, on every shape at
// sizes that each take the reference a moment, with and without normals, with several seeds.
TEST(SmoothingFromNormals, WordsAndFiguresAreThoseOfThePlainReference) {
  const SmoothingShape shapes[] = {SmoothingShape::FlatFan,      SmoothingShape::LeaningFan,
                                   SmoothingShape::Porcupine,    SmoothingShape::OnePosition,
                                   SmoothingShape::StackedFaces, SmoothingShape::Grid,
                                   SmoothingShape::SpikyGrid,    SmoothingShape::Tangle};
  for (SmoothingShape shape : shapes) {
    for (int n : {3, 17, 200, 1500}) {
      for (uint64_t seed : {1u, 2u, 3u}) {
        for (bool withNormals : {true, false}) {
          SCOPED_TRACE(::testing::Message()
                       << "shape " << int(shape) << ", " << n << " faces, seed " << seed
                       << (withNormals ? "" : ", by face angle"));
          const SmoothingMesh source = MakeSmoothingMesh(shape, n, seed);
          const std::vector<Point3> normals = withNormals ? source.normals : std::vector<Point3>{};
          Mesh fast = source.mesh, plain = source.mesh;
          const SmoothingStats got = SetSmoothingFromNormals(&fast, normals, 30.0f);
          const SmoothingStats want = ReferenceSmoothingFromNormals(&plain, normals, 30.0f);
          ASSERT_EQ(fast.faces.size(), plain.faces.size());
          for (size_t f = 0; f < fast.faces.size(); ++f) {
            ASSERT_EQ(fast.faces[f].smGroup, plain.faces[f].smGroup) << "face " << f;
          }
          EXPECT_EQ(got.regions, want.regions);
          EXPECT_EQ(got.bitsUsed, want.bitsUsed);
          EXPECT_EQ(got.edges, want.edges);
          EXPECT_EQ(got.edgesNotKept, want.edgesNotKept);
          EXPECT_EQ(got.smoothEdgesCut, want.smoothEdgesCut);
          EXPECT_EQ(got.blendedMeetings, want.blendedMeetings);
          EXPECT_EQ(got.positionsApart, want.positionsApart);
          EXPECT_EQ(got.fromFaceAngles, want.fromFaceAngles);
        }
      }
    }
  }
}

}  // namespace
