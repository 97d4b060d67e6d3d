// Preview speed on a QLN file of 1,000,000 triangles (a rippled grid in bands of rows that
// alternate between two smoothing groups), drawn at 1024x768: the whole road of `orvelle preview`
// but the process start (read and check the file, build the draw records, render, encode the PNG),
// and the renderer alone in each mode.
//
//   build/orvelle_preview_bench                      # the QLN file goes to the system temp folder
//   ORVELLE_BENCH_DIR=/some/disk build/orvelle_preview_bench
//
// Goal: the 1,000,000-triangle picture in at most a few seconds. The closing lines print it.

#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_output.h"
#include "bench/grid_quad.h"
#include "check/qln_checker.h"
#include "host/sim/debug_output.h"
#include "host/sim/dialogs.h"
#include "host/sim/host_app.h"
#include "host/sim/scene.h"
#include "preview/draw_scene.h"
#include "preview/preview.h"
#include "qln/export_qln.h"
#include "qlnfile/qln_file.h"

namespace {

constexpr int kColumns = 1000;
constexpr int kRows = 500;  // 2 x 1000 x 500 = 1,000,000 triangles
constexpr int kSeamEveryRows = 8;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The QLN file, exported once through the plug-in's own export.
const std::string& QlnPath() {
  static const std::string path = [] {
    const std::string out = (BenchOutputDir() / "preview_bench.qln").string();
    sim::Scene scene;
    sim::Material& material = scene.AddMaterial("Ground").Diffuse(0.6f, 0.5f, 0.4f);
    sim::Node& node = scene.AddNode("Terrain").Material(&material);
    Mesh& mesh = node.MeshObject().GetMesh();
    const int stride = kColumns + 1;
    for (int y = 0; y <= kRows; ++y) {
      for (int x = 0; x <= kColumns; ++x) {
        const float h = 3.0f * static_cast<float>((x * 7 + y * 3) % 11) / 11.0f;
        mesh.verts.push_back(Point3(static_cast<float>(x), static_cast<float>(y), h));
      }
    }
    for (int y = 0; y <= kRows; ++y) {
      for (int x = 0; x <= kColumns; ++x) {
        mesh.tVerts.push_back(UVVert(static_cast<float>(x) / kColumns,
                                     static_cast<float>(y % kSeamEveryRows) / kSeamEveryRows, 0));
      }
    }
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kColumns; ++x) {
        const uint32_t v = static_cast<uint32_t>(y * stride + x);
        // Bands of rows in two smoothing groups: a smoothing seam on every band edge.
        AddGridQuad(mesh, v, v, stride, (y / kSeamEveryRows) % 2 == 0 ? 1u : 2u);
      }
    }
    sim::HostApp host(&scene);
    sim::ResetDialogs();
    sim::ClearDebugMessages();
    sim::QueueSaveDialogAnswer(out);
    ExportQln(&host, &node);
    return out;
  }();
  return path;
}

struct Loaded {
  QlnFile file;
  DrawScene scene;
  DrawFrame frame;
  size_t triangles = 0;
};

const Loaded& LoadOnce() {
  static const Loaded loaded = [] {
    Loaded l;
    std::vector<ReadError> errors;
    if (!ReadQlnFile(QlnPath(), l.file, errors)) {
      std::fprintf(stderr, "cannot read %s\n", QlnPath().c_str());
      std::exit(1);
    }
    std::vector<std::string> warnings;
    l.scene = BuildDrawScene(l.file, QlnPath(), &warnings);
    l.frame = PlaceByHierarchy(l.file, l.scene);
    for (const DrawMesh& m : l.scene.meshes) l.triangles += m.triangles.size() / 3;
    return l;
  }();
  return loaded;
}

// Seconds of each step of the whole road, from its last run.
std::map<std::string, double> gRoad;
std::map<std::string, double> gRender;

void BM_PreviewRoad(benchmark::State& state) {
  const std::string path = QlnPath();
  const std::string png = (BenchOutputDir() / "preview_bench.png").string();
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Clock::time_point step = start;
    QlnFile file;
    std::vector<ReadError> errors;
    ReadQlnFile(path, file, errors);
    gRoad["read and check the QLN file"] = Since(step);
    step = Clock::now();
    std::vector<std::string> warnings;
    const DrawScene scene = BuildDrawScene(file, path, &warnings);
    const std::vector<DrawFrame> frames = {PlaceByHierarchy(file, scene)};
    gRoad["build the draw records"] = Since(step);
    step = Clock::now();
    Image image;
    std::string error;
    RenderOptions options;
    if (!RenderPreview(scene, {}, frames, options, &image, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    gRoad["render 1024x768"] = Since(step);
    step = Clock::now();
    std::vector<uint8_t> bytes;
    EncodeImage(image, ImageEncoding::kPng, &bytes, &error);
    std::FILE* out = std::fopen(png.c_str(), "wb");
    if (out) {
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    gRoad["encode and write the PNG"] = Since(step);
    const double seconds = Since(start);
    gRoad["total"] = seconds;
    state.SetIterationTime(seconds);
  }
  // Of the reading, the share of the checker that runs first.
  const Clock::time_point start = Clock::now();
  CheckQlnFile(path);
  gRoad["  of which the checker alone"] = Since(start);
  std::filesystem::remove(png);
}

// The renderer alone: 0 plain, 1 with edges and seams, 2 the four views.
void BM_Render(benchmark::State& state) {
  const Loaded& l = LoadOnce();
  RenderOptions options;
  const char* names[] = {"persp", "persp --edges --seams", "four --seams"};
  std::vector<SeamEdge> seams;
  if (state.range(0) >= 1) {
    const Clock::time_point start = Clock::now();
    seams = FindSeams(l.scene);
    gRender["find seams (" + std::to_string(seams.size()) + " edges)"] = Since(start);
  }
  options.edges = state.range(0) == 1;
  options.seams = state.range(0) >= 1;
  if (state.range(0) == 2) options.view = View::FOUR;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Image image;
    std::string error;
    if (!RenderPreview(l.scene, seams, {l.frame}, options, &image, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    const double seconds = Since(start);
    state.SetIterationTime(seconds);
    gRender[std::string("render ") + names[state.range(0)]] = seconds;
  }
  state.counters["triangles"] = static_cast<double>(l.triangles);
}

BENCHMARK(BM_PreviewRoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Render)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The cores this process may run on (taskset narrows them).
int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return static_cast<int>(std::thread::hardware_concurrency());
  return CPU_COUNT(&set);
}

void PrintFigures() {
  std::printf("\n1,000,000 triangles at 1024x768, %d cores (last run of each):\n", UsableCores());
  for (const char* step :
       {"read and check the QLN file", "  of which the checker alone", "build the draw records",
        "render 1024x768", "encode and write the PNG", "total"}) {
    const auto it = gRoad.find(step);
    if (it != gRoad.end()) std::printf("  %-40s %8.3f s\n", step, it->second);
  }
  for (const auto& [name, seconds] : gRender)
    std::printf("  %-40s %8.3f s\n", name.c_str(), seconds);
  const auto total = gRoad.find("total");
  if (total != gRoad.end())
    std::printf("  goal: the whole picture in at most a few seconds: %.2f s\n", total->second);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintFigures();
  std::filesystem::remove(QlnPath());
  return 0;
}
