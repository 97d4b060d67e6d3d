/*
 * Resolves the folder on each call; an empty variable counts as unset, and a folder that cannot be
 * made throws.
 */
#include "bench/bench_output.h"

#include <cstdlib>

std::filesystem::path BenchOutputDir() {
  const char* dir = std::getenv("ORVELLE_BENCH_DIR");
  std::filesystem::path path = dir != nullptr && *dir != '\0'
                                   ? std::filesystem::path(dir)
                                   : std::filesystem::temp_directory_path() / "orvelle_bench";
  std::filesystem::create_directories(path);
  return path;
}
