// QLN export of a deep chain of nodes against a flat tree of as many, one triangle each: world
// transforms are kept per time by the host, so the chain costs about what the flat tree does.
//
//   build/orvelle_hierarchy_bench            # files go to the system's temporary folder
//
// Each run prints the chain's time over the flat tree's ("chain / flat"; goal: near 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "host/sim/debug_output.h"
#include "host/sim/dialogs.h"
#include "host/sim/host_app.h"
#include "host/sim/scene.h"
#include "qln/export_qln.h"

namespace {

struct HierarchyScene {
  sim::Scene scene;
  sim::Node* root = nullptr;
};

// nodes nodes of one triangle each: a chain (each below the one before) or a root with the
// rest as its children.
std::unique_ptr<HierarchyScene> MakeScene(int nodes, bool chain) {
  auto s = std::make_unique<HierarchyScene>();
  sim::Material& material = s->scene.AddMaterial("M");
  sim::Node* parent = nullptr;
  for (int i = 0; i < nodes; ++i) {
    sim::Node& node =
        s->scene.AddNode("n" + std::to_string(i), chain ? parent : s->root).Translate(1, 0, 0);
    node.MeshObject().Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces({{0, 1, 2}});
    node.Material(&material);
    if (i == 0) s->root = &node;
    parent = &node;
  }
  return s;
}

std::map<int, double> gSeconds[2];  // flat, chain: seconds per export by node count

void BM_ExportHierarchy(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  const bool chain = state.range(1) != 0;
  std::unique_ptr<HierarchyScene> s = MakeScene(nodes, chain);
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "hierarchy.qln";
  sim::HostApp host(&s->scene);
  double total = 0;
  uint64_t firstEvaluations = 0;
  for (auto _ : state) {
    const uint64_t before = s->scene.LocalEvaluations();
    sim::ResetDialogs();
    sim::ClearDebugMessages();
    sim::QueueSaveDialogAnswer(path.string());
    const auto start = std::chrono::steady_clock::now();
    ExportQln(&host, s->root);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    // Later exports find the worlds of time 0 kept from the first.
    if (firstEvaluations == 0) firstEvaluations = s->scene.LocalEvaluations() - before;
  }
  if (!sim::MessageBoxes().empty()) state.SkipWithError(sim::MessageBoxes()[0].text.c_str());
  gSeconds[chain ? 1 : 0][nodes] = total / static_cast<double>(state.iterations());
  state.counters["local evaluations/node"] =
      static_cast<double>(firstEvaluations) / static_cast<double>(nodes);
  std::filesystem::remove(path);
}

BENCHMARK(BM_ExportHierarchy)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->ArgNames({"nodes", "chain"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [nodes, flat] : gSeconds[0]) {
    auto chain = gSeconds[1].find(nodes);
    if (chain == gSeconds[1].end()) continue;
    std::printf("%d nodes: chain / flat %.2f (goal: near 1)\n", nodes, chain->second / flat);
  }
  return 0;
}
