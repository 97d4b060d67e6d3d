// The JSON scene loader against its plain reference on the same bytes: the same scene, or both
// refuse, a text that is not JSON at the same line and column.
//   bash fuzz/run.sh                       (every target, for its budget)
//   build-fuzz/fuzz_json_differential build-fuzz/corpus/fuzz_json_differential \
//       fuzz/corpus/json_differential fuzz/corpus/json_scene

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "loaders/json_scene.h"
#include "tests/loaders/json_reference_scene.h"
#include "tests/loaders/scene_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::Scene fast, reference;
  std::string fastError, referenceError;
  const bool fastLoads = LoadJsonSceneText(text, "f.json", &fast, &fastError);
  const bool referenceLoads =
      scenetest::LoadReferenceScene(text, "f.json", &reference, &referenceError);
  if (fastLoads != referenceLoads) __builtin_trap();
  if (fastLoads) {
    if (scenetest::DescribeScene(fast) != scenetest::DescribeScene(reference)) __builtin_trap();
    return 0;
  }
  if (!scenetest::SamePlace(text, "f.json", fastError, referenceError)) __builtin_trap();
  return 0;
}
