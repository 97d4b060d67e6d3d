// The speed ledger's figures: for each mechanism that only buys time, the command's time on a
// 1,000,000-triangle case with it and without it (ORVELLE_LEDGER_OFF, base/speed_ledger.h), the
// best of five runs each. build/orvelle_ledger_bench [FOLDER] (default /tmp) writes the scenes
// FOLDER/ledger.json and FOLDER/ledger.3ds first.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_scenes.h"

namespace {

double SecondsOf(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Best(const std::string& command, int runs = 5) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, SecondsOf(command));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/tmp";
  const std::string json = folder + "/ledger.json", studio = folder + "/ledger.3ds";
  const std::string qln = folder + "/ledger.qln";
  if (!WriteGridJson(json, 1000000) || !WriteGrid3ds(studio, 1000000)) {
    std::fprintf(stderr, "cannot write the scenes in %s\n", folder.c_str());
    return 1;
  }
  const std::string orvelle = ORVELLE_COMMAND_PATH;
  const std::string quiet = " > /dev/null 2>&1";
  struct Case {
    const char* name;
    std::string command;
  } cases[] = {
      {"parts", orvelle + " gltf " + qln + " -o " + folder + "/ledger.glb" + quiet},
      {"writeback", orvelle + " qln " + studio + " Grid -o " + qln + quiet},
      {"chunkhiding", orvelle + " qln " + studio + " Grid -o " + qln + quiet},
      {"earlysync", orvelle + " qln " + studio + " Grid -o " + qln + quiet},
      {"heapreuse", orvelle + " qln " + studio + " Grid -o " + qln + quiet},
  };
  SecondsOf(orvelle + " qln " + json + " Grid -o " + qln + quiet);  // the file the conversion reads
  std::printf("%-12s %10s %10s  (1,000,000 triangles, best of 5, %ld CPUs)\n", "mechanism", "with",
              "without", sysconf(_SC_NPROCESSORS_ONLN));
  for (const Case& c : cases) {
    const double with = Best(c.command);
    const double without = Best(std::string("ORVELLE_LEDGER_OFF=") + c.name + " " + c.command);
    std::printf("%-12s %9.3fs %9.3fs\n", c.name, with, without);
  }
  std::printf("%-12s %10s  the build define ORVELLE_JSON_LONG_LIST, not switched at run time\n",
              "longlist", "-");
  return 0;
}
