/*
 * Shared steps of the exporting verbs, each answering a usage outcome with its message on failure
 * or a default Outcome that lets the verb go on.
 */
#include "cli/verb.h"

#include <cstdio>

#include "cli/progress.h"

Outcome TakeNodeNames(const std::vector<std::string>& leftover, const GlobalOptions& global,
                      std::vector<std::string>* names) {
  // Checked in full before *names is assigned, so a refusal leaves the caller's list untouched.
  for (const std::string& name : leftover) {
    if (!name.empty() && name[0] == '-') {
      return {kExitUsage,
              "unknown option " + name + " (a node name that begins with - goes after --)"};
    }
  }
  *names = leftover;
  // These skip the dash check: leftover {Box} with -Lid after "--" gives {Box, -Lid}.
  names->insert(names->end(), global.names.begin(), global.names.end());
  if (names->empty()) return {kExitUsage, "NODE is required: the nodes to pick"};
  return {};
}

Outcome LoadSceneForExport(const std::string& path, sim::Scene* scene, bool verbose) {
  // Picks the overload below, whose notes default to null.
  return LoadSceneForExport(path, SceneLoadOptions{}, scene, verbose);
}

Outcome LoadSceneForExport(const std::string& path, const SceneLoadOptions& options,
                           sim::Scene* scene, bool verbose, SceneNotes* notes) {
  std::string error;
  if (!LoadSceneWithProgress(path, options, scene, notes, &error, !verbose))
    return {kExitUsage, error};
  return {};
}
