// Writes generated JSON scenes for comparing the outputs of two builds:
//   orvelle_scene_generator DIR COUNT [SEED]   ->  DIR/generated_<n>.json
// Each scene's first top-level node is a mesh that the QLN export can pick.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "tests/loaders/json_scene_generator.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: orvelle_scene_generator DIR COUNT [SEED]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  const unsigned long long seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
  for (int n = 0; n < count; ++n) {
    std::mt19937_64 rng(seed * 100003 + static_cast<unsigned long long>(n));
    scenetest::SceneShape shape;
    shape.longLists = n % 20 == 7;
    const scenetest::JsonValue scene = scenetest::GenerateScene(rng, shape);
    const std::string text = scenetest::SpellJson(scene, scenetest::RandomSpelling(rng), rng);
    const std::string path = dir + "/generated_" + std::to_string(n) + ".json";
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
      std::fprintf(stderr, "orvelle_scene_generator: cannot write %s\n", path.c_str());
      return 2;
    }
  }
  return 0;
}
