// Load and QLN export of one generated mesh of 1,000,000 triangles written two ways: as binary
// glTF (read with the Open Asset Import Library, smoothing rebuilt from its normals) and as .3ds
// (read with lib3ds, smoothing groups as stored). A .3ds mesh holds at most 65,535 points, so
// the grid is cut into 16 meshes of 62,500 triangles, each a node, in both files alike; a third
// run takes the glTF with the whole grid as one mesh of one node.
//
//   build/orvelle_load_bench                 # files go to the system's temporary folder
//   ORVELLE_BENCH_DIR=/some/disk build/orvelle_load_bench
//
// Goal: the glTF within twice the time of the .3ds. Each figure is the best of three runs of
// load plus the export of every node.

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_output.h"
#include "cli/plugin_driver.h"
#include "loaders/scene_assimp.h"
#include "loaders/scene_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 250, kRowsPerPiece = 125, kPieces = 16;  // 2 x 250 x 125 x 16 = 1M

struct Piece {
  std::vector<float> positions, normals, uvs;  // 3, 3, 2 per vertex
  std::vector<uint32_t> indices;
};

// Rows first to first + rows of a bumpy grid, smooth all over: one normal per vertex.
Piece GridPiece(int first, int rows) {
  Piece p;
  for (int y = first; y <= first + rows; ++y) {
    for (int x = 0; x <= kColumns; ++x) {
      p.positions.insert(p.positions.end(),
                         {float(x), float(y), 0.05f * float((x * 7 + y * 3) % 11)});
      p.normals.insert(p.normals.end(), {0.0f, 0.0f, 1.0f});
      p.uvs.insert(p.uvs.end(), {float(x) / kColumns, float(y) / (kRowsPerPiece * kPieces)});
    }
  }
  const uint32_t stride = kColumns + 1;
  for (uint32_t y = 0; y < uint32_t(rows); ++y) {
    for (uint32_t x = 0; x < uint32_t(kColumns); ++x) {
      const uint32_t a = y * stride + x, b = a + 1, c = a + stride, d = c + 1;
      p.indices.insert(p.indices.end(), {a, b, d, a, d, c});
    }
  }
  return p;
}

void AppendBytes(std::string* bin, const void* data, size_t size) {
  bin->append(static_cast<const char*>(data), size);
  while (bin->size() % 4) bin->push_back('\0');
}

// A binary glTF of the pieces, each a mesh of its own node.
void WriteGlb(const std::vector<Piece>& pieces, const fs::path& path) {
  std::string bin;
  nlohmann::json doc = {{"asset", {{"version", "2.0"}}}, {"scene", 0}};
  nlohmann::json nodes = nlohmann::json::array(), meshes = nlohmann::json::array(),
                 views = nlohmann::json::array(), accessors = nlohmann::json::array(),
                 roots = nlohmann::json::array();
  auto add = [&](const void* data, size_t bytes, size_t count, int component, const char* type) {
    views.push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes}});
    AppendBytes(&bin, data, bytes);
    accessors.push_back({{"bufferView", views.size() - 1},
                         {"componentType", component},
                         {"count", count},
                         {"type", type}});
    return accessors.size() - 1;
  };
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    const size_t vertices = p.positions.size() / 3;
    const size_t position = add(p.positions.data(), p.positions.size() * 4, vertices, 5126, "VEC3");
    accessors[position]["min"] = {0, 0, 0};
    accessors[position]["max"] = {kColumns, kRowsPerPiece * kPieces, 1};
    const size_t normal = add(p.normals.data(), p.normals.size() * 4, vertices, 5126, "VEC3");
    const size_t uv = add(p.uvs.data(), p.uvs.size() * 4, vertices, 5126, "VEC2");
    const size_t index =
        add(p.indices.data(), p.indices.size() * 4, p.indices.size(), 5125, "SCALAR");
    meshes.push_back(
        {{"primitives",
          {{{"attributes", {{"POSITION", position}, {"NORMAL", normal}, {"TEXCOORD_0", uv}}},
            {"indices", index}}}}});
    nodes.push_back({{"name", "Grid" + std::to_string(i)}, {"mesh", i}});
    roots.push_back(i);
  }
  doc["nodes"] = nodes;
  doc["meshes"] = meshes;
  doc["scenes"] = {{{"nodes", roots}}};
  doc["bufferViews"] = views;
  doc["accessors"] = accessors;
  doc["buffers"] = {{{"byteLength", bin.size()}}};
  std::string json = doc.dump();
  while (json.size() % 4) json.push_back(' ');
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  auto word = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  word(0x46546C67);  // "glTF"
  word(2);
  word(uint32_t(12 + 8 + json.size() + 8 + bin.size()));
  word(uint32_t(json.size()));
  word(0x4E4F534A);  // "JSON"
  std::fwrite(json.data(), 1, json.size(), f);
  word(uint32_t(bin.size()));
  word(0x004E4942);  // "BIN"
  std::fwrite(bin.data(), 1, bin.size(), f);
  std::fclose(f);
}

