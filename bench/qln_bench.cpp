// QLN export speed on generated scenes of 10,000, 100,000 and 1,000,000 triangles: one node
// (one smoothing group, a texture seam every few rows), and the same spread over 100 nodes.
// Each export is set against an fwrite of a buffer of the file's size to the same folder.
// Beside it: the readers (dump and check of QLN files of 4,000 to 40,000 blocks), the JSON and
// .3ds loaders, and the whole `orvelle qln` command, at 10,000 to 1,000,000 triangles. The JSON
// load also gives its peak memory, in a process started for it and for `orvelle info`.
//
//   build/orvelle_bench                      # files go to the system's temporary folder
//   ORVELLE_BENCH_DIR=/some/disk build/orvelle_bench
//   build/orvelle_bench --benchmark_filter='Dump|Check'   # only the readers
//
// Goals, measured in one run: time per triangle at 1,000,000 within 1.5 times that at 10,000;
// the 1,000,000-triangle export within 10 times its fwrite; time per block at 40,000 blocks
// within 1.5 times that at 4,000. The closing lines print them. bench/export_vs_tools.sh sets
// the whole command against cat and another converter, with peak memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file_bytes.h"
#include "base/text_parts.h"
#include "bench/bench_output.h"
#include "bench/bench_scenes.h"
#include "bench/grid_quad.h"
#include "check/qln_checker.h"
#include "cli/dump.h"
#include "host/sim/debug_output.h"
#include "host/sim/dialogs.h"
#include "host/sim/host_app.h"
#include "host/sim/scene.h"
#include "loaders/json_scene.h"
#include "loaders/scene_3ds.h"
#include "paramfile/parameter_block.h"
#include "qln/export_qln.h"

