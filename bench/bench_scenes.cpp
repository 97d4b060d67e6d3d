/*
 * Writes synthetic scenes straight from loop counters, so the same arguments give the same
 * geometry. The two grid writers share the row count, the height ripple and the way a cell is
 * split into triangles, but differ in texture coordinates and in how they divide the grid into
 * meshes. The JSON writers stream text through an owned file handle, while the 3ds writer fills a
 * StudioFile in memory and hands it over at the end.
 */
#include "bench/bench_scenes.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/loaders/studio_fixtures.h"

namespace {

constexpr int kColumns = 100;
constexpr int kSeamEveryRows = 4;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// release() gives up ownership first, so that the deleter does not close the file a second time.
// fclose writes out what is still buffered, so its result tells whether that last write failed.
bool Close(File file) { return std::fclose(file.release()) == 0; }

// The remainder runs from 0 to 10, so heights lie between 0 and 0.5.
float Height(int x, int y) { return 0.05f * static_cast<float>((x * 7 + y * 3) % 11); }

// A row has 200 triangles: 1,000,000 give 5000 rows. A remainder is dropped, and a count below 200
// still gives one row.
int RowsFor(int64_t triangles) {
  return static_cast<int>(std::max<int64_t>(1, triangles / (2 * kColumns)));
}

}  // namespace

bool WriteGridJson(const std::string& path, int64_t triangles) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  std::FILE* f = file.get();
  const int rows = RowsFor(triangles);
  const int stride = kColumns + 1;
  std::fprintf(f,
               "{\n  \"materials\": [{ \"name\": \"Ground\", \"diffuse\": [0.6, 0.5, 0.4], "
               "\"maps\": { \"1\": \"ground.bmp\" } }],\n  \"nodes\": [{ \"name\": \"Grid\", "
               "\"material\": \"Ground\",\n    \"object\": { \"type\": \"mesh\",\n");
  std::fprintf(f, "      \"vertices\": [");
  for (int y = 0; y <= rows; ++y) {
    for (int x = 0; x <= kColumns; ++x) {
      // x | y is 0 only at the first vertex, so every other one is preceded by a comma, also
      // across row ends.
      std::fprintf(f, "%s[%d, %d, %g]", (x | y) ? ", " : "", x, y, Height(x, y));
    }
    std::fputc('\n', f);
  }
  std::fprintf(f, "],\n      \"tverts\": [");
  for (int y = 0; y <= rows; ++y) {
    for (int x = 0; x <= kColumns; ++x) {
      // The second coordinate runs 0, 0.25, 0.5, 0.75, 1 over rows 0 to 4 and starts again at 0 on
      // row 5.
      std::fprintf(f, "%s[%g, %g, 0]", (x | y) ? ", " : "", static_cast<double>(x) / kColumns,
                   static_cast<double>(y % (kSeamEveryRows + 1)) / kSeamEveryRows);
    }
    std::fputc('\n', f);
  }
  // There is one texture vertex per vertex, in the same order, so both lists hold the same
  // indices. Each pass first closes the list before it.
  for (const char* key : {"faces", "tvFaces"}) {
    std::fprintf(f, "],\n      \"%s\": [", key);
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < kColumns; ++x) {
        // The first cell gives (0, 1, 101) and (1, 102, 101): both wind the same way and share the
        // diagonal from 1 to 101.
        const int v = y * stride + x;
        std::fprintf(f, "%s[%d, %d, %d], [%d, %d, %d]", (x | y) ? ", " : "", v, v + 1, v + stride,
                     v + 1, v + stride + 1, v + stride);
      }
      std::fputc('\n', f);
    }
  }
  std::fprintf(f, "],\n      \"smoothing\": [");
  // One entry per triangle, with a line break after each 200, a grid row's worth.
  for (int64_t i = 0; i < static_cast<int64_t>(rows) * kColumns * 2; ++i) {
    std::fputs(i == 0 ? "1" : (i % 200 == 0 ? ",\n1" : ", 1"), f);
  }
  std::fprintf(f, "] } }]\n}\n");
  return Close(std::move(file));
}

