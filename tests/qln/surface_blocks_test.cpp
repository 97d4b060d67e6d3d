/*
 * Pins down the exact text of a surface's blocks: header, vertices, faces and object pointer list.
 * Single lines are compared straight from the formatters, and whole blocks as the bytes
 * WriteSurfaceBlocks puts on disk. The larger tests hold the writer to a simpler equivalent:
 * separate pieces against their joined geometry, and the vertex block against its lines formatted
 * one at a time.
 */
#include "qln/surface_blocks.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/qln/qln_test_support.h"

namespace {

// Takes the five triples in the order in which a vertex line writes them.
SurfaceVertex Vertex(Point3 position, Point3 normal, Point3 tex, Point3 colour, Point3 material) {
  SurfaceVertex v;
  v.position = position;
  v.normal = normal;
  v.texCoord = tex;
  v.vertexColor = colour;
  v.materialColor = material;
  return v;
}

std::string VertexLine(const SurfaceVertex& v) {
  // Starts filled, so that a formatter that appended to the string instead of replacing its
  // content would fail.
  std::string line = "garbage";
  FormatVertexLine(line, v);
  return line;
}

TEST(SurfaceBlocks, VertexLineOrderAndOneMinusSecondComponents) {
  struct Case {
    const char* title;
    SurfaceVertex vertex;
    const char* line;
  };
  // In the first case the position (1, 2, 3) is written 1, 3, 2 and the normal is swapped
  // likewise. The second texture component 0.25 becomes 0.75 and the vertex colour's 1 becomes 0,
  // while the material colour's 0.8 stays as it is.
  const Case cases[] = {
      {"axes x, z, y; 1 - v and 1 - g",
       Vertex({1, 2, 3}, {0.25f, 0.5f, 0.75f}, {0.1f, 0.25f, 0.3f}, {0.4f, 1, 0.6f},
              {0.7f, 0.8f, 0.9f}),
       "1.000000,3.000000,2.000000,0.250000,0.750000,0.500000,0.100000,0.750000,0.300000,"
       "0.400000,0.000000,0.600000,0.700000,0.800000,0.900000\n"},
      {"negative values keep their sign",
       Vertex({-1.5f, -0.0f, 0}, {0, 0, -1}, {-2, 2, -0.0f}, {0, -1, 0}, {-1, 0, 0}),
       "-1.500000,0.000000,-0.000000,0.000000,-1.000000,0.000000,-2.000000,-1.000000,-0.000000,"
       "0.000000,2.000000,0.000000,-1.000000,0.000000,0.000000\n"},
      {"1 - v in double precision",
       Vertex({0, 0, 0}, {0, 0, 0}, {0, 0.3f, 0}, {0, 1e-7f, 0}, {0, 0, 0}),
       "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.700000,0.000000,"
       "0.000000,1.000000,0.000000,0.000000,0.000000,0.000000\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(VertexLine(c.vertex), c.line) << c.title;
}

TEST(SurfaceBlocks, VertexLineOfExtremeValuesIsWrittenWhole) {
  // The largest finite float. Each such value takes 46 characters, and four of them bring the line
  // past 255. Adding 1 to it is lost in rounding, so 1 - (-big) prints the same digits.
  const float big = 3.4028235e38f;
  std::string line =
      VertexLine(Vertex({big, -big, big}, {0, 0, 0}, {0, -big, 0}, {0, 0, 0}, {0, 0, 0}));
  const std::string max = "340282346638528859811704183484516925440.000000";
  EXPECT_GT(line.size(), 255u);
  // Three numbers with their commas, plus one character for the minus sign of y.
  EXPECT_EQ(line.substr(0, 3 * (max.size() + 1) + 1),
            max + "," + max + ",-" + max + ",");                               // x, z, y
  EXPECT_NE(line.find(",0.000000," + max + ",0.000000,"), std::string::npos);  // 1 - (-big)
}

TEST(SurfaceBlocks, FaceLineWritesCornersZeroTwoOne) {
  std::string line;
  FormatFaceLine(line, SurfaceFace{{7, 8, 9}});
  EXPECT_EQ(line, "7,9,8\n");
  // The same string is used again, so the first line must be gone; 2147483647 is the largest
  // 32-bit index.
  FormatFaceLine(line, SurfaceFace{{123456789, 0, 2147483647}});
  EXPECT_EQ(line, "123456789,2147483647,0\n");
}

TEST(SurfaceBlocks, HeaderListsMaterialIndicesInSurfaceOrder) {
  SurfaceGeometry geometry;
  // One node that gave no vertices, which yields the single pointer line "0,0".
  geometry.firstVertex = {0};
  struct Case {
    Surface surface;
    const char* header;
  };
  // The indices 3, 1 are out of numeric order on purpose: a writer that sorted them would fail.
  const Case cases[] = {
      {Surface{2, {3, 1}, nullptr},
       "[LOD 0 - Surface 4]\nNumberOfVertices=0\nNumberOfFaces=0\nNumberOfMaterials=2\n"
       "Material#0=3\nMaterial#1=1\n"},
      {Surface{0, {}, nullptr},
       "[LOD 0 - Surface 4]\nNumberOfVertices=0\nNumberOfFaces=0\nNumberOfMaterials=0\n"},
  };
  for (const Case& c : cases) {
    std::string bytes = qlntest::WrittenBytes(
        [&](ParameterBlock& out) { WriteSurfaceBlocks(out, 4, c.surface, geometry, 1); });
    EXPECT_EQ(bytes, qlntest::CrLf(std::string(c.header) +
                                   "[LOD 0 - Surface 4 - Vertices]\n[LOD 0 - Surface 4 - Faces]\n"
                                   "[LOD 0 - Surface 4 - Object Pointer List]\n0,0\n"));
  }
}

// One line per node, also for nodes that gave nothing: such a line gives the next node's first
// vertex and 0; the counts add up to the vertex count.
TEST(SurfaceBlocks, PointerListHasOneLinePerNodeAddingUp) {
  SurfaceGeometry geometry;
  geometry.vertices.resize(5);
  // Each count is the next node's first vertex minus the node's own, and the last node's runs to
  // the vertex count: 0-0, 2-0, 2-2, 5-2 and 5-5 give 0, 2, 0, 3 and 0.
  geometry.firstVertex = {0, 0, 2, 2, 5};
  Surface surface{0, {}, nullptr};
  std::string bytes = qlntest::WrittenBytes(
      [&](ParameterBlock& out) { WriteSurfaceBlocks(out, 0, surface, geometry, 5); });
  std::string list = "[LOD 0 - Surface 0 - Object Pointer List]\r\n";
  EXPECT_EQ(bytes.substr(bytes.find(list) + list.size()),
            qlntest::CrLf("0,0\n0,2\n2,0\n2,3\n5,0\n"));
}

// Parts built apart are written as their join would be: vertices one after another, faces
// renumbered past the vertices of the parts before, pointer runs per node. The parts straddle
// the writer's chunks of lines, and some are empty.
TEST(SurfaceBlocks, PiecesAreWrittenAsTheirJoinedGeometry) {
  const size_t sizes[] = {3, 0, 5000, 1, 0, 9000, 4095, 2};  // vertices per piece
  std::vector<SurfaceGeometry> pieces;
  SurfaceGeometry joined;
  SurfacePieces parts;
  int32_t before = 0;
  for (size_t k = 0; k < std::size(sizes); ++k) {
    SurfaceGeometry piece;
    for (size_t v = 0; v < sizes[k]; ++v) {
      // A running number over all pieces, so a vertex that is lost, repeated or out of place
      // changes the text.
      const float x = static_cast<float>(before + static_cast<int32_t>(v));
      piece.vertices.push_back(Vertex({x, 0.5f, -x}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}));
      // Written as v + 2 because sizes[k] - 2 would wrap around for sizes 0 and 1. A piece of n
      // vertices gets n - 2 faces, and pieces of fewer than three get none.
      if (v + 2 < sizes[k]) {
        const int32_t i = static_cast<int32_t>(v);
        piece.faces.push_back(SurfaceFace{{i, i + 2, i + 1}});
      }
    }
    joined.firstVertex.push_back(before);
    joined.vertices.insert(joined.vertices.end(), piece.vertices.begin(), piece.vertices.end());
    for (SurfaceFace face : piece.faces) {
      // The piece's own faces count from 0. The first face of the 5000-vertex piece, {0, 2, 1},
      // becomes {3, 5, 4} after the three vertices before it.
      for (int32_t& v : face.v) v += before;
      joined.faces.push_back(face);
    }
    before += static_cast<int32_t>(sizes[k]);
    pieces.push_back(std::move(piece));
  }
  joined.firstVertex.push_back(before);  // a last node that gave nothing
  // The pieces keep local face indices, but the node starts are already in joined numbering.
  parts.firstVertex = joined.firstVertex;
  // Pointers are taken only once the vector is complete, since growing it could move its elements.
  for (const SurfaceGeometry& piece : pieces) {
    if (!piece.vertices.empty()) parts.pieces.push_back(&piece);
  }
  // pieces[1] has no vertices; it lands between the pieces of 5000 and 1 vertices.
  parts.pieces.insert(parts.pieces.begin() + 2, &pieces[1]);  // an empty piece among them
  const Surface surface{1, {2}, nullptr};
  const int nodes = static_cast<int>(joined.firstVertex.size());
  // Compared inside EXPECT_TRUE so that a failure does not print both long texts.
  EXPECT_TRUE(qlntest::WrittenBytes([&](ParameterBlock& out) {
                WriteSurfaceBlocks(out, 3, surface, parts, nodes);
              }) == qlntest::WrittenBytes([&](ParameterBlock& out) {
                WriteSurfaceBlocks(out, 3, surface, joined, nodes);
              }));
}

// The vertex block repeats the text of a colour that the line before had: generated vertices
// whose colours repeat, change in one component, or change only in the sign of a zero (equal as
// numbers, not as text) are written as their lines one by one.
TEST(SurfaceBlocks, VertexBlockIsTheLinesOfItsVerticesOneByOne) {
  // A fixed seed makes the same vertices in every run, and taking remainders avoids the
  // distributions, whose results differ between libraries.
  std::mt19937 random(9u);
  const Point3 colours[] = {{0.6f, 0.5f, 0.4f}, {0.6f, 0.5f, 0.41f}, {0, 1, 0},
                            {-0.0f, 1, 0},      {0, -0.0f, 0},       {1, 1, 1}};
  SurfaceGeometry geometry;
  std::string lines, line;
  for (int v = 0; v < 9000; ++v) {
    // Two draws in three keep entry 0 without choosing, and three in four keep entry 1 for the
    // material, so repeated colours are common and changes fall at irregular places.
    const Point3& colour = colours[random() % 3 == 0 ? random() % std::size(colours) : 0];
    const Point3& material = colours[random() % 4 == 0 ? random() % std::size(colours) : 1];
    const float x = static_cast<float>(v) * 0.25f;
    geometry.vertices.push_back(Vertex({x, 1, -x}, {0, 1, 0}, {0.5f, x, 0}, colour, material));
    FormatVertexLine(line, geometry.vertices.back());
    lines += line;
  }
  geometry.firstVertex = {0};
  const std::string bytes = qlntest::WrittenBytes([&](ParameterBlock& out) {
    WriteSurfaceBlocks(out, 0, Surface{0, {}, nullptr}, geometry, 1);
  });
  const std::string header = "[LOD 0 - Surface 0 - Vertices]\r\n";
  // Cuts out what lies between the vertex header and the face header, to compare it with the
  // collected lines in their on-disk form.
  const size_t from = bytes.find(header) + header.size();
  EXPECT_TRUE(bytes.substr(from, bytes.find("[LOD 0 - Surface 0 - Faces]") - from) ==
              qlntest::CrLf(lines));
}

}  // namespace
