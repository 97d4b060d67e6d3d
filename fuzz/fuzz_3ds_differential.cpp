// The .3ds loader's two readers of mesh arrays on arbitrary bytes: the arrays read from the file's
// bytes and lib3ds reading the file alone give the same scene, or both refuse with the same
// message; anything else aborts.
//   bash fuzz/run.sh                       (every target, for its budget)
//   build-fuzz/fuzz_3ds_differential build-fuzz/corpus/fuzz_3ds_differential fuzz/corpus/3ds

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "loaders/scene_3ds.h"
#include "tests/loaders/scene_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  sim::Scene direct, reference;
  std::string directError, referenceError;
  const bool directLoaded =
      Load3dsSceneBytes(bytes, "fuzz.3ds", &direct, &directError, MeshArrayReader::kFileBytes);
  const bool referenceLoaded =
      Load3dsSceneBytes(bytes, "fuzz.3ds", &reference, &referenceError, MeshArrayReader::kLib3ds);
  if (directLoaded != referenceLoaded || directError != referenceError) {
    std::fprintf(stderr, "readers disagree: from the bytes: %s; lib3ds alone: %s\n",
                 directLoaded ? "loaded" : directError.c_str(),
                 referenceLoaded ? "loaded" : referenceError.c_str());
    std::abort();
  }
  if (!directLoaded) return 0;
  const std::vector<int> frames = {-3, 0, 1, 7, 25, 50, 100, 140};
  const std::string difference = scenetest::FirstDifference(
      scenetest::DescribeScene(direct, frames), scenetest::DescribeScene(reference, frames));
  if (!difference.empty()) {
    std::fprintf(stderr, "scenes differ %s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