namespace {

constexpr int kSeamEveryRows = 4;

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
      AddGridQuad(mesh, v, t, static_cast<uint32_t>(stride), 1);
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
  std::string path = (BenchOutputDir() / "bench.qln").string();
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
  std::string path = (BenchOutputDir() / "bench.bin").string();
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

// ---- Readers, loaders and the whole command ----

// A generated scene file, written once per run and kind.
std::string SceneFile(const std::string& kind, int64_t count) {
  static std::map<std::string, std::string> made;
  const std::string key = kind + "/" + std::to_string(count);
  auto found = made.find(key);
  if (found != made.end()) return found->second;
  const std::string ext = kind == "grid-3ds" ? ".3ds" : ".json";
  const std::string path =
      (BenchOutputDir() / ("scene-" + kind + "-" + std::to_string(count) + ext)).string();
  bool written = kind == "grid-json"  ? WriteGridJson(path, count)
                 : kind == "grid-3ds" ? WriteGrid3ds(path, count)
                                      : WriteMultiMaterialJson(path, static_cast<int>(count));
  if (!written) return {};
  made[key] = path;
  return path;
}

// The QLN file of the multi-material scene with about blocks blocks (four per slot).
std::string BlockFile(int64_t blocks) {
  static std::map<int64_t, std::string> made;
  auto found = made.find(blocks);
  if (found != made.end()) return found->second;
  const std::string scenePath = SceneFile("multi", blocks / 4);
  sim::Scene scene;
  std::string error;
  if (scenePath.empty() || !LoadJsonScene(scenePath, &scene, &error)) return {};
  const std::string path =
      (BenchOutputDir() / ("blocks-" + std::to_string(blocks) + ".qln")).string();
  sim::HostApp host(&scene);
  sim::ResetDialogs();
  sim::QueueSaveDialogAnswer(path);
  ExportQln(&host, scene.FindNode("Multi"));
  made[blocks] = path;
  return path;
}

std::map<std::string, double> gPerItem;  // seconds per block or triangle, by benchmark key

void Report(benchmark::State& state, const std::string& key, double seconds, double items,
            const char* unit, uintmax_t bytes) {
  const double perIteration =
      seconds / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters[std::string("ns/") + unit] = perIteration * 1e9 / items;
  if (bytes > 0) state.counters["MB/s"] = static_cast<double>(bytes) / 1e6 / perIteration;
  gPerItem[key] = perIteration / items;
}

template <class Run>
double TimeIterations(benchmark::State& state, Run run) {
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!run()) {
      state.SkipWithError("failed");
      break;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  return total;
}

void BM_DumpQln(benchmark::State& state) {
  const std::string path = BlockFile(state.range(0));
  std::FILE* sink = std::fopen("/dev/null", "w");
  const double total = TimeIterations(
      state, [&] { return !path.empty() && DumpSectionedFile(path, sink).message.empty(); });
  std::fclose(sink);
  Report(state, "dump/" + std::to_string(state.range(0)), total,
         static_cast<double>(state.range(0)), "block", std::filesystem::file_size(path));
}

void BM_CheckQln(benchmark::State& state) {
  const std::string path = BlockFile(state.range(0));
  const double total =
      TimeIterations(state, [&] { return !path.empty() && CheckQlnFile(path).empty(); });
  Report(state, "check/" + std::to_string(state.range(0)), total,
         static_cast<double>(state.range(0)), "block", std::filesystem::file_size(path));
}

// The block index of a QLN file's text in memory (ParameterBlock's header scan), as the QLN model
// makes it: the file of the blocks and the 1M-triangle grid's export.
void BM_IndexQln(benchmark::State& state) {
  std::string path;
  if (state.range(0) > 0) {
    path = BlockFile(state.range(0));
  } else {
    path = (BenchOutputDir() / "grid-1000000.qln").string();
    const std::string scene = SceneFile("grid-3ds", 1000000);
    const std::string command =
        std::string(ORVELLE_COMMAND_PATH) + " qln '" + scene + "' Grid -o '" + path + "'";
    if (!std::filesystem::exists(path) && std::system(command.c_str()) != 0) path.clear();
  }
  FileBytes bytes;
  std::string error;
  if (path.empty() || !bytes.Read(path, error)) {
    state.SkipWithError("no file");
    return;
  }
  const std::string_view text = TextOfBytes(bytes.View());
  const double total = TimeIterations(state, [&] {
    ParameterBlock index;
    index.OpenForInput(text, 0);
    return !index.blocks.empty();
  });
  Report(state, "index/" + std::to_string(state.range(0)), total,
         static_cast<double>(text.size()) / 1e6, "MB", text.size());
}

// Peak memory in MB of the program at path run with args in a process of its own, its output
// thrown away; 0 when it fails.
double ProcessPeakMegabytes(const char* path, std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>(path)};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(1);
    execv(path, argv.data());
    _exit(127);
  }
  if (child < 0) return 0;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return 0;
  }
  return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
}

// `orvelle_bench --load-json FILE`: loads the scene and exits, for the peak memory of the load
// alone in a process of its own.
constexpr const char* kLoadJsonOption = "--load-json";

struct JsonPeak {
  double fileMegabytes, loadPeak, infoPeak;
};
std::map<int64_t, JsonPeak> gJsonPeaks;  // by triangles

void BM_LoadJson(benchmark::State& state) {
  const std::string path = SceneFile("grid-json", state.range(0));
  const double total = TimeIterations(state, [&] {
    sim::Scene scene;
    std::string error;
    return LoadJsonScene(path, &scene, &error);
  });
  Report(state, "json/" + std::to_string(state.range(0)), total,
         static_cast<double>(state.range(0)), "triangle", std::filesystem::file_size(path));
  // Peak memory, against the file's size, of the load alone and of `orvelle info`.
  JsonPeak peak{static_cast<double>(std::filesystem::file_size(path)) / 1e6, 0, 0};
  peak.loadPeak = ProcessPeakMegabytes("/proc/self/exe", {kLoadJsonOption, path});
  peak.infoPeak = ProcessPeakMegabytes(ORVELLE_COMMAND_PATH, {"info", path});
  state.counters["peak MB"] = peak.loadPeak;
  state.counters["peak/file"] = peak.loadPeak / peak.fileMegabytes;
  state.counters["info peak/file"] = peak.infoPeak / peak.fileMegabytes;
  gJsonPeaks[state.range(0)] = peak;
}

