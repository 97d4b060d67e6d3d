// Seams: which edges are split, and the cause each is given.

#include <gtest/gtest.h>

#include "preview/preview.h"

namespace {

DrawVertex Vertex(float x, float y) {
  DrawVertex v;
  v.position = {x, y, 0};
  v.normal = {0, 0, 1};
  v.materialColor = {0.5f, 0.5f, 0.5f};
  return v;
}

// A unit square of two triangles meeting along the diagonal (0,0)-(1,1), each with its own four
// records; the second triangle's diagonal ends are then changed as a case says.
struct SquareCase {
  const char* name;
  bool shareRecords;            // the second triangle names the first one's records
  int secondSurface;            // 0 is the first triangle's
  int secondNode;               // 0 is the first triangle's
  void (*change)(DrawVertex*);  // applied to the second triangle's diagonal ends
  int seams;
  SeamCause cause;
};

DrawScene Square(const SquareCase& c) {
  DrawScene scene;
  scene.nodes = {{"A", -1}, {"B", -1}};
  DrawMesh first;
  first.vertices = {Vertex(0, 0), Vertex(1, 0), Vertex(1, 1)};
  first.triangles = {0, 1, 2};
  DrawMesh second;
  second.node = c.secondNode;
  second.surface = c.secondSurface;
  second.vertices = {Vertex(0, 0), Vertex(1, 1), Vertex(0, 1)};
  if (c.change) {
    c.change(&second.vertices[0]);
    c.change(&second.vertices[1]);
  }
  second.triangles = {0, 1, 2};
  if (c.shareRecords) {
    first.vertices.push_back(Vertex(0, 1));
    first.triangles.insert(first.triangles.end(), {0, 2, 3});
    scene.meshes = {first};
  } else if (c.secondSurface == 0 && c.secondNode == 0) {
    // Same node and surface: one mesh, separate records.
    for (const DrawVertex& v : second.vertices) first.vertices.push_back(v);
    first.triangles.insert(first.triangles.end(), {3, 4, 5});
    scene.meshes = {first};
  } else {
    scene.meshes = {first, second};
  }
  return scene;
}

TEST(FindSeams, SplitDiagonalGetsTheFirstCauseThatExplainsIt) {
  const SquareCase cases[] = {
      {"shared records", true, 0, 0, nullptr, 0, SeamCause::SMOOTHING},
      {"equal values, two records", false, 0, 0, nullptr, 1, SeamCause::SMOOTHING},
      {"normals differ", false, 0, 0,
       [](DrawVertex* v) {
         v->normal = {0, 0.6f, 0.8f};
       },
       1, SeamCause::SMOOTHING},
      {"texture coordinates differ", false, 0, 0, [](DrawVertex* v) { v->uv[0] += 0.5f; }, 1,
       SeamCause::TEXTURE_COORDINATE},
      {"vertex colours differ", false, 0, 0, [](DrawVertex* v) { v->vertexColor[1] = 1; }, 1,
       SeamCause::COLOR},
      {"material colours differ", false, 0, 0, [](DrawVertex* v) { v->materialColor[0] = 1; }, 1,
       SeamCause::COLOR},
      {"normals and texture coordinates differ", false, 0, 0,
       [](DrawVertex* v) {
         v->normal = {0, 0.6f, 0.8f};
         v->uv[1] = 1;
       },
       1, SeamCause::SMOOTHING},
      {"other surface, equal values", false, 1, 0, nullptr, 1, SeamCause::SURFACE},
      {"other surface, texture coordinates differ", false, 1, 0,
       [](DrawVertex* v) { v->uv[0] = 3; }, 1, SeamCause::SURFACE},
      // Nodes never share records: where two meet is not a split of either.
      {"other node", false, 0, 1, nullptr, 0, SeamCause::SMOOTHING},
  };
  for (const SquareCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SeamEdge> seams = FindSeams(Square(c));
    ASSERT_EQ(seams.size(), static_cast<size_t>(c.seams));
    if (c.seams == 0) continue;
    EXPECT_EQ(seams[0].cause, c.cause);
    EXPECT_EQ(seams[0].node, 0);
    // The diagonal, whichever way round.
    const std::array<float, 3> o = {0, 0, 0}, d = {1, 1, 0};
    EXPECT_TRUE((seams[0].a == o && seams[0].b == d) || (seams[0].a == d && seams[0].b == o));
  }
}

TEST(FindSeams, NegativeZeroMeetsZero) {
  DrawScene scene;
  scene.nodes = {{"A", -1}};
  DrawMesh mesh;
  mesh.vertices = {Vertex(0, 0),         Vertex(1, 0), Vertex(1, 1),
                   Vertex(-0.0f, -0.0f), Vertex(1, 1), Vertex(0, 1)};
  mesh.vertices[4].uv = {1, 1};
  mesh.triangles = {0, 1, 2, 3, 4, 5};
  scene.meshes = {mesh};
  const std::vector<SeamEdge> seams = FindSeams(scene);
  ASSERT_EQ(seams.size(), 1u);
  EXPECT_EQ(seams[0].cause, SeamCause::TEXTURE_COORDINATE);
}

TEST(FindSeams, SkipsZeroLengthSidesAndOpenBorders) {
  DrawScene scene;
  scene.nodes = {{"A", -1}};
  DrawMesh mesh;
  // A degenerate triangle with two equal corners beside an ordinary one: nothing meets.
  mesh.vertices = {Vertex(0, 0), Vertex(0, 0), Vertex(1, 0),
                   Vertex(2, 0), Vertex(3, 0), Vertex(3, 1)};
  mesh.triangles = {0, 1, 2, 3, 4, 5};
  scene.meshes = {mesh};
  EXPECT_TRUE(FindSeams(scene).empty());
}

}  // namespace
