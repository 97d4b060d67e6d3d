// The path through the Open Asset Import Library on arbitrary bytes of one format (glTF or OBJ,
// set when the target is built): the guard, the library and the conversion answer, never crash
// or hang, and what loads holds only indices in range. OBJ bytes go to the OBJ reader
// (loaders/scene_obj.h), which asks the library only for materials and triangulation.
//   bash fuzz/run.sh                       (every target, for its budget)
//   build-fuzz/fuzz_assimp_gltf build-fuzz/corpus/fuzz_assimp_gltf fuzz/corpus/assimp_gltf
//   build-fuzz/fuzz_assimp_obj build-fuzz/corpus/fuzz_assimp_obj fuzz/corpus/assimp_obj

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/scene_in_range.h"
#include "loaders/scene_assimp.h"

#ifndef FUZZ_EXTENSION
#error "FUZZ_EXTENSION names the format, such as \".gltf\""
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::Scene scene;
  SceneNotes notes;
  std::string error;
  if (LoadAssimpSceneBytes(std::string_view(reinterpret_cast<const char*>(data), size),
                           FUZZ_EXTENSION, "fuzz" FUZZ_EXTENSION, SceneLoadOptions{}, &scene,
                           &notes, &error)) {
    RequireSceneInRange(scene);
  }
  return 0;
}
