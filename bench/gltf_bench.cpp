// glTF conversion speed against the QLN export that made the file: generated scenes of
// 1,000,000 triangles (one node, and 100 nodes), each exported once to QLN (timed), then read
// back and written as .glb, timed as `orvelle gltf` runs it (check, read, convert, write).
//
//   build/orvelle_gltf_bench                      # files go to the system's temporary folder
//   ORVELLE_BENCH_DIR=/some/disk build/orvelle_gltf_bench
//
// Goal: the conversion takes no longer than the export (the closing lines print the ratio).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench_output.h"
#include "bench/grid_quad.h"
#include "gltf/gltf_export.h"
#include "host/sim/debug_output.h"
#include "host/sim/dialogs.h"
#include "host/sim/host_app.h"
#include "host/sim/scene.h"
#include "qln/export_qln.h"
#include "qlnfile/qln_file.h"

namespace {

// A grid of columns x rows quads in one smoothing group with texture coordinates, on node.
void Grid(sim::Node& node, int columns, int rows, float yOffset) {
  Mesh& mesh = node.MeshObject().GetMesh();
  const int stride = columns + 1;
  for (int y = 0; y <= rows; ++y) {
    for (int x = 0; x <= columns; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y) + yOffset;
      mesh.verts.push_back(Point3(fx, fy, 0.05f * static_cast<float>((x * 7 + y * 3) % 11)));
      // One texture vertex goes in beside each vertex, so v below serves for both lists. The
      // second coordinate grows by 1 every four rows and, through yOffset, runs on across tiles.
      mesh.tVerts.push_back(UVVert(fx / static_cast<float>(columns), fy / 4.0f, 0));
    }
  }
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const uint32_t v = static_cast<uint32_t>(y * stride + x);
      AddGridQuad(mesh, v, v, static_cast<uint32_t>(stride), 1);
    }
  }
}

struct Figures {
  double exportSeconds = 0;
  double convertSeconds = 0;
  uintmax_t qlnBytes = 0;
  uintmax_t glbBytes = 0;
};
std::map<int, Figures> gFigures;  // by node count

// Builds the scene and exports it once before the loop, so convertSeconds is a mean over
// iterations while exportSeconds is a single measurement. main reads the results from gFigures
// after the runs.
void BM_ConvertGltf(benchmark::State& state) {
  const int64_t triangles = state.range(0);
  const int nodeCount = static_cast<int>(state.range(1));
  sim::Scene scene;
  sim::Material& material =
      scene.AddMaterial("Ground").Diffuse(0.6f, 0.5f, 0.4f).Map(ID_DI, "C:\\maps\\ground.bmp");
  const int columns = nodeCount == 1 ? 100 : 50;
  // One node gets 5,000 rows of 100 columns; each of 100 nodes gets 100 rows of 50. Both make
  // exactly 1,000,000 triangles, while other counts can lose a remainder to the division.
  const int rows = static_cast<int>(triangles / nodeCount / (2 * columns));
  sim::Node& root = scene.AddNode(nodeCount == 1 ? "Terrain" : "Tiles");
  if (nodeCount == 1) {
    Grid(root, columns, rows, 0);
    root.Material(&material);
  } else {
    root.Helper();
    for (int n = 0; n < nodeCount; ++n) {
      sim::Node& tile = scene.AddNode("Tile" + std::to_string(n), &root);
      // Tile n starts at y = n * rows, so tile 1 begins at 100, where tile 0 ends.
      Grid(tile, columns, rows, static_cast<float>(n * rows));
      tile.Material(&material);
    }
  }
  const std::string qlnPath = (BenchOutputDir() / "bench_gltf.qln").string();
  const std::string glbPath = (BenchOutputDir() / "bench_gltf.glb").string();
  sim::HostApp host(&scene);
  sim::ResetDialogs();
  sim::ClearDebugMessages();
  // ExportQln takes no path, so the file name has to wait as the save dialog's answer before the
  // call.
  sim::QueueSaveDialogAnswer(qlnPath);
  auto start = std::chrono::steady_clock::now();
  ExportQln(&host, &root);
  Figures figures;
  figures.exportSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // This file_size overload throws when the file is missing, so an export that left no file ends
  // the run here.
  figures.qlnBytes = std::filesystem::file_size(qlnPath);

  double total = 0;
  for (auto _ : state) {
    start = std::chrono::steady_clock::now();
    // Fresh objects each time keep the results of one pass out of the next; their destruction
    // falls after the clock is read.
    QlnFile qln;
    std::vector<ReadError> errors;
    std::vector<std::string> warnings;
    std::string error;
    GltfOptions options;
    options.qlnPath = qlnPath;
    if (!ReadQlnFile(qlnPath, qln, errors) ||
        !WriteGltfFile(qln, nullptr, options, glbPath, warnings, error)) {
      // Read errors come first; with none listed, the message is the writer's.
      state.SkipWithError(errors.empty() ? error.c_str() : errors[0].reason.c_str());
      break;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // UseManualTime makes this value the reported time.
    state.SetIterationTime(seconds);
    total += seconds;
  }
  // The floor of 1 keeps the division defined when no iteration was counted.
  figures.convertSeconds = total / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  figures.glbBytes = std::filesystem::file_size(glbPath);
  state.counters["export s"] = figures.exportSeconds;
  state.counters["QLN MB"] = static_cast<double>(figures.qlnBytes) / 1e6;
  state.counters["glb MB"] = static_cast<double>(figures.glbBytes) / 1e6;
  gFigures[nodeCount] = figures;
  // Both runs use the same two names, so the files go once their sizes are known.
  std::filesystem::remove(qlnPath);
  std::filesystem::remove(glbPath);
}

BENCHMARK(BM_ConvertGltf)
    ->Args({1000000, 1})
    ->Args({1000000, 100})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nGoal (this run): 1,000,000-triangle conversion / its QLN export (goal <= 1)\n");
  for (const auto& [nodes, f] : gFigures) {
    // The label knows two node counts, so another Args line needs its own here. 0.5 s over 2 s
    // prints 0.25, within the goal; a filtered-out run has no entry and prints nothing.
    std::printf("  %-9s %.3f s / %.3f s = %.2f\n", nodes == 1 ? "1 node" : "100 nodes",
                f.convertSeconds, f.exportSeconds, f.convertSeconds / f.exportSeconds);
  }
  return 0;
}
