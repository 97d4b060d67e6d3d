// Smoothing from normals on generated meshes that crowd faces at one position or grow huge
// regions, at growing sizes: the time per face should stay about the same as the faces grow.
//
//   build/orvelle_smoothing_bench            # every shape at 4,000 to 256,000 faces
//   build/orvelle_smoothing_bench 1000000    # and at that many faces too
//   build/orvelle_smoothing_bench 0 fan      # only the shapes whose name holds "fan"
//
// Each figure is the best of three runs on a fresh copy of the mesh.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "loaders/smoothing_from_normals.h"
#include "tests/loaders/smoothing_meshes.h"

int main(int argc, char** argv) {
  std::vector<int> sizes = {4000, 16000, 64000, 256000};
  if (argc > 1 && std::atoi(argv[1]) > 0) sizes.push_back(std::atoi(argv[1]));
  const char* only = argc > 2 ? argv[2] : "";
  const struct {
    SmoothingShape shape;
    const char* name;
  } shapes[] = {{SmoothingShape::FlatFan, "flat fan"},
                {SmoothingShape::LeaningFan, "leaning fan"},
                {SmoothingShape::Porcupine, "porcupine"},
                {SmoothingShape::OnePosition, "one position"},
                {SmoothingShape::StackedFaces, "stacked faces"},
                {SmoothingShape::Grid, "grid"},
                {SmoothingShape::SpikyGrid, "spiky grid"},
                {SmoothingShape::Tangle, "tangle"}};
  const double limitSeconds = 20.0;
  std::printf("cores: %u\n", std::thread::hardware_concurrency());
  for (const auto& s : shapes) {
    if (std::strstr(s.name, only) == nullptr) continue;
    for (int n : sizes) {
      const SmoothingMesh source = MakeSmoothingMesh(s.shape, n);
      double best = 1e300;
      SmoothingStats stats;
      for (int run = 0; run < 3; ++run) {
        Mesh mesh = source.mesh;
        const auto start = std::chrono::steady_clock::now();
        stats = SetSmoothingFromNormals(&mesh, source.normals, kDefaultSmoothAngleDegrees);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (best > limitSeconds / 3) break;
      }
      std::printf("%-14s %8zu faces %10.4f s %9.1f ns/face  (%d regions, %d bits)\n", s.name,
                  source.mesh.faces.size(), best, best * 1e9 / double(source.mesh.faces.size()),
                  stats.regions, stats.bitsUsed);
      std::fflush(stdout);
      if (best > limitSeconds) break;  // larger sizes would take too long
    }
  }
  return 0;
}