void BM_Load3ds(benchmark::State& state) {
  const std::string path = SceneFile("grid-3ds", state.range(0));
  const double total = TimeIterations(state, [&] {
    sim::Scene scene;
    std::string error;
    return Load3dsScene(path, &scene, &error);
  });
  Report(state, "3ds/" + std::to_string(state.range(0)), total, static_cast<double>(state.range(0)),
         "triangle", std::filesystem::file_size(path));
}

// The whole `orvelle qln` of the .3ds grid, as a user runs it.
void BM_CommandQln(benchmark::State& state) {
  const std::string scene = SceneFile("grid-3ds", state.range(0));
  const std::string out = (BenchOutputDir() / "command.qln").string();
  const std::string command =
      std::string(ORVELLE_COMMAND_PATH) + " qln '" + scene + "' Grid -o '" + out + "'";
  const double total = TimeIterations(state, [&] { return std::system(command.c_str()) == 0; });
  Report(state, "command/" + std::to_string(state.range(0)), total,
         static_cast<double>(state.range(0)), "triangle", std::filesystem::file_size(out));
  std::filesystem::remove(out);
}

void Blocks(benchmark::internal::Benchmark* b) {
  for (int64_t blocks : {4000, 10000, 20000, 40000}) b->Arg(blocks);
}
void Triangles(benchmark::internal::Benchmark* b) {
  for (int64_t triangles : {10000, 100000, 1000000}) b->Arg(triangles);
}

BENCHMARK(BM_DumpQln)->Apply(Blocks)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckQln)->Apply(Blocks)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexQln)->Arg(40000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJson)->Apply(Triangles)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load3ds)->Apply(Triangles)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandQln)->Apply(Triangles)->UseManualTime()->Unit(benchmark::kMillisecond);

void PrintRatio(const char* what, const std::string& large, const std::string& small,
                const char* goal) {
  auto a = gPerItem.find(large), b = gPerItem.find(small);
  if (a == gPerItem.end() || b == gPerItem.end()) return;
  std::printf("  %-44s %.2f (%s)\n", what, a->second / b->second, goal);
}

void PrintGoals() {
  std::printf("\nReaders and loaders (this run):\n");
  PrintRatio("dump: time per block at 40,000 / at 4,000:", "dump/40000", "dump/4000",
             "goal <= 1.5");
  PrintRatio("check: time per block at 40,000 / at 4,000:", "check/40000", "check/4000",
             "goal <= 1.5");
  for (const char* kind : {"dump", "check"}) {
    auto found = gPerItem.find(std::string(kind) + "/40000");
    if (found != gPerItem.end()) {
      std::printf("  %-44s %.3f s (goal < 0.5)\n",
                  (std::string(kind) + " of 40,000 blocks:").c_str(), found->second * 40000);
    }
  }
  PrintRatio("JSON load: time per triangle at 1M / at 10k:", "json/1000000", "json/10000",
             "linear");
  if (auto load = gPerItem.find("json/1000000"); load != gPerItem.end()) {
    std::printf("  %-44s %.3f s (goal <= 0.33)\n",
                "JSON load of 1,000,000 triangles:", load->second * 1e6);
  }
  if (auto peak = gJsonPeaks.find(1000000); peak != gJsonPeaks.end()) {
    const JsonPeak& p = peak->second;
    std::printf("  %-44s %.0f MB, %.2f x the %.1f MB file (goal < 2.5)\n",
                "JSON load of 1M: peak of a process loading:", p.loadPeak,
                p.loadPeak / p.fileMegabytes, p.fileMegabytes);
    std::printf("  %-44s %.0f MB, %.2f x the file\n",
                "JSON load of 1M: peak of `orvelle info`:", p.infoPeak,
                p.infoPeak / p.fileMegabytes);
  }
  PrintRatio(".3ds load: time per triangle at 1M / at 10k:", "3ds/1000000", "3ds/10000", "linear");
  PrintRatio("orvelle qln: per triangle at 1M / at 10k:", "command/1000000", "command/10000",
             "linear");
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
  if (argc == 3 && std::string(argv[1]) == kLoadJsonOption) {
    sim::Scene scene;
    std::string error;
    return LoadJsonScene(argv[2], &scene, &error) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintGoals();
  return 0;
}
