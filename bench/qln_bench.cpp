// QLN export speed on generated scenes of 10,000, 100,000 and 1,000,000 triangles: one node
// (one smoothing group, a texture seam every few rows), and the same spread over 100 nodes.
// Each export is set against an fwrite of a buffer of the file's size to the same folder.
//
//   build/orvelle_bench                      # files go to the system's temporary folder
//   ORVELLE_BENCH_DIR=/some/disk build/orvelle_bench
//
// Goals, measured in one run: time per triangle at 1,000,000 within 1.5 times that at 10,000;
// the 1,000,000-triangle export within 10 times its fwrite. The closing lines print both.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/sim/debug_output.h"
#include "host/sim/dialogs.h"
#include "host/sim/host_app.h"
#include "host/sim/scene.h"
#include "qln/export_qln.h"

namespace {

constexpr int kSeamEveryRows = 4;

std::filesystem::path OutputDir() {
  const char* dir = std::getenv("ORVELLE_BENCH_DIR");
  std::filesystem::path path = dir != nullptr && *dir != '\0'
                                   ? std::filesystem::path(dir)
                                   : std::filesystem::temp_directory_path() / "orvelle_bench";
  std::filesystem::create_directories(path);
  return path;
}

// A grid of columns x rows quads (two triangles each) in one smoothing group. Texture
// coordinates run over the grid; every kSeamEveryRows rows the band changes, and the vertices
// on a band edge carry one texture vertex per band: a seam.
void Grid(sim::SceneObject& object, int columns, int rows, float yOffset) {
  Mesh& mesh = object.GetMesh();
  const int stride = columns + 1;
  for (int y = 0; y <= rows; ++y) {
    for (int x = 0; x <= columns; ++x) {
      float fx = static_cast<float>(x), fy = static_cast<float>(y) + yOffset;
      mesh.verts.push_back(Point3(fx, fy, 0.05f * static_cast<float>((x * 7 + y * 3) % 11)));
    }
  }
  const int bands = (rows + kSeamEveryRows - 1) / kSeamEveryRows;
  // Texture vertices per band: the band's rows of vertices, edges included.
  std::vector<int> bandStart;
  for (int b = 0; b < bands; ++b) {
    bandStart.push_back(static_cast<int>(mesh.tVerts.size()));
    int first = b * kSeamEveryRows;
    int last = std::min(rows, first + kSeamEveryRows);
    for (int y = first; y <= last; ++y) {
      for (int x = 0; x <= columns; ++x) {
        mesh.tVerts.push_back(UVVert(static_cast<float>(x) / columns,
                                     static_cast<float>(y - first) / kSeamEveryRows,
                                     static_cast<float>(b)));
      }
    }
  }
  for (int y = 0; y < rows; ++y) {
    int band = y / kSeamEveryRows;
    int local = y - band * kSeamEveryRows;
    for (int x = 0; x < columns; ++x) {
      uint32_t v = static_cast<uint32_t>(y * stride + x);
      uint32_t t = static_cast<uint32_t>(bandStart[band] + local * stride + x);
      uint32_t s = static_cast<uint32_t>(stride);
      Face a, b;
      a.v[0] = v, a.v[1] = v + 1, a.v[2] = v + s;
      b.v[0] = v + 1, b.v[1] = v + s + 1, b.v[2] = v + s;
      a.smGroup = b.smGroup = 1;
      mesh.faces.push_back(a);
      mesh.faces.push_back(b);
      TVFace ta, tb;
      ta.t[0] = t, ta.t[1] = t + 1, ta.t[2] = t + s;
      tb.t[0] = t + 1, tb.t[1] = t + s + 1, tb.t[2] = t + s;
      mesh.tvFace.push_back(ta);
      mesh.tvFace.push_back(tb);
    }
  }
}

struct BenchScene {
  sim::Scene scene;
  sim::Node* root = nullptr;
  int64_t triangles = 0;
};

// triangles spread over nodeCount nodes (1: the root holds the mesh; else a group of nodes).
std::unique_ptr<BenchScene> MakeScene(int64_t triangles, int nodeCount) {
  auto s = std::make_unique<BenchScene>();
  sim::Material& material =
      s->scene.AddMaterial("Ground").Diffuse(0.6f, 0.5f, 0.4f).Map(ID_DI, "C:\\maps\\ground.bmp");
  const int columns = nodeCount == 1 ? 100 : 50;
  const int rows = static_cast<int>(triangles / nodeCount / (2 * columns));
  if (nodeCount == 1) {
    s->root = &s->scene.AddNode("Terrain");
    Grid(s->root->MeshObject(), columns, rows, 0);
    s->root->Material(&material);
  } else {
    s->root = &s->scene.AddNode("Tiles");
    s->root->Helper();
    for (int n = 0; n < nodeCount; ++n) {
      char name[32];
      std::snprintf(name, sizeof(name), "Tile%03d", n);
      sim::Node& node = s->scene.AddNode(name, s->root);
      Grid(node.MeshObject(), columns, rows, static_cast<float>(n * rows));
      node.Material(&material);
    }
  }
  s->triangles = static_cast<int64_t>(nodeCount) * rows * columns * 2;
  return s;
}

// Mean seconds per iteration and file size, by benchmark key ("1 node/1000000").
struct Figures {
  double seconds = 0;
  double triangles = 0;
  uintmax_t bytes = 0;
};
std::map<std::string, Figures> gExports;
std::map<std::string, double> gWrites;

std::string Key(int nodeCount, int64_t triangles) {
  return std::to_string(nodeCount) + (nodeCount == 1 ? " node/" : " nodes/") +
         std::to_string(triangles);
}

void BM_ExportQln(benchmark::State& state) {
  const int64_t triangles = state.range(0);
  const int nodeCount = static_cast<int>(state.range(1));
  std::unique_ptr<BenchScene> s = MakeScene(triangles, nodeCount);
  std::string path = (OutputDir() / "bench.qln").string();
  sim::HostApp host(&s->scene);
  double total = 0;
  uintmax_t bytes = 0;
  for (auto _ : state) {
    sim::ResetDialogs();
    sim::ClearDebugMessages();
    sim::QueueSaveDialogAnswer(path);
    auto start = std::chrono::steady_clock::now();
    ExportQln(&host, s->root);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    bytes = std::filesystem::file_size(path);
  }
  if (!sim::MessageBoxes().empty()) state.SkipWithError(sim::MessageBoxes()[0].text.c_str());
  double perIteration = total / static_cast<double>(state.iterations());
  state.counters["ns/triangle"] = perIteration * 1e9 / static_cast<double>(s->triangles);
  state.counters["MB/s"] = static_cast<double>(bytes) / 1e6 / perIteration;
  state.counters["file MB"] = static_cast<double>(bytes) / 1e6;
  gExports[Key(nodeCount, triangles)] =
      Figures{perIteration, static_cast<double>(s->triangles), bytes};
  std::filesystem::remove(path);
}

// An fwrite of a buffer the size of the matching export's file, to the same folder.
void BM_Fwrite(benchmark::State& state) {
  const std::string key = Key(static_cast<int>(state.range(1)), state.range(0));
  auto found = gExports.find(key);
  if (found == gExports.end()) {
    state.SkipWithError("run together with its export benchmark");
    for (auto _ : state) {
    }
    return;
  }
  std::vector<char> buffer(found->second.bytes, 'x');
  for (size_t i = 0; i < buffer.size(); i += 128) buffer[i] = '\n';
  std::string path = (OutputDir() / "bench.bin").string();
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      state.SkipWithError("cannot create the file");
      break;
    }
    std::fwrite(buffer.data(), 1, buffer.size(), file);
    std::fclose(file);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  double perIteration = total / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["MB/s"] = static_cast<double>(buffer.size()) / 1e6 / perIteration;
  gWrites[key] = perIteration;
  std::filesystem::remove(path);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int nodes : {1, 100}) {
    for (int64_t triangles : {10000, 100000, 1000000}) b->Args({triangles, nodes});
  }
}

BENCHMARK(BM_ExportQln)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Fwrite)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void PrintGoals() {
  std::printf("\nGoals (this run):\n");
  for (int nodes : {1, 100}) {
    auto small = gExports.find(Key(nodes, 10000));
    auto large = gExports.find(Key(nodes, 1000000));
    if (small == gExports.end() || large == gExports.end()) continue;
    double perSmall = small->second.seconds / small->second.triangles;
    double perLarge = large->second.seconds / large->second.triangles;
    std::printf("  %-9s time per triangle at 1,000,000 / at 10,000: %.2f (goal <= 1.5)\n",
                nodes == 1 ? "1 node" : "100 nodes", perLarge / perSmall);
    auto write = gWrites.find(Key(nodes, 1000000));
    if (write != gWrites.end()) {
      std::printf("  %-9s 1,000,000-triangle export / fwrite of %.1f MB: %.2f (goal <= 10)\n",
                  nodes == 1 ? "1 node" : "100 nodes",
                  static_cast<double>(large->second.bytes) / 1e6,
                  large->second.seconds / write->second);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintGoals();
  return 0;
}
