// The .3ds path on arbitrary bytes: the chunk check, lib3ds and the conversion answer, never
// crash or hang.
//   bash fuzz/run.sh                       (every target, for its budget)
//   build-fuzz/fuzz_3ds build-fuzz/corpus/fuzz_3ds fuzz/corpus/3ds

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "loaders/scene_3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::Scene scene;
  std::string error;
  if (Load3dsSceneBytes(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.3ds",
                        &scene, &error)) {
    for (sim::Node* node : scene.AllNodes()) {
      (void)node->GetObjectTM(0);
      if (sim::SceneObject* object = node->BaseObject()) {
        const Mesh& mesh = object->GetMesh();
        for (const Face& face : mesh.faces) {
          for (uint32_t v : face.v) {
            if (v >= mesh.verts.size()) __builtin_trap();
          }
        }
        for (const TVFace& face : mesh.tvFace) {
          for (uint32_t v : face.t) {
            if (v >= mesh.tVerts.size()) __builtin_trap();
          }
        }
      }
    }
  } else if (error.rfind("fuzz.3ds", 0) != 0) {
    __builtin_trap();
  }
  return 0;
}
