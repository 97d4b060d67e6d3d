// Writes one benchmark scene, for the timing scripts:
//   orvelle_bench_scene grid-json|grid-3ds TRIANGLES OUT
//   orvelle_bench_scene multi SLOTS OUT

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_scenes.h"

// Exit codes let a script tell misuse (2) from a failed write (1).
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s grid-json|grid-3ds TRIANGLES OUT | multi SLOTS OUT\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  // atoll gives 0 for text with no leading number; the grid kinds still write one row of 200
  // triangles then, since their row count has a minimum of 1.
  const long long count = std::atoll(argv[2]);
  bool written = false;
  if (kind == "grid-json") {
    written = WriteGridJson(argv[3], count);
  } else if (kind == "grid-3ds") {
    written = WriteGrid3ds(argv[3], count);
  } else if (kind == "multi") {
    written = WriteMultiMaterialJson(argv[3], static_cast<int>(count));
  } else {
    std::fprintf(stderr, "%s: unknown kind %s\n", argv[0], kind.c_str());
    return 2;
  }
  if (!written) std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
  return written ? 0 : 1;
}
