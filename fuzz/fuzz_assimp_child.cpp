// The asset library through its sandboxed child on arbitrary bytes of one format (set when the
// target is built): whatever the library does in the child (a crash, an assertion, a hang, a
// sanitizer's report, a runaway allocation), the fuzz target gets a scene or one message naming
// the input, and never crashes itself; a scene it gets holds only indices in range.
//   bash fuzz/run.sh                       (every target, for its budget)
//   build-fuzz/fuzz_assimp_child_ply build-fuzz/corpus/fuzz_assimp_child_ply fuzz/corpus/assimp_ply
//
// The child's coverage stays in the child: the fuzzer steers by what the parent does with the
// child's answers, and by mutating the seeds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/scene_in_range.h"
#include "loaders/assimp_child.h"

#ifndef FUZZ_EXTENSION
#error "FUZZ_EXTENSION names the format, such as \".ply\""
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = "fuzz" FUZZ_EXTENSION;
  sim::Scene scene;
  SceneNotes notes;
  std::string error;
  SceneLoadOptions options;
  // Well inside the fuzzer's own limit for one input, so that a hang is the child's.
  options.loadSeconds = 1;
  if (!LoadAssimpSceneBytesInChild(std::string_view(reinterpret_cast<const char*>(data), size),
                                   FUZZ_EXTENSION, name, options, &scene, &notes, &error)) {
    if (error.rfind(name + ": ", 0) != 0) __builtin_trap();
    return 0;
  }
  RequireSceneInRange(scene);
  return 0;
}
