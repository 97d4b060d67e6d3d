// Fuzz target for the QLN and VUE models: arbitrary bytes read as a QLN file and as a VUE file;
// whatever a reader accepts must hold the invariants its declarations promise.
//
//   bash fuzz/run.sh                       (every target, for its budget)
//   build-fuzz/fuzz_qlnfile build-fuzz/corpus/fuzz_qlnfile fuzz/corpus/qlnfile

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/sim/debug_output.h"
#include "qlnfile/qln_file.h"
#include "qlnfile/vue_file.h"

namespace {

// Feeds each input to both readers through one temporary file and aborts the process when a result
// breaks an invariant, which the fuzzer records as a crash. An accepted QLN file is walked in
// full, a rejected one must leave an error and no nodes or surfaces. The VUE read then goes over
// the same bytes, whatever the QLN read answered.
void Require(bool condition) {
  if (!condition) std::abort();
}

void RequireFinite(const float* values, int count) {
  for (int i = 0; i < count; ++i) Require(std::isfinite(values[i]));
}

void CheckQln(const QlnFile& file) {
  for (const QlnNode& node : file.nodes) RequireFinite(node.transform, 12);
  for (const QlnSurface& surface : file.surfaces) {
    for (int32_t m : surface.materials) {
      Require(m >= 0 && static_cast<size_t>(m) < file.materials.size());
    }
    for (const QlnVertex& v : surface.vertices) {
      RequireFinite(v.position, 3);
      RequireFinite(v.normal, 3);
      RequireFinite(v.texture, 3);
      RequireFinite(v.vertexColour, 3);
      RequireFinite(v.materialColour, 3);
    }
    // One run per node, so run k belongs to node k; a node without vertices here still has a run,
    // of count 0.
    Require(surface.runs.size() == file.nodes.size());
    int64_t next = 0;
    for (const QlnRun& run : surface.runs) {
      // Runs must tile the vertex list without gap or overlap: counts 3, 0, 2 need first vertices
      // 0, 3, 3 and a list of 5.
      Require(run.firstVertex == next && run.vertexCount >= 0);
      next += run.vertexCount;
    }
    Require(next == static_cast<int64_t>(surface.vertices.size()));
    for (const QlnFace& face : surface.faces) {
      for (int32_t v : face.vertex) {
        Require(v >= 0 && static_cast<size_t>(v) < surface.vertices.size());
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once per process; the process id keeps fuzzers running side by side off each other's
  // file.
  static const std::string path =
      "/tmp/orvelle_fuzz_qlnfile_" + std::to_string(::getpid()) + ".qln";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  QlnFile qln;
  std::vector<ReadError> errors;
  if (ReadQlnFile(path, qln, errors)) {
    Require(errors.empty());
    CheckQln(qln);
  } else {
    Require(!errors.empty() && qln.nodes.empty() && qln.surfaces.empty());
  }

  VueFile vue;
  // errors may still hold entries of a failed QLN read, so a reader that appended to them would
  // fail the size check below.
  if (ReadVueFile(path, vue, errors)) {
    for (const VueFrame& frame : vue.frames) {
      Require(frame.placements.size() == vue.nodes.size());
      for (const VuePlacement& p : frame.placements) RequireFinite(p.values, 12);
    }
  } else {
    Require(errors.size() == 1 && vue.frames.empty());
  }
  std::remove(path.c_str());
  sim::ClearDebugMessages();
  return 0;
}