// The same pieces as .3ds meshes, every face in smoothing group 1.
void Write3ds(const std::vector<Piece>& pieces, const fs::path& path) {
  Lib3dsFile* file = lib3ds_file_new();
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    Lib3dsMesh* mesh = lib3ds_mesh_new(("Grid" + std::to_string(i)).c_str());
    const auto vertices = Lib3dsDword(p.positions.size() / 3);
    lib3ds_mesh_new_point_list(mesh, vertices);
    lib3ds_mesh_new_texel_list(mesh, vertices);
    for (Lib3dsDword v = 0; v < vertices; ++v) {
      std::memcpy(mesh->pointL[v].pos, &p.positions[3 * v], 3 * sizeof(float));
      mesh->texelL[v][0] = p.uvs[2 * v];
      mesh->texelL[v][1] = p.uvs[2 * v + 1];
    }
    const auto faces = Lib3dsDword(p.indices.size() / 3);
    lib3ds_mesh_new_face_list(mesh, faces);
    for (Lib3dsDword f = 0; f < faces; ++f) {
      for (int k = 0; k < 3; ++k) mesh->faceL[f].points[k] = Lib3dsWord(p.indices[3 * f + k]);
      mesh->faceL[f].flags = 7;
      mesh->faceL[f].smoothing = 1;
    }
    lib3ds_file_insert_mesh(file, mesh);
  }
  lib3ds_file_save(file, path.string().c_str());
  lib3ds_file_free(file);
}

// Seconds for the best of three runs of: load the scene, export every Grid node to a QLN file.
double TimeLoadAndExport(const fs::path& scenePath, int nodes, const fs::path& out) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    sim::Scene scene;
    std::string error;
    if (!LoadSceneFile(scenePath.string(), &scene, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    ExportRequest request;
    request.modulePath = ModulePathNextToProgram();
    request.scene = &scene;
    request.sceneName = scenePath.string();
    request.outPath = out.string();
    for (int i = 0; i < nodes; ++i) {
      request.nodeNames = {"Grid" + std::to_string(i)};
      const Outcome outcome = RunQlnExport(request);
      if (outcome.status != 0) {
        std::fprintf(stderr, "%s\n", outcome.message.c_str());
        std::exit(1);
      }
    }
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Seconds for the best of three loads of the file alone: by the library in this process, or as
// the command reads it (through the sandboxed child, the scene handed back as bytes).
double TimeLoad(const fs::path& scenePath, bool inChild) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    sim::Scene scene;
    std::string error;
    const bool loaded =
        inChild ? LoadSceneFile(scenePath.string(), &scene, &error)
                : LoadAssimpScene(scenePath.string(), SceneLoadOptions{}, &scene, nullptr, &error);
    if (!loaded) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  const fs::path dir = BenchOutputDir();
  std::vector<Piece> pieces;
  for (int i = 0; i < kPieces; ++i) pieces.push_back(GridPiece(i * kRowsPerPiece, kRowsPerPiece));
  const fs::path glb = dir / "grid16.glb", studio = dir / "grid16.3ds", whole = dir / "grid1.glb";
  WriteGlb(pieces, glb);
  Write3ds(pieces, studio);
  WriteGlb({GridPiece(0, kRowsPerPiece * kPieces)}, whole);
  const double studioSeconds = TimeLoadAndExport(studio, kPieces, dir / "grid16_3ds.qln");
  const double glbSeconds = TimeLoadAndExport(glb, kPieces, dir / "grid16_glb.qln");
  const double wholeSeconds = TimeLoadAndExport(whole, 1, dir / "grid1_glb.qln");
  std::printf("1,000,000 triangles, load and QLN export, best of 3 (%u hardware threads)\n",
              std::thread::hardware_concurrency());
  std::printf("  .3ds, 16 meshes (lib3ds):             %8.3f s\n", studioSeconds);
  std::printf("  binary glTF, the same 16 meshes:       %8.3f s\n", glbSeconds);
  std::printf("  binary glTF, one mesh of one node:     %8.3f s\n", wholeSeconds);
  std::printf("  glTF over .3ds: %.2f (goal at most 2)\n", glbSeconds / studioSeconds);
  const double inProcess = TimeLoad(whole, false), inChild = TimeLoad(whole, true);
  std::printf("  binary glTF, one mesh, load only, the library in this process: %8.3f s\n",
              inProcess);
  std::printf(
      "  the same through the sandboxed child:                          %8.3f s (+%.0f%%)\n",
      inChild, 100 * (inChild / inProcess - 1));
  return 0;
}