bool WriteGrid3ds(const std::string& path, int64_t triangles) {
  StudioFile studio;
  StudioMaterial ground("Ground");
  ground.diffuse = {0.6f, 0.5f, 0.4f};
  ground.texture = "ground.bmp";
  studio.materials.push_back(ground);
  constexpr int kRowsPerMesh = 300;  // 60,000 faces and 30,401 points: within 16 bits
  int rows = RowsFor(triangles);
  // 5000 rows make 17 meshes, the last of 200 rows. Neighbouring meshes both hold the row of
  // points where they meet (row 300 for the first two), and heights use the row in the whole grid,
  // so the surface has no gap.
  for (int first = 0; first < rows; first += kRowsPerMesh) {
    const int count = std::min(kRowsPerMesh, rows - first);
    StudioMesh mesh;
    mesh.name = first == 0 ? "Grid" : "G" + std::to_string(first / kRowsPerMesh);
    const int stride = kColumns + 1;
    for (int y = 0; y <= count; ++y) {
      for (int x = 0; x <= kColumns; ++x) {
        mesh.points.push_back(
            {static_cast<float>(x), static_cast<float>(first + y), Height(x, first + y)});
        // Divided by the rows of the whole grid, so the texture spans all meshes once instead of
        // repeating as in the JSON grid.
        mesh.texels.push_back({static_cast<float>(x) / kColumns,
                               static_cast<float>(first + y) / static_cast<float>(rows)});
      }
    }
    for (int y = 0; y < count; ++y) {
      for (int x = 0; x < kColumns; ++x) {
        const int v = y * stride + x;
        mesh.faces.push_back({v, v + 1, v + stride});
        mesh.faces.push_back({v + 1, v + stride + 1, v + stride});
      }
    }
    mesh.smoothing.assign(mesh.faces.size(), 1);
    mesh.faceMaterials.assign(mesh.faces.size(), "Ground");
    StudioNode node;
    node.name = mesh.name;
    // The first mesh's node has no parent; the later ones name index 0, the node pushed first.
    node.parent = first == 0 ? -1 : 0;
    studio.nodes.push_back(node);
    studio.meshes.push_back(std::move(mesh));
  }
  return WriteStudioFile(studio, path);
}

bool WriteMultiMaterialJson(const std::string& path, int slots) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  std::FILE* f = file.get();
  std::fprintf(f, "{\n  \"materials\": [\n");
  for (int i = 0; i < slots; ++i) {
    // The colour holds the slot number in base 100, which keeps the colours distinct: slot 12345
    // gives 0.45, 0.23, 0.01. The comma can always follow, because the multi-material comes after
    // the last slot.
    std::fprintf(f, "    { \"name\": \"M%d\", \"diffuse\": [%g, %g, %g] },\n", i,
                 static_cast<double>(i % 100) / 100, static_cast<double>(i / 100 % 100) / 100,
                 static_cast<double>(i / 10000) / 100);
  }
  std::fprintf(f, "    { \"name\": \"Multi\", \"subMaterials\": [");
  for (int i = 0; i < slots; ++i) std::fprintf(f, "%s\"M%d\"", i ? ", " : "", i);
  std::fprintf(f, "] }\n  ],\n  \"nodes\": [{ \"name\": \"Multi\", \"material\": \"Multi\",\n");
  std::fprintf(f, "    \"object\": { \"type\": \"mesh\",\n      \"vertices\": [");
  for (int i = 0; i < slots; ++i) {
    // Each slot has four vertices of its own in the plane x = i, so slot i starts at vertex 4 * i:
    // slot 3 has the faces (12, 13, 14) and (13, 15, 14).
    std::fprintf(f, "%s[%d, 0, 0], [%d, 1, 0], [%d, 0, 1], [%d, 1, 1]", i ? ",\n" : "", i, i, i, i);
  }
  std::fprintf(f, "],\n      \"faces\": [");
  for (int i = 0; i < slots; ++i) {
    const int v = 4 * i;
    std::fprintf(f, "%s[%d, %d, %d], [%d, %d, %d]", i ? ",\n" : "", v, v + 1, v + 2, v + 1, v + 3,
                 v + 2);
  }
  std::fprintf(f, "],\n      \"materialIds\": [");
  // The id is written twice because each slot has two faces, in the order of the face list.
  for (int i = 0; i < slots; ++i) std::fprintf(f, "%s%d, %d", i ? ", " : "", i, i);
  std::fprintf(f, "] } }]\n}\n");
  return Close(std::move(file));
}
