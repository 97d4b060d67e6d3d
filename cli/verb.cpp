#include "cli/verb.h"

#include <cstdio>
#include <filesystem>

#include "cli/progress.h"
#include "cli/scene_file.h"

namespace {

// Scene files from this size on take a moment to read: a terminal is told what is going on.
constexpr std::uintmax_t kLargeSceneFile = 4u << 20;

}  // namespace

Outcome LoadSceneForExport(const std::string& path, sim::Scene* scene, bool verbose) {
  return LoadSceneForExport(path, SceneLoadOptions{}, scene, verbose);
}

Outcome LoadSceneForExport(const std::string& path, const SceneLoadOptions& options,
                           sim::Scene* scene, bool verbose) {
  std::error_code ec;
  const bool showReading =
      !verbose && IsTerminal(stderr) && std::filesystem::file_size(path, ec) >= kLargeSceneFile;
  if (showReading) {
    std::fprintf(stderr, "\rorvelle: reading %s\033[K", path.c_str());
    std::fflush(stderr);
  }
  std::string error;
  const bool loaded = LoadSceneFile(path, options, scene, nullptr, &error);
  if (showReading) std::fputs("\r\033[K", stderr);
  if (!loaded) return {kExitUsage, error};
  return {};
}
