// The JSON scene loader on arbitrary bytes: it answers, never crashes.
//   bash fuzz/run.sh                       (every target, for its budget)
//   build-fuzz/fuzz_json_scene build-fuzz/corpus/fuzz_json_scene fuzz/corpus/json_scene

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "loaders/json_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::Scene scene;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (LoadJsonSceneText(text, "fuzz.json", &scene, &error)) {
    // The fast parser accepts only what a strict parser accepts, with no NUL byte anywhere.
    if (text.find('\0') != std::string_view::npos || !nlohmann::json::accept(text)) {
      __builtin_trap();
    }
    // A scene that loads must be whole: every node placed, every mesh index in range.
    for (sim::Node* node : scene.AllNodes()) {
      (void)node->GetObjectTM(0);
      (void)node->GetNodeTM(1000);
      if (sim::SceneObject* object = node->BaseObject()) {
        const Mesh& mesh = object->GetMesh();
        for (const Face& face : mesh.faces) {
          for (uint32_t v : face.v) {
            if (v >= mesh.verts.size()) __builtin_trap();
          }
        }
      }
    }
  } else if (error.rfind("fuzz.json", 0) != 0) {
    __builtin_trap();  // every error names the file
  }
  return 0;
}
