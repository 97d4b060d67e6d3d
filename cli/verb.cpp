/*
 * Steps an export verb runs before exporting: settling the node names, then loading the scene.
 * Both report failure as an Outcome for the caller to test and pass on.
 */
#include "cli/verb.h"

#include <cstdio>
#include <filesystem>

#include "cli/progress.h"
#include "cli/scene_file.h"

namespace {

// Scene files from this size on take a moment to read: a terminal is told what is going on.
constexpr std::uintmax_t kLargeSceneFile = 4u << 20;

}  // namespace

Outcome TakeNodeNames(const std::vector<std::string>& leftover, const GlobalOptions& global,
                      std::vector<std::string>* names) {
  for (const std::string& name : leftover) {
    // Only leftover is checked, since names after -- may begin with a dash. On this error the
    // caller's list is left untouched.
    if (!name.empty() && name[0] == '-') {
      return {kExitUsage,
              "unknown option " + name + " (a node name that begins with - goes after --)"};
    }
  }
  *names = leftover;
  // Order is kept and duplicates stay: A B -- -C gives A, B, -C.
  names->insert(names->end(), global.names.begin(), global.names.end());
  if (names->empty()) return {kExitUsage, "NODE is required: the nodes to pick"};
  return {};
}

Outcome LoadSceneForExport(const std::string& path, sim::Scene* scene, bool verbose) {
  return LoadSceneForExport(path, SceneLoadOptions{}, scene, verbose);
}

Outcome LoadSceneForExport(const std::string& path, const SceneLoadOptions& options,
                           sim::Scene* scene, bool verbose) {
  std::error_code ec;
  // The error_code overload does not throw when the size cannot be read, so the load still runs
  // and reports the problem.
  const bool showReading =
      !verbose && IsTerminal(stderr) && std::filesystem::file_size(path, ec) >= kLargeSceneFile;
  if (showReading) {
    std::fprintf(stderr, "\rorvelle: reading %s\033[K", path.c_str());
    std::fflush(stderr);
  }
  std::string error;
  const bool loaded = LoadSceneFile(path, options, scene, nullptr, &error);
  // Erased before the result is looked at, so an error message starts on a clean line.
  if (showReading) std::fputs("\r\033[K", stderr);
  if (!loaded) return {kExitUsage, error};
  return {};
}
