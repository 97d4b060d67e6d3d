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
  for (sim::Node* node : scene.AllNodes()) {
    (void)node->GetObjectTM(0);
    if (sim::SceneObject* object = node->BaseObject()) {
      const Mesh& mesh = object->GetMesh();
      for (size_t f = 0; f < mesh.faces.size(); ++f) {
        for (uint32_t v : mesh.faces[f].v) {
          if (v >= mesh.verts.size()) __builtin_trap();
        }
        if (mesh.faces[f].smGroup == 0) __builtin_trap();
        if (!mesh.tVerts.empty()) {
          for (uint32_t v : mesh.tvFace.at(f).t) {
            if (v >= mesh.tVerts.size()) __builtin_trap();
          }
        }
        if (!mesh.vertCol.empty()) {
          for (uint32_t v : mesh.vcFace.at(f).t) {
            if (v >= mesh.vertCol.size()) __builtin_trap();
          }
        }
      }
    }
  }
  return 0;
}
